// Two studios with one application file open, driven as a user drives them
// on one screen: each has edits, the second saves; the first, brought to the
// front again, says that its file changed on disk, goes on running with its
// edits, and its save asks before it overwrites the other's work (No leaves
// the file as the other studio wrote it).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class TwoStudios : public studiotest::UserSession {
protected:
  TwoStudios() : UserSession("twostudios") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", "greet.mvx"); }
  // Brings a studio's main window to the front and clicks an element of its
  // rectangle file, as a user does.
  bool ClickIn(const std::string& window, const std::string& file, const std::string& name) {
    Rect r;
    uitest::Await([&] { return !(r = uitest::FindElementRect(ReadAll(file), name, "frmMain")).Empty(); }, 60);
    if (r.Empty())
      return false;
    Xdo({"windowraise", window});
    Xdo({"mousemove", std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
    return true;
  }
  // The first visible window whose name matches, once it shows.
  static std::string AwaitWindowId(const std::string& pattern) { return VisibleWindowId(pattern); }
  static std::string WindowName(const std::string& id) {
    std::string name = XServer::Output("timeout 20 xdotool getwindowname " + id + " 2>/dev/null");
    return name.substr(0, name.find('\n'));
  }
  static bool Alive(const debugtest::Child& child) { return child.pid > 0 && kill(child.pid, 0) == 0; }
};

TEST_F(TwoStudios, TheOtherStudiosSaveIsToldTheEditsHereStayAndTheSaveHereAsksFirst) {
  if (IsSkipped())
    return;
  expectedBoxes = {"Morvane Warning", "Morvane Question"};
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  const std::string first = AwaitWindowId("^Morvane Studio - Greet - ");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(Await("frmMain", "tvDoc[tmrLoose]").Empty()) << ReadAll(rects);

  // The second studio, in a session of its own (its own runtime folder, so
  // it is no second instance handing its file over); it finds the debug
  // port taken and says so.
  const std::string otherRects = root + "/other-rects.txt", otherRun = root + "/other-run";
  mkdir(otherRun.c_str(), 0700);
  {
    uitest::ScopedEnv ownRects("MORVANE_ELEMENT_RECTS", otherRects), ownRun("XDG_RUNTIME_DIR", otherRun);
    other = debugtest::Spawn({MORVANE_STUDIO, document});
  }
  ASSERT_GT(other.pid, 0);
  const std::string portBox = AwaitWindowId("^Morvane Error$");
  ASSERT_FALSE(portBox.empty());
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Error$")));
  Xdo({"key", "Return"});
  std::string second;
  uitest::Await([&] {
    std::istringstream ids(XServer::Output("timeout 20 xdotool search --onlyvisible --name '^Morvane Studio - Greet' "
                                           "2>/dev/null"));
    for (std::string id; std::getline(ids, id);)
      if (id != first)
        second = id;
    return !second.empty();
  }, 60);
  ASSERT_FALSE(second.empty());

  // An edit in each: here frmOther goes, there the timer; there it is saved.
  ASSERT_TRUE(ClickIn(first, rects, "tvDoc[frmOther \"Other\"]"));
  Xdo({"key", "Delete"});
  ASSERT_TRUE(uitest::Await([&] { return WindowName(first).find("Greet*") != std::string::npos; }, 60))
      << WindowName(first);
  ASSERT_TRUE(ClickIn(second, otherRects, "tvDoc[tmrLoose]"));
  Xdo({"key", "Delete"});
  ASSERT_TRUE(uitest::Await([&] { return WindowName(second).find("Greet*") != std::string::npos; }, 60));
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  ASSERT_TRUE(uitest::Await([&] { return ReadAll(document).find("tmrLoose") == std::string::npos; }, 60));
  const std::string theirs = ReadAll(document);
  ASSERT_NE(theirs.find("frmOther"), std::string::npos);

  // Back in the first studio: it says so once and keeps its edits.
  ASSERT_TRUE(ClickIn(first, rects, "tvDoc[Greet*]"));
  const std::string told = AwaitWindowId("^Morvane Warning$");
  ASSERT_FALSE(told.empty()) << studio.output;
  debugtest::Collect(studio);
  EXPECT_NE(studio.output.find("was changed by another program"), std::string::npos) << studio.output;
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Warning$")))
      << "the keyboard is with " << WindowName(XServer::Output("xdotool getwindowfocus")) << " / "
      << XServer::Output("xdotool getwindowfocus") << " the box " << told << " first " << first << " second " << second;
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane Warning$", false)) << [&] {
    debugtest::Collect(studio);
    return studio.output;
  }();
  EXPECT_TRUE(Alive(studio));
  EXPECT_TRUE(Alive(other));
  EXPECT_NE(WindowName(first).find("Greet*"), std::string::npos) << WindowName(first);
  EXPECT_TRUE(Line("frmMain", "tvDoc[frmOther \"Other\"]").Empty()) << "the edit here is undone:\n" << ReadAll(rects);
  EXPECT_FALSE(Line("frmMain", "tvDoc[tmrLoose]").Empty()) << ReadAll(rects);

  // Its save asks; No writes nothing and keeps the edits.
  Xdo({"windowfocus", "--sync", first});
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  const std::string question = AwaitWindowId("^Morvane Question$");
  ASSERT_FALSE(question.empty()) << studio.output;
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Question$")));
  Xdo({"key", "Tab"});  // from Yes to No
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane Question$", false));
  EXPECT_EQ(ReadAll(document), theirs);
  EXPECT_TRUE(Alive(studio));
  EXPECT_TRUE(Alive(other));
  EXPECT_NE(WindowName(first).find("Greet*"), std::string::npos) << WindowName(first);
}

}  // namespace
