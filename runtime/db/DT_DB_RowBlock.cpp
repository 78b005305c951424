// RowBlock: filling and reading packed rows.
#include "db/DT_DB_RowBlock.h"

#include "core/DT_Mem.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_LargeArray.h"

#include <cstring>

// Packs a query result's cells and texts into 64 KB chunks and turns single cells back into values
// on request. After Reset fixes the reader, BeginRow and the Add calls append cells through Push,
// EndFill reports the memory, and ReadCell finds a cell by its running index. Cells and texts both
// draw on NewChunk, so they share the heap allowance and the regions.
void RowBlock::Reset(CellReader reader, uint32_t options) {
  Clear();
  m_reader = reader;
  m_options = options;
}

void RowBlock::Clear() {
  // The storage goes too: a block may have held a large result.
  std::vector<Cell*>().swap(m_cellChunks);
  m_cellCount = 0;
  std::vector<uint32_t>().swap(m_rowStart);
  std::vector<std::unique_ptr<char[]>>().swap(m_heapBlocks);
  for (void* region : m_regions) LargeArrayFree(region, BlockSlab::kRegionBytes);
  std::vector<void*>().swap(m_regions);
  m_regionLeft = 0;
  m_chunkHeld = 0;
  m_textFree = nullptr;
  m_textLeft = 0;
  MemAddExternalBytes(-m_counted);
  m_counted = 0;
}

void RowBlock::EndFill() {
  int64_t held = m_chunkHeld + int64_t(m_rowStart.capacity() * sizeof(uint32_t));
  // Only the difference is reported, so a repeated EndFill does not count the same bytes twice.
  MemAddExternalBytes(held - m_counted);
  m_counted = held;
}

void RowBlock::BeginRow() { m_rowStart.push_back(uint32_t(m_cellCount)); }

char* RowBlock::NewHeapBlock(size_t bytes) {
  m_heapBlocks.emplace_back(new char[bytes]);
  m_chunkHeld += int64_t(bytes);
  return m_heapBlocks.back().get();
}

void* RowBlock::NewChunk() {
  static_assert(BlockSlab::kRegionBytes % kChunkBytes == 0);
  // Long texts sit in m_heapBlocks too and use up these places; once a region exists, chunks come
  // from regions only.
  if (m_heapBlocks.size() < kHeapChunks && m_regions.empty()) return NewHeapBlock(kChunkBytes);
  if (!m_regionLeft) {
    m_regions.push_back(LargeArrayAlloc(BlockSlab::kRegionBytes));
    m_regionLeft = BlockSlab::kRegionBytes / kChunkBytes;
  }
  m_chunkHeld += int64_t(kChunkBytes);
  char* region = static_cast<char*>(m_regions.back());
  // Carves from the front: with N chunks per region, the first call returns chunk 0 and leaves N -
  // 1, the next returns chunk 1.
  return region + (BlockSlab::kRegionBytes / kChunkBytes - m_regionLeft--) * kChunkBytes;
}

void RowBlock::AddCellChunk() {
  // Left uninitialised: every cell is written by Push before it is read.
  m_cellChunks.push_back(static_cast<Cell*>(NewChunk()));
}

char* RowBlock::TakeText(uint32_t bytes) {
  // A long text gets a block of its own; the shared chunk keeps its room
  // for the texts that follow.
  if (bytes > kTextChunkBytes) return NewHeapBlock(bytes);
  if (bytes > m_textLeft) {
    m_textFree = static_cast<char*>(NewChunk());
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
    // TakeText(0) would return null before the first text chunk exists; the literal keeps the
    // pointer non-null.
    cell.text = "";
    return;
  }
  char* at = TakeText(bytes);
  memcpy(at, text, bytes);
  cell.text = at;
}

void RowBlock::AddBytes(const void* bytes, uint32_t count) {
  AddText(static_cast<const char*>(bytes), count);
  // AddText has already counted the new cell, so it sits at m_cellCount - 1.
  uint64_t last = m_cellCount - 1;
  m_cellChunks[last / kChunkCells][last % kChunkCells].kind = CellBytes;
}

int32_t RowBlock::GetCellCount(int32_t row) const {
  if (row < 0 || row >= GetRowCount()) return 0;
  // The last row ends at m_cellCount: starts 0 and 3 with 5 cells give lengths 3 and 2.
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
  m_reader(cell, cell.kind == CellText || cell.kind == CellBytes ? cell.text : nullptr, m_options, out);
}
