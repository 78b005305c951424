// The standard beep: the display's bell. On X11 a second client hears the
// server ring through the keyboard extension's bell events; headless the
// display counts the rings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "GlobalFixture.h"
#include "ScriptRun.h"
#include "XServer.h"
#include "platform/ui/Display.h"

// After our headers: the X macros would clash with our names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include "TestWait.h"
#undef Status

namespace {

using uitest::XServer;

TEST(MsgBeepX11, EveryKindOfStandardBeepRingsTheServersBell) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
  ::Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(peer, nullptr);
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(peer, &opcode, &event, &error, &major, &minor)) {
    XCloseDisplay(peer);
    GTEST_SKIP() << "no keyboard extension";
  }
  XkbSelectEvents(peer, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(peer, False);
  ScriptRun run = RunScript("msgBeep(0); msgBeep(1); msgBeep(2); msgBeep(3); cout.printLine('beeped'); shutdown(0);",
                            "", "MORVANE_DISPLAY=x11 DISPLAY='" + server.Name() + "'");
  EXPECT_EQ(run.out, "beeped\n") << run.err;
  int rings = 0;
  testwait::Until(
      [&] {
        while (XPending(peer)) {
          XEvent ev;
          XNextEvent(peer, &ev);
          if (ev.type == event && reinterpret_cast<XkbEvent*>(&ev)->any.xkb_type == XkbBellNotify) ++rings;
        }
        return rings >= 4;
      },
      testwait::kEventSeconds, 10);
  EXPECT_EQ(rings, 4);
  XCloseDisplay(peer);
}

class Beep : public Global {};

TEST_F(Beep, OnAHeadlessDisplayTheRingIsCounted) {
  ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
  int before = plat::headless::BellCount();
  Call(u"msgBeep", {Int(1)});
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(plat::headless::BellCount(), before + 1);
  plat::CloseDisplay();
}

}  // namespace
