// Forms of an emulated device shown by a device emulator (a stand-in here):
// they are made as child windows of its screen window, and the focus moving
// from one to another tells the one that lost it, then the one that gained
// it.
#include "FormFixture.h"

#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_SIP_Win32.h"

#include "platform/ui/Input.h"

using namespace formtest;

namespace {

// What the device emulator gives an emulated HAL.
struct FakeEmulator : EmulatorLink {
  Ref<Element> screen;
  int layouts = 0;
  Ref<Element> GetScreenWindow() override { return screen; }
  plat::Rect GetScreenArea() override { return plat::Rect{0, 0, 400, 300}; }
  plat::Rect GetSkinScreenRect() override { return plat::Rect{0, 0, 400, 300}; }
  bool UsesShading() override { return false; }
  Ref<Scanner> GetSimulatedScanner() override { return nullptr; }
  void OnFormLayoutComplete(Element*) override { ++layouts; }
};

class EmulatedForms : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    EmulatedHAL::SetActivationHook(&Form::NoticeEmulatedActivation);
    screen = MakeForm(400, 300);
    Open(screen.Get());
    emulator.screen = screen.Get();
    hal = DT_NEW EmulatedHAL(nullptr);
    hal->SetEmulator(&emulator);
    SetUIHAL(hal.Get());
  }
  void TearDown() override {
    for (auto& f : m_forms)
      f->RemoveListener(&events, u"");
    FormsTest::TearDown();
    hal->SetEmulator(nullptr);
    EmulatedHAL::SetActivationHook(nullptr);
  }
  // A full-workspace device form (no caption) with one field.
  Ref<CommonForm> DeviceForm(const char16_t* name, Ref<Tile>* field) {
    Ref<CommonForm> form = MakeForm(200, 150);
    form->SetName(String(name));
    form->SetSizeMode(SizeFullWorkspace);
    *field = AddTile(form.Get(), name, 0x00FF00, plat::Rect{10, 10, 90, 40}, true);
    form->AddListener(&events, u"", true);
    return form;
  }
  Ref<CommonForm> screen;
  FakeEmulator emulator;
  Ref<EmulatedHAL> hal;
  EventLog events;
};

TEST_F(EmulatedForms, DeviceFormsAreChildWindowsOfTheScreenAndActivationFollowsTheFocusLostThenGained) {
  Ref<Tile> fieldA, fieldB;
  Ref<CommonForm> a = DeviceForm(u"a", &fieldA);
  Ref<CommonForm> b = DeviceForm(u"b", &fieldB);
  Open(a.Get());
  Open(b.Get());
  for (CommonForm* f : {a.Get(), b.Get()}) {
    plat::HWND h = f->GetNativeWindow();
    ASSERT_TRUE(h);
    EXPECT_TRUE(plat::GetWindowLongPtr(h, plat::GWL_STYLE) & plat::WS_CHILD);
    EXPECT_EQ(plat::GetParent(h), screen->GetNativeWindow());
    EXPECT_EQ(f->GetParent(), screen.Get());
  }
  EXPECT_GT(emulator.layouts, 0) << "the emulator hears of finished layouts";
  fieldA->SetFocus();
  Pump();
  events.names.clear();
  events.args.clear();
  // The focus moves to the other form: "Activate" lost on a, then gained on b.
  fieldB->SetFocus();
  Pump();
  std::vector<std::string> got;
  for (size_t i = 0; i < events.names.size(); ++i) {
    if (events.names[i] != "Activate")
      continue;
    Var source = events.args[i][u"SourceForm"];
    Ref<Object> o = source.GetObject();
    std::string who = o.Get() == a.Get() ? "a" : o.Get() == b.Get() ? "b" : "?";
    got.push_back(who + (events.args[i][u"Gained"].GetBool() ? " gained" : " lost"));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a lost", "b gained"}));
}

// Windows made under the screen window, whether a form opens them or they
// are made directly (the on-screen keyboard's), have one native window each.
TEST_F(EmulatedForms, WindowsMadeUnderTheScreenWindowAreMadeOnce) {
  Ref<Tile> field;
  Ref<CommonForm> a = DeviceForm(u"a", &field);
  Open(a.Get());
  ASSERT_TRUE(hal->GetSIP());
  int children = 0;
  for (plat::HWND c = plat::GetWindow(screen->GetNativeWindow(), plat::GW_CHILD); c;
       c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
    ++children;
    Window* w = Window::FromHandle(c);
    ASSERT_TRUE(w) << "a native window without its element";
    EXPECT_EQ(w->GetNativeWindow(), c) << Utf8(w->GetCaption());
    EXPECT_FALSE(plat::GetWindow(c, plat::GW_CHILD) && Window::FromHandle(plat::GetWindow(c, plat::GW_CHILD)) == w)
        << "made twice: " << Utf8(w->GetCaption());
  }
  EXPECT_EQ(children, 3) << "the form and the keyboard's two windows";
  hal->Shutdown();
}

}  // namespace
