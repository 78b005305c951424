/*
 * Boils the studio's present situation down to one word of bits and turns missing bits back into a
 * readable reason. GetStudioStateFlags gathers the navigation page, the selection, its application
 * and the first selected node into a context, and ComputeStudioStateFlags maps that context to
 * bits. Requirement texts go through the same name lookup, so both words share one bit layout and
 * can be compared directly. The name table is built on first use and kept until it is released;
 * the resolved bits are cached apart from it.
 */
#include "studio/commands/AP_State.h"

#include "core/DT_Map.h"
#include "core/DT_OptionWords.h"
#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/commands/AP_Command.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/script/AP_ScriptCommands.h"

namespace {

// One row ties a bit to its name and to the text shown when the condition does not hold. Bits must
// stay distinct, and the row order decides which reason wins when several bits are missing.
struct StateFlag {
  int32_t bit;
  const char16_t* name;
  const char16_t* reason;
};

// The reasons are shown as they stand.
constexpr StateFlag kFlags[] = {
    {0x1, u"AppUnlocked", u"an application is not currently within selection or is currently locked for editing"},
    {0x2, u"AppDirty", u"an application is not currently within selection or has not been modified"},
    {0x4, u"AnyAppDirty", u"there are no modified applications"},
    {0x8, u"AppExists", u"an application is not currently within selection"},
    {0x10, u"NavBackExists", u"there are no previous navigations"},
    {0x20, u"NavNextExists", u"there are no forward navigations"},
    {0x40, u"UndoExists", u"there are no actions to undo"},
    {0x80, u"RedoExists", u"there are no actions to redo"},
    {0x100, u"Selection", u"there are no selected items"},
    {0x200, u"AppInDesign", u"the application is not in the design mode"},
    {0x400, u"AppPaused", u"an application is not currently within selection or is not paused"},
    {0x800, u"AppRunning", u"the application is not currently running"},
    {0x1000, u"AppDebugPaused", u"the application is not paused on a breakpoint"},
    {0x2000, u"AppTargetsNonDesktop", u"the application does not target a PDA device"},
    {0x4000, u"ScriptVisible", u"a script is not currently being edited"},
    {0x8000, u"DeplVisible", u"a deployment is not currently being edited"},
    {0x10000, u"DBVisible", u"a database is not currently being edited"},
    {0x20000, u"DBTblVisible", u"a database table is not currently being edited"},
    {0x40000, u"DBConnected", u"a database is not currently being edited or it has not been connected"},
    {0x80000, u"NodeNavExists", u"an application node is not currenly selected"},
    {0x100000, u"NodeHasOptions", u"the current selection does not have options"},
    {0x200000, u"FormLayoutAbs", u"form layout mode is not absolute"},
    {0x400000, u"FormLayoutRel", u"form layout mode is not relative"},
    {0x800000, u"FormDesign", u"a form is not currently being designed"},
};

using FlagTable = Map<String, const StateFlag*>;

Ref<FlagTable>& Table() {
  static Ref<FlagTable> table;
  return table;
}

bool Closing() {
  return studio::IsClosing();
}

}  // namespace

int32_t StateFlagByName(const String& name) {
  if (Closing())
    return 0;
  // A reference to the static holder, so the assignment below fills the shared table and not a
  // local copy.
  Ref<FlagTable>& table = Table();
  if (!table) {
    table = DT_NEW FlagTable();
    // The table stores pointers into kFlags, which is a constant at namespace scope and so
    // outlives the table.
    for (const StateFlag& flag : kFlags)
      table->Insert(String(flag.name), &flag);
  }
  const StateFlag** found = table->Find(name);
  return found ? (*found)->bit : 0;
}

// Names are combined by OR, so order and repeats do not matter: "AppExists|Selection" gives 0x8 |
// 0x100 = 0x108. An unknown name adds 0 and so places no requirement on the item.
int32_t ParseRequirements(const String& text) {
  int32_t mask = 0;
  for (const String& name : SplitOptionWords(text))
    if (!name.IsEmpty())
      mask |= StateFlagByName(name);
  return mask;
}

// The mask must hold the missing bits, not the required ones, because each reason describes a
// condition that fails. With 0x108 the row for 0x8 comes before the one for 0x100, so the answer
// is the "AppExists" reason. A mask without known bits gives an empty text.
String GetDisabledExplanation(int32_t mask) {
  for (const StateFlag& flag : kFlags) {
    if (mask & flag.bit)
      return flag.reason;
  }
  return String();
}

// A later lookup would build the table again, unless the studio is closing, when StateFlagByName
// returns before it touches the table.
void ReleaseStateFlagTable() { Table() = nullptr; }

namespace {

// The database part of the state: whether the handler lies in a database
// (and in a table), and whether that database is connected.
void GatherDatabaseState(NodeHandler* selected, StudioStateContext& context) {
  // Without a handler, or with no database above it, all three database conditions come out false.
  DatabaseNode* database = CastToDatabaseNode(selected ? selected->FindUp(u"DatabaseNode") : nullptr);
  context.inDatabase = database != nullptr;
  context.databaseConnected = database && database->IsConnected();
  context.inTable = selected && selected->FindUp(u"TableNode");
}

}  // namespace

// Needs no gathered state beyond the context, except for undo and redo, which are asked of the
// history here. For example, one selected, unmodified desktop application without a session, with
// nothing else set and no history, gives 0x1 + 0x8 + 0x100 + 0x200 + 0x400 + 0x400000 = 0x400709.
// The last bit is FormLayoutRel, which holds whenever the layout is not absolute; AppPaused
// (0x400) also holds for an application that has no session.
int32_t ComputeStudioStateFlags(const StudioStateContext& c) {
  const bool app = c.appExists;
  // The names here must match those in kFlags; a name that is not found resolves to 0 and its
  // condition would silently never show in the word.
  const struct {
    const char16_t* name;
    bool holds;
  } conditions[] = {
      {u"AppUnlocked", app && !c.appHasSession},
      {u"AppDirty", app && c.appModified},
      {u"AnyAppDirty", c.anyAppModified},
      {u"AppExists", app},
      {u"NavBackExists", c.navBack},
      {u"NavNextExists", c.navNext},
      {u"UndoExists", UndoExistsHere(false)},
      {u"RedoExists", UndoExistsHere(true)},
      {u"Selection", c.selectedCount > 0},
      {u"AppInDesign", app && !c.appHasSession},
      {u"AppPaused", app && (c.appDebugPaused || !c.appHasSession)},
      {u"AppRunning", app && c.appHasSession},
      {u"AppDebugPaused", app && c.appDebugPaused},
      {u"AppTargetsNonDesktop", app && !c.appTargetsDesktop},
      {u"ScriptVisible", c.scriptSelected},
      {u"DeplVisible", c.deploymentSelected},
      {u"DBVisible", c.inDatabase},
      {u"DBTblVisible", c.inTable},
      {u"DBConnected", c.inDatabase && c.databaseConnected},
      {u"NodeNavExists", c.nodePageShown},
      {u"NodeHasOptions", c.nodeHasOptions},
      {u"FormLayoutAbs", c.formLayoutAbsolute},
      {u"FormLayoutRel", !c.formLayoutAbsolute},
      {u"FormDesign", c.inForm},
  };
  // The bits are taken by name once (the table never changes); while the
  // studio closes every name answers 0, so the word is 0.
  constexpr size_t kCount = sizeof conditions / sizeof conditions[0];
  // Runs parallel to conditions: bits[i] belongs to conditions[i], so the list must have the same
  // order on every call.
  static int32_t bits[kCount];
  static bool resolved = false;
  // Must come before the names are resolved. Resolving during the exit would store 0 for all bits
  // and mark them as final.
  if (Closing())
    return 0;
  if (!resolved) {
    for (size_t i = 0; i < kCount; ++i)
      bits[i] = StateFlagByName(conditions[i].name);
    resolved = true;
  }
  int32_t word = 0;
  for (size_t i = 0; i < kCount; ++i) {
    if (conditions[i].holds)
      word |= bits[i];
  }
  return word;
}

int32_t GetStudioStateFlags() {
  StudioStateContext c;
  c.navBack = CanNavigateBack();
  c.navNext = CanNavigateNext();
  c.formLayoutAbsolute = IsFormLayoutAbsolute();
  Ref<Navigation> page = GetCurrentNavigation();
  // The cast tells a node page from other kinds of page; it yields null for those.
  c.nodePageShown = page && dynamic_cast<NodeNavigation*>(page.Get());
  // Until the studio is up, the word rests on navigation, form layout and history alone; the
  // selection and application parts keep their defaults.
  if (!studio::IsUp())
    return ComputeStudioStateFlags(c);
  c.anyAppModified = studio::AnyAppDirty();
  Ref<List<String>> selected = studio::SelectedNodeIds();
  // A missing list counts as an empty selection, which also keeps the code below from reading its
  // head.
  c.selectedCount = selected ? selected->GetCount() : 0;
  // Without an application for the selection the app fields stay at their defaults, and the
  // conditions that depend on appExists fail.
  if (AppNode* app = studio::SelectionApp()) {
    c.appExists = true;
    c.appModified = app->IsModified();
    c.appHasSession = app->IsRunning();
    c.appDebugPaused = app->IsDebugPaused();
    c.appTargetsDesktop = app->TargetsDesktop();
  }
  // The first selected node's handler, and its parents for the designers.
  NodeHandler* first = c.selectedCount > 0 ? studio::FindNodeHandler(selected->GetHead()->value) : nullptr;
  // Only the first selected node counts for the designer conditions. Its handler can be null even
  // with a selection, and then these fields stay false.
  if (first) {
    c.scriptSelected = first->IsKindOf(u"ScriptNode");
    c.deploymentSelected = first->IsKindOf(u"DeploymentNode");
    c.inForm = first->FindUp(u"FormNode") != nullptr;
    c.nodeHasOptions = first->HasOptions();
  }
  GatherDatabaseState(first, c);
  return ComputeStudioStateFlags(c);
}
