// The line editor on a form of the headless display, driven as a user
// drives it: typing, Return and the other keys the editor keeps from the
// form, the code hint's timer (on a clock of the test), margins and folding,
// text loaded by the caption, and what it sends the control for keyword
// lists, completion lists and call tips.
#include <string>
#include <vector>

#include "FormFixture.h"

#include "host/DT_Timer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

#include "platform/codeedit/CodeEdit.h"
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"

using namespace formtest;

namespace {

uint32_t g_now = 1000;
uint32_t TestClock() { return g_now; }

ButtonControl* Buttons(Element* e) {
  return e && e->IsKindOf(u"PushButton") ? static_cast<TestButton*>(e) : nullptr;
}

// What the editor sent the control, for the messages whose text matters.
struct Spy {
  plat::WNDPROC next = nullptr;
  std::vector<std::string> keywords, lists;
  std::vector<std::pair<intptr_t, intptr_t>> highlights;
};
Spy g_spy;

plat::LRESULT SpyProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  if (msg == plat::SCI_SETKEYWORDS)
    g_spy.keywords.push_back(std::to_string(w) + ":" + reinterpret_cast<const char*>(l));
  else if (msg == plat::SCI_AUTOCSHOW)
    g_spy.lists.push_back(reinterpret_cast<const char*>(l));
  else if (msg == plat::SCI_CALLTIPSETHLT)
    g_spy.highlights.emplace_back(intptr_t(w), intptr_t(l));
  return plat::CallWindowProc(g_spy.next, hwnd, msg, w, l);
}

class LineEdits : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    SetButtonControlHook(&Buttons);
    ASSERT_TRUE(plat::RegisterCodeEditClass());
    SetTimerClock(&TestClock);
    InitTimers();
    Repository::Init();
  }
  void TearDown() override {
    ed->RemoveListener(&log, u"");
    for (auto& f : m_forms)
      f->Destroy();
    m_forms.clear();
    DispatchQueuedEvents();
    ed.Release();
    ok.Release();
    cancel.Release();
    form.Release();
    node.Release();
    Repository::Term();
    TermTimers();
    FormsTest::TearDown();
    plat::UnregisterCodeEditClass();
  }

  // A form with the editor (its node carrying the attributes given), a
  // default and a cancel button; the editor has the focus.
  void Make(const std::string& attributes) {
    const std::string xml = "<ui-LineEdit Name=\"ed\" " + attributes + "/>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    node = Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr);
    ASSERT_TRUE(node);
    form = MakeForm(420, 300);
    ed = Ref<LineEdit>(DT_NEW LineEdit());
    ed->SetName(String(u"ed"));
    ed->SetNode(node.Get());
    ed->X().SetPixels(10);
    ed->Y().SetPixels(10);
    ed->Width().SetPixels(300);
    ed->Height().SetPixels(240);
    ed->SetLanguage(String(u"javascript"));
    form->ChildInsert(ed.Get(), nullptr, true);
    ok = Ref<TestButton>(DT_NEW TestButton(u"ok", true, false));
    cancel = Ref<TestButton>(DT_NEW TestButton(u"cancel", false, true));
    for (TestButton* b : {ok.Get(), cancel.Get()}) {
      b->X().SetPixels(320);
      b->Y().SetPixels(b == ok.Get() ? 10 : 50);
      b->Width().SetPixels(80);
      b->Height().SetPixels(30);
      form->ChildInsert(b, nullptr, true);
    }
    ed->AddListener(&log, u"", true);
    Open(form.Get());
    ASSERT_TRUE(ed->GetControlWindow());
    ed->SetFocus();
    Pump();
  }
  intptr_t Send(uint32_t msg, uintptr_t w = 0, intptr_t l = 0) { return ed->Send(msg, w, l); }
  std::string Caption() { return Utf8(ed->GetCaption()); }
  int Count(const char* name) {
    int n = 0;
    for (const std::string& s : log.names)
      n += s == name;
    return n;
  }
  const Var* Last(const char* name) {
    for (size_t i = log.names.size(); i-- > 0;)
      if (log.names[i] == name)
        return &log.args[i];
    return nullptr;
  }
  void Type(const char16_t* text) {
    plat::headless::TypeText(text);
    Pump();
  }
  void Key(uint32_t vk) {
    plat::headless::KeyPress(vk);
    Pump();
  }
  // The test's clock moves on; due timers fire and their events arrive.
  void Advance(uint32_t ms) {
    g_now += ms;
    while (GetTimerQueue()->FireDueTimer() >= 0) {
    }
    Pump();
  }
  void Spying() {
    g_spy = Spy();
    g_spy.next = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongPtr(ed->GetControlWindow(), plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&SpyProc)));
  }
  // A screen point in margin `margin` beside a line.
  plat::POINT MarginPoint(int32_t margin, int32_t line) {
    int32_t x = 0;
    for (int32_t m = 0; m < margin; ++m)
      x += int32_t(Send(plat::SCI_GETMARGINWIDTHN, uintptr_t(m)));
    x += int32_t(Send(plat::SCI_GETMARGINWIDTHN, uintptr_t(margin))) / 2;
    const intptr_t pos = Send(plat::SCI_POSITIONFROMLINE, uintptr_t(line));
    plat::POINT p{x, int32_t(Send(plat::SCI_POINTYFROMPOSITION, 0, pos) + Send(plat::SCI_TEXTHEIGHT, 0) / 2)};
    plat::ClientToScreen(ed->GetControlWindow(), &p);
    return p;
  }

  Ref<NodeId> node;
  Ref<CommonForm> form;
  Ref<LineEdit> ed;
  Ref<TestButton> ok, cancel;
  EventLog log;
};

TEST_F(LineEdits, TheCaptionLoadsWithNothingToUndoTheSavePointSetAndTheCaretAtZero) {
  Make("");
  ed->PutCaption(String(u"old text"));
  ed->GoToPos(4);
  log.names.clear();
  // Latin, Cyrillic and a character above U+FFFF read back as they were given.
  const String text(u"var \u0444 = '\u00e9\U0001F600';\nnext");
  ed->PutCaption(text);
  Pump();
  EXPECT_EQ(Caption(), Utf8(text));
  EXPECT_EQ(Send(plat::SCI_CANUNDO), 0);
  EXPECT_EQ(Send(plat::SCI_GETMODIFY), 0);
  EXPECT_EQ(ed->GetCurrentPos(), 0);
  EXPECT_EQ(Count("DocumentModified"), 0);
  EXPECT_EQ(Count("BeforeStyle"), 1);
  EXPECT_FALSE(ed->IsDirty());
  EXPECT_EQ(Utf8(ed->GetLineText(1)), "next");
  // A character typed by the user is a change.
  Type(u"x");
  EXPECT_EQ(Caption(), "x" + Utf8(text));
  EXPECT_EQ(Count("DocumentModified"), 1);
  EXPECT_TRUE(ed->IsDirty());
  EXPECT_EQ(Send(plat::SCI_CANUNDO), 1);
}

TEST_F(LineEdits, ReturnTabAndDeleteGoToTheEditorAndReturnIndentsLikeTheLineAbove) {
  Make("");
  ed->PutCaption(String(u"    if (a) {"));
  ed->GoToPos(12);
  // A line indented with blanks gives blanks: the new line is indented as
  // the line above is.
  Key(plat::VK_RETURN);
  EXPECT_EQ(Caption(), "    if (a) {\n    ");
  EXPECT_EQ(ed->GetCurrentPos(), 17);
  EXPECT_EQ(Count("Newline"), 1);
  // An empty line is passed over for the indentation.
  Key(plat::VK_RETURN);
  Key(plat::VK_RETURN);
  EXPECT_EQ(Caption(), "    if (a) {\n    \n    \n    ");
  Key(plat::VK_TAB);
  EXPECT_EQ(Caption(), "    if (a) {\n    \n    \n    \t");
  EXPECT_EQ(plat::GetFocus(), ed->GetControlWindow());
  ed->GoToPos(0);
  Key(plat::VK_DELETE);
  EXPECT_EQ(Caption(), "   if (a) {\n    \n    \n    \t");
  EXPECT_EQ(Count("Newline"), 3);
  EXPECT_EQ(ok->presses, 0);
  EXPECT_EQ(cancel->presses, 0);
  EXPECT_FALSE(form->WasCancelled());
}

// Escape closes the completion list or call tip that is open and goes no
// further; with neither open it is the form's: its cancel button is pressed.
TEST_F(LineEdits, EscapeClosesWhatTheEditorShowsElseCancelsTheForm) {
  const struct {
    const char* open;  // "list", "tip" or nothing
    int cancelPresses;
  } cases[] = {{"list", 0}, {"tip", 0}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    Make("");
    ed->PutCaption(String(u"ab"));
    ed->GoToPos(2);
    if (std::string(c.open) == "list")
      Send(plat::SCI_AUTOCSHOW, 2, reinterpret_cast<intptr_t>("abc abd"));
    else if (std::string(c.open) == "tip")
      Send(plat::SCI_CALLTIPSHOW, 0, reinterpret_cast<intptr_t>("f(a, b)"));
    Pump();
    Key(plat::VK_ESCAPE);
    EXPECT_EQ(Send(plat::SCI_AUTOCACTIVE), 0);
    EXPECT_EQ(Send(plat::SCI_CALLTIPACTIVE), 0);
    EXPECT_EQ(cancel->presses, c.cancelPresses);
    EXPECT_EQ(form->WasCancelled(), c.cancelPresses > 0);
    EXPECT_EQ(Caption(), "ab");
  }
}

// The indentation the line above uses, blanks or tabs (the control counts
// a tab as 4 columns).
TEST_F(LineEdits, ReturnKeepsTheKindOfIndentationOfTheLineAbove) {
  const struct {
    const char16_t* line;
    const char* after;
  } cases[] = {
      {u"  x", "  x\n  "},
      {u"      x", "      x\n      "},
      {u"\tx", "\tx\n\t"},
      {u"\t    x", "\t    x\n\t\t"},
      {u"x", "x\n"},
  };
  for (const auto& c : cases) {
    Make("");
    ed->PutCaption(String(c.line));
    ed->GoToPos(int32_t(String(c.line).Length()));
    Key(plat::VK_RETURN);
    EXPECT_EQ(Caption(), c.after) << Utf8(String(c.line));
  }
}

TEST_F(LineEdits, TheCodeHintComesOnceTypingPausesForAQuarterSecond) {
  Make("");
  for (const char16_t* ch : {u"a", u"p", u"p", u".", u"f", u"o"}) {
    Type(ch);
    Advance(200);
  }
  EXPECT_EQ(Count("CodeHint"), 0);
  Advance(60);
  ASSERT_EQ(Count("CodeHint"), 1);
  Var hint = *Last("CodeHint");
  EXPECT_EQ(Utf8(hint[u"Scope"][0].GetStringW()), "fo");
  EXPECT_EQ(Utf8(hint[u"Scope"][1].GetStringW()), "app");
  EXPECT_TRUE(hint[u"Filter"].GetBool());
  EXPECT_EQ(hint[u"Pos"].GetInt32(), 6);
  Advance(1000);
  EXPECT_EQ(Count("CodeHint"), 1);

  Type(u"rms.");
  Advance(260);
  ASSERT_EQ(Count("CodeHint"), 2);
  hint = *Last("CodeHint");
  EXPECT_EQ(hint[u"Scope"][0].GetType(), VarTypeUninit);
  EXPECT_EQ(Utf8(hint[u"Scope"][1].GetStringW()), "forms");
  EXPECT_EQ(Utf8(hint[u"Scope"][2].GetStringW()), "app");
  EXPECT_FALSE(hint[u"Filter"].GetBool());

  // Moving the caret restyles the text once it rests for half a second.
  const int styled = Count("BeforeStyle");
  Key(plat::VK_LEFT);
  Advance(300);
  Key(plat::VK_RIGHT);
  Advance(300);
  EXPECT_EQ(Count("BeforeStyle"), styled);
  EXPECT_GT(Count("CursorMoved"), 0);
  Advance(210);
  EXPECT_EQ(Count("BeforeStyle"), styled + 1);
  Advance(1000);
  EXPECT_EQ(Count("BeforeStyle"), styled + 1);

  // Inside a string or a comment nothing is hinted.
  for (const char16_t* text : {u";\ns = \"app.", u";\n// app.", u";\n/* app."}) {
    Type(text);
    Advance(260);
    EXPECT_EQ(Count("CodeHint"), 2) << Utf8(String(text));
  }
}

TEST_F(LineEdits, KeywordAndCompletionListsAreSortedByCodeOnceEachAndTheCallTipHighlightsTheArgument) {
  Make("");
  Spying();
  ed->SetKeywords1({String(u"b"), String(u"a"), String(u"B"), String(u"a")});
  ed->SetKeywords2({});
  ASSERT_EQ(g_spy.keywords.size(), 2u);
  EXPECT_EQ(g_spy.keywords[0], "1:B a b");
  EXPECT_EQ(g_spy.keywords[1], "2:");
  ed->ShowAutoComplete({{String(u"zeta"), 7}, {String(u"Alpha"), 0}, {String(u"zeta"), 9}, {String(u"beta"), 12}}, 0);
  ASSERT_EQ(g_spy.lists.size(), 1u);
  EXPECT_EQ(g_spy.lists[0], "Alpha beta?12 zeta?7");
  Key(plat::VK_ESCAPE);

  const struct {
    int32_t arg;
    intptr_t start, end;  // -1: no highlight
  } tips[] = {{0, 2, 3}, {1, 4, 6}, {2, 7, 9}, {3, -1, -1}};
  for (const auto& t : tips) {
    g_spy.highlights.clear();
    ed->ShowCallTip(String(u"f(a, b, c)"), 0, t.arg);
    EXPECT_EQ(Utf8(ed->GetCallTipText()), "f(a, b, c)");
    if (t.start < 0) {
      EXPECT_TRUE(g_spy.highlights.empty()) << t.arg;
    } else {
      ASSERT_EQ(g_spy.highlights.size(), 1u) << t.arg;
      EXPECT_EQ(g_spy.highlights[0], std::make_pair(t.start, t.end)) << t.arg;
    }
  }
}

TEST_F(LineEdits, MarginWidthsAndClicksComeFromTheNode) {
  const struct {
    const char* attributes;
    bool numbers, folding;
    int32_t margin1;  // -1: as the control has it
    bool sensitive[3];
  } cases[] = {
      {"", false, false, -1, {false, false, false}},
      {"marginwidths=\"1|0|16\" marginclick=\"|1|1\"", true, true, -1, {false, true, true}},
      {"marginwidths=\" 0 | 7 \" marginclick=\"x\"", false, false, 7, {true, false, false}},
  };
  intptr_t controlMargin1 = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    Make(c.attributes);
    if (controlMargin1 < 0)
      controlMargin1 = Send(plat::SCI_GETMARGINWIDTHN, 1);
    const intptr_t numbers = Send(plat::SCI_TEXTWIDTH, plat::STYLE_LINENUMBER, reinterpret_cast<intptr_t>("_9999"));
    EXPECT_GT(numbers, 0);
    if (c.numbers) {
      EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 0), numbers);
    }
    EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 1), c.margin1 < 0 ? controlMargin1 : c.margin1);
    EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 2) == 16, c.folding);
    EXPECT_EQ((ed->GetEditorFlags() & LineEditFolding) != 0, c.folding);
    EXPECT_EQ(uint32_t(Send(plat::SCI_GETMARGINMASKN, 2)) == plat::SC_MASK_FOLDERS, c.folding);
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(Send(plat::SCI_GETMARGINSENSITIVEN, uintptr_t(m)) != 0, c.sensitive[m]) << m;
    for (auto& f : m_forms)
      f->Destroy();
    m_forms.clear();
    ed->RemoveListener(&log, u"");
  }
}

// The line-number margin holds the number of the last line whole: four
// digits' room at least, more from line 10,000 on, and back as lines go.
TEST_F(LineEdits, TheLineNumberMarginGrowsWithTheDigitsOfTheLastLine) {
  Make("marginwidths=\"1|0|0\"");
  const struct {
    int lines;
    const char* widest;  // the number the margin must hold, as wide as the last line's
  } cases[] = {{3, "_9999"}, {9999, "_9999"}, {10000, "_99999"}, {123456, "_999999"}, {5, "_9999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::u16string text;
    for (int i = 1; i < c.lines; ++i) text += u"x\n";
    ed->PutCaption(String(text.c_str()));
    EXPECT_EQ(Send(plat::SCI_GETLINECOUNT), c.lines);
    EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 0),
              Send(plat::SCI_TEXTWIDTH, plat::STYLE_LINENUMBER, reinterpret_cast<intptr_t>(c.widest)));
  }
}

TEST_F(LineEdits, AFoldClickMovesTheCaretOutOfTheBlockFirstAndOtherClicksAreReported) {
  Make("marginwidths=\"1|16|16\" marginclick=\"|1|1\"");
  ed->PutCaption(String(u"function f() {\n  a();\n  b();\n}\nx;"));
  ed->GoToLine(2);
  Pump();
  EXPECT_EQ(ed->GetCurrentLine(), 2);
  EXPECT_NE(Send(plat::SCI_GETFOLDLEVEL, 0) & plat::SC_FOLDLEVELHEADERFLAG, 0);
  plat::POINT p = MarginPoint(2, 0);
  plat::headless::Click(p.x, p.y);
  Pump();
  EXPECT_EQ(ed->GetCurrentLine(), 0);
  EXPECT_EQ(Send(plat::SCI_GETFOLDEXPANDED, 0), 0);
  EXPECT_EQ(Send(plat::SCI_GETLINEVISIBLE, 2), 0);
  EXPECT_EQ(Count("MarginClicked"), 0);
  // Unfolded again, with the caret elsewhere: it stays.
  ed->FoldAll(false);
  EXPECT_EQ(Send(plat::SCI_GETFOLDEXPANDED, 0), 1);
  ed->FoldAll(true);
  EXPECT_EQ(Send(plat::SCI_GETFOLDEXPANDED, 0), 0);
  ed->FoldAll(false);
  ed->GoToLine(4);
  p = MarginPoint(1, 4);
  plat::headless::Click(p.x, p.y);
  Pump();
  ASSERT_EQ(Count("MarginClicked"), 1);
  EXPECT_EQ(Last("MarginClicked")->GetElementInt32(u"Line", -1), 4);
  EXPECT_EQ(Last("MarginClicked")->GetElementInt32(u"Margin", -1), 1);
  EXPECT_EQ(ed->GetCurrentLine(), 4);
}

TEST_F(LineEdits, ACaretPlacedWhileTheFormLaysOutMovesAfterTheLayout) {
  Make("");
  ed->PutCaption(String(u"one\ntwo\nthree"));
  ed->RequestLayout();
  ed->GoToPos(6);
  EXPECT_EQ(ed->GetCurrentPos(), 0);
  Pump();
  EXPECT_EQ(ed->GetCurrentPos(), 6);
}

TEST_F(LineEdits, AttributeChangesOfTheNodeReachTheControl) {
  Make("marginwidths=\"0|0|0\"");
  Ref<AttributeSet> attributes = node->GetAttributes();
  attributes->SetString(String(u"language"), String(u"SQL"));
  EXPECT_EQ(ed->GetLexer(), plat::SCLEX_SQL);
  EXPECT_EQ(Send(plat::SCI_GETLEXER), plat::SCLEX_SQL);
  attributes->SetString(String(u"marginwidths"), String(u"12|20|"));
  EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 0), 12);
  EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 1), 20);
  EXPECT_EQ(Send(plat::SCI_GETMARGINWIDTHN, 2), 0);
  attributes->SetString(String(u"linewrap"), String(u"true"));
  EXPECT_EQ(Send(plat::SCI_GETWRAPMODE), plat::SC_WRAP_WORD);
}

// Without the control's class (the runtime's programs) the element keeps
// its frame and every operation answers 0.
TEST_F(LineEdits, WithoutTheControlTheElementShowsItsFrameAndAnswersZero) {
  plat::UnregisterCodeEditClass();
  form = MakeForm(420, 300);
  ed = Ref<LineEdit>(DT_NEW LineEdit());
  ed->X().SetPixels(10);
  ed->Y().SetPixels(10);
  ed->Width().SetPixels(300);
  ed->Height().SetPixels(240);
  form->ChildInsert(ed.Get(), nullptr, true);
  Open(form.Get());
  Status::ClearError();
  EXPECT_FALSE(ed->GetControlWindow());
  ed->PutCaption(String(u"kept"));
  EXPECT_EQ(Caption(), "kept");
  EXPECT_EQ(ed->GetCurrentLine(), 0);
  EXPECT_EQ(ed->GetCurrentPos(), 0);
  EXPECT_EQ(Utf8(ed->GetLineText(0)), "");
  Var context;
  EXPECT_FALSE(ed->GetCodeHintContext(context, false));
  const uint32_t border = ed->SchemeColor(FindColorName(String(u"EntryfieldBorder")));
  const uint32_t inside = PixelAt(form.Get(), 150, 120);
  EXPECT_EQ(PixelAt(form.Get(), 10, 120), border);
  EXPECT_NE(inside, border);
}

}  // namespace
