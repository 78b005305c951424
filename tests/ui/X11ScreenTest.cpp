// The screen on the X11 display: the work area is what _NET_WORKAREA on the
// root window leaves, a root window that changes size tells every top-level
// window, and the bell rings on the server (heard by a second client through
// the keyboard extension's bell events).
#include "Fixture.h"
#include "XServer.h"

#include <algorithm>

// After our headers: the X macros would clash with our names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace uitest;

namespace {

class X11Screen : public ::testing::Test {
protected:
  XServer server;
  ::Display* peer = nullptr;
  void SetUp() override {
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::X11));
    peer = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(peer, nullptr);
    RegisterRecorder();
    ClearLog();
  }
  void TearDown() override {
    if (peer) XCloseDisplay(peer);
    plat::CloseDisplay();
    server.Stop();
    ClearLog();
  }
};

TEST_F(X11Screen, TheWorkAreaFollowsTheRootPropertyAndANewScreenSizeReachesTheWindows) {
  plat::HWND top = MakeTop(10, 10, 100, 100);
  EXPECT_EQ(plat::GetWorkArea(), (plat::RECT{0, 0, 1024, 768}));
  ::Window root = DefaultRootWindow(peer);
  Atom workArea = XInternAtom(peer, "_NET_WORKAREA", False);
  long panel[4] = {0, 24, 1024, 744};  // a panel along the top
  XChangeProperty(peer, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(panel), 4);
  XSync(peer, False);
  EXPECT_TRUE(PumpUntil(kEventMs, [] { return plat::GetWorkArea() == plat::RECT{0, 24, 1024, 768}; }));

  // The root window reports a new size, as after a mode change.
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.event = root;
  e.xconfigure.window = root;
  e.xconfigure.width = 800;
  e.xconfigure.height = 600;
  XSendEvent(peer, root, False, StructureNotifyMask, &e);
  XSync(peer, False);
  auto told = [&] {
    return std::any_of(Log().begin(), Log().end(), [&](const Record& r) {
      return r.hwnd == top && r.msg == plat::WM_DISPLAYCHANGE && r.lParam == plat::MakeLParam(800, 600);
    });
  };
  EXPECT_TRUE(PumpUntil(kEventMs, told));
  EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), 800);
  EXPECT_EQ(plat::GetWorkArea(), (plat::RECT{0, 24, 800, 600}));
}

TEST_F(X11Screen, TheBellRingsOnTheServer) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(peer, &opcode, &event, &error, &major, &minor)) GTEST_SKIP() << "no keyboard extension";
  XkbSelectEvents(peer, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(peer, False);
  EXPECT_TRUE(plat::RingBell());
  bool heard = false;
  EXPECT_TRUE(testwait::Until([&] {
    while (XPending(peer)) {
      XEvent ev;
      XNextEvent(peer, &ev);
      if (ev.type == event && reinterpret_cast<XkbEvent*>(&ev)->any.xkb_type == XkbBellNotify) heard = true;
    }
    return heard;
  }, testwait::kEventSeconds, 10));
}

}  // namespace
