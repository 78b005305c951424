// Text and number utilities, the wide-text routines, the CSV splitter and the
// file digest check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "values/DT_CSV.h"
#include "values/DT_FileDigest.h"
#include "values/DT_MD5.h"

#include "Shell.h"
namespace {

// Pins down the exact results of the helper routines at their edges: null and empty text, full
// buffers, values out of range and text with stray characters. The larger part concerns case
// folding, where the String class and the wide-text functions must agree on each unit. The CSV
// tests read the shared Status after each line, and the digest tests work on real files in a
// temporary directory that the fixture makes and removes. Utf8 converts results for comparison and
// for readable failure output.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

TEST(ValuesUtil, EnsureQuotedAndParseBool) {
  EXPECT_EQ(Utf8(EnsureQuoted(String(u"abc"))), "\"abc\"");
  EXPECT_EQ(Utf8(EnsureQuoted(String(u"\"abc\""))), "\"abc\"");
  EXPECT_EQ(Utf8(EnsureQuoted(String(u"\"abc"))), "\"abc\"");
  // An empty string becomes a single quote character, not a pair.
  EXPECT_EQ(Utf8(EnsureQuoted(String())), "\"");
  struct Case {
    const char16_t* text;
    bool value;
  };
  // Words outside the accepted set count as false, "on" among them, and so do empty and null text.
  const Case cases[] = {{u"yes", true}, {u"1", true}, {u"True", true}, {u"Y", true}, {u"no", false},
                        {u"0", false},  {u"on", false}, {u"", false}, {nullptr, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseBool(c.text), c.value);
    if (c.text) {
      StringA narrow(c.text);
      EXPECT_EQ(ParseBoolA(narrow.GetChars()), c.value);
    }
  }
}

TEST(ValuesUtil, Numbers) {
  EXPECT_EQ(StringToInt(String(u" -42x")), -42);
  EXPECT_EQ(StringToInt(String(u"x1")), 0);
  // A number too large for 32 bits stops at the maximum instead of wrapping. Leading blanks and
  // trailing text, as in " -42x", are skipped.
  EXPECT_EQ(StringToInt(String(u"99999999999")), INT32_MAX);
  EXPECT_EQ(StringToDouble(String(u"2.5e1z")), 25.0);
  EXPECT_EQ(StringToDouble(String(u"\u0131")), 0.0);  // its low byte is '1', but it is no digit
  EXPECT_EQ(Utf8(IntToString(-7)), "-7");
  EXPECT_EQ(Utf8(UIntToString(4000000000u)), "4000000000");
  EXPECT_EQ(Utf8(FormatString(u"%s=%d", u"n", 3)), "n=3");
  String long3000 = FormatString(u"%3000d", 1);
  // Formatted text is cut at 2000 units, so the requested width of 3000 is not reached.
  EXPECT_EQ(long3000.Length(), 2000);
}

TEST(ValuesUtil, MemoryRoutines) {
  // 13 is no multiple of 4 or 8, so a routine that works in whole words also has to handle the
  // bytes left over.
  uint8_t a[13], b[13];
  MemFill(a, 0xAB, sizeof a);
  for (uint8_t x : a)
    EXPECT_EQ(x, 0xAB);
  MemCopy(b, a, sizeof a);
  EXPECT_EQ(MemCompare(a, b, sizeof a), 0);
  b[5] = 0xFF;
  EXPECT_EQ(MemCompare(a, b, sizeof a), -1);
  EXPECT_EQ(MemCompare(b, a, sizeof a), 1);
  // Null sorts after any block, and two nulls are equal.
  EXPECT_EQ(MemCompare(nullptr, b, 1), 1);
  EXPECT_EQ(MemCompare(a, nullptr, 1), -1);
  EXPECT_EQ(MemCompare(nullptr, nullptr, 1), 0);
}

// Every comparison without case folds through one table: the string class
// and the wide-text routine give the same answer for every unit of the Basic
// Multilingual Plane against its lower, upper and folded forms and its
// neighbour, and so do the map keys built on them.
TEST(ValuesUtil, StringAndWideTextFoldCaseTheSameOverTheWholePlane) {
  // CompareNoCase is reduced to its sign before the comparison, while WStrICompare has to return
  // exactly -1, 0 or 1.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  int disagreements = 0;
  std::string first;
  // Starts at 1 because a zero unit would end the text. The counter is wider than char16_t, which
  // could never exceed 0xFFFF and would loop for ever.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    const char16_t c = char16_t(u);
    // The neighbour of 0xFFFF wraps to 1 rather than to the terminator 0. The fixed 'i' tries each
    // unit against the letter whose dotted and dotless forms are special.
    const char16_t partners[] = {c, CharToLower(c), CharToUpper(c), CharFold(c), char16_t(u == 0xFFFF ? 1 : u + 1), u'i'};
    for (char16_t p : partners) {
      const char16_t a[] = {c, u'x', 0};
      const char16_t b[] = {p, u'x', 0};
      int viaString = sign(String(a).CompareNoCase(String(b)));
      int viaWide = WStrICompare(a, b);
      bool equalViaString = String(a).EqualsNoCase(b);
      if (viaString != viaWide || equalViaString != (viaWide == 0) || sign(CompareNoCase(a, b, 1)) != sign(WStrNICompare(a, b, 1))) {
        // Only the first mismatch is kept and the rest are counted, so a broken table gives one
        // message instead of thousands.
        if (disagreements++ == 0) first = std::to_string(u) + " against " + std::to_string(unsigned(p));
      }
    }
  }
  EXPECT_EQ(disagreements, 0) << "first at U+" << first;

  // The rule itself, where lower-casing and folding part ways.
  struct Case {
    char16_t a, b;
    bool equal;
  };
  // Final sigma shows the difference: lower-casing leaves 0x3C2 as it is and turns 0x3A3 into
  // 0x3C3, so they would differ, while folding takes both to 0x3C3.
  const Case cases[] = {
      {u'A', u'a', true},          {0x130, u'i', false},  // dotted capital I has no one-unit fold
      {0x131, u'i', false},        {0x17F, u's', true},   // long s
      {0x212A, u'k', true},        {0x1E9E, 0xDF, true},  // Kelvin sign, capital sharp s
      {0x3C2, 0x3A3, true},        {0x13A0, 0xAB70, true},  // final sigma, Cherokee
      {u'_', u'a', false},
  };
  for (const Case& c : cases) {
    const char16_t a[] = {c.a, 0};
    const char16_t b[] = {c.b, 0};
    EXPECT_EQ(WStrICompare(a, b) == 0, c.equal) << unsigned(c.a) << " " << unsigned(c.b);
  }
  // Folding keeps "_" between digits and letters, as sorted keys expect.
  EXPECT_LT(WStrICompare(u"9", u"_"), 0);
  // "_" is 0x5F and "A" folds to 0x61. Folding to upper case would give 0x41 and reverse the
  // order.
  EXPECT_LT(WStrICompare(u"_", u"A"), 0);
}

TEST(ValuesUtil, WideTextRoutines) {
  EXPECT_EQ(WStrLen(nullptr), 0u);
  EXPECT_EQ(WStrLen(u"abc"), 3u);
  EXPECT_EQ(WStrChr(u"abc", u'c') - u"abc", 2);
  // Unlike strchr, a search for the terminator finds nothing.
  EXPECT_EQ(WStrChr(u"abc", 0), nullptr);
  EXPECT_EQ(WStrChr(nullptr, u'a'), nullptr);

  char16_t buf[8];
  // The filler makes it visible which units a copy has touched.
  for (char16_t& c : buf)
    c = u'#';
  WStrNCopy(buf, u"abcdef", 3);
  EXPECT_EQ(buf[3], u'#');  // no terminator after n units
  WStrNCopy(buf, u"ab", 5);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], u'#');  // stops after the copied terminator

  EXPECT_EQ(WStrNCompare(u"abc", u"abd", 2), 0);
  EXPECT_EQ(WStrNCompare(u"abc", u"abd", 3), -1);
  EXPECT_EQ(WStrNCompare(u"\uFFFF", u"a", 1), 1);  // unsigned units

  // Case is folded for every script the table covers, not only A-Z.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  };
  const Case cases[] = {
    {u"ABC", u"abc", 0},     {u"\u00C9COLE", u"\u00E9cole", 0}, {u"\u0416\u0418", u"\u0436\u0438", 0},
    {u"\u03A3", u"\u03C3", 0}, {u"\u0100", u"\u0101", 0},        {u"abc", u"abd", -1},
    {u"[", u"a", -1},  // '[' stays '[' (0x5B) and sorts before 'a'
    {u"b", u"A", 1},         {nullptr, u"a", 1},                {u"a", nullptr, -1},
    {nullptr, nullptr, 0},   {u"ab", u"a", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WStrICompare(c.a, c.b), c.result);

  char16_t cat[8] = u"abcde";
  // The buffer size wins over the limit of 10: five units are present and one is kept for the
  // terminator, so two of the eight are free and "XY" fits.
  WStrCatBounded(cat, u"XYZW", 8, 10);
  EXPECT_EQ(std::u16string(cat), u"abcdeXY");
  WStrCatBounded(cat, u"Q", 8, 1);  // already full
  EXPECT_EQ(std::u16string(cat), u"abcdeXY");
  char16_t small[4];
  WStrCopyBounded(small, u"abcdef", 4);
  EXPECT_EQ(std::u16string(small), u"abc");
  WStrCopyBounded(small, nullptr, 4);
  EXPECT_EQ(small[0], 0);
  char16_t s[16] = u"ab";
  WStrCat(s, u"cd");
  WStrNCat(s, u"efgh", 2);
  EXPECT_EQ(std::u16string(s), u"abcdef");
  WStrCat(nullptr, u"x");
  EXPECT_EQ(WStrToUInt(u"4096"), 4096u);
  char narrow[8];
  // Each unit keeps only its low byte, so 0x142 becomes 0x42, which is 'B'. The limit of 3 drops
  // the "d", and the terminator is written after it.
  EXPECT_EQ(WideToNarrowCopy(narrow, u"A\u0142cd", 3), 3u);
  EXPECT_STREQ(narrow, "ABc");
}

struct CsvCase {
  const char16_t* line;
  std::vector<std::string> fields;
  const char* errorField;  // null when the line splits cleanly
};

TEST(ValuesCSV, Lines) {
  // A doubled quote inside quotes stands for one, and an unclosed quote takes the rest of the
  // line. A quote in the wrong place ends the split: fields already finished are kept, and the
  // error names the text read so far, "ab" for ab"c.
  const CsvCase cases[] = {
    {u"a,b,c", {"a", "b", "c"}, nullptr},
    {u"a,,b", {"a", "", "b"}, nullptr},
    {u"\"x,y\",z", {"x,y", "z"}, nullptr},
    {u"\"say \"\"hi\"\"\",next", {"say \"hi\"", "next"}, nullptr},
    {u"a,b,", {"a", "b,"}, nullptr},
    {u"\"abc", {"abc"}, nullptr},
    {u"a,\"", {"a"}, nullptr},
    {u"\"\",b", {"", "b"}, nullptr},
    {u"ok,ab\"c", {"ok"}, "ab"},
    {u"\"ab\"c,d", {}, "\"ab\""},
    {u"", {}, nullptr},
  };
  for (const CsvCase& c : cases) {
    ObjArray<String> fields;
    SplitCSVLine(c.line, int(WStrLen(c.line)), u',', fields);
    std::vector<std::string> got;
    for (int32_t i = 0; i < fields.GetCount(); ++i)
      got.push_back(Utf8(fields.At(i)));
    EXPECT_EQ(got, c.fields) << Utf8(String(c.line));
    if (c.errorField) {
      EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_MSG_CSV_UNEXPECTED_QUOTE");
      std::string text = Utf8(Status::GetErrorText());
      String field = String::FromUtf8(c.errorField);
      EXPECT_EQ(text, Utf8(FormatErrorMessage(u"DT_MSG_CSV_UNEXPECTED_QUOTE", {{u"fld", field}})));
      // The message must end with a colon, a space and the field. The 2 covers that separator, so
      // for ab the last four characters are compared.
      EXPECT_EQ(text.substr(text.size() - strlen(c.errorField) - 2), std::string(": ") + c.errorField);
    } else {
      // The empty line comes after two failing ones and nothing here clears the status in between,
      // so an earlier error must not linger.
      EXPECT_TRUE(Status::IsOK()) << Utf8(String(c.line));
    }
  }
  // The length bounds the scan: the text need not be terminated.
  ObjArray<String> fields;
  // Three units cover only a\b, so the second field ends at "b" and the rest is never read.
  SplitCSVLine(u"a\\b\\c.txt", 3, u'\\', fields);
  ASSERT_EQ(fields.GetCount(), 2);
  EXPECT_EQ(Utf8(fields.At(1)), "b");
  ObjArray<String> none;
  SplitCSVLine(u"abc", 0, u',', none);
  SplitCSVLine(nullptr, 5, u',', none);
  EXPECT_EQ(none.GetCount(), 0);
  Status::ClearError();
}

class FileDigestTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/values_digest_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { testshell::System(("rm -rf '" + dir + "'").c_str()); }
  String Path(const std::string& name) { return String::FromUtf8((dir + "/" + name).c_str()); }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the test reads it.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir;
};

TEST_F(FileDigestTest, ComputeAndCompare) {
  uint8_t digest[16], expected[16];
  Write("empty", "");
  ASSERT_TRUE(DigestFile(Path("empty").GetWChars(), digest));
  MD5::Digest("", 0, expected);
  EXPECT_TRUE(MD5DigestsEqual(digest, expected));

  // A file longer than the scratch block gives the same digest as one read.
  std::string big(200000, '\0');
  // The pattern repeats every 256 bytes, which does not divide the block of 1000, so neighbouring
  // blocks differ and a block read twice would change the digest.
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = char(i * 31 + 7);
  Write("big", big);
  uint8_t scratch[1000];
  ASSERT_TRUE(ComputeFileMD5(Path("big").GetWChars(), digest, scratch, sizeof scratch));
  MD5::Digest(big.data(), big.size(), expected);
  EXPECT_TRUE(MD5DigestsEqual(digest, expected));
  EXPECT_TRUE(FileMatchesDigest(Path("big").GetWChars(), expected));
  // One flipped bit in the last byte shows that the comparison reaches all 16 bytes.
  expected[15] ^= 1;
  EXPECT_FALSE(FileMatchesDigest(Path("big").GetWChars(), expected));

  size_t heapBefore = MemGetUsedBytes();
  EXPECT_FALSE(DigestFile(Path("missing").GetWChars(), digest));
  // The failing path must give back whatever it allocated.
  EXPECT_EQ(MemGetUsedBytes(), heapBefore);
}

TEST_F(FileDigestTest, CompanionFile) {
  uint8_t digest[16];
  Write("lib.so", "x");
  EXPECT_FALSE(ReadMD5File(Path("lib.so").GetWChars(), digest));  // missing companion
  EXPECT_TRUE(Status::IsOK());
  Write("lib.so.md5", std::string(15, 'a'));
  EXPECT_FALSE(ReadMD5File(Path("lib.so").GetWChars(), digest));
  // The companion holds raw digest bytes, not hex text. Fifteen are too few; of these 17 the first
  // 16 are used and the "c" is ignored.
  Write("lib.so.md5", std::string(16, 'b') + "c");
  ASSERT_TRUE(ReadMD5File(Path("lib.so").GetWChars(), digest));
  EXPECT_EQ(digest[15], 'b');
}

}  // namespace
