// The undo log (rules in UndoLog.h).
#include "platform/codeedit/UndoLog.h"

namespace plat::codeedit {

void UndoLog::Record(bool insert, size_t position, std::string_view bytes, bool typing) {
  if (!m_collecting) return;
  // Changes after an undo make the undone steps unreachable.
  if (m_current < m_steps.size()) {
    m_steps.resize(m_current);
    if (m_savePoint > static_cast<long>(m_current)) m_savePoint = -1;
  }
  if (m_groupDepth > 0 && m_groupOpen) {
    m_steps.back().changes.push_back(UndoChange{insert, position, std::string(bytes)});
    return;
  }
  // Typing extends the previous typed step when it follows on from it, but
  // never across the save point: undo must be able to stop there.
  if (typing && insert && !m_sealed && !m_steps.empty() && m_steps.back().typing &&
      !AtSavePoint() && m_groupDepth == 0) {
    UndoChange& last = m_steps.back().changes.back();
    if (last.insert && last.position + last.bytes.size() == position) {
      last.bytes.append(bytes);
      return;
    }
  }
  m_steps.push_back(StepRecord{{UndoChange{insert, position, std::string(bytes)}}, typing && insert});
  m_current = m_steps.size();
  m_sealed = !(typing && insert);
  if (m_groupDepth > 0) m_groupOpen = true;
}

void UndoLog::BeginGroup() {
  if (m_groupDepth++ == 0) m_groupOpen = false;
}

void UndoLog::EndGroup() {
  if (m_groupDepth == 0) return;
  if (--m_groupDepth == 0) {
    m_groupOpen = false;
    m_sealed = true;
  }
}

const std::vector<UndoChange>* UndoLog::TakeUndo() {
  if (!CanUndo()) return nullptr;
  m_sealed = true;
  return &m_steps[--m_current].changes;
}

const std::vector<UndoChange>* UndoLog::TakeRedo() {
  if (!CanRedo()) return nullptr;
  m_sealed = true;
  return &m_steps[m_current++].changes;
}

void UndoLog::Clear() {
  bool saved = AtSavePoint();
  m_steps.clear();
  m_current = 0;
  m_savePoint = saved ? 0 : -1;
  m_groupOpen = false;
  m_sealed = true;
}

void UndoLog::SetCollecting(bool on) {
  m_collecting = on;
  m_sealed = true;
}

}  // namespace plat::codeedit
