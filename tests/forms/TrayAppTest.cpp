// The tray icon as an application sees it, on the headless display: the
// document apps/tray.xml runs in a child process (the runtime starts once per
// process); the notification area's test hooks list its entry and click it,
// and the script's handlers answer through the tip and the icon they set.
#include "host/DT_App.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "system/DT_Event.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Tray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Narrow(const std::u16string& s) { return String(s.c_str()).ToUtf8().GetChars(); }

void PrintEntries(const char* when) {
  std::vector<plat::headless::TrayEntry> entries = plat::headless::TrayEntries();
  fprintf(stderr, "%s: %zu", when, entries.size());
  for (const auto& e : entries)
    fprintf(stderr, " [icon %d, tip %zu '%s']", int(e.hasIcon), e.tip.size(), Narrow(e.tip).c_str());
  fprintf(stderr, "\n");
}

// At "Init" the icon is shown; the clicks are queued, with one whose
// identifier is not the application's in between, which nothing answers.
struct ClickOnInit : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override {
    PrintEntries("init");
    std::vector<plat::headless::TrayEntry> entries = plat::headless::TrayEntries();
    if (entries.size() != 1)
      return RequestExit(3, true);
    plat::PostMessage(entries[0].window, entries[0].callbackMessage, entries[0].id + 1000, plat::WM_LBUTTONUP);
    plat::headless::ClickTrayEntry(0, plat::WM_LBUTTONDOWN);
    plat::headless::ClickTrayEntry(0, plat::WM_LBUTTONUP);
    plat::headless::ClickTrayEntry(0, plat::WM_LBUTTONDBLCLK);
    plat::headless::ClickTrayEntry(0, plat::WM_RBUTTONUP);
  }
};

// Runs after the script's handler: the first context click left an entry
// without a picture; the second, clicked from here, took the entry away.
struct AfterContext : NativeEventHandlerFn {
  int seen = 0;
  void Handle(EventRecord&, Object*, Object*) override {
    PrintEntries(++seen == 1 ? "context" : "cleared");
    if (seen == 1)
      plat::headless::ClickTrayEntry(0, plat::WM_RBUTTONUP);
    else
      RequestExit(0, true);
  }
};

TEST(TrayAppDeathTest, HookClicksReachTheScriptWhichShowsAPhotoWithoutIconAndThenClearsTheEntry) {
  EXPECT_EXIT(
      {
        setenv("MORVANE_DISPLAY", "headless", 1);
        char home[] = "/tmp/mrv_tray_app_XXXXXX";
        std::string dir = mkdtemp(home);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        static ClickOnInit init;
        static AfterContext context;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &init);
        RegisterNativeEventHandler(nullptr, nullptr, u"TrayContextMenu", &context);
        SetCommandLineText(String::FromUtf8((std::string("prog _file=") + MORVANE_FORM_APPS + "/tray.xml").c_str()));
        int code = Entrypoint(nullptr, nullptr, false, nullptr);
        PrintEntries("end");
        fflush(stdout);
        _exit(code);
      },
      testing::ExitedWithCode(0),
      "init: 1 \\[icon 1, tip 63 '012345678901234567890123456789012345678901234567890123456789012'\\]\n"
      "context: 1 \\[icon 0, tip 22 'clicked,double,context'\\]\n"
      "cleared: 0\n"
      "end: 0\n");
}

TEST(TrayTip, IsCutTo63UnitsNeverInsideASurrogatePair) {
  std::u16string pair = u"\U0001F600";
  struct Case {
    std::u16string tip;
    size_t kept;
  };
  const Case cases[] = {
      {std::u16string(63, u'a'), 63},
      {std::u16string(64, u'a'), 63},
      {std::u16string(100, u'a'), 63},
      {std::u16string(62, u'a') + pair, 62},         // the pair would straddle the end
      {std::u16string(61, u'a') + pair + u"b", 63},  // the pair fits whole
      {u"", 0},
  };
  for (const Case& c : cases) {
    String cut = CutTrayTip(String(c.tip.c_str()));
    EXPECT_EQ(size_t(cut.Length()), c.kept) << c.tip.size();
    EXPECT_EQ(std::u16string(cut.GetWChars(), size_t(cut.Length())), c.tip.substr(0, c.kept));
  }
}

}  // namespace
