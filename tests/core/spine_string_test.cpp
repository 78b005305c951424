// String and StringA: sharing, copy-on-write, the operation families,
// conversions and formatting.
#include "core/DT_String.h"
#include "spine_memstream.h"

#include "spine_print.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts a text to UTF-8 in a std::string for failure messages. The StringA from ToUtf8 is a
// temporary, so its characters are copied into the result before it goes at the end of the return
// statement.
std::string U8(const String& s) { return s.ToUtf8().GetChars(); }

// Sharing is observed through GetWChars: equal addresses mean one block. MakeUpper, Append and
// Truncate each act on a fresh copy of a, so each must separate by itself; one that wrote in place
// would change a as well.
TEST(SpineString, CopySharesUntilAWriteSeparates) {
  String a(u"hello");
  String b = a;
  EXPECT_EQ(a.GetWChars(), b.GetWChars());  // one block
  b.MakeUpper();
  EXPECT_NE(a.GetWChars(), b.GetWChars());
  EXPECT_EQ(a, u"hello");
  EXPECT_EQ(b, u"HELLO");

  String c = a;
  c.Append(u" world");
  EXPECT_EQ(a, u"hello");
  EXPECT_EQ(c, u"hello world");

  // Shortening counts as a write too: ending the shared block at index 2 would turn a into "he"
  // along with d.
  String d = a;
  d.Truncate(2);
  EXPECT_EQ(a, u"hello");
  EXPECT_EQ(d, u"he");
}

// Length 0 alone is not enough here. Each way to an empty result must also give the same address
// as a default String, so an operation that returns a block of its own holding no characters
// fails.
TEST(SpineString, EmptyResultsShareTheOneEmptyRepresentation) {
  // The temporary String is gone after this line. Its address can still be compared in the loop
  // because the empty text belongs to no single String.
  const char16_t* empty = String().GetWChars();
  String s(u"abc");
  String fromNull((const char16_t*)nullptr);
  String filled;
  filled.Fill(u'x', 0);
  // The table holds Strings by value, so the copies made while it is filled must keep pointing at
  // the one empty text as well.
  struct Case {
    const char* what;
    String value;
  } cases[] = {
      {"null text", fromNull},         {"empty text", String(u"")},       {"fill 0", filled},
      {"mid past end", s.Mid(3, 5)},   {"left 0", s.Left(0)},             {"right 0", s.Right(0)},
      {"count 0", String(u"abc", 0)},  {"emptied", String(s).Truncate(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.GetWChars(), empty) << c.what;
    EXPECT_EQ(c.value.Length(), 0) << c.what;
  }
  // Both temporaries live until the end of this statement, so two separate blocks could not happen
  // to have the same address. The 8-bit class is compared only with itself.
  EXPECT_EQ(StringA().GetChars(), StringA("").GetChars());
}

// Joining with an empty text has nothing to copy, so the result takes over the block of the other
// side, whichever side that is. The remaining lines join two non-empty parts, with a literal on
// either side or a single character.
TEST(SpineString, ConcatenationSharesWhenOneSideIsEmpty) {
  String a(u"abc");
  EXPECT_EQ((a + String()).GetWChars(), a.GetWChars());
  EXPECT_EQ((String() + a).GetWChars(), a.GetWChars());
  EXPECT_EQ(a + u"def", u"abcdef");
  EXPECT_EQ(u"x" + a, u"xabc");
  EXPECT_EQ(a + u'!', u"abc!");
}

TEST(SpineString, AppendOfItsOwnTextIsSafe) {
  String s(u"abc");
  // The source pointer lies inside the block that Append is about to grow or replace, so its text
  // must survive until it is copied. From index 1 the source is "bc", which gives "abcbc".
  s.Append(s.GetWChars() + 1);
  EXPECT_EQ(s, u"abcbc");
  // Source and target are the same object, so the length to add must be the one from before the
  // growth: 5 characters become 10.
  s += s;
  EXPECT_EQ(s, u"abcbcabcbc");
}

TEST(SpineString, Substrings) {
  String s(u"abcdef");
  EXPECT_EQ(s.Right(3), u"def");
  // The count is cut to what is left: from index 2 only 4 of the 100 characters exist.
  EXPECT_EQ(s.Mid(2, 100), u"cdef");
  // A count past the end asks for the whole text, which is answered by sharing the block instead
  // of copying it.
  EXPECT_EQ(s.Left(10).GetWChars(), s.GetWChars());
  EXPECT_EQ(s.Mid(0, 2), u"ab");
  EXPECT_EQ(s.Mid(1), u"bcdef");
  EXPECT_EQ(s.GetAt(1), u'b');
  // An index equal to the length or below zero answers 0 on the wide class. StringA::GetAt ends
  // the process for index 3 of "abc", as the death test at the end shows.
  EXPECT_EQ(s.GetAt(6), 0);
  EXPECT_EQ(s.GetAt(-1), 0);
}

TEST(SpineString, Searches) {
  String s(u"abcdef");
  // -5 is neither an index nor the -1 of a failed search, so a call that leaves the position
  // unwritten is noticed.
  int at = -5;
  EXPECT_TRUE(s.FindNoCase(u"CD", 0, &at));
  EXPECT_EQ(at, 2);
  // From index 4 only "ef" remains, too short for a match. A failed search writes -1 over the 2
  // left by the search before it.
  EXPECT_FALSE(s.FindNoCase(u"EFG", 4, &at));
  EXPECT_EQ(at, -1);
  EXPECT_TRUE(s.Find(u"ef", 0, &at));
  EXPECT_EQ(at, 4);
  EXPECT_FALSE(s.Find(u"EF", 0, &at));
  EXPECT_TRUE(s.FindChar(u'c', 0, &at));
  EXPECT_EQ(at, 2);
  // The search starts behind the only 'a', so nothing is found. The position pointer may be left
  // out when only the yes or no matters.
  EXPECT_FALSE(s.FindChar(u'a', 1));

  String abab(u"abab");
  EXPECT_TRUE(abab.ReverseFind(u"ab", 2, &at));
  EXPECT_EQ(at, 0);  // the match at 2 would end after index 2
  // The index passed to ReverseFind is the last one a match may cover. With 3, the match at 2
  // covers 2 and 3 and just fits; below, "BA" without case covers 1 and 2.
  EXPECT_TRUE(abab.ReverseFind(u"ab", 3, &at));
  EXPECT_EQ(at, 2);
  EXPECT_TRUE(abab.ReverseFindNoCase(u"BA", 3, &at));
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(String().Find(u"a"));
  EXPECT_FALSE(String().FindChar(u'a'));
}

TEST(SpineString, ReplaceAllDoesNotRescanInsertedText) {
  String s(u"aXa");
  // The scan must go on behind the inserted text. If it went on inside it, each new "aa" would
  // match again and the loop would not end.
  s.ReplaceAll(u"a", u"aa");
  EXPECT_EQ(s, u"aaXaa");
  String t(u"xyz");
  // An empty search text would match at every position, so it is taken as nothing to replace. An
  // empty replacement, two lines below, is valid and deletes the match.
  t.ReplaceAll(u"", u"q");
  EXPECT_EQ(t, u"xyz");
  t.ReplaceAll(u"y", u"");
  EXPECT_EQ(t, u"xz");
  StringA a("a.b.c");
  a.ReplaceChar('.', '/');
  EXPECT_EQ(a, "a/b/c");
}

TEST(SpineString, TrimCaseAndFill) {
  // Four leading spaces, the 10 characters of "mixed Text" and two trailing spaces make 16. The
  // ideographic space U+3000 and the no-break space U+00A0 count as white space beside the ASCII
  // ones.
  String s(u" \t\u3000 mixed Text\u00A0\n");
  // The second String keeps the untrimmed text, so its length of 16 after Trim proves that Trim
  // separated before it cut.
  String shared = s;
  s.Trim();
  EXPECT_EQ(s, u"mixed Text");
  EXPECT_EQ(shared.Length(), 16);
  String unchanged(u"abc");
  const char16_t* before = unchanged.GetWChars();
  // With nothing to cut there is no write, so the block stays where it is.
  unchanged.Trim();
  EXPECT_EQ(unchanged.GetWChars(), before);

  String accents(u"\u00E9t\u00E9 \u0394\u03B4 \u0416\u0436 \u0141");
  EXPECT_EQ(String(accents).MakeUpper(), u"\u00C9T\u00C9 \u0394\u0394 \u0416\u0416 \u0141");
  EXPECT_EQ(String(accents).MakeLower(), u"\u00E9t\u00E9 \u03B4\u03B4 \u0436\u0436 \u0142");
  EXPECT_TRUE(String(u"\u00C9t\u00E9").EqualsNoCase(u"\u00E9T\u00C9"));
  EXPECT_TRUE(String(u"abc").NotEqualsNoCase(u"abd"));
  EXPECT_TRUE(CharIsAlpha(u'\u00E9'));
  EXPECT_FALSE(CharIsAlpha(u'1'));
  EXPECT_TRUE(CharIsSpace(u'\u2003'));

  // On StringA only ASCII letters change case. Read as Latin-1, the byte C3 is a capital letter;
  // lowering it to E3 would break the two-byte sequence C3 A9.
  StringA utf8("caf\xC3\xA9 ABC");
  utf8.MakeLower();  // bytes of UTF-8 text are not touched
  EXPECT_EQ(utf8, "caf\xC3\xA9 abc");

  String f;
  f.Fill(u'z', 3);
  EXPECT_EQ(f, u"zzz");
}

// The pairs lie at different distances, so no single rule covers them: 0x20 for Latin, 1 for
// U+0100, 2 for U+01C4, 0x50 for U+0400, and U+0178 whose lower case U+00FF has the smaller code.
// Each pair must map both ways.
TEST(SpineString, CaseMappingAcrossScripts) {
  struct Case {
    char16_t upper, lower;
  } pairs[] = {
      {u'A', u'a'},           {0x00C0, 0x00E0}, {0x00DE, 0x00FE}, {0x0100, 0x0101}, {0x012E, 0x012F},
      {0x0178, 0x00FF},       {0x01C4, 0x01C6}, {0x0391, 0x03B1}, {0x0410, 0x0430}, {0x0400, 0x0450},
      {0x0531, 0x0561},       {0x1E00, 0x1E01}, {0x2C00, 0x2C30}, {0xFF21, 0xFF41}, {0x10A0, 0x2D00},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(CharToLower(c.upper), c.lower) << std::hex << int(c.upper);
    EXPECT_EQ(CharToUpper(c.lower), c.upper) << std::hex << int(c.lower);
  }
  // Characters without a one-to-one mapping, and non-letters, stay.
  for (char16_t same : {char16_t(0x00D7), char16_t(0x00F7), char16_t(0x00DF), char16_t('1'), char16_t(0x4E00)}) {
    EXPECT_EQ(CharToLower(same), same);
    EXPECT_EQ(CharToUpper(same), same);
  }
  // This mapping runs one way only: the lower case of U+039C is U+03BC, not U+00B5, so the pair
  // cannot stand in the table above.
  EXPECT_EQ(CharToUpper(0x00B5), 0x039C);  // micro sign
}

TEST(SpineString, TextsEqualWithoutCaseHashAlike) {
  // Every unit of the plane against every unit that compares equal to it
  // without case (its fold, its upper and lower case): the hash agrees with
  // the comparison, so a table keyed without case finds both.
  int checked = 0;
  // The counter is wider than a character on purpose: a char16_t would wrap from FFFF to 0 and the
  // loop would not end.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    const char16_t a = char16_t(u);
    for (char16_t b : {CharFold(a), CharToUpper(a), CharToLower(a)}) {
      // Pairs that the comparison itself holds to be different are left out; the hash owes them
      // nothing.
      if (b == 0 || CompareNoCase(&a, &b, 1) != 0) continue;
      ASSERT_EQ(HashNoCase(&a, 1), HashNoCase(&b, 1)) << std::hex << u << " " << uint32_t(b);
      ++checked;
    }
  }
  // Guards against a loop that skips its work. Up to three candidates for each of 65535 units
  // allow 196605 checks, and more than one per unit on average must have been made.
  EXPECT_GT(checked, 65535);
  // A hash over texts read one after another is the hash of the whole text.
  const std::u16string whole = u"ui-EntryField-Text-~get";
  // The text is split after 13 of its 23 characters, and the first hash goes in as the starting
  // value of the second. The parts also differ from the whole in letter case.
  size_t parts = HashNoCase(u"UI-entryfield", 13);
  parts = HashNoCase(u"-text-~GET", 10, parts);
  EXPECT_EQ(parts, HashNoCase(whole.data(), whole.size()));
  EXPECT_NE(HashNoCase(u"ab", 2), HashNoCase(u"ba", 2));
}

TEST(SpineString, EightBitTextWidensAsLatin1AndNarrowsByLowByte) {
  // Where char is signed, the byte E9 is negative and would widen to FFE9, so it has to pass
  // through an unsigned type first.
  String wide("\xE9t\xE9");
  EXPECT_EQ(wide.GetAt(0), 0x00E9);  // never 0xFFE9
  EXPECT_EQ(wide, u"\u00E9t\u00E9");
  // Narrowing keeps the low byte only: U+0141 becomes 41, which is 'A'. The original character
  // cannot be recovered from it.
  StringA narrow(u"\u0141X");
  EXPECT_EQ(narrow.Length(), 2);
  EXPECT_EQ(static_cast<unsigned char>(narrow.GetAt(0)), 0x41);
  String fromA{StringA("\xFF")};
  EXPECT_EQ(fromA.GetAt(0), 0x00FF);
}

TEST(SpineString, EightBitTextWithACountEndsAtItsFirstZeroByte) {
  // One byte above 7F sits in the middle of a long ASCII run, so a conversion that takes many
  // bytes at once still has to treat that one correctly.
  std::string longText(300, 'x');
  longText[150] = char(0xE9);
  struct Case {
    // Values holding a zero byte are built with an explicit size, because a std::string made from
    // a plain literal ends at the first zero.
    std::string bytes;  // what the buffer holds
    int count;
    std::u16string text;
  } cases[] = {
      {"abc", 3, u"abc"},
      {"abc", 2, u"ab"},
      {std::string("ab\0cd", 5), 5, u"ab"},               // a zero byte ends the text
      {std::string("\0abc", 4), 4, u""},
      {std::string("abc\0", 4), 100, u"abc"},              // a count may only bound the text
      {"\xE9\xFF", 2, u"\u00E9\u00FF"},
      {longText, int(longText.size()), std::u16string(150, u'x') + u"\u00E9" + std::u16string(149, u'x')},
      {longText + std::string(1, '\0') + "yz", int(longText.size()) + 3, std::u16string(150, u'x') + u"\u00E9" +
                                                                        std::u16string(149, u'x')},
  };
  for (const Case& c : cases) {
    // c_str() puts a zero behind the bytes. The row with count 100 depends on it: reading must
    // stop there and not run on to the count.
    String text(c.bytes.c_str(), c.count);
    // The text is rebuilt from Length(), so characters kept behind a zero would show up here; the
    // next line checks that the terminator stands right at that length.
    EXPECT_EQ(std::u16string(text.GetWChars(), size_t(text.Length())), c.text) << c.bytes << " " << c.count;
    EXPECT_EQ(text.GetWChars()[text.Length()], 0);
  }
}

// The choice falls on the whole text, not byte by byte. In "caf\xE9 " the E9 is followed by a
// space and not by a continuation byte, so the valid E2 82 AC further on is read as three Latin-1
// characters too.
TEST(SpineString, FileTextIsUtf8UnlessABytesSequenceIsNot) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"h\xC3\xA9llo \xE2\x82\xAC", u"h\u00E9llo \u20AC"},            // UTF-8
      {"\xEF\xBB\xBF" "a\xF0\x9F\x98\x80", u"a\U0001F600"},             // byte-order mark dropped
      {"caf\xE9 \xE2\x82\xAC", u"caf\u00E9 \u00E2\u0082\u00AC"},       // one stray byte: all Latin-1
      {"\xC0\xAF", u"\u00C0\u00AF"},                                    // overlong form: Latin-1
      {"end\xE2\x82", u"end\u00E2\u0082"},                              // cut sequence: Latin-1
      {"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(String::FromFileText(c.bytes.data(), int(c.bytes.size())), String(c.text.data(), int(c.text.size())))
        << c.bytes;
}

// The four characters take 1, 2, 3 and 4 bytes, 10 in all, and the last is a surrogate pair in
// UTF-16. Unlike FromFileText, FromUtf8 does not fall back to Latin-1: each bad byte becomes one
// U+FFFD, so C0 AF gives two.
TEST(SpineString, Utf8RoundTripAndBadInput) {
  String s(u"a\u00E9\u20AC\U0001F600");
  StringA utf8 = s.ToUtf8();
  EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(String::FromUtf8(utf8.GetChars()), s);
  // Stray continuation byte, overlong form, truncated sequence.
  EXPECT_EQ(String::FromUtf8("a\x80" "b\xC0\xAF" "c\xE2\x82"), u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD");
  // Half of a surrogate pair has no UTF-8 form, so it is written as U+FFFD, the bytes EF BF BD.
  String lone(u"x");
  lone += char16_t(0xD800);
  EXPECT_EQ(lone.ToUtf8(), "x\xEF\xBF\xBD");
}

TEST(SpineString, FormatTakesUtf16ForPercentS) {
  String who(u"W\u00F6rld");
  String s;
  // On the wide class %s reads UTF-16 and %hs reads 8-bit text. Each argument must have the type
  // its conversion reads, since variable arguments are not converted to fit.
  s.Format(u"Hello %s, %hs! %d|%5d|%-4d|%08x|%c|%.2f|%%|%lld", who.GetWChars(), "ascii", -42, 7, 3, 0xBEEFu,
           u'\u0394', 3.14159, 1234567890123LL);
  EXPECT_EQ(s, u"Hello W\u00F6rld, ascii! -42|    7|3   |0000beef|\u0394|3.14|%|1234567890123");
  String padded;
  padded.Format(u"[%6s][%-6s][%.3s]", u"ab", u"cd", u"efghij");
  EXPECT_EQ(padded, u"[    ab][cd    ][efg]");
  // 20000 characters and the two brackets make 20002, so a result cut to a smaller fixed buffer
  // would fail. The 8-bit class is tested the same way with 5000.
  String longText;
  longText.Fill(u'y', 20000);
  String big;
  big.Format(u"<%s>", longText.GetWChars());
  EXPECT_EQ(big.Length(), 20002);

  StringA a;
  a.Format("%s-%d", "x", 5);
  EXPECT_EQ(a, "x-5");
  std::string huge(5000, 'q');
  a.Format("%s", huge.c_str());
  EXPECT_EQ(a.Length(), 5000);
}

// Widths and precisions of any number of digits, or from an argument of
// any value, saturate at 100,000 characters; a negative width from an
// argument aligns left.
TEST(SpineString, FormatWidthsAndPrecisionsSaturateAtTheirBound) {
  struct Case {
    const char16_t* format;
    int argument;  // for '*'
    const char16_t* same;  // the format it gives the same text as
    // -1 means that the length is not checked. Those rows set a precision, and a precision on %s
    // only cuts, so "seven" keeps its 5 characters.
    int length;
  } cases[] = {
      {u"%99999999999999999999d", 0, u"%100000d", 100000},
      {u"%2147483648d", 0, u"%100000d", 100000},
      {u"%100001d", 0, u"%100000d", 100000},
      {u"%99999d", 0, u"%99999d", 99999},
      {u"%*d", INT32_MIN, u"%-100000d", 100000},
      {u"%*d", -5, u"%-5d", 5},
      {u"%.99999999999999999999d", 0, u"%.100000d", -1},
      {u"%.99999999999999999999s", 0, u"%.100000s", -1},
  };
  for (const Case& c : cases) {
    String s, same;
    // The flags pick the call whose arguments match the format: '*' takes an int of its own before
    // the value, and 's' takes a text instead of the 7.
    const bool star = String(c.format).FindChar(u'*');
    const bool text = String(c.format).FindChar(u's');
    if (star)
      s.Format(c.format, c.argument, 7);
    else if (text)
      s.Format(c.format, u"seven");
    else
      s.Format(c.format, 7);
    if (text)
      same.Format(c.same, u"seven");
    else
      same.Format(c.same, 7);
    EXPECT_EQ(s, same) << U8(String(c.format));
    if (c.length >= 0) {
      EXPECT_EQ(s.Length(), c.length) << U8(String(c.format));
      // The place of the 7 shows the alignment: last when padded on the left, first when the
      // argument is negative. For -5 it stands at 0 with four spaces behind it. INT32_MIN has no
      // positive int counterpart, so its width must be bounded without plain negation.
      int seven = -1;
      EXPECT_TRUE(s.FindChar(u'7', 0, &seven));
      EXPECT_EQ(seven, c.argument < 0 ? 0 : c.length - 1) << U8(String(c.format));
    }
  }
}

TEST(SpineString, FormatValueTextMatchesTheValueToTheConversion) {
  struct Case {
    const char16_t* format;
    // The first member says which of the three that follow holds the value: integer, real or text.
    // FormatValueText goes by it when the conversion in the format asks for another type.
    FormatValue value;
    const char16_t* expected;
  } cases[] = {
      {u"%s", {FormatValue::Text, 0, 0, u"a.dll"}, u"a.dll"},
      {u"%08x", {FormatValue::Int, 0x1f, 0, nullptr}, u"0000001f"},
      {u"%d", {FormatValue::Int, -3, 0, nullptr}, u"-3"},
      {u"%s", {FormatValue::Int, 12, 0, nullptr}, u"12"},     // a number for %s
      {u"%d", {FormatValue::Text, 0, 0, u"txt"}, u"txt"},     // a text for %d
      {u"%s'", {FormatValue::Text, 0, 0, u"q"}, u"q'"},
      {u"%f", {FormatValue::Real, 0, 2.5, nullptr}, u"2.500000"},
      {u"%d %s", {FormatValue::Int, 4, 0, nullptr}, u"4 "},   // one value only
      {u"%n", {FormatValue::Int, 4, 0, nullptr}, u"4"},       // never writes through memory
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValueText(c.format, c.value), c.expected) << U8(String(c.format));
}

TEST(SpineString, WriteAndReadRoundTrip) {
  VectorStream stream;
  String text(u"r\u00E9sum\u00E9");
  ASSERT_TRUE(text.Write(stream));
  ASSERT_TRUE(String().Write(stream));
  ASSERT_TRUE(StringA("eight").Write(stream));
  // Each text is a 4-byte count and its characters: 6 of two bytes make 12, the empty text is the
  // count alone, and the 8-bit text adds 5 bytes.
  EXPECT_EQ(stream.bytes.size(), 4u + 12u + 4u + 4u + 5u);
  stream.Rewind();
  // This one starts out non-empty, so reading an empty text must really clear it.
  String back, empty(u"x");
  StringA eight;
  ASSERT_TRUE(back.Read(stream));
  ASSERT_TRUE(empty.Read(stream));
  ASSERT_TRUE(eight.Read(stream));
  EXPECT_EQ(back, text);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(eight, "eight");
}

// Delivers at most 3 bytes per read, as a socket may.
class TrickleStream : public VectorStream {
public:
  // The limit of 3 also splits the 4-byte count and falls in the middle of two-byte characters, so
  // a reader must go on until it has all the bytes it needs.
  int Read(void* data, int n) override { return VectorStream::Read(data, n < 3 ? n : 3); }
};

// 10000 characters are 20000 bytes, which takes at least 6667 reads of 3 bytes.
TEST(SpineString, ReadGathersAFragmentedAndLongText) {
  TrickleStream stream;
  String text;
  text.Fill(u'\u0416', 10000);
  ASSERT_TRUE(text.Write(stream));
  stream.Rewind();
  String back;
  ASSERT_TRUE(back.Read(stream));
  EXPECT_EQ(back, text);
}

TEST(SpineString, ReadRejectsShortAndNegativeCounts) {
  VectorStream stream;
  stream.WriteInt32(1000000000);  // claims far more than the stream holds
  stream.Write("abcd", 4);
  stream.WriteInt32(-2);
  stream.Rewind();
  // A failed read must not leave the old text in place, as a caller could take it for the text
  // that was read.
  String s(u"keep");
  EXPECT_FALSE(s.Read(stream));
  EXPECT_TRUE(s.IsEmpty());
  // Goes straight to the second count: 4 bytes of the first count and the 4 of "abcd" lie before
  // it.
  stream.pos = 8;
  EXPECT_FALSE(s.Read(stream));
}

// EXPECT_EXIT runs its statement in a child process, so the assertion ends only that child. The
// exit code and the condition text on stderr are both checked.
TEST(SpineStringDeathTest, AssertionsEndTheProcess) {
  StringA a("abc");
  EXPECT_EXIT(a.GetAt(3), testing::ExitedWithCode(1), "index >= 0 && index < Length");
  String s(u"abc");
  EXPECT_EXIT(s.Left(-1), testing::ExitedWithCode(1), "count >= 0");
}

}  // namespace
