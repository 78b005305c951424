// The text of a code-editing control and what belongs to its bytes and
// lines: one style byte per text byte, and per line its markers, fold level,
// fold state and the state numbers kept for the lexer and for the control's
// user. The view (Editor) watches it; the document knows nothing of pixels.
//
// Invariants (CheckDocument):
//  - styles.size() == text.size();
//  - lines[0].start == 0, starts ascend strictly, and a line starts exactly
//    after each line break ("\r\n", a lone "\r" or "\n") and nowhere else;
//  - 0 <= endStyled <= text.size();
//  - the undo log's steps, undone from the newest down to step `current`,
//    would turn the text back into what it was at that step.
// Line breaks are found again only around a change, and later lines shift
// by the change's length, so an edit costs the bytes it touches plus one
// pass over the line starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeedit/UndoLog.h"

namespace plat::codeedit {

struct LineData {
  size_t start = 0;
  uint32_t markers = 0;
  int32_t level = 0x400;  // fold level with its flags
  int32_t userState = 0;
  int32_t lexState = 0;   // the lexer's state where the line begins
  bool expanded = true;   // a fold header's block is shown
  bool visible = true;    // not inside a contracted block
};

enum class ChangeSource { User, Undo, Redo };

struct Modification {
  bool insert = true;
  size_t position = 0;
  std::string_view text;
  int32_t linesAdded = 0;
  ChangeSource source = ChangeSource::User;
};

class DocumentWatcher {
public:
  virtual ~DocumentWatcher() = default;
  virtual void DocumentChanged(const Modification& m) = 0;
  virtual void SavePointChanged(bool atSavePoint) = 0;
};

class Document {
public:
  const std::string& Text() const { return m_text; }
  size_t Length() const { return m_text.size(); }
  char CharAt(size_t pos) const { return pos < m_text.size() ? m_text[pos] : '\0'; }
  std::string_view Range(size_t from, size_t to) const;

  int32_t LineCount() const { return static_cast<int32_t>(m_lines.size()); }
  // Clamped: a line past the last answers the text's end.
  size_t LineStart(int32_t line) const;
  size_t LineEnd(int32_t line) const;  // before the line's break
  int32_t LineOf(size_t pos) const;
  LineData& Line(int32_t line) { return m_lines[static_cast<size_t>(line)]; }
  const LineData& Line(int32_t line) const { return m_lines[static_cast<size_t>(line)]; }
  bool ValidLine(int32_t line) const { return line >= 0 && line < LineCount(); }

  uint8_t StyleAt(size_t pos) const { return pos < m_styles.size() ? m_styles[pos] : 0; }
  void SetStyles(size_t pos, size_t length, uint8_t style, uint8_t mask = 0xFF);
  size_t EndStyled() const { return m_endStyled; }
  void SetEndStyled(size_t pos) { m_endStyled = pos < m_text.size() ? pos : m_text.size(); }

  // Editing. False (nothing changed) when the document is read-only.
  bool Insert(size_t pos, std::string_view bytes);
  bool Delete(size_t pos, size_t length);
  // The whole text replaced, as one undo step.
  bool Replace(std::string_view bytes);

  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool on) { m_readOnly = on; }

  // Undo. Typed characters that follow on from each other are one step
  // (MarkTyping before the insert).
  UndoLog& Undo() { return m_undo; }
  void MarkTyping() { m_typing = true; }
  // Answers the position where the step undone or redone left its change.
  bool UndoStep(size_t* caret);
  bool RedoStep(size_t* caret);
  void SetSavePoint();
  bool Modified() const { return !m_undo.AtSavePoint(); }

  // Counts every change of the text or of a style, so that what is worked
  // out from them (a line's layout) knows when it is stale.
  uint64_t Version() const { return m_version; }

  void SetWatcher(DocumentWatcher* w) { m_watcher = w; }
  // Null when every invariant holds, else what broke.
  const char* Check() const;

private:
  void Apply(bool insert, size_t pos, std::string_view bytes, ChangeSource source);
  void Relines(size_t pos, size_t removed, size_t inserted);
  void NoteSavePoint(bool before);

  std::string m_text;
  std::string m_styles;
  std::vector<LineData> m_lines{LineData{}};
  size_t m_endStyled = 0;
  uint64_t m_version = 0;
  bool m_readOnly = false;
  bool m_typing = false;
  UndoLog m_undo;
  DocumentWatcher* m_watcher = nullptr;
};

}  // namespace plat::codeedit
