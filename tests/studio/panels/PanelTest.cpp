// The Output and Immediate panels on a headless form: lines typed into the
// Immediate editor and ended with Enter are evaluated by the script engine
// (values, errors as a pointer line) or, while a debugged application is
// stopped, handed on unevaluated; the Output panel shows the editor of its
// current tab.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FormFixture.h"
#include "HiveBuild.h"
#include "platform/codeedit/CodeEdit.h"
#include "platform/ui/Display.h"
#include "platform/ui/Keys.h"
#include "script/DT_ScriptEngine.h"
#include "studio/panels/AP_OutputPanel.h"
#include "types/DT_TypeLookup.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

using namespace formtest;

namespace {

// Owns the form, the editor and whichever panel a test makes, so TearDown can release them in a
// fixed order even when a test stopped early on an ASSERT.
class Panels : public FormsTest {
protected:
  // The order matters: the control class must exist before an editor window is made, and the type
  // tree is loaded before the script engine starts. A failed ASSERT returns from here only, so the
  // later steps are then skipped.
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_TRUE(plat::RegisterCodeEditClass());
    std::ifstream file(MORVANE_TEST_DATA "/script/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto tree = ReadHiveXml(text.str(), "script", &error);
    ASSERT_TRUE(tree) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    ASSERT_TRUE(InitScriptEngine());
  }
  // Panels are detached and released before their forms are destroyed, then the engine and the
  // type information go in the reverse order of SetUp.
  void TearDown() override {
    if (immediate) {
      // The panel both hears and fires events, so the two DetachAll calls are named by their base
      // class.
      immediate->EventListener::DetachAll();
      immediate->EventSource::DetachAll();
    }
    if (output)
      output->DetachAll();
    immediate = nullptr;
    output = nullptr;
    for (auto& f : m_forms)
      f->Destroy();
    m_forms.clear();
    // Events still queued are delivered while the engine and the type information exist.
    DispatchQueuedEvents();
    TermScriptEngine();
    TermTypeInfo();
    FormsTest::TearDown();
    plat::UnregisterCodeEditClass();
  }

  static Ref<LineEdit> Editor(Element* parent, const char16_t* name) {
    Ref<LineEdit> ed(DT_NEW LineEdit());
    ed->SetName(String(name));
    ed->Width().SetPixels(300);
    ed->Height().SetPixels(120);
    parent->GetChildContainer()->ChildInsert(ed.Get(), nullptr, true);
    return ed;
  }
  static Ref<Group> AddGroup(Element* parent, const char16_t* name) {
    Ref<Group> g(DT_NEW Group());
    g->SetName(String(name));
    g->Width().SetPixels(320);
    g->Height().SetPixels(140);
    parent->GetChildContainer()->ChildInsert(g.Get(), nullptr, true);
    return g;
  }
  static void AddTab(Group* group, const char16_t* name) {
    Ref<GroupTab> tab(DT_NEW GroupTab());
    tab->SetName(String(name));
    group->ChildInsert(tab.Get(), nullptr, true);
  }

  // A form with the Immediate group and its editor, the panel bound to it.
  void MakeImmediate() {
    form = MakeForm(400, 200);
    Ref<Group> group = AddGroup(form.Get(), u"grpPanelImmediate");
    ed = Editor(group.Get(), u"immediate");
    Open(form.Get());
    ASSERT_TRUE(ed->GetControlWindow());
    immediate = DT_NEW ImmediatePanel();
    immediate->Init(group.Get());
    // Typed keys name no target window, so the editor must have the focus before TypeLine is
    // called.
    ed->SetFocus();
    Pump();
  }
  // Messages are pumped after the text and again after Enter, so the whole line has arrived before
  // Enter, and its effect is in the editor on return.
  void TypeLine(const char16_t* text) {
    plat::headless::TypeText(text);
    Pump();
    plat::headless::KeyPress(plat::VK_RETURN);
    Pump();
  }
  std::string Text() { return Utf8(ed->GetCaption()); }

  Ref<CommonForm> form;
  Ref<LineEdit> ed;
  Ref<ImmediatePanel> immediate;
  Ref<OutputPanel> output;
};

// Keeps the code argument of each EvalImmediate event in the order received and ignores events of
// other names.
class EvalListener : public EventListener {
public:
  std::vector<std::string> codes;
  void OnEvent(EventRecord& record) override {
    if (record.GetName().EqualsNoCase(u"EvalImmediate"))
      codes.push_back(Utf8(record.GetArgs().GetElementStringW(u"code", u"")));
  }
};

}  // namespace

TEST_F(Panels, ImmediateLinesWriteTheirValueOrAPointerToTheError) {
  MakeImmediate();
  TypeLine(u"x = 6*7");
  // The result goes on its own line and ends with a newline, so the next typed line starts at an
  // empty one.
  EXPECT_EQ(Text(), "x = 6*7\n42\n");
  // The variable stays in the global scope for later lines.
  TypeLine(u"x + 1");
  EXPECT_EQ(Text(), "x = 6*7\n42\nx + 1\n43\n");
  // Blank lines evaluate nothing (the editor keeps the indentation on
  // the new line).
  TypeLine(u"   ");
  // The first three spaces are the typed line; the last three are the indentation carried past
  // Enter, with no result between them.
  EXPECT_EQ(Text(), "x = 6*7\n42\nx + 1\n43\n   \n   ");
}

TEST_F(Panels, ASyntaxErrorIsWrittenAsDashesUpToItsColumnWithoutAReport) {
  MakeImmediate();
  ScriptEngine* engine = GetScriptEngine();
  TypeLine(u"1 +");
  std::string text = Text();
  ASSERT_EQ(text.rfind("1 +\n", 0), 0u) << text;
  // The echoed line "1 +" and its newline take four characters; the rest is what the panel wrote.
  std::string pointer = text.substr(4);
  // The failing token is the end of the line, three characters in.
  EXPECT_EQ(pointer.rfind("---^ ", 0), 0u) << pointer;
  // "---^ " and the final newline make six characters, so a larger size means there is a message
  // between them.
  EXPECT_GT(pointer.size(), 6u);
  EXPECT_EQ(pointer.back(), '\n');
  // A failed line must leave neither a pending error nor the record-only mode behind, or later
  // scripts would run in a changed engine.
  EXPECT_FALSE(engine->IsErrorPending());
  EXPECT_FALSE(engine->GetRecordErrorsOnly());
}

TEST_F(Panels, WhileADebuggedApplicationIsStoppedTheLineGoesOutAsTyped) {
  MakeImmediate();
  EvalListener listener;
  immediate->AddListener(&listener, u"", false);
  // Setting a context is what turns evaluation off; its name also shows in the caption of the
  // group around the editor.
  immediate->SetContext(String(u"main"));
  EXPECT_EQ(Utf8(static_cast<Window*>(ed->GetParent())->GetCaptionText()), "Immediate - main");
  TypeLine(u"  y = 1");
  EXPECT_EQ(listener.codes, std::vector<std::string>{"  y = 1"});
  EXPECT_EQ(Text(), "  y = 1\n  ");  // nothing written here
  immediate->InsertOutput(String(u"1\n"));
  // The inserted text lands behind the two spaces of carried indentation, which gives "  1" and a
  // newline.
  EXPECT_EQ(Text(), "  y = 1\n  1\n");
  immediate->ResetContext();
  EXPECT_EQ(Utf8(static_cast<Window*>(ed->GetParent())->GetCaptionText()), "Immediate");
  // The listener is a local while the panel lives until TearDown, so it must leave the panel
  // first.
  listener.DetachAll();
}

TEST_F(Panels, TheOutputPanelShowsTheEditorOfItsTab) {
  form = MakeForm(400, 200);
  Ref<Group> group = AddGroup(form.Get(), u"grpPanelOutput");
  AddTab(group.Get(), u"grptCompile");
  AddTab(group.Get(), u"grptDebug");
  Ref<LineEdit> compile = Editor(group.Get(), u"compileoutput");
  Ref<LineEdit> debug = Editor(group.Get(), u"debugoutput");
  Open(form.Get());
  output = DT_NEW OutputPanel();
  output->Init(group.Get());
  Pump();
  EXPECT_TRUE(compile->IsVisible(false));
  EXPECT_FALSE(debug->IsVisible(false));
  // Only 1 selects the debug tab; 0 and the out-of-range 7 and -1 all give the compile tab.
  const struct {
    int32_t which;
    const char* tab;
  } cases[] = {{1, "grptDebug"}, {0, "grptCompile"}, {1, "grptDebug"}, {7, "grptCompile"}, {-1, "grptCompile"}};
  for (const auto& c : cases) {
    output->ShowTab(c.which);
    Pump();
    EXPECT_EQ(Utf8(group->GetCurrentTabName()), c.tab) << c.which;
    EXPECT_EQ(debug->IsVisible(false), c.which == 1) << c.which;
    EXPECT_EQ(compile->IsVisible(false), c.which != 1) << c.which;
  }
  // The flag picks the editor, true for debug and false for compile, whatever tab is current: here
  // the compile tab is showing while the debug text grows.
  output->Append(String(u"one\n"), true);
  output->Append(String(u"two\n"), true);
  output->Append(String(u"built\n"), false);
  EXPECT_EQ(Utf8(debug->GetCaption()), "one\ntwo\n");
  EXPECT_EQ(Utf8(compile->GetCaption()), "built\n");
  output->ClearEditorCaption(true);
  EXPECT_EQ(Utf8(debug->GetCaption()), "");
  EXPECT_EQ(Utf8(compile->GetCaption()), "built\n");
}
