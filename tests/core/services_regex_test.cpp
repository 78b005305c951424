// The RegEx object: captures, offsets, the splitter and status errors.
#include <gtest/gtest.h>

#include "core/DT_Status.h"
#include "values/DT_RegEx.h"

namespace {

// Checks the RegEx object through its two ways of filling the capture list: Match stores the whole
// match and its groups with offsets, Split stores the tokens without offsets. Both return the
// number of entries, and 0 stands for no match as well as for an error, so the tests look at the
// Status to tell these apart.
TEST(ServicesRegex, MatchGivesCapturesAndOffsets) {
  RegEx re;
  ASSERT_TRUE(re.Compile(u"([a-z]+)=([0-9]*)(x)?"));
  // The count is the whole match plus three groups, including the last group, which took no part.
  EXPECT_EQ(re.Match(u"  key=42;"), 4);
  EXPECT_EQ(re.GetCapture(0, u"?"), u"key=42");
  EXPECT_EQ(re.GetCapture(1, u"?"), u"key");
  EXPECT_EQ(re.GetCapture(2, u"?"), u"42");
  EXPECT_EQ(re.GetCapture(3, u"?"), u"");  // took no part
  // The fallback is returned only for an index outside the list; a group that took no part gives
  // an empty string instead.
  EXPECT_EQ(re.GetCapture(4, u"?"), u"?");
  EXPECT_EQ(re.GetCapture(-1, u"?"), u"?");
  EXPECT_EQ(re.GetCaptureStart(0), 2);
  EXPECT_EQ(re.GetCaptureLength(0), 6);
  // Offsets count from the start of the text: two spaces and "key=" put "42" at 6.
  EXPECT_EQ(re.GetCaptureStart(2), 6);
  EXPECT_EQ(re.GetCaptureLength(2), 2);
  EXPECT_EQ(re.GetCaptureStart(4), -1);
  EXPECT_EQ(re.GetCaptureLength(4), -1);
  // Contains compares whole captures without regard to case, so a mere part such as "ke" is not
  // found.
  EXPECT_TRUE(re.Contains(u"KEY"));
  EXPECT_FALSE(re.Contains(u"ke"));

  EXPECT_EQ(re.Match(u"no digits here"), 0);
  EXPECT_EQ(re.GetCount(), 0);
  EXPECT_TRUE(Status::IsOK());

  RegEx empty;
  EXPECT_EQ(empty.Match(u"abc"), 0);
}

struct SplitCase {
  const char16_t* delimiter;
  const char16_t* text;
  std::vector<const char16_t*> tokens;
};

// Tokens lose the blanks around them. Empty tokens are kept at the front and in the middle, but
// not after a last delimiter: ",a" gives two tokens and "a," gives one.
TEST(ServicesRegex, SplitTable) {
  const SplitCase cases[] = {
      {u",", u"a, b ,c", {u"a", u"b", u"c"}},
      {u",", u"a,", {u"a"}},
      {u",", u",a", {u"", u"a"}},
      {u",", u"", {}},
      {u",", u"a,,b", {u"a", u"", u"b"}},
      {u"|", u"onClick | onLoad|x", {u"onClick", u"onLoad", u"x"}},
      {u";", u"Tahoma; 8 ;bold", {u"Tahoma", u"8", u"bold"}},
      {u"\\\\", u"HKEY_CURRENT_USER\\Software\\ Vendor ", {u"HKEY_CURRENT_USER", u"Software", u"Vendor"}},
  };
  for (const SplitCase& c : cases) {
    RegEx re;
    ASSERT_TRUE(re.Compile(c.delimiter));
    ASSERT_EQ(re.Split(c.text), (int)c.tokens.size()) << (const char*)String(c.text).ToUtf8().GetChars();
    for (size_t i = 0; i < c.tokens.size(); i++)
      EXPECT_EQ(re.GetCapture((int)i, u"?"), c.tokens[i]);
    // Tokens carry no offsets.
    EXPECT_EQ(re.GetCaptureStart(0), -1);
  }
  RegEx none;
  EXPECT_EQ(none.Split(u"a,b"), 0);
}

TEST(ServicesRegex, CompileErrorsGoToTheStatus) {
  struct Case {
    const char16_t* pattern;
    const char16_t* err;
  } cases[] = {
      {u"(", u"regex err #-4"},     {u"ab)", u"regex err #-4"}, {u"[z-a]", u"regex err #-5"},
      {u"[a", u"regex err #-6"},    {u"*a", u"regex err #-7"},  {u"a**", u"regex err #-7"},
      {u"(a*)+", u"regex err #-7"}, {u"a\\", u"regex err #-8"},
  };
  for (const Case& c : cases) {
    RegEx re;
    // A good pattern comes first, so the checks below can show what a failed compile keeps and
    // what it discards.
    ASSERT_TRUE(re.Compile(u"keep"));
    Status::ClearError(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(re.Compile(c.pattern));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Status::IsOK());
    EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_STRING_REGEX");
    EXPECT_EQ(Status::GetErrorValue(), 1);
    EXPECT_EQ(Status::GetErrorText(), String(u"Regex match failed with following error: ") + c.err);
    // Nothing compiled, the last good pattern kept.
    EXPECT_FALSE(re.IsCompiled());
    EXPECT_EQ(re.GetPattern(), u"keep");
    EXPECT_EQ(re.Match(u"keep"), 0);
  }
  Status::ClearError(true);
}

TEST(ServicesRegex, RunawayMatchEndsWithAnError) {
  RegEx re;
  ASSERT_TRUE(re.Compile(u"(x+x+)+y"));
  // The leading "y" satisfies a simple search for the required letter, but no "y" follows the x's.
  // The matcher therefore tries the many ways to divide 60 x's among the repetitions until its
  // budget ends.
  String text(u"y");
  for (int i = 0; i < 60; i++)
    text += u'x';
  Status::ClearError(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(re.Match(text), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "REGEXP ERROR: match too complex\n");
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_STRING_REGEX");
  EXPECT_EQ(Status::GetErrorText(), u"Regex match failed with following error: regex err #-9");
  Status::ClearError(true);
}

}  // namespace
