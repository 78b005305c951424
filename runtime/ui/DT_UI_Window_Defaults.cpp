// The default operations of Window's hooks (keys, characters, the context
// menu, timers).
#include "ui/DT_UI_Window.h"

#include "ui/DT_UI_Form.h"

// Cancels the owning form and reports the close as handled; a window outside any form returns
// false and nothing is cancelled.
bool Window::OnClose() {
  Form* form = Form::Of(this);
  if (!form)
    return false;
  form->Cancel();
  return true;
}

void Window::OnFocusChanged(bool gained, Element* other) {
  if (other == this)
    return;
  FireEvent(String(gained ? u"FocusGained" : u"FocusLost"), Var(), false, false);
}

bool Window::OnKeyDown(uint32_t key, uint32_t keyData) {
  Form* form = Form::Of(this);
  (void)keyData;
  return form && form->HandleKey(this, key & 0xFFFF);
}

// Claims the release of Tab (9), Enter (13) and Escape (27), whatever the window's flags; other
// releases stay unhandled.
bool Window::OnKeyUp(uint32_t key, uint32_t) { return key == 9 || key == 13 || key == 27; }

bool Window::OnChar(uint32_t ch, uint32_t) {
  if (ch == 13 && !(m_windowFlags & WindowFlagTakesEnter))
    return true;
  if (ch == 9 && !(m_windowFlags & WindowFlagTakesTab))
    return true;
  return false;
}

bool Window::RButtonDown(const MouseInput&) {
  EventTarget()->FireEvent(String(u"ContextMenu"), Var(), false, false);
  return false;
}

int32_t Window::s_timerLimit = 0;

// Ids above s_timerLimit are refused without an event. With the limit at 0, id 1 returns false,
// while id 0 fires "Timer_0".
bool Window::OnTimer(int32_t id) {
  if (id > s_timerLimit)
    return false;
  String name;
  name.Format(u"Timer_%d", id);
  FireEvent(name, Var(), false, false);
  return true;
}
