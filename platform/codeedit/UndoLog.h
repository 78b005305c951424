// The undo log of a document: steps of recorded changes, the step the text
// stands at, and the save point. "Modified" is read from it: the document is
// unmodified exactly when it stands at the save point.
//
// A step is one or more changes undone together: everything between
// BeginGroup and EndGroup, or a run of typed characters each following on
// from the last. Recording a change drops the steps that were undone (they
// can no longer be redone). With collection off nothing is recorded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plat::codeedit {

struct UndoChange {
  bool insert = true;
  size_t position = 0;
  std::string bytes;
};

class UndoLog {
public:
  // typing: a single typed insertion that may extend the previous step.
  void Record(bool insert, size_t position, std::string_view bytes, bool typing);
  void BeginGroup();
  void EndGroup();
  // Closes the step being typed, so the next change starts a new one.
  void Seal() { m_sealed = true; }

  bool CanUndo() const { return m_current > 0; }
  bool CanRedo() const { return m_current < m_steps.size(); }
  // The changes of the step to undo (newest first is the caller's job) or
  // redo; the log moves past it.
  const std::vector<UndoChange>* TakeUndo();
  const std::vector<UndoChange>* TakeRedo();

  void Clear();
  void SetCollecting(bool on);
  bool Collecting() const { return m_collecting; }
  void SetSavePoint() { m_savePoint = static_cast<long>(m_current); }
  bool AtSavePoint() const { return m_savePoint == static_cast<long>(m_current); }
  size_t Current() const { return m_current; }
  size_t StepCount() const { return m_steps.size(); }
  const std::vector<UndoChange>& Step(size_t i) const { return m_steps[i].changes; }

private:
  struct StepRecord {
    std::vector<UndoChange> changes;
    bool typing = false;
  };
  std::vector<StepRecord> m_steps;
  size_t m_current = 0;   // steps applied
  long m_savePoint = 0;   // -1: a step that no longer exists
  int m_groupDepth = 0;
  bool m_groupOpen = false;  // the group's step has been started
  bool m_collecting = true;
  bool m_sealed = true;
};

}  // namespace plat::codeedit
