// The notification area: entries kept headless and listed and clicked through
// the test hooks; on X11 docked into a tray manager written apart from our
// code (tray_manager.py), painted with the icon's pixels, clicked with
// xdotool, and docked again by a manager that comes later.
#include "Fixture.h"
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "platform/ui/Tray.h"

#include "Shell.h"
// Sends entries through ShellNotifyIcon() and watches what comes back: the entry list and posted
// callbacks in the headless tests, the manager's printed lines, the screen's pixels and the
// callbacks in the X11 ones. TrayManager reads its child through a non-blocking pipe, so Find()
// can be polled from PumpUntil() while our own side goes on handling the events that docking
// needs. TrayX11 starts the server before it opens the display and closes them in the opposite
// order. The declaration below has to stay outside the unnamed namespace, where it would name a
// different variable.
extern char** environ;

using namespace plat;
using namespace uitest;

namespace {

// Numbers from WM_USER up are left to the program, so Callbacks() does not mistake a system
// message for this one.
constexpr UINT kCallback = WM_USER + 1;

// One flat colour, so a test may sample the picture at whatever point the manager reports.
std::shared_ptr<Bitmap> SolidIcon(Color c) {
  std::shared_ptr<Bitmap> b = Bitmap::Create(16, 16, false);
  b->Fill(PixelFromColor(c));
  return b;
}

NotifyIconData Entry(HWND owner, uintptr_t id, const std::u16string& tip, std::shared_ptr<Bitmap> icon = nullptr) {
  NotifyIconData d;
  d.window = owner;
  d.id = id;
  // Without a picture NIF_ICON stays off. The flags must be worked out before icon is moved from
  // below, as it is empty after that.
  d.flags = NIF_MESSAGE | NIF_TIP | (icon ? NIF_ICON : 0);
  d.callbackMessage = kCallback;
  d.tip = tip;
  d.icon = std::move(icon);
  return d;
}

// The callbacks that reached the recorder, as "wParam:lParam".
std::vector<std::string> Callbacks() {
  std::vector<std::string> out;
  for (const Record& r : Log())
    if (r.msg == kCallback) out.push_back(std::to_string(r.wParam) + ":" + std::to_string(r.lParam));
  return out;
}

class TrayHeadless : public UiTest {};

TEST_F(TrayHeadless, EntriesFollowAddModifyAndDeleteAndRefuseWhatDoesNotFit) {
  RegisterRecorder();
  HWND owner = MakeTop(0, 0, 10, 10, WS_POPUP);
  struct Case {
    const char* what;
    uint32_t op;
    NotifyIconData data;
    bool ok;
    size_t entries;
  };
  NotifyIconData tipOnly = Entry(owner, 7, u"second");
  // The other fields stay filled in, but the flags say that the tip alone counts. The picture
  // added earlier must therefore survive this change.
  tipOnly.flags = NIF_TIP;
  // The order matters: every case works on the entries the ones before it left. The count goes 0,
  // 0, 1, 1, 2, 2, 2, 2, 1, and a refused call leaves it as it was.
  const Case cases[] = {
      {"modify before add", NIM_MODIFY, Entry(owner, 7, u"x"), false, 0},
      {"delete before add", NIM_DELETE, Entry(owner, 7, u"x"), false, 0},
      {"add", NIM_ADD, Entry(owner, 7, u"first", SolidIcon(Rgb(255, 0, 0))), true, 1},
      {"add twice", NIM_ADD, Entry(owner, 7, u"again"), false, 1},
      {"another id", NIM_ADD, Entry(owner, 8, u"other"), true, 2},
      {"tip only", NIM_MODIFY, tipOnly, true, 2},
      {"tip of 64 units", NIM_MODIFY, Entry(owner, 7, std::u16string(64, u'x')), false, 2},
      {"dead window", NIM_ADD, Entry(reinterpret_cast<HWND>(uintptr_t(0xFFFF0)), 1, u"x"), false, 2},
      {"delete", NIM_DELETE, Entry(owner, 8, u""), true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellNotifyIcon(c.op, c.data), c.ok) << c.what;
    EXPECT_EQ(headless::TrayEntries().size(), c.entries) << c.what;
  }
  // The tip changed alone; the picture stayed.
  std::vector<headless::TrayEntry> entries = headless::TrayEntries();
  ASSERT_EQ(entries.size(), 1u);
  // "second" came from the tip-only change, so neither the refused second add ("again") nor the
  // refused tip of 64 units left a trace.
  EXPECT_EQ(entries[0].tip, u"second");
  EXPECT_TRUE(entries[0].hasIcon);
  EXPECT_EQ(entries[0].id, 7u);
  EXPECT_TRUE(ShellNotifyIcon(NIM_DELETE, Entry(owner, 7, u"")));
  EXPECT_TRUE(headless::TrayEntries().empty());
}

TEST_F(TrayHeadless, AClickThroughTheHookPostsTheCallbackWithIdAndMouseMessage) {
  RegisterRecorder();
  HWND owner = MakeTop(0, 0, 10, 10, WS_POPUP);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Entry(owner, 42, u"tip")));
  ClearLog();
  EXPECT_TRUE(headless::ClickTrayEntry(0, WM_LBUTTONUP));
  EXPECT_TRUE(headless::ClickTrayEntry(0, WM_RBUTTONUP));
  // One entry exists, at index 0, so index 1 is past the end and is refused.
  EXPECT_FALSE(headless::ClickTrayEntry(1, WM_LBUTTONUP));
  // The hook posts the callbacks, so they reach the recorder once the queue is pumped and not
  // before.
  Pump();
  EXPECT_EQ(Callbacks(), (std::vector<std::string>{"42:" + std::to_string(WM_LBUTTONUP),
                                                   "42:" + std::to_string(WM_RBUTTONUP)}));
  // The owner going takes its entries with it.
  ASSERT_TRUE(DestroyWindow(owner));
  // The entry was never deleted by a call; destroying its window was enough. The click that
  // follows therefore finds nothing at index 0.
  EXPECT_TRUE(headless::TrayEntries().empty());
  EXPECT_FALSE(headless::ClickTrayEntry(0, WM_LBUTTONUP));
}

// The tray manager in a process of its own; its lines are read as they come.
class TrayManager {
public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The script's standard output becomes the write end of the pipe, and the child has no use for
    // the read end.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string script = std::string(MORVANE_TEST_DATA) + "/ui/tray_manager.py";
    // argv wants writable strings. script must outlive the spawn call, since the array points into
    // it.
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), nullptr};
    int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copy. While ours stayed open, the pipe could not report its end when
    // the child exits.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      // posix_spawn() reports failure through its return value and may leave the pid undefined, so
      // it is reset; Stop() takes a positive value for a child to signal.
      m_pid = -1;
      return false;
    }
    m_fd = fds[0];
    // With nothing to read, read() now returns -1 at once, which ends the loop in Lines() instead
    // of holding up the pump.
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
    return true;
  }
  ~TrayManager() { Stop(); }
  // Both members go back to -1, so another call, such as the destructor's after an explicit
  // Stop(), does nothing.
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      testshell::EndChild(m_pid, nullptr);
      m_pid = -1;
    }
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  // Reads what has come; the lines so far.
  const std::vector<std::string>& Lines() {
    char buf[4096];
    ssize_t n;
    while (m_fd >= 0 && (n = read(m_fd, buf, sizeof buf)) > 0) m_partial.append(buf, static_cast<size_t>(n));
    size_t nl;
    // Output may arrive cut anywhere. From "ready\ndock" the line "ready" is moved to m_lines, and
    // "dock" waits in m_partial for its rest. Lines are added at the end and never removed, so the
    // positions Find() is given stay valid.
    while ((nl = m_partial.find('\n')) != std::string::npos) {
      m_lines.push_back(m_partial.substr(0, nl));
      m_partial.erase(0, nl + 1);
    }
    return m_lines;
  }
  // The first line starting with prefix, after `from` lines.
  std::string Find(const std::string& prefix, size_t from = 0) {
    // Reads the pipe first, so a caller that polls Find() also sees lines that came since its last
    // try.
    const std::vector<std::string>& lines = Lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return lines[i];
    // Empty means not there yet: a line that matches a non-empty prefix cannot be empty itself.
    return "";
  }

private:
  pid_t m_pid = -1;
  int m_fd = -1;
  std::vector<std::string> m_lines;
  std::string m_partial;
};

class TrayX11 : public ::testing::Test {
protected:
  XServer server;
  void SetUp() override {
    // A skip returns from SetUp() at once, so the later checks and the server start are not
    // reached.
    if (!XServer::Have("xdotool") || !XServer::Have("xwd")) GTEST_SKIP() << "xdotool or xwd missing";
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    std::string error;
    ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::X11, &error)) << error;
    RegisterRecorder();
    ClearLog();
  }
  // GoogleTest calls this even after SetUp() skipped or failed, so it can run with no display
  // open. The display goes first because its connection leads to the server that stops next.
  void TearDown() override {
    CloseDisplay();
    server.Stop();
  }
  // Waits for the manager's "docked" line after `from`; its x and y.
  bool Docked(TrayManager& m, size_t from, int* x, int* y) {
    std::string line;
    // The condition stores the line it finds, so no second search is needed. Pumping meanwhile
    // lets our side answer the manager, without which the icon would not dock.
    PumpUntil(kEventMs, [&] { return !(line = m.Find("docked", from)).empty(); });
    if (line.empty()) return false;
    // From "docked 0x1a 12 20" x becomes 12 and y becomes 20; the word and the window id are read
    // just to get past them.
    std::istringstream in(line);
    std::string word, xid;
    in >> word >> xid >> *x >> *y;
    return true;
  }
  uint32_t ScreenPixel(int x, int y) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    // 0 is also what a black pixel gives, so waiting for a colour works for any colour but black.
    // The tests here wait for red, green and blue.
    if (!server.Screenshot(&px, &w, &h) || x >= w || y >= h) return 0;
    // The picture lies row by row: at width 1024 the point (3, 2) is element 2 * 1024 + 3 = 2051.
    // The mask drops the top byte, which is not part of the colour.
    return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
  }
};

TEST_F(TrayX11, TheManagerDocksTheIconWhichShowsItsPixelsAndTurnsClicksIntoCallbacks) {
  TrayManager manager;
  ASSERT_TRUE(manager.Start());
  // Waiting here makes sure that the entry is added with a manager already in place; the next test
  // covers the opposite order.
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return !manager.Find("ready").empty(); })) << "the manager did not start";
  HWND owner = MakeTop(0, 0, 10, 10, WS_POPUP);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Entry(owner, 5, u"Orders waiting", SolidIcon(Rgb(255, 0, 0)))));
  int x = 0, y = 0;
  ASSERT_TRUE(Docked(manager, 0, &x, &y));
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return !manager.Find("name 0x").empty() &&
                                           manager.Find("name").find("Orders waiting") != std::string::npos; }))
      << manager.Find("name");
  // Polled, because the manager may report the docking before the picture has been painted.
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return ScreenPixel(x, y) == 0xFF0000; })) << std::hex << ScreenPixel(x, y);

  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  // A click gives two callbacks, press and release. Waiting for both keeps them ahead of the next
  // click's in the log.
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return Callbacks().size() >= 2; }));
  PumpUntil(GetDoubleClickTime() + 100, [] { return false; });  // wait-by-time: no double click with the first
  // Two clicks 50 ms apart make a double click: down, up, double click, up. That brings the count
  // from 2 to 6, and the right click after it to 8.
  ASSERT_EQ(XServer::Run({"xdotool", "click", "--repeat", "2", "--delay", "50", "1"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return Callbacks().size() >= 6; }));
  ASSERT_EQ(XServer::Run({"xdotool", "click", "3"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return Callbacks().size() >= 8; }));
  auto at = [](UINT m) { return "5:" + std::to_string(m); };
  EXPECT_EQ(Callbacks(), (std::vector<std::string>{at(WM_LBUTTONDOWN), at(WM_LBUTTONUP), at(WM_LBUTTONDOWN),
                                                   at(WM_LBUTTONUP), at(WM_LBUTTONDBLCLK), at(WM_LBUTTONUP),
                                                   at(WM_RBUTTONDOWN), at(WM_RBUTTONUP)}));

  // The pointer over the icon shows our tip, named by its text.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "10", "10"}), 0);
  Settle();  // the pointer has left the icon
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(x - 3), std::to_string(y)}), 0);
  // The anchors ask for a window with exactly this name, and xdotool exits with 0 once it finds
  // one.
  EXPECT_TRUE(PumpUntil(kEventMs, [&] {
    return XServer::Run({"sh", "-c", "xdotool search --name '^Orders waiting$' >/dev/null"}) == 0;
  }));

  // Another picture is shown at once; deleting undocks.
  NotifyIconData blue = Entry(owner, 5, u"Orders waiting", SolidIcon(Rgb(0, 0, 255)));
  // With this flag alone the picture is replaced and the tip is not part of the change.
  blue.flags = NIF_ICON;
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, blue));
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return ScreenPixel(x, y) == 0x0000FF; })) << std::hex << ScreenPixel(x, y);
  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, Entry(owner, 5, u"")));
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return !manager.Find("undocked").empty(); }));
}

TEST_F(TrayX11, AManagerThatComesLaterOrComesBackGetsTheIcon) {
  HWND owner = MakeTop(0, 0, 10, 10, WS_POPUP);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Entry(owner, 9, u"late", SolidIcon(Rgb(0, 255, 0)))));
  // Gives the add time to run its course with no manager there, so that the docking below is due
  // to the manager's arrival.
  Settle();
  int x = 0, y = 0;
  {
    // The inner scope ends this manager: its destructor stops the process at the closing brace.
    TrayManager first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(Docked(first, 0, &x, &y));
    EXPECT_TRUE(PumpUntil(kEventMs, [&] { return ScreenPixel(x, y) == 0x00FF00; }));
  }
  // The first manager is gone; the icon waits as state for the next one
  // (and the next one docks it, below).
  Settle();
  EXPECT_EQ(headless::TrayEntries().size(), 1u);
  // A new object starts with no lines, so searching from 0 cannot find the first manager's
  // "docked" line.
  TrayManager second;
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(Docked(second, 0, &x, &y));
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return ScreenPixel(x, y) == 0x00FF00; })) << std::hex << ScreenPixel(x, y);
  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, Entry(owner, 9, u"")));
}

// A press that another client sends (XSendEvent) is not the user's: only
// the server's own input clicks an icon.
TEST_F(TrayX11, PressesSentByAnotherClientAreIgnored) {
  TrayManager manager;
  ASSERT_TRUE(manager.Start());
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return !manager.Find("ready").empty(); }));
  HWND owner = MakeTop(0, 0, 10, 10, WS_POPUP);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Entry(owner, 3, u"x", SolidIcon(Rgb(0, 0, 0)))));
  int x = 0, y = 0;
  ASSERT_TRUE(Docked(manager, 0, &x, &y));
  std::string line = manager.Find("docked");
  // "docked " is 7 characters long, so the id starts at 7 and runs to the next space: in "docked
  // 0x1a 12 20" that space is at 11, and 4 characters give "0x1a". It goes into the script as a
  // bare number, so it has to be one that Python can read.
  std::string xid = line.substr(7, line.find(' ', 7) - 7);
  // The script sends a press and a release of button 1 to the icon's own window. The X server
  // marks events sent this way, and that mark is what tells them from real input.
  std::string forge =
      "from Xlib import X, display\n"
      "from Xlib.protocol import event\n"
      "d = display.Display()\n"
      "w = d.create_resource_object('window', " + xid + ")\n"
      "for t in (event.ButtonPress, event.ButtonRelease):\n"
      "    w.send_event(t(time=0, root=d.screen().root, window=w, same_screen=1, child=0, root_x=0, root_y=0,\n"
      "                   event_x=1, event_y=1, state=0, detail=1), event_mask=X.ButtonPressMask | X.ButtonReleaseMask)\n"
      "d.sync()\n";
  // Status 0 shows that the script ran to its end; otherwise an empty list of callbacks would
  // prove nothing.
  ASSERT_EQ(XServer::Run({"/usr/bin/python3", "-c", forge}), 0);
  Settle();  // the peer synced after sending: its presses have reached us
  EXPECT_TRUE(Callbacks().empty());
  // The same click from the server's input arrives.
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  // Exactly two: forged presses that arrived late would raise the count. It also shows that the
  // icon was listening all along.
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return Callbacks().size() == 2; }));
  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, Entry(owner, 3, u"")));
}

}  // namespace
