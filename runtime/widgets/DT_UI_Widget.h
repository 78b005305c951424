// The base the form controls share. Two shapes every control copies:
//
// - Widget<Base>::OnEvent, one handler for both roles an element plays in
//   event delivery. Events the control fires itself with the own-hook mark
//   come back with the control as their source, after every listener (script
//   handlers included) has run: they go to OnOwnEvent. Events it listens to
//   (its font's changes, a data source's) go to the base's OnEvent first,
//   then to OnListenerEvent.
// - PressTracker, which follows a held mouse button: the control is pushed
//   on the capture stack and kept alive (a Ref) while nested wait steps of
//   the application run timers, painting and scripts; the press ends on the
//   release of the tracked button, the loss of the capture or the end of the
//   application, and the capture is popped exactly once.
//
// Main thread only.
#pragma once

#include "system/DT_Event.h"
#include "ui/DT_UI_FormElement.h"

template <class Base>
class Widget : public Base {
public:
  void OnEvent(EventRecord& record) override {
    if (record.GetSource() == static_cast<EventSource*>(this)) {
      OnOwnEvent(record);
      return;
    }
    Base::OnEvent(record);
    OnListenerEvent(record);
  }

protected:
  // An event the control fired with the own-hook mark.
  virtual void OnOwnEvent(EventRecord& record) {}
  // An event of a source the control listens to, after the base's handling.
  virtual void OnListenerEvent(EventRecord& record) {}
};

// The colour of a scheme entry by its name ("StaticText"), from the
// control's HAL, else the UI HAL.
ColorRef SchemeColorNamed(Window* control, const char16_t* name);

// A font's value with its size in points (the face's default size when it
// names none); the controls derive their smaller fonts from it.
double FontValueInPoints(Font* font, FontValue& value);

// Whether a point in a control's client coordinates lies inside its client
// rectangle, both edges included (the release rule of the controls).
bool InsideInclusive(Window* control, plat::Point p);

class PressTracker {
public:
  // The wait code of the tracked button's release: WaitRButtonUp when the
  // mouse message's keys hold MK_RBUTTON, else WaitLButtonUp.
  static int ReleaseCodeFor(uint32_t keys);

  // Pushes the control on the capture stack (not redirected, kept when the
  // application is deactivated, listeners not suspended), as the controls
  // capture.
  PressTracker(Window* control, int releaseCode);
  ~PressTracker() { Release(); }
  PressTracker(const PressTracker&) = delete;
  PressTracker& operator=(const PressTracker&) = delete;

  // One wait step of the application (no time-out; the timer when given);
  // the WaitCode it reported. Without an application the press ends (WaitEnd).
  int Step(int32_t timerId = -1);
  // Whether a wait code ends the press: the release, a lost capture, the end.
  bool Ends(int code) const;
  // Pops the capture; a second call, or one after a lost capture popped
  // it, does nothing.
  void Release();
  // Pushes the capture again after Release (a press that goes on after a
  // drag request started no drag).
  void Capture();
  bool IsCaptured() const { return m_captured; }
  Window* GetControl() const { return m_control.Get(); }

private:
  Ref<Window> m_control;
  int m_releaseCode;
  bool m_captured = false;
};
