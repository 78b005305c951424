// The stream interfaces: byte order, text modes, hooks and formatting.
#include "core/DT_Stream.h"
#include "core/DT_String.h"
#include "spine_memstream.h"

#include "spine_print.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes numbers and text through the stream interface into memory and compares the exact bytes,
// then reads them back. The output mode decides the byte order of integers and whether text leaves
// as UTF-8 or UTF-16. The in-memory stream logs each write and hook, which makes the order of
// calls visible too. Reading needs a rewind first, because writing and reading share one position.
TEST(SpineStream, IntegersFollowTheByteOrderFloatsStayNative) {
  VectorStream network;
  network.SetOutputMode(StreamNetworkOrder);
  network.WriteInt32(1).WriteUInt16(0x0102).WriteInt16(-2).WriteUInt32(0xA0B0C0D0u);
  EXPECT_EQ(network.Take(), (Bytes{0, 0, 0, 1, 1, 2, 0xFF, 0xFE, 0xA0, 0xB0, 0xC0, 0xD0}));

  VectorStream native;  // the interface default
  native.WriteInt32(1).WriteUInt8(7).WriteInt8(-1).WriteBool(true);
  // The low byte comes first, so this expectation holds on a little-endian machine.
  EXPECT_EQ(native.Take(), (Bytes{1, 0, 0, 0, 7, 0xFF, 1}));

  const double d = 1.5;
  // The stream is still in network order here, yet the bytes must equal the machine's own layout
  // of both values.
  network.WriteDouble(d).WriteFloat(2.0f);
  Bytes expected(reinterpret_cast<const unsigned char*>(&d), reinterpret_cast<const unsigned char*>(&d) + 8);
  const float f = 2.0f;
  expected.insert(expected.end(), reinterpret_cast<const unsigned char*>(&f), reinterpret_cast<const unsigned char*>(&f) + 4);
  EXPECT_EQ(network.Take(), expected);
}

TEST(SpineStream, ReadersMirrorTheWriters) {
  // Both directions need the same mode, since the stream stores no mark of the order used.
  for (uint32_t mode : {uint32_t(StreamNetworkOrder), uint32_t(StreamNativeOrder)}) {
    VectorStream s;
    s.SetOutputMode(mode);
    s.SetInputMode(mode);
    const unsigned char guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The unsigned values lie above the signed limits, so a reader that mixed up the sign would
    // show: 65000 does not fit in an int16_t.
    s.WriteInt32(-123456).WriteUInt32(4000000000u).WriteInt16(-300).WriteUInt16(65000).WriteBool(true);
    s.WriteDouble(-2.25).WriteFloat(0.5f).WriteUInt8(200).WriteInt8(-100).Write16Bytes(guid);
    s.Rewind();
    int32_t i32 = 0; uint32_t u32 = 0; int16_t i16 = 0; uint16_t u16 = 0; bool b = false;
    double dv = 0; float fv = 0; uint8_t u8 = 0; int8_t i8 = 0;
    s.ReadInt32(i32).ReadUInt32(u32).ReadInt16(i16).ReadUInt16(u16).ReadBool(b);
    s.ReadDouble(dv).ReadFloat(fv).ReadUInt8(u8).ReadInt8(i8);
    EXPECT_EQ(i32, -123456); EXPECT_EQ(u32, 4000000000u); EXPECT_EQ(i16, -300); EXPECT_EQ(u16, 65000);
    EXPECT_TRUE(b); EXPECT_EQ(dv, -2.25); EXPECT_EQ(fv, 0.5f); EXPECT_EQ(u8, 200); EXPECT_EQ(i8, -100);
  }
}

TEST(SpineStream, ShortReadLeavesTheDestinationUnchanged) {
  VectorStream s;
  s.Write("\x01\x02", 2);
  s.Rewind();
  int32_t value = 77;
  // Two bytes are there where four are needed, so the value must stay 77 with no partial update.
  s.ReadInt32(value);
  EXPECT_EQ(value, 77);
}

TEST(SpineStream, PrintLineByTextMode) {
  VectorStream eight;
  EXPECT_EQ(eight.PrintLine(u"ab"), 4);
  EXPECT_EQ(eight.Take(), (Bytes{'a', 'b', '\r', '\n'}));

  VectorStream utf16;
  utf16.SetOutputMode(StreamNativeOrder | StreamTextUtf16);
  // The result is 4 in both modes: twice the two characters, without the line ending, whatever
  // number of bytes went out.
  EXPECT_EQ(utf16.PrintLine(u"ab"), 4);
  EXPECT_EQ(utf16.Take(), (Bytes{'a', 0, 'b', 0, '\r', 0, '\n', 0}));

  // 8-bit text leaves the process as UTF-8.
  eight.WriteString(u"\u00E9");
  EXPECT_EQ(eight.Take(), (Bytes{0xC3, 0xA9}));
}

TEST(SpineStream, HooksWrapEveryWriteAndLine) {
  VectorStream s;
  s.PrintLine(u"abc", 2);
  // The line hooks get 4, two characters of two bytes each. Between them come two separate writes
  // of 2 bytes, the text "ab" and then "\r\n", each with its own pair of hooks.
  EXPECT_EQ(s.log, "L4b2Wa2b2Wa2l4");
  s.log.clear();
  s.WriteInt32(5);
  EXPECT_EQ(s.log, "b4Wa4");
  s.log.clear();
  s.WriteUtf16(u"xy");
  // Two UTF-16 characters make one write of 4 bytes, and no line hook runs.
  EXPECT_EQ(s.log, "b4Wa4");
}

TEST(SpineStream, PrintFCutsAt2000Characters) {
  VectorStream s;
  String longText;
  longText.Fill(u'z', 3000);
  s.PrintF(u"%s", longText.GetWChars());
  // The formatted text is cut from 3000 characters to 2000, and the next call starts anew.
  EXPECT_EQ(s.Take().size(), 2000u);
  s.PrintLineF(u"%d-%s", 5, u"x");
  EXPECT_EQ(s.Take(), (Bytes{'5', '-', 'x', '\r', '\n'}));
  s.SetOutputMode(StreamTextUtf16);
  s.Print(u"hey", 2);
  EXPECT_EQ(s.Take(), (Bytes{'h', 0, 'e', 0}));
}

TEST(SpineStream, GetSizeRestoresThePosition) {
  VectorStream s;
  s.Write("0123456789", 10);
  s.Seek(3, SeekFromStart);
  EXPECT_EQ(s.GetSize(), 10);
  // Asking for the size must leave the position at 3, so it can be done between reads.
  EXPECT_EQ(s.GetPosition(), 3);
  // An offset from the end counts backwards: 10 - 2 = 8.
  EXPECT_EQ(s.Seek(2, SeekFromEnd), 8);
}

}  // namespace
