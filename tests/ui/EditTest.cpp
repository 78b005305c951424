// The EDIT control: typing, selection, clipboard, undo, notifications.
#include "Fixture.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"

using namespace plat;
using namespace uitest;

namespace {

class Edit : public UiTest {
protected:
  HWND top = nullptr;
  HWND edit = nullptr;
  void Make(uint32_t style, const char16_t* text = u"") {
    top = MakeTop(100, 100, 300, 200);
    edit = CreateWindowEx(0, "edit", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 60, top, 5, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    Pump();
    ClearLog();
  }
  std::u16string Text() { return GetWindowText(edit); }
  std::pair<uint32_t, uint32_t> Sel() {
    uint32_t a = 0, b = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  // Notification codes the parent received from the control.
  std::vector<uint32_t> Notifications() {
    std::vector<uint32_t> out;
    for (const Record& r : Log())
      if (r.hwnd == top && r.msg == WM_COMMAND && reinterpret_cast<HWND>(r.lParam) == edit) {
        EXPECT_EQ(LoWord(r.wParam), 5u);
        out.push_back(HiWord(r.wParam));
      }
    return out;
  }
  void Chord(uint32_t modifier, uint32_t vk) {
    headless::Key(modifier, true);
    headless::KeyPress(vk);
    headless::Key(modifier, false);
    Pump();
  }
};

TEST_F(Edit, TypingInsertsAtTheCaretAndNotifiesUpdateThenChange) {
  Make(ES_AUTOHSCROLL);
  headless::TypeText(u"Hello World");
  Pump();
  EXPECT_EQ(Text(), u"Hello World");
  std::vector<uint32_t> n = Notifications();
  ASSERT_EQ(n.size(), 22u);  // one update and one change per character
  EXPECT_EQ(n[0], EN_UPDATE);
  EXPECT_EQ(n[1], EN_CHANGE);
  EXPECT_EQ(Sel(), std::make_pair(11u, 11u));
  // Home, then shift+ctrl+right selects the first word.
  headless::KeyPress(VK_HOME);
  headless::Key(VK_SHIFT, true);
  Chord(VK_CONTROL, VK_RIGHT);
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Sel(), std::make_pair(0u, 6u));
  headless::TypeText(u"Goodbye ");
  Pump();
  EXPECT_EQ(Text(), u"Goodbye World");
}

TEST_F(Edit, CutPasteAndUndoRoundTripThroughTheClipboard) {
  Make(ES_AUTOHSCROLL, u"alpha beta");
  SendMessage(edit, EM_SETSEL, 0, 5);
  Chord(VK_CONTROL, 'X');
  EXPECT_EQ(Text(), u" beta");
  std::u16string clip;
  ASSERT_TRUE(GetClipboardText(&clip));
  EXPECT_EQ(clip, u"alpha");
  headless::KeyPress(VK_END);
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(), u" betaalpha");
  Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(Text(), u" beta");
  Chord(VK_CONTROL, 'Z');  // undoing the undo puts the paste back
  EXPECT_EQ(Text(), u" betaalpha");
  // The restored text comes back selected; a run of typing is one undo step.
  EXPECT_EQ(Sel(), std::make_pair(5u, 10u));
  headless::KeyPress(VK_END);
  headless::TypeText(u"xyz");
  Pump();
  EXPECT_EQ(Text(), u" betaalphaxyz");
  SendMessage(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(), u" betaalpha");
  EXPECT_EQ(SendMessage(edit, EM_CANUNDO, 0, 0), 1);
  SendMessage(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(SendMessage(edit, EM_UNDO, 0, 0), 0);
}

TEST_F(Edit, ReplaceSelectionLimitReadOnlyAndNumbers) {
  Make(ES_AUTOHSCROLL, u"abc");
  SendMessage(edit, EM_SETSEL, 1, 2);
  SendMessage(edit, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(u"XY"));
  EXPECT_EQ(Text(), u"aXYc");
  SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // no selection, caret stays
  EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
  SendMessage(edit, EM_LIMITTEXT, 6, 0);
  ClearLog();
  headless::TypeText(u"1234");
  Pump();
  EXPECT_EQ(Text(), u"aXY12c");
  std::vector<uint32_t> n = Notifications();
  EXPECT_NE(std::find(n.begin(), n.end(), EN_MAXTEXT), n.end());
  SendMessage(edit, EM_SETREADONLY, 1, 0);
  headless::TypeText(u"z");
  headless::KeyPress(VK_BACK);
  Pump();
  EXPECT_EQ(Text(), u"aXY12c");
  DestroyWindow(edit);
  edit = CreateWindowEx(0, "EDIT", u"", WS_CHILD | WS_VISIBLE | ES_NUMBER, 0, 0, 100, 20, top, 6, nullptr);
  SetFocus(edit);
  headless::TypeText(u"4a-2");
  Pump();
  EXPECT_EQ(Text(), u"42");
}

TEST_F(Edit, PasswordFieldsHideTheirTextAndNeverCopyIt) {
  Make(ES_AUTOHSCROLL | ES_PASSWORD);
  EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SetClipboardText(u"before");
  headless::TypeText(u"secret");
  SendMessage(edit, EM_SETSEL, 0, -1);
  Chord(VK_CONTROL, 'C');
  std::u16string clip;
  GetClipboardText(&clip);
  EXPECT_EQ(clip, u"before");
  EXPECT_EQ(Text(), u"secret");
}

TEST_F(Edit, MultiLineBreaksLinesAndPositionsCharacters) {
  Make(ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL);
  headless::TypeText(u"one");
  headless::KeyPress(VK_RETURN);
  headless::TypeText(u"two");
  Pump();
  EXPECT_EQ(Text(), u"one\r\ntwo");
  EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, 6, 0), 1);
  LRESULT p0 = SendMessage(edit, EM_POSFROMCHAR, 0, 0);
  LRESULT p5 = SendMessage(edit, EM_POSFROMCHAR, 5, 0);
  LRESULT p1 = SendMessage(edit, EM_POSFROMCHAR, 1, 0);
  EXPECT_EQ(GetXParam(p0), GetXParam(p5));  // both lines start at the margin
  EXPECT_GT(GetYParam(p5), GetYParam(p0));
  EXPECT_GT(GetXParam(p1), GetXParam(p0));
  // The character at a position maps back.
  LRESULT p6 = SendMessage(edit, EM_POSFROMCHAR, 6, 0);
  LRESULT c = SendMessage(edit, EM_CHARFROMPOS, 0, MakeLParam(GetXParam(p6) + 1, GetYParam(p6) + 2));
  EXPECT_EQ(LoWord(static_cast<uintptr_t>(c)), 6);
  EXPECT_EQ(HiWord(static_cast<uintptr_t>(c)), 1);
  // Backspace at a line start removes the whole break.
  SendMessage(edit, EM_SETSEL, 5, 5);
  headless::KeyPress(VK_BACK);
  Pump();
  EXPECT_EQ(Text(), u"onetwo");
}

TEST_F(Edit, AutoScrollKeepsTheCaretInViewAndEnterNeedsWantReturn) {
  Make(ES_AUTOHSCROLL);
  headless::TypeText(u"a rather long line of text that cannot fit in two hundred pixels");
  Pump();
  RECT c;
  GetClientRect(edit, &c);
  uint32_t caret = Sel().second;
  int32_t x = GetXParam(SendMessage(edit, EM_POSFROMCHAR, caret, 0));
  EXPECT_GE(x, 0);
  EXPECT_LT(x, c.right);
  EXPECT_LT(GetXParam(SendMessage(edit, EM_POSFROMCHAR, 0, 0)), 0);  // scrolled out on the left
  headless::KeyPress(VK_HOME);
  Pump();
  EXPECT_GE(GetXParam(SendMessage(edit, EM_POSFROMCHAR, 0, 0)), 0);
  // A multi-line field without ES_WANTRETURN takes no new line from Enter.
  DestroyWindow(edit);
  edit = CreateWindowEx(0, "EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 60, top, 5, nullptr);
  SetFocus(edit);
  headless::TypeText(u"x");
  headless::KeyPress(VK_RETURN);
  headless::TypeText(u"y");
  Pump();
  EXPECT_EQ(Text(), u"xy");
}

// However long the line, the caret stays in view after a paste, Home brings
// the start back, and a point and a character map to each other across the
// part in view (the same for a short line and one of some hundred thousand
// characters, with letters of two widths and pairs of surrogates).
TEST_F(Edit, ALineOfAnyLengthKeepsTheCaretInViewAndMapsPointsToCharacters) {
  struct Case {
    const char* name;
    size_t repeat;
    uint32_t style;
  } cases[] = {
      {"short", 4, ES_AUTOHSCROLL},
      {"just long", 600, ES_AUTOHSCROLL},
      {"very long", 40000, ES_AUTOHSCROLL},
      {"very long password", 40000, ES_AUTOHSCROLL | ES_PASSWORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.style);
    std::u16string text;
    for (size_t i = 0; i < c.repeat; ++i) text += u"iW \U0001D11Eé";
    ASSERT_TRUE(SetClipboardText(text));
    Chord(VK_CONTROL, 'V');
    ASSERT_EQ(Text(), text);
    RECT client;
    GetClientRect(edit, &client);
    RECT format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const uint32_t end = static_cast<uint32_t>(text.size());
    EXPECT_EQ(Sel(), std::make_pair(end, end));
    int32_t x = GetXParam(SendMessage(edit, EM_POSFROMCHAR, end, 0));
    EXPECT_GE(x, format.left);
    EXPECT_LT(x, format.right);
    // Each character in view is found at its own left edge.
    int32_t found = 0;
    for (uint32_t k = end > 40 ? end - 40 : 0; k < end; ++k) {
      int32_t at = GetXParam(SendMessage(edit, EM_POSFROMCHAR, k, 0));
      if (at < format.left || k + 1 >= end || (text[k] >= 0xD800 && text[k] < 0xE000)) continue;
      // The answer carries the low 16 bits of the position.
      EXPECT_EQ(LoWord(SendMessage(edit, EM_CHARFROMPOS, 0, MakeLParam(at, 5))), k & 0xFFFF) << k;
      ++found;
    }
    EXPECT_GT(found, 3);
    headless::KeyPress(VK_HOME);
    Pump();
    EXPECT_EQ(GetXParam(SendMessage(edit, EM_POSFROMCHAR, 0, 0)), format.left);
    // Typing at the start and undoing it keeps the whole text.
    headless::TypeText(u"Q");
    Pump();
    EXPECT_EQ(Text(), u"Q" + text);
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(), text);
    DestroyWindow(top);
  }
}

TEST_F(Edit, AlignmentPlacesTheLine) {
  top = MakeTop(100, 100, 300, 200);
  int32_t xs[3];
  uint32_t aligns[3] = {ES_LEFT, ES_CENTER, ES_RIGHT};
  for (int i = 0; i < 3; ++i) {
    HWND e = CreateWindowEx(0, "EDIT", u"ab", WS_CHILD | WS_VISIBLE | aligns[i], 0, 0, 200, 20, top, 0, nullptr);
    xs[i] = GetXParam(SendMessage(e, EM_POSFROMCHAR, 0, 0));
  }
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);
}

TEST_F(Edit, ClickPlacesTheCaretAndDragSelects) {
  Make(ES_AUTOHSCROLL, u"abcdef");
  POINT origin{0, 0};
  ClientToScreen(edit, &origin);
  int32_t x2 = GetXParam(SendMessage(edit, EM_POSFROMCHAR, 2, 0));
  int32_t x4 = GetXParam(SendMessage(edit, EM_POSFROMCHAR, 4, 0));
  headless::MouseMove(origin.x + x2, origin.y + 5);
  headless::MouseButtonEvent(headless::Left, true);
  headless::MouseMove(origin.x + x4, origin.y + 5);
  headless::MouseButtonEvent(headless::Left, false);
  Pump();
  EXPECT_EQ(Sel(), std::make_pair(2u, 4u));
  EXPECT_EQ(GetCapture(), nullptr);
  ClearLog();
  SetFocus(top);
  EXPECT_EQ(Notifications(), (std::vector<uint32_t>{EN_KILLFOCUS}));
}

}  // namespace
