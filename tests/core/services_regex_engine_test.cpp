// The regular-expression engine: syntax, matching rules, errors and the
// matcher's budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/DT_RegEx.h"

namespace {

using namespace RegExEngine;

struct Compiled {
  Program* prog = nullptr;
  int rc = 0;
  explicit Compiled(const char16_t* pattern) { rc = Compile(&prog, pattern); }
  ~Compiled() { Free(prog); }
};

// Runs pattern over text; answers "" for no match, else the captures joined
// by "|" with "-" for a group that took no part.
std::u16string MatchText(const char16_t* pattern, const std::u16string& text, int* rcOut = nullptr) {
  Compiled c(pattern);
  EXPECT_EQ(c.rc, 0) << "compile failed";
  if (c.rc != 0)
    return u"<compile error>";
  int n = GroupCount(c.prog);
  std::vector<int> off(2 * n);
  int rc = Execute(c.prog, text.data(), (int)text.size(), n, off.data());
  if (rcOut)
    *rcOut = rc;
  if (rc != 1)
    return u"";
  std::u16string out;
  for (int i = 0; i < n; i++) {
    if (i)
      out += u"|";
    if (off[2 * i] < 0)
      out += u"-";
    else
      out += text.substr(off[2 * i], off[2 * i + 1] - off[2 * i]);
  }
  return out;
}

struct MatchCase {
  const char16_t* pattern;
  const char16_t* text;
  const char16_t* expected;  // "" = no match
};

TEST(ServicesRegexEngine, MatchTable) {
  const MatchCase cases[] = {
      // alternatives: first that lets the whole pattern match wins
      {u"(a|ab)c", u"abc", u"abc|ab"},
      {u"a|ab", u"ab", u"a"},
      // groups report their last iteration, or take no part
      {u"(a)*", u"aaa", u"aaa|a"},
      {u"x(y)?", u"x", u"x|-"},
      {u"(a(b)?)+", u"aba", u"aba|a|b"},
      // leftmost match, greedy repetition
      {u"b+", u"abbbc", u"bbb"},
      {u"a.*c", u"xabcabcx", u"abcabc"},
      {u"ab?c", u"ac", u"ac"},
      {u"ab*", u"xyz", u""},
      // bracket sets
      {u"[]a]+", u"x]a]", u"]a]"},
      {u"[a-]", u"x-", u"-"},
      {u"[^a-c]+", u"abcxyzabc", u"xyz"},
      {u"[0-9]+", u"ab123cd", u"123"},
      // anchors stand for the text's ends wherever they are
      {u"^ab", u"xab", u""},
      {u"^ab", u"abx", u"ab"},
      {u"ab$", u"abab", u"ab"},
      {u"a^b", u"ab", u""},
      // backslash classes and escapes
      {u"\\d+", u"ab123", u"123"},
      {u"\\n", u"a\nb.c", u"."},
      {u"\\t", u"a\tt", u"t"},
      {u"\\b", u"a b", u" "},
      {u"\\b+", u"a\t \tb", u"\t \t"},
      {u"\\a+", u"12abC3", u"abC"},
      {u"\\u+", u"abCDe", u"CD"},
      {u"\\l+", u"ABcdE", u"cd"},
      {u"\\x+", u"xyz0fAg", u"0fA"},
      {u"\\s+", u"a \t\nb", u" \t\n"},
      {u"\\w+", u"  foo_1! ", u"foo_1"},
      {u"\\m+", u"_ab1_", u"ab1"},
      {u"\\c", u"ab\x01", u"\x01"},
      {u"\\g+", u" a.b ", u"a.b"},
      {u"\\p+", u"\x01" u"a b\x02", u"a b"},
      {u"\\D+", u"12ab34", u"ab"},
      {u"\\.", u"abc.d", u"."},
      {u"\\(\\*", u"a(*b", u"(*"},
      {u"a\\\\b", u"a\\b", u"a\\b"},
      {u"\\a+", u"x\u00e9t\u00e9", u"x\u00e9t\u00e9"},
      // word boundaries
      {u"\\<b\\w*", u"ab bc", u"bc"},
      {u"ab\\>", u"abc ab", u"ab"},
      {u"ab\\>", u"ab", u"ab"},
      // braces have no meaning
      {u"a{2}", u"a{2}", u"a{2}"},
      // an operator after a run applies to its last character only
      {u"abc*", u"ab", u"ab"},
      {u"abc+", u"abccc", u"abccc"},
      // a class never matches at the end of the text
      {u"a\\d?$", u"a", u"a"},
      {u"a\\d$", u"a", u""},
      // empty alternative, as the splitter uses with "|"
      {u"([^|]*)(|)?", u"ab|c", u"ab|ab|"},
  };
  for (const MatchCase& c : cases) {
    std::u16string expected = c.expected;
    EXPECT_EQ(MatchText(c.pattern, c.text), expected)
        << "pattern index " << (&c - cases);
  }
}

TEST(ServicesRegexEngine, TwelveGroupsKeepTheirPlaces) {
  std::u16string pattern, text;
  for (int i = 0; i < 12; i++) {
    pattern += u"(";
    pattern += (char16_t)(u'a' + i);
    pattern += u")";
    text += (char16_t)(u'a' + i);
  }
  Compiled c(pattern.c_str());
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(GroupCount(c.prog), 13);
  std::vector<int> off(26);
  ASSERT_EQ(Execute(c.prog, text.data(), (int)text.size(), 13, off.data()), 1);
  for (int g = 1; g <= 12; g++) {
    EXPECT_EQ(off[2 * g], g - 1);
    EXPECT_EQ(off[2 * g + 1], g);
  }
}

struct ErrorCase {
  const char16_t* pattern;
  int code;
  const char* message;
};

TEST(ServicesRegexEngine, CompileErrors) {
  const ErrorCase cases[] = {
      {u"(ab", ErrParen, "unterminated ()"},
      {u"(", ErrParen, "unterminated ()"},
      {u"ab)", ErrParen, "unmatched ()"},
      {u"[z-a]", ErrRange, "invalid [] range"},
      {u"[abc", ErrBracket, "unmatched []"},
      {u"*a", ErrRepeat, "?+* follows nothing"},
      {u"a|+b", ErrRepeat, "?+* follows nothing"},
      {u"a**", ErrRepeat, "nested *?+"},
      {u"(a*)+", ErrRepeat, "*+ operand could be empty"},
      {u"(^)*", ErrRepeat, "*+ operand could be empty"},
      {u"ab\\", ErrTrailingSlash, "trailing \\"},
  };
  for (const ErrorCase& c : cases) {
    Program* prog = reinterpret_cast<Program*>(1);
    testing::internal::CaptureStderr();
    int rc = Compile(&prog, c.pattern);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.code) << c.message;
    EXPECT_EQ(prog, nullptr);
    EXPECT_STREQ(LastMessage(), c.message);
    EXPECT_EQ(err, std::string("REGEXP ERROR: ") + c.message + "\n");
  }
}

TEST(ServicesRegexEngine, NullArgumentsAndSizeLimits) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Compile(nullptr, u"a"), ErrArgument);
  Program* prog = nullptr;
  EXPECT_EQ(Compile(&prog, nullptr), ErrArgument);
  EXPECT_STREQ(LastMessage(), "Invalid expression");

  // A literal of 40000 characters needs more than 32766 program units.
  std::u16string big(40000, u'a');
  EXPECT_EQ(Compile(&prog, big.c_str()), ErrTooBig);
  EXPECT_STREQ(LastMessage(), "regexp too big");

  // 32767 groups are refused before their size is considered.
  std::u16string groups;
  for (int i = 0; i < 32767; i++)
    groups += u"()";
  EXPECT_EQ(Compile(&prog, groups.c_str()), ErrInternal);
  EXPECT_STREQ(LastMessage(), "Too many ()");

  EXPECT_EQ(Execute(nullptr, u"a", 1, 0, nullptr), ErrArgument);
  EXPECT_LT(GroupCount(nullptr), 0);
  testing::internal::GetCapturedStderr();
}

TEST(ServicesRegexEngine, PathologicalPatternEndsWithAnError) {
  // Each 'a' can be taken by either alternative, and the 'b' missing after
  // them makes the matcher try every combination: 2^40 paths without a budget.
  // (The text holds a 'b', so the required-literal hint does not help.)
  Compiled c(u"(a|a)+b");
  ASSERT_EQ(c.rc, 0);
  std::u16string text = u"b";
  text += std::u16string(40, u'a');
  std::vector<int> off(4);
  testing::internal::CaptureStderr();
  int rc = Execute(c.prog, text.data(), (int)text.size(), 2, off.data());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, ErrTooComplex);
  EXPECT_EQ(err, "REGEXP ERROR: match too complex\n");

  // Deep recursion through a repeated group is bounded too.
  Compiled deep(u"(ab)*c");
  ASSERT_EQ(deep.rc, 0);
  std::u16string longText;
  for (int i = 0; i < 50000; i++)
    longText += u"ab";
  longText += u"c";
  testing::internal::CaptureStderr();
  rc = Execute(deep.prog, longText.data(), (int)longText.size(), 2, off.data());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, ErrTooComplex);

  // The same pattern over a modest text still matches.
  std::u16string shortText = u"xxababc";
  EXPECT_EQ(Execute(deep.prog, shortText.data(), (int)shortText.size(), 2, off.data()), 1);
  EXPECT_EQ(off[0], 2);
  EXPECT_EQ(off[1], 7);
  EXPECT_EQ(off[2], 4);
}

TEST(ServicesRegexEngine, EmbeddedZeroAndEndOfText) {
  // The text length, not a terminator, bounds the match.
  std::u16string text(u"ab\0cd", 5);
  int rc = 0;
  EXPECT_EQ(MatchText(u"c.", text, &rc), u"cd");
  EXPECT_EQ(MatchText(u"b.c", text, &rc), std::u16string(u"b\0c", 3));
  // An empty match counts, also at the very end of the text.
  EXPECT_EQ(MatchText(u"$", u"abc", &rc), u"");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(MatchText(u"x*", u"", &rc), u"");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(MatchText(u"a$", u"ab", &rc), u"");
  EXPECT_EQ(rc, 0);
}

}  // namespace
