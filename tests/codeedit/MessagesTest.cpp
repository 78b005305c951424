// The control's messages, as tables: text, positions and lines, UTF-8 past
// U+FFFF, undo and the save point, markers, folds, wrapping, indentation.
#include "Host.h"

#include "platform/ui/Edit.h"

using namespace plat;
using namespace cetest;

namespace {

// One row of a table: a message with its two parameters and the answer it must give. Rows are sent
// in order to the same control, so a row that changes something, such as SCI_MARKERADD, sets the
// stage for the rows after it.
struct Ask {
  UINT msg;
  WPARAM w;
  LPARAM l;
  LRESULT expected;
};

// A wrong answer does not stop the table, since EXPECT_EQ lets the remaining rows run. The trace
// names the message by its number in hexadecimal, because the row itself carries no text.
void ExpectAnswers(HWND ed, const std::vector<Ask>& table) {
  for (const Ask& a : table)
    EXPECT_EQ(SendMessage(ed, a.msg, a.w, a.l), a.expected)
        << "message 0x" << std::hex << a.msg << std::dec << " (" << a.w << ", " << a.l << ")";
}

TEST_F(CodeEditTest, LinesBreakAtEveryKindOfLineEndAndPositionsAreBytes) {
  Make();
  SetText("ab\r\ncd\nef\rg");
  ExpectAnswers(ed, {
      {SCI_GETLENGTH, 0, 0, 11},       {SCI_GETLINECOUNT, 0, 0, 4},
      {SCI_POSITIONFROMLINE, 0, 0, 0}, {SCI_POSITIONFROMLINE, 1, 0, 4},
      {SCI_POSITIONFROMLINE, 2, 0, 7}, {SCI_POSITIONFROMLINE, 3, 0, 10},
      {SCI_POSITIONFROMLINE, 4, 0, 11}, {SCI_POSITIONFROMLINE, 5, 0, -1},
      {SCI_LINEFROMPOSITION, 3, 0, 0}, {SCI_LINEFROMPOSITION, 4, 0, 1},
      {SCI_LINEFROMPOSITION, 9, 0, 2}, {SCI_LINEFROMPOSITION, 99, 0, 3},
      {SCI_GETLINEENDPOSITION, 0, 0, 2}, {SCI_GETLINEENDPOSITION, 1, 0, 6},
      {SCI_GETLINEENDPOSITION, 2, 0, 9}, {SCI_GETLINEENDPOSITION, 3, 0, 11},
      {SCI_LINELENGTH, 0, 0, 4},       {SCI_LINELENGTH, 2, 0, 3},
      {SCI_GETCHARAT, 2, 0, '\r'},     {SCI_GETCHARAT, 50, 0, 0},
  });
  EXPECT_EQ(Range(4, 6), "cd");
  // An end of -1 stands for the end of the text.
  EXPECT_EQ(Range(7, -1), "ef\rg");
  // Joining "\r" and "\n" by deleting what stood between them makes one break.
  Send(SCI_SETSEL, 9, 10);
  // The selection is the lone "\r" at byte 9. One kind of break takes the place of another, so the
  // count of lines stays at 4.
  Send(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>("\n"));
  EXPECT_EQ(Send(SCI_GETLINECOUNT), 4);
  Send(SCI_SETSEL, 2, 4);
  Send(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>("\r"));
  EXPECT_EQ(Text(), "ab\rcd\nef\ng");
  EXPECT_EQ(Send(SCI_POSITIONFROMLINE, 1), 3);
  Send(SCI_SETSEL, 3, 3);
  Send(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>("\n"));  // "\r\n" now
  EXPECT_EQ(Send(SCI_GETLINECOUNT), 4);
  EXPECT_EQ(Send(SCI_POSITIONFROMLINE, 1), 4);
  // Nothing stands between the two bytes of a "\r\n": not a caret put
  // there, not one left there when a deletion joins them.
  SetText("a\r\nb");
  Send(SCI_GOTOPOS, 2);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 1);
  // The middle of the pair is also drawn where the "\r" is, so both positions give the same x.
  EXPECT_EQ(Send(SCI_POINTXFROMPOSITION, 0, 2), Send(SCI_POINTXFROMPOSITION, 0, 1));
  SetText("a\rZ\nb");
  // The "Z" at byte 2 is all that keeps the "\r" and the "\n" apart. Deleting it would leave the
  // caret at 2, inside the new pair, so it has to step back to 1.
  Send(SCI_SETSEL, 2, 3);
  SendText(SCI_REPLACESEL, 0, "");
  EXPECT_EQ(Text(), "a\r\nb");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 1);
  // Redo deletes the "Z" a second time by another path than the selection, and must move the caret
  // out of the pair as well.
  Send(SCI_UNDO);
  Send(SCI_REDO);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 1);
}

TEST_F(CodeEditTest, AppendAndInsertLeaveTheCaretBeforeWhatTheyAdd) {
  Make();
  SetText("one");
  Send(SCI_GOTOPOS, 3);
  const char more[] = "\ntwo";
  // The first parameter is the count of bytes, 4 for "\ntwo". The caret stands exactly where the
  // text is added and must stay before it, at 3.
  Send(SCI_APPENDTEXT, 4, reinterpret_cast<LPARAM>(more));
  EXPECT_EQ(Text(), "one\ntwo");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 3);
  // A position of -1 means the caret's own, so the "!" goes in at 3 and the caret stays in front
  // of it.
  SendText(SCI_INSERTTEXT, static_cast<WPARAM>(-1), "!");
  EXPECT_EQ(Text(), "one!\ntwo");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 3);
  SendText(SCI_INSERTTEXT, 0, ">");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 4) << "text inserted before the caret moves it along";
  // With both ends at -1 the selection is empty and sits at the end of the text: ">one!\ntwo" is 9
  // bytes long.
  Send(SCI_SETSEL, static_cast<WPARAM>(-1), -1);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 9);
  EXPECT_EQ(Send(SCI_GETANCHOR), 9);
  Send(SCI_CLEARALL);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 0);
}

TEST_F(CodeEditTest, CharactersBeyondTheBasicPlaneAreFourBytesTypedAndDeletedWhole) {
  Make();
  // The "a" is byte 0, the emoji bytes 1 to 4, the accented letter bytes 5 and 6, and the "\n"
  // byte 7, which makes 8.
  SetText(U8(u8"a\U0001F600\u00E9\n"));
  EXPECT_EQ(Send(SCI_GETLENGTH), 8);
  Send(SCI_GOTOPOS, 3);  // inside the four bytes of the emoji
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 1) << "the caret never stands inside a character";
  // Columns count characters, not bytes: three of them stand before byte 7.
  EXPECT_EQ(Send(SCI_GETCOLUMN, 7), 3);
  Send(SCI_GOTOPOS, 7);
  headless::TypeText(u"\U0001D11E!");  // a musical symbol, typed as a surrogate pair
  uitest::Pump();
  EXPECT_EQ(Text(), U8(u8"a\U0001F600\u00E9\U0001D11E!\n"));
  std::vector<Note> added = NotesOf(SCN_CHARADDED);
  // The two UTF-16 halves give one notification that carries the whole code point, and the "!"
  // gives the second. The count is asserted because the next line indexes the list.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].ch, 0x1D11E);
  // Backspace twice removes "!" and then all four bytes of the symbol.
  headless::KeyPress(VK_BACK);
  headless::KeyPress(VK_BACK);
  uitest::Pump();
  EXPECT_EQ(Text(), U8(u8"a\U0001F600\u00E9\n"));
  // Left and right step over whole characters.
  headless::KeyPress(VK_LEFT);
  // The caret was at 7 after the deletions. The first step takes it over two bytes to 5, the
  // second over four bytes to 1.
  headless::KeyPress(VK_LEFT);
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 1);
  // The UTF-16 view of the window text keeps the pair.
  EXPECT_EQ(GetWindowText(ed), u"a\U0001F600\u00E9\n");
}

TEST_F(CodeEditTest, TypingIsOneUndoStepAndTheSavePointTracksModification) {
  Make();
  headless::TypeText(u"abc");
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETMODIFY), 1);
  // The save point also ends the run of typing. If "de" joined the step of "abc", one undo would
  // jump past the saved state and never report it as reached.
  Send(SCI_SETSAVEPOINT);
  EXPECT_EQ(Send(SCI_GETMODIFY), 0);
  // Dropping the earlier notes leaves only what "de" causes: the "d" leaves the save point, and
  // the "e" must not report it again.
  Notes().clear();
  headless::TypeText(u"de");
  uitest::Pump();
  EXPECT_EQ(Send(SCI_GETMODIFY), 1);
  EXPECT_EQ(NotesOf(SCN_SAVEPOINTLEFT).size(), 1u);
  Send(SCI_UNDO);
  EXPECT_EQ(Text(), "abc") << "typing after the save point is a step of its own";
  EXPECT_EQ(Send(SCI_GETMODIFY), 0);
  EXPECT_EQ(NotesOf(SCN_SAVEPOINTREACHED).size(), 1u);
  Send(SCI_UNDO);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Send(SCI_CANUNDO), 0);
  // Two redos are needed because the text was typed as two steps, "abc" and "de".
  Send(SCI_REDO);
  Send(SCI_REDO);
  EXPECT_EQ(Text(), "abcde");
  EXPECT_EQ(Send(SCI_CANREDO), 0);
  // Undo and redo are reported as such, not as the user's changes.
  std::vector<Note> mods = NotesOf(SCN_MODIFIED);
  ASSERT_FALSE(mods.empty());
  // The flags are compared whole, so a redo that also carried SC_PERFORMED_USER would fail here.
  EXPECT_EQ(mods.back().modificationType, SC_MOD_INSERTTEXT | SC_PERFORMED_REDO);
  EXPECT_EQ(mods.back().text, "de");
}

TEST_F(CodeEditTest, LoadingWithoutUndoCollectionLeavesNothingToUndo) {
  Make();
  headless::TypeText(u"old");
  uitest::Pump();
  Send(SCI_CLEARALL);
  Send(SCI_CANCEL);
  // Nothing appended from here until collection is switched on again may become an undo step.
  Send(SCI_SETUNDOCOLLECTION, 0);
  const char text[] = "loaded";
  Send(SCI_APPENDTEXT, 6, reinterpret_cast<LPARAM>(text));
  Send(SCI_SETUNDOCOLLECTION, 1);
  // Typing and clearing "old" happened while collection was still on. Emptying the buffer leaves
  // no way back to them, and the save point that follows makes the loaded text count as
  // unmodified.
  Send(EM_EMPTYUNDOBUFFER);
  Send(SCI_SETSAVEPOINT);
  Send(SCI_GOTOPOS, 0);
  EXPECT_EQ(Text(), "loaded");
  EXPECT_EQ(Send(SCI_CANUNDO), 0);
  EXPECT_EQ(Send(SCI_GETMODIFY), 0);
  EXPECT_EQ(Send(SCI_GETUNDOCOLLECTION), 1);
}

TEST_F(CodeEditTest, ReadOnlyRefusesTypingAndMessages) {
  Make();
  SetText("fixed");
  Send(SCI_SETREADONLY, 1);
  EXPECT_EQ(Send(SCI_GETREADONLY), 1);
  headless::TypeText(u"x");
  headless::KeyPress(VK_DELETE);
  uitest::Pump();
  SendText(SCI_INSERTTEXT, 0, "y");
  // Undo is a change too, so it must leave read-only text alone.
  Send(SCI_UNDO);
  EXPECT_EQ(Text(), "fixed");
  // The same insertion that was refused now works, which shows that the flag was the reason and
  // not the message.
  Send(SCI_SETREADONLY, 0);
  SendText(SCI_INSERTTEXT, 0, "y");
  EXPECT_EQ(Text(), "yfixed");
}

TEST_F(CodeEditTest, TypedChangesAreReportedAsTheUsersWithTheirText) {
  Make();
  headless::TypeText(u"a");
  headless::KeyPress(VK_RETURN);
  uitest::Pump();
  std::vector<Note> mods = NotesOf(SCN_MODIFIED);
  // One note for each key: the letter first, then the line end. Both are indexed below, so the
  // count is asserted.
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].modificationType, SC_MOD_INSERTTEXT | SC_PERFORMED_USER);
  EXPECT_EQ(mods[0].text, "a");
  EXPECT_EQ(mods[1].linesAdded, 1);
  std::vector<Note> added = NotesOf(SCN_CHARADDED);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1].ch, '\n');
  EXPECT_FALSE(NotesOf(SCN_UPDATEUI).empty());
  // A line end follows the end-of-line mode; CR mode reports "\r".
  Send(SCI_SETEOLMODE, SC_EOL_CR);
  // The notes of the first part are dropped so that the single SCN_CHARADDED counted below belongs
  // to this Return.
  Notes().clear();
  headless::KeyPress(VK_RETURN);
  uitest::Pump();
  EXPECT_EQ(Text(), "a\n\r");
  ASSERT_EQ(NotesOf(SCN_CHARADDED).size(), 1u);
  EXPECT_EQ(NotesOf(SCN_CHARADDED)[0].ch, '\r');
  Send(SCI_SETEOLMODE, SC_EOL_CRLF);
  EXPECT_EQ(Send(SCI_GETEOLMODE), SC_EOL_CRLF);
  headless::KeyPress(VK_RETURN);
  uitest::Pump();
  // The "\r" of the previous step stays a break of its own, because the new line end begins with
  // another "\r" and not with "\n".
  EXPECT_EQ(Text(), "a\n\r\r\n");
}

TEST_F(CodeEditTest, MarkersStayWithTheirLines) {
  Make();
  SetText("0\n1\n2\n3\n");
  // The first rows set the markers that the later ones look for. Adding answers 1, or -1 for a
  // line past the end or for marker 40. Adding takes a marker's number but searching takes a mask
  // of bits, so marker 2 is looked for as 1 << 2, or 4. A search without a hit answers -1.
  ExpectAnswers(ed, {
      {SCI_MARKERADD, 1, 2, 1},  {SCI_MARKERADD, 3, 2, 1}, {SCI_MARKERADD, 3, 5, 1},
      {SCI_MARKERADD, 9, 2, -1}, {SCI_MARKERADD, 1, 40, -1},
      {SCI_MARKERGET, 3, 0, (1 << 2) | (1 << 5)},
      {SCI_MARKERNEXT, 0, 1 << 2, 1}, {SCI_MARKERNEXT, 2, 1 << 2, 3}, {SCI_MARKERNEXT, 0, 1 << 5, 3},
      {SCI_MARKERNEXT, 4, 1 << 2, -1}, {SCI_MARKERPREVIOUS, 2, 1 << 2, 1},
  });
  // A line inserted above moves the markers down with their lines.
  SendText(SCI_INSERTTEXT, 0, "new\n");
  ExpectAnswers(ed, {{SCI_MARKERGET, 2, 0, 1 << 2}, {SCI_MARKERGET, 4, 0, (1 << 2) | (1 << 5)}, {SCI_MARKERGET, 1, 0, 0}});
  Send(SCI_MARKERDELETE, 4, 2);
  EXPECT_EQ(Send(SCI_MARKERGET, 4), 1 << 5);
  Send(SCI_MARKERDELETEALL, 5);
  EXPECT_EQ(Send(SCI_MARKERNEXT, 0, 1 << 5), -1);
  EXPECT_EQ(Send(SCI_MARKERNEXT, 0, 1 << 2), 2);
  // In place of a marker's number, -1 removes all of them. The full mask below then finds nothing.
  Send(SCI_MARKERDELETEALL, static_cast<WPARAM>(-1));
  EXPECT_EQ(Send(SCI_MARKERNEXT, 0, 0xFFFFFFFF), -1);
}

TEST_F(CodeEditTest, BracesFoldAndAContractedBlockHidesItsLines) {
  Make();
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  SetText("function f() {\n  if (x) {\n    y();\n  }\n}\nz();\n");
  const LRESULT H = SC_FOLDLEVELHEADERFLAG;
  ExpectAnswers(ed, {
      {SCI_GETFOLDLEVEL, 0, 0, 1024 | H}, {SCI_GETFOLDLEVEL, 1, 0, 1025 | H}, {SCI_GETFOLDLEVEL, 2, 0, 1026},
      {SCI_GETFOLDLEVEL, 3, 0, 1026},     {SCI_GETFOLDLEVEL, 4, 0, 1025},     {SCI_GETFOLDLEVEL, 5, 0, 1024},
      {SCI_GETLASTCHILD, 0, -1, 4},       {SCI_GETLASTCHILD, 1, -1, 3},       {SCI_GETLASTCHILD, 5, -1, 5},
      {SCI_GETFOLDPARENT, 2, 0, 1},       {SCI_GETFOLDPARENT, 1, 0, 0},       {SCI_GETFOLDPARENT, 0, 0, -1},
  });
  Send(SCI_GOTOPOS, 20);  // inside the inner block
  Send(SCI_TOGGLEFOLD, 0);
  ExpectAnswers(ed, {
      {SCI_GETFOLDEXPANDED, 0, 0, 0}, {SCI_GETLINEVISIBLE, 0, 0, 1}, {SCI_GETLINEVISIBLE, 2, 0, 0},
      {SCI_GETLINEVISIBLE, 4, 0, 0},  {SCI_GETLINEVISIBLE, 5, 0, 1}, {SCI_VISIBLEFROMDOCLINE, 5, 0, 1},
      {SCI_DOCLINEFROMVISIBLE, 1, 0, 5},
  });
  EXPECT_EQ(Send(SCI_LINEFROMPOSITION, Send(SCI_GETCURRENTPOS)), 0) << "the caret left the hidden lines";
  // The inner block contracted too stays hidden when the outer one opens.
  Send(SCI_TOGGLEFOLD, 1);
  Send(SCI_TOGGLEFOLD, 0);
  ExpectAnswers(ed, {{SCI_GETLINEVISIBLE, 1, 0, 1}, {SCI_GETLINEVISIBLE, 2, 0, 0}, {SCI_GETLINEVISIBLE, 4, 0, 1},
                     {SCI_VISIBLEFROMDOCLINE, 4, 0, 2}});
  // A line that is no header does not fold.
  Send(SCI_TOGGLEFOLD, 5);
  EXPECT_EQ(Send(SCI_GETFOLDEXPANDED, 5), 1);
}

TEST_F(CodeEditTest, WrappingShowsALongLineOnSeveralDisplayLines) {
  // The window is narrow so that 40 words of 5 bytes each cannot fit on one display line.
  Make(300, 200);
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  SetText(words + "\nnext");
  const LRESULT end = Send(SCI_GETLINEENDPOSITION, 0);
  // Without wrapping even the far end of the long line is at the top, and document and display
  // lines have the same numbers.
  EXPECT_EQ(Send(SCI_POINTYFROMPOSITION, 0, end), 0);
  EXPECT_EQ(Send(SCI_VISIBLEFROMDOCLINE, 1), 1);
  Send(SCI_SETWRAPMODE, SC_WRAP_WORD);
  EXPECT_EQ(Send(SCI_GETWRAPMODE), SC_WRAP_WORD);
  // The display line on which "next" starts equals the number of display lines the first line
  // takes up.
  const LRESULT shown = Send(SCI_VISIBLEFROMDOCLINE, 1);
  EXPECT_GT(shown, 2);
  // The end of the long line is on the last of its display lines. If it took five, their indexes
  // would be 0 to 4 and the end would be four line heights down.
  EXPECT_EQ(Send(SCI_POINTYFROMPOSITION, 0, end), (shown - 1) * Send(SCI_TEXTHEIGHT, 0));
  EXPECT_LT(Send(SCI_POINTXFROMPOSITION, 0, end), 280) << "no display line runs past the window";
  EXPECT_EQ(Send(SCI_DOCLINEFROMVISIBLE, static_cast<WPARAM>(shown)), 1);
  // Wrapped lines break after a blank: every display line starts a word.
  LRESULT x0 = Send(SCI_POINTXFROMPOSITION, 0, 0);
  // A position with the x of the line's start but a y below the first row begins a display line.
  // The byte before it must be a blank, or a word was cut in two.
  for (LRESULT p = 1; p < end; ++p) {
    if (Send(SCI_POINTXFROMPOSITION, 0, p) == x0 && Send(SCI_POINTYFROMPOSITION, 0, p) > 0) {
      EXPECT_EQ(Range(p - 1, p), " ") << "a display line starts at " << p;
    }
  }
  Send(SCI_SETWRAPMODE, SC_WRAP_NONE);
  EXPECT_EQ(Send(SCI_VISIBLEFROMDOCLINE, 1), 1);
}

TEST_F(CodeEditTest, IndentationIsSetInColumnsAndTheSelectionKeepsItsPlace) {
  Make();
  Send(SCI_SETTABWIDTH, 4);
  SetText("\t  x = 1;\ny");
  // The tab reaches column 4 and the two blanks column 6, though they are only 3 bytes, which is
  // the position checked next.
  EXPECT_EQ(Send(SCI_GETLINEINDENTATION, 0), 6);
  EXPECT_EQ(Send(SCI_GETLINEINDENTPOSITION, 0), 3);
  Send(SCI_SETSEL, 4, 5);  // "= " ... the caret after "x "
  // Column 13 is made of three tabs, 12 columns, and one blank. That is 4 bytes where there were
  // 3, so both ends of the selection move one byte on, from 4 and 5 to 5 and 6.
  Send(SCI_SETLINEINDENTATION, 0, 13);
  EXPECT_EQ(Range(0, 5), "\t\t\t x");
  EXPECT_EQ(Send(SCI_GETANCHOR), 5);
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 6);
  Send(SCI_SETUSETABS, 0);
  Send(SCI_GOTOPOS, 1);  // inside the old indentation
  // The bytes around the caret are removed, so it falls back to the start of the line.
  Send(SCI_SETLINEINDENTATION, 0, 0);
  EXPECT_EQ(Range(0, 1), "x");
  EXPECT_EQ(Send(SCI_GETCURRENTPOS), 0);
  Send(SCI_SETLINEINDENTATION, 1, 2);
  EXPECT_EQ(Send(SCI_GETLINEINDENTATION, 1), 2);
  EXPECT_EQ(Range(Send(SCI_POSITIONFROMLINE, 1), -1), "  y");
}

TEST_F(CodeEditTest, WordsAreRunsOfNameCharacters) {
  Make();
  SetText(U8(u8"app.f\u00F6rms.ma  = 1"));
  // The accented letter is two bytes, so the second word runs from 4 to 10. Position 3 touches the
  // end of "app" and still belongs to it. With a last parameter of 0 the run need not be of name
  // characters: from 13 it covers the blanks and the "=" up to the digit at 17.
  ExpectAnswers(ed, {
      {SCI_WORDSTARTPOSITION, 2, 1, 0},  {SCI_WORDENDPOSITION, 2, 1, 3},
      {SCI_WORDSTARTPOSITION, 6, 1, 4},  {SCI_WORDENDPOSITION, 6, 1, 10},
      {SCI_WORDSTARTPOSITION, 3, 1, 0},  {SCI_WORDENDPOSITION, 3, 1, 3},
      {SCI_WORDENDPOSITION, 11, 1, 13},  {SCI_WORDENDPOSITION, 13, 0, 17},
  });
}

TEST_F(CodeEditTest, StylesSetFromOutsideStandUntilTheTextBeforeThemChanges) {
  Make();
  SetText("abc\ndef\n");
  // Styling starts at the "d", and the mask 31 lets the five low bits be set. The next message
  // gives style 12 to bytes 4 to 6 and leaves the line ends on both sides at 0.
  Send(SCI_STARTSTYLING, 4, 31);
  Send(SCI_SETSTYLING, 3, 12);
  ExpectAnswers(ed, {{SCI_GETSTYLEAT, 3, 0, 0}, {SCI_GETSTYLEAT, 4, 0, 12}, {SCI_GETSTYLEAT, 6, 0, 12},
                     {SCI_GETSTYLEAT, 7, 0, 0}});
  // Without a lexer the whole text counts as styled.
  EXPECT_EQ(Send(SCI_GETENDSTYLED), 8);
  Send(SCI_STARTSTYLING, 5, 0x3);  // only the low bits: 12 | 1 = 13
  Send(SCI_SETSTYLING, 1, 1);
  EXPECT_EQ(Send(SCI_GETSTYLEAT, 5), 13);
  Send(SCI_SETLINESTATE, 1, 3);
  EXPECT_EQ(Send(SCI_GETLINESTATE, 1), 3);
  // A line past the end has no state and answers 0.
  EXPECT_EQ(Send(SCI_GETLINESTATE, 9), 0);
}

TEST_F(CodeEditTest, StyleMarginAndMarkerSettingsReadBack) {
  Make();
  // These are the settings before anything is changed: only margin 1 has a width among the first
  // three.
  ExpectAnswers(ed, {
      {SCI_GETMARGINWIDTHN, 0, 0, 0}, {SCI_GETMARGINWIDTHN, 1, 0, 16}, {SCI_GETMARGINWIDTHN, 2, 0, 0},
      {SCI_GETMARGINTYPEN, 0, 0, SC_MARGIN_NUMBER}, {SCI_GETMARGINSENSITIVEN, 2, 0, 0},
      {SCI_GETMARGINMASKN, 1, 0, static_cast<LRESULT>(~SC_MASK_FOLDERS)},
  });
  Send(SCI_SETMARGINWIDTHN, 2, 16);
  Send(SCI_SETMARGINMASKN, 2, static_cast<LPARAM>(SC_MASK_FOLDERS));
  Send(SCI_SETMARGINSENSITIVEN, 2, 1);
  Send(SCI_STYLESETFORE, 11, 0x008000);
  Send(SCI_STYLESETBACK, 12, 0x400000);
  // Style 11 had only its text colour set, so its background is still white although style 12 has
  // a new one. Margin 7 was never given a width and answers 0.
  ExpectAnswers(ed, {
      {SCI_GETMARGINWIDTHN, 2, 0, 16}, {SCI_GETMARGINMASKN, 2, 0, static_cast<LRESULT>(SC_MASK_FOLDERS)},
      {SCI_GETMARGINSENSITIVEN, 2, 0, 1}, {SCI_STYLEGETFORE, 11, 0, 0x008000}, {SCI_STYLEGETBACK, 12, 0, 0x400000},
      {SCI_STYLEGETBACK, 11, 0, 0xFFFFFF}, {SCI_GETMARGINWIDTHN, 7, 0, 0},
  });
  // The width of text in a style is what the style's font measures.
  Send(SCI_STYLESETSIZE, STYLE_LINENUMBER, 6);
  // The two sizes are compared with each other and not with fixed widths, which would depend on
  // the fonts installed.
  LRESULT small = SendText(SCI_TEXTWIDTH, STYLE_LINENUMBER, "_9999");
  Send(SCI_STYLESETSIZE, STYLE_LINENUMBER, 20);
  EXPECT_GT(SendText(SCI_TEXTWIDTH, STYLE_LINENUMBER, "_9999"), small);
  EXPECT_GT(small, 0);
}

TEST_F(CodeEditTest, AParentMayDestroyTheControlFromANotification) {
  // The host destroys the control on its first typed character.
  static HWND victim = nullptr;
  WNDCLASS c;
  // A lambda can be turned into a plain function pointer only if it captures nothing, which is why
  // the handle it uses is static.
  c.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(l)->code == SCN_CHARADDED && victim) {
      HWND v = victim;
      // The handle is cleared before the window is destroyed, so a later notification cannot
      // destroy it a second time.
      victim = nullptr;
      DestroyWindow(v);
    }
    return DefWindowProc(h, m, w, l);
  };
  c.lpszClassName = "CodeEditDestroyer";
  RegisterClass(c);
  HWND top = CreateWindowEx(0, "CodeEditDestroyer", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
  victim = CreateWindowEx(0, CodeEditClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, 1, nullptr);
  // A copy is kept because the window procedure clears the first handle, and the test still has to
  // ask whether the window exists.
  HWND ed2 = victim;
  SetFocus(ed2);
  // The control goes away while it is still busy with the "a", and the "b" comes after it. Neither
  // may touch the destroyed window.
  headless::TypeText(u"ab");
  uitest::Pump();
  EXPECT_FALSE(IsWindow(ed2));
  DestroyWindow(top);
}

}  // namespace

namespace {

// Random inserts and deletes of line breaks, multi-byte characters and stray
// bytes, with folding and wrapping switched on and off between them: the
// document's lines stay consistent (checked after every message in checked
// builds), the text equals a plain string edited the same way, and undoing
// everything gives the first text back, redoing everything the last.
TEST_F(CodeEditTest, RandomEditsKeepTheLinesAndUndoEverythingBack) {
  Make(300, 200);
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  const std::string first = "start {\r\n}\n";
  SetText(first);
  // Whatever setting the text left to undo is dropped, so the undo loop at the end stops at this
  // text and not before it.
  Send(EM_EMPTYUNDOBUFFER);
  std::string model = first;
  // The pieces are chosen to join and split. "\r" and "\n" can meet and become one break, and the
  // two byte pairs F0 9F and 98 80 are halves of one four-byte character, stray alone and whole
  // when they become neighbours.
  const std::vector<std::string> bits = {"\r", "\n", "\r\n", "{", "}", "/*", "*/", "\"", U8(u8"\u00E9"),
                                         "\xF0\x9F", "\x98\x80", "word ", "\t"};
  // The seed is fixed, so each run makes the same edits and a failure at a given step can be
  // repeated.
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low eight bits of such a generator repeat after short periods, so they are shifted out.
    // The result is from 0 to n - 1, and n must not be 0.
    return (seed >> 8) % n;
  };
  int steps = 0;
  for (int i = 0; i < 600; ++i) {
    const size_t len = model.size();
    // Of six equally likely cases three insert, one deletes, one folds and one switches the
    // wrapping.
    switch (next(6)) {
      case 0:
      case 1:
      case 2: {
        // One more than the length allows an insertion at the very end.
        size_t at = next(static_cast<uint32_t>(len + 1));
        const std::string& piece = bits[next(static_cast<uint32_t>(bits.size()))];
        // The control moves a position inside a character to its start.
        Send(SCI_GOTOPOS, at);
        // The model has to be edited at the byte the control really uses, so the corrected
        // position is read back.
        at = static_cast<size_t>(Send(SCI_GETCURRENTPOS));
        SendText(SCI_INSERTTEXT, at, piece.c_str());
        model.insert(at, piece);
        ++steps;
        break;
      }
      case 3: {
        // An empty text has nothing to delete, and next(0) would divide by zero.
        if (len == 0) break;
        // At most five bytes are selected, and the end is cut to the length of the text.
        size_t a = next(static_cast<uint32_t>(len)), b = a + next(6);
        Send(SCI_SETSEL, a, static_cast<LPARAM>(std::min(b, len)));
        // The control may have moved either end, so the model erases what is really selected. If
        // the ends have met, nothing is deleted and no step is counted.
        a = static_cast<size_t>(Send(SCI_GETSELECTIONSTART));
        b = static_cast<size_t>(Send(SCI_GETSELECTIONEND));
        if (a == b) break;
        SendText(SCI_REPLACESEL, 0, "");
        model.erase(a, b - a);
        ++steps;
        break;
      }
      case 4:
        // The line is picked from all lines, not just headers, so toggling a line that cannot fold
        // is tried too.
        Send(SCI_TOGGLEFOLD, next(static_cast<uint32_t>(Send(SCI_GETLINECOUNT))));
        break;
      default:
        Send(SCI_SETWRAPMODE, next(2));
        break;
    }
    ASSERT_EQ(Text(), model) << "after step " << i;
    // Lines start after each "\r\n", lone "\r" and "\n" of the model.
    std::vector<LRESULT> starts = {0};
    // The starts are worked out from the model alone. In "a\r\nb" the "\r" is skipped because a
    // "\n" follows, which gives 0 and 3.
    for (size_t k = 0; k < model.size(); ++k)
      if (model[k] == '\n' || (model[k] == '\r' && (k + 1 >= model.size() || model[k + 1] != '\n')))
        starts.push_back(static_cast<LRESULT>(k + 1));
    ASSERT_EQ(Send(SCI_GETLINECOUNT), static_cast<LRESULT>(starts.size())) << "after step " << i;
    for (size_t line = 0; line < starts.size(); ++line)
      ASSERT_EQ(Send(SCI_POSITIONFROMLINE, line), starts[line]) << "line " << line << " after step " << i;
  }
  uitest::Pump();
  // About four in six of the 600 rounds try to edit, some 400. The bound leaves room for deletions
  // that came out empty.
  EXPECT_GT(steps, 300) << "the walk edited the text";
  while (Send(SCI_CANUNDO)) Send(SCI_UNDO);
  // The loop asks whether anything is left instead of counting steps, so it does not depend on how
  // edits were grouped.
  EXPECT_EQ(Text(), first);
  while (Send(SCI_CANREDO)) Send(SCI_REDO);
  EXPECT_EQ(Text(), model);
}

}  // namespace
