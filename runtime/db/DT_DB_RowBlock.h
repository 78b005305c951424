// RowBlock: the rows of a query result packed in a few large blocks, as the
// engine answered them: integers and reals as their numbers, text as its
// bytes in one arena. A recordset keeps its loaded rows here and makes a
// row's values (Vars) only when the row is first asked for, so loading a
// large table allocates per block, not per cell.
//
// Cells and text bytes live in chunks of a fixed size that never move once
// made: growing the block adds a chunk and copies nothing, so a load costs
// the same per row at 10^4 rows as at 10^6, and a text cell can point at its
// bytes directly. The first few chunks come from the heap, so a small result
// holds little; the rest are carved from large regions backed in huge pages
// (repository/DT_LargeArray.h), since on a virtual machine a fault per fresh
// 4 KB page costs more than filling the page.
//
// The block is written once (while the query runs) and read afterwards;
// reading a cell never changes it, so a row made twice gets the same values.
#pragma once

#include "values/DT_Var.h"

#include <cstdint>
#include <memory>
#include <vector>

class RowBlock {
public:
  enum CellKind : uint8_t { CellNull, CellInteger, CellReal, CellText, CellBytes };
  struct Cell {
    union {
      int64_t integer;
      double real;
      const char* text;  // CellText, CellBytes: its bytes, in one of the block's text chunks
    };
    uint32_t bytes;  // CellText, CellBytes: its length
    CellKind kind;
  };
  // Makes the value of one cell; text is handed over as its bytes.
  // options are those the block was filled with (SetOptions).
  using CellReader = void (*)(const Cell& cell, const char* text, uint32_t options, Var& out);

  // Cells per chunk, and bytes per text chunk (a longer text gets a chunk of
  // its own length).
  static constexpr uint32_t kChunkCells = 4096;
  static constexpr uint32_t kTextChunkBytes = 64 * 1024;
  // Chunks (of cells or text) taken from the heap before they come from
  // regions.
  static constexpr uint32_t kHeapChunks = 4;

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
  Cell& Push(CellKind kind) {
    if (m_cellCount % kChunkCells == 0) AddCellChunk();
    Cell& cell = m_cellChunks.back()[m_cellCount % kChunkCells];
    ++m_cellCount;
    cell.kind = kind;
    cell.bytes = 0;
    return cell;
  }
  void AddCellChunk();
  char* TakeText(uint32_t bytes);
  // A chunk of kChunkBytes, from the heap or carved from a region.
  void* NewChunk();
  char* NewHeapBlock(size_t bytes);

  static constexpr size_t kChunkBytes = 64 * 1024;
  static_assert(kChunkCells * sizeof(Cell) == kChunkBytes && kTextChunkBytes == kChunkBytes);

  std::vector<Cell*> m_cellChunks;  // in m_heapBlocks or m_regions
  uint64_t m_cellCount = 0;
  std::vector<uint32_t> m_rowStart;  // index of each row's first cell
  std::vector<std::unique_ptr<char[]>> m_heapBlocks;  // the first chunks and long texts
  std::vector<void*> m_regions;                       // each of kRegionBytes
  size_t m_regionLeft = 0;                            // chunks not yet carved from the last region
  int64_t m_chunkHeld = 0;                            // bytes of every chunk and long text
  char* m_textFree = nullptr;  // room left in the last text chunk
  uint32_t m_textLeft = 0;
  CellReader m_reader = nullptr;
  uint32_t m_options = 0;
  int64_t m_counted = 0;  // bytes reported as in use
};
