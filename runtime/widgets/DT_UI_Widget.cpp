// The press tracker the controls share (see DT_UI_Widget.h).
#include "widgets/DT_UI_Widget.h"

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Unit.h"

#include "platform/ui/Messages.h"

// The name is turned into an index by FindColorName and the control then resolves that index, so
// two controls may give different colours for one name.
ColorRef SchemeColorNamed(Window* control, const char16_t* name) {
  const int32_t index = FindColorName(String(name));
  return control->SchemeColor(index);
}

double FontValueInPoints(Font* font, FontValue& value) {
  value = FontValue{};
  if (font)
    font->GetValue(value);
  value.ApplyDefaults();
  Unit size = Unit::FromText(value.size);
  // Only the returned number is in points; value.size keeps its text and unit. A null font still
  // gets a size, from the defaults applied to the empty value.
  size.ConvertTo(UnitPt, 0, 0, font);
  return size.GetNumber();
}

bool InsideInclusive(Window* control, plat::Point p) {
  plat::Rect client;
  control->GetClientRect(client);
  // With a client rectangle 100 wide starting at 0, x = 100 counts as inside, one past the last
  // pixel.
  return p.x >= client.left && p.x <= client.right && p.y >= client.top && p.y <= client.bottom;
}

int PressTracker::ReleaseCodeFor(uint32_t keys) { return (keys & plat::MK_RBUTTON) ? WaitRButtonUp : WaitLButtonUp; }

PressTracker::PressTracker(Window* control, int releaseCode) : m_control(control), m_releaseCode(releaseCode) {
  Capture();
}

void PressTracker::Capture() {
  if (m_captured || !m_control)
    return;
  m_control->PushCapture(false, true, false);
  // The control's state decides, not the call: if the push did not take, the flag stays false and
  // Release pops nothing.
  m_captured = (m_control->GetState() & WindowStateCaptured) != 0;
}

void PressTracker::Release() {
  if (!m_captured)
    return;
  // Cleared before the pop, so a Release reached again from within PopCapture returns at once.
  m_captured = false;
  // A lost capture (the application deactivated) has emptied the stack
  // already: the control holds no entry to pop then.
  if (m_control->GetState() & WindowStateCaptured)
    m_control->PopCapture();
}

int PressTracker::Step(int32_t timerId) {
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app)
    return WaitEnd;
  return app->Wait(plat::Infinite, timerId, nullptr);
}

bool PressTracker::Ends(int code) const {
  return code == m_releaseCode || code == WaitCaptureCancelled || code == WaitEnd;
}
