// Type information built from a type-library tree and from its compiled
// block: resolution, hooks, rules, argument checks, creation and dispatch,
// and that both forms give the same answers except where they are documented
// to differ.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/DT_Status.h"
#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"
#include "HiveBuild.h"

namespace {

// Starts type information from one library, as a node tree or as a compiled block, and checks
// lookups, object creation and native calls against it. The script classes copy the library's
// inheritance chain, and the DT_NATIVE block ties hooks, constructors and accessors to its type
// names. Hooks write to one shared log, from which their order is read. Type information is global
// to the program, so a test has to start it before it looks anything up and end it before the
// other form starts; TypeInfoForms does this around its tests, while the later tests do it
// themselves.
std::vector<std::string>& HookLog() {
  static std::vector<std::string> log;
  return log;
}

// Script classes of the fixture library.
class TestRepNode : public DispatchObject {
  DT_OBJECT(TestRepNode, DispatchObject)
  DT_SCRIPT_TYPE("trep-RepositoryNode", DispatchObject)
};
// This level has no init hook, so the hook chain must step over it and still reach the root type.
class TestScriptObject : public TestRepNode {
  DT_OBJECT(TestScriptObject, TestRepNode)
  DT_SCRIPT_TYPE("tsys-ScriptObject", TestRepNode)
};
// Holds what the native functions below write, so a test can see from the object whether a native
// ran and what it was given.
class TestElement : public TestScriptObject {
  DT_OBJECT(TestElement, TestScriptObject)
  DT_SCRIPT_TYPE("tui-Element", TestScriptObject)
public:
  String text;
  Var lastNamed, lastFurther;
  // Counts calls of Move, so 0 after a refused call shows that the native was not reached.
  int moves = 0;
};
class TestWindow : public TestElement {
  DT_OBJECT(TestWindow, TestElement)
  DT_SCRIPT_TYPE("tui-Window", TestElement)
};
class TestGrid : public TestWindow {
  DT_OBJECT(TestGrid, TestWindow)
  DT_SCRIPT_TYPE("tui-Grid", TestWindow)
};

bool InitRep(void*, AttributeSet*, NodeId*) { HookLog().push_back("trep-RepositoryNode"); return true; }
bool InitElement(void*, AttributeSet*, NodeId*) { HookLog().push_back("tui-Element"); return true; }
bool InitWindow(void*, AttributeSet*, NodeId*) { HookLog().push_back("tui-Window"); return true; }
bool InitGrid(void*, AttributeSet*, NodeId*) { HookLog().push_back("tui-Grid"); return true; }
// The prefix tells this entry from the one InitElement writes for the same type.
bool PInitElement(void*) { HookLog().push_back("pinit tui-Element"); return true; }
// Hands out a new object and ignores its arguments; the tests hold the result in a Ref.
Object* NewWindow(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TestWindow(); }
Object* NewGrid(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TestGrid(); }
// The object arrives as void*, so the cast depends on the TestElement part lying at the start of a
// TestWindow or TestGrid. Single inheritance gives that; another base class put first would break
// it.
void GetText(void* self, Var& out) { out.SetStringW(static_cast<TestElement*>(self)->text); }
void PutText(void* self, const Var& in) { static_cast<TestElement*>(self)->text = in.GetStringW(); }
// Serves both move and log. It leaves the result untouched and only keeps the two argument sets
// for the test to inspect.
void Move(void* self, Var& named, Var& further, Var&) {
  auto* element = static_cast<TestElement*>(self);
  ++element->moves;
  element->lastNamed = named;
  element->lastFurther = further;
}

// Natives are registered under the type that introduces them. Nothing here gives tui-Grid a text
// getter or tui-AnyWindow a constructor, so the tests that use these depend on the search along
// the base chain.
DT_NATIVE_BEGIN(TypeInfoFixture)
  DT_NATIVE(u"trep-RepositoryNode", u"~init", InitRep);
  DT_NATIVE(u"tui-Element", u"~init", InitElement);
  DT_NATIVE(u"tui-Element", u"~pinit", PInitElement);
  DT_NATIVE(u"tui-Window", u"~init", InitWindow);
  DT_NATIVE(u"tui-Grid", u"~init", InitGrid);
  DT_NATIVE(u"tui-Window", u"~ctor", NewWindow);
  DT_NATIVE(u"tui-Grid", u"~ctor", NewGrid);
  DT_NATIVE(u"tui-Element", u"text-~get", GetText);
  DT_NATIVE(u"tui-Element", u"text-~put", PutText);
  DT_NATIVE(u"tui-Element", u"move", Move);
  DT_NATIVE(u"tui-Element", u"log", Move);
DT_NATIVE_END(TypeInfoFixture)

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// The fixture library, or the library file named.
std::shared_ptr<HiveTreeNode> Library(const char* path = MORVANE_TEST_DATA "/types/typelib_fixture.xml") {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  auto root = ReadHiveXml(text.str(), "fixture", &error);
  // Does not stop the function: a failed read is reported here and the null goes back to the
  // caller, who checks it.
  EXPECT_TRUE(root) << error;
  return root;
}

enum Form { NodeBuilt, Compiled };

// Starts type information from the fixture in one form or the other.
class TypeInfoForms : public ::testing::TestWithParam<Form> {
protected:
  // Both forms start from the same library, so a different answer comes from the form and not from
  // the data.
  void SetUp() override {
    auto library = Library();
    ASSERT_TRUE(library);
    if (GetParam() == NodeBuilt) {
      ASSERT_TRUE(InitTypeInfoFromTree(library));
    } else {
      std::string error;
      ASSERT_TRUE(WriteTypeInfoBlock(*library, block, &error)) << error;
      // The block is a member and not a local, so its bytes stay in place until TearDown has ended
      // type information.
      ASSERT_TRUE(InitTypeInfoFromBlock(block.data(), block.size()));
    }
    // The log outlives a single test, so it is emptied here; otherwise entries of an earlier test
    // would come first.
    HookLog().clear();
  }
  // Runs after a failed test body too, so the next test does not find type information already
  // started.
  void TearDown() override { TermTypeInfo(); }
  Ref<InterfaceTI> Iface(const char16_t* name) { return FindInterfaceTI(nullptr, name); }
  // The interface must exist, since its Ref is used without a check; the method itself may be
  // missing and is then null.
  Ref<MethodTI> Method(const char16_t* iface, const char16_t* name) { return Iface(iface)->FindMethod(name); }
  std::vector<uint8_t> block;
};

TEST_P(TypeInfoForms, InitHooksRunBaseFirst) {
  Ref<Object> grid = CreateInstanceByType(nullptr, u"tui-Grid", Var(), nullptr);
  ASSERT_TRUE(grid);
  EXPECT_TRUE(grid->IsKindOf(u"TestGrid"));
  // The four init hooks run from the root type down, so a derived hook finds its base part set up.
  // The pinit hook of tui-Element runs after all of them, even after tui-Grid's init.
  std::vector<std::string> expected = {"trep-RepositoryNode", "tui-Element", "tui-Window", "tui-Grid",
                                       "pinit tui-Element"};
  EXPECT_EQ(HookLog(), expected);
}

TEST_P(TypeInfoForms, AGeneralisedTypeIsMadeByItsBaseAndKeepsItsOwnType) {
  // No constructor is registered for tui-AnyWindow; the one of tui-Window is used.
  Ref<Object> object = CreateInstanceByType(nullptr, u"tui-AnyWindow", Var(), nullptr);
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->IsKindOf(u"TestWindow"));
  EXPECT_FALSE(object->IsKindOf(u"TestGrid"));
  // The C++ class is TestWindow, whose own script type is tui-Window, so the answer has to come
  // from the type asked for at creation and not from the class.
  Ref<InterfaceTI> ti = GetInterfaceTI(static_cast<DispatchObject*>(object.Get()));
  ASSERT_TRUE(ti);
  EXPECT_EQ(Utf8(ti->GetFullName()), "tui-AnyWindow");
  // A type without a constructor anywhere makes nothing; an unknown type neither.
  EXPECT_FALSE(CreateInstanceByType(nullptr, u"tui-Font", Var(), nullptr));
  EXPECT_FALSE(CreateInstanceByType(nullptr, u"tui-Nothing", Var(), nullptr));
}

TEST_P(TypeInfoForms, ArgumentCountsAreCheckedBeforeTheNativeRuns) {
  Ref<Object> object = CreateInstanceByType(nullptr, u"tui-Grid", Var(), nullptr);
  // This pointer does not own the object; it stays good only while the Ref above holds it.
  auto* grid = static_cast<TestGrid*>(object.Get());
  Ref<MethodTI> move = Method(u"tui-Grid", u"move");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->GetArgCount(), 3);
  EXPECT_EQ(move->GetRequiredArgCount(), 2);

  Var values[5];
  // Five values, 10 to 14, are more than the largest count passed below, so no case reads beyond
  // the array.
  for (int i = 0; i < 5; ++i)
    values[i].SetInt32(10 + i);
  struct Case {
    int given;
    const char* id;
    const char* text;
  } cases[] = {
      {0, "DT_ERR_JS_TOO_FEW_ARGS", "expects at least 2 arg(s), you passed 0"},
      {1, "DT_ERR_JS_TOO_FEW_ARGS", "expects at least 2 arg(s), you passed 1"},
      {4, "DT_ERR_JS_TOO_MANY_ARGS", "expects at most 3 arg(s), you passed 4"},
  };
  // The type named is the method's owner: node-built, the inherited copy belongs to
  // the interface it was reached through; compiled, to the interface that declares it.
  std::string owner = GetParam() == NodeBuilt ? "Function 'Grid.move' " : "Function 'Element.move' ";
  for (const auto& c : cases) {
    // The error state is shared, so it is cleared for each case; the id and text read below must
    // come from this call.
    Status::ClearError();
    Var named, further, result;
    EXPECT_FALSE(move->Invoke(c.given, values, named, further));
    EXPECT_EQ(Utf8(Status::GetErrorId()), c.id);
    EXPECT_EQ(Utf8(Status::GetErrorText()), owner + c.text);
    EXPECT_EQ(Status::GetErrorValue(), 1);
    // A refused call must not leave half-bound arguments behind.
    EXPECT_EQ(named.GetType(), VarTypeUninit);
  }
  // Invoke checks and binds the arguments but does not run the native; that takes the separate
  // CallNative below.
  EXPECT_EQ(grid->moves, 0);
  Status::ClearError();

  // Two values: the third (required, not given positionally) takes its missing default.
  Var named, further, result;
  ASSERT_TRUE(move->Invoke(2, values, named, further));
  move->CallNative(grid, named, further, result);
  EXPECT_EQ(grid->moves, 1);
  // Values are bound by position: 10 goes to x and 11 to y, although y is the optional one. The
  // count of 2 passes because just the number is compared with the required count, not which
  // arguments were given.
  EXPECT_EQ(grid->lastNamed.GetElementInt32(u"x", -1), 10);
  EXPECT_EQ(grid->lastNamed.GetElementInt32(u"y", -1), 11);
  // The element is present though it has no value, so a native can ask for a declared argument by
  // name and find an entry.
  EXPECT_TRUE(grid->lastNamed.HasElement(u"repaint"));
  EXPECT_EQ(grid->lastNamed[u"repaint"].GetType(), VarTypeUninit);
}

TEST_P(TypeInfoForms, DefaultsAndVariableArguments) {
  Var values[5];
  for (int i = 0; i < 5; ++i)
    values[i].SetInt32(i);
  Var named, further;
  Ref<MethodTI> log = Method(u"tui-Element", u"log");
  ASSERT_TRUE(log->Invoke(5, values, named, further));
  // The method declares two arguments: of the values 0 to 4, the first two are bound by name and
  // 2, 3 and 4 go to further, so further[2] is 4.
  EXPECT_EQ(named.GetValueCount(), 2);
  EXPECT_EQ(further.GetValueCount(), 3);
  EXPECT_EQ(further[2].GetInt32(), 4);
  ASSERT_TRUE(log->Invoke(1, values, named, further));
  EXPECT_EQ(named[u"second"].GetType(), VarTypeStringW);  // a default is its text
  EXPECT_EQ(Utf8(named[u"second"].GetStringW()), "true");
  // The same variable held three values from the call before, so Invoke has to reset it when
  // nothing is left over.
  EXPECT_EQ(further.GetType(), VarTypeUninit);

  Ref<MethodTI> quit;
  // quit belongs to a namespace and not to an interface, so it is looked up by its qualified name
  // and cast to a method.
  FindTypeInfo(nullptr, u"tapp-quit", IdentifierMethod, true).CastTo(quit);
  ASSERT_TRUE(quit);
  ASSERT_TRUE(quit->Invoke(0, values, named, further));
  EXPECT_EQ(Utf8(named[u"code"].GetStringW()), "0");
}

TEST_P(TypeInfoForms, PropertiesDispatchThroughTheBaseNatives) {
  Ref<Object> object = CreateInstanceByType(nullptr, u"tui-Grid", Var(), nullptr);
  auto* grid = static_cast<TestGrid*>(object.Get());
  Var value;
  value.SetStringW(u"hello");
  // Grid redeclares TEXT; its getter and setter are found under tui-Element.
  const char16_t* name = GetParam() == NodeBuilt ? u"text" : u"TEXT";
  // The path runs from the name to Grid's property and on to PutText, registered under
  // tui-Element, which writes to the field checked next.
  EXPECT_TRUE(grid->SetProperty(name, value));
  EXPECT_EQ(Utf8(grid->text), "hello");
  Var out;
  EXPECT_TRUE(grid->GetProperty(name, out));
  EXPECT_EQ(Utf8(out.GetStringW()), "hello");
  EXPECT_EQ(Utf8(grid->GetPropertyString(name)), "hello");

  // A value is put in first, so the next check shows that a failed read clears it and does not
  // leave the old content.
  out.SetInt32(5);
  EXPECT_FALSE(grid->GetProperty(u"nothing", out));
  EXPECT_EQ(out.GetType(), VarTypeUninit);
  EXPECT_FALSE(grid->SetProperty(u"move", value));  // a method is not a property
  // A declared property without natives reads as nothing.
  EXPECT_TRUE(grid->GetProperty(u"selectedRow", out));
  EXPECT_EQ(out.GetType(), VarTypeUninit);
}

TEST_P(TypeInfoForms, MembersHooksAndFlags) {
  Ref<InterfaceTI> grid = Iface(u"tui-Grid");
  ASSERT_TRUE(grid);
  EXPECT_TRUE(grid->IsDerivedFrom(u"TREP-repositorynode"));
  EXPECT_FALSE(grid->IsDerivedFrom(u"tui-Form"));
  EXPECT_EQ(Utf8(grid->GetPrefix()), "grid");
  // Hooks are gathered along the whole base chain: tui-Grid, tui-Window, tui-Element and
  // trep-RepositoryNode give four.
  EXPECT_EQ(grid->GetHooks(NativeKindInit).size(), 4u);
  EXPECT_EQ(grid->GetHooks(NativeKindPInit).size(), 1u);
  EXPECT_TRUE(Iface(u"tui-Window")->IsNewable());
  EXPECT_TRUE(Iface(u"tui-Form")->HasChildNameScope());
  EXPECT_TRUE(Iface(u"tui-Element")->CanDesign());
  // The count is one past the last valid index and answers null, so a loop that overruns by one
  // gets no member.
  EXPECT_EQ(grid->GetMember(grid->GetMemberCount()).Get(), nullptr);
  Ref<EventTI> clicked = grid->FindEvent(u"Clicked");
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->GetArgCount(), 1);
  // Events have an index of their own: Clicked is event 0 wherever it stands among the members,
  // and index 1 is already past the end.
  EXPECT_EQ(grid->GetEvent(0).Get(), clicked.Get());
  EXPECT_FALSE(grid->GetEvent(1));

  Ref<InstanceTI> owner, tools;
  FindTypeInfo(nullptr, u"tui-Form-owner", IdentifierInstance, true).CastTo(owner);
  FindTypeInfo(nullptr, u"tui-Form-tools", IdentifierInstance, true).CastTo(tools);
  ASSERT_TRUE(owner && tools);
  EXPECT_TRUE(owner->IsLazyLoad());
  EXPECT_FALSE(tools->IsLazyLoad());
  // The target may name a namespace instead of an interface; its text is kept as written.
  EXPECT_EQ(Utf8(tools->GetTarget()), "tui");

  Ref<PropertyTI> font;
  Iface(u"tui-Element")->FindMember(u"font").CastTo(font);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->IsReadOnly() && font->IsPropertyHidden() && font->IsRuntimeOnly());
  EXPECT_FALSE(font->IsStringType());
  Ref<PropertyTI> text;
  Iface(u"tui-Element")->FindMember(u"text").CastTo(text);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->IsStringType());
  EXPECT_EQ(Utf8(text->GetCategory()), "Appearance");
  Ref<PropertyTI> align;
  Iface(u"tui-Element")->FindMember(u"align").CastTo(align);
  ASSERT_TRUE(align && align->GetEnum());
  EXPECT_EQ(Utf8(align->GetEnum()->GetFullName()), "tui-TextAlign");
  // Three constants have the indices 0 to 2, so 3 answers null.
  EXPECT_EQ(align->GetEnum()->GetConstantCount(), 3);
  EXPECT_FALSE(align->GetEnum()->GetConstant(3));

  // Constant values take their declared types.
  Var three = GetConstantValue(nullptr, u"tapp-CallingConvention-ConvCDECL", Var());
  // The two forms name the constant differently: the tree puts it directly under the namespace,
  // the block under its enumeration. The first result is replaced for the tree.
  if (GetParam() == NodeBuilt)
    three = GetConstantValue(nullptr, u"tapp-ConvCDECL", Var());
  // The stored text is "3"; the declared type makes it a double and not a string or an integer.
  EXPECT_EQ(three.GetType(), VarTypeDouble);
  EXPECT_EQ(three.GetDouble(), 3.0);
  Var fallback;
  fallback.SetInt32(-1);
  // An unknown constant gives back the caller's fallback, here -1.
  EXPECT_EQ(GetConstantValue(nullptr, u"tapp-Nothing", fallback).GetInt32(), -1);
}

TEST_P(TypeInfoForms, ContainmentRules) {
  // These Refs keep the interfaces alive for the raw pointers in the table below.
  Ref<InterfaceTI> form = Iface(u"tui-Form"), grid = Iface(u"tui-Grid"), group = Iface(u"tui-Group");
  Ref<InterfaceTI> window = Iface(u"tui-Window"), font = Iface(u"tui-Font");
  bool compiled = GetParam() == Compiled;
  struct Case {
    InterfaceTI* parent;
    InterfaceTI* child;
    bool contain;
  } cases[] = {
      {form.Get(), grid.Get(), true},     // CanContain tui-Element, through Grid's base chain
      {form.Get(), form.Get(), false},    // CanNotContain tui-Form
      {grid.Get(), window.Get(), false},  // its own CanNotContain tui-Element replaces the inherited rule
      {group.Get(), form.Get(), true},    // its own CanContain tui-Form wins over the base's CanNotContain
      {group.Get(), grid.Get(), true},    // and it still inherits CanContain tui-Element
      {font.Get(), grid.Get(), false},    // no rule: false
      {form.Get(), nullptr, false},       // no child: false
  };
  for (const auto& c : cases) {
    bool expected = compiled ? true : c.contain;  // a compiled interface accepts every child
    // The child may be null in the last row, so the message must not ask it for its name.
    EXPECT_EQ(c.parent->CanContain(c.child), expected)
        << Utf8(c.parent->GetFullName()) << " > " << (c.child ? Utf8(c.child->GetFullName()) : "null");
  }
  EXPECT_EQ(form->CanDesignChild(grid.Get()), true);
  // The tree form refuses a window where it accepts a grid, so the rules for designing are
  // narrower than the base chain alone; the compiled form accepts both.
  EXPECT_EQ(form->CanDesignChild(window.Get()), compiled);
  EXPECT_EQ(form->CanContainType(u"tui-Form"), compiled);
}

// Runs each test of the fixture twice and ends its name with the form, so a failure shows at once
// which form broke.
INSTANTIATE_TEST_SUITE_P(BothForms, TypeInfoForms, ::testing::Values(NodeBuilt, Compiled),
                         [](const auto& info) { return info.param == NodeBuilt ? "NodeBuilt" : "Compiled"; });

// The same library in both forms: answers agree, except where the forms are documented to differ.
TEST(TypeInfoAgreement, NodeBuiltAndCompiledGiveTheSameAnswers) {
  auto library = Library();
  std::vector<uint8_t> block;
  ASSERT_TRUE(WriteTypeInfoBlock(*library, block));
  // Answers are kept as text under a key that names the question. Comparing two whole maps also
  // catches a question that just one form could answer, such as an extra member.
  struct Snapshot {
    std::map<std::string, std::string> answers;
  } forms[2];
  const char16_t* interfaces[] = {u"trep-RepositoryNode", u"tsys-ScriptObject", u"tui-Element", u"tui-Font",
                                  u"tui-Window", u"tui-Form", u"tui-Grid", u"tui-Group", u"tui-AnyWindow",
                                  u"tui-Orphan"};
  // The forms run one after the other and not side by side, because there is a single global type
  // system.
  for (int f = 0; f < 2; ++f) {
    if (f == 0)
      ASSERT_TRUE(InitTypeInfoFromTree(library));
    else
      ASSERT_TRUE(InitTypeInfoFromBlock(block.data(), block.size()));
    auto& a = forms[f].answers;
    for (const char16_t* name : interfaces) {
      Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, name);
      ASSERT_TRUE(ti) << Utf8(String(name));
      std::string key = Utf8(String(name));
      Ref<InterfaceTI> base = ti->GetBase();
      a[key + " base"] = base ? Utf8(base->GetFullName()) : "";
      a[key + " flags"] = std::to_string(ti->IsNewable()) + std::to_string(ti->IsGeneralized()) +
                          std::to_string(ti->CanDesign()) + std::to_string(ti->HasChildNameScope());
      a[key + " prefix"] = Utf8(ti->GetPrefix());
      a[key + " ctor"] = ti->GetConstructor() ? Utf8(ti->GetConstructor()->GetType()) : "";
      // Counts up through the kinds from init to compn, so it depends on their values following
      // one another without a gap.
      for (int k = NativeKindInit; k <= NativeKindCompN; ++k)
        a[key + " hooks" + std::to_string(k)] = std::to_string(ti->GetHooks(k).size());
      // A set sorts the lines, so a different member order in the two forms does not count as a
      // difference.
      std::set<std::string> members;
      for (int32_t i = 0; i < ti->GetMemberCount(); ++i) {
        Ref<IdentifierTI> m = ti->GetMember(i);
        std::string line = Utf8(m->GetName()) + ":" + std::to_string(m->GetKind());
        if (m->GetKind() == IdentifierMethod) {
          // The kind was checked just before, which is what makes this static cast valid.
          auto* method = static_cast<MethodTI*>(m.Get());
          line += " args " + std::to_string(method->GetArgCount()) + "/" +
                  std::to_string(method->GetRequiredArgCount()) + (method->IsVariableArgs() ? " var" : "");
          line += method->GetNative() ? " native" : "";
        }
        if (m->GetKind() == IdentifierProperty) {
          auto* property = static_cast<PropertyTI*>(m.Get());
          line += " " + Utf8(property->GetType()) + (property->IsReadOnly() ? " ro" : "") +
                  (property->GetGetter() ? " get" : "") + (property->GetSetter() ? " put" : "");
        }
        members.insert(line);
      }
      // Each line becomes part of a key, so a member that differs in one detail shows up as two
      // unmatched keys.
      for (const auto& m : members)
        a[key + " member " + m] = "1";
    }
    a["find Grid"] = FindInterfaceTI(nullptr, u"TUI-GRID") ? "found" : "none";
    // The Refs taken in the loop above are released by now, so none of them reaches into the next
    // form's run.
    TermTypeInfo();
  }
  EXPECT_EQ(forms[0].answers, forms[1].answers);
}

TEST(TypeInfoAgreement, DocumentedDifferences) {
  auto library = Library();
  std::vector<uint8_t> block;
  ASSERT_TRUE(WriteTypeInfoBlock(*library, block));

  ASSERT_TRUE(InitTypeInfoFromTree(library));
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"Grid"));     // unqualified
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"zz-Grid"));  // text after the last hyphen
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"tui-Grid")->FindMember(u"SELECTEDROW"));
  Ref<ConstantTI> conv;
  FindTypeInfo(nullptr, u"tapp-ConvCDECL", IdentifierConstant, true).CastTo(conv);
  ASSERT_TRUE(conv);
  EXPECT_EQ(Utf8(conv->GetFullName()), "tapp-ConvCDECL");
  Ref<EnumTI> align;
  FindTypeInfo(nullptr, u"tui-TextAlign", IdentifierEnum, true).CastTo(align);
  // The mask property of an enumeration is known to the tree form only; the compiled form answers
  // false for the same enumeration below.
  EXPECT_TRUE(align->IsMask());
  Ref<PropertyTI> width;
  FindInterfaceTI(nullptr, u"tui-Grid")->FindMember(u"width").CastTo(width);
  // The tree form gives an interface its own copy of an inherited property, so width has the
  // default 120 through tui-Grid, 300 through tui-Form and none through tui-Element, which
  // declares it.
  EXPECT_EQ(Utf8(width->GetDefaultValue()), "120");  // the derived interface's Default-Width
  FindInterfaceTI(nullptr, u"tui-Form")->FindMember(u"width").CastTo(width);
  EXPECT_EQ(Utf8(width->GetDefaultValue()), "300");  // attribute names ignore case
  FindInterfaceTI(nullptr, u"tui-Element")->FindMember(u"width").CastTo(width);
  EXPECT_EQ(Utf8(width->GetDefaultValue()), "");
  EXPECT_FALSE(FindTypeInfo(nullptr, u"tui-TextAlign", IdentifierInterface, true));  // an enum is no interface
  EXPECT_EQ(Utf8(FindInterfaceTI(nullptr, u"tui-Element")->FindMethod(u"move")->GetReturnType()), "Bool");
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"tui-Element")->GetDescription().IsEmpty());
  // Resolving again changes nothing.
  Ref<InterfaceTI> grid = FindInterfaceTI(nullptr, u"tui-Grid");
  int32_t count = grid->GetMemberCount();
  // Resolving adds the inherited members, so a second pass that did not notice the first would
  // list them twice and raise the count.
  grid->Resolve(nullptr);
  EXPECT_EQ(grid->GetMemberCount(), count);
  // A base loop ends: one of the two has no base.
  EXPECT_TRUE(!FindInterfaceTI(nullptr, u"tui-Loop1")->GetBase() || !FindInterfaceTI(nullptr, u"tui-Loop2")->GetBase());
  // Ends the tree form before the block form starts. The Refs held above are reused for the
  // compiled results.
  TermTypeInfo();

  ASSERT_TRUE(InitTypeInfoFromBlock(block.data(), block.size()));
  // The compiled form compares the whole qualified name, ignoring case: a bare name or a wrong
  // namespace finds nothing, while TUI-GRID is found.
  EXPECT_FALSE(FindInterfaceTI(nullptr, u"Grid"));
  EXPECT_FALSE(FindInterfaceTI(nullptr, u"zz-Grid"));
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"TUI-GRID"));
  // Interface names ignore case here but member names do not, as SELECTEDROW shows.
  EXPECT_FALSE(FindInterfaceTI(nullptr, u"tui-Grid")->FindMember(u"SELECTEDROW"));
  FindTypeInfo(nullptr, u"tapp-CallingConvention-ConvCDECL", IdentifierConstant, true).CastTo(conv);
  ASSERT_TRUE(conv);
  EXPECT_EQ(Utf8(conv->GetFullName()), "tapp-CallingConvention-ConvCDECL");
  FindTypeInfo(nullptr, u"tui-TextAlign", IdentifierEnum, true).CastTo(align);
  EXPECT_FALSE(align->IsMask());
  FindInterfaceTI(nullptr, u"tui-Grid")->FindMember(u"width").CastTo(width);
  EXPECT_EQ(Utf8(width->GetDefaultValue()), "");  // the declaring interface's default only
  EXPECT_EQ(Utf8(FindInterfaceTI(nullptr, u"tui-Element")->FindMethod(u"move")->GetReturnType()), "");
  // The same inherited member reached twice through one interface is one cached object.
  Ref<InterfaceTI> g = FindInterfaceTI(nullptr, u"tui-Grid");
  EXPECT_EQ(g->FindMember(u"width").Get(), g->FindMember(u"width").Get());
  TermTypeInfo();
}

TEST(TypeInfoLookup, NothingAnswersBeforeStartAndTheNodeObjectMap) {
  // Puts the test into a known state whatever ran before, and shows that ending type information
  // twice does no harm.
  TermTypeInfo();
  EXPECT_FALSE(FindInterfaceTI(nullptr, u"tui-Grid"));
  NodeGuid node = ParseNodeGuid(u"0123ABCD456789EF0011223344556677");
  // A local object will do here, since a registration made before the start is not kept.
  TestWindow window;
  RegisterNodeObject(node, &window);
  EXPECT_FALSE(FindNodeObject(node));  // not started: does nothing

  ASSERT_TRUE(InitTypeInfoFromTree(Library()));
  Ref<Object> first(DT_NEW TestWindow()), second(DT_NEW TestWindow());
  RegisterNodeObject(node, first.Get());
  // A second object for the same node takes the first one's place, so the map holds one object per
  // node.
  RegisterNodeObject(node, second.Get());
  EXPECT_EQ(FindNodeObject(node).Get(), second.Get());
  // This GUID differs in its first eight digits only, so the entry must be matched by the whole
  // value.
  UnregisterNodeObject(ParseNodeGuid(u"FFFFFFFF456789EF0011223344556677"));
  EXPECT_EQ(FindNodeObject(node).Get(), second.Get());
  UnregisterNodeObject(node);
  EXPECT_FALSE(FindNodeObject(node));
  EXPECT_TRUE(IsTypeLibNode(u"typelib"));
  TermTypeInfo();
}

// Members by name: the first member of a name answers it in any letter case;
// a method or an event that follows a member of another kind of the same
// name is still found as such; qualified names reach into namespaces.
TEST(TypeInfoLookup, AMemberIsTheFirstOfItsNameInAnyCase) {
  // The order in this text is the point: a property, a method and an event share one name in three
  // spellings, and the property comes first. The name with a letter outside ASCII checks that case
  // folding covers more than a to z.
  std::string error;
  auto library = ReadHiveXml(
      "<TypeInfo GUID=\"33371CD4F96C431A8258636098371277\"><Namespace Name=\"lk\">"
      "<Interface Name=\"Thing\">"
      "<Property Name=\"Move\" Type=\"Int32\"/><Method Name=\"move\"/><Event Name=\"MOVE\"/>"
      "<Property Name=\"\u00c4rger\" Type=\"Int32\"/><Method Name=\"Size\"/>"
      "</Interface></Namespace></TypeInfo>",
      "lookup", &error);
  ASSERT_TRUE(library) << error;
  ASSERT_TRUE(InitTypeInfoFromTree(library));
  Ref<InterfaceTI> thing = FindInterfaceTI(nullptr, u"LK-thing");
  ASSERT_TRUE(thing);
  // The rows after size must find nothing: a beginning of a name, an empty name, and a qualified
  // one whose first part is a member without members of its own.
  struct Case {
    const char16_t* name;
    int32_t kind;  // of the member FindMember answers; IdentifierUnknown: none
  } cases[] = {
      {u"move", IdentifierProperty}, {u"MOVE", IdentifierProperty}, {u"\u00e4RGER", IdentifierProperty},
      {u"size", IdentifierMethod},   {u"Siz", IdentifierUnknown},    {u"", IdentifierUnknown},
      {u"Move-x", IdentifierUnknown},
  };
  for (const Case& c : cases) {
    Ref<IdentifierTI> found = thing->FindMember(c.name);
    EXPECT_EQ(found ? found->GetKind() : IdentifierUnknown, c.kind) << Utf8(String(c.name));
  }
  // FindMember answers the property for this name, so FindMethod and FindEvent have to go on past
  // a member of another kind instead of stopping at the first match.
  Ref<MethodTI> method = thing->FindMethod(u"MoVe");
  Ref<EventTI> event = thing->FindEvent(u"move");
  ASSERT_TRUE(method && event);
  EXPECT_EQ(Utf8(method->GetName()), "move");
  EXPECT_EQ(Utf8(event->GetName()), "MOVE");
  EXPECT_FALSE(thing->FindMethod(u"\u00c4rger"));
  EXPECT_FALSE(thing->FindEvent(u"Size"));
  EXPECT_TRUE(FindTypeInfo(nullptr, u"lk-thing-SIZE", IdentifierMethod, true));
  // The same path as above with another kind: the name alone is not enough when a kind is asked
  // for.
  EXPECT_FALSE(FindTypeInfo(nullptr, u"lk-thing-size", IdentifierProperty, true));
  EXPECT_FALSE(FindTypeInfo(nullptr, u"lk-nothing-size", IdentifierUnknown, true));
  EXPECT_TRUE(FindTypeInfo(nullptr, u"thing", IdentifierInterface, false));
  TermTypeInfo();
}

// The same over the whole shipped library, every namespace and interface
// (inherited members included): each member's name, upper- and lower-cased,
// answers the first member of that name in member order.
void CheckMembersByName(TypeNamespace* space, int& checked) {
  const int32_t count = space->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> member = space->GetMember(i);
    Ref<IdentifierTI> first;
    // Searches from the start up to the member itself. It ends with a result at the latest at j ==
    // i, where the member meets its own name, so first is not null afterwards.
    for (int32_t j = 0; j <= i && !first; ++j)
      if (space->GetMember(j)->GetName().EqualsNoCase(member->GetName()))
        first = space->GetMember(j);
    String upper = member->GetName(), lower = member->GetName();
    upper.MakeUpper();
    lower.MakeLower();
    // Compares objects and not names: a later member of the same name would have an equal name but
    // be the wrong answer.
    EXPECT_EQ(space->FindMember(upper).Get(), first.Get()) << Utf8(space->QualifyName(member->GetName()));
    EXPECT_EQ(space->FindMember(lower).Get(), first.Get()) << Utf8(space->QualifyName(member->GetName()));
    ++checked;
    Ref<TypeNamespace> inner;
    // Goes down only into a namespace that this one owns. A member that belongs elsewhere is
    // checked by name here but not entered, which keeps the walk from visiting it again or running
    // in a circle.
    if (member.CastTo(inner) && inner->GetOwner() == space)
      CheckMembersByName(inner.Get(), checked);
  }
}

TEST(TypeInfoLookup, EveryMemberOfTheShippedLibraryIsFoundByItsName) {
  auto library = Library(MORVANE_TEST_DATA "/../resources/typelib.xml");
  ASSERT_TRUE(library);
  ASSERT_TRUE(InitTypeInfoFromTree(library));
  // Passed by reference through the recursion, so it adds up the members of all levels.
  int checked = 0;
  CheckMembersByName(GetRootNamespace().Get(), checked);
  EXPECT_GT(checked, 1000);  // the walk reached the interfaces' members
  TermTypeInfo();
}

}  // namespace
