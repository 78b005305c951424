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
  std::vector<std::unique_ptr<Cell[]>>().swap(m_cellChunks);
  m_cellCount = 0;
  std::vector<uint32_t>().swap(m_rowStart);
  std::vector<std::unique_ptr<char[]>>().swap(m_textChunks);
  m_textFree = nullptr;
  m_textLeft = 0;
  m_textHeld = 0;
  MemAddExternalBytes(-m_counted);
  m_counted = 0;
}

void RowBlock::EndFill() {
  int64_t held = int64_t(m_cellChunks.size() * kChunkCells * sizeof(Cell) +
                         m_rowStart.capacity() * sizeof(uint32_t)) +
                 m_textHeld;
  MemAddExternalBytes(held - m_counted);
  m_counted = held;
}

void RowBlock::BeginRow() { m_rowStart.push_back(uint32_t(m_cellCount)); }

void RowBlock::AddCellChunk() {
  // Left uninitialised: every cell is written by Push before it is read.
  m_cellChunks.emplace_back(new Cell[kChunkCells]);
}

char* RowBlock::TakeText(uint32_t bytes) {
  if (bytes > kTextChunkBytes) {
    // A long text gets a chunk of its own; the shared chunk keeps its room
    // for the texts that follow.
    m_textChunks.emplace_back(new char[bytes]);
    m_textHeld += bytes;
    return m_textChunks.back().get();
  }
  if (bytes > m_textLeft) {
    m_textChunks.emplace_back(new char[kTextChunkBytes]);
    m_textHeld += kTextChunkBytes;
    m_textFree = m_textChunks.back().get();
    m_textLeft = kTextChunkBytes;
  }
  char* at = m_textFree;
  m_textFree += bytes;
  m_textLeft -= bytes;
  return at;
}

void RowBlock::AddText(const char* text, uint32_t bytes) {
  Cell& cell = Push(CellText);
  cell.bytes = bytes;
  if (!bytes) {
    cell.text = "";
    return;
  }
  char* at = TakeText(bytes);
  memcpy(at, text, bytes);
  cell.text = at;
}

int32_t RowBlock::GetCellCount(int32_t row) const {
  if (row < 0 || row >= GetRowCount()) return 0;
  uint64_t end = size_t(row) + 1 < m_rowStart.size() ? m_rowStart[size_t(row) + 1] : m_cellCount;
  return int32_t(end - m_rowStart[size_t(row)]);
}

void RowBlock::ReadCell(int32_t row, int32_t column, Var& out) const {
  if (column < 0 || column >= GetCellCount(row) || !m_reader) {
    out.SetUninit();
    return;
  }
  uint64_t index = uint64_t(m_rowStart[size_t(row)]) + uint64_t(column);
  const Cell& cell = m_cellChunks[index / kChunkCells][index % kChunkCells];
  m_reader(cell, cell.kind == CellText ? cell.text : nullptr, m_options, out);
}
