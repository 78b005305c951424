// The same windows on a real X server (Xvfb, driven by xdotool) and on the
// headless display: input arrives as the same messages and the pixels on
// the X screen equal the headless rendering.
#include "Fixture.h"
#include "XServer.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"

using namespace plat;
using namespace uitest;

namespace {

struct Scene {
  HWND top = nullptr;
  HWND edit = nullptr;
  void Build() {
    RegisterRecorder();
    top = MakeTop(50, 60, 240, 120, WS_POPUP | WS_VISIBLE);
    edit = CreateWindowEx(0, "EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24, top, 1, nullptr);
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> px(240 * 120);
    CaptureWindowPixels(top, px.data(), 240, 120);
    for (uint32_t& p : px) p |= 0xFF000000u;
    return px;
  }
  // What the X screen shows where the window lies; empty when it cannot be read.
  std::vector<uint32_t> OnScreen(XServer& server) {
    std::vector<uint32_t> screen, shown;
    int32_t sw = 0, sh = 0;
    if (!server.Screenshot(&screen, &sw, &sh) || sw < 290 || sh < 180) return shown;
    for (int y = 0; y < 120; ++y)
      for (int xx = 0; xx < 240; ++xx) shown.push_back(screen[size_t((60 + y) * sw + 50 + xx)]);
    return shown;
  }
};

class X11 : public ::testing::Test {
protected:
  XServer server;
  void SetUp() override {
    if (!XServer::Have("xdotool") || !XServer::Have("xwd")) GTEST_SKIP() << "xdotool or xwd missing";
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    std::string error;
    ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::X11, &error)) << error;
  }
  void TearDown() override {
    CloseDisplay();
    server.Stop();
  }
};

TEST_F(X11, XdotoolInputReachesTheEditAndTheScreenMatchesHeadless) {
  ASSERT_EQ(GetDisplayKind(), DisplayKind::X11);
  Scene x;
  x.Build();
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return x.OnScreen(server) == x.Pixels(); })) << "the window never showed";
  // A click on the field focuses it; typing fills it.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "80", "80", "click", "1"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetFocus() == x.edit; }));
  ASSERT_EQ(XServer::Run({"xdotool", "type", "--delay", "20", "Hello, X!"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetWindowText(x.edit) == u"Hello, X!"; }))
      << "text so far has " << GetWindowText(x.edit).size() << " units";
  // Shift+Home selects, Ctrl+X cuts to the clipboard.
  ASSERT_EQ(XServer::Run({"xdotool", "key", "shift+Home", "ctrl+x"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetWindowText(x.edit).empty(); }));
  std::u16string clip;
  ASSERT_TRUE(GetClipboardText(&clip));
  EXPECT_EQ(clip, u"Hello, X!");
  ASSERT_EQ(XServer::Run({"xdotool", "key", "ctrl+v"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetWindowText(x.edit) == u"Hello, X!"; }));

  // The pasted text's paint reaches the screen some time after the edit holds it.
  std::vector<uint32_t> onScreen, composed;
  PumpUntil(kEventMs, [&] {
    onScreen = x.OnScreen(server);
    composed = x.Pixels();
    return onScreen == composed;
  });
  ASSERT_EQ(onScreen.size(), composed.size()) << "the screen could not be read";
  EXPECT_EQ(onScreen, composed) << "the X window shows what the window system composed";

  // The same scene on the headless display renders the same pixels.
  CloseDisplay();
  ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::Headless));
  Scene h;
  h.Build();
  headless::Click(80, 80);
  headless::TypeText(u"Hello, X!");
  Pump();
  ASSERT_EQ(GetWindowText(h.edit), u"Hello, X!");
  std::vector<uint32_t> headlessPixels = h.Pixels();
  size_t differing = 0;
  for (size_t i = 0; i < onScreen.size(); ++i) differing += onScreen[i] != headlessPixels[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(X11, AnotherProgramTakingTheFocusDeactivatesTheApplication) {
  RegisterRecorder();
  HWND top = MakeTop(100, 100, 100, 100, WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return GetActiveWindow() == top; }));
  // The focus goes away from our windows, as when another program is chosen.
  ASSERT_EQ(XServer::Run({"xdotool", "windowfocus", "--sync", std::to_string(0)}), 0);
  EXPECT_TRUE(PumpUntil(kEventMs, [] { return GetActiveWindow() == nullptr; }));
}

TEST_F(X11, AWindowSizedByTheWindowSystemShowsItsNewPicture) {
  RegisterRecorder();
  HWND top = MakeTop(50, 60, 240, 120, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  CreateWindowEx(0, "EDIT", u"some text", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, top, 1, nullptr);
  SetWindowText(top, u"Sized by the window system");
  std::string id;
  ASSERT_TRUE(PumpUntil(kEventMs, [&] {
    id = XServer::Output("xdotool search --onlyvisible --name '^Sized by' 2>/dev/null");
    return !id.empty();
  }));
  id.erase(id.find_last_not_of("\n") + 1);
  // The window system (here xdotool, as a window manager would) makes the
  // window wider and higher.
  ASSERT_EQ(XServer::Run({"xdotool", "windowsize", id, "300", "160"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] {
    RECT r{};
    return GetWindowRect(top, &r) && r.Width() == 300 && r.Height() == 160;
  }));
  // The X screen shows the window's whole new picture, not an image of the
  // old size laid over the new pixels.
  RECT r{};
  GetWindowRect(top, &r);
  std::vector<uint32_t> composed(300 * 160), onScreen(300 * 160);
  EXPECT_TRUE(PumpUntil(kEventMs, [&] {
    std::vector<uint32_t> screen;
    int32_t sw = 0, sh = 0;
    if (!CaptureWindowPixels(top, composed.data(), 300, 160) || !server.Screenshot(&screen, &sw, &sh)) return false;
    for (uint32_t& p : composed) p |= 0xFF000000u;
    for (int y = 0; y < 160; ++y)
      for (int xx = 0; xx < 300; ++xx) onScreen[size_t(y * 300 + xx)] = screen[size_t((r.top + y) * sw + r.left + xx)];
    return onScreen == composed;
  }));
}

}  // namespace
