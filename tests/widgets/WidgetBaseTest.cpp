// The base the controls share: one event handler for both roles, and the
// press tracker's capture, popped exactly once.
#include <gtest/gtest.h>

#include "FormFixture.h"
#include "host/DT_App_Win32.h"
#include "widgets/DT_UI_PushButton_Win32.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/ui/Messages.h"

using namespace formtest;

namespace {

// Points at the running test's m_order between SetUp and TearDown. The handlers below write
// through it without a null check, so events may reach them only in that span.
std::vector<std::string>* g_order = nullptr;

// Records which of the two hooks an event arrived at, so the prefix "own " or "listened " in the
// log shows how the shared handler sorted it.
class Probe : public Widget<FormElement> {
public:
  Probe() { SetName(String(u"probe")); }

protected:
  void OnOwnEvent(EventRecord& r) override { g_order->push_back("own " + Utf8(r.GetName())); }
  void OnListenerEvent(EventRecord& r) override { g_order->push_back("listened " + Utf8(r.GetName())); }
};

// A plain listener from outside the widget; its "listener " entries show where it runs relative to
// the probe's own hook.
class OrderLog : public EventListener {
public:
  void OnEvent(EventRecord& r) override { g_order->push_back("listener " + Utf8(r.GetName())); }
};

class WidgetBase : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    g_order = &m_order;
  }
  void TearDown() override {
    g_order = nullptr;
    FormsTest::TearDown();
  }
  std::vector<std::string> m_order;
};

}  // namespace

TEST_F(WidgetBase, AnOwnEventReachesTheOwnPartAfterItsListenersAndAnotherSourcesEventTheListenerPart) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<Probe> probe(DT_NEW Probe());
  form->ChildInsert(probe.Get(), nullptr, true);
  Open(form.Get());
  OrderLog script;
  probe->AddListener(&script, u"Ping", true);
  // The third argument is the own-hook mark: with true the log gets the listener and then the own
  // part, with false below only the listener.
  probe->FireEvent(String(u"Ping"), Var(), true, true);
  EXPECT_EQ(m_order, (std::vector<std::string>{"listener Ping", "own Ping"}));

  m_order.clear();
  probe->FireEvent(String(u"Ping"), Var(), false, true);
  EXPECT_EQ(m_order, (std::vector<std::string>{"listener Ping"})) << "without the own-hook mark";

  m_order.clear();
  Ref<Tile> other = AddTile(form.Get(), u"other", 0x00FF00, {0, 0, 10, 10});
  // The probe now listens to another element, so the event's source is not the probe itself and
  // the entry must read "listened Pong", even though the own-hook mark is false.
  other->AddListener(probe.Get(), u"Pong", true);
  other->FireEvent(String(u"Pong"), Var(), false, true);
  EXPECT_EQ(m_order, (std::vector<std::string>{"listened Pong"}));
  other->RemoveListener(probe.Get(), u"Pong");
  // The script listener is a local object, so it is taken off the probe before it goes out of
  // scope.
  probe->RemoveListener(&script, u"Ping");
}

TEST_F(WidgetBase, APressTrackerCapturesOnTopAndPopsOnceHoweverOftenItIsReleased) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<Tile> popup = AddTile(form.Get(), u"popup", 0x0000FF, {0, 0, 10, 10});
  Ref<Probe> probe(DT_NEW Probe());
  form->ChildInsert(probe.Get(), nullptr, true);
  Open(form.Get());
  // Puts an entry under the tracker's, so that one pop too many would show as a missing popup
  // instead of passing unnoticed on an empty stack.
  popup->PushCapture(true, false, false);
  bool redirect = false;
  {
    // The inner block ends the tracker's life before the checks that follow it, which look at what
    // its destructor left behind.
    PressTracker press(probe.Get(), PressTracker::ReleaseCodeFor(plat::MK_LBUTTON));
    EXPECT_TRUE(press.IsCaptured());
    EXPECT_EQ(Window::GetCaptureTop(&redirect), probe.Get());
    EXPECT_FALSE(redirect) << "a control's capture is not redirected";
    press.Release();
    EXPECT_EQ(Window::GetCaptureTop(&redirect), popup.Get());
    // The tracker's entry is already gone; a second pop here would take the popup's.
    press.Release();
    EXPECT_EQ(Window::GetCaptureTop(&redirect), popup.Get());
    // Capturing again gives the destructor an entry to pop. The top goes from popup to probe, and
    // back to popup when the block ends.
    press.Capture();
    EXPECT_EQ(Window::GetCaptureTop(&redirect), probe.Get()) << "captured again after a drag request";
  }
  EXPECT_EQ(Window::GetCaptureTop(&redirect), popup.Get()) << "the tracker's end pops its own entry only";
  EXPECT_TRUE(redirect);
  // The popup pushed its capture by hand and must pop it the same way. The capture is reached
  // through static calls, so an entry left here would outlast this test's form.
  popup->PopCapture();
  EXPECT_FALSE(Window::IsCaptureActive());
}

TEST_F(WidgetBase, APressEndsOnTheTrackedButtonsReleaseALostCaptureOrTheEnd) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<Probe> probe(DT_NEW Probe());
  form->ChildInsert(probe.Get(), nullptr, true);
  Open(form.Get());
  EXPECT_EQ(PressTracker::ReleaseCodeFor(plat::MK_LBUTTON), WaitLButtonUp);
  // With both buttons in the key mask the right one decides which release is waited for.
  EXPECT_EQ(PressTracker::ReleaseCodeFor(plat::MK_LBUTTON | plat::MK_RBUTTON), WaitRButtonUp);
  struct Case {
    uint32_t keys;
    int code;
    bool ends;
  } cases[] = {
      {plat::MK_LBUTTON, WaitLButtonUp, true},  {plat::MK_LBUTTON, WaitRButtonUp, false},
      {plat::MK_RBUTTON, WaitRButtonUp, true},  {plat::MK_RBUTTON, WaitLButtonUp, false},
      {plat::MK_LBUTTON, WaitCaptureCancelled, true}, {plat::MK_LBUTTON, WaitEnd, true},
      {plat::MK_LBUTTON, WaitMouseMove, false}, {plat::MK_LBUTTON, WaitTimerFired, false},
  };
  // Each case gets a fresh tracker that is destroyed before the next. With MK_LBUTTON the tracked
  // code is WaitLButtonUp, so WaitRButtonUp leaves the press going, while WaitCaptureCancelled and
  // WaitEnd finish it although neither is the tracked release.
  for (const Case& c : cases) {
    PressTracker press(probe.Get(), PressTracker::ReleaseCodeFor(c.keys));
    EXPECT_EQ(press.Ends(c.code), c.ends) << "keys " << c.keys << " code " << c.code;
  }
  // Without a running application a wait step reports the end.
  PressTracker press(probe.Get(), WaitLButtonUp);
  EXPECT_EQ(press.Step(), WaitEnd);
}

// The forms fixture's own button lookup answers its test buttons only: a
// real push button keeps the widgets layer's answer, so Enter presses it,
// and an element that is neither is no button.
TEST_F(WidgetBase, ARealPushButtonKeepsItsButtonInterfaceBesideTheFixturesTestButtons) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<PushButton> real(DT_NEW PushButton());
  form->ChildInsert(real.Get(), nullptr, true);
  Ref<Probe> probe(DT_NEW Probe());
  form->ChildInsert(probe.Get(), nullptr, true);
  Open(form.Get());
  // Compared with the cast pointer because the ButtonControl part of an object may lie at another
  // address than the object itself.
  EXPECT_EQ(GetButtonControl(real.Get()), static_cast<ButtonControl*>(real.Get()));
  EXPECT_EQ(GetButtonControl(probe.Get()), nullptr);
}
