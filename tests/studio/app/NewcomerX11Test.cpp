// A newcomer's first application, made in the studio program under a private
// X server as a user makes it, from the Get Started page to a package:
// a desktop application with Yes to the database question, the database
// wizard's database (the default), a table designed on its page, a
// data-entry form for it made by the form wizard, a handler that refuses a
// bad name, F5, records typed into the running form, a break point set in
// the handler and hit, the form's closing ending the run (it is the main
// form once picked), Create deployment (disabled, with its reason, until the
// deployment is picked), then a grid of the table from the form wizard,
// picked as the first form, a row typed into it. The rows are read back with
// the sqlite3 tool. Clicks go by the names the element rectangle file gives.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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
  std::string MainWindow() { return VisibleWindowId("^Morvane Studio - app1"); }
  // The application's options opened from its page, the first form moved
  // so many steps down (up when negative) its list.
  void PickFirstForm(int steps) {
    ClickLeft("frmMain", "tvDoc[app1*]");
    ClickLeft("frmMain", "pbSettings", 9);
    ASSERT_TRUE(AwaitWindow("^Application Options$"));
    ClickLeft("frmAppOptions", "cbForm");
    for (int i = 0; i < std::abs(steps); ++i)
      Key(steps > 0 ? "Down" : "Up");
    Key("Return");
  }
  // How often the studio has said the text so far.
  int Said(const std::string& text) {
    debugtest::Collect(studio);
    int n = 0;
    for (size_t at = studio.output.find(text); at != std::string::npos; at = studio.output.find(text, at + 1))
      ++n;
    return n;
  }
  static constexpr const char* kStopped = "Session event 9: state 10 -> 11";
  void Type(const std::string& text) { Xdo({"type", "--delay", "30", text}); }
  void Key(const std::string& key) { Xdo({"key", "--clearmodifiers", key}); }
  // The screen as it is now, named after the step of the walk.
  void Shot(const std::string& step) { UserSession::KeepScreen("newcomer-" + step); }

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
  expectedBoxes = {"Morvane Question", "Missing name", "Morvane Studio Information"};
  StartX();
  if (IsSkipped())
    return;
  // F5 builds with the runtime and loaders of the build.
  env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  studio = SpawnStudio({MORVANE_STUDIO});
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
  // Where the running form will show its buttons and the name field.
  const Rect addNew = AwaitInForm("frmVisitors", "pbNew"), name = AwaitInForm("frmVisitors", "ef1"),
             save = AwaitInForm("frmVisitors", "pbSave");
  ASSERT_FALSE(addNew.Empty() || name.Empty() || save.Empty()) << ReadAll(rects);

  // The first form: frmVisitors, chosen in the application's options.
  PickFirstForm(1);
  if (HasFatalFailure())
    return;
  Shot("options");
  // OK on the options of an application never saved asks where to save
  // it first: the folder the studio offers, under the name it offers.
  ClickLeft("frmAppOptions", "pbOk");
  ASSERT_TRUE(AwaitWindow("^Save Application File$")) << studio.output;
  Shot("save");
  Key("Return");
  ASSERT_TRUE(AwaitWindow("^Application Options$", false)) << (Shot("options-ok"), studio.output);
  const std::string folder = root + "/Documents/Morvane Applications";
  // Saved where it was asked, then the options applied (changed again).
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - app1\\* - " + folder + "/app1.mvx$")) << (Shot("saved"), studio.output);
  Key("ctrl+s");
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - app1 - " + folder + "/app1.mvx$")) << (Shot("saved"), studio.output);
  EXPECT_NE(ReadAll(folder + "/app1.mvx").find("defaultForm=\"frmVisitors\""), std::string::npos)
      << ReadAll(folder + "/app1.mvx");
  // The first form is the main one now, the template's form no longer.
  {
    const std::string saved = ReadAll(folder + "/app1.mvx");
    const size_t visitors = saved.find("Name=\"frmVisitors\""), main = saved.find("Name=\"frmMain\"");
    ASSERT_NE(visitors, std::string::npos);
    ASSERT_NE(main, std::string::npos);
    auto line = [&](size_t at) { return saved.substr(saved.rfind('\n', at), saved.find('\n', at) - saved.rfind('\n', at)); };
    EXPECT_NE(line(visitors).find("isMain=\"true\""), std::string::npos) << line(visitors);
    EXPECT_EQ(line(main).find("isMain"), std::string::npos) << line(main);
  }
  // The save button's handler, from the Events panel.
  // (The design page's rectangles are the running form's own: the button
  // is picked in the project tree.)
  ClickLeft("frmMain", item, 40);
  ASSERT_TRUE(Expand(item, 1));
  ASSERT_TRUE(Expand("tvDoc[grpButtons]", 2));
  ClickLeft("frmMain", "tvDoc[pbSave \"Save and close\"]", 40);
  Shot("pbSave");
  {
    Rect row = Await("frmMain", "Events[Clicked]");
    ASSERT_FALSE(row.Empty());
    Xdo({"mousemove", N(row.x + 20), N(row.y + row.height / 2)});
    Xdo({"click", "1"});
  }
  bool shown = !Await("edit").Empty();
  Shot("handler");
  ASSERT_TRUE(shown);
  // The caret stands on the function's line: the check goes first in its
  // body, and a break point on it.
  Key("Down");
  Key("End");
  Key("Return");
  Type("    if (findFormElement(\"ef1\").caption == \"\") return void msgBox(\"A visitor needs a name.\", \"Missing name\");");
  Key("F9");
  Shot("check");
  Key("ctrl+s");
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - app1 - " + folder + "/app1.mvx$")) << (Shot("saved"), studio.output);
  // (The studio writes its documents' lines ended by CR LF.)
  std::string saved = ReadAll(folder + "/app1.mvx");
  saved.erase(std::remove(saved.begin(), saved.end(), '\r'), saved.end());
  EXPECT_NE(saved.find("function onClicked(ByUser)\n{\n    if (findFormElement(\"ef1\").caption == \"\") return void "
                       "msgBox(\"A visitor needs a name.\", \"Missing name\");\n    transferData(\"todata\");"),
            std::string::npos)
      << saved;

  // F5: the form runs under the debugger. Two visitors typed, a third
  // record left without a name and saved: the break point stops there.
  const std::string main = MainWindow();
  // (The session's state 0 is design: each return to it is written so.)
  const std::string toDesign = " -> 0\r\n";
  int designed = Said(toDesign);
  Key("F5");
  const std::string form = VisibleWindowId("^Visitors$");
  ASSERT_FALSE(form.empty()) << (Shot("run"), studio.output);
  auto at = [&](const Rect& r) {
    Xdo({"mousemove", "--window", form, N(r.x + r.width / 2), N(r.y + r.height / 2)});
    Xdo({"click", "1"});
  };
  for (const char* visitor : {"Ann", "Bob"}) {
    at(addNew);
    at(name);
    Type(visitor);
  }
  at(addNew);
  at(save);
  ASSERT_TRUE(AwaitOutput(kStopped, 1)) << (Shot("stop"), studio.output);
  Shot("stop");
  // Continue: the check refuses the empty name with its message.
  Xdo({"windowfocus", "--sync", main});
  Key("F5");
  ASSERT_FALSE(VisibleWindowId("^Missing name$").empty()) << (Shot("message"), studio.output);
  Shot("message");
  Key("Return");
  ASSERT_TRUE(AwaitWindow("^Missing name$", false));
  // The name typed, saved: the break point again, then the rows go in and
  // the form closes.
  at(name);
  Type("Cy");
  at(save);
  ASSERT_TRUE(AwaitOutput(kStopped, 2)) << (Shot("stop2"), studio.output);
  Xdo({"windowfocus", "--sync", main});
  Key("F5");
  ASSERT_TRUE(AwaitWindow("^Visitors$", false)) << (Shot("closed"), studio.output);
  std::string rows;
  uitest::Await([&] {
    rows = XServer::Output("sqlite3 '" + folder + "/db.kvd' 'SELECT VisitorsID, Name FROM Visitors' 2>&1");
    return rows == "1|Ann\n2|Bob\n3|Cy\n";
  });
  EXPECT_EQ(rows, "1|Ann\n2|Bob\n3|Cy\n") << studio.output;

  // The form is the application's main one: closed, it ends the
  // application, and the studio is back in design.
  ASSERT_TRUE(AwaitOutput(toDesign, designed + 1)) << (Shot("ended"), studio.output);
  // Create deployment acts on the deployment picked in the tree: until
  // then its toolbar button is disabled, and its tooltip says why.
  {
    const Rect button = Await("frmMain", "\"Create deployment\"");
    ASSERT_FALSE(button.Empty()) << ReadAll(rects);
    Xdo({"mousemove", N(button.x + button.width / 2), N(button.y + button.height / 2)});
    const bool told = !Await("tooltip", "\"Create deployment This option is disabled because a deployment is not "
                                        "currently being edited\"").Empty();
    Shot("why-disabled");
    EXPECT_TRUE(told) << ReadAll(rects);
  }
  // The deployment picked in the tree, the toolbar's Create deployment: the
  // package is built beside the application and said so; it runs to the
  // form.
  ClickLeft("frmMain", "tvDoc[deplDeployment]", 40);
  ASSERT_TRUE(Click("frmMain", "\"Create deployment\""));
  ASSERT_TRUE(AwaitWindow("Information$")) << (Shot("deployment"), studio.output);
  Shot("deployment");
  Key("Return");
  ASSERT_TRUE(AwaitWindow("Information$", false));
  const std::string package = folder + "/app.exe";
  ASSERT_TRUE(std::filesystem::exists(package)) << studio.output;
  debugtest::Child run = debugtest::Spawn({package});
  ASSERT_GT(run.pid, 0);
  const std::string running = VisibleWindowId("^Visitors$");
  Shot("package");
  kill(run.pid, SIGTERM);
  debugtest::Finish(run, 60);
  EXPECT_FALSE(running.empty()) << run.output;

  // A grid of the visitors: the form wizard's "Data grid" from the
  // database's page, under a name of its own, picked as the first form.
  ClickLeft("frmMain", "tvDoc[dbDb]", 40);
  ClickLeft("frmMain", "pbDBAddForm", 9);
  ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$"));
  ClickLeft("frmFormWiz", "efName");
  Key("ctrl+a");
  Type("frmGrid");
  ClickLeft("frmFormWiz", "rbGrid", 8);
  Shot("gridwizard");
  ClickLeft("frmFormWiz", "pbFinish", 40);
  ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$", false));
  ASSERT_FALSE(Await("frmMain", "tvDoc[frmGrid \"Visitors\"]").Empty()) << ReadAll(rects);
  Shot("grid");
  // The design page shows the grid's new row alone, in its last column
  // (Remark); Name is the column before it.
  const Rect newRow = AwaitInForm("frmGrid", "grdData[]"), gridSave = AwaitInForm("frmGrid", "pbSave");
  ASSERT_FALSE(newRow.Empty() || gridSave.Empty()) << ReadAll(rects);
  // (The list: (none), frmGrid, frmMain, frmVisitors.)
  PickFirstForm(-2);
  if (HasFatalFailure())
    return;
  ClickLeft("frmAppOptions", "pbOk");
  ASSERT_TRUE(AwaitWindow("^Application Options$", false));
  Key("ctrl+s");
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - app1 - " + folder + "/app1.mvx$")) << (Shot("gridsaved"), studio.output);
  EXPECT_NE(ReadAll(folder + "/app1.mvx").find("defaultForm=\"frmGrid\""), std::string::npos);
  // F5: the grid shows the three visitors and a new row below them; a
  // fourth typed there, saved and closed, ends the application.
  designed = Said(toDesign);
  Key("F5");
  const std::string gridForm = VisibleWindowId("^Visitors$");
  ASSERT_FALSE(gridForm.empty()) << (Shot("gridrun"), studio.output);
  Shot("gridrun");
  // Running, the new row stands below the three visitors.
  Xdo({"mousemove", "--window", gridForm, N(newRow.x - newRow.width / 2),
       N(newRow.y + 3 * newRow.height + newRow.height / 2)});
  Xdo({"click", "1"});
  Type("Dee");
  Key("Return");
  Shot("gridtyped");
  Xdo({"mousemove", "--window", gridForm, N(gridSave.x + gridSave.width / 2), N(gridSave.y + gridSave.height / 2)});
  Xdo({"click", "1"});
  ASSERT_TRUE(AwaitOutput(toDesign, designed + 1)) << (Shot("gridended"), studio.output);
  uitest::Await([&] {
    rows = XServer::Output("sqlite3 '" + folder + "/db.kvd' 'SELECT VisitorsID, Name FROM Visitors' 2>&1");
    return rows == "1|Ann\n2|Bob\n3|Cy\n4|Dee\n";
  });
  EXPECT_EQ(rows, "1|Ann\n2|Bob\n3|Cy\n4|Dee\n") << studio.output;
}
