// The entry field paints its background and a one-pixel frame whose colour
// says disabled, focused, hot or plain; the EDIT control paints the text.
#include "widgets/DT_UI_EntryField_Win32.h"

#include "ui/DT_UI_GDI.h"

#include "platform/gfx/DC.h"

void EntryField::Paint(DC* dc, const plat::Rect& update) {
  const bool enabled = IsEnabled();
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  p->FillRect(update, SchemeColorNamed(this, enabled ? u"EntryfieldBackground" : u"EntryfieldBackgroundDisabled"));
  const bool focused = HasFocus() || (m_handler && m_handler->HasFocus());
  const bool hot = IsMouseOver() || (m_handler && m_handler->IsMouseOver());
  const char16_t* frame = !enabled ? u"EntryfieldBorderDisabled"
                          : focused ? u"EntryfieldBorderFocus"
                          : hot     ? u"EntryfieldBorderHot"
                                    : u"EntryfieldBorder";
  plat::Rect client;
  GetClientRect(client);
  dc->FrameRectColor(client, SchemeColorNamed(this, frame));
}
