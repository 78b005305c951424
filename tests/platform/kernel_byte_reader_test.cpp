// The bounded byte reader: values decode in their byte order, and a read
// that would cross the end reads nothing, answers 0 and marks the reader.
#include "platform/kernel/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace plat;

namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFE};

TEST(ByteReader, ValuesDecodeInTheirByteOrder) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.U8At(8), 0xFFu);
  EXPECT_EQ(r.U16At(0), 0x0201u);
  EXPECT_EQ(r.U32At(0), 0x04030201u);
  EXPECT_EQ(r.U64At(0), 0x0807060504030201ull);
  EXPECT_EQ(r.I16At(8), int16_t(0xFEFF));
  EXPECT_EQ(r.I32At(6), int32_t(0xFEFF0807));
  EXPECT_EQ(r.U16BeAt(0), 0x0102u);
  EXPECT_EQ(r.U32BeAt(0), 0x01020304u);
  EXPECT_TRUE(r.Ok());
}

// Reads that end exactly at the end succeed; one byte further fails, as
// does an offset so large that offset + width would wrap around.
TEST(ByteReader, ReadsPastTheEndFailAndAnswerZero) {
  struct Case {
    size_t offset;
    int width;
    bool inside;
  };
  const Case cases[] = {
      {8, 2, true},  {9, 2, false},  {6, 4, true},  {7, 4, false}, {2, 8, true},
      {3, 8, false}, {10, 1, false}, {9, 1, true},  {SIZE_MAX, 1, false}, {SIZE_MAX - 1, 4, false},
  };
  for (const Case& c : cases) {
    ByteReader r(kBytes, sizeof kBytes);
    uint64_t v = 0;
    switch (c.width) {
      case 1: v = r.U8At(c.offset); break;
      case 2: v = r.U16At(c.offset); break;
      case 4: v = r.U32At(c.offset); break;
      case 8: v = r.U64At(c.offset); break;
    }
    EXPECT_EQ(r.Ok(), c.inside) << c.offset << "+" << c.width;
    if (!c.inside) EXPECT_EQ(v, 0u) << c.offset << "+" << c.width;
    EXPECT_EQ(r.Span(c.offset, size_t(c.width)) != nullptr, c.inside);
  }
}

TEST(ByteReader, CursorReadsMoveOnlyOverWhatWasRead) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.ReadU32(), 0x04030201u);
  EXPECT_EQ(r.ReadU16(), 0x0605u);
  EXPECT_EQ(r.Offset(), 6u);
  EXPECT_EQ(r.ReadU64(), 0u);  // only four bytes are left
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Offset(), 6u);
  uint8_t four[4];
  EXPECT_TRUE(r.ReadBytes(four, 4));
  EXPECT_EQ(four[3], 0xFE);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Skip(1));
  EXPECT_FALSE(r.Seek(11));
  EXPECT_TRUE(r.Seek(10));
}

TEST(ByteReader, NoDataIsAnEmptyRecord) {
  ByteReader r(nullptr, 100);
  EXPECT_EQ(r.Size(), 0u);
  EXPECT_EQ(r.U8At(0), 0u);
  EXPECT_FALSE(r.Ok());
}

}  // namespace
