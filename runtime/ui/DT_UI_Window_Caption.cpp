// Caption, background and cursor: the caption and what it lays out, the
// background colour, gradient and mode, the scheme colours, the cursor kind.
#include "ui/DT_UI_Window.h"

#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

// An equal caption returns at once, so the hook and the layout request run only on a real change.
// The new text is in place before OnCaptionChanged runs, and the copy in old lets the hook compare
// both.
void Window::SetCaption(const String& caption) {
  if (caption == m_caption)
    return;
  String old = m_caption;
  m_caption = caption;
  // The whole caption: a value's zero character is part of it.
  if (m_hwnd)
    plat::SetWindowTextN(m_hwnd, std::u16string_view(m_caption.GetWChars(), size_t(m_caption.Length())));
  Invalidate();
  OnCaptionChanged(old, m_caption);
  // The first flag asks for layout on each change; the second only while a dimension is unset.
  // With a width set and no height it lays out, with both set it does not.
  if ((m_windowFlags & WindowFlagSizeFromCaption) ||
      ((m_windowFlags & WindowFlagAutoSizeFromCaption) && (!Width().IsSet() || !Height().IsSet())))
    RequestLayout();
}

// Copies the native text into the model without repainting or calling OnCaptionChanged; with no
// native window the caption stays as it is.
void Window::ReadWindowText() {
  if (m_hwnd) {
    const std::u16string text = plat::GetWindowText(m_hwnd);
    m_caption = String::FromUnits(text.data(), int(text.size()));
  }
}

void Window::SetBkColorMode(uint32_t mode) {
  if (mode == GetBkColorMode())
    return;
  // The mask keeps an oversized mode out of the cursor bits above: mode 2 becomes 0x4000000.
  m_state = (m_state & ~WindowStateBkModeMask) | ((mode << WindowStateBkModeShift) & WindowStateBkModeMask);
  Invalidate();
}

ColorRef Window::GetBkColor() {
  switch (GetBkColorMode()) {
  case BkModeNone:
  case BkModeGradient:
    return NoColor;
  case BkModeDefault:
    return GetDefaultBkColor();
  default:
    return m_bkValue;
  }
}

void Window::SetBkColor(ColorRef color) {
  if (m_gradient) {
    FreeGradient(m_gradient);
    m_gradient = nullptr;
  }
  m_bkValue = color;
  SetBkColorMode(BkModeColor);
}

// Parsing comes first, so a spec that fails leaves the old gradient and mode untouched. The window
// owns the parsed gradient and frees the one it replaces.
void Window::SetBkGradient(const String& spec) {
  Gradient* g = ParseGradient(spec);
  if (!g)
    return;
  if (m_gradient)
    FreeGradient(m_gradient);
  m_gradient = g;
  SetBkColorMode(BkModeGradient);
}

String Window::GetBkColorText() {
  switch (GetBkColorMode()) {
  case BkModeNone:
    return String(u"none");
  case BkModeDefault:
    return String(u"default");
  case BkModeGradient:
    return FormatGradient(m_gradient);
  default:
    return FormatColor(m_bkValue);
  }
}

// The bkColor member and the BkColor attribute: an empty attribute keeps the
// mode; an empty member text picks none or the class's default.
void Window::PutBkColorText(const String& text, bool fromAttribute) {
  if (text.IsEmpty()) {
    if (fromAttribute)
      return;
    if (m_gradient) {
      FreeGradient(m_gradient);
      m_gradient = nullptr;
    }
    // Default mode is chosen only if the class supplies a colour.
    SetBkColorMode(GetDefaultBkColor() == NoColor ? BkModeNone : BkModeDefault);
    return;
  }
  if (text.EqualsNoCase(u"default") || text.EqualsNoCase(u"none")) {
    if (m_gradient) {
      FreeGradient(m_gradient);
      m_gradient = nullptr;
    }
    SetBkColorMode(text.EqualsNoCase(u"default") ? BkModeDefault : BkModeNone);
    return;
  }
  if (IsGradientSpec(text))
    SetBkGradient(text);
  else
    SetBkColor(ParseColor(text));
  // SetBkColorMode returns early when the mode is unchanged, so going from one colour to another
  // needs this repaint.
  Invalidate();
}

void Window::SetCursorKind(uint32_t kind, bool apply) {
  m_state = (m_state & ~WindowStateCursorMask) | ((kind << WindowStateCursorShift) & WindowStateCursorMask);
  if (apply)
    ApplyCursor();
}

void Window::ApplyCursor() {
  uint32_t kind = GetCursorKind();
  // A kind above CursorWait shows the arrow, while the stored kind stays unchanged.
  plat::SetCursor(kind > plat::CursorWait ? plat::CursorArrow : int32_t(kind));
}

ColorRef Window::SchemeColor(int32_t entry) {
  Ref<HAL> hal = GetHAL();
  if (!hal)
    hal = GetUIHAL();
  return hal ? hal->GetSchemeColor(entry) : NoColor;
}
