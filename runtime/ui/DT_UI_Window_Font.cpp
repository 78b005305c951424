// Font inheritance: a window's font from its own settings or its
// parent's, kept current when either changes, and handed to native controls.
#include "ui/DT_UI_Window.h"

#include "ui/DT_UI_Form.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

// One bit per part that is set: a value with only a face and a weight gives 1 | 4 = 5.
uint32_t ExplicitMask(const FontValue& v) {
  return (v.face.IsEmpty() ? 0 : 1) | (v.size.IsEmpty() ? 0 : 2) | (v.weight.IsEmpty() ? 0 : 4) |
         (v.style.IsEmpty() ? 0 : 8) | (v.color.IsEmpty() ? 0 : 16);
}

// Fills only the gaps, so whichever source is applied first wins.
void FillFrom(FontValue& v, const FontValue& from) {
  if (v.face.IsEmpty()) v.face = from.face;
  if (v.size.IsEmpty()) v.size = from.size;
  if (v.weight.IsEmpty()) v.weight = from.weight;
  if (v.style.IsEmpty()) v.style = from.style;
  if (v.color.IsEmpty()) v.color = from.color;
}

}  // namespace

void Window::SetFontSpec(const FontValue& parts) {
  if (m_windowFlags & WindowFlagFixedFont)
    return;
  // The bits add up over calls: setting a size after a face leaves both explicit. An empty part
  // neither changes nor clears an earlier setting.
  m_explicitFont |= ExplicitMask(parts);
  FontValue own;
  if (m_font)
    m_font->GetValue(own);
  if (!parts.face.IsEmpty()) own.face = parts.face;
  if (!parts.size.IsEmpty()) own.size = parts.size;
  if (!parts.weight.IsEmpty()) own.weight = parts.weight;
  if (!parts.style.IsEmpty()) own.style = parts.style;
  if (!parts.color.IsEmpty()) own.color = parts.color;
  // This may also hold inherited parts read from m_font; ResolveFont copies only those whose bit
  // is set, so the rest keep following their source.
  m_explicitOwn = own;
  if (IsForm())
    RefreshFonts();
  else
    ResolveFont();
  Invalidate();
  if (m_windowFlags & WindowFlagLayoutOnFont)
    RequestLayout();
}

void Window::SetFontObject(Font* font) {
  if (!font || (m_windowFlags & WindowFlagFixedFont))
    return;
  FontValue value;
  font->GetValue(value);
  // Unlike SetFontSpec, this replaces the mask, so parts missing from the given font are inherited
  // again.
  m_explicitFont = ExplicitMask(value);
  m_explicitOwn = value;
  ResolveFont();
  Invalidate();
}

// Builds the font part by part: explicit settings first, then the node's attributes, then the
// form's font, then the defaults.
void Window::ResolveFont() {
  if (m_windowFlags & WindowFlagFixedFont)
    return;
  FontValue v;
  if (m_explicitFont & 1) v.face = m_explicitOwn.face;
  if (m_explicitFont & 2) v.size = m_explicitOwn.size;
  if (m_explicitFont & 4) v.weight = m_explicitOwn.weight;
  if (m_explicitFont & 8) v.style = m_explicitOwn.style;
  if (m_explicitFont & 16) v.color = m_explicitOwn.color;
  Ref<NodeId> node = GetNode();
  if (node && !node->GetGuid().IsNull()) {
    Ref<AttributeSet> attributes = node->GetAttributes();
    if (attributes)
      FillFrom(v, FontValue::FromAttributes(attributes.Get()));
  }
  if (!IsForm()) {
    Ref<Element> form = GetForm(false);
    if (form && form.Get() != this) {
      Ref<Font> ff = form->GetFont();
      if (ff) {
        FontValue fv;
        ff->GetValue(fv);
        FillFrom(v, fv);
      }
    }
  }
  v.ApplyDefaults();
  // Cleared before the comparison, so a window whose font turns out unchanged also counts as
  // current.
  m_fontStale = false;
  if (m_font && m_font->Equals(v))
    return;
  // The listener must come off while m_font still points to the old font.
  if (m_font)
    m_font->RemoveListener(this, u"");
  m_font = Ref<Font>(DT_NEW Font());
  m_font->Assign(v);
  m_font->AddListener(this, u"", true);
  OnFontChanged();
  if (m_windowFlags & WindowFlagLayoutOnFont)
    RequestLayout();
}

Ref<Font> Window::GetFont() {
  if (!m_font || m_fontStale)
    ResolveFont();
  // ResolveFont returns early for a fixed-font window, so one without a font gets the defaults
  // here.
  if (!m_font && (m_windowFlags & WindowFlagFixedFont)) {
    FontValue v;
    v.ApplyDefaults();
    m_font = Ref<Font>(DT_NEW Font());
    m_font->Assign(v);
  }
  return m_font;
}

void Window::MarkFontStale() {
  m_fontStale = true;
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->MarkFontStale();
}

// Parents go before children, which may read the form's new font. Stale windows are skipped, as
// GetFont resolves them on demand.
void Window::RefreshFonts() {
  if (!m_fontStale)
    ResolveFont();
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->RefreshFonts();
}

void Window::OnEvent(EventRecord& record) {
  if (m_font && record.GetSource() == static_cast<EventSource*>(m_font.Get())) {
    if (record.GetName().EqualsNoCase(u"FontChanged") && (m_windowFlags & WindowFlagLayoutOnFont)) {
      Invalidate();
      RequestLayout();
    }
    // Events from the window's own font stop here, even when no layout depends on it.
    return;
  }
  Element::OnEvent(record);
}

void Window::SendSetFont() {
  if (!m_hwnd)
    return;
  Ref<Font> font = GetFont();
  if (!font)
    return;
  // The message carries the address of this local, which is valid only until SendSetFont returns.
  const plat::Font handed = font->GetPlatformFont();
  plat::SendMessage(m_hwnd, plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(&handed), 1);
  plat::InvalidateRect(m_hwnd, nullptr, true);
}
