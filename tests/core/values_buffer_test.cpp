// Buffer storage and stream rules, the uuencoding, the buffer text form and
// the line reader.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "values/DT_LineReader.h"

namespace {

// The characters are copied into a std::string before the local StringA goes, so tests can compare
// the id by value and keep it.
std::string Id() {
  StringA a = Status::GetErrorId().ToUtf8();
  return a.GetChars();
}

// Growth goes by the bytes needed, not by the old capacity: a write ending at byte 5 gives 10, and
// one ending at byte 10 gives 20. A write that fits exactly, 8 bytes into 8, leaves the capacity
// alone.
TEST(ValuesBuffer, GrowthRules) {
  Ref<Buffer> b = DT_NEW Buffer(4);
  EXPECT_TRUE(b->Write(0, "12345", 5));
  EXPECT_EQ(b->GetBufSize(), 10);
  EXPECT_EQ(b->GetUsedSize(), 5);

  Ref<Buffer> c = DT_NEW Buffer(8);
  c->Write(0, "abcdefgh", 8);
  EXPECT_EQ(c->GetBufSize(), 8);
  c->Write(8, "ij", 2);
  EXPECT_EQ(c->GetBufSize(), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->GetData()), 10), "abcdefghij");

  // A write past the used bytes fills the gap with zeros.
  Ref<Buffer> gap = DT_NEW Buffer(64);
  // The memory is dirtied first, so zeros found in bytes 0 to 9 can only come from the write. The
  // capacity of 64 keeps a reallocation from hiding the 0xEE bytes.
  memset(gap->GetData(), 0xEE, 64);
  gap->Seek(10, SeekFromStart);
  gap->Write("z", 1);
  EXPECT_EQ(gap->GetUsedSize(), 11);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(gap->GetData()[i], 0) << i;

  // Resizing without keeping the content empties the buffer.
  c->Resize(4, false);
  // Only the used size drops to zero. A request for 4 bytes does not shrink the 20 already held.
  EXPECT_EQ(c->GetUsedSize(), 0);
  EXPECT_EQ(c->GetBufSize(), 20);
}

TEST(ValuesBuffer, StreamReadWriteSeek) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  EXPECT_EQ(b->Write("hello", 5), 5);
  EXPECT_EQ(b->Tell(), 5);
  // Seek returns the new position, here the end, which is why the read that follows gets 0 bytes.
  EXPECT_EQ(b->Seek(0, SeekFromEnd), 5);
  char out[8];
  EXPECT_EQ(b->Read(out, 8), 0);
  EXPECT_EQ(b->Seek(2, SeekFromStart), 2);
  // A read that asks for more than is left is cut short: from position 2 of 5 bytes, 3 of the 8
  // wanted arrive.
  EXPECT_EQ(b->Read(out, 8), 3);
  EXPECT_EQ(std::string(out, 3), "llo");
  EXPECT_EQ(b->Seek(-2, SeekFromCurrent), 3);
  EXPECT_EQ(b->Seek(1, 7), 3);  // unknown origin: unchanged
  EXPECT_EQ(b->GetSize(), 5);
  // Typed integers go in network order.
  b->Seek(0, SeekFromStart);
  // Without this the five bytes of "hello" would still count as used after four were overwritten,
  // and the size check below would see 5.
  b->SetUsedSize(0);
  b->WriteInt32(1);
  ASSERT_EQ(b->GetUsedSize(), 4);
  EXPECT_EQ(b->GetData()[3], 1);
  EXPECT_EQ(b->GetData()[0], 0);
}

TEST(ValuesBuffer, AssociatedMemory) {
  char memory[6] = "fixed";
  Ref<Buffer> b = DT_NEW Buffer(16);
  // The length 5 leaves out the terminating zero of the array. All 5 bytes count as used at once,
  // so they can be read without a write first.
  b->Associate(memory, 5);
  EXPECT_TRUE(b->IsFixed());
  char out[5];
  EXPECT_EQ(b->Read(out, 5), 5);
  EXPECT_EQ(std::string(out, 5), "fixed");
  b->Seek(0, SeekFromStart);
  EXPECT_EQ(b->Write("F", 1), 1);
  // The write lands in the caller's array itself, not in a copy. That array lives on the stack, so
  // the buffer must not free it.
  EXPECT_EQ(memory[0], 'F');
  b->FreeData();  // lets the memory go without freeing it
  EXPECT_EQ(b->GetData(), nullptr);
}

TEST(ValuesBufferDeath, FixedBufferCannotGrow) {
  char memory[4] = {};
  Ref<Buffer> b = DT_NEW Buffer(0);
  b->Associate(memory, 4);
  // Four bytes from offset 2 end at 6, past the 4 associated bytes. The write runs in a child
  // process, so its abort does not end the test run.
  EXPECT_DEATH(b->Write(2, "abcd", 4), "Buffer is fixed and cannot be grown");
}

TEST(ValuesBuffer, ReadFromWriteTo) {
  Ref<Buffer> src = DT_NEW Buffer(0);
  src->Write(0, "payload", 7);
  Ref<Buffer> wire = DT_NEW Buffer(0);
  ASSERT_TRUE(src->WriteTo(*wire));
  // WriteTo puts a four-byte count before the 7 bytes of content.
  EXPECT_EQ(wire->GetUsedSize(), 11);
  // Writing left the position at the end of the stream, and ReadFrom starts at the current
  // position, so the count would be missed without this.
  wire->Seek(0, SeekFromStart);
  Ref<Buffer> dst = DT_NEW Buffer(0);
  ASSERT_TRUE(dst->ReadFrom(*wire));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst->GetData()), size_t(dst->GetUsedSize())), "payload");

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The first case has two bytes where the count needs four. The second count is -16 as a signed
  // 32-bit number. The third claims 268435456 bytes and is followed by three.
  const Case bad[] = {
    {"no count", {0, 0}},
    {"negative count", {0xFF, 0xFF, 0xFF, 0xF0, 1, 2}},
    {"count beyond the data", {0x10, 0, 0, 0, 1, 2, 3}},
  };
  for (const Case& c : bad) {
    Ref<Buffer> in = DT_NEW Buffer(0);
    in->Write(0, c.bytes.data(), int32_t(c.bytes.size()));
    Ref<Buffer> out = DT_NEW Buffer(0);
    EXPECT_FALSE(out->ReadFrom(*in)) << c.name;
    EXPECT_EQ(out->GetUsedSize(), 0) << c.name;
    EXPECT_EQ(Id(), "DT_ERR_BUFF_CORRUPT") << c.name;
    // A count is not to be believed before its data arrives: the claim of 268435456 bytes may not
    // lead to a buffer of that size.
    EXPECT_LE(out->GetBufSize(), 65536) << c.name;
  }
  // The status outlives the test, so the expected error is dropped here and not left for the next
  // test to find.
  Status::ClearError();
}

TEST(ValuesBuffer, UuEncoding) {
  struct Case {
    std::vector<uint8_t> data;
    std::string text;
  };
  // A line starts with its byte count plus 32, so 3 gives "#". Each group of three bytes becomes
  // four 6-bit values, also plus 32, with zero written as a backquote. "Cat" splits into 16, 54, 5
  // and 52, which gives "0V%T". A short group is padded with zeros, and the count tells the
  // decoder where the data ends.
  const Case cases[] = {
    {{0, 0, 0}, "#````"},
    {{'C', 'a', 't'}, "#0V%T"},
    {{}, "`"},
    {{1}, "!`0``"},
  };
  for (const Case& c : cases) {
    StringA out;
    UuEncode(c.data.data(), int32_t(c.data.size()), out);
    EXPECT_EQ(std::string(out.GetChars()), c.text);
    Ref<Buffer> back = DT_NEW Buffer(0);
    ASSERT_TRUE(UuDecode(out.GetChars(), out.Length(), *back));
    ASSERT_EQ(back->GetUsedSize(), int32_t(c.data.size()));
    EXPECT_TRUE(c.data.empty() || memcmp(back->GetData(), c.data.data(), c.data.size()) == 0);
  }
  // 45 bytes: "M", 60 characters, then the closing empty line.
  std::vector<uint8_t> full(45, 0x41);
  StringA out;
  UuEncode(full.data(), 45, out);
  EXPECT_EQ(out.Length(), 62);
  EXPECT_EQ(out.GetAt(0), 'M');
  EXPECT_EQ(out.GetAt(61), '`');
  // Lengths follow ceil(n / 45) + 4 * ceil(n / 3), plus one for full lines.
  for (int n : {1, 44, 46, 89, 90, 91, 300}) {
    std::vector<uint8_t> data(size_t(n), 7);
    UuEncode(data.data(), n, out);
    // For 46 bytes this is 2 line counts and 4 * 16 characters, 66 in all; for 90 it is 2 + 120 +
    // 1 = 123. The same output string serves each round, so the length also shows that UuEncode
    // replaces earlier text.
    int expected = (n + 44) / 45 + 4 * ((n + 2) / 3) + (n % 45 == 0 ? 1 : 0);
    EXPECT_EQ(out.Length(), expected) << n;
    Ref<Buffer> back = DT_NEW Buffer(0);
    ASSERT_TRUE(UuDecode(out.GetChars(), out.Length(), *back)) << n;
    EXPECT_EQ(back->GetUsedSize(), n);
  }
  Ref<Buffer> back = DT_NEW Buffer(0);
  // "M" announces 45 bytes, which take 60 characters, but two follow.
  EXPECT_FALSE(UuDecode("M``", 3, *back));  // a line cut short
  // Even empty data encodes to one backquote, so a text of no characters is not a valid encoding.
  EXPECT_FALSE(UuDecode("", 0, *back));
}

std::string Armour(const std::string& data) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  if (!data.empty())
    b->Write(0, data.data(), int32_t(data.size()));
  StringA text;
  b->ToArmouredText(text);
  return text.GetChars();
}

TEST(ValuesBuffer, ArmouredTextRoundTrip) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string random(5000, '\0');
  for (char& c : random)
    c = char(rng());
  // The samples cover no data, a short text, a long run that compresses well and noise that hardly
  // compresses.
  for (const std::string& data : {std::string(), std::string("signature"), std::string(100000, 'z'), random}) {
    std::string text = Armour(data);
    ASSERT_TRUE(Status::IsOK());
    EXPECT_EQ(text.substr(0, 8), "~mrv1.0:");
    // The digest takes characters 8 to 39, and the encoded body starts at 40.
    EXPECT_EQ(text.substr(8, 32).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    Ref<Buffer> back = DT_NEW Buffer(0);
    back->FromArmouredText(StringA(text.c_str()));
    ASSERT_TRUE(Status::IsOK()) << Id();
    ASSERT_EQ(back->GetUsedSize(), int32_t(data.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back->GetData()), data.size()), data);
  }
  // Upper-case digest digits are accepted.
  std::string text = Armour("abc");
  for (size_t i = 8; i < 40; ++i)
    text[i] = char(toupper(text[i]));
  Ref<Buffer> back = DT_NEW Buffer(0);
  back->FromArmouredText(StringA(text.c_str()));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(back->GetUsedSize(), 3);
  // An empty text is an empty buffer and no error.
  back->FromArmouredText(StringA(""));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(back->GetUsedSize(), 0);
}

TEST(ValuesBuffer, ArmouredTextRejectsDamage) {
  const std::string good = Armour("some bytes worth keeping");
  struct Case {
    std::string text;
    const char* error;
  };
  // These fail before the digest matters: one is too short to hold it, one has another version in
  // its tag, and one has the tag in capitals, where case counts, unlike in the digest.
  std::vector<Case> cases = {
    {"~mrv1.0:0123", "DT_ERR_NOT_BUFF"},
    {"~mrv2.0:" + good.substr(8), "DT_ERR_NOT_BUFF"},
    {"~MRV1.0:" + good.substr(8), "DT_ERR_NOT_BUFF"},
  };
  // Positions 8, 20 and 39 hit the start, middle and end of the digest; 40, 45 and the last
  // character hit the body.
  for (size_t at : {size_t(8), size_t(20), size_t(39), size_t(40), size_t(45), good.size() - 1}) {
    std::string damaged = good;
    // The replacement depends on the old character, so the text really changes at each position.
    damaged[at] = damaged[at] == '0' ? '1' : '0';
    cases.push_back({damaged, "DT_ERR_BUFF_CORRUPT"});
  }
  // The tag and digest are still whole here, so a body cut short counts as corrupt and not as
  // something other than a buffer.
  cases.push_back({good.substr(0, good.size() - 4), "DT_ERR_BUFF_CORRUPT"});
  for (const Case& c : cases) {
    Ref<Buffer> b = DT_NEW Buffer(16);
    // Old content is put in first, so the final size of 0 shows that a refused text empties the
    // buffer too.
    b->Write(0, "old", 3);
    b->FromArmouredText(StringA(c.text.c_str()));
    EXPECT_EQ(Id(), c.error) << c.text;
    EXPECT_FALSE(Status::IsOK());
    EXPECT_EQ(b->GetUsedSize(), 0);
  }
  Status::ClearError();
}

TEST(ValuesBuffer, ArmourWithAForgedSizeIsRefused) {
  // A correctly digested text whose stored size claims far more than its
  // data can hold must be refused before any allocation of that size.
  Ref<Buffer> work = DT_NEW Buffer(0);
  // This array and the one further down differ just in the first four bytes, the stored size:
  // 0x7FFFFFFF here and zero there.
  const uint8_t header[] = {0x7F, 0xFF, 0xFF, 0xFF, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  work->Write(0, header, sizeof header);
  StringA encoded;
  UuEncode(work->GetData(), work->GetUsedSize(), encoded);
  char hex[33];
  // The digest covers the encoded characters, not the bytes behind them. It has to match, or the
  // text would be refused as corrupt and the size would not be what fails. The array holds 32
  // digits and a terminating zero.
  ArmourDigest(encoded.GetChars(), encoded.Length(), hex);
  Ref<Buffer> b = DT_NEW Buffer(0);
  std::string forged = std::string("~mrv1.0:") + hex + encoded.GetChars();
  // Measured once the forged text exists, so the difference shows what reading it costs; the limit
  // below allows one mebibyte.
  size_t heapBefore = MemGetUsedBytes();
  b->FromArmouredText(StringA(forged.c_str()));
  EXPECT_EQ(Id(), "DT_ERR_BUFF_TOO_BIG");
  EXPECT_LT(MemGetUsedBytes(), heapBefore + (1u << 20));
  EXPECT_EQ(b->GetUsedSize(), 0);
  // The same body with its true size (0 bytes of an empty stream) is accepted.
  const uint8_t empty[] = {0, 0, 0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  UuEncode(empty, sizeof empty, encoded);
  ArmourDigest(encoded.GetChars(), encoded.Length(), hex);
  std::string honest = std::string("~mrv1.0:") + hex + encoded.GetChars();
  b->FromArmouredText(StringA(honest.c_str()));
  EXPECT_TRUE(Status::IsOK()) << Id();
  Status::ClearError();
}

// A reader passes the most its format holds: a text declaring more is
// refused by that size, naming what it is; up to the bound it reads.
TEST(ValuesBuffer, ArmourReadsUpToTheReadersBound) {
  const std::string text = Armour(std::string(100, 'z'));
  struct Case {
    int64_t max;
    const char* error;  // null: read
  };
  // The bound is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  const Case cases[] = {{99, "DT_ERR_BUFF_TOO_BIG"}, {100, nullptr}, {1 << 20, nullptr}};
  for (const Case& c : cases) {
    Ref<Buffer> b = DT_NEW Buffer(0);
    // The last argument is the noun that the error text puts after the limit, as in "a record
    // holds at most 99".
    b->FromArmouredText(StringA(text.c_str()), c.max, u"record");
    if (c.error) {
      EXPECT_EQ(Id(), c.error) << c.max;
      EXPECT_EQ(String(Status::GetErrorText()).ToUtf8(),
                StringA("Data passed to buffer decompressor declares 100 bytes; a record holds at most 99"));
      EXPECT_EQ(b->GetUsedSize(), 0);
    } else {
      EXPECT_TRUE(Status::IsOK()) << Id();
      EXPECT_EQ(b->GetUsedSize(), 100);
    }
    Status::ClearError();
  }
}

TEST(ValuesLineReader, Lines) {
  struct Case {
    std::string bytes;
    bool utf16;
    int result;
    std::string kept;
  };
  // The result counts the bytes consumed, line end included, while the kept text leaves the line
  // end out: "abc" with CR LF consumes 5 and keeps 3. At the end of the data the result is 0. In
  // UTF-16 mode both still count bytes, so three units make 6. That sample gives its length of 8
  // because it contains zero bytes.
  const Case cases[] = {
    {"abc\r\nrest", false, 5, "abc"},
    {"tail", false, 4, "tail"},
    {"\n", false, 1, ""},
    {"x\r", false, 2, "x"},
    {"", false, 0, ""},
    {std::string("a\0\r\0\n\0b\0", 8), true, 6, std::string("a\0", 2)},
  };
  for (const Case& c : cases) {
    Ref<Buffer> in = DT_NEW Buffer(0);
    if (!c.bytes.empty())
      in->Write(0, c.bytes.data(), int32_t(c.bytes.size()));
    in->SetInputMode(c.utf16 ? StreamTextUtf16 : StreamText8Bit);
    Ref<Buffer> line = DT_NEW Buffer(0);
    // Writing at an explicit offset does not move the stream position, so reading starts at the
    // first byte without a Seek.
    EXPECT_EQ(ReadLine(*in, line.Get()), c.result) << c.bytes;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line->GetData()), size_t(line->GetUsedSize())), c.kept);
  }
  // A long line grows the buffer.
  Ref<Buffer> in = DT_NEW Buffer(0);
  // There is no line end here, so the end of the data closes the line and all 1000 bytes are both
  // consumed and kept.
  std::string longLine(1000, 'q');
  in->Write(0, longLine.data(), 1000);
  in->SetInputMode(StreamText8Bit);
  Ref<Buffer> line = DT_NEW Buffer(0);
  EXPECT_EQ(ReadLine(*in, line.Get()), 1000);
  EXPECT_EQ(line->GetUsedSize(), 1000);
}

}  // namespace
