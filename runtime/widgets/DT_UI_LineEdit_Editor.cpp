// The line editor's code-editor operations and the direct operations the
// studio uses: each one message or a few to the control (see
// DT_UI_LineEdit_Win32.h); texts cross as UTF-8.
#include "widgets/DT_UI_LineEdit_Win32.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "platform/codeedit/CodeEditMessages.h"

using namespace plat;

// Translates editor operations into messages to the code-edit control: markers, keywords, caret
// moves, completion lists, call tips, folding and text access. Strings are converted to UTF-8 in a
// local that lives until the message returns, and positions are byte offsets in the control's
// text. Several readers check GetControlWindow first and give an empty or zero answer without it.
// Caret jumps pass through GoToPos, which holds them back while the form's layout is pending. The
// caret-context scan reads the control through a small adapter, ControlSource.
void LineEdit::DefineBackgroundMarker(int32_t marker, ColorRef color) {
  Send(SCI_MARKERDEFINE, uintptr_t(marker), SC_MARK_BACKGROUND);
  Send(SCI_MARKERSETBACK, uintptr_t(marker), intptr_t(color));
}

void LineEdit::DefineMarker(int32_t marker, int32_t kind, ColorRef color) {
  static const int32_t kSymbols[] = {SC_MARK_ROUNDRECT, SC_MARK_CIRCLE, SC_MARK_ARROW, SC_MARK_SMALLRECT,
                                     SC_MARK_SHORTARROW};
  // Kinds count from 1, so kind 3 takes kSymbols[2], the arrow. Any other number leaves the marker
  // as it was.
  if (kind < 1 || kind > 5)
    return;
  Send(SCI_MARKERDEFINE, uintptr_t(marker), kSymbols[kind - 1]);
  Send(SCI_MARKERSETBACK, uintptr_t(marker), intptr_t(color));
}

void LineEdit::AddMarker(int32_t line, int32_t marker) { Send(SCI_MARKERADD, uintptr_t(line), marker); }
void LineEdit::DeleteMarker(int32_t line, int32_t marker) { Send(SCI_MARKERDELETE, uintptr_t(line), marker); }
void LineEdit::DeleteAllMarkers(int32_t marker) { Send(SCI_MARKERDELETEALL, uintptr_t(marker)); }

// The map drops duplicates and sorts: "while", "if", "if" is sent as "if while". An empty list
// sends an empty string, which leaves the set without words.
void LineEdit::SetKeywords(int32_t set, const std::vector<String>& words) {
  // Sorted by character code, each word once.
  std::map<std::u16string, bool> sorted;
  for (const String& w : words)
    sorted[std::u16string(w.GetWChars(), size_t(w.Length()))] = true;
  String joined;
  for (const auto& [word, unused] : sorted) {
    if (!joined.IsEmpty())
      joined += u" ";
    joined += String(word.c_str(), int(word.size()));
  }
  const StringA bytes = joined.ToUtf8();
  Send(SCI_SETKEYWORDS, uintptr_t(set), reinterpret_cast<intptr_t>(bytes.GetChars()));
}

void LineEdit::GoToLine(int32_t line) { GoToPos(int32_t(Send(SCI_POSITIONFROMLINE, uintptr_t(line)))); }

void LineEdit::GoToPos(int32_t pos) {
  Ref<Element> form = GetForm(false);
  // While a layout is pending the position is only remembered, and a later call replaces it.
  // GoToLine is held back in the same way.
  if (form && form->IsLayoutPending()) {
    m_pendingCaretPos = pos;
    return;
  }
  Send(SCI_GOTOPOS, uintptr_t(pos));
}

int32_t LineEdit::GetCurrentLine() {
  if (!GetControlWindow())
    return 0;
  return int32_t(Send(SCI_LINEFROMPOSITION, uintptr_t(Send(SCI_GETCURRENTPOS))));
}

int32_t LineEdit::GetCurrentColumn() { return int32_t(Send(SCI_GETCOLUMN, uintptr_t(Send(SCI_GETCURRENTPOS)))); }

void LineEdit::AppendText(const String& text, bool moveCaretToEnd) {
  const StringA bytes = text.ToUtf8();
  Send(SCI_APPENDTEXT, uintptr_t(bytes.Length()), reinterpret_cast<intptr_t>(bytes.GetChars()));
  // A negative caret position means the end of the document and a negative anchor means no
  // selection, so the caret lands after the new text with nothing selected.
  if (moveCaretToEnd)
    Send(SCI_SETSEL, uintptr_t(-1), -1);
}

void LineEdit::SetReadOnly(bool on) { Send(SCI_SETREADONLY, on ? 1 : 0); }

// Builds one space-separated list in sorted order. Entries open with image 7, close with image 0
// and a second open with image 9 become "close open?7": emplace keeps the first image of a
// repeated name, and image 0 adds no suffix.
void LineEdit::ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) {
  std::map<std::u16string, int32_t> sorted;
  for (const CompletionEntry& e : entries)
    sorted.emplace(std::u16string(e.name.GetWChars(), size_t(e.name.Length())), e.image);
  String list;
  for (const auto& [name, image] : sorted) {
    if (!list.IsEmpty())
      list += u" ";
    String item(name.c_str(), int(name.size()));
    if (image != 0) {
      String suffix;
      suffix.Format(u"?%d", image);
      item += suffix;
    }
    list += item;
  }
  const StringA bytes = list.ToUtf8();
  Send(SCI_AUTOCSHOW, uintptr_t(std::max(0, typed)), reinterpret_cast<intptr_t>(bytes.GetChars()));
}

// Shows the tip and highlights one argument. For "f(a, b)" and argIndex 1 the scan starts at 2,
// stops at the comma at 3, steps to 4 and finds the closing bracket at 6, so bytes 4 to 6 are
// highlighted. Without a "(" or with an index past the last argument, the tip stays unhighlighted.
void LineEdit::ShowCallTip(const String& text, int32_t pos, int32_t argIndex) {
  m_callTipText = text;
  const StringA tip = text.ToUtf8();
  Send(SCI_CALLTIPSHOW, uintptr_t(pos), reinterpret_cast<intptr_t>(tip.GetChars()));
  if (!Send(SCI_CALLTIPACTIVE))
    return;
  // The argument: after the first "(", past argIndex delimiters.
  const std::string_view bytes(tip.GetChars(), size_t(tip.Length()));
  const size_t n = bytes.size();
  size_t i = bytes.find('(');
  i = i == std::string_view::npos ? n : i + 1;
  auto delimiter = [&](size_t at) { return at < n && (bytes[at] == ',' || bytes[at] == ')'); };
  for (int32_t k = 0; k < argIndex && i < n; ++k) {
    while (i < n && !delimiter(i))
      ++i;
    if (i < n)
      ++i;
  }
  if (delimiter(i))
    ++i;
  if (i >= n)
    return;
  size_t end = i;
  while (end < n && !delimiter(end))
    ++end;
  Send(SCI_CALLTIPSETHLT, i, intptr_t(end));
}

void LineEdit::GetMarkerLines(uint32_t mask, Var& out) {
  out.Clear();
  // The result is an array even when there is no control or no marked line.
  out.GetArray();
  if (!GetControlWindow())
    return;
  const intptr_t lines = Send(SCI_GETLINECOUNT);
  // Each search starts one line below the last hit, or it would find the same line again. A
  // negative result means no further match.
  for (intptr_t line = Send(SCI_MARKERNEXT, 0, intptr_t(mask)); line >= 0 && line < lines;
       line = Send(SCI_MARKERNEXT, uintptr_t(line + 1), intptr_t(mask))) {
    Var pair;
    pair[0].SetUInt32(uint32_t(Send(SCI_MARKERGET, uintptr_t(line))));
    pair[1].SetInt32(int32_t(line));
    out.GetArray()->Append(String(), pair);
  }
}

uint32_t LineEdit::GetMarkers(int32_t line) { return uint32_t(Send(SCI_MARKERGET, uintptr_t(line))); }

bool LineEdit::CanUndoEdit(bool redo) { return Send(redo ? SCI_CANREDO : SCI_CANUNDO) != 0; }

void LineEdit::UndoEdit(bool redo) { Send(redo ? SCI_REDO : SCI_UNDO); }

// --- direct operations -----------------------------------------------------------------------

int32_t LineEdit::GetCurrentPos() { return int32_t(Send(SCI_GETCURRENTPOS)); }

void LineEdit::InsertText(const String& text) {
  const StringA bytes = text.ToUtf8();
  // Position -1 inserts at the caret.
  Send(SCI_INSERTTEXT, uintptr_t(-1), reinterpret_cast<intptr_t>(bytes.GetChars()));
}

String LineEdit::GetLineText(int32_t line) {
  if (!GetControlWindow())
    return String();
  // A negative line stands for the caret's line. The text ends before the line-end characters, and
  // a UTF-8 copy of it stays in m_lineText.
  if (line < 0)
    line = GetCurrentLine();
  const intptr_t start = Send(SCI_POSITIONFROMLINE, uintptr_t(line));
  const intptr_t end = Send(SCI_GETLINEENDPOSITION, uintptr_t(line));
  String text = ReadRange(start, end);
  m_lineText = text.ToUtf8();
  return text;
}

int32_t LineEdit::GetFirstVisibleLine() { return int32_t(Send(SCI_GETFIRSTVISIBLELINE)); }

void LineEdit::ScrollToLine(int32_t line) { Send(SCI_LINESCROLL, 0, line - GetFirstVisibleLine()); }

void LineEdit::SetSelection(int32_t start, int32_t end) { Send(SCI_SETSEL, uintptr_t(start), end); }

void LineEdit::FoldAll(bool fold) {
  if (!GetControlWindow())
    return;
  const intptr_t last = Send(SCI_LINEFROMPOSITION, uintptr_t(Send(SCI_GETLENGTH)));
  for (intptr_t line = 0; line <= last; ++line) {
    const intptr_t level = Send(SCI_GETFOLDLEVEL, uintptr_t(line));
    // Only fold headers at the outermost level are handled; nested folds keep their own state.
    if (!(level & SC_FOLDLEVELHEADERFLAG) || (level & SC_FOLDLEVELNUMBERMASK) != SC_FOLDLEVELBASE)
      continue;
    const bool expanded = Send(SCI_GETFOLDEXPANDED, uintptr_t(line)) != 0;
    // The message toggles, so it is sent only to lines in the wrong state: expanded ones when
    // folding, folded ones when unfolding.
    if (expanded == fold)
      Send(SCI_TOGGLEFOLD, uintptr_t(line));
  }
}

namespace {

// The control as the caret-context scan reads it.
class ControlSource : public CaretContextSource {
public:
  explicit ControlSource(LineEdit* editor) : m_editor(editor) {}
  int32_t Length() override { return int32_t(m_editor->Send(SCI_GETLENGTH)); }
  std::string Range(int32_t start, int32_t end) override {
    // One byte more than the range, for the zero the control writes at the end. Range 10 to 14
    // takes 5 bytes and is cut back to 4 below.
    std::string buffer(size_t(std::max(0, end - start)) + 1, '\0');
    SciTextRange range;
    range.chrg.cpMin = start;
    range.chrg.cpMax = end;
    range.lpstrText = buffer.data();
    const intptr_t got = m_editor->Send(SCI_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&range));
    buffer.resize(size_t(std::max<intptr_t>(0, std::min<intptr_t>(got, end - start))));
    return buffer;
  }
  int32_t StyleAt(int32_t pos) override { return int32_t(m_editor->Send(SCI_GETSTYLEAT, uintptr_t(pos))); }

private:
  LineEdit* m_editor;
};

}  // namespace

bool LineEdit::GetCodeHintContext(Var& out, bool toWordEnd) {
  if (!GetControlWindow())
    return false;
  intptr_t p = Send(SCI_GETCURRENTPOS);
  // With the caret inside a word, the scan then sees the whole word and not just the part before
  // the caret.
  if (toWordEnd)
    p = Send(SCI_WORDENDPOSITION, uintptr_t(p), 1);
  ControlSource source(this);
  return ScanCaretContext(source, int32_t(p), out);
}

String LineEdit::GetWordAtCaret() {
  const intptr_t p = Send(SCI_GETCURRENTPOS);
  // Away from any word both positions equal the caret, so the range is empty.
  return ReadRange(Send(SCI_WORDSTARTPOSITION, uintptr_t(p), 1), Send(SCI_WORDENDPOSITION, uintptr_t(p), 1));
}
