// The packed row store: every cell reads back as it was added, across the
// chunks the cells and texts are spread over, with texts longer than a chunk
// and empty ones among them.
#include "DbTestSupport.h"

#include "db/DT_DB_RowBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads a cell back as a tagged text, so a test compares plain strings.
void TagReader(const RowBlock::Cell& cell, const char* text, uint32_t, Var& out) {
  std::string tagged;
  switch (cell.kind) {
    case RowBlock::CellNull: tagged = "null"; break;
    case RowBlock::CellInteger: tagged = "i" + std::to_string(cell.integer); break;
    case RowBlock::CellReal: tagged = "r" + std::to_string(cell.real); break;
    case RowBlock::CellText: tagged = "t" + std::string(text, cell.bytes); break;
  }
  out = Var::VarFromString(String::FromUtf8(tagged.c_str()));
}

std::string Read(const RowBlock& block, int32_t row, int32_t column) {
  Var v;
  block.ReadCell(row, column, v);
  return v.GetType() == VarTypeUninit ? "uninit" : dbtest::Utf8(v.GetStringW());
}

// Fills the block with `rows` rows of four cells and checks every cell.
void FillAndReadBack(RowBlock& block, int32_t rows) {
  block.Reset(TagReader, 0);
  std::vector<std::vector<std::string>> expected;
  const std::string longText(RowBlock::kTextChunkBytes * 2 + 17, 'x');
  for (int32_t r = 0; r < rows; ++r) {
    block.BeginRow();
    std::vector<std::string> row;
    block.AddInteger(int64_t(r) * 1000003);
    row.push_back("i" + std::to_string(int64_t(r) * 1000003));
    std::string text = "row " + std::to_string(r) + std::string(size_t(r % 61), 'a');
    if (r == 1234) text = longText;  // fills a chunk of its own mid-way
    block.AddText(text.data(), uint32_t(text.size()));
    row.push_back("t" + text);
    if (r % 3 == 0) {
      block.AddNull();
      row.push_back("null");
    } else {
      block.AddText("", 0);
      row.push_back("t");
    }
    block.AddReal(r * 0.5);
    row.push_back("r" + std::to_string(r * 0.5));
    expected.push_back(row);
  }
  block.EndFill();

  ASSERT_EQ(block.GetRowCount(), rows);
  for (int32_t r = 0; r < rows; ++r) {
    ASSERT_EQ(block.GetCellCount(r), 4) << "row " << r;
    for (int32_t c = 0; c < 4; ++c) ASSERT_EQ(Read(block, r, c), expected[size_t(r)][size_t(c)]) << r << "," << c;
  }
}

TEST(RowBlock, EveryCellReadsBackAsAddedAcrossChunksAndLongTexts) {
  // A few chunks (the first ones come from the heap), then enough for the
  // cells and texts to span several of the large regions the later chunks
  // are carved from; the same block filled again after it was reset.
  const int32_t sizes[] = {int32_t(RowBlock::kChunkCells) + 500, int32_t(RowBlock::kChunkCells) * 40 + 500,
                           int32_t(RowBlock::kChunkCells) + 500};
  RowBlock block;
  for (int32_t rows : sizes) {
    SCOPED_TRACE(rows);
    FillAndReadBack(block, rows);
    if (HasFatalFailure()) return;
  }
}

TEST(RowBlock, CellsOutsideARowAreUninit) {
  RowBlock block;
  block.Reset(TagReader, 0);
  block.BeginRow();
  block.AddInteger(7);
  block.BeginRow();  // an empty row
  block.EndFill();
  EXPECT_EQ(Read(block, 0, 0), "i7");
  EXPECT_EQ(Read(block, 0, 1), "uninit");
  EXPECT_EQ(Read(block, 1, 0), "uninit");
  EXPECT_EQ(Read(block, 2, 0), "uninit");
  EXPECT_EQ(Read(block, -1, 0), "uninit");
  block.Clear();
  EXPECT_EQ(block.GetRowCount(), 0);
}

}  // namespace
