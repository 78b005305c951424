// The clipboard on the X11 display: text we put there is offered to other
// programs as the CLIPBOARD selection in UTF8_STRING, and text another
// program owns is read from it. The other program is a second X connection
// on a thread of its own.
#include "Fixture.h"
#include "XServer.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ui/Clipboard.h"

// After our headers: the X macros would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "TestWait.h"

using namespace uitest;

namespace {

// Each test gets a private X server and the X11 display opened on it. TearDown also runs when
// SetUp skips, so it must cope with a server or display that never came up.
class X11Clipboard : public ::testing::Test {
protected:
  XServer server;
  void SetUp() override {
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::X11));
  }
  void TearDown() override {
    // The display closes while its server still runs, so the connection is not lost under it.
    plat::CloseDisplay();
    server.Stop();
  }
};

TEST_F(X11Clipboard, OurTextIsOfferedAsUtf8String) {
  ASSERT_TRUE(plat::SetClipboardText(u"Grüße"));
  std::string got;
  std::atomic<bool> done{false};
  std::thread other([&] {
    Display* d = XOpenDisplay(nullptr);
    // Setting done releases the pumping main thread; got stays empty and the comparison fails.
    if (!d) { done = true; return; }
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom prop = XInternAtom(d, "TEST_PROP", False);
    XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
    XFlush(d);
    // Polled rather than blocking, so a missing answer ends at the time limit instead of hanging
    // the join.
    testwait::Until([&] {
      XEvent ev;
      if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
        // A property of None means the owner refused the conversion.
        if (ev.xselection.property != None) {
          Atom type;
          int format;
          unsigned long n, after;
          unsigned char* data = nullptr;
          // The length counts 32-bit units, so 1024 allows 4096 bytes; True deletes the property
          // once it is read completely.
          XGetWindowProperty(d, w, prop, 0, 1024, True, AnyPropertyType, &type, &format, &n, &after, &data);
          if (data) {
            got.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
          }
        }
        return true;
      }
      return false;
    }, testwait::kEventSeconds, 10);
    XCloseDisplay(d);
    done = true;
  });
  // The main thread must pump here, since the other client's request is served by this thread.
  PumpUntil(kEventMs, [&] { return done.load(); });
  other.join();
  // The literal is split because the hex escape would otherwise take the following e as another
  // digit.
  EXPECT_EQ(got, "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST_F(X11Clipboard, TextAnotherProgramOwnsIsRead) {
  std::atomic<bool> owning{false}, stop{false};
  std::thread other([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) { owning = true; return; }
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // The server has processed the ownership before owning lets the main thread read.
    XSync(d, False);
    owning = true;
    const char text[] = "from outside \xE2\x82\xAC";  // the euro sign
    while (!stop) {
      XEvent ev;
      if (!XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
        usleep(5000);
        continue;
      }
      XSelectionRequestEvent& r = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      // None tells the requestor no; it stays for each target except UTF8_STRING.
      reply.property = None;
      if (r.target == utf8) {
        // strlen leaves out the terminator: 13 ASCII bytes and 3 for the euro sign make 16.
        XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
        reply.property = r.property;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
    XCloseDisplay(d);
  });
  while (!owning) usleep(1000);
  std::u16string text;
  bool ok = plat::GetClipboardText(&text);
  stop = true;
  other.join();
  // Checked only after the join, because returning early would destroy a joinable thread and
  // terminate the program.
  ASSERT_TRUE(ok);
  EXPECT_EQ(text, u"from outside \u20AC");
}

}  // namespace
