// RowBlock: the rows of a query result packed in a few large blocks, as the
// engine answered them: integers and reals as their numbers, text as its
// bytes in one arena. A recordset keeps its loaded rows here and makes a
// row's values (Vars) only when the row is first asked for, so loading a
// large table allocates per block, not per cell.
//
// The block is written once (while the query runs) and read afterwards;
// reading a cell never changes it, so a row made twice gets the same values.
#pragma once

#include "values/DT_Var.h"

#include <cstdint>
#include <vector>

class RowBlock {
public:
  enum CellKind : uint8_t { CellNull, CellInteger, CellReal, CellText, CellBytes };
  struct Cell {
    union {
      int64_t integer;
      double real;
      uint64_t offset;  // CellText, CellBytes: where its bytes start in the arena
    };
    uint32_t bytes;  // CellText, CellBytes: its length
    CellKind kind;
  };
  // Makes the value of one cell; text is handed over as its bytes.
  // options are those the block was filled with (SetOptions).
  using CellReader = void (*)(const Cell& cell, const char* text, uint32_t options, Var& out);

  RowBlock() = default;
  ~RowBlock() { Clear(); }
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;

  // Forgets every row and fixes how cells are made from now on.
  void Reset(CellReader reader, uint32_t options);
  void Clear();

  // Filling: a row is begun, its cells added in column order.
  void BeginRow();
  void AddNull() { Push(CellNull).integer = 0; }
  void AddInteger(int64_t value) { Push(CellInteger).integer = value; }
  void AddReal(double value) { Push(CellReal).real = value; }
  void AddText(const char* text, uint32_t bytes);
  // A blob's bytes, kept apart from text.
  void AddBytes(const void* bytes, uint32_t count);
  // Ends the filling: the bytes the block holds are counted with the
  // runtime's memory in use (MemAddExternalBytes).
  void EndFill();

  int32_t GetRowCount() const { return int32_t(m_rowStart.size()); }
  int32_t GetCellCount(int32_t row) const;
  // The value of a cell as the reader makes it; Uninit outside the row.
  void ReadCell(int32_t row, int32_t column, Var& out) const;

private:
  Cell& Push(CellKind kind);

  std::vector<Cell> m_cells;
  std::vector<uint32_t> m_rowStart;  // index of each row's first cell
  std::vector<char> m_text;
  CellReader m_reader = nullptr;
  uint32_t m_options = 0;
  int64_t m_counted = 0;  // bytes reported as in use
};
