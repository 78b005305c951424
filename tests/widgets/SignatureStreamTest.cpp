// The signature stroke stream: the bytes the writer lays down, and a reader
// that hands over a whole valid stream or nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "widgets/DT_UI_SignatureStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 12-byte stream header by hand, with 16-bit values low byte first: version, width 200,
// height 80, one byte each for pen and baseline, two zero bytes, then the entry count. The
// defaults match what Make sets, so an encoded Make signature can be compared with Header plus its
// records; a change to one needs the same change in the other.
Bytes Header(uint16_t count, uint8_t pen = 2, uint8_t baseline = 30, uint16_t version = 1) {
  return {uint8_t(version), uint8_t(version >> 8), 200, 0, 80, 0, pen, baseline, 0, 0, uint8_t(count),
          uint8_t(count >> 8)};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Signature Make(std::vector<SignatureEntry> entries) {
  Signature s;
  s.entries = std::move(entries);
  s.width = 200;
  s.height = 80;
  s.penThickness = 2;
  s.baseline = 30;
  return s;
}

// Wraps raw stream bytes as text without going through WriteSignatureText, so a damaged stream
// arrives in well-formed armour and the failure comes from the stream reader, not from the armour
// check. The buffer is handed the vector's own storage, and since copy is destroyed before b,
// FreeData is called while those bytes still exist.
StringA Armour(const Bytes& bytes) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  Bytes copy = bytes;
  b->Associate(copy.data(), int32_t(copy.size()));
  StringA text;
  b->ToArmouredText(text);
  b->FreeData();
  return text;
}

// A signature the failed reads must leave as it was.
Signature Kept() { return Make({{SigStrokeStart, 7, 7}, {SigStrokeEnd, 0, 0}}); }

}  // namespace

// A start is its type byte and two 16-bit coordinates; an end or a marker is the type byte alone.
// Neighbouring offsets or points share one record: type, 16-bit run length, then the pairs.
// Offsets take one signed byte per axis (-4 is 0xFC, -127 is 0x81), points two (300 is 0x2C, 1).
TEST(SignatureStream, WritesTapsRunsAndAbsolutePointsAsTheRecordsTheyAre) {
  const struct {
    const char* what;
    std::vector<SignatureEntry> entries;
    Bytes records;
  } cases[] = {
      {"a tap is count 2 with records 1 and 2", {{SigStrokeStart, 5, 6}, {SigStrokeEnd, 0, 0}}, {1, 5, 0, 6, 0, 2}},
      {"a slow stroke is one start, one offset run and an end",
       {{SigStrokeStart, 10, 20}, {SigOffset, 3, -4}, {SigOffset, -127, 127}, {SigOffset, 0, 0}, {SigStrokeEnd, 0, 0}},
       {1, 10, 0, 20, 0, 4, 3, 0, 3, 0xFC, 0x81, 127, 0, 0, 2}},
      {"moves of 128 pixels or more are absolute points, grouped like offsets",
       {{SigStrokeStart, 0, 0}, {SigPoint, 300, 2}, {SigPoint, -1, 150}, {SigOffset, 1, 1}, {SigMarker, 0, 0}},
       {1, 0, 0, 0, 0, 3, 2, 0, 0x2C, 1, 2, 0, 0xFF, 0xFF, 150, 0, 4, 1, 0, 1, 1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    EncodeSignatureBytes(Make(c.entries), bytes);
    // The header counts entries, not records: the slow stroke has three records but count 5, as
    // its run holds three offsets.
    EXPECT_EQ(bytes, Cat(Header(uint16_t(c.entries.size())), c.records));
    Signature back;
    ASSERT_TRUE(DecodeSignatureBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.entries, c.entries);
    EXPECT_EQ(back.width, 200);
    EXPECT_EQ(back.height, 80);
    EXPECT_EQ(back.penThickness, 2);
    EXPECT_EQ(back.baseline, 30);
  }
}

TEST(SignatureStream, KeepsOnlyTheLowByteOfPenAndBaseline) {
  Signature s = Kept();
  s.penThickness = 256;
  s.baseline = 255;
  Bytes bytes;
  EncodeSignatureBytes(s, bytes);
  Signature back;
  ASSERT_TRUE(DecodeSignatureBytes(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.penThickness, 0);
  EXPECT_EQ(back.baseline, -1) << "baseline byte 255 reads as no baseline";
  s.baseline = -1;
  EncodeSignatureBytes(s, bytes);
  // Byte 7 follows version, width and height (two bytes each) and the pen byte.
  EXPECT_EQ(bytes[7], kSignatureNoBaseline);
}

TEST(SignatureStream, ValueIsEmptyWithoutEntriesAndTheTextFormOtherwise) {
  // The old content shows that the writer clears the text for a signature without entries, instead
  // of leaving it alone.
  StringA text("old");
  ASSERT_TRUE(WriteSignatureText(Signature(), text));
  EXPECT_TRUE(text.IsEmpty());
  const Signature s = Make({{SigStrokeStart, 1, 2}, {SigOffset, 1, 1}, {SigStrokeEnd, 0, 0}});
  ASSERT_TRUE(WriteSignatureText(s, text));
  EXPECT_EQ(text.Left(8), StringA("~mrv1.0:"));
  Signature back;
  ASSERT_TRUE(ReadSignatureText(text, back));
  EXPECT_EQ(back.entries, s.entries);
}

TEST(SignatureStream, HoldsTheFullEntryCount) {
  Signature s = Make({});
  s.entries.assign(kSignatureMaxEntries, SignatureEntry{SigOffset, 1, -1});
  // Overwriting the first and last entries in place keeps the size at exactly
  // kSignatureMaxEntries.
  s.entries.front() = {SigStrokeStart, 0, 0};
  s.entries.back() = {SigStrokeEnd, 0, 0};
  StringA text;
  ASSERT_TRUE(WriteSignatureText(s, text));
  Signature back;
  ASSERT_TRUE(ReadSignatureText(text, back));
  EXPECT_EQ(back.entries.size(), kSignatureMaxEntries);
  EXPECT_EQ(back.entries, s.entries);
}

// Every damaged stream fails with a reason and leaves the signature whole.
TEST(SignatureStream, RefusesDamagedStreamsAndLeavesTheSignatureUnchanged) {
  const Bytes tap = {1, 5, 0, 6, 0, 2};
  // Each stream breaks one rule. The run of 3 offsets has all its 6 bytes, but the header allows 2
  // entries; the run of 30 points fits the count of 40, but only 4 bytes follow, enough for one
  // point.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"version 2", Cat(Header(2, 2, 30, 2), tap)},
      {"an unknown type byte after good records", Cat(Header(3), {1, 5, 0, 6, 0, 9, 2})},
      {"a count larger than the records", Cat(Header(3), tap)},
      {"a run longer than the entries left", Cat(Header(2), {4, 3, 0, 1, 1, 1, 1, 1, 1})},
      {"a run longer than the bytes left", Cat(Header(40), {3, 30, 0, 1, 0, 1, 0})},
      {"only part of a header", {1, 0, 200}},
      {"no bytes", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Signature sig = Kept();
    EXPECT_FALSE(DecodeSignatureBytes(c.bytes.data(), c.bytes.size(), sig));
    EXPECT_EQ(Status::GetErrorId(), String(u"DT_ERR_SIG_INVALID"));
    EXPECT_EQ(sig.entries, Kept().entries);
    EXPECT_FALSE(ReadSignatureText(Armour(c.bytes), sig));
    EXPECT_EQ(Status::GetErrorId(), String(u"DT_ERR_SIG_INVALID"));
    EXPECT_EQ(sig.entries, Kept().entries);
  }
}

TEST(SignatureStream, RefusesAStreamCutAtAnyLength) {
  Bytes whole;
  EncodeSignatureBytes(Make({{SigStrokeStart, 1, 1}, {SigPoint, 400, 2}, {SigOffset, 2, 2}, {SigStrokeEnd, 0, 0}}),
                       whole);
  // The whole stream is 30 bytes: header 12, start 5, point run 7, offset run 5, end 1. The last
  // cut, 29, drops just the end byte and leaves 3 of the 4 counted entries.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Signature sig = Kept();
    EXPECT_FALSE(DecodeSignatureBytes(whole.data(), cut, sig));
    EXPECT_EQ(sig.entries, Kept().entries);
  }
}

TEST(SignatureStream, BadArmourKeepsTheDecodersError) {
  StringA good;
  ASSERT_TRUE(WriteSignatureText(Kept(), good));
  // Picks a letter that differs from the last one, so the text is changed whatever it ended in.
  StringA changed = good.Left(good.Length() - 1) + (good.GetAt(good.Length() - 1) == 'A' ? "B" : "A");
  const struct {
    const char* what;
    StringA text;
    const char16_t* id;
  } cases[] = {
      {"no prefix", StringA("not a signature at all, but long enough to pass"), u"DT_ERR_NOT_BUFF"},
      {"a changed character", changed, u"DT_ERR_BUFF_CORRUPT"},
      {"a changed digest", StringA("~mrv1.0:0") + good.Mid(9), u"DT_ERR_BUFF_CORRUPT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Signature sig = Kept();
    EXPECT_FALSE(ReadSignatureText(c.text, sig));
    // The armour is checked first, so its own error must remain and not become DT_ERR_SIG_INVALID.
    EXPECT_EQ(Status::GetErrorId(), String(c.id));
    EXPECT_EQ(sig.entries, Kept().entries);
  }
}
