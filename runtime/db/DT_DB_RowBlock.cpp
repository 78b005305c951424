// RowBlock: filling and reading packed rows.
#include "db/DT_DB_RowBlock.h"

#include "core/DT_Mem.h"

#include <cstring>

void RowBlock::Reset(CellReader reader, uint32_t options) {
  Clear();
  m_reader = reader;
  m_options = options;
}

void RowBlock::Clear() {
  // The storage goes too: a block may have held a large result.
  std::vector<Cell>().swap(m_cells);
  std::vector<uint32_t>().swap(m_rowStart);
  std::vector<char>().swap(m_text);
  MemAddExternalBytes(-m_counted);
  m_counted = 0;
}

void RowBlock::EndFill() {
  int64_t held = int64_t(m_cells.capacity() * sizeof(Cell) + m_rowStart.capacity() * sizeof(uint32_t) +
                         m_text.capacity());
  MemAddExternalBytes(held - m_counted);
  m_counted = held;
}

void RowBlock::BeginRow() { m_rowStart.push_back(uint32_t(m_cells.size())); }

RowBlock::Cell& RowBlock::Push(CellKind kind) {
  Cell& cell = m_cells.emplace_back();
  cell.kind = kind;
  cell.bytes = 0;
  return cell;
}

void RowBlock::AddText(const char* text, uint32_t bytes) {
  Cell& cell = Push(CellText);
  cell.offset = m_text.size();
  cell.bytes = bytes;
  if (bytes) m_text.insert(m_text.end(), text, text + bytes);
}

void RowBlock::AddBytes(const void* bytes, uint32_t count) {
  AddText(static_cast<const char*>(bytes), count);
  m_cells.back().kind = CellBytes;
}

int32_t RowBlock::GetCellCount(int32_t row) const {
  if (row < 0 || row >= GetRowCount()) return 0;
  size_t end = size_t(row) + 1 < m_rowStart.size() ? m_rowStart[size_t(row) + 1] : m_cells.size();
  return int32_t(end - m_rowStart[size_t(row)]);
}

void RowBlock::ReadCell(int32_t row, int32_t column, Var& out) const {
  if (column < 0 || column >= GetCellCount(row) || !m_reader) {
    out.SetUninit();
    return;
  }
  const Cell& cell = m_cells[m_rowStart[size_t(row)] + size_t(column)];
  m_reader(cell, cell.kind == CellText || cell.kind == CellBytes ? m_text.data() + cell.offset : nullptr, m_options, out);
}
