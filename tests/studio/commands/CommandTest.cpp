// The command dispatcher: every row reaches its operation, names without
// case, the three rows that match by form, unknown names; the support tool;
// and the commands that insert new nodes into the current application.
#include "StudioDoc.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "studio/app/AP_App.h"
#include "studio/commands/AP_Command.h"
#include "TestWait.h"

namespace {

using namespace studiotest;

// A target that carries nothing out. Each operation adds one text to calls, so a test can see
// which operation a command reached and with what argument.
class Recorder : public CommandTarget {
public:
  std::vector<std::string> calls;
  // The argument follows a colon. An empty one leaves the colon out, which is why the command
  // "Panel" is expected as plain "Panel" and "ToolbarPanel" as "Panel:Toolbar".
  void Note(const char* what, const String& arg = String()) {
    calls.push_back(arg.IsEmpty() ? std::string(what) : std::string(what) + ":" + Utf8(arg));
  }
  void OpenFile() override { Note("OpenFile"); }
  void NewApplicationFromTemplate(const String& kind) override { Note("New", kind); }
  void ShowAbout() override { Note("About"); }
  void Save(bool saveAs) override { Note(saveAs ? "SaveAs" : "Save"); }
  void SaveAll() override { Note("SaveAll"); }
  void CloseApplication() override { Note("Close"); }
  void Exit() override { Note("Exit"); }
  void DeleteSelection() override { Note("Delete"); }
  // The number is noted as it comes; the table below expects 0 to 3 for up, down, left and right.
  void MoveSelection(int32_t direction) override { Note("Move", String().Format(u"%d", direction)); }
  void CopySelection(bool cut) override { Note(cut ? "Cut" : "Copy"); }
  void Paste() override { Note("Paste"); }
  void ShowOptions() override { Note("Options"); }
  void Run(const String& what) override { Note("Run", what); }
  void Navigate(const String& where) override { Note("Navigate", where); }
  void Undo() override { Note("Undo"); }
  void Redo() override { Note("Redo"); }
  void CreateDeployment() override { Note("CreateDeployment"); }
  void Database(const String& what) override { Note("Database", what); }
  void SetFormLayout(bool absolute) override { Note(absolute ? "Absolute" : "Relative"); }
  void SetFormLayoutSnap() override { Note("Snap"); }
  void ShowGridSize() override { Note("GridSize"); }
  void GroupElements(const String& alignment) override { Note("Group", alignment); }
  void CollapseScript(bool collapse) override { Note(collapse ? "Collapse" : "Uncollapse"); }
  void TogglePanel(const String& panel) override { Note("Panel", panel); }
  void ScriptSearch(const String& what) override { Note("Search", what); }
  void StartSupportTool() override { Note("Support"); }
  void Help(const String& what) override { Note("Help", what); }
  void InsertNewNode(const String& typeName) override { Note("Insert", typeName); }
};

// Puts the recorder in place of the studio as the dispatcher's target.
class Commands : public testing::Test {
protected:
  void SetUp() override { SetCommandTarget(&recorder); }
  // The target outlives a single test while the recorder goes away with the fixture, so the
  // pointer must not be left behind.
  void TearDown() override { SetCommandTarget(nullptr); }
  // Clears the list first, so the result holds the calls of this one command. It is empty if the
  // command reached nothing.
  std::vector<std::string> Run(const char16_t* command) {
    recorder.calls.clear();
    ExecuteCommand(command);
    return recorder.calls;
  }
  Recorder recorder;
};

using Calls = std::vector<std::string>;

TEST_F(Commands, EveryRowReachesItsOperation) {
  // Comparing with a list of exactly one call also catches a command that reaches two operations.
  struct Case {
    const char16_t* command;
    const char* call;
  } cases[] = {
      {u"FileOpen", "OpenFile"}, {u"NewWin", "New:Win"}, {u"NewCon", "New:Con"}, {u"NewPDA", "New:PDA"},
      {u"NewSvc", "New:Svc"}, {u"HelpAbout", "About"}, {u"FileSaveAs", "SaveAs"}, {u"FileSave", "Save"},
      {u"FileSaveAll", "SaveAll"}, {u"FileClose", "Close"}, {u"FileExit", "Exit"}, {u"EditDel", "Delete"},
      {u"EditUp", "Move:0"}, {u"EditDown", "Move:1"}, {u"EditLeft", "Move:2"}, {u"EditRight", "Move:3"},
      {u"EditCut", "Cut"}, {u"EditCopy", "Copy"}, {u"EditPaste", "Paste"}, {u"ViewOptions", "Options"},
      {u"AppGo", "Run:Go"}, {u"AppGoForce", "Run:GoForce"}, {u"AppStop", "Run:Stop"}, {u"AppPause", "Run:Pause"},
      {u"AppStep", "Run:Step"}, {u"AppStepOver", "Run:StepOver"}, {u"AppStepOut", "Run:StepOut"},
      {u"AppToggleBP", "Run:ToggleBP"}, {u"AppClearAllBP", "Run:ClearAllBP"}, {u"NavBack", "Navigate:Back"},
      {u"NavNext", "Navigate:Next"}, {u"NavUndo", "Undo"}, {u"NavRedo", "Redo"}, {u"NavHome", "Navigate:Home"},
      {u"AppCreateDepl", "CreateDeployment"}, {u"DBConnect", "Database:Connect"},
      {u"DBDisconnect", "Database:Disconnect"}, {u"DBEditTable", "Database:EditTable"},
      {u"DBEditQuery", "Database:EditQuery"}, {u"FormAbsolute", "Absolute"}, {u"FormRelative", "Relative"},
      {u"FormLayoutSnap", "Snap"}, {u"FormGrid", "GridSize"}, {u"FormGroupTop", "Group:Top"},
      {u"ScriptCollapseTop", "Collapse"}, {u"ScriptUncollapseTop", "Uncollapse"},
      {u"ProjectPanel", "Panel:Project"}, {u"ScriptSearch", "Search:Activate"},
      {u"ScriptSearchNext", "Search:Next"}, {u"ScriptSearchWord", "Search:Word"}, {u"HelpSupport", "Support"},
      {u"HelpQuickStart", "Help:QuickStart"}, {u"HelpGotoDef", "Help:GotoDef"},
      {u"HelpLibIndex", "Help:LibIndex"}, {u"HelpLibSearch", "Help:LibSearch"}, {u"HelpWebSite", "Help:WebSite"},
      {u"HelpCheckUpdates", "Help:CheckUpdates"}, {u"HelpOverview", "Help:Overview"},
      {u"Insert_ui_Grid", "Insert:ui-Grid"},
  };
  // That every command the menus offer has a row is the menu definition's
  // own test (MenuDefinition.EveryCommandAndToggleReachesADispatcherRow).
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.command), Calls{c.call}) << Utf8(String(c.command));
}

TEST_F(Commands, NamesAreComparedWithoutCaseAndFormsMatchWhereTheTablePutsThem) {
  // An empty list means that the command reaches nothing. After "Insert_" the rest is the type
  // name with its underscore turned into a hyphen: Insert_db_Database gives db-Database. A prefix
  // matches without case, but what follows it is passed on as written, so "formgroupright" gives
  // "right". Other names must match as a whole, so "FileOpenX" finds no row.
  struct Case {
    const char16_t* command;
    Calls calls;
  } cases[] = {
      {u"fileopen", {"OpenFile"}},
      {u"FILEOPEN", {"OpenFile"}},
      {u"FormGrid", {"GridSize"}},  // never taken for a group
      {u"FormGroupCenter", {"Group:Center"}},
      {u"formgroupright", {"Group:right"}},
      {u"ToolbarPanel", {"Panel:Toolbar"}},
      {u"Panel", {"Panel"}},  // an empty panel name; the panels ignore it
      {u"Insert_db_Database", {"Insert:db-Database"}},
      {u"INSERT_app_ScriptModule", {"Insert:app-ScriptModule"}},
      {u"DBSettings", {}},
      {u"", {}},
      {u"Insert", {}},
      {u"FileOpenX", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.command), c.calls) << Utf8(String(c.command));
}

// The support tool: a marker file written by a fake tool, or the message.
class SupportTool : public NodeEdit {
protected:
  // MORVANE_HOME points at an empty directory, so the tool is missing until a test puts one there,
  // whatever is installed on the machine.
  void SetUp() override {
    NodeEdit::SetUp();
    char pattern[] = "/tmp/mrv-support-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    const char* old = getenv("MORVANE_HOME");
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    saved = old ? old : "";
    hadHome = old != nullptr;
    setenv("MORVANE_HOME", home.c_str(), 1);
  }
  // Puts the variable back for the tests that follow in the same process.
  void TearDown() override {
    if (hadHome)
      setenv("MORVANE_HOME", saved.c_str(), 1);
    else
      unsetenv("MORVANE_HOME");
    std::filesystem::remove_all(home);
    NodeEdit::TearDown();
  }
  std::string home, saved;
  // Tells a variable that was not set from one that was set but empty, as saved is empty in both
  // cases.
  bool hadHome = false;
};

TEST_F(SupportTool, WithoutTheToolTheMessageShowsAndNothingStarts) {
  EXPECT_FALSE(StartSupportTool());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Unable to locate Morvane Support Tool.\nRe-install Morvane and try again.");
}

TEST_F(SupportTool, TheInstalledToolStartsOnItsOwn) {
  std::filesystem::create_directories(home + "/bin");
  std::string tool = home + "/bin/MorvaneSupportEndUser";
  std::string marker = home + "/started";
  {
    // The inner block closes the file before the tool is started. Linux refuses to run a file that
    // is still open for writing.
    std::ofstream script(tool);
    // The script writes the number of its arguments to the marker, so the file shows both that it
    // ran and how it was called.
    script << "#!/bin/sh\necho \"$#\" > '" << marker << "'\n";
  }
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  ASSERT_TRUE(StartSupportTool());
  EXPECT_TRUE(boxes.empty());
  // The tool writes its line some time after the file appears.
  std::string args;
  testwait::Until(
      [&] {
        // Opened anew on each try, because a stream that has failed or reached the end would not
        // see what is written later.
        std::ifstream in(marker);
        return std::getline(in, args) && !args.empty();
      },
      testwait::kEventSeconds, 25);
  EXPECT_EQ(args, "0");  // no arguments
}

TEST_F(NodeEdit, InsertCommandsAddANewNodeToTheCurrentApplication) {
  Ref<StudioApp> studio = DT_NEW StudioApp();
  studio->OpenApplication(app.Get(), false);
  // A type without a new-object wizard (a database's wizard needs the
  // studio's forms).
  InsertNewNodeOfType(*studio, u"sys-Timer");
  // The new node gets a name made from a short prefix for its type and a number, here tmr1.
  Ref<NodeId> timer = Find(u"tmr1");
  ASSERT_TRUE(timer);
  EXPECT_EQ(Utf8(timer->GetType()), "sys-Timer");
  // One undo takes the node out again, so the insertion is a single step.
  UndoAction();
  EXPECT_FALSE(Find(u"tmr1"));
}

TEST_F(NodeEdit, InsertingWithNoApplicationOpenMakesANewOne) {
  // No application is opened in this studio, so the insertion has to create one to hold the form.
  Ref<StudioApp> studio = DT_NEW StudioApp();
  InsertNewNodeOfType(*studio, u"ui-Form");
  // Has to stop the test on failure, since the next line reads the first entry.
  ASSERT_EQ(studio->GetOpenApps().size(), 1u);
  NodeId* root = studio->GetOpenApps()[0].root.Get();
  // The form is the first child of the new root, so nothing was put in before it.
  Ref<NodeId> form = root->GetFirstChild();
  ASSERT_TRUE(form);
  EXPECT_EQ(Utf8(form->GetType()), "ui-Form");
}

}  // namespace

namespace {

// Elements of the kinds the accelerator filter looks at (by class name).
class LineEdit : public Object {
  // Has no editing of its own; the filter goes by the class name, so an empty class with the right
  // name is enough.
  DT_OBJECT(LineEdit, Object)
};
class EntryField : public Object {
  DT_OBJECT(EntryField, Object)
};
class TreeView : public Object {
  // The counterexample: an element that is not a text editor, from which even EditCopy goes to the
  // dispatcher.
  DT_OBJECT(TreeView, Object)
};

TEST(AcceleratorFilter, TheFiveEditCommandsStayWithATextEditor) {
  // These references keep the objects alive, as the table below holds only plain pointers to them.
  Ref<Object> line = DT_NEW LineEdit(), entry = DT_NEW EntryField(), tree = DT_NEW TreeView();
  // Cut, copy, paste, undo and redo stay with the editor, whatever the case of their names.
  // EditDel is not one of the five and goes to the dispatcher even from an entry field. Without a
  // source element nothing is held back.
  struct Case {
    const char16_t* command;
    Object* source;
    bool toEditor;
  } cases[] = {
      {u"EditCut", line.Get(), true},     {u"editcopy", entry.Get(), true}, {u"EditPaste", entry.Get(), true},
      {u"NavUndo", line.Get(), true},     {u"NAVREDO", entry.Get(), true},  {u"EditDel", entry.Get(), false},
      {u"FileSave", line.Get(), false},   {u"EditCopy", tree.Get(), false}, {u"EditCopy", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AcceleratorGoesToEditor(c.command, c.source), c.toEditor) << Utf8(String(c.command));
}

}  // namespace
