// morvane-studio greet.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// properties typed, ticked, picked from the colour dialog and from the
// choice popup, a custom attribute added, one value set on two selected
// buttons and taken back with one Ctrl+Z, and Ctrl+S writing exactly the
// expected bytes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Child.h"
#include "ElementRectFile.h"
#include "XServer.h"

namespace {

using uitest::Rect;
using uitest::XServer;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

class StudioUser : public testing::Test {
protected:
  void SetUp() override {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool"))
      GTEST_SKIP() << "no Xvfb or xdotool";
    char pattern[] = "/tmp/mrv-studiouser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    rects = root + "/rects.txt";
    document = root + "/greet.mvx";
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studioprops/data/greet.mvx", document);
    env.emplace_back(new uitest::ScopedEnv("HOME", root));
    env.emplace_back(new uitest::ScopedEnv("XDG_CONFIG_HOME", root + "/config"));
    env.emplace_back(new uitest::ScopedEnv("XDG_STATE_HOME", root + "/state"));
    env.emplace_back(new uitest::ScopedEnv("XDG_CACHE_HOME", root + "/cache"));
    env.emplace_back(new uitest::ScopedEnv("MORVANE_DISPLAY", "x11"));
    env.emplace_back(new uitest::ScopedEnv("MORVANE_ELEMENT_RECTS", rects));
    // The Quick Overview counts as shown, so that the first start opens no
    // dialog over the window the test drives.
    std::filesystem::create_directories(root + "/config/morvane");
    std::string sql = "sqlite3 '" + root + "/config/morvane/MorvaneStudio_settings.kvd' \"CREATE TABLE [property] "
                      "([propid] integer primary key, [user] Text, [name] Text, [value] Text); CREATE INDEX [idxName] "
                      "ON [property] ([name]); INSERT INTO property(name, value) VALUES('~cmn\\\\lastOverviewVer', "
                      "'1.0.0.33')\"";
    ASSERT_EQ(std::system(sql.c_str()), 0);
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    env.clear();
    if (!root.empty())
      std::filesystem::remove_all(root);
  }

  // The rectangle of a line of the file; empty when it is not there.
  Rect Line(const std::string& name) { return uitest::FindElementRect(ReadAll(rects), name); }
  // Waits (generously) for the line, then until it holds still.
  Rect Await(const std::string& name, int tries = 400) {
    Rect last;
    for (int i = 0; i < tries; ++i) {
      Rect now = Line(name);
      if (!now.Empty() && now == last)
        return now;
      last = now;
      Pause();
    }
    return Rect{};
  }
  bool Gone(const std::string& name) {
    for (int i = 0; i < 400; ++i) {
      if (Line(name).Empty())
        return true;
      Pause();
    }
    return false;
  }
  static bool AwaitWindow(const std::string& pattern, bool shown = true) {
    for (int i = 0; i < 400; ++i) {
      bool there = !XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty();
      if (there == shown)
        return true;
      Pause();
    }
    return false;
  }
  static void Xdo(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    XServer::Run(command);
  }
  static void ClickAt(int px, int py, const char* modifier = nullptr) {
    if (modifier)
      Xdo({"keydown", modifier});
    Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
    if (modifier)
      Xdo({"keyup", modifier});
  }
  void Click(const std::string& name, int dx = 20, const char* modifier = nullptr) {
    Rect r = Await(name);
    ASSERT_FALSE(r.Empty()) << name;
    ClickAt(r.x + dx, r.y + r.height / 2, modifier);
  }
  // One wheel notch over the sheet; false when the sheet did not move.
  bool Wheel(const Rect& sheet, const char* button) {
    std::string before = ReadAll(rects);
    Xdo({"mousemove", std::to_string(sheet.x + sheet.width / 2), std::to_string(sheet.y + sheet.height / 2), "click",
         button});
    for (int i = 0; i < 20; ++i) {
      if (ReadAll(rects) != before)
        return true;
      Pause();
    }
    return false;
  }
  // Scrolls the property sheet to its top, then down until the property's
  // row is shown.
  Rect ShowProperty(const std::string& property) {
    const std::string name = "Properties[" + property + "]";
    Rect sheet = Await("Properties");
    if (Line(name).Empty())
      for (int notch = 0; notch < 60 && Wheel(sheet, "4");)
        ++notch;
    for (int notch = 0; notch < 60; ++notch) {
      Rect r = Await(name, 6);
      if (!r.Empty())
        return r;
      if (!Wheel(sheet, "5"))
        break;
    }
    return Await(name, 6);
  }
  void TypeInto(const std::string& property, const std::string& text) {
    Rect r = ShowProperty(property);
    ASSERT_FALSE(r.Empty()) << property;
    ClickAt(r.x + 20, r.y + r.height / 2);
    Xdo({"type", "--delay", "30", text});
    Xdo({"key", "Return"});
  }

  XServer x;
  std::string root, rects, document;
  std::vector<std::unique_ptr<uitest::ScopedEnv>> env;
  debugtest::Child studio;
};

}  // namespace

TEST_F(StudioUser, PropertiesEditedInTheSheetAreSavedAsTheExpectedDocument) {
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio"));
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  const std::string title = "Morvane Studio - Greet - " + document;
  ASSERT_TRUE(AwaitWindow("^" + title + "$")) << studio.output;

  // The form's item opens (its expander sits one level in), pbHello is
  // selected and its caption typed.
  Click("tvDoc[frmMain \"Greetings\"]", 32);
  Click("tvDoc[pbHello \"Hi\"]", 60);
  TypeInto("caption", "Hello");
  EXPECT_FALSE(Await("tvDoc[pbHello \"Hello\"]").Empty());
  // The application is marked changed on its tree item.
  EXPECT_FALSE(Await("tvDoc[Greet*]").Empty());

  // The caption's text zoom: captioned for the node and the property, a
  // cancel keeps the value.
  Rect caption = ShowProperty("caption");
  ASSERT_FALSE(caption.Empty());
  ClickAt(caption.x + caption.width - 8, caption.y + caption.height / 2);
  ASSERT_TRUE(AwaitWindow("^Edit text for pbHello.caption$"));
  Xdo({"type", "--delay", "30", "zz"});
  Click("pbCancel", 20);
  ASSERT_TRUE(AwaitWindow("^Edit text for pbHello.caption$", false));

  // isFlat ticked in the middle of its value cell.
  Rect flat = ShowProperty("isFlat");
  ASSERT_FALSE(flat.Empty());
  ClickAt(flat.x + flat.width / 2, flat.y + flat.height / 2);

  // bkColor from the colour dialog, typed into its colour field.
  Rect color = ShowProperty("bkColor");
  ASSERT_FALSE(color.Empty());
  ClickAt(color.x + color.width - 8, color.y + color.height / 2);
  ASSERT_TRUE(AwaitWindow("^Colour$"));
  Xdo({"key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
       "BackSpace", "BackSpace"});
  Xdo({"type", "--delay", "30", "#008080"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Colour$", false));

  // A custom attribute: its name in the dialog, then its value.
  Click("pbNewProperty", 12);
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$"));
  Xdo({"type", "--delay", "30", "note"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Add Custom Property$", false));
  TypeInto("note", "x");

  // The check box's alignment from the choice popup, by mouse.
  Click("tvDoc[frmOther \"Other\"]", 32);
  Click("tvDoc[chkAgree \"Agree\"]", 60);
  Rect align = ShowProperty("align");
  ASSERT_FALSE(align.Empty());
  ClickAt(align.x + align.width - 8, align.y + align.height / 2);
  Click("\"right\"", 20);
  ASSERT_TRUE(Gone("\"right\""));

  // pbHello and pbBye together: one caption for both, one Ctrl+Z for both.
  Click("tvDoc[pbHello \"Hello\"]", 60);
  Click("tvDoc[pbBye \"hi\"]", 60, "ctrl");
  TypeInto("caption", "Both");
  EXPECT_FALSE(Await("tvDoc[pbHello \"Both\"]").Empty());
  EXPECT_FALSE(Await("tvDoc[pbBye \"Both\"]").Empty());
  Xdo({"key", "ctrl+z"});
  EXPECT_FALSE(Await("tvDoc[pbHello \"Hello\"]").Empty());
  EXPECT_FALSE(Await("tvDoc[pbBye \"hi\"]").Empty());

  Xdo({"key", "ctrl+s"});
  ASSERT_FALSE(Await("tvDoc[Greet]").Empty()) << "still marked changed";
  EXPECT_EQ(ReadAll(document), ReadAll(MORVANE_TEST_DATA "/studioprops/data/greet_saved.mvx"));
}
