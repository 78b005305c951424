// Option words: splitting "|" lists, reading them through a name/bit table and
// writing them back.
#include "core/DT_OptionWords.h"
#include "core/DT_Status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that option lists are split at a separator, turned into bits through a table of names,
// and written back as words. Two tables serve the tests: one for reading, with a preset and an
// alias, and one for writing, with single bits only. Results are converted to UTF-8 standard
// strings so that gtest can compare and print them.
std::string U8(const String& s) { return s.ToUtf8().GetChars(); }

std::vector<std::string> U8(const std::vector<String>& parts) {
  std::vector<std::string> out;
  for (const String& part : parts)
    out.push_back(U8(part));
  return out;
}

// Single bits, a preset over two of them and an alias read for one of them.
constexpr OptionWord kWords[] = {
    {u"Top", 0x1}, {u"Left", 0x2}, {u"Right", 0x4}, {u"Sides", 0x6}, {u"Leftmost", 0x2},
};
// What is written back: single bits only, in this order.
constexpr OptionWord kWritten[] = {{u"right", 0x4}, {u"top", 0x1}, {u"left", 0x2}};

// Spaces and tabs go from the ends of a part but stay inside it, as in "two words". Each separator
// starts a new part, so "|a|" gives three parts, the outer two empty.
TEST(OptionWords, SplitTrimsEachPartAndKeepsEmptyOnes) {
  const struct {
    const char16_t* text;
    std::vector<std::string> parts;
  } cases[] = {
      {u"", {""}},
      {u"a", {"a"}},
      {u"a|b|c", {"a", "b", "c"}},
      {u"  a |\tb  | c\t", {"a", "b", "c"}},
      {u"a||b", {"a", "", "b"}},
      {u"|a|", {"", "a", ""}},
      {u" | ", {"", ""}},
      {u"two words | x", {"two words", "x"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U8(SplitOptionWords(c.text)), c.parts) << U8(c.text);
}

TEST(OptionWords, SplitTakesAnotherSeparator) {
  // With ';' as separator a bar is ordinary text, so "a|b" stays one part below.
  EXPECT_EQ(U8(SplitOptionWords(u"Text files; *.txt ;*.log", u';')),
            (std::vector<std::string>{"Text files", "*.txt", "*.log"}));
  EXPECT_EQ(U8(SplitOptionWords(u"a|b; c", u';')), (std::vector<std::string>{"a|b", "c"}));
}

// A part must equal the word as a whole: "italics" is too long, and "ital|ic" is not joined across
// the bar.
TEST(OptionWords, HasWordMatchesWholePartsInAnyCase) {
  const struct {
    const char16_t* text;
    const char16_t* word;
    bool has;
  } cases[] = {
      {u"bold|Italic", u"italic", true}, {u" ITALIC ", u"italic", true}, {u"bold | italic", u"italic", true},
      {u"italics", u"italic", false},    {u"ital|ic", u"italic", false}, {u"", u"italic", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasOptionWord(c.text, c.word), c.has) << U8(c.text) << " / " << U8(c.word);
}

TEST(OptionWords, AppendJoinsWithOneBar) {
  String list;
  AppendOptionWord(list, u"a");
  EXPECT_EQ(U8(list), "a");
  AppendOptionWord(list, u"b c");
  AppendOptionWord(list, u"d");
  EXPECT_EQ(U8(list), "a|b c|d");
}

// Unknown words and empty parts add no bits and raise no failure here. "Top|Sides" gives 0x1 | 0x6
// = 0x7.
TEST(OptionWords, BitsAreTheOrOfTheNamedRows) {
  const OptionWordTable table(kWords);
  const struct {
    const char16_t* text;
    uint32_t bits;
  } cases[] = {
      {u"", 0},           {u"top", 0x1},         {u"TOP | left", 0x3},   {u"sides", 0x6}, {u"Top|Sides", 0x7},
      {u"leftmost", 0x2}, {u" right ||  ", 0x4}, {u"nonsense|top", 0x1}, {u"to p", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table.Bits(c.text), c.bits) << U8(c.text);
}

TEST(OptionWords, ParseRefusesAWordTheTableLacksByName) {
  const OptionWordTable table(kWords);
  const struct {
    const char16_t* text;
    bool ok;
    uint32_t bits;
    const char* unknown;  // the word the error names
  } cases[] = {
      {u"top|left", true, 0x3, ""},
      {u" top || ", true, 0x1, ""},
      {u"", true, 0, ""},
      {u"top|bottom", false, 0x1, "bottom"},
      {u" middle | bottom ", false, 0, "middle"},
      {u"to p", false, 0, "to p"},
  };
  for (const auto& c : cases) {
    // A start value that no row expects shows that Parse sets the result even when it fails:
    // "top|bottom" leaves 0x1 from the known word.
    uint32_t bits = 0xdead;
    EXPECT_EQ(table.Parse(c.text, bits), c.ok) << U8(c.text);
    EXPECT_EQ(bits, c.bits) << U8(c.text);
    EXPECT_EQ(Status::IsOK(), c.ok) << U8(c.text);
    if (!c.ok) {
      EXPECT_EQ(U8(Status::GetErrorId()), "DT_ERR_OPTION_WORD");
      // The message names the first unknown word, then lists the table's names in table order,
      // preset and alias included.
      EXPECT_EQ(U8(Status::GetErrorText()),
                "'" + std::string(c.unknown) + "' is not an option word; the words are Top|Left|Right|Sides|Leftmost");
    }
    // The last row fails, so without this its error would stay recorded for the next test on this
    // thread.
    Status::ClearError();
  }
}

TEST(OptionWords, ParseClearsAnEarlierError) {
  Status::SetError(u"DT_ERR_INVALID_ARG", String(u"earlier"), 1);
  uint32_t bits = 0;
  EXPECT_TRUE(OptionWordTable(kWords).Parse(u"left", bits));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(bits, 0x2u);
}

// A row is written only when all its bits are set: 0x4 gives "Right" but not "Sides", which needs
// 0x6. A bit no row covers, such as 0x10, is dropped.
TEST(OptionWords, FormatWritesWholeRowsInTableOrder) {
  const struct {
    uint32_t bits;
    const char* written;
    const char* withPresets;
  } cases[] = {
      {0, "", ""},
      {0x1, "top", "Top"},
      {0x7, "right|top|left", "Top|Left|Right|Sides|Leftmost"},
      {0x4, "right", "Right"},
      {0x10, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(OptionWordTable(kWritten).Format(c.bits)), c.written) << c.bits;
    EXPECT_EQ(U8(OptionWordTable(kWords).Format(c.bits)), c.withPresets) << c.bits;
  }
}

TEST(OptionWords, WrittenWordsReadBackToTheSameBits) {
  const OptionWordTable read(kWords), written(kWritten);
  // Eight values cover every mix of the three bits. For 6 the text is "right|left", which reads
  // back as 0x4 | 0x2; the differing case and order of the two tables do not matter.
  for (uint32_t bits = 0; bits < 8; ++bits)
    EXPECT_EQ(read.Bits(written.Format(bits)), bits) << bits;
}

}  // namespace
