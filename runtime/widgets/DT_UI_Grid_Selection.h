// The grid's selection, in one store the view owns: the selected cell and
// the set of selected rows, in the order they were chosen. The model's rows
// hold data only; the view moves the selection when rows come and go (its
// model's notices), so that nothing else keeps a copy to bring in step.
// Main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class GridSelection {
public:
  // The selected cell; -1 for none. The row need not be among the selected
  // rows (a selection moved without selecting, or by a script).
  int32_t row = -1, col = -1;

  bool Contains(int32_t r) const { return m_set.count(r) != 0; }
  // The selected rows, in the order they were chosen.
  const std::vector<int32_t>& Rows() const { return m_rows; }
  bool Empty() const { return m_rows.empty(); }
  // Adds a row at the end (nothing when it is there already).
  void Add(int32_t r);
  void Remove(int32_t r);
  void ClearRows();
  // The rows given, in their order, in place of the selected ones.
  void SetRows(const std::vector<int32_t>& rows);

  // Rows first..first + count - 1 went, of rowCount left: the rows among
  // them leave the set, those after them move up, and the selected cell
  // moves to the row that took its place (the last row when none did, none
  // without data rows).
  void RowsRemoved(int32_t first, int32_t count, int32_t rowCount);
  // Rows first..first + count - 1 are new: the rows from first moved down.
  void RowsInserted(int32_t first, int32_t count);

  // Null when the set and the list hold the same rows once each and every
  // row is below rowCount, else which of these broke.
  const char* CheckConsistency(int32_t rowCount) const;

private:
  std::vector<int32_t> m_rows;
  std::unordered_set<int32_t> m_set;
};
