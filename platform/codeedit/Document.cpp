// The document: text, styles, lines and undo (invariants in Document.h).
#include "platform/codeedit/Document.h"

#include <algorithm>

namespace plat::codeedit {

namespace {

// Whether the byte at i ends a line: "\n", or "\r" not followed by "\n".
bool EndsLine(const std::string& t, size_t i) {
  return t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'));
}

}  // namespace

std::string_view Document::Range(size_t from, size_t to) const {
  to = std::min(to, m_text.size());
  from = std::min(from, to);
  return std::string_view(m_text).substr(from, to - from);
}

size_t Document::LineStart(int32_t line) const {
  if (line <= 0) return 0;
  if (line >= LineCount()) return m_text.size();
  return m_lines[static_cast<size_t>(line)].start;
}

size_t Document::LineEnd(int32_t line) const {
  if (line < 0) line = 0;
  if (line >= LineCount() - 1) return m_text.size();
  size_t end = m_lines[static_cast<size_t>(line) + 1].start;
  // Step back over the break: "\r\n", "\r" or "\n".
  if (end > 0 && m_text[end - 1] == '\n') --end;
  if (end > 0 && m_text[end - 1] == '\r') --end;
  return std::max(end, m_lines[static_cast<size_t>(line)].start);
}

int32_t Document::LineOf(size_t pos) const {
  auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                             [](size_t p, const LineData& l) { return p < l.start; });
  return static_cast<int32_t>(it - m_lines.begin()) - 1;
}

void Document::SetStyles(size_t pos, size_t length, uint8_t style, uint8_t mask) {
  if (pos >= m_styles.size()) return;
  length = std::min(length, m_styles.size() - pos);
  ++m_version;
  for (size_t i = pos; i < pos + length; ++i)
    m_styles[i] = static_cast<char>((static_cast<uint8_t>(m_styles[i]) & ~mask) | (style & mask));
}

bool Document::Insert(size_t pos, std::string_view bytes) {
  bool typing = m_typing;
  m_typing = false;
  if (m_readOnly || bytes.empty()) return false;
  pos = std::min(pos, m_text.size());
  bool before = m_undo.AtSavePoint();
  m_undo.Record(true, pos, bytes, typing);
  Apply(true, pos, bytes, ChangeSource::User);
  NoteSavePoint(before);
  return true;
}

bool Document::Delete(size_t pos, size_t length) {
  m_typing = false;
  if (m_readOnly || pos >= m_text.size() || length == 0) return false;
  length = std::min(length, m_text.size() - pos);
  bool before = m_undo.AtSavePoint();
  std::string removed = m_text.substr(pos, length);
  m_undo.Record(false, pos, removed, false);
  Apply(false, pos, removed, ChangeSource::User);
  NoteSavePoint(before);
  return true;
}

bool Document::Replace(std::string_view bytes) {
  if (m_readOnly) return false;
  m_undo.BeginGroup();
  Delete(0, m_text.size());
  Insert(0, bytes);
  m_undo.EndGroup();
  return true;
}

bool Document::UndoStep(size_t* caret) {
  if (m_readOnly) return false;
  bool before = m_undo.AtSavePoint();
  const std::vector<UndoChange>* step = m_undo.TakeUndo();
  if (!step) return false;
  for (size_t i = step->size(); i-- > 0;) {
    const UndoChange& c = (*step)[i];
    Apply(!c.insert, c.position, c.bytes, ChangeSource::Undo);
    *caret = c.insert ? c.position : c.position + c.bytes.size();
  }
  NoteSavePoint(before);
  return true;
}

bool Document::RedoStep(size_t* caret) {
  if (m_readOnly) return false;
  bool before = m_undo.AtSavePoint();
  const std::vector<UndoChange>* step = m_undo.TakeRedo();
  if (!step) return false;
  for (const UndoChange& c : *step) {
    Apply(c.insert, c.position, c.bytes, ChangeSource::Redo);
    *caret = c.insert ? c.position + c.bytes.size() : c.position;
  }
  NoteSavePoint(before);
  return true;
}

void Document::SetSavePoint() {
  bool before = m_undo.AtSavePoint();
  m_undo.SetSavePoint();
  m_undo.Seal();
  NoteSavePoint(before);
}

void Document::NoteSavePoint(bool before) {
  bool now = m_undo.AtSavePoint();
  if (now != before && m_watcher) m_watcher->SavePointChanged(now);
}

void Document::Apply(bool insert, size_t pos, std::string_view bytes, ChangeSource source) {
  int32_t linesBefore = LineCount();
  // The bytes handed to the watcher must outlive the change itself.
  std::string copy(bytes);
  ++m_version;
  if (insert) {
    m_text.insert(pos, copy);
    m_styles.insert(pos, copy.size(), '\0');
    Relines(pos, 0, copy.size());
  } else {
    m_text.erase(pos, copy.size());
    m_styles.erase(pos, copy.size());
    Relines(pos, copy.size(), 0);
  }
  // Styles are good up to the line before the change: a break the change
  // made or removed there gives the lines after it new start states.
  m_endStyled = std::min(m_endStyled, LineStart(LineOf(pos > 0 ? pos - 1 : 0)));
  if (m_watcher) m_watcher->DocumentChanged(Modification{insert, pos, copy, LineCount() - linesBefore, source});
}

// Line breaks can only have changed for the byte before the change, the
// bytes inserted and the byte after them. Starts in that window are found
// again; starts after it move by the change's length.
void Document::Relines(size_t pos, size_t removed, size_t inserted) {
  size_t lo = pos > 0 ? pos - 1 : 0;
  size_t oldHi = pos + removed + 1;   // last start the old window could hold
  size_t newHi = pos + inserted + 1;
  auto first = std::upper_bound(m_lines.begin(), m_lines.end(), lo,
                                [](size_t p, const LineData& l) { return p < l.start; });
  auto last = std::upper_bound(first, m_lines.end(), oldHi,
                               [](size_t p, const LineData& l) { return p < l.start; });
  size_t firstIndex = static_cast<size_t>(first - m_lines.begin());
  // Lines whose start goes keep their markers on the line they join.
  uint32_t merged = 0;
  for (auto it = first; it != last; ++it) merged |= it->markers;
  LineData& host = m_lines[firstIndex - 1];
  host.markers |= merged;
  LineData fresh;
  fresh.level = host.level & 0x0FFF;  // the level without header or white flags
  fresh.lexState = host.lexState;
  std::vector<LineData> added;
  size_t scanEnd = std::min(newHi, m_text.size());
  for (size_t i = lo; i < scanEnd; ++i) {
    if (EndsLine(m_text, i)) {
      fresh.start = i + 1;
      added.push_back(fresh);
    }
  }
  size_t tail = m_lines.size() - static_cast<size_t>(last - m_lines.begin());
  auto gap = m_lines.erase(first, last);
  m_lines.insert(gap, added.begin(), added.end());
  size_t from = m_lines.size() - tail;
  for (size_t k = from; k < m_lines.size(); ++k) m_lines[k].start = m_lines[k].start + inserted - removed;
}

const char* Document::Check() const {
  if (m_styles.size() != m_text.size()) return "the styles of a code editor do not cover its text";
  if (m_lines.empty() || m_lines[0].start != 0) return "the first line of a code editor does not start at 0";
  size_t k = 1;
  for (size_t i = 0; i < m_text.size(); ++i) {
    if (!EndsLine(m_text, i)) continue;
    if (k >= m_lines.size() || m_lines[k].start != i + 1) return "a line of a code editor does not start after a break";
    ++k;
  }
  if (k != m_lines.size()) return "a code editor holds a line that no break starts";
  if (m_endStyled > m_text.size()) return "the styled end of a code editor lies past its text";
  return nullptr;
}

}  // namespace plat::codeedit
