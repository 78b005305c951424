// One table, tested in order; the first row whose name matches runs. Three
// rows match by form: "FormGroup" + alignment, a name ending in "Panel", and
// "Insert_" + a type name written with "_" for "-".
#include "studio/commands/AP_Command.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/script/AP_ScriptCommands.h"

#include <sys/stat.h>

#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_OutStreams.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Process.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "platform/deploy/Locator.h"
#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_Clipboard.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/library/AP_LibraryPanel.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/deploy/AP_DeploymentNode.h"
#include "studio/forms/AP_FormLayout.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/commands/AP_Menu.h"
#include "studio/commands/AP_State.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/panels/AP_Panels.h"
#include "studio/tree/AP_Templates.h"
#include "studio/panels/AP_Update.h"

namespace {

// How a row's name is compared with the command: all of it, its beginning or its end. Letter case
// does not count in any of the three.
enum class Match { Whole, Prefix, Suffix };

// The rows' lambdas capture nothing, which is what lets them turn into the plain function pointer
// kept here. Whatever a row needs must come in through the target or the rest.
struct CommandRow {
  const char16_t* name;
  Match match;
  // For a Whole row the rest is always empty; for the other two it is the part of the command
  // outside the row's name, in the letter case it came in.
  void (*run)(CommandTarget& target, const String& rest);
};

// clang-format off
const CommandRow kCommands[] = {
    {u"FileOpen", Match::Whole, [](CommandTarget& t, const String&) { t.OpenFile(); }},
    {u"NewWin", Match::Whole, [](CommandTarget& t, const String&) { t.NewApplicationFromTemplate(u"Win"); }},
    {u"NewCon", Match::Whole, [](CommandTarget& t, const String&) { t.NewApplicationFromTemplate(u"Con"); }},
    {u"NewPDA", Match::Whole, [](CommandTarget& t, const String&) { t.NewApplicationFromTemplate(u"PDA"); }},
    {u"NewSvc", Match::Whole, [](CommandTarget& t, const String&) { t.NewApplicationFromTemplate(u"Svc"); }},
    {u"HelpAbout", Match::Whole, [](CommandTarget& t, const String&) { t.ShowAbout(); }},
    {u"FileSaveAs", Match::Whole, [](CommandTarget& t, const String&) { t.Save(true); }},
    {u"FileSave", Match::Whole, [](CommandTarget& t, const String&) { t.Save(false); }},
    {u"FileSaveAll", Match::Whole, [](CommandTarget& t, const String&) { t.SaveAll(); }},
    {u"FileClose", Match::Whole, [](CommandTarget& t, const String&) { t.CloseApplication(); }},
    {u"FileExit", Match::Whole, [](CommandTarget& t, const String&) { t.Exit(); }},
    {u"EditDel", Match::Whole, [](CommandTarget& t, const String&) { t.DeleteSelection(); }},
    {u"EditUp", Match::Whole, [](CommandTarget& t, const String&) { t.MoveSelection(0); }},
    {u"EditDown", Match::Whole, [](CommandTarget& t, const String&) { t.MoveSelection(1); }},
    {u"EditLeft", Match::Whole, [](CommandTarget& t, const String&) { t.MoveSelection(2); }},
    {u"EditRight", Match::Whole, [](CommandTarget& t, const String&) { t.MoveSelection(3); }},
    {u"EditCut", Match::Whole, [](CommandTarget& t, const String&) { t.CopySelection(true); }},
    {u"EditCopy", Match::Whole, [](CommandTarget& t, const String&) { t.CopySelection(false); }},
    {u"EditPaste", Match::Whole, [](CommandTarget& t, const String&) { t.Paste(); }},
    {u"ViewOptions", Match::Whole, [](CommandTarget& t, const String&) { t.ShowOptions(); }},
    {u"AppGo", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"Go"); }},
    {u"AppGoForce", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"GoForce"); }},
    {u"AppStop", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"Stop"); }},
    {u"AppPause", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"Pause"); }},
    {u"AppStep", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"Step"); }},
    {u"AppStepOver", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"StepOver"); }},
    {u"AppStepOut", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"StepOut"); }},
    {u"AppToggleBP", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"ToggleBP"); }},
    {u"AppClearAllBP", Match::Whole, [](CommandTarget& t, const String&) { t.Run(u"ClearAllBP"); }},
    {u"NavBack", Match::Whole, [](CommandTarget& t, const String&) { t.Navigate(u"Back"); }},
    {u"NavNext", Match::Whole, [](CommandTarget& t, const String&) { t.Navigate(u"Next"); }},
    {u"NavUndo", Match::Whole, [](CommandTarget& t, const String&) { t.Undo(); }},
    {u"NavRedo", Match::Whole, [](CommandTarget& t, const String&) { t.Redo(); }},
    {u"NavHome", Match::Whole, [](CommandTarget& t, const String&) { t.Navigate(u"Home"); }},
    {u"AppCreateDepl", Match::Whole, [](CommandTarget& t, const String&) { t.CreateDeployment(); }},
    {u"DBConnect", Match::Whole, [](CommandTarget& t, const String&) { t.Database(u"Connect"); }},
    {u"DBDisconnect", Match::Whole, [](CommandTarget& t, const String&) { t.Database(u"Disconnect"); }},
    {u"DBEditTable", Match::Whole, [](CommandTarget& t, const String&) { t.Database(u"EditTable"); }},
    {u"DBEditQuery", Match::Whole, [](CommandTarget& t, const String&) { t.Database(u"EditQuery"); }},
    {u"FormAbsolute", Match::Whole, [](CommandTarget& t, const String&) { t.SetFormLayout(true); }},
    {u"FormRelative", Match::Whole, [](CommandTarget& t, const String&) { t.SetFormLayout(false); }},
    {u"FormLayoutSnap", Match::Whole, [](CommandTarget& t, const String&) { t.SetFormLayoutSnap(); }},
    {u"FormGrid", Match::Whole, [](CommandTarget& t, const String&) { t.ShowGridSize(); }},
    {u"FormGroup", Match::Prefix, [](CommandTarget& t, const String& rest) { t.GroupElements(rest); }},
    {u"ScriptCollapseTop", Match::Whole, [](CommandTarget& t, const String&) { t.CollapseScript(true); }},
    {u"ScriptUncollapseTop", Match::Whole, [](CommandTarget& t, const String&) { t.CollapseScript(false); }},
    {u"Panel", Match::Suffix, [](CommandTarget& t, const String& rest) { t.TogglePanel(rest); }},
    {u"ScriptSearch", Match::Whole, [](CommandTarget& t, const String&) { t.ScriptSearch(u"Activate"); }},
    {u"ScriptSearchNext", Match::Whole, [](CommandTarget& t, const String&) { t.ScriptSearch(u"Next"); }},
    {u"ScriptSearchWord", Match::Whole, [](CommandTarget& t, const String&) { t.ScriptSearch(u"Word"); }},
    {u"HelpSupport", Match::Whole, [](CommandTarget& t, const String&) { t.StartSupportTool(); }},
    {u"HelpQuickStart", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"QuickStart"); }},
    {u"HelpGotoDef", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"GotoDef"); }},
    {u"HelpLibIndex", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"LibIndex"); }},
    {u"HelpLibSearch", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"LibSearch"); }},
    {u"HelpWebSite", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"WebSite"); }},
    {u"HelpCheckUpdates", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"CheckUpdates"); }},
    {u"HelpOverview", Match::Whole, [](CommandTarget& t, const String&) { t.Help(u"Overview"); }},
    {u"Insert_", Match::Prefix, [](CommandTarget& t, const String& rest) {
       // The rest is const, so the replacement is done on a copy. "Insert_a_b" leaves "a_b", and
       // the target receives "a-b".
       String type = rest;
       t.InsertNewNode(type.ReplaceChar(u'_', u'-'));
     }},
};
// clang-format on

// Whether the row matches; rest receives what the form leaves over.
bool Matches(const CommandRow& row, const String& command, String& rest) {
  String name(row.name);
  int n = name.Length();
  switch (row.match) {
    case Match::Whole:
      return command.EqualsNoCase(name);
    case Match::Prefix:
      // The length test comes first, so Left is never asked for more than there is.
      // "FormGroupLeft" has 13 characters and the name 9: the first nine match and "Left" is the
      // rest. The bare name matches too, with an empty rest.
      if (command.Length() < n || !command.Left(n).EqualsNoCase(name))
        return false;
      rest = command.Mid(n);
      return true;
    case Match::Suffix:
      // Without the length test a short command would give Mid a negative start. For "OutputPanel"
      // the start is 11 - 5 = 6, which yields "Panel", and the first six characters, "Output",
      // become the rest.
      if (command.Length() < n || !command.Mid(command.Length() - n).EqualsNoCase(name))
        return false;
      rest = command.Left(command.Length() - n);
      return true;
  }
  // Reached only if the match kind is none of the three, since each case returns.
  return false;
}

// The studio's own target: the operations that stand today.
class StudioCommands : public CommandTarget {
public:
  // On a script page the page's own editor answers.
  void Undo() override {
    // The flag is the direction: false undoes, true redoes. Only when no script page takes the
    // call does the studio's own undo run, so one command never undoes in both places.
    if (!UndoOnOpenScript(false))
      UndoAction();
  }
  void Redo() override {
    if (!UndoOnOpenScript(true))
      RedoAction();
  }
  // The :: reaches the global function, which this method hides. Its result is dropped, because a
  // missing tool has already been reported there.
  void StartSupportTool() override { ::StartSupportTool(); }
  // The kinds are the literals of the New rows in the command table. Any other text does nothing,
  // so a new kind needs a row there and a branch here.
  void NewApplicationFromTemplate(const String& kind) override {
    if (kind == u"Win")
      NewDesktopApplication();
    else if (kind == u"Con")
      NewConsoleApplication();
    else if (kind == u"PDA")
      NewDeviceApplication();
    else if (kind == u"Svc")
      NewServiceApplication();
  }
  // The same pairing as for templates: each text comes from one Help row of the table, and an
  // unknown one is ignored.
  void Help(const String& what) override {
    if (what == u"WebSite")
      OpenProductWebSite();
    else if (what == u"QuickStart")
      OpenIntroTutorialPage();
    else if (what == u"CheckUpdates")
      CheckForUpdate(false);
    else if (what == u"Overview")
      ShowQuickOverview(false);
    else if (what == u"GotoDef")
      GoToScriptDefinition();
    else if (what == u"LibIndex")
      ShowLibraryIndex();
    else if (what == u"LibSearch")
      ShowLibrarySearch();
  }
  void CollapseScript(bool collapse) override { CollapseOpenScript(collapse); }
  // The two breakpoint commands act on the script editor and work without a session. All the
  // others, such as Go, Pause or StepOver, are passed on by name to the session.
  void Run(const String& what) override {
    if (what == u"ToggleBP")
      ToggleScriptBreakpoint();
    else if (what == u"ClearAllBP")
      ClearAllScriptBreakpoints();
    else
      RunSessionCommand(what);
  }
  void ScriptSearch(const String& what) override { RunScriptSearchCommand(what); }
  void InsertNewNode(const String& typeName) override {
    if (StudioApp* studio = studio::Controller())
      InsertNewNodeOfType(*studio, typeName);
  }
  void Save(bool saveAs) override {
    studio::SaveApplication(saveAs, false);
  }
  void SaveAll() override {
    studio::SaveAllApplications(false);
  }
  void CloseApplication() override {
    studio::CloseApplication();
  }
  void Exit() override {
    studio::ExitStudio(true);
  }
  void OpenFile() override {
    studio::OpenFile(String());
  }
  void Navigate(const String& where) override {
    if (where == u"Back")
      NavigateBack();
    else if (where == u"Next")
      NavigateNext();
    else if (where == u"Home")
      ShowGetStartedPage();
  }
  // Reads the panel's visibility now and sets the opposite, so the same command both shows and
  // hides it.
  void TogglePanel(const String& panel) override { SetPanelVisible(panel, !IsPanelVisible(panel), false, true); }
  void ShowOptions() override {
    studio::ShowSelectedNodeOptions();
  }
  void Database(const String& what) override {
    // The local variable may share its name with the namespace: before :: only namespaces and
    // types are looked up. The handler passed on is null when no node is selected.
    if (StudioApp* studio = studio::Controller())
      RunDatabaseCommand(studio::SelectedNodeHandler(studio), what);
  }
  void ShowGridSize() override { ShowGridSizeDialog(); }
  void CreateDeployment() override {
    // The cast gives null unless the selected node is a deployment, and then the command does
    // nothing.
    if (DeploymentNode* deployment = CastToDeploymentNode(studio::SelectedNodeHandler()))
      deployment->CreateDeployment();
  }
  void GroupElements(const String& alignment) override { GroupElementsOfSelection(alignment); }
  void Paste() override {
    StudioApp* studio = studio::Controller();
    if (!studio)
      return;
    InsertionPoint where;
    FindInsertionPoint(*studio, String(), where);
    // An empty parent means that the selection offers no place to insert, and the paste is
    // skipped.
    if (!where.parent.IsEmpty())
      PasteFromClipboard(where);
  }
  void DeleteSelection() override {
    if (StudioApp* studio = studio::Controller())
      DeleteSelectedNodes(*studio);
  }
  // The direction is the number from the table's rows: 0 up, 1 down, 2 left, 3 right.
  void MoveSelection(int32_t direction) override {
    if (StudioApp* studio = studio::Controller())
      MoveSelectedNodes(*studio, direction);
  }
  void CopySelection(bool cut) override {
    Ref<List<String>> selected = studio::SelectedNodeIds();
    // The reference is empty without a controller, hence the first test. With nothing selected the
    // clipboard keeps what it holds.
    if (selected && selected->GetCount() > 0)
      CopyNodesToClipboard(*selected, cut);
  }
  void SetFormLayout(bool absolute) override {
    // The mode is set before the relayout, so that the surface is laid out under the new mode.
    SetFormLayoutMode(absolute ? 1 : 0);
    RelayoutDesignSurface();
  }
  // Takes over the state the menu item's toggle has now; it does not flip the toggle itself.
  void SetFormLayoutSnap() override { ::SetFormLayoutSnap(IsMenuToggleOn(u"FormLayoutSnap")); }
};

// Returns a reference to the pointer, so that the setter and the getter share one variable. Being
// local to the function, it is ready whenever it is first used, even during static initialisation.
CommandTarget*& InstalledTarget() {
  static CommandTarget* target = nullptr;
  return target;
}

}  // namespace

// The target is not owned: it has to outlive its installation. Passing null brings back the
// studio's own target.
void SetCommandTarget(CommandTarget* target) { InstalledTarget() = target; }

// The studio's own target is built at the first call and has no data of its own, so one object
// serves every command.
CommandTarget& GetCommandTarget() {
  static StudioCommands studio;
  return InstalledTarget() ? *InstalledTarget() : studio;
}

void ExecuteCommand(const String& command) {
  // Every command run, whichever way it came (menu, toolbar, accelerator),
  // is traced to the debug stream.
  DebugStream().PrintLineF(u"Command: %s", command.GetWChars());
  // A command that no row matches leaves only its trace line. Whether its menu item is enabled is
  // not tested here; that is up to the caller.
  for (const CommandRow& row : kCommands) {
    // New for each row, so nothing left over from one comparison can reach the next row's
    // function.
    String rest;
    if (Matches(row, command, rest)) {
      // The target is asked for at the moment of the run, so a newly installed one takes effect
      // with the next command.
      row.run(GetCommandTarget(), rest);
      return;
    }
  }
}

// True once the tool has been started. A missing file is reported in a box, while a failed start
// returns false without one.
bool StartSupportTool() {
  std::string path = plat::deploy::GetInstallBinFolder() + "/MorvaneSupportEndUser";
  struct stat info;
  // A directory of that name does not count: only a regular file passes, or a link to one, since
  // stat follows links.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    ShowMessageBox(u"Unable to locate Morvane Support Tool.\nRe-install Morvane and try again.", MbkError, MbkOk);
    return false;
  }
  Ref<Process> process = DT_NEW Process();
  if (!process->Start(String::FromUtf8(path.c_str()), String(), String(), false))
    return false;
  // The only reference ends with this function, so the tool is detached first to run on by itself.
  process->Detach();
  return true;
}

// Decides whether one of five editing commands belongs to the text field that has the focus and
// not to the studio's nodes. Without this, the keys for copying text in a field would copy the
// selected tree nodes. Any other command, or a missing source, answers false.
bool AcceleratorGoesToEditor(const String& command, Object* source) {
  static const char16_t* const kEditCommands[] = {u"EditCut", u"EditCopy", u"EditPaste", u"NavUndo", u"NavRedo"};
  bool edit = false;
  for (const char16_t* name : kEditCommands)
    edit = edit || command.EqualsNoCase(name);
  if (!edit || !source)
    return false;
  String kind = source->GetClassName();
  if (kind.EqualsNoCase(u"LineEdit") || kind.EqualsNoCase(u"EntryField"))
    return true;
  // A grid takes the keys only while a cell is being edited; otherwise they act on the nodes. The
  // kind is tested before the cast, and && keeps that order.
  return source->IsKindOf(Grid::ClassName()) && static_cast<Grid*>(source)->IsEditing();
}

namespace {

// The state bits each accelerator's menu item needs, by command name (in
// any letter case): a disabled item's keys run nothing.
std::vector<std::pair<String, int32_t>>& AcceleratorRequirements() {
  // Filled by SetRequirements, which keeps one entry per name, and read by RequirementsOf. A plain
  // list searched from the front allows the comparison that ignores letter case.
  static std::vector<std::pair<String, int32_t>> table;
  return table;
}

int32_t RequirementsOf(const String& command) {
  for (const auto& [name, mask] : AcceleratorRequirements())
    if (name.EqualsNoCase(command))
      return mask;
  // 0 asks for no state bits, so a command without an entry always passes the test in
  // OnMainAccelerator.
  return 0;
}

// Replaces the mask of a known name instead of adding a second entry. Registering a menu again
// thus updates it, and of two items with the same name the later one counts.
void SetRequirements(const String& command, int32_t mask) {
  for (auto& [name, kept] : AcceleratorRequirements())
    if (name.EqualsNoCase(command)) {
      kept = mask;
      return;
    }
  AcceleratorRequirements().emplace_back(command, mask);
}

// Walks the definition depth first, beginning with the children of the node passed in; that node
// itself is not registered. The count is a reference, so all levels add to the same total.
void RegisterItems(Form& form, NodeId* parent, int32_t& count) {
  for (Ref<NodeId> item = parent->GetFirstChild(); item; item = item->GetNextSibling()) {
    String keys = item->GetAttribute(u"Accelerator", String());
    String name = item->GetAttribute(u"Name", String());
    // An item needs both: the keys to listen for, and the name that comes back as the command when
    // they are pressed.
    if (!keys.IsEmpty() && !name.IsEmpty()) {
      form.SetCustomAccelerator(name, keys);
      SetRequirements(name, ParseRequirements(item->GetAttribute(u"Requirements", String())));
      ++count;
    }
    // Outside the test above, because a submenu usually has no keys of its own while the items in
    // it do.
    RegisterItems(form, item.Get(), count);
  }
}

}  // namespace

void OnMainOpened(EventRecord&) {
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  // Loaded before the menu bars are set up, and also when there is no main form to give them to.
  LoadFormLayoutSettings();
  if (form && form->IsKindOf(Form::ClassName()))
    SetupMenuBars(static_cast<Form*>(form.Get()), studio::ControllerListener());
}

// Runs three steps in a fixed order: an editor with the focus gets its keys first, then the item's
// state is tested, and only then is the key claimed and the command run. Both early returns come
// before AbortCustomAccelerator, so in those cases the key stays with the focused element.
void OnMainAccelerator(EventRecord& event) {
  const Var& args = event.GetArgs();
  String command = args.GetElementStringW(u"Command", u"");
  Ref<Object> source = args.GetElementObject(u"AcceleratorSource");
  if (AcceleratorGoesToEditor(command, source.Get()))
    return;
  // The keys of a disabled item do what its click does: nothing (and the
  // key goes on to the element that has the focus).
  const int32_t needed = RequirementsOf(command);
  // Every needed bit must be set, not just one. With needed = 6, the flags 2 leave 2 and the item
  // counts as disabled; the flags 7 leave 6 and the command runs.
  if ((GetStudioStateFlags() & needed) != needed) {
    DebugStream().PrintLineF(u"Accelerator of %s: its item is disabled", command.GetWChars());
    return;
  }
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  // Tells the form that the studio has taken the key, so that the focused element does not act on
  // it as well.
  if (form && form->IsKindOf(Form::ClassName()))
    static_cast<Form*>(form.Get())->AbortCustomAccelerator();
  ExecuteCommand(command);
}

// Here the event's argument is the command text itself, not a named element as for accelerators.
// No state is tested on this path.
void OnMenuCommand(EventRecord& event) { ExecuteCommand(event.GetArgs().GetStringW()); }

// Returns how many items were registered, counting two with the same name twice. A missing or
// unsuitable form or definition gives 0. Entries from an earlier call stay in the table unless an
// item of the same name replaces them.
int32_t RegisterMenuAccelerators(Object* form, NodeId* menuDefinition) {
  if (!form || !menuDefinition || !form->IsKindOf(Form::ClassName()))
    return 0;
  int32_t count = 0;
  RegisterItems(*static_cast<Form*>(form), menuDefinition, count);
  return count;
}
