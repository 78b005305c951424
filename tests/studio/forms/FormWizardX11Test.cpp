// The new-form wizard in morvane-studio on a private X server, driven with
// xdotool by the element rectangle file: a data-entry form made for the
// table chosen on the database page, inserted as one undo step, saved, and
// run by the morvane program over its SQLite file, where a record entered
// and saved is read back with the sqlite3 tool.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "StudioSession.h"

#include "Shell.h"
namespace {

using studiotest::ReadAll;

class FormWizard : public studiotest::UserSession {
protected:
  FormWizard() : UserSession("formwizard") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/forms/data/visitors.mvx", "visitors.mvx"); }

  static std::string N(int v) { return std::to_string(v); }
  void ClickOffset(const std::string& form, const std::string& name, int dx) {
    Rect r = Await(form, name);
    ASSERT_FALSE(r.Empty()) << form << " " << name << "\n" << ReadAll(rects);
    Xdo({"mousemove", N(r.x + dx), N(r.y + r.height / 2), "click", "1"});
  }
  template <class Test>
  bool AwaitFile(const std::string& path, Test test) {
    return uitest::Await([&] { return test(ReadAll(path)); });
  }
  void StartStudio() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    ASSERT_GT(studio.pid, 0);
    ASSERT_TRUE(AwaitWindow("^Morvane Studio - Visitors")) << studio.output;
  }
  // The wizard opened by the database page's form button of the table.
  void OpenWizardForTheTable() {
    StartStudio();
    ClickOffset("frmMain", "tvDoc[dbVisits]", 60);
    ClickOffset("frmMain", "pbDBAddForm", 9);
    ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$"));
  }
};

TEST_F(FormWizard, ADataEntryFormForTheChosenTableIsOneStepAndRunsOverItsDatabase) {
  OpenWizardForTheTable();
  // The table chosen and "Data entry" on: Next leads to its fields, all
  // ticked but the key that counts itself; Party is unticked.
  ClickOffset("frmFormWiz", "pbNext", 40);
  ASSERT_FALSE(Await("frmFormWiz", "grdField[Remarks]").Empty());
  EXPECT_TRUE(Line("frmFormWiz", "grdField[id]").Empty());
  Rect party = Await("frmFormWiz", "grdField[Party]");
  ASSERT_FALSE(party.Empty());
  Xdo({"mousemove", N(party.x - 20), N(party.y + party.height / 2), "click", "1"});
  ClickOffset("frmFormWiz", "pbFinish", 40);
  const std::string item = "tvDoc[frmVisitors \"Visitors\"]";
  ASSERT_FALSE(Await("frmMain", item).Empty()) << ReadAll(rects);
  // The whole form came in one step: one Ctrl+Z takes it out, Ctrl+Y puts
  // it back.
  Xdo({"key", "ctrl+z"});
  EXPECT_TRUE(Gone("frmMain", item));
  Xdo({"key", "ctrl+y"});
  ASSERT_FALSE(Await("frmMain", item).Empty());
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitFile(document, [](const std::string& t) { return t.find("</ui-Form>") != std::string::npos; }));
  const std::string saved = ReadAll(document);
  std::smatch form;
  ASSERT_TRUE(std::regex_search(saved, form,
                                std::regex("<ui-Form Name=\"frmVisitors\" GUID=\"[0-9A-F]{32}\" caption=\"Visitors\" "
                                           "size=\"Desktop\" Width=\"400\" Height=\"400\" [^>]*dataSource=\"SELECT "
                                           "id, Name, Remark FROM Visitors\">")))
      << saved;
  // Labels as wide as the longest ("Remarks", 7) and 6 more; the long text
  // fills its row on four lines, the row aligned to the top.
  EXPECT_NE(saved.find("<ui-StaticText caption=\"Name:\" width=\"13cw\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<ui-EntryField width=\"20cw\" dataSource=\"Visitors.Name\" isFirstField=\"true\""),
            std::string::npos);
  EXPECT_NE(saved.find("<ui-Group childAlign=\"top\""), std::string::npos);
  EXPECT_NE(saved.find("<ui-EntryField width=\"100%\" height=\"4ch\" multiline=\"true\" "
                       "dataSource=\"Visitors.Remark\""),
            std::string::npos);
  EXPECT_EQ(saved.find("Visitors.Party"), std::string::npos);
  // No identity of the studio's template came along.
  const std::string studioText = ReadAll(MORVANE_ROOT_DIR "/studio/resources/studio.xml");
  std::regex guid("GUID=\"([0-9A-F]{32})\"");
  for (auto it = std::sregex_iterator(saved.begin(), saved.end(), guid); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(studioText.find((*it)[1].str()), std::string::npos) << (*it)[1].str();

  // The design page shows the form as the program will show it in its
  // window.
  ClickOffset("frmMain", item, 60);
  Rect addNew = AwaitInForm("frmVisitors", "pbNew"), name = AwaitInForm("frmVisitors", "ef1"),
       save = AwaitInForm("frmVisitors", "pbSave");
  ASSERT_FALSE(addNew.Empty() || name.Empty() || save.Empty()) << ReadAll(rects);
  End(studio);

  // Run by morvane with the form as the application's first.
  std::string runnable = std::regex_replace(saved, std::regex("DefaultDatabase=\"dbVisits\""),
                                            "DefaultDatabase=\"dbVisits\" defaultForm=\"frmVisitors\"");
  const std::string run = root + "/run.mvx";
  std::ofstream(run, std::ios::binary) << runnable;
  other = debugtest::Spawn({MORVANE_LOADER, run});
  ASSERT_GT(other.pid, 0);
  std::string window = VisibleWindowId("^Visitors$");
  ASSERT_FALSE(window.empty());
  auto at = [&](const Rect& r) {
    Xdo({"mousemove", "--window", window, N(r.x + r.width / 2), N(r.y + r.height / 2), "click", "1"});
  };
  // A new record (the table is empty, so the fields wait for one), a name
  // typed, saved and closed.
  at(addNew);
  at(name);
  Xdo({"type", "--delay", "20", "Grace Hopper"});
  at(save);
  const std::string query = "sqlite3 '" + root + "/visits.kvd' 'SELECT id, Name FROM Visitors' 2>/dev/null";
  std::string rows;
  uitest::Await([&] { return !(rows = XServer::Output(query)).empty(); });
  EXPECT_EQ(rows, "1|Grace Hopper\n") << other.output;
}

// Each kind's form made for the table, saved, and run by morvane over the
// table's file with two rows in it.
struct Kind {
  const char* radio;
  const char* caption;
  const char* button;  // the button the test clicks in the running form
};

class FormWizardKind : public FormWizard, public testing::WithParamInterface<Kind> {};

TEST_P(FormWizardKind, TheSavedFormRunsOverTheTable) {
  const Kind& kind = GetParam();
  OpenWizardForTheTable();
  // The table is chosen already: Finish takes every field.
  ClickOffset("frmFormWiz", kind.radio, 8);
  ClickOffset("frmFormWiz", "pbFinish", 40);
  const std::string item = std::string("tvDoc[frmVisitors \"") + kind.caption + "\"]";
  ASSERT_FALSE(Await("frmMain", item).Empty()) << ReadAll(rects);
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitFile(document, [](const std::string& t) { return t.find("\"frmVisitors\"") != std::string::npos; }));
  ClickOffset("frmMain", item, 60);
  const Rect form = Await("frmVisitors", "frmVisitors");
  ASSERT_FALSE(form.Empty());
  Rect button = *kind.button ? AwaitInForm("frmVisitors", kind.button) : Rect{}, grid = Line("frmVisitors", "grdData");
  grid.x -= form.x;
  grid.y -= form.y;
  End(studio);

  const std::string file = root + "/visits.kvd";
  ASSERT_EQ(testshell::System(("sqlite3 '" + file + "' \"CREATE TABLE Visitors (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "Name Text, Remark Text, Party int32); INSERT INTO Visitors (Name, Remark, Party) VALUES "
                         "('Ann', 'first', 2), ('Bob', 'second', 3)\"").c_str()),
            0);
  const std::string run = root + "/run.mvx";
  std::ofstream(run, std::ios::binary) << std::regex_replace(ReadAll(document), std::regex("DefaultDatabase=\"dbVisits\""),
                                                             "DefaultDatabase=\"dbVisits\" defaultForm=\"frmVisitors\"");
  other = debugtest::Spawn({MORVANE_LOADER, run});
  ASSERT_GT(other.pid, 0);
  const std::string title = std::string("^") + kind.caption + "$";
  std::string window = VisibleWindowId(title);
  ASSERT_FALSE(window.empty()) << other.output;
  auto at = [&](int px, int py) { Xdo({"mousemove", "--window", window, N(px), N(py), "click", "1"}); };
  if (!grid.Empty()) {
    // The first row's name edited in its cell.
    at(grid.x + 80, grid.y + 22);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Anna"});
    Xdo({"key", "Return"});
  }
  // The simple form's OK and the grid's "Save and close" close the form.
  if (!button.Empty()) {
    at(button.x + button.width / 2, button.y + button.height / 2);
    EXPECT_TRUE(AwaitWindow(title, false));
  }
  EXPECT_EQ(XServer::Output("sqlite3 '" + file + "' 'SELECT id, Name, Party FROM Visitors'"),
            grid.Empty() ? "1|Ann|2\n2|Bob|3\n" : "1|Anna|2\n2|Bob|3\n");
}

INSTANTIATE_TEST_SUITE_P(Templates, FormWizardKind,
                         testing::Values(Kind{"rbBlank", "Form", ""}, Kind{"rbSimple", "Form", "pbOK"},
                                         Kind{"rbGrid", "Visitors", "pbSave"}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.radio + 2); });

TEST_F(FormWizard, CancelInsertsNothingAndAGridWantsATable) {
  StartStudio();
  // The application selected, the toolbox's form button: no table is
  // preferred, so a grid form cannot finish before a table is chosen (the
  // data page's list chooses one once it shows).
  ClickOffset("frmMain", "tvDoc[Visitors]", 40);
  ClickOffset("frmMain", "btnInsUiForm", 12);
  ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$"));
  ClickOffset("frmFormWiz", "rbGrid", 8);
  ClickOffset("frmFormWiz", "pbFinish", 40);
  ClickOffset("frmFormWiz", "pbCancel", 40);
  EXPECT_TRUE(AwaitWindow("^Morvane Form Wizard$", false));
  // Finish did nothing, and Cancel inserted nothing: the application is
  // unchanged.
  EXPECT_FALSE(Await("frmMain", "tvDoc[Visitors]").Empty()) << ReadAll(rects);
  EXPECT_TRUE(Line("frmMain", "tvDoc[Visitors*]").Empty());
  EXPECT_EQ(ReadAll(rects).find("tvDoc[frm"), std::string::npos);
}

}  // namespace

TEST_F(FormWizard, ANameTypedOverThePresetReplacesIt) {
  StartStudio();
  ClickOffset("frmMain", "tvDoc[Visitors]", 40);
  ClickOffset("frmMain", "btnInsUiForm", 12);
  ASSERT_TRUE(AwaitWindow("^Morvane Form Wizard$"));
  // The name field has the focus with its preset ("frm") selected: what the
  // user types stands in its place.
  ASSERT_FALSE(Await("frmFormWiz", "efName").Empty());
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Morvane Form Wizard$")));
  Xdo({"type", "--delay", "20", "Two"});
  ClickOffset("frmFormWiz", "rbBlank", 8);
  ClickOffset("frmFormWiz", "pbFinish", 40);
  EXPECT_FALSE(Await("frmMain", "tvDoc[Two \"Form\"]").Empty()) << ReadAll(rects);
  EXPECT_EQ(ReadAll(rects).find("Twofrm"), std::string::npos);
  EXPECT_EQ(ReadAll(rects).find("frmTwo"), std::string::npos);
}
