// The grid's selection (see DT_UI_Grid_Selection.h).
#include "widgets/DT_UI_Grid_Selection.h"

#include <algorithm>

// The selected rows are held twice: m_rows keeps the order of selection, m_set rejects duplicates.
// Both must change together.
void GridSelection::Add(int32_t r) {
  if (m_set.insert(r).second)
    m_rows.push_back(r);
}

// The list is searched only when the set held the row.
void GridSelection::Remove(int32_t r) {
  if (m_set.erase(r))
    m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), r), m_rows.end());
}

void GridSelection::ClearRows() {
  m_rows.clear();
  m_set.clear();
}

void GridSelection::SetRows(const std::vector<int32_t>& rows) {
  ClearRows();
  for (int32_t r : rows)
    Add(r);
}

void GridSelection::RowsRemoved(int32_t first, int32_t count, int32_t rowCount) {
  const int32_t end = first + count;
  std::vector<int32_t> kept;
  // With first 2 and count 2, rows 1, 3, 6 become 1, 4: 3 is dropped, 6 moves up.
  for (int32_t s : m_rows)
    if (s < first || s >= end)
      kept.push_back(s >= end ? s - count : s);
  SetRows(kept);
  if (row >= end)
    row -= count;
  else if (row > first)
    row = first;
  // A row past the end falls back to the last row, or to -1 when at most one row is left.
  if (row >= rowCount)
    row = rowCount > 1 ? rowCount - 1 : -1;
}

void GridSelection::RowsInserted(int32_t first, int32_t count) {
  bool moved = false;
  for (int32_t& s : m_rows)
    if (s >= first) {
      s += count;
      moved = true;
    }
  // Set keys cannot be changed in place, so the set is rebuilt from the shifted list.
  if (moved)
    m_set = std::unordered_set<int32_t>(m_rows.begin(), m_rows.end());
  if (row >= first)
    row += count;
}

const char* GridSelection::CheckConsistency(int32_t rowCount) const {
  if (m_set.size() != m_rows.size())
    return "a selected row is listed twice";
  for (int32_t r : m_rows) {
    if (!m_set.count(r))
      return "a listed selected row is missing from the selection set";
    if (r < 0 || r >= rowCount)
      return "a selected row lies outside the table";
  }
  // A row of -1 passes, as RowsRemoved can leave it so.
  if (row >= rowCount)
    return "the selected cell's row lies outside the table";
  return nullptr;
}
