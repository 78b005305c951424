// The script node over an application opened in-process: labels, the
// function list, the identifier walker's order, completion requests and
// going to a definition on the fixture type library, and break points kept
// in the settings.
#include "ScriptStudio.h"

#include "core/DT_List.h"
#include "db/DT_DB_Settings.h"
#include "studio/commands/AP_Command.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/script/AP_Completion.h"
#include "studio/script/AP_ScriptCommands.h"
#include "studio/tree/AP_Action.h"
#include "studio/script/AP_ScriptWalker.h"
#include "types/DT_TypeInfo.h"
#include "ui/DT_UI.h"

namespace {

using namespace scripttest;

// Counts "ScriptFunctionsChanged" of one node.
struct FunctionsListener : EventListener {
  int count = 0;
  // The comparison yields 0 or 1, so events of another name leave the count alone.
  void OnEvent(EventRecord& record) override { count += record.GetName() == u"ScriptFunctionsChanged"; }
};

// Records the walk as "f:name", "i:full-name" and "n:name".
struct Trail : IdentifierVisitor {
  std::vector<std::string> seen;
  // Negative sets no limit. Otherwise the visit that brings the trail to this many entries answers
  // false.
  int stopAt = -1;
  // Asked after the entry is pushed, so the entry that causes the stop is itself in the trail:
  // with stopAt 1 one name is recorded and the walk is told to end.
  bool Go() { return stopAt < 0 || int(seen.size()) < stopAt; }
  bool VisitFunction(ScriptNode*, const FunctionDeclaration& function) override {
    seen.push_back("f:" + U(function.name));
    return Go();
  }
  bool VisitIdentifier(IdentifierTI* identifier) override {
    seen.push_back("i:" + U(identifier->GetFullName()));
    return Go();
  }
  // A node whose GetName() is empty is recorded under its "Name" attribute, so that the tests can
  // look it up by a readable entry.
  bool VisitNode(DefaultNode* node) override {
    seen.push_back("n:" + U(node->GetName().IsEmpty() ? node->GetAttr(u"Name") : node->GetName()));
    return Go();
  }
  // Gives the first position, or -1 when the entry is missing. As -1 is smaller than every real
  // position, an order check needs a separate proof that its left side was found.
  int At(const std::string& entry) const {
    auto it = std::find(seen.begin(), seen.end(), entry);
    return it == seen.end() ? -1 : int(it - seen.begin());
  }
};

// Builds the argument record of a request by name. Values are assigned in turn, so a name given
// twice would keep the last one.
Var Args(std::initializer_list<std::pair<const char16_t*, Var>> values) {
  Var args;
  for (const auto& [name, value] : values)
    args.ElementByName(name) = value;
  return args;
}

// Builds a scope path, innermost part first: the text being typed, then the object before it, and
// so on outward. "frmMain." with nothing typed yet is {"", "frmMain"}.
Var Parts(std::initializer_list<const char16_t*> parts) {
  Var array;
  int32_t i = 0;
  for (const char16_t* part : parts)
    array.ElementAt(i++).SetString(String(part));
  if (parts.size() == 0)
    array.ElementAt(0).SetString(String());  // made an array, then emptied
  if (parts.size() == 0)
    array.Clear();
  return array;
}

Var Text(const char16_t* text) { return Var::VarFromString(String(text)); }

class ScriptNodes : public ScriptStudio {
protected:
  // The base sets up the studio first; each test then starts from an application of its own, so
  // edits made by one do not reach the next.
  void SetUp() override {
    ScriptStudio::SetUp();
    Open("");
  }
};

// The label is the prefix in braces and then the name. The name is left out where it is the prefix
// in other case, as DB with db; without a prefix the label is the bare name and the script name is
// empty.
TEST_F(ScriptNodes, LabelsAndNames) {
  struct Case {
    const char16_t* name;
    const char16_t* prefix;
    const char* label;
    const char* scriptName;
  } cases[] = {
      {u"DB", u"db", "{db}", "db"},
      {u"main", u"ui", "{ui} main", "ui"},
      {u"main", u"", "main", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Two modules are called "main", so the prefix is needed to tell them apart; a module without
    // one is asked for with nullptr, not with an empty text.
    ScriptNode* script = Script(c.name, c.prefix[0] ? c.prefix : nullptr);
    ASSERT_TRUE(script);
    EXPECT_EQ(U(script->GetLabel()), c.label);
    EXPECT_EQ(U(script->GetName()), c.scriptName);
  }
}

TEST_F(ScriptNodes, TheFunctionListRebuildsOncePerChange) {
  ScriptNode* main = Script(u"main");
  ASSERT_TRUE(main);
  FunctionsListener listener;
  // Added before the functions are first asked for, so that the event of the first scan is counted
  // too.
  main->Events().AddListener(&listener, String(), true);
  // Both declarations of init stay in the list, at 0 and 1, though a search by name answers just
  // one of them. The valid indexes are 0 to 3; -1 and 4 below answer null.
  ASSERT_EQ(main->GetFunctionCount(), 4);
  EXPECT_EQ(U(main->GetFunction(0)->name), "init");
  EXPECT_EQ(U(main->GetFunction(1)->name), "init");
  const FunctionDeclaration* init = main->FindFunction(String(u"init"));
  ASSERT_TRUE(init);
  EXPECT_EQ(init->line, 1) << "the later declaration wins";
  EXPECT_EQ(U(main->FindFunction(String(u"Init"))->name), "Init");
  EXPECT_FALSE(main->FindFunction(String(u"helper"))) << "names are exact";
  EXPECT_FALSE(main->GetFunction(-1));
  EXPECT_FALSE(main->GetFunction(4));
  main->GetFunctionCount();
  // The event waits in a queue, so the count means nothing before this call. One event then stands
  // for the first scan and all the lookups above together.
  DispatchQueuedEvents();
  EXPECT_EQ(listener.count, 1) << "asking again without a change does not rescan";
  // The append makes the old list out of date. The lookup on the next line must already see the
  // new function, before any event has been delivered.
  main->AppendCode(String(u"\nfunction added() {}"));
  EXPECT_TRUE(main->FindFunction(String(u"added")));
  DispatchQueuedEvents();
  EXPECT_EQ(listener.count, 2);
  // The listener is a local of this test while the node belongs to the opened application, so the
  // two are parted before the listener goes.
  listener.DetachAll();
}

// The order matters to whoever stops at the first match: a name declared in the module itself has
// to be met before the same name in the application or in a library.
TEST_F(ScriptNodes, TheWalkVisitsTheNearestScopesFirst) {
  ScriptNode* formcode = Script(u"formcode");
  ASSERT_TRUE(formcode);
  Trail trail;
  // No type scope is given; the last argument makes the walk climb from the module through its
  // form and the application to the global scopes.
  WalkIdentifiers(trail, formcode, nullptr, true);
  // The module's functions, the form's members and children, the
  // application's children, then the global scopes.
  int onLoad = trail.At("f:onLoad"), grid = trail.At("n:grdOrders"), formType = trail.At("i:ui-Form-close");
  int init = trail.At("f:init"), inner = trail.At("f:innerFn"), prefixed = trail.At("n:db");
  int runtime = trail.At("i:runtime-global-fx"), js = trail.At("i:js-global-parseInt");
  // Proves the start of the chain. Each later position must be greater than the one before it, so
  // a missing entry, at -1, fails its own comparison.
  ASSERT_GE(onLoad, 0);
  EXPECT_LT(onLoad, formType);
  EXPECT_LT(formType, grid);
  EXPECT_LT(grid, init);
  EXPECT_LT(init, inner) << "a module without a prefix inside one adds its functions";
  EXPECT_GE(prefixed, 0) << "a module with a prefix is a node";
  EXPECT_EQ(trail.At("f:query"), -1) << "whose functions are not entered";
  EXPECT_LT(inner, runtime);
  EXPECT_LT(runtime, js);

  // The first visit answers false. Were the stop to end just the current scope, the next scope
  // would add a second entry.
  Trail first;
  first.stopAt = 1;
  WalkIdentifiers(first, formcode, nullptr, true);
  EXPECT_EQ(first.seen.size(), 1u) << "a stop ends the whole walk";

  // Starts at a node with the upward flag off: the form's own children are met, but neither the
  // application's functions nor the type scope passed along.
  Trail alone;
  Ref<TypeNamespace> js0 = GetTypeNamespaces()[1];
  WalkIdentifiers(alone, CastToDefaultNode(Handler(u"frmMain")), js0.Get(), false);
  EXPECT_EQ(alone.At("i:js-global-parseInt"), -1) << "a node without upward ignores the scope";
  EXPECT_GE(alone.At("n:grdOrders"), 0);
  EXPECT_EQ(alone.At("f:init"), -1);

  // With no node, the type scope itself is the start. Its members are visited and not the scope,
  // so the first entry is Infinity and not the scope's own name.
  Trail members;
  WalkIdentifiers(members, nullptr, js0.Get(), false);
  EXPECT_EQ(members.seen.front(), "i:js-global-Infinity");
  EXPECT_EQ(members.At("i:js-Array"), -1) << "only the scope's direct members";
}

TEST_F(ScriptNodes, ARecursiveWalkIsDepthFirstAndAStopEndsOnlyOneLibrary) {
  Trail trail;
  // A recursive walk records the root, then goes down before it goes sideways: js, its child
  // js-global, and that one's first child Infinity.
  WalkNamespace(trail, GetJavaScriptRoot().Get(), true);
  ASSERT_GE(trail.seen.size(), 4u);
  EXPECT_EQ(trail.seen[0], "i:js");
  EXPECT_EQ(trail.seen[1], "i:js-global");
  EXPECT_EQ(trail.seen[2], "i:js-global-Infinity");
  // Without recursion the root alone is visited, not its members.
  Trail flat;
  WalkNamespace(flat, GetJavaScriptRoot().Get(), false);
  EXPECT_EQ(flat.seen, std::vector<std::string>{"i:js"});

  // The first library's first visit makes one entry and answers false. The next library is still
  // begun, makes the second entry and is stopped as well, since 2 is not below 1; hence exactly
  // two.
  Trail stopped;
  stopped.stopAt = 1;
  WalkAllNamespaces(stopped);
  ASSERT_EQ(stopped.seen.size(), 2u);
  EXPECT_EQ(stopped.seen[1], "i:js") << "the JavaScript library is walked all the same";
}

TEST_F(ScriptNodes, CompletionNamesCarryTheirImages) {
  ScriptNode* formcode = Script(u"formcode");
  ASSERT_TRUE(formcode);
  Ref<List<CompletionItem>> names = formcode->CollectCompletionNames(String(u"gr"), true);
  // Entries are written "text?image", the form that the tables of expected names use too. There 12
  // goes with functions declared in scripts and 11 with nodes.
  std::vector<std::string> seen;
  for (auto* at = names->GetHead(); at; at = names->GetNext(at))
    seen.push_back(U(at->value.text) + "?" + std::to_string(at->value.image));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "grdOrders?11"), seen.end());
  // Names may differ from the typed prefix in case, so the lower, capitalised and upper spellings
  // are all accepted.
  for (const std::string& name : seen)
    EXPECT_TRUE(name.rfind("gr", 0) == 0 || name.rfind("Gr", 0) == 0 || name.rfind("GR", 0) == 0) << name;
  Ref<List<CompletionItem>> functions = formcode->CollectCompletionNames(String(u"inn"), true);
  ASSERT_EQ(functions->GetCount(), 1);
  EXPECT_EQ(U(functions->GetHead()->value.text), "innerFn");
  EXPECT_EQ(functions->GetHead()->value.image, 12);
}

// Each request is handed to the node as an event, and the recording editor keeps the list or tip
// that the node answers with. A row describes one request and everything the editor must have
// received.
TEST_F(ScriptNodes, CompletionRequests) {
  ScriptNode* formcode = Script(u"formcode");
  ASSERT_TRUE(formcode);
  RecordingEditor editor;
  formcode->SetCodeEditor(&editor);
  struct Case {
    const char* what;
    const char16_t* request;
    // "Filter" is a flag in a CodeHint, which takes the typed text from the first part of "Scope";
    // in an AutoCompleteRequest it is the typed text itself.
    Var args;
    std::vector<std::string> listHas;  // empty: no list shown
    // Checked for every row, but it tells something only where a list is shown; without one it
    // holds anyway.
    std::vector<std::string> listLacks;
    // Compared in every row, so an empty text demands that no tip was given.
    std::string tip;
  };
  // "FuncScope" names the called function and then its owner, and argument indexes count from 0:
  // in insert(name, text) index 1 is 'text', in msgBox index 2 is 'type' and 3 is 'option'. An
  // argument of an enumeration type gives a list of its constants, and where none begins with the
  // typed text the call tip comes instead.
  const Case cases[] = {
      {"'.' after frmMain", u"CodeHint", Args({{u"Scope", Parts({u"", u"frmMain"})}, {u"Filter", Var::VarFromBool(false)}}),
       {"grdOrders?11", "close?7"}, {"init?12", "_dispCall?7", "DispatchEvent?0"}, ""},
      {"'.' at a line's start", u"CodeHint", Args({{u"Scope", Parts({u""})}, {u"Filter", Var::VarFromBool(false)}}), {}, {}, ""},
      {"gr typed", u"CodeHint", Args({{u"Scope", Parts({u"gr"})}, {u"Filter", Var::VarFromBool(true)}}),
       {"grdOrders?11"}, {"efName?11"}, ""},
      {"an exact-only match", u"CodeHint", Args({{u"Scope", Parts({u"innerFn"})}, {u"Filter", Var::VarFromBool(true)}}), {}, {}, ""},
      {"grdX by the grid's prefix", u"CodeHint", Args({{u"Scope", Parts({u"", u"grdX"})}, {u"Filter", Var::VarFromBool(false)}}),
       {"setCellText?7"}, {}, ""},
      {"the longer prefix wins", u"CodeHint", Args({{u"Scope", Parts({u"", u"widpX"})}, {u"Filter", Var::VarFromBool(false)}}),
       {"grade?10"}, {"size?10"}, ""},
      {"a property's type", u"CodeHint", Args({{u"Scope", Parts({u"", u"widget", u"fx"})}, {u"Filter", Var::VarFromBool(false)}}),
       {"size?10"}, {}, ""},
      {"an enumeration argument", u"CodeHint",
       Args({{u"Scope", Parts({})}, {u"FuncScope", Parts({u"paint", u"fx"})}, {u"ArgIndex", Var::VarFromInt32(0)}}),
       {"fx.Ok?8", "fx.Dark?8"}, {}, ""},
      {"an enumeration argument, filtered by the namespace", u"CodeHint",
       Args({{u"Scope", Parts({u"fx"})}, {u"Filter", Var::VarFromBool(true)}, {u"FuncScope", Parts({u"paint", u"fx"})}}),
       {"fx.Ok?8", "fx.Dark?8"}, {}, ""},
      {"no constant begins so: the tip", u"CodeHint",
       Args({{u"Scope", Parts({u"gx"})}, {u"Filter", Var::VarFromBool(true)}, {u"FuncScope", Parts({u"paint", u"fx"})}}),
       {}, {}, "paint(shade)\n\nPaints the widget\n\n'shade' argument:\nHow dark it gets\nEnum: Shade\nOptional, Default = 1"},
      {"a call tip while typing an argument", u"CodeHint",
       Args({{u"Scope", Parts({u"x"})}, {u"Filter", Var::VarFromBool(false)}, {u"FuncScope", Parts({u"insert", u"fx"})},
             {u"ArgIndex", Var::VarFromInt32(1)}}),
       {}, {}, "insert(name, text)\n\n'text' argument:"},
      {"no tip inside name(...)", u"CodeHint",
       Args({{u"Scope", Parts({})}, {u"FuncScope", Parts({u"log", u"fx"})}, {u"ArgIndex", Var::VarFromInt32(0)}}), {}, {}, ""},
      {"members after fx", u"AutoCompleteRequest", Args({{u"Scope", Parts({u"fx"})}, {u"Filter", Text(u"in")}}),
       {"insert?7"}, {"log?7"}, ""},
      {"every visible name", u"AutoCompleteRequest", Args({{u"Filter", Text(u"Hel")}}), {"Helper?12"}, {}, ""},
      {"an enumeration's constants", u"AutoCompleteArgRequest",
       Args({{u"Function", Text(u"paint")}, {u"Scope", Parts({u"fx"})}, {u"Arg", Var::VarFromInt32(0)}}),
       {"fx.Ok?8"}, {}, ""},
      {"a tip with every part", u"CallTipRequest",
       Args({{u"Scope", Parts({u"fx"})}, {u"Function", Text(u"paint")}, {u"ArgIndex", Var::VarFromInt32(0)}}), {}, {},
       "paint(shade)\n\nPaints the widget\n\n'shade' argument:\nHow dark it gets\nEnum: Shade\nOptional, Default = 1"},
      {"the global object's members without its plumbing", u"AutoCompleteRequest", Args({{u"Filter", Text(u"")}}),
       {"msgBox?7"}, {"_dispCall?7", "DispatchEvent?0"}, ""},
      {"msgBox's buttons", u"AutoCompleteArgRequest",
       Args({{u"Function", Text(u"msgBox")}, {u"Scope", Parts({})}, {u"Arg", Var::VarFromInt32(3)}}),
       {"sys.MsgBoxOptionYesNo?8", "sys.MsgBoxOptionOK?8"}, {"sys.MsgBoxTypeError?8"}, ""},
      {"msgBox's icon in the tip", u"CallTipRequest",
       Args({{u"Scope", Parts({})}, {u"Function", Text(u"msgBox")}, {u"ArgIndex", Var::VarFromInt32(2)}}), {}, {},
       "msgBox(message, caption, type, option, owner)\n\nShows a message box and answers the button pressed "
       "(sys-MsgBoxResponse)\n\n'type' argument:\nEnum: MsgBoxType\nOptional, Default = 3"},
      {"a stream's mode", u"CallTipRequest",
       Args({{u"Scope", Parts({})}, {u"Function", Text(u"openFileAsStream")}, {u"ArgIndex", Var::VarFromInt32(1)}}),
       {}, {},
       "openFileAsStream(path, mode)\n\nOpens or creates the file as a stream (sys-StreamMode); a file beginning "
       "with a UTF-16 byte-order mark reads and writes UTF-16 text\n\n'mode' argument:\nEnum: StreamMode\n"
       "Optional, Default = readwrite"},
      {"name(...)", u"CallTipRequest",
       Args({{u"Scope", Parts({u"fx"})}, {u"Function", Text(u"log")}, {u"ArgIndex", Var::VarFromInt32(0)}}), {}, {}, "log(...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the row before left behind; the number of lists is compared with exactly 0 or 1,
    // so leftovers would spoil the next row.
    editor.Forget();
    EventRecord record(&formcode->Events(), String(c.request), c.args, 0);
    // Called directly and not through the event queue, so the answer can be checked at once.
    formcode->OnEvent(record);
    // When a list was shown against expectation, its first entry is printed to tell which kind it
    // was.
    if (c.listHas.empty()) {
      EXPECT_EQ(editor.lists, 0) << (editor.list.empty() ? "" : U(editor.list[0].name));
    } else {
      EXPECT_EQ(editor.lists, 1);
      for (const std::string& entry : c.listHas)
        EXPECT_TRUE(editor.Has(entry)) << entry;
    }
    for (const std::string& entry : c.listLacks)
      EXPECT_FALSE(editor.Has(entry)) << entry;
    EXPECT_EQ(editor.tip, c.tip);
  }
  // The editor is a local, so the node has to let go of it before the test ends.
  formcode->SetCodeEditor(nullptr);
}

TEST_F(ScriptNodes, DefinitionsOfFunctionsNodesAndLibraryMembers) {
  ScriptNode* formcode = Script(u"formcode");
  ASSERT_TRUE(formcode);
  using D = ScriptNode::Definition;
  // Helper is declared in another module than the one asked, so the answer must carry the module
  // as well as the line: a line number alone would not say where to go.
  D function = formcode->FindDefinition({String(u"Helper")});
  EXPECT_EQ(function.kind, D::kScriptLine);
  EXPECT_EQ(function.line, 2);
  EXPECT_TRUE(Script(u"main")->IsModule(function.module));
  // The path is resolved from its outer end: frmMain is found first, then grdOrders among its
  // children.
  D node = formcode->FindDefinition({String(u"grdOrders"), String(u"frmMain")});
  ASSERT_EQ(node.kind, D::kNode);
  EXPECT_EQ(U(node.node->GetAttr(u"Name")), "grdOrders");
  // The same path one step deeper. The grid is a node, but its method is found through the node's
  // type, so the answer is the library topic made of the type's path and the member.
  D method = formcode->FindDefinition({String(u"setCellText"), String(u"grdOrders"), String(u"frmMain")});
  EXPECT_EQ(method.kind, D::kLibrary);
  EXPECT_EQ(U(method.topic), "ui-Grid-setCellText");
  EXPECT_EQ(formcode->FindDefinition({String(u"nothingHere")}).kind, D::kNone);
}

TEST_F(ScriptNodes, BreakPointsFollowTheMarginAndSurviveARestart) {
  ScriptNode* main = Script(u"main");
  ASSERT_TRUE(main);
  RecordingEditor editor;
  main->SetCodeEditor(&editor);
  // Rows left in the settings by an earlier run would be counted below.
  Settings::DeleteMatching(nullptr, String(u"BP/%"));
  // Places a disabled mark by hand, so the toggle meets a line that has a mark but no enabled
  // break point. Marks are read as a bit mask, one bit for each marker number.
  editor.AddMarker(3, ScriptNode::kMarkerBreakOff);
  main->ToggleBreakpoint(3);
  EXPECT_EQ(editor.GetMarkers(3), (1u << ScriptNode::kMarkerBreak) | (1u << ScriptNode::kMarkerBreakOff))
      << "beside the disabled one";
  main->ToggleBreakpoint(3);
  EXPECT_EQ(editor.GetMarkers(3), 1u << ScriptNode::kMarkerBreakOff) << "only the enabled one goes";
  editor.caretLine = 10;
  main->ToggleBreakpoint(-1);
  main->ToggleBreakpoint(3);
  std::vector<BreakpointRecord> records;
  main->CollectBreakpoints(records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].line, 3);
  EXPECT_EQ(records[1].line, 10);

  String guid = GuidTextOf(main->GetNode());
  Var rows;
  ASSERT_TRUE(Settings::Enumerate(nullptr, String(u"BP/%"), rows));
  std::vector<std::string> keys;
  for (int32_t i = 0; i < rows.GetValueCount(); ++i)
    keys.push_back(U(rows.ElementAt(i).ElementAt(0).GetString()));
  // Sorted as text, not as numbers, so the key ending in "/10" comes before the one ending in
  // "/3".
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].find("BP/" + U(guid) + "/10"), std::string::npos) << keys[0];
  EXPECT_NE(keys[1].find("BP/" + U(guid) + "/3"), std::string::npos) << keys[1];

  // Rows another studio wrote: modules of 1 to 32 characters count, the line
  // is read up to its first non-digit.
  Settings::Save(nullptr, String(u"BP//4"), Var::VarFromBool(true));
  // 33 characters, one above the limit, so this row must not load; neither must the one above,
  // whose module part is empty.
  Settings::Save(nullptr, String(u"BP/") + String(std::u16string(33, u'A').c_str()) + String(u"/5"), Var::VarFromBool(true));
  Settings::Save(nullptr, String(u"BP/m/12x"), Var::VarFromBool(false));
  app->LoadBreakpoints();  // as at the next start
  std::vector<std::string> loaded;
  // Each record becomes "module/line" with + for enabled and - for disabled, so that one
  // comparison covers all three fields.
  for (const BreakpointRecord& record : app->GetBreakpoints())
    loaded.push_back(std::string(record.module.GetChars()) + "/" + std::to_string(record.line) +
                     (record.enabled ? "+" : "-"));
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{U(guid) + "/10+", U(guid) + "/3+", "m/12-"}));
  EXPECT_TRUE(app->HasEnabledBreakpoint(main->GetGuidTextA()));
  // The module m has a record, but a disabled one does not count.
  EXPECT_FALSE(app->HasEnabledBreakpoint(StringA("m")));

  // A second editor without marks takes the place of the first, as when the page is closed and
  // opened again; the marks must come from the stored records.
  RecordingEditor reopened;
  main->SetCodeEditor(&reopened);
  // Resets the note that the marks are drawn, which belongs to the former editor, so that the
  // update draws them into this one.
  main->SetMarkersDrawn(false);
  app->UpdateScriptMarkers(main, false);
  EXPECT_EQ(reopened.GetMarkers(10), 1u << ScriptNode::kMarkerBreak) << "drawn when the page opens";

  // Has to empty the records and also wipe the marks from the editor that is open now.
  app->ClearAllBreakpoints();
  EXPECT_TRUE(app->GetBreakpoints().empty());
  EXPECT_EQ(reopened.GetMarkers(10), 0u);
  main->SetCodeEditor(nullptr);
  Settings::DeleteMatching(nullptr, String(u"BP/%"));
}

class ScriptPages : public ScriptStudio {
protected:
  void SetUp() override {
    ScriptStudio::SetUp();
    Open("");
    container = StudioElement(u"grpBlank");
    ASSERT_TRUE(container);
  }
  void TearDown() override {
    // Released before the base takes the studio down, so that this reference does not keep the
    // element alive beyond it.
    container = nullptr;
    ScriptStudio::TearDown();
  }
  Ref<Element> container;
};

TEST_F(ScriptPages, ThePageIsTheStudiosScriptEditorAndF9TogglesOnIt) {
  ScriptNode* main = Script(u"main");
  ASSERT_TRUE(main);
  EXPECT_FALSE(ScriptNode::GetOpenScriptNode());
  // The page is built inside the container, which gives the node its editor and makes it the one
  // open script node; closing the page below must undo both.
  main->OpenDesign(nullptr, container.Get());
  ASSERT_TRUE(main->GetEditor()) << "the line editor \"edit\" of grpScriptDesign";
  EXPECT_EQ(ScriptNode::GetOpenScriptNode(), main);
  EXPECT_EQ(U(main->GetEditor()->GetCaption()), U(main->GetScriptText()));
  // The real editor has been checked by now; the recording one replaces it so that the marks can
  // be read back.
  RecordingEditor editor;
  main->SetCodeEditor(&editor);
  editor.caretLine = 2;
  Settings::DeleteMatching(nullptr, String(u"BP/%"));
  // The command names neither module nor line: it must find the open script node and take the line
  // from that editor's caret.
  ExecuteCommand(String(u"AppToggleBP"));
  EXPECT_EQ(editor.GetMarkers(2), 1u << ScriptNode::kMarkerBreak);
  ASSERT_EQ(app->GetBreakpoints().size(), 1u);
  EXPECT_EQ(app->GetBreakpoints()[0].line, 2);
  main->CloseDesign();
  EXPECT_FALSE(main->GetEditor());
  EXPECT_FALSE(ScriptNode::GetOpenScriptNode());
  Settings::DeleteMatching(nullptr, String(u"BP/%"));
}

// Undo on a script page undoes the page's own edits and never a designer's
// change made on another page; away from the script page the studio's
// history answers again.
TEST_F(ScriptPages, UndoOnAScriptPageUndoesOnlyThatPagesEdits) {
  // Leaves the designer's change below as the one entry of the history, so the last Undo of this
  // test can reach nothing else.
  ClearActionHistory();
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  PropertyValue change;
  change.target = root;
  change.name = u"Description";
  change.value = u"changed in the designer";
  changes->AddTail(change);
  // Performed as an action, not set directly, so that the studio's history can take it back.
  PerformAction(DT_NEW Action_ChangeValues(changes));
  auto description = [&] { return U(root->GetAttribute(u"Description", String())); };
  ASSERT_EQ(description(), "changed in the designer");

  ScriptNode* main = Script(u"main");
  ASSERT_TRUE(main);
  main->OpenDesign(nullptr, container.Get());
  ASSERT_TRUE(main->GetEditor());
  RecordingEditor editor;
  main->SetCodeEditor(&editor);
  // The page's editor holds no edit: Undo offers nothing and does nothing.
  EXPECT_FALSE(UndoExistsHere(false));
  // The danger here is a fall-through: with no edit in the page, the command must not go on to the
  // studio's history, where the designer's change is waiting.
  ExecuteCommand(String(u"NavUndo"));
  EXPECT_EQ(description(), "changed in the designer");
  // One typed edit: Undo takes it back, a second Undo finds none left and
  // still leaves the designer's change; Redo types it again.
  editor.undoable = 1;
  EXPECT_TRUE(UndoExistsHere(false));
  ExecuteCommand(String(u"NavUndo"));
  // The first Undo used up the single edit, so this one finds none; the editor's count stays at 1
  // and the description stays as it was.
  ExecuteCommand(String(u"NavUndo"));
  EXPECT_EQ(editor.undone, 1);
  EXPECT_EQ(description(), "changed in the designer");
  // The argument chooses the direction: false asks for Undo, true for Redo.
  EXPECT_TRUE(UndoExistsHere(true));
  ExecuteCommand(String(u"NavRedo"));
  EXPECT_EQ(editor.redone, 1);
  EXPECT_EQ(description(), "changed in the designer");

  // Away from the script page the studio's history answers again.
  main->SetCodeEditor(main->GetEditor());
  main->CloseDesign();
  EXPECT_TRUE(UndoExistsHere(false));
  ExecuteCommand(String(u"NavUndo"));
  EXPECT_NE(description(), "changed in the designer");
  // The action that was undone still names this application's root as its target, so the history
  // is emptied before the test ends.
  ClearActionHistory();
}

class NameKeywords : public ScriptStudio {};

TEST_F(NameKeywords, EveryNamedNodeAndFunctionOfTheApplication) {
  Open("");
  ScriptNode* formcode = Script(u"formcode");
  RecordingEditor editor;
  formcode->SetCodeEditor(&editor);
  // The names are collected when the editor is about to style its text; the node takes the event
  // although it has no sender and no arguments.
  EventRecord record(nullptr, String(u"BeforeStyle"), Var(), 0);
  formcode->OnEvent(record);
  std::vector<std::string> words;
  for (const String& word : editor.keywords2)
    words.push_back(U(word));
  // The set covers the whole application and not just what formcode can see: query belongs to the
  // prefixed module db, whose functions the identifier walk does not enter.
  for (const char* expected : {"frmMain", "grdOrders", "efName", "onLoad", "init", "Helper", "innerFn", "db", "ui",
                               "query", "hidden", "ext"})
    EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end()) << expected;
  // Of the two modules called main, one appears as "ui" and the other, having no prefix, adds its
  // functions but no name of its own.
  EXPECT_EQ(std::find(words.begin(), words.end(), "main"), words.end()) << "a module is named by its prefix";
  formcode->SetCodeEditor(nullptr);
}

// The editor colours its whole text again for every new set, so a restyle
// that finds the same names gives it nothing; a new function or another
// editor gets the set.
TEST_F(NameKeywords, AreGivenAgainOnlyWhenTheNamesChanged) {
  Open("");
  ScriptNode* formcode = Script(u"formcode");
  RecordingEditor editor;
  formcode->SetCodeEditor(&editor);
  auto restyle = [&] {
    EventRecord record(nullptr, String(u"BeforeStyle"), Var(), 0);
    formcode->OnEvent(record);
  };
  restyle();
  ASSERT_EQ(editor.keywordSets2, 1);
  // Forces the functions to be read again though the text is unchanged, so the sets must be
  // compared by their names and not by whether a rescan took place.
  formcode->MarkFunctionsStale();
  restyle();
  EXPECT_EQ(editor.keywordSets2, 1) << "the same names";
  formcode->AppendCode(String(u"\nfunction addedLater() {}"));
  restyle();
  EXPECT_EQ(editor.keywordSets2, 2);
  // The count alone would also rise if the old set were given twice, so the new name is looked for
  // too.
  EXPECT_NE(std::find(editor.keywords2.begin(), editor.keywords2.end(), String(u"addedLater")),
            editor.keywords2.end());
  RecordingEditor other;
  formcode->SetCodeEditor(&other);
  // The names are the same as at the last restyle, yet this editor never had them: what was given
  // before must not be remembered across a change of editor.
  restyle();
  EXPECT_EQ(other.keywordSets2, 1) << "a new editor starts without the set";
  formcode->SetCodeEditor(nullptr);
}

}  // namespace
