// The control driven as a user drives it on the headless display: typing,
// clicking, selecting, the clipboard, the completion list and call tip,
// margins and scroll bars; pictures are written for a look and checked at
// chosen pixels.
#include <cstring>
#include <vector>

#include "Host.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"

using namespace plat;
using namespace cetest;

namespace {

class CodeEditInput : public CodeEditTest {
protected:
  // Screen point of a text position (the middle of its line's height).
  POINT At(intptr_t pos, int dx = 0) {
    POINT p{static_cast<int32_t>(Send(SCI_POINTXFROMPOSITION, 0, pos)) + dx,
            static_cast<int32_t>(Send(SCI_POINTYFROMPOSITION, 0, pos) + Send(SCI_TEXTHEIGHT, 0) / 2)};
    ClientToScreen(ed, &p);
    return p;
  }
  void Click(POINT p) {
    headless::Click(p.x, p.y);
    uitest::Pump();
  }
  void Chord(uint32_t modifier, uint32_t vk) {
    headless::Key(modifier, true);
    headless::KeyPress(vk);
    headless::Key(modifier, false);
    uitest::Pump();
  }
  std::vector<uint32_t> Pixels(int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    CaptureWindowPixels(host, px.data(), w, h);
    return px;
  }
  // Whether a pixel of the colour lies in the rectangle (host coordinates);
  // text is smoothed, so its pixels come within a few steps of its colour.
  static bool HasColour(const std::vector<uint32_t>& px, int w, RECT r, Color c) {
    auto near = [](int a, int b) { return a - b <= 12 && b - a <= 12; };
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        Color got = ColorFromPixel(px[static_cast<size_t>(y * w + x)]);
        if (near(RedOf(got), RedOf(c)) && near(GreenOf(got), GreenOf(c)) && near(BlueOf(got), BlueOf(c)))
          return true;
      }
    return false;
  }
  // A picture of the screen (pop-ups included) in the folder the tests run
  // in (the build's tests/), to look at.
  void Snapshot(const char* name) {
    std::string path = std::string("codeedit-") + name + ".png";
    EXPECT_TRUE(WriteScreenPng(path.c_str()));
  }
};

TEST_F(CodeEditInput, TypedTextIsColouredAndClicksPlaceTheCaret) {
  Make(400, 200);
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  SendText(SCI_SETKEYWORDS, 0, "var function");
  Send(SCI_STYLESETFORE, 11, 0x008000);  // language keywords green
  Send(SCI_STYLESETFORE, 2, 0x808080);   // line comments grey
  Send(SCI_STYLESETBOLD, 11, 1);
  headless::TypeText(u"var total = 1; // sum");
  uitest::Pump();
  EXPECT_EQ(Text(), "var total = 1; // sum");
  std::vector<uint32_t> px = Pixels(400, 200);
  Snapshot("typed");
  const int lh = static_cast<int>(Send(SCI_TEXTHEIGHT));
  auto band = [&](intptr_t from, intptr_t to) {
    return RECT{10 + static_cast<int32_t>(Send(SCI_POINTXFROMPOSITION, 0, from)), 10,
                10 + static_cast<int32_t>(Send(SCI_POINTXFROMPOSITION, 0, to)), 10 + lh};
  };
  EXPECT_TRUE(HasColour(px, 400, band(0, 3), 0x008000)) << "the keyword is green";
  EXPECT_FALSE(HasColour(px, 400, band(4, 9), 0x008000)) << "the name is not";
  EXPECT_TRUE(HasColour(px, 400, band(15, 21), 0x808080)) << "the comment is grey";
  // A click between "to" and "tal" puts the caret there; shift+click selects.
  POINT p = At(6);
  Click(p);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 6);
  headless::Key(VK_SHIFT, true);
  Click(At(9));
  headless::Key(VK_SHIFT, false);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETSELECTIONSTART), 6);
  EXPECT_EQ(Send(SCI_GETSELECTIONEND), 9);
  // Typing replaces the selection; a double click selects a word.
  headless::TypeText(u"TAL");
  uitest::Pump();
  EXPECT_EQ(Text(), "var toTAL = 1; // sum");
  POINT w = At(1);
  headless::Click(w.x, w.y);
  headless::Click(w.x, w.y);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETSELECTIONSTART), 0);
  EXPECT_EQ(Send(SCI_GETSELECTIONEND), 3);
  // Dragging with the button down selects from where it went down.
  POINT from = At(4), to = At(12);
  headless::MouseMove(from.x, from.y);
  headless::AdvanceClock(1000);
  headless::MouseButtonEvent(headless::Left, true);
  uitest::Pump();
  headless::MouseMove(to.x, to.y);
  headless::MouseButtonEvent(headless::Left, false);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETANCHOR), 4);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 12);
}

TEST_F(CodeEditInput, KeysMoveSelectAndEditThroughTheClipboard) {
  Make();
  SetText("alpha beta\n\tgamma\nd");
  Send(SCI_GOTOPOS, 0);
  headless::Key(VK_SHIFT, true);
  Chord(VK_CONTROL, VK_RIGHT);
  headless::Key(VK_SHIFT, false);
  uitest::Pump();
  EXPECT_EQ(Range(Send(SCI_GETSELECTIONSTART), Send(SCI_GETSELECTIONEND)), "alpha ");
  Chord(VK_CONTROL, 'C');
  std::u16string clip;
  ASSERT_TRUE(GetClipboardText(&clip));
  EXPECT_EQ(clip, u"alpha ");
  headless::KeyPress(VK_DOWN);  // from the selection's caret to the next line
  headless::KeyPress(VK_END);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 17);
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(), "alpha beta\n\tgammaalpha \nd");
  Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(Text(), "alpha beta\n\tgamma\nd");
  Chord(VK_CONTROL, 'Y');
  EXPECT_EQ(Text(), "alpha beta\n\tgammaalpha \nd");
  // Home goes to the indentation first, then to the line's start.
  headless::KeyPress(VK_HOME);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 12);
  headless::KeyPress(VK_HOME);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 11);
  // Backspace at a line's start joins it to the line above.
  headless::KeyPress(VK_BACK);
  uitest::Pump();
  EXPECT_EQ(Text(), "alpha beta\tgammaalpha \nd");
  Chord(VK_CONTROL, 'A');
  headless::KeyPress(VK_DELETE);
  uitest::Pump();
  EXPECT_EQ(Text(), "");
  // Up and down keep the column they started from across a shorter line.
  SetText("abcdef\nab\nabcdef");
  Send(SCI_GOTOPOS, 5);
  headless::KeyPress(VK_DOWN);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 9);
  headless::KeyPress(VK_DOWN);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 15);
  headless::KeyPress(VK_UP);
  headless::KeyPress(VK_UP);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 5);
}

TEST_F(CodeEditInput, TheCompletionListFollowsTypingAndInsertsTheChoice) {
  Make();
  const char* brace = "\"4 4 2 1\" \". c None\" \"x c #E5C400\" \"x..x\" \".xx.\" \".xx.\" \"x..x\"";
  EXPECT_EQ(SendText(SCI_REGISTERIMAGE, 7, brace), 1);
  EXPECT_EQ(SendText(SCI_REGISTERIMAGE, 8, "not an image"), 0);
  Send(SCI_AUTOCSETIGNORECASE, 1);
  headless::TypeText(u"x = ap");
  uitest::Pump();
  SendText(SCI_AUTOCSHOW, 2, "alpha?7 Apple?7 apply banana");
  ASSERT_EQ(Send(SCI_AUTOCACTIVE), 1);
  EXPECT_EQ(Send(SCI_AUTOCGETCURRENT), 1) << "the first entry starting with the typed text, in any case";
  uitest::Pump();
  Snapshot("completion");
  headless::TypeText(u"pl");
  headless::KeyPress(VK_DOWN);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_AUTOCGETCURRENT), 2);
  headless::KeyPress(VK_RETURN);
  uitest::Pump();
  EXPECT_EQ(Text(), "x = apply");
  EXPECT_EQ(Send(SCI_AUTOCACTIVE), 0);
  // Escape closes the list without inserting; so does moving before its start.
  SendText(SCI_AUTOCSHOW, 0, "one two");
  headless::KeyPress(VK_ESCAPE);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_AUTOCACTIVE), 0);
  EXPECT_EQ(Text(), "x = apply");
  SendText(SCI_AUTOCSHOW, 0, "one two");
  headless::KeyPress(VK_LEFT);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_AUTOCACTIVE), 0);
  // A double click on an entry of the list inserts it; the editor keeps the focus.
  headless::KeyPress(VK_END);
  headless::TypeText(u" + ");
  uitest::Pump();
  SendText(SCI_AUTOCSHOW, 0, "one two three");
  uitest::Pump();
  POINT below = At(Send(SCI_GETCURRENTPOS));
  below.y += static_cast<int32_t>(Send(SCI_TEXTHEIGHT));
  HWND list = WindowFromPoint(POINT{below.x + 20, below.y + 4});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetClassName(list), "CodeEditCompletionList");
  RECT r;
  GetWindowRect(list, &r);
  const int row = (r.Height() - 2) / 3;
  headless::Click(r.left + 30, r.top + 1 + row + row / 2);
  headless::Click(r.left + 30, r.top + 1 + row + row / 2);
  uitest::Pump();
  EXPECT_EQ(Text(), "x = apply + two");
  EXPECT_EQ(GetFocus(), ed);
  EXPECT_FALSE(IsWindow(list));
}

TEST_F(CodeEditInput, TheCallTipShowsItsHighlightedArgument) {
  Make();
  headless::TypeText(u"f(1, ");
  uitest::Pump();
  SendText(SCI_CALLTIPSHOW, 1, "f(a, b, c)");
  Send(SCI_CALLTIPSETHLT, 4, 6);
  ASSERT_EQ(Send(SCI_CALLTIPACTIVE), 1);
  EXPECT_EQ(Send(SCI_CALLTIPPOSSTART), 1);
  uitest::Pump();
  Snapshot("calltip");
  // The tip is a window of its own below the line, showing " b" in blue.
  POINT below = At(1);
  below.y += static_cast<int32_t>(Send(SCI_TEXTHEIGHT));
  HWND tip = WindowFromPoint(POINT{below.x + 8, below.y + 6});
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(GetClassName(tip), "CodeEditCallTip");
  RECT r;
  GetWindowRect(tip, &r);
  std::vector<uint32_t> px(static_cast<size_t>(r.Width() * r.Height()));
  ASSERT_TRUE(CaptureWindowPixels(tip, px.data(), r.Width(), r.Height()));
  bool blue = false;
  for (uint32_t p : px) blue |= (p & 0xFFFFFF) == 0x000080;
  EXPECT_TRUE(blue);
  headless::KeyPress(VK_ESCAPE);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_CALLTIPACTIVE), 0);
}

TEST_F(CodeEditInput, MarginsShowNumbersAndFoldBoxesAndReportClicks) {
  Make(400, 200);
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  Send(SCI_SETMARGINWIDTHN, 0, SendText(SCI_TEXTWIDTH, STYLE_LINENUMBER, "_9999"));
  Send(SCI_SETMARGINWIDTHN, 2, 16);
  Send(SCI_SETMARGINMASKN, 2, static_cast<LPARAM>(SC_MASK_FOLDERS));
  Send(SCI_SETMARGINSENSITIVEN, 1, 1);
  Send(SCI_SETMARGINSENSITIVEN, 2, 1);
  const int marks[][2] = {{SC_MARKNUM_FOLDEROPEN, SC_MARK_BOXMINUS}, {SC_MARKNUM_FOLDER, SC_MARK_BOXPLUS},
                          {SC_MARKNUM_FOLDERSUB, SC_MARK_VLINE}, {SC_MARKNUM_FOLDERTAIL, SC_MARK_LCORNER}};
  for (const auto& m : marks) {
    Send(SCI_MARKERDEFINE, static_cast<WPARAM>(m[0]), m[1]);
    Send(SCI_MARKERSETFORE, static_cast<WPARAM>(m[0]), 0xFFFFFF);
    Send(SCI_MARKERSETBACK, static_cast<WPARAM>(m[0]), 0x808080);
  }
  Send(SCI_MARKERDEFINE, 1, SC_MARK_CIRCLE);
  Send(SCI_MARKERSETBACK, 1, 0x0000FF);
  SetText("if (a) {\n  b();\n  c();\n}\nd();\n");
  Send(SCI_MARKERADD, 3, 1);
  uitest::Pump();
  Snapshot("margins");
  const int lh = static_cast<int>(Send(SCI_TEXTHEIGHT));
  const int numbers = static_cast<int>(Send(SCI_GETMARGINWIDTHN, 0));
  std::vector<uint32_t> px = Pixels(400, 200);
  const int foldX = 10 + numbers + 16;
  EXPECT_TRUE(HasColour(px, 400, RECT{foldX, 10, foldX + 16, 10 + lh}, 0x808080)) << "a box on the header";
  EXPECT_TRUE(HasColour(px, 400, RECT{10 + numbers, 10 + 3 * lh, 10 + numbers + 16, 10 + 4 * lh}, 0x0000FF))
      << "the marker of line 3";
  EXPECT_TRUE(HasColour(px, 400, RECT{10, 10 + lh, 10 + numbers, 10 + 2 * lh}, 0x000000)) << "line number 2";
  // Clicks in sensitive margins go to the parent with the line's start.
  headless::Click(100 + foldX + 8, 100 + 10 + 2 * lh + lh / 2);
  headless::Click(100 + 10 + numbers + 8, 100 + 10 + lh / 2);
  uitest::Pump();
  std::vector<Note> clicks = NotesOf(SCN_MARGINCLICK);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].margin, 2);
  EXPECT_EQ(clicks[0].position, 16);
  EXPECT_EQ(clicks[1].margin, 1);
  EXPECT_EQ(clicks[1].position, 0);
  // Folding the block hides its lines: "d();" moves up to the second row.
  Send(SCI_TOGGLEFOLD, 0);
  uitest::Pump();
  Snapshot("folded");
  EXPECT_EQ(Send(SCI_POINTYFROMPOSITION, 0, 25), lh);
}

TEST_F(CodeEditInput, TheWheelAndTheScrollBarMoveTheFirstVisibleLine) {
  Make(300, 200, WS_VSCROLL | WS_HSCROLL);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  SetText(text);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETFIRSTVISIBLELINE), 0);
  headless::MouseMove(200, 200);
  headless::Wheel(-1);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETFIRSTVISIBLELINE), 3);
  // A click on the bar's track below the thumb pages down.
  const int page = static_cast<int>(Send(SCI_LINESONSCREEN)) - 1;
  RECT r;
  GetWindowRect(ed, &r);
  headless::Click(r.right - 4, r.bottom - 30);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETFIRSTVISIBLELINE), 3 + page);
  Send(SCI_LINESCROLL, 0, -2);
  EXPECT_EQ(Send(SCI_GETFIRSTVISIBLELINE), 1 + page);
  // Dragging the thumb to the bottom shows the last lines.
  Send(SCI_LINESCROLL, 0, -1000);
  uitest::Pump();
  headless::MouseMove(r.right - 4, r.top + 4);
  headless::MouseButtonEvent(headless::Left, true);
  uitest::Pump();  // the control takes the capture
  headless::MouseMove(r.right - 4, r.bottom + 200);
  headless::MouseButtonEvent(headless::Left, false);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETFIRSTVISIBLELINE), Send(SCI_GETLINECOUNT) - Send(SCI_LINESONSCREEN));
  // Going to a line brings it into view.
  Send(SCI_GOTOLINE, 150);
  const LRESULT first = Send(SCI_GETFIRSTVISIBLELINE);
  EXPECT_LE(first, 150);
  EXPECT_GT(first + Send(SCI_LINESONSCREEN), 150);
  Snapshot("scrolled");
}

}  // namespace

namespace {

TEST_F(CodeEditInput, AVeryLongLineIsShownScrolledToAndEdited) {
  Make(400, 200, WS_HSCROLL | WS_VSCROLL);
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "word" + std::to_string(i % 10) + " + ";
  SetText("x = " + line + ";\nnext");
  uitest::Pump();
  Send(SCI_GOTOPOS, static_cast<WPARAM>(Send(SCI_GETLINEENDPOSITION, 0)));
  EXPECT_GT(Send(SCI_GETXOFFSET), 100000) << "the view follows the caret far to the right";
  headless::TypeText(u"z");
  uitest::Pump();
  EXPECT_EQ(Range(Send(SCI_GETLINEENDPOSITION, 0) - 2, Send(SCI_GETLINEENDPOSITION, 0)), ";z");
  headless::KeyPress(VK_HOME);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETXOFFSET), 0);
}

}  // namespace

namespace {

TEST_F(CodeEditInput, ThePointerIsAnIBeamOverTheTextOnly) {
  Make(300, 200, WS_VSCROLL);
  SetText("text");
  headless::MouseMove(100 + 10 + 40, 100 + 10 + 5);
  uitest::Pump();
  EXPECT_EQ(GetCursor(), CursorIBeam);
  headless::MouseMove(100 + 10 + 4, 100 + 10 + 5);  // margin 1
  uitest::Pump();
  EXPECT_EQ(GetCursor(), CursorArrow);
  headless::MouseMove(100 + 290 - 4, 100 + 10 + 40);  // the scroll bar
  uitest::Pump();
  EXPECT_EQ(GetCursor(), CursorArrow);
}

}  // namespace

namespace {

// The set-up a script editor gives the control: JavaScript styles in one
// face and size, keyword lists, a line-number margin as wide as "_9999",
// a 16-pixel folding margin with box markers, then a script loaded without
// undo. The picture shows the colours where the words are.
TEST_F(CodeEditInput, AScriptEditorsSetUpShowsColoursNumbersAndFoldBoxes) {
  Make(500, 260);
  Send(SCI_SETTABWIDTH, 4);
  Send(SCI_AUTOCSETIGNORECASE, 1);
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(SCI_STYLESETFORE, STYLE_LINENUMBER, 0);
  Send(SCI_STYLESETSIZE, STYLE_LINENUMBER, 6);
  SendText(SCI_STYLESETFONT, STYLE_LINENUMBER, "Verdana");
  Send(SCI_SETMARGINWIDTHN, 0, SendText(SCI_TEXTWIDTH, STYLE_LINENUMBER, "_9999"));
  Send(SCI_SETMARGINWIDTHN, 2, 16);
  Send(SCI_SETMARGINSENSITIVEN, 2, 1);
  const int folders[][2] = {{31, 14}, {30, 12}, {29, 9}, {28, 10}, {25, 13}, {26, 15}, {27, 11}};
  for (const auto& f : folders) {
    Send(SCI_MARKERDEFINE, static_cast<WPARAM>(f[0]), f[1]);
    Send(SCI_MARKERSETFORE, static_cast<WPARAM>(f[0]), 0xFFFFFF);
    Send(SCI_MARKERSETBACK, static_cast<WPARAM>(f[0]), 0x808080);
  }
  Send(SCI_SETMARGINMASKN, 2, static_cast<LPARAM>(0xFE000000u));
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  Send(SCI_SETSTYLEBITS, 7);
  SendText(SCI_SETKEYWORDS, 0, "function var if return");
  SendText(SCI_SETKEYWORDS, 1, "app");
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("escript.case.sensitive"), "1");
  const struct { int style; Color fore; } table[] = {{0, 0x000000}, {1, 0x808080}, {2, 0x808080}, {3, 0x808080},
                                                     {5, 0xFF0000}, {10, 0x800000}, {11, 0x008000}};
  for (const auto& t : table) {
    Send(SCI_STYLESETFORE, static_cast<WPARAM>(t.style), static_cast<LPARAM>(t.fore));
    Send(SCI_STYLESETBACK, static_cast<WPARAM>(t.style), 0xFFFFFF);
    Send(SCI_STYLESETSIZE, static_cast<WPARAM>(t.style), 10);
    SendText(SCI_STYLESETFONT, static_cast<WPARAM>(t.style), "Lucida Console");
  }
  Send(SCI_CLEARALL);
  Send(SCI_SETUNDOCOLLECTION, 0);
  const std::string script = "// start\nfunction show(app) {\n\tif (app) {\n\t\treturn app.forms;\n\t}\n}\n";
  Send(SCI_APPENDTEXT, script.size(), reinterpret_cast<LPARAM>(script.c_str()));
  Send(SCI_SETUNDOCOLLECTION, 1);
  Send(EM_EMPTYUNDOBUFFER);
  Send(SCI_SETSAVEPOINT);
  Send(SCI_GOTOPOS, 0);
  uitest::Pump();
  Snapshot("scripteditor");
  EXPECT_EQ(Send(SCI_CANUNDO), 0);
  const int lh = static_cast<int>(Send(SCI_TEXTHEIGHT));
  std::vector<uint32_t> px = Pixels(500, 260);
  auto word = [&](const char* w, int line) {
    intptr_t at = static_cast<intptr_t>(script.find(w));
    int x0 = 10 + static_cast<int>(Send(SCI_POINTXFROMPOSITION, 0, at));
    int x1 = 10 + static_cast<int>(Send(SCI_POINTXFROMPOSITION, 0, at + static_cast<intptr_t>(strlen(w))));
    return RECT{x0, 10 + line * lh, x1, 10 + (line + 1) * lh};
  };
  EXPECT_TRUE(HasColour(px, 500, word("function", 1), 0x008000));
  EXPECT_TRUE(HasColour(px, 500, word("app)", 1), 0x800000));
  EXPECT_TRUE(HasColour(px, 500, word("start", 0), 0x808080));
  EXPECT_TRUE(HasColour(px, 500, word("return", 3), 0x008000));
  EXPECT_FALSE(HasColour(px, 500, word("forms", 3), 0x008000));
  // Box markers on both headers; line numbers in the first margin.
  const int numbers = static_cast<int>(Send(SCI_GETMARGINWIDTHN, 0));
  const int fold = 10 + numbers + static_cast<int>(Send(SCI_GETMARGINWIDTHN, 1));
  EXPECT_TRUE(HasColour(px, 500, RECT{fold, 10 + lh, fold + 16, 10 + 2 * lh}, 0x808080));
  EXPECT_TRUE(HasColour(px, 500, RECT{fold, 10 + 2 * lh, fold + 16, 10 + 3 * lh}, 0x808080));
  EXPECT_FALSE(HasColour(px, 500, RECT{fold, 10, fold + 16, 10 + lh}, 0x808080)) << "no block on line 1";
  EXPECT_TRUE(HasColour(px, 500, RECT{10, 10, 10 + numbers, 10 + lh}, 0x000000));
}

}  // namespace

namespace {

// Commands are keys: a host that keeps control characters from the control
// (as the line editor does) loses none of them, and a control character
// that does arrive is not text.
TEST_F(CodeEditInput, CommandsAreKeysAndControlCharactersAreNotText) {
  Make(400, 200);
  headless::TypeText(u"ab");
  uitest::Pump();
  const struct {
    uint32_t vk;
    bool ctrl;
    const char* text;
  } keys[] = {
      {VK_RETURN, false, "ab\n"}, {VK_TAB, false, "ab\n\t"}, {VK_BACK, false, "ab\n"},
      {'Z', true, "ab\n\t"},      {'Y', true, "ab\n"},
  };
  for (const auto& k : keys) {
    if (k.ctrl)
      Chord(VK_CONTROL, k.vk);
    else {
      headless::KeyPress(k.vk);
      uitest::Pump();
    }
    EXPECT_EQ(Text(), k.text) << k.vk;
  }
  for (uint32_t ch : {0x0Du, 0x09u, 0x08u, 0x1Au, 0x01u, 0x7Fu})
    SendMessage(ed, WM_CHAR, ch, 0);
  EXPECT_EQ(Text(), "ab\n");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 3);
}

}  // namespace
