// The combo box's face, natural size and inner geometry: the field shows the
// selected caption on a drop-down button face, or, editable, the text in an
// entry field's frame beside an arrow button.
#include "widgets/DT_UI_ComboBox_Win32.h"

#include <algorithm>

#include "platform/gfx/DC.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

// Measures and paints the closed combo box. FontHeight is the base unit for the natural size, the
// text indent and the list's rows; ComboRects splits the client area for painting, for mouse tests
// and for placing the edit control, so these agree. Paint takes one of two paths, editable or
// plain, with colours looked up by name here; a name that is not found gives black.
ColorRef ComboSchemeColor(Window* w, const char16_t* name) {
  const int32_t index = FindColorName(String(name));
  return w->SchemeColor(index < ColorNameCount ? index : int32_t(ColorIdBlack));
}

// Falls back to 16 without a font or with a height of zero, so the result can be used as a
// divisor.
int32_t ComboBox::FontHeight() {
  Ref<Font> font = GetFont();
  const int32_t h = font ? font->GetTextMetrics().height : 0;
  return h > 0 ? h : 16;
}

// Stops measuring once the limit is reached, so the result may exceed it: with a limit of 300 and
// captions of 120, 340 and 500 it returns 340. A caller that needs the limit kept must clamp.
int32_t ComboBox::WidestCaption(int32_t max) {
  Ref<Font> font = GetFont();
  int32_t widest = 0;
  for (const Item& item : m_items) {
    if (widest >= max)
      break;
    const plat::Rect r = MeasureText(&item.caption, font.Get(), 0, false, false);
    widest = std::max(widest, r.right - r.left);
  }
  return widest;
}

// The button is as wide as the system's arrow but no wider than the inner height. A client area of
// 200 by 24 with an arrow width of 17 gives a button from 181 to 198 and an edit area from 2 to
// 180.
void ComboBox::ComboRects(plat::Rect& button, plat::Rect& edit) {
  plat::Rect inner;
  GetClientRect(inner);
  inner = plat::Rect{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
  const int32_t h = inner.bottom - inner.top;
  const int32_t arrow = GetHScrollArrowWidth();
  const int32_t w = arrow < h ? arrow : h;
  button = plat::Rect{inner.right - w, inner.top, inner.right, inner.bottom};
  edit = plat::Rect{inner.left, inner.top, button.left - 1, inner.bottom};
}

bool ComboBox::GetNaturalWidth(double& out, double) {
  // The huge limit keeps the early stop in WidestCaption from cutting the search short.
  out = WidestCaption(INT32_MAX) + 22 + FontHeight();
  return true;
}

bool ComboBox::GetNaturalHeight(double& out, double) {
  // The 4 pixels are the 2 that ComboRects takes off at the top and at the bottom, which leaves
  // one full line of text.
  out = FontHeight() + 4;
  return true;
}

void ComboBox::Paint(DC* dc, const plat::Rect&) {
  plat::Rect client;
  GetClientRect(client);
  // An empty list is drawn as disabled even when the element is enabled, in both forms.
  const bool live = IsEnabled() && !m_items.empty();
  const bool focused = HasFocus();
  const bool pressed = (m_comboFlags & ComboPressed) != 0;
  plat::DC* p = dc->GetPlatformDC();
  Ref<Font> font = GetFont();
  if (IsEditable()) {
    p->FillRect(client, ComboSchemeColor(this, (live ? u"EntryfieldBackground" : u"EntryfieldBackgroundDisabled")));
    // The first match wins: disabled comes before focus, and focus before the mouse being over it.
    const char16_t* border = !live ? u"EntryfieldBorderDisabled"
                             : focused ? u"EntryfieldBorderFocus"
                             : IsMouseOver() ? u"EntryfieldBorderHot"
                                             : u"EntryfieldBorder";
    dc->FrameRectColor(client, ComboSchemeColor(this, border));
    plat::Rect button, edit, content;
    ComboRects(button, edit);
    DrawButtonFace(*dc, button,
                   (pressed ? FacePressed : 0) | (IsMouseOver() ? FaceHot : 0) | (focused ? FaceFocused : 0) |
                       (live ? FaceEnabled : 0),
                   1, &content);
    DrawButtonArrow(*dc, content, live, ArrowDown);
    // The 3 pixels equal the left margin SyncEditField gives the edit control, so the text painted
    // here lines up with the control's.
    plat::Rect text{edit.left + 3, edit.top, edit.right, edit.bottom};
    plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
    p->SetTextColor(ComboSchemeColor(this, (live ? u"ComboboxText" : u"ComboboxTextDisabled")));
    p->SetBkMode(plat::BkMode::Transparent);
    dc->DrawText(m_editText, text, plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix);
    p->SelectFont(previous);
    return;
  }
  const uint32_t flags = FaceDropDown | (pressed ? FacePressed : 0) | (IsMouseOver() ? FaceHot : 0) |
                         (focused ? FaceFocused : 0) | (live ? FaceEnabled : 0);
  plat::Rect content = client;
  DrawButtonFace(*dc, client, flags, 1, &content);
  // With no selection only the face is drawn; this also guards the index into m_items below.
  if (m_selected == -1)
    return;
  const char16_t* color = !live ? u"ComboboxTextDisabled" : focused ? u"ComboboxTextSel" : u"ComboboxText";
  plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetTextColor(ComboSchemeColor(this, color));
  p->SetBkMode(plat::BkMode::Transparent);
  // The caption is indented by half the font height, 8 pixels for a height of 16.
  plat::Rect text{content.left + MulDiv(FontHeight(), 1, 2), content.top, content.right, content.bottom};
  dc->DrawText(m_items[size_t(m_selected)].caption, text, plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix);
  p->SelectFont(previous);
}
