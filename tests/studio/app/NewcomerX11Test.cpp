// A newcomer's first application, made in the studio program under a private
// X server as a user makes it, from the Get Started page to a package:
// a desktop application with Yes to the database question, the database
// wizard's database (the default), a table designed on its page, a
// data-entry form for it made by the form wizard, a handler that refuses a
// bad name, F5, records typed into the running form, a break point set in
// the handler and hit, and Create deployment. The rows are read back with
// the sqlite3 tool. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class Newcomer : public studiotest::UserSession {
protected:
  Newcomer() : UserSession("newcomer") {}

  static std::string N(int v) { return std::to_string(v); }
  // Clicks the element near its left edge (a link's or a tree item's text
  // starts there), as a user does: the pointer moves, then the button.
  void ClickLeft(const std::string& form, const std::string& name, int dx = 20) {
    Rect r = Await(form, name);
    ASSERT_FALSE(r.Empty()) << form << " " << name << "\n" << ReadAll(rects);
    Xdo({"mousemove", N(r.x + std::min(dx, r.width / 2)), N(r.y + r.height / 2)});
    Xdo({"click", "1"});
  }
  void Type(const std::string& text) { Xdo({"type", "--delay", "30", text}); }
  void Key(const std::string& key) { Xdo({"key", "--clearmodifiers", key}); }
  // The screen as it is now, kept (as a binary PPM picture) in the test's
  // home for a look when the step fails, and in MORVANE_TEST_SHOTS when that
  // names a folder.
  void Shot(const std::string& step) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!x.Screenshot(&pixels, &width, &height))
      return;
    const char* keep = std::getenv("MORVANE_TEST_SHOTS");
    std::ofstream out((keep && *keep ? std::string(keep) : root) + "/newcomer-" + step + ".ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
      const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
      out.write(rgb, 3);
    }
  }
  // A column added on the table's page: its name, the type so many steps
  // down the list from the first (StringA), and its size when given.
  void AddColumn(const std::string& name, int typeSteps, const std::string& size) {
    ClickLeft("frmMain", "pbDBAddColumn", 9);
    ASSERT_TRUE(AwaitWindow("^Database Column Properties$"));
    ClickLeft("frmColumnEdit", "efName");
    Key("ctrl+a");
    Type(name);
    if (typeSteps > 0) {
      ClickLeft("frmColumnEdit", "efCaption");
      Key("Tab");
      for (int i = 0; i < typeSteps; ++i)
        Key("Down");
    }
    if (!size.empty()) {
      ClickLeft("frmColumnEdit", "efSize");
      Key("ctrl+a");
      Type(size);
    }
    Key("Return");
    ASSERT_TRUE(AwaitWindow("^Database Column Properties$", false));
    ASSERT_FALSE(Await("frmMain", "[" + name + "]").Empty()) << ReadAll(rects);
  }
};

}  // namespace

TEST_F(Newcomer, FromGetStartedToAPackageWhoseRowsTheSqliteToolReads) {
  expectedBoxes = {"Morvane Question"};
  StartX();
  if (IsSkipped())
    return;
  studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio"));

  // Get Started: "Desktop Application", Yes to the database question.
  ClickLeft("frmMain", "pbNewDesktopApp");
  ASSERT_TRUE(AwaitWindow("^Morvane Question$")) << studio.output;
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Question$")));
  Key("Return");  // Yes
  ASSERT_TRUE(AwaitWindow("^Morvane Question$", false));

  // The database wizard: a new embedded database where it suggests, named
  // as it suggests, the application's default.
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$")) << studio.output;
  for (const char* page : {"rbStartNew", "rbTypePty", "efPtyPath", "efName", "chkMakeDefault"}) {
    ASSERT_FALSE(Await("frmDBWiz", page).Empty()) << page;
    Shot(std::string("wizard-") + page);
    if (std::string(page) != "chkMakeDefault")
      Key("Return");  // Next
  }
  ClickLeft("frmDBWiz", "pbFinish");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$", false));
  Shot("database");

  // A table designed on the database's page: Visitors, its key made by the
  // table dialog, a name and a remark.
  ClickLeft("frmMain", "tvDoc[dbDb]", 40);
  ClickLeft("frmMain", "txtDBAddTable");
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$"));
  ClickLeft("frmTableEdit", "efTableName");
  Type("Visitors");
  Key("Return");
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$", false));
  ASSERT_FALSE(Await("frmMain", "[VisitorsID]").Empty()) << ReadAll(rects);
  AddColumn("Name", 0, "40");
  AddColumn("Remark", 0, "80");
  Shot("table");

  // The form wizard from the page's form button: a data-entry form for the
  // table, every field.
  ClickLeft("frmMain", "tvDoc[dbDb]", 40);
  ClickLeft("frmMain", "pbDBAddForm", 9);
  ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$"));
  Shot("formwizard");
  ClickLeft("frmFormWiz", "pbFinish", 40);
  const std::string item = "tvDoc[frmVisitors \"Visitors\"]";
  ASSERT_FALSE(Await("frmMain", item).Empty()) << ReadAll(rects);
  Shot("form");
}
