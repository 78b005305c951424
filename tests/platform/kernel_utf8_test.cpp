// The UTF-8 codec: each policy's answer for well-formed and bad input, in a
// table of cases both ways.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/Utf8.h"

namespace {

using plat::Utf8Bad;

struct DecodeCase {
  const char* name;
  std::string bytes;
  Utf8Bad bad;
  bool ok;
  std::u16string text;  // what comes out (up to the failure for Refuse and Keep)
};

TEST(KernelUtf8, DecodingByPolicy) {
  const DecodeCase cases[] = {
      {"ascii", "abc", Utf8Bad::Refuse, true, u"abc"},
      {"two three four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", Utf8Bad::Refuse, true, u"\u00E9\u20AC\U0001F600"},
      {"zero byte kept", std::string("a\0b", 3), Utf8Bad::Refuse, true, std::u16string(u"a\0b", 3)},
      {"stray byte replaced", "caf\xE9!", Utf8Bad::Replace, true, u"caf\uFFFD!"},
      {"stray byte as Latin-1", "caf\xE9!", Utf8Bad::Latin1, true, u"caf\u00E9!"},
      {"stray byte refused", "caf\xE9!", Utf8Bad::Refuse, false, u"caf"},
      {"overlong as Latin-1", "\xC0\xAF", Utf8Bad::Latin1, true, u"\u00C0\u00AF"},
      {"cut sequence as Latin-1", "end\xE2\x82", Utf8Bad::Latin1, true, u"end\u00E2\u0082"},
      {"mixed as Latin-1", "\xE2\x82\xAC\xE9", Utf8Bad::Latin1, true, u"\u20AC\u00E9"},
      {"past U+10FFFF replaced", "\xF4\x90\x80\x80", Utf8Bad::Replace, true, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate replaced", "\xED\xA0\x80", Utf8Bad::Replace, true, u"\uFFFD\uFFFD\uFFFD"},
      {"surrogate kept", "x\xED\xA0\x80", Utf8Bad::Keep, true, std::u16string(u"x") + char16_t(0xD800)},
      {"stray byte with Keep", "x\xE9", Utf8Bad::Keep, false, u"x"},
  };
  for (const DecodeCase& c : cases) {
    std::u16string out;
    EXPECT_EQ(plat::FromUtf8(c.bytes, out, c.bad), c.ok) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
    EXPECT_EQ(plat::IsValidUtf8(c.bytes), c.ok && c.bad == Utf8Bad::Refuse) << c.name;
  }
}

struct EncodeCase {
  const char* name;
  std::u16string text;
  Utf8Bad bad;
  bool ok;
  std::string bytes;
};

TEST(KernelUtf8, EncodingByPolicy) {
  const EncodeCase cases[] = {
      {"every length", u"a\u00E9\u20AC\U0001F600", Utf8Bad::Refuse, true, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone surrogate replaced", std::u16string(1, char16_t(0xDC00)) + u"a", Utf8Bad::Replace, true, "\xEF\xBF\xBD" "a"},
      {"lone surrogate kept", std::u16string(1, char16_t(0xD800)), Utf8Bad::Keep, true, "\xED\xA0\x80"},
      {"lone surrogate refused", std::u16string(u"a") + char16_t(0xD800), Utf8Bad::Refuse, false, "a"},
  };
  for (const EncodeCase& c : cases) {
    std::string out;
    EXPECT_EQ(plat::ToUtf8(c.text, out, c.bad), c.ok) << c.name;
    EXPECT_EQ(out, c.bytes) << c.name;
  }
  // Keep round-trips any units.
  std::u16string units;
  for (char32_t u = 1; u < 0x10000; u += 7) units.push_back(char16_t(u));
  std::u16string back;
  EXPECT_TRUE(plat::FromUtf8(plat::ToUtf8(units, Utf8Bad::Keep), back, Utf8Bad::Keep));
  EXPECT_EQ(back, units);
}

TEST(KernelUtf8, BoundedEncodingAndUnitMap) {
  // Stops before a character that does not fit.
  const std::u16string text = u"a\u20ACb";
  char out[3];
  size_t used = 0;
  EXPECT_EQ(plat::EncodeUtf8(text.data(), text.size(), out, sizeof out, Utf8Bad::Replace, &used), 1u);
  EXPECT_EQ(used, 1u);
  // The room may end inside a run of ASCII, or just before or after one.
  struct Bounded {
    std::u16string text;
    size_t cap;
    std::string bytes;
  };
  const Bounded bounded[] = {
      {u"abcdefghijk", 4, "abcd"},
      {u"abcdefghijk", 11, "abcdefghijk"},
      {u"abc\u00E9def", 4, "abc"},
      {u"abc\u00E9def", 5, "abc\xC3\xA9"},
      {u"abc\u00E9def", 7, "abc\xC3\xA9" "de"},
      {u"\u00E9abcdefghij\u00E9", 64, "\xC3\xA9" "abcdefghij\xC3\xA9"},
      {u"", 0, ""},
      {u"a", 0, ""},
  };
  for (const Bounded& b : bounded) {
    char room[64];
    size_t consumed = 0;
    const size_t n = plat::EncodeUtf8(b.text.data(), b.text.size(), room, b.cap, Utf8Bad::Replace, &consumed);
    EXPECT_EQ(std::string(room, n), b.bytes) << b.cap;
    // The units consumed are the units the bytes hold.
    EXPECT_EQ(plat::FromUtf8(std::string_view(room, n)), b.text.substr(0, consumed)) << b.cap;
  }
  // Each unit's first byte, both units of a pair at the pair's bytes, then the total.
  std::string bytes;
  std::vector<int32_t> map;
  plat::ToUtf8(u"a\U0001F600\u00E9", bytes, Utf8Bad::Replace, &map);
  EXPECT_EQ(map, (std::vector<int32_t>{0, 1, 1, 5, 7}));
}

}  // namespace
