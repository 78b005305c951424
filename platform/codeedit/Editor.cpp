// The control's editing, caret, scrolling, folding and notifications.
#include "platform/codeedit/Editor.h"

#include <algorithm>
#include <climits>

#include "platform/codeedit/AutoComplete.h"
#include "platform/codeedit/CallTip.h"
#include "platform/codeedit/Utf8.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

Editor::Editor(HWND hwnd) : m_hwnd(hwnd) {
  m_doc.SetWatcher(this);
  // Margin 1 shows markers, margin 2 (once given a width) the fold markers.
  m_margins[0].type = SC_MARGIN_NUMBER;
  // Margin 1 takes each marker that the folder mask leaves out, so fold markers do not show up
  // beside bookmarks and the like.
  m_margins[1].width = 16;
  m_margins[1].mask = ~SC_MASK_FOLDERS;
  m_markers[SC_MARKNUM_FOLDEROPEN].symbol = SC_MARK_ARROWDOWN;
  m_markers[SC_MARKNUM_FOLDER].symbol = SC_MARK_ARROW;
  for (int32_t k : {SC_MARKNUM_FOLDEREND, SC_MARKNUM_FOLDEROPENMID, SC_MARKNUM_FOLDERMIDTAIL,
                    SC_MARKNUM_FOLDERTAIL, SC_MARKNUM_FOLDERSUB})
    m_markers[static_cast<size_t>(k)].symbol = SC_MARK_EMPTY;
  StyleDef& def = m_styles[STYLE_DEFAULT];
  def.face = "DejaVu Sans Mono";
  def.size = 10;
  def.faceSet = def.sizeSet = true;
  m_styles[STYLE_LINENUMBER].back = Rgb(0xE4, 0xE4, 0xE4);  // the line numbers' own grey
  m_measure = DC::CreateMemory();
  m_measure->SelectBitmap(Bitmap::Create(1, 1));
  // The new document holds one line, so there is one wrap count. DocumentChanged keeps one entry
  // per line by inserting and erasing along with the text, and 0 stands for a count not yet
  // measured.
  m_wrapLines.assign(1, 0);
  // Both popups have to exist before the first edit or caret move, because DocumentChanged,
  // SetSelection and ScrollTo call them without a null check.
  m_autoc = std::make_unique<AutoComplete>(*this);
  m_callTip = std::make_unique<CallTip>(*this);
}

// Defined here, where AutoComplete and CallTip are complete types, as their owning pointers need
// in order to delete them.
Editor::~Editor() = default;

// Messages nest: a notification runs the parent's handler, which may send this control further
// messages before it returns. The depth count leaves both the pending update notice and the
// deletion of a dead editor to the outermost call, so no member is used by an outer frame after it
// is gone.
LRESULT Editor::Dispatch(UINT m, WPARAM w, LPARAM l) {
  ++m_depth;
  LRESULT r = Message(m, w, l);
  // Flushed before the depth drops, so that messages sent by the listener run at depth 2 and
  // neither flush again nor delete the editor under this loop.
  if (m_depth == 1 && !m_dead) FlushUpdate();
  // After this line no member may be touched; the result is held in a local.
  if (--m_depth == 0 && m_dead) delete this;
  return r;
}

void Editor::FlushUpdate() {
  // A listener that moves the caret from the notification gets one more.
  for (int round = 0; round < 2 && m_updateUI && !m_dead; ++round) {
    // Cleared before the notice goes out, so that a request made by the listener is seen by the
    // next round. One made in the second round stays set until the next outermost message, which
    // keeps a listener that moves the caret each time from looping forever.
    m_updateUI = false;
    SCNotification n;
    n.nmhdr.code = SCN_UPDATEUI;
    Notify(n);
  }
}

// Sends synchronously: the listener may edit the text, move the caret or destroy the window before
// this returns, so callers should have their state in order first. Without a parent, or once the
// editor is dead, nothing is sent.
void Editor::Notify(SCNotification& n) {
  HWND parent = GetParent(m_hwnd);
  if (!parent || m_dead) return;
  n.nmhdr.hwndFrom = m_hwnd;
  n.nmhdr.idFrom = static_cast<uintptr_t>(GetWindowLongPtr(m_hwnd, GWLP_ID));
  SendMessage(parent, WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

void Editor::NotifyMarginClick(int32_t margin, size_t lineStart, uint32_t keys) {
  SCNotification n;
  n.nmhdr.code = SCN_MARGINCLICK;
  n.position = static_cast<intptr_t>(lineStart);
  n.margin = margin;
  n.modifiers = ((keys & MK_SHIFT) ? SCMOD_SHIFT : 0) | ((keys & MK_CONTROL) ? SCMOD_CTRL : 0);
  Notify(n);
}

// The document calls this after the change itself was applied, so SCN_MODIFIED comes before the
// save point notice. An undo step of several changes gives one SCN_MODIFIED for each but at most
// one of these.
void Editor::SavePointChanged(bool atSavePoint) {
  SCNotification n;
  n.nmhdr.code = atSavePoint ? SCN_SAVEPOINTREACHED : SCN_SAVEPOINTLEFT;
  Notify(n);
}

// Runs after the text, styles and line starts have changed but before the editing call returns.
// Everything the editor keeps per position or per line is brought up to date first, and the parent
// is told last, since its handler may call back in.
void Editor::DocumentChanged(const Modification& m) {
  const size_t len = m.text.size();
  // Moves a position along with the text. With 3 bytes inserted at 10, position 12 becomes 15
  // while 10 stays, so a caret at the insertion point remains before the new text and the editing
  // method moves it on. With 3 bytes deleted at 10, position 15 becomes 12, and 11 falls back to
  // 10.
  auto shift = [&](size_t p) {
    if (m.insert) return p > m.position ? p + len : p;
    if (p >= m.position + len) return p - len;
    return p > m.position ? m.position : p;
  };
  m_caret = ClampPos(static_cast<intptr_t>(shift(m_caret)));
  m_anchor = ClampPos(static_cast<intptr_t>(shift(m_anchor)));
  m_stylingPos = std::min(m_stylingPos, m_doc.Length());
  // Looked up in the changed text: for a deletion it is the line that the removed lines were
  // joined to.
  const int32_t line = m_doc.LineOf(m.position);
  // Wrap counts follow the lines; the changed line is measured again.
  if (m.linesAdded > 0)
    m_wrapLines.insert(m_wrapLines.begin() + line + 1, static_cast<size_t>(m.linesAdded), 0);
  else if (m.linesAdded < 0)
    m_wrapLines.erase(m_wrapLines.begin() + line + 1, m_wrapLines.begin() + line + 1 - m.linesAdded);
  // Forgets the count; WrapCount measures the line again when it is next asked for.
  m_wrapLines[static_cast<size_t>(line)] = 0;
  // Has to be set before RecomputeVisibility and the styling below, which may ask for display
  // lines: the old map has the wrong number of entries once lines come or go.
  if (m.linesAdded != 0 || m_wrapMode != SC_WRAP_NONE) m_displayDirty = true;
  if (m.linesAdded != 0 && m_anyContracted) RecomputeVisibility();
  if (m.linesAdded != 0 || m_wrapMode != SC_WRAP_NONE) InvalidateLines(line, INT_MAX);
  else InvalidateLines(line, line);
  m_autoc->TextChanged(m.position);
  m_callTip->TextChanged(m.position);
  // Restyle what the window shows now, and repaint as far as styles moved.
  EnsureStyled(m_doc.LineEnd(DocLineOfDisplay(m_topLine + LinesOnScreen(), nullptr)));
  SCNotification n;
  n.nmhdr.code = SCN_MODIFIED;
  n.position = static_cast<intptr_t>(m.position);
  n.modificationType = (m.insert ? SC_MOD_INSERTTEXT : SC_MOD_DELETETEXT) |
                       (m.source == ChangeSource::User ? SC_PERFORMED_USER
                        : m.source == ChangeSource::Undo ? SC_PERFORMED_UNDO : SC_PERFORMED_REDO);
  // Points into the copy that Document::Apply holds, so a listener that wants the text later has
  // to copy it during the notification.
  n.text = m.text.data();
  n.length = static_cast<intptr_t>(len);
  n.linesAdded = m.linesAdded;
  n.line = line;
  NoteUpdate();
  Notify(n);
}

// A position stands at a character's start and never inside a "\r\n".
size_t Editor::ClampPos(intptr_t pos) const {
  // Callers may pass any number: negatives become 0 and values past the end become the length. In
  // "a\\r\\nb", position 2 lies between the two break bytes and becomes 1.
  if (pos < 0) return 0;
  size_t p = std::min(static_cast<size_t>(pos), m_doc.Length());
  p = CharStartAt(m_doc.Text(), p);
  if (p > 0 && m_doc.CharAt(p) == '\n' && m_doc.CharAt(p - 1) == '\r') --p;
  return p;
}

void Editor::SetSelection(size_t anchor, size_t caret, bool scroll) {
  int32_t oldA = m_doc.LineOf(m_anchor), oldC = m_doc.LineOf(m_caret);
  m_anchor = ClampPos(static_cast<intptr_t>(anchor));
  m_caret = ClampPos(static_cast<intptr_t>(caret));
  int32_t a = m_doc.LineOf(m_anchor), c = m_doc.LineOf(m_caret);
  InvalidateLines(std::min({oldA, oldC, a, c}), std::max({oldA, oldC, a, c}));
  if (scroll) EnsureCaretVisible();
  m_autoc->CaretMoved(m_caret);
  NoteUpdate();
}

// The one path for typing, pasting, cutting and new lines. Empty bytes just delete the selection,
// as Insert then changes nothing.
void Editor::ReplaceSelection(std::string_view bytes, bool typing) {
  if (m_doc.ReadOnly()) return;
  // Both ends are taken before the edit, because DocumentChanged moves the caret and anchor while
  // the deletion runs.
  size_t a = SelStart(), b = SelEnd();
  if (b > a) {
    // Replacing a selection is one step; typing into none may extend the last.
    m_doc.Undo().BeginGroup();
    m_doc.Delete(a, b - a);
    m_doc.Insert(a, bytes);
    m_doc.Undo().EndGroup();
  } else {
    if (typing) m_doc.MarkTyping();
    m_doc.Insert(a, bytes);
  }
  // A negative value makes the next vertical move take its target x from the caret afresh.
  m_desiredX = -1;
  // Needed because an insertion at the caret leaves the caret in front of the new bytes.
  GoTo(a + bytes.size());
}

void Editor::DeleteBack() {
  if (m_doc.ReadOnly()) return;
  if (m_caret != m_anchor) {
    ReplaceSelection("", false);
    return;
  }
  if (m_caret == 0) return;
  size_t from = PrevCharStart(m_doc.Text(), m_caret);
  // A "\r\n" goes as one.
  if (from > 0 && m_doc.CharAt(from) == '\n' && m_doc.CharAt(from - 1) == '\r') --from;
  m_doc.Delete(from, m_caret - from);
  m_desiredX = -1;
  GoTo(from);
}

void Editor::DeleteForward() {
  if (m_doc.ReadOnly()) return;
  if (m_caret != m_anchor) {
    ReplaceSelection("", false);
    return;
  }
  size_t n = CharLength(m_doc.Text(), m_caret);
  // The byte after the caret may lie past the end, where CharAt answers a null byte. At the end of
  // the text the length is 0 and nothing is deleted.
  if (m_doc.CharAt(m_caret) == '\r' && m_doc.CharAt(m_caret + 1) == '\n') n = 2;
  if (n) m_doc.Delete(m_caret, n);
  GoTo(m_caret);
}

std::string Editor::EolText() const {
  switch (m_eolMode) {
    case SC_EOL_CRLF: return "\r\n";
    case SC_EOL_CR: return "\r";
    default: return "\n";
  }
}

void Editor::InsertNewline() {
  if (m_doc.ReadOnly()) return;
  // Not marked as typing, so the break does not join the typed characters before it in the undo
  // log.
  ReplaceSelection(EolText(), false);
  SCNotification n;
  n.nmhdr.code = SCN_CHARADDED;
  // One notice is sent even for a two-byte break, carrying the line feed.
  n.ch = m_eolMode == SC_EOL_CR ? '\r' : '\n';
  Notify(n);
}

void Editor::Undo() {
  size_t at = m_caret;
  // Closes the step being typed before it is undone, so that later typing does not extend it.
  m_doc.Undo().Seal();
  if (m_doc.UndoStep(&at)) GoTo(at);
}

void Editor::Redo() {
  size_t at = m_caret;
  if (m_doc.RedoStep(&at)) GoTo(at);
}

void Editor::Copy() {
  if (SelStart() == SelEnd()) return;
  SetClipboardText(Widen(m_doc.Range(SelStart(), SelEnd())));
}

void Editor::Cut() {
  if (m_doc.ReadOnly() || SelStart() == SelEnd()) return;
  Copy();
  ReplaceSelection("", false);
}

void Editor::Paste() {
  if (m_doc.ReadOnly()) return;
  std::u16string text;
  if (!GetClipboardText(&text)) return;
  ReplaceSelection(Narrow(text), false);
}

void Editor::Cancel() {
  m_autoc->Cancel();
  m_callTip->Cancel();
}

// With onlyWord the scan runs back over word bytes and answers pos itself if none precede it.
// Without it, the scan covers a run of one kind, word bytes or others, and stops at a line break;
// directly after a break it stays where it is.
size_t Editor::WordStart(size_t pos, bool onlyWord) const {
  const std::string& t = m_doc.Text();
  pos = std::min(pos, t.size());
  auto word = [&](size_t p) { return IsWordByte(static_cast<unsigned char>(t[p])); };
  if (onlyWord) {
    while (pos > 0 && word(pos - 1)) --pos;
    return pos;
  }
  if (pos == 0) return 0;
  bool kind = word(pos - 1);
  while (pos > 0 && word(pos - 1) == kind && t[pos - 1] != '\n' && t[pos - 1] != '\r') --pos;
  return pos;
}

// The mirror of WordStart: the byte at pos, not the one before it, decides the kind of run. On a
// line break, pos comes back unchanged.
size_t Editor::WordEnd(size_t pos, bool onlyWord) const {
  const std::string& t = m_doc.Text();
  pos = std::min(pos, t.size());
  auto word = [&](size_t p) { return IsWordByte(static_cast<unsigned char>(t[p])); };
  if (onlyWord) {
    while (pos < t.size() && word(pos)) ++pos;
    return pos;
  }
  if (pos >= t.size()) return pos;
  bool kind = word(pos);
  while (pos < t.size() && word(pos) == kind && t[pos] != '\n' && t[pos] != '\r') ++pos;
  return pos;
}

// Counts a character of several bytes as one column and takes a tab to the next stop: with a tab
// width of 4, a tab at column 5 leads to (5 / 4 + 1) * 4 = 8. The tab width must not be 0.
int32_t Editor::Column(size_t pos) const {
  pos = std::min(pos, m_doc.Length());
  size_t i = m_doc.LineStart(m_doc.LineOf(pos));
  int32_t col = 0;
  const std::string& t = m_doc.Text();
  while (i < pos) {
    if (t[i] == '\t') col = (col / m_tabWidth + 1) * m_tabWidth;
    else ++col;
    // Advances by at least one byte, so the loop ends even where no character length is found.
    i += std::max<size_t>(1, CharLength(t, i));
  }
  return col;
}

int32_t Editor::LineIndentation(int32_t line) const {
  if (!m_doc.ValidLine(line)) return 0;
  return Column(LineIndentPosition(line));
}

size_t Editor::LineIndentPosition(int32_t line) const {
  if (!m_doc.ValidLine(line)) return 0;
  size_t i = m_doc.LineStart(line), end = m_doc.LineEnd(line);
  while (i < end && (m_doc.CharAt(i) == ' ' || m_doc.CharAt(i) == '\t')) ++i;
  return i;
}

void Editor::SetLineIndentation(int32_t line, int32_t columns) {
  if (!m_doc.ValidLine(line) || m_doc.ReadOnly()) return;
  columns = std::clamp(columns, 0, 4096);
  std::string indent;
  if (m_useTabs) indent.assign(static_cast<size_t>(columns / m_tabWidth), '\t');
  // With tabs of width 4, 10 columns become two tabs and two spaces.
  indent.append(static_cast<size_t>(m_useTabs ? columns % m_tabWidth : columns), ' ');
  size_t start = m_doc.LineStart(line), end = LineIndentPosition(line);
  // An indentation that is already right makes no undo step and no notification.
  if (m_doc.Range(start, end) == indent) return;
  // The selection keeps its place in the text: ends at or after the old
  // indentation move with it; ends inside it move to its new end.
  size_t anchor = m_anchor, caret = m_caret;
  // With an indentation from 10 to 14 replaced by 2 bytes, position 20 becomes 18, 13 becomes 12
  // and 11 stays.
  auto keep = [&](size_t p) {
    if (p < start) return p;
    if (p >= end) return p - (end - start) + indent.size();
    return std::min(p, start + indent.size());
  };
  // Worked out from the positions before the edit and set after it, since the deletion and
  // insertion shift the live caret and anchor on their own.
  anchor = keep(anchor);
  caret = keep(caret);
  m_doc.Undo().BeginGroup();
  if (end > start) m_doc.Delete(start, end - start);
  m_doc.Insert(start, indent);
  m_doc.Undo().EndGroup();
  SetSelection(anchor, caret);
}

// --- Scrolling -----------------------------------------------------------------

int32_t Editor::LinesOnScreen() const {
  RECT r = TextRect();
  int32_t lh = const_cast<Editor*>(this)->LineHeight();
  return std::max(1, r.Height() / std::max(1, lh));
}

void Editor::ScrollTo(int32_t top, int32_t xOffset) {
  top = std::clamp(top, 0, MaxTopLine());
  xOffset = std::clamp(xOffset, 0, std::max(0, m_scrollWidth));
  // Leaving early when nothing moves matters: a real scroll closes the call tip and the completion
  // list, and EnsureCaretVisible comes through here after ordinary caret moves.
  if (top == m_topLine && xOffset == m_xOffset) return;
  m_topLine = top;
  m_xOffset = xOffset;
  InvalidateAll();
  m_callTip->Cancel();
  m_autoc->Cancel();
  NoteUpdate();
}

void Editor::EnsureCaretVisible() {
  int32_t line = m_doc.LineOf(m_caret);
  if (!m_doc.Line(line).visible) return;
  int32_t display = DisplayLineOf(line);
  if (m_wrapMode != SC_WRAP_NONE) display += Layout(line).SubLineOf(m_caret - m_doc.LineStart(line));
  int32_t top = m_topLine, visible = LinesOnScreen();
  if (display < top) top = display;
  else if (display >= top + visible) top = display - visible + 1;
  int32_t x = m_xOffset;
  if (m_wrapMode == SC_WRAP_NONE) {
    RECT r = TextRect();
    int32_t textWidth = std::max(1, static_cast<int32_t>(r.right) - MarginsWidth());
    LineLayout lay = Layout(line);
    // The layout is indexed by byte offset in the line, including the offset of the line's end,
    // where the caret may stand.
    int32_t cx = lay.x[m_caret - m_doc.LineStart(line)];
    // Jumps a quarter of the width beyond what is needed, so that typing at the edge does not
    // scroll at each character. With a width of 400 and the caret at 1000, the offset becomes 700
    // and the caret stands at 300.
    if (cx < x) x = std::max(0, cx - textWidth / 4);
    else if (cx >= x + textWidth - 2) x = cx - textWidth + textWidth / 4;
    // Must come before ScrollTo, which clamps the offset to the scroll width.
    m_scrollWidth = std::max(m_scrollWidth, cx + 1);
  }
  ScrollTo(top, x);
}

// Moves by display lines, so wrapped parts count and hidden lines are passed over. The desired x
// is kept over repeated moves, so that crossing a short line does not lose the column.
size_t Editor::MoveVertically(size_t pos, int32_t delta) {
  int32_t line = m_doc.LineOf(pos);
  LineLayout lay = Layout(line);
  size_t off = pos - m_doc.LineStart(line);
  int32_t sub = lay.SubLineOf(off);
  // Measured from the start of the wrapped part, not of the whole line, so that it compares with x
  // positions in any other part.
  int32_t x = lay.x[off] - lay.x[lay.subStarts[static_cast<size_t>(sub)]];
  if (m_desiredX < 0) m_desiredX = x;
  int32_t target = std::clamp(DisplayLineOf(line) + sub + delta, 0, DisplayLineCount() - 1);
  int32_t tsub = 0;
  int32_t tline = DocLineOfDisplay(target, &tsub);
  LineLayout tl = Layout(tline);
  tsub = std::min<int32_t>(tsub, static_cast<int32_t>(tl.subStarts.size()) - 1);
  size_t from = tl.subStarts[static_cast<size_t>(tsub)];
  size_t to = static_cast<size_t>(tsub) + 1 < tl.subStarts.size() ? tl.subStarts[static_cast<size_t>(tsub) + 1]
                                                                     : m_doc.LineEnd(tline) - m_doc.LineStart(tline);
  size_t best = from;
  const std::string& t = m_doc.Text();
  size_t base = m_doc.LineStart(tline);
  for (size_t k = from; k <= to; k += std::max<size_t>(1, CharLength(t, base + k))) {
    int32_t kx = tl.x[k] - tl.x[from];
    if (kx <= m_desiredX) best = k;
    else {
      int32_t prevx = tl.x[best] - tl.x[from];
      // Takes the nearer of the two character edges, the left one on a tie. With a desired x of 25
      // between edges at 20 and 28, the distances are 5 and 3, so 28 wins.
      if (m_desiredX - prevx > kx - m_desiredX) best = k;
      break;
    }
    if (k == to) break;
  }
  return base + best;
}

// --- Display lines ---------------------------------------------------------------

int32_t LineLayout::SubLineOf(size_t offset) const {
  // An offset equal to a start belongs to the part that begins there: with starts 0, 40 and 80,
  // offset 39 is in part 0 and offset 40 in part 1.
  int32_t sub = 0;
  for (size_t k = 1; k < subStarts.size(); ++k)
    if (subStarts[k] <= offset) sub = static_cast<int32_t>(k);
  return sub;
}

int32_t Editor::WrapCount(int32_t line) {
  if (m_wrapMode == SC_WRAP_NONE) return 1;
  int32_t& n = m_wrapLines[static_cast<size_t>(line)];
  if (n == 0) n = static_cast<int32_t>(Layout(line).subStarts.size());
  return n;
}

void Editor::EnsureDisplayMap() {
  if (!m_displayDirty) return;
  m_displayDirty = false;
  const int32_t lines = m_doc.LineCount();
  // One entry per line plus the total. With wrap counts 1, 3, a hidden line and 2, the entries are
  // 0, 1, 4, 4 and 6: a hidden line shares its start with the next line shown.
  m_displayStart.resize(static_cast<size_t>(lines) + 1);
  int32_t at = 0;
  for (int32_t l = 0; l < lines; ++l) {
    m_displayStart[static_cast<size_t>(l)] = at;
    if (m_doc.Line(l).visible) at += WrapCount(l);
  }
  m_displayStart[static_cast<size_t>(lines)] = at;
}

// Without wrapping or hidden lines, display lines are document lines.
int32_t Editor::DisplayLineOf(int32_t docLine) {
  docLine = std::clamp(docLine, 0, m_doc.LineCount() - 1);
  if (m_wrapMode == SC_WRAP_NONE && !m_anyContracted) return docLine;
  EnsureDisplayMap();
  return m_displayStart[static_cast<size_t>(docLine)];
}

int32_t Editor::DisplayLineCount() {
  if (m_wrapMode == SC_WRAP_NONE && !m_anyContracted) return m_doc.LineCount();
  EnsureDisplayMap();
  return m_displayStart.back();
}

int32_t Editor::DocLineOfDisplay(int32_t display, int32_t* subLine) {
  if (subLine) *subLine = 0;
  const int32_t lines = m_doc.LineCount();
  if (m_wrapMode == SC_WRAP_NONE && !m_anyContracted) return std::clamp(display, 0, lines - 1);
  EnsureDisplayMap();
  if (display < 0) return 0;
  // The last line starting at or before the display line that shows at all.
  display = std::min(display, std::max(0, m_displayStart.back() - 1));
  // The search leaves out the closing total. Among lines with the same start it lands on the last,
  // which is the shown line after a hidden block.
  auto it = std::upper_bound(m_displayStart.begin(), m_displayStart.end() - 1, display);
  int32_t line = static_cast<int32_t>(it - m_displayStart.begin()) - 1;
  while (line > 0 && !m_doc.Line(line).visible) --line;
  if (subLine) *subLine = display - m_displayStart[static_cast<size_t>(line)];
  return line;
}

void Editor::SetWrapMode(int32_t mode) {
  mode = mode == SC_WRAP_NONE ? SC_WRAP_NONE : SC_WRAP_WORD;
  if (mode == m_wrapMode) return;
  m_wrapMode = mode;
  // The wrap counts and the display map both depend on the mode, so they are dropped together with
  // the layouts of the old epoch.
  ++m_layoutEpoch;
  std::fill(m_wrapLines.begin(), m_wrapLines.end(), 0);
  m_displayDirty = true;
  m_xOffset = 0;
  InvalidateAll();
}

// --- Folding -----------------------------------------------------------------------

int32_t Editor::LastChild(int32_t line, int32_t level) {
  if (!m_doc.ValidLine(line)) return -1;
  // A block may reach to the end of the text, so the whole of it is styled before the fold levels
  // are read.
  EnsureStyled(m_doc.Length());
  // A negative level means the line's own. From a line at 0x401, lines at 0x402 and 0x403 count as
  // children and the next one at 0x401 ends the block; without children the line itself is the
  // answer.
  if (level < 0) level = m_doc.Line(line).level & SC_FOLDLEVELNUMBERMASK;
  int32_t last = line;
  for (int32_t l = line + 1; l < m_doc.LineCount(); ++l) {
    if ((m_doc.Line(l).level & SC_FOLDLEVELNUMBERMASK) <= level) break;
    last = l;
  }
  return last;
}

int32_t Editor::FoldParent(int32_t line) {
  if (!m_doc.ValidLine(line)) return -1;
  EnsureStyled(m_doc.LineEnd(line));
  int32_t level = m_doc.Line(line).level & SC_FOLDLEVELNUMBERMASK;
  for (int32_t l = line - 1; l >= 0; --l) {
    const LineData& d = m_doc.Line(l);
    // A header of the same level is a sibling and is passed over; the nearest header with a lower
    // level is the parent. Without one the answer is -1.
    if ((d.level & SC_FOLDLEVELHEADERFLAG) && (d.level & SC_FOLDLEVELNUMBERMASK) < level) return l;
  }
  return -1;
}

void Editor::ToggleFold(int32_t line) {
  if (!m_doc.ValidLine(line)) return;
  EnsureStyled(m_doc.Length());
  LineData& d = m_doc.Line(line);
  if (!(d.level & SC_FOLDLEVELHEADERFLAG)) return;
  d.expanded = !d.expanded;
  RecomputeVisibility();
  // The caret never stays on a line that is hidden.
  int32_t caretLine = m_doc.LineOf(m_caret);
  if (!m_doc.Line(caretLine).visible) GoTo(m_doc.LineStart(line));
  InvalidateAll();
  NoteUpdate();
}

// A line is hidden when it lies inside the block of a contracted header
// that is itself shown; nested contracted headers inside need no care.
void Editor::RecomputeVisibility() {
  const int32_t lines = m_doc.LineCount();
  const int32_t none = INT_MAX;
  int32_t hideAbove = none;
  bool any = false;
  for (int32_t l = 0; l < lines; ++l) {
    LineData& d = m_doc.Line(l);
    int32_t level = d.level & SC_FOLDLEVELNUMBERMASK;
    if (!(d.level & SC_FOLDLEVELHEADERFLAG)) d.expanded = true;  // a former header opens again
    // Below a contracted header at 0x400, lines at 0x401 and above are hidden until a line at
    // 0x400 or less, which is shown again and may start a hidden block of its own. Headers skipped
    // here keep their expanded flag, so inner folds are still contracted when the outer one opens.
    if (hideAbove != none && level > hideAbove) {
      d.visible = false;
      continue;
    }
    hideAbove = none;
    d.visible = true;
    if ((d.level & SC_FOLDLEVELHEADERFLAG) && !d.expanded) {
      hideAbove = level;
      any = true;
    }
  }
  m_anyContracted = any;
  // Marked stale before the top line is clamped, so that a display line count asked for there
  // comes from the new visibility.
  m_displayDirty = true;
  m_topLine = std::clamp(m_topLine, 0, MaxTopLine());
}

}  // namespace plat::codeedit
