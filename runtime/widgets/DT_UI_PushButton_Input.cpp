// The push button's input: the tracked press, the space key, rollover and
// the hover click.
//
// A press captures the mouse and runs wait steps until the tracked button
// (the right one when the press carried MK_RBUTTON) is released, the
// capture is lost or the application ends; only a release with the pointer
// inside the button, both edges included, clicks. Past the drag threshold
// "DragRequest" is fired once, synchronously, without the capture; when a
// handler starts no drag and the button is still held, the press goes on.
#include "widgets/DT_UI_PushButton_Win32.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "ui/DT_UI_DropSource_Win32.h"

#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"

bool PushButton::Track(const MouseInput& mouse) {
  if (m_style & ButtonClicking)
    return false;
  if (m_style & ButtonClickOnDown) {
    if (CanTakeFocus())
      SetFocus();
    Click();
    return true;
  }
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<PushButton> keep(this);
  const int release = PressTracker::ReleaseCodeFor(mouse.keys);
  const int32_t vk = release == WaitRButtonUp ? plat::VK_RBUTTON : plat::VK_LBUTTON;
  PressTracker press(this, release);
  m_style |= ButtonPressed;
  Invalidate();
  // The threshold is measured from where the press happened: on a slow
  // machine the pointer may be far away already when the press is handled.
  const plat::Point start{mouse.x, mouse.y};
  bool dragRequested = false, dragged = false;
  int code = WaitEnd;
  for (;;) {
    code = press.Step();
    if (press.Ends(code))
      break;
    if (dragRequested || !ExceedsDragThreshold(start, GetMousePosition(true)))
      continue;
    dragRequested = true;
    press.Release();
    ClearDragStarted();
    FireEvent(String(u"DragRequest"), Var(), false, true);
    if (WasDragStarted()) {
      dragged = true;
      break;
    }
    // Released while the handlers ran: their loops took the release. A
    // release still waiting in the queue is taken by the next step, at its
    // own place.
    if (plat::GetKeyState(vk) >= 0) {
      code = release;
      break;
    }
    press.Capture();
  }
  m_style &= ~ButtonPressed;
  Invalidate();
  press.Release();
  if (dragged || code != release)
    return true;
  if (InsideInclusive(this, GetMousePosition(true)))
    Click();
  return true;
}

bool PushButton::LButtonDown(const MouseInput& mouse) { return Track(mouse); }

bool PushButton::RButtonDown(const MouseInput& mouse) {
  if (!(m_style & ButtonTakesRButton))
    return Widget<FormDataElement>::RButtonDown(mouse);
  return Track(mouse);
}

bool PushButton::OnChar(uint32_t ch, uint32_t) {
  if (ch != plat::VK_SPACE)
    return false;
  Click();
  return true;
}

void PushButton::MouseEnter(const MouseInput&) {
  if (m_style & ButtonRollover)
    Invalidate();
}

void PushButton::MouseLeave(const MouseInput&) {
  if (m_style & ButtonRollover)
    Invalidate();
}

void PushButton::MouseHover() {
  if (!(m_style & ButtonHoverClick))
    return;
  if (CanTakeFocus())
    SetFocus();
  Click();
}
