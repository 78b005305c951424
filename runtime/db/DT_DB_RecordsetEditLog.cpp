// Recordset edit logs: the rows as they were before the writes of an edit
// session, put back when the session is cancelled.
#include "db/DT_DB_Recordset.h"

#include <algorithm>

// Keeps a stack of open logs, each filled with a cell's old value, base value and row flags before
// a write. Ending a log by its id either drops its entries or writes them back. Row removal and
// forgetting adjust all open logs, so their row numbers stay usable.
int32_t Recordset::BeginEditLog() {
  EditLog log;
  log.id = m_nextEditLog++;
  log.wasDirty = m_dirty;
  m_editLogs.push_back(std::move(log));
  return m_editLogs.back().id;
}

void Recordset::LogRowChange(int32_t row, int32_t column, const String& fullName) {
  if (m_editLogs.empty() || m_userEdits == 0 || row < 1 || row >= GetStoreCount()) return;
  EditLogEntry entry{row, column, GetFlags(row), GetValue(row, column), fullName, Var()};
  if (!fullName.IsEmpty()) entry.base = GetBaseValue(row, fullName);
  // Every open log gets the entry, so nested sessions can end in any order.
  for (EditLog& log : m_editLogs) log.entries.push_back(entry);
}

void Recordset::EndEditLog(int32_t id, bool putBack) {
  auto log = std::find_if(m_editLogs.begin(), m_editLogs.end(), [&](const EditLog& l) { return l.id == id; });
  if (log == m_editLogs.end()) return;
  EditLog ended = std::move(*log);
  m_editLogs.erase(log);
  if (!putBack || ended.entries.empty()) return;
  Ref<Recordset> keep(this);
  // Newest first: a cell changed from A to B to C logged A, then B, and so ends at A.
  for (size_t i = ended.entries.size(); i-- > 0;) {
    const EditLogEntry& entry = ended.entries[i];
    if (entry.row >= GetStoreCount()) continue;
    if (entry.column < GetFieldCount()) GetValue(entry.row, entry.column) = entry.value;
    if (!entry.baseName.IsEmpty()) GetBaseValue(entry.row, entry.baseName) = entry.base;
    GetRowFlags(entry.row).SetUInt32(entry.flags);
  }
  if (!ended.wasDirty) SetDirty(false);
  // Whoever shows these rows reads them again.
  FireEvent(u"RefreshComplete", Var(), 0, false);
}

void Recordset::ForgetEditLogs() {
  // The logs stay open under their ids; a later cancel undoes only writes made after this.
  for (EditLog& log : m_editLogs) {
    log.entries.clear();
    log.wasDirty = false;
  }
}

void Recordset::ForgetLoggedRow(int32_t row) {
  for (EditLog& log : m_editLogs) {
    std::vector<EditLogEntry>& entries = log.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const EditLogEntry& e) { return e.row == row; }),
                  entries.end());
    // With row 5 gone, an entry for row 7 now means row 6.
    for (EditLogEntry& e : entries)
      if (e.row > row) --e.row;
  }
}
