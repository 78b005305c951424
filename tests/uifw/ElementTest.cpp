// The element tree built from a document under the script engine: children
// and behaviours, the script members, events and their design-mode silence,
// removal and re-insertion.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "UiTestTypes.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Both factories ignore their arguments and return a bare object. Names, units and children from
// the document are therefore applied after construction, by the code that builds the instance.
Object* BoxNew(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TestBox(); }
Object* FormNew(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TestForm(); }

}  // namespace

// Connects the constructor member of each test type to its factory. The type names must match the
// tags in Doc, or the document could not produce these elements.
DT_NATIVE_BEGIN(UiTestTypes)
  DT_NATIVE(u"uitest-Box", u"~ctor", BoxNew);
  DT_NATIVE(u"uitest-Form", u"~ctor", FormNew);
DT_NATIVE_END(UiTestTypes)

namespace {

// The details here feed particular tests: "a" has an X, which takes it out of the flow, and a
// PersistState; "b" has an empty Page and CustomAdjust; NotAType has to be passed over. Changing
// the order or the attributes breaks expectations further down.
const char* const Doc = R"(<?xml version="1.0"?>
<uitest-Form Name="frm" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00001">
  <sys-Behavior Name="bhv" Type="native" Event="Changed" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00002"/>
  <app-ScriptModule Name="code" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00003">var seen = "";</app-ScriptModule>
  <uitest-Box Name="a" X="5" Width="30%" PersistState="1" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00004"/>
  <NotAType Name="skipped" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00005"/>
  <uitest-Box Name="b" Page="" CustomAdjust="1" GUID="E1E0E1E0E1E0E1E0E1E0E1E0E1E00006"/>
</uitest-Form>)";

// Keeps the arguments of each event it receives, so a test can count deliveries and inspect them
// later. Collectors live on the stack and are registered by address, so a test removes them before
// it ends.
struct Collector : EventListener {
  std::vector<Var> args;
  void OnEvent(EventRecord& r) override { args.push_back(r.GetArgs()); }
};

class ElementTree : public testing::Test {
protected:
  // Builds from the bottom up: events, repository, types and script engine come before the
  // document, because creating the elements needs all of them. A failed ASSERT here makes the
  // framework skip the test body, but TearDown still runs.
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    std::ifstream file(MORVANE_TEST_DATA "/uifw/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto root = ReadHiveXml(text.str(), "uifw", &error);
    ASSERT_TRUE(root) << error;
    // The type information comes from the test's own XML file, since the uitest types have to be
    // known before the document can name them.
    ASSERT_TRUE(InitTypeInfoFromTree(root));
    ASSERT_TRUE(InitScriptEngine()) << Utf8(Status::GetErrorText());
    GetScriptEngine()->SetNoBreakOnError(true);
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(Doc, strlen(Doc)));
    uint32_t result = 0;
    Ref<NodeId> node = Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr);
    ASSERT_TRUE(node);
    Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
    Ref<TestBox> box;
    ASSERT_TRUE(made.CastTo(box)) << Utf8(Status::GetErrorText());
    // The cast above only proves a TestBox. Going on to TestForm is valid because the root tag is
    // uitest-Form, whose factory creates a TestForm.
    form = static_cast<TestForm*>(box.Get());
  }
  void TearDown() override {
    // The fixture's reference goes first, while the script engine that holds the elements' engine
    // objects still exists.
    form.Release();
    TermScriptEngine();
    TermTypeInfo();
    // Events still waiting are delivered before the repository and the event system shut down, so
    // none is left over for the next test.
    DispatchQueuedEvents();
    Repository::Term();
    TermEvents();
    Status::ClearError();
  }
  // Reports a script error with its text but carries on and returns whatever result holds. An
  // ASSERT is not possible here because the function returns a value.
  Var Eval(const char* text) {
    Var result;
    EXPECT_TRUE(GetScriptEngine()->Evaluate(String::FromUtf8(text), "test", 1, &result))
        << text << ": " << Utf8(GetScriptEngine()->GetErrorRecord()->description);
    return result;
  }
  std::string Text(const char* script) { return Utf8(Eval(script).GetStringW()); }
  Ref<TestForm> form;
};

TEST_F(ElementTree, ADocumentGivesItsElementChildrenInOrderAndItsBehaviour) {
  // The form has five child nodes, but the behaviour, the script module and the unknown type do
  // not count as element children.
  ASSERT_EQ(form->GetChildCount(), 2);
  EXPECT_EQ(Utf8(form->GetChild(0)->GetName()), "a");
  EXPECT_EQ(Utf8(form->GetChild(1)->GetName()), "b");
  EXPECT_EQ(form->GetChild(0)->GetNextSibling(), form->GetChild(1));
  EXPECT_EQ(form->GetChild(1)->GetPrevSibling(), form->GetChild(0));
  EXPECT_EQ(form->GetBehaviorCount(), 1);
  EXPECT_EQ(form->GetChild(0)->GetForm(false).Get(), form.Get());
  // An empty Page still marks the element as having a page.
  EXPECT_TRUE(form->GetChild(1)->GetElementFlags() & ElementHasPage);
  EXPECT_TRUE(form->GetChild(1)->GetElementFlags() & ElementCustomAdjust);
  EXPECT_FALSE(form->GetChild(0)->GetElementFlags() & (ElementHasPage | ElementCustomAdjust));
}

TEST_F(ElementTree, AFormsOwnEventNamesItAsBothSourceElementAndSourceForm) {
  Collector c;
  form->AddListener(&c, u"Resized", false);
  form->FireEvent(u"Resized", Var(), false, false);
  // Fired events can wait in the queue, so it is emptied before anything is counted.
  DispatchQueuedEvents();
  ASSERT_EQ(c.args.size(), 1u);  // the form is one target, not two
  EXPECT_EQ(c.args[0].GetElementObject(u"SourceElement").Get(), form.Get());
  EXPECT_EQ(c.args[0].GetElementObject(u"SourceForm").Get(), form.Get());
  EXPECT_EQ(Utf8(c.args[0].GetElementStringW(u"Source", u"")), "frm");
  form->RemoveListener(&c, u"Resized");
}

TEST_F(ElementTree, ScriptsFindElementsAndReadTheirUnits) {
  // The element is called "b", so finding it as 'B' shows that names are compared without regard
  // to case.
  EXPECT_EQ(Text("frm.findElement('B').name"), "b");
  EXPECT_EQ(Text("frm.child('b').name"), "b");
  EXPECT_EQ(Text("typeof frm.a.child('b')"), "undefined");  // no name index: the subtree only
  EXPECT_EQ(Text("typeof frm.findElement('nobody')"), "undefined");
  // A bare number in the document is read as pixels, so X="5" comes back as "5px", while a
  // percentage keeps its unit.
  EXPECT_EQ(Text("frm.a.x + '|' + frm.a.width"), "5px|30%");
  // Unset units differ: x reads as an empty text, which leaves just the brackets, while width is
  // undefined.
  EXPECT_EQ(Text("'[' + frm.b.x + ']' + typeof frm.b.width"), "[]undefined");
  Eval("frm.b.width = '12pt'; frm.b.xActual = 10;");
  EXPECT_EQ(Text("frm.b.width"), "12pt");
  auto* b = static_cast<TestBox*>(form->GetChild(1));
  EXPECT_EQ(b->rect.left, 10);
  EXPECT_EQ(b->rect.right, -1);  // the other edges kept
  EXPECT_TRUE(form->GetElementFlags() & ElementNeedsLayout);
}

TEST_F(ElementTree, AnUnnamedElementsChangedCarriesSourceElementAndNoSource) {
  // Created directly and not from the document, so it has no name. The null in the insertion below
  // means that it goes to the end.
  Ref<TestBox> unnamed(DT_NEW TestBox());
  ASSERT_TRUE(form->ChildInsert(unnamed.Get(), nullptr, false));
  Collector c;
  unnamed->AddListener(&c, u"Changed", false);
  unnamed->SetDirty(true);
  unnamed->SetDirty(true);  // no change: nothing fired
  DispatchQueuedEvents();
  ASSERT_EQ(c.args.size(), 1u);
  EXPECT_FALSE(c.args[0].HasElement(u"Source"));
  EXPECT_EQ(c.args[0].GetElementObject(u"SourceElement").Get(), unnamed.Get());
  EXPECT_EQ(c.args[0].GetElementObject(u"SourceForm").Get(), form.Get());
  Collector named;
  form->GetChild(0)->AddListener(&named, u"Changed", false);
  form->GetChild(0)->SetDirty(true);
  DispatchQueuedEvents();
  ASSERT_EQ(named.args.size(), 1u);
  EXPECT_EQ(Utf8(named.args[0].GetElementStringW(u"Source", u"")), "a");
  form->GetChild(0)->RemoveListener(&named, u"Changed");
  unnamed->RemoveListener(&c, u"Changed");
}

TEST_F(ElementTree, ADesignModeHalSilencesEveryEvent) {
  Repository::Init();
  Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(nullptr));
  hal->SetDesignMode(true);
  // Only the form is given the HAL, yet the child "a" must fall silent too, so the setting has to
  // reach it through its form.
  form->hal = hal;
  Collector c;
  Element* a = form->GetChild(0);
  // An empty event name subscribes to every event, so Changed and Clicked would both be collected
  // if they got through.
  a->AddListener(&c, u"", false);
  form->AddListener(&c, u"", false);
  a->SetDirty(true);
  a->FireEvent(u"Clicked", Var(), true, true);
  DispatchQueuedEvents();
  EXPECT_TRUE(c.args.empty());
  hal->SetDesignMode(false);
  // The dirty flag was really set during the silence, so clearing it is a change and fires again.
  a->SetDirty(false);
  DispatchQueuedEvents();
  EXPECT_EQ(c.args.size(), 2u);  // the element, then its form
  a->RemoveListener(&c, u"");
  form->RemoveListener(&c, u"");
}

TEST_F(ElementTree, RemovingUnbindsAndReinsertingBindsANewEngineObject) {
  // This reference keeps the element alive after the script removes it from the form, so that it
  // can be examined and inserted again.
  Ref<Element> a(form->GetChild(0));
  EXPECT_TRUE(a->GetEngineObject());
  Eval("frm.a.remove();");
  EXPECT_EQ(form->GetChildCount(), 1);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(form->GetChild(0)->GetPrevSibling(), nullptr);
  // The old engine object has to be collected before the index is checked; only then is the
  // element's table entry given up and the index back at 0.
  GetScriptEngine()->MaybeCollectGarbage(true);
  EXPECT_EQ(a->GetTableIndex(), 0);
  EXPECT_EQ(Text("typeof frm.a"), "undefined");
  // Inserting at the front puts "a" before "b" again, which the last check relies on.
  ASSERT_TRUE(form->InsertFirst(a.Get(), false));
  EXPECT_TRUE(a->GetEngineObject());
  EXPECT_NE(a->GetTableIndex(), 0);
  EXPECT_EQ(Text("frm.a.name"), "a");
  EXPECT_EQ(form->GetChild(0), a.Get());
}

// A finalised engine object must not stay recorded as the parent of the
// children bound under it: nothing may later read from it or delete a name
// from it. Children of an unbound middle element were bound under the same
// object and forget it too; a child bound elsewhere keeps its own parent.
TEST_F(ElementTree, FinalisingAnElementsEngineObjectClearsItAsItsChildrensParent) {
  Element* a = form->GetChild(0);
  JSObject* own = form->GetEngineObject();
  ASSERT_TRUE(own);
  ASSERT_EQ(a->GetParentEngineObject(), own);
  Ref<TestBox> middle(DT_NEW TestBox()), inner(DT_NEW TestBox()), elsewhere(DT_NEW TestBox());
  // Must be set before the insertion, because joining the form is what binds elements. The middle
  // element then gets no engine object, and its child is bound directly under the form's.
  middle->SetElementFlags(ElementUnbound, 0);
  inner->SetName(String(u"inner"));
  elsewhere->SetName(String(u"deeper"));
  ASSERT_TRUE(middle->ChildInsert(inner.Get(), nullptr, false));
  ASSERT_TRUE(form->ChildInsert(middle.Get(), nullptr, false));
  // The counterexample: "a" has an engine object of its own, so this element is bound under that
  // one and must not be affected below.
  ASSERT_TRUE(a->ChildInsert(elsewhere.Get(), nullptr, false));
  ASSERT_FALSE(middle->GetEngineObject());
  ASSERT_EQ(inner->GetParentEngineObject(), own);
  ASSERT_EQ(elsewhere->GetParentEngineObject(), a->GetEngineObject());

  // Called directly, without a garbage collection. The engine object itself stays alive, which is
  // why scripts can still reach frm.a afterwards.
  form->BeforeFinalize();
  EXPECT_EQ(a->GetParentEngineObject(), nullptr);
  EXPECT_EQ(form->GetChild(1)->GetParentEngineObject(), nullptr);
  // The middle element has no engine object but does record a parent, and that record must be
  // cleared as well.
  EXPECT_EQ(middle->GetParentEngineObject(), nullptr);
  EXPECT_EQ(inner->GetParentEngineObject(), nullptr);
  EXPECT_EQ(elsewhere->GetParentEngineObject(), a->GetEngineObject());
  // The element's own binding and its children's engine objects stay.
  EXPECT_EQ(form->GetEngineObject(), own);
  EXPECT_TRUE(a->GetEngineObject());
  EXPECT_EQ(Text("frm.a.name"), "a");
  // Removing a child whose parent is forgotten touches no parent object.
  form->ChildRemove(middle.Get(), false);
  EXPECT_EQ(inner->GetParentEngineObject(), nullptr);
}

TEST_F(ElementTree, TypedFindersAnswerOnlyElementsOfTheirClass) {
  EXPECT_TRUE(form->FindTyped(u"b", u"TestBox"));
  // An element named "b" exists but is not a grid, so the class check alone rejects it. The next
  // line fails on the name instead.
  EXPECT_FALSE(form->FindGrid(u"b"));
  EXPECT_FALSE(form->FindListBox(u"nobody"));
  std::vector<Ref<Element>> all;
  // With no name and no class given, everything matches, including the form the search starts
  // from.
  EXPECT_TRUE(form->FindAll(nullptr, nullptr, 0, all, -1));
  EXPECT_EQ(all.size(), 3u);  // the form and its two children, in pre-order
  EXPECT_EQ(all[1].Get(), form->GetChild(0));
}

TEST_F(ElementTree, PersistedStateIsSavedInOneBatchAndLoadedWhenBuilt) {
  // Static so that the lambdas below can use them without a capture.
  static int begins = 0, ends = 0;
  Element::SetStateBatchHooks([] { ++begins; }, [] { ++ends; });
  auto* a = static_cast<TestBox*>(form->GetChild(0));
  auto* b = static_cast<TestBox*>(form->GetChild(1));
  EXPECT_EQ(a->loads, 1);  // built from the document
  // True saves the whole tree inside a single begin and end pair; false, further down, stops at
  // the form and leaves the count of "a" at 1.
  form->SaveStateTree(true);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(a->saves, 1);
  EXPECT_EQ(b->saves, 0);  // no PersistState
  form->SaveStateTree(false);
  EXPECT_EQ(a->saves, 1);  // the form alone
  // The hooks belong to the class and not to one element, so they would stay in force for later
  // tests.
  Element::SetStateBatchHooks(nullptr, nullptr);
}

TEST_F(ElementTree, InsertingBeforeAnElementThatIsNoChildAppends) {
  Ref<TestBox> stranger(DT_NEW TestBox()), c(DT_NEW TestBox());
  // The reference element has no parent. The call still succeeds, and the new element lands at
  // index 2, behind "a" and "b".
  ASSERT_TRUE(form->ChildInsert(c.Get(), stranger.Get(), false));
  EXPECT_EQ(form->GetChild(2), c.Get());
  EXPECT_EQ(c->GetPrevSibling(), form->GetChild(1));
}

TEST_F(ElementTree, FlowSiblingsSkipPlacedSelfAdjustedTopLevelAndWhenAskedOutOfLayoutElements) {
  // Children after "a" and "b" (both out of the flow: X given, custom adjust).
  struct Case { const char* what; uint32_t flags; bool placed; bool inFlow; bool inFlowCountingOutOfLayout; };
  // The last two columns are the expected results of IsFlowChild() and IsFlowChild(false). They
  // differ only for the out-of-layout row, which counts as flowing once such elements are allowed.
  const Case cases[] = {
      {"plain", 0, false, true, true},
      {"Y given", 0, true, false, false},
      {"out of layout", ElementOutOfLayout, false, false, true},
      {"custom adjust", ElementCustomAdjust, false, false, false},
      {"top-level", ElementTopLevel, false, false, false},
  };
  for (const Case& c : cases) {
    // Every round uses new elements and removes them at its end, so flags and positions do not
    // carry over and "a" and "b" are again the only children.
    Ref<TestBox> first(DT_NEW TestBox()), middle(DT_NEW TestBox()), last(DT_NEW TestBox());
    ASSERT_TRUE(form->ChildInsert(first.Get(), nullptr, false));
    ASSERT_TRUE(form->ChildInsert(middle.Get(), nullptr, false));
    ASSERT_TRUE(form->ChildInsert(last.Get(), nullptr, false));
    middle->SetElementFlags(c.flags, 0);
    if (c.placed) middle->Y().SetPixels(3);
    EXPECT_EQ(middle->IsFlowChild(), c.inFlow) << c.what;
    EXPECT_EQ(middle->IsFlowChild(false), c.inFlowCountingOutOfLayout) << c.what;
    // When the middle element is skipped, its neighbours must find each other. For "out of
    // layout", last finds first here, but finds middle when it asks with false below.
    Element* expectAfter = c.inFlow ? middle.Get() : first.Get();
    Element* expectBefore = c.inFlow ? middle.Get() : last.Get();
    EXPECT_EQ(last->GetPrevFlowSibling(true), expectAfter) << c.what;
    EXPECT_EQ(first->GetNextFlowSibling(true), expectBefore) << c.what;
    Element* loose = c.inFlowCountingOutOfLayout ? middle.Get() : first.Get();
    EXPECT_EQ(last->GetPrevFlowSibling(false), loose) << c.what;
    // "a" has X, "b" adjusts itself: nothing flows before the first.
    EXPECT_EQ(first->GetPrevFlowSibling(true), nullptr) << c.what;
    for (TestBox* e : {first.Get(), middle.Get(), last.Get()}) form->ChildRemove(e, false);
  }
}

TEST_F(ElementTree, NotificationsStopBeforeABoundaryAndAfterATopLevelElement) {
  // Counts the notifications that arrive at each level, which shows how far up the tree a change
  // is reported.
  struct Counting : TestBox {
    int added = 0, removed = 0;
    void DescendantAdded(Element*) override { ++added; }
    void DescendantRemoved(Element*) override { ++removed; }
  };
  Ref<Counting> outer(DT_NEW Counting()), boundary(DT_NEW Counting()), inner(DT_NEW Counting());
  outer->ChildInsert(boundary.Get(), nullptr, false);
  boundary->ChildInsert(inner.Get(), nullptr, false);
  boundary->SetElementFlags(ElementBoundary, 0);
  // Putting the tree together may already have raised the counters, so they start again from zero.
  outer->added = boundary->added = inner->added = 0;
  Ref<TestBox> leaf(DT_NEW TestBox());
  inner->ChildInsert(leaf.Get(), nullptr, false);
  // The report climbs from the parent of the new leaf. It stops before the boundary, so neither
  // that element nor the one above hears of it.
  EXPECT_EQ(inner->added, 1);
  EXPECT_EQ(boundary->added, 0);
  EXPECT_EQ(outer->added, 0);
  // The first argument sets flags and the second clears them, so this swaps the boundary for a
  // top-level element.
  boundary->SetElementFlags(ElementTopLevel, ElementBoundary);
  inner->ChildRemove(leaf.Get(), false);
  EXPECT_EQ(inner->removed, 1);
  // Unlike a boundary, a top-level element still receives the report itself; only the elements
  // above it do not.
  EXPECT_EQ(boundary->removed, 1);
  EXPECT_EQ(outer->removed, 0);
}

TEST_F(ElementTree, ReinsertingAnElementThatStillHasAParentIsFatal) {
  Element* a = form->GetChild(0);
  Ref<TestBox> other(DT_NEW TestBox());
  // The statement runs in a child process, so the fixture's own tree is untouched and TearDown
  // works as usual. The empty pattern accepts any message.
  EXPECT_DEATH(other->ChildInsert(a, nullptr, false), "");
}

}  // namespace
