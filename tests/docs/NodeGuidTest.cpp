// Text form, parsing, ordering and creation of node identities.
#include <gtest/gtest.h>

#include <set>

#include "core/DT_Status.h"
#include "repository/DT_NodeGuid.h"

namespace {

NodeGuid Sample(uint32_t instance) {
  NodeGuid g;
  g.Data1 = 0x0123ABCD;
  g.Data2 = 0x4567;
  g.Data3 = 0x89EF;
  const uint8_t d4[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  for (int i = 0; i < 8; ++i) g.Data4[i] = d4[i];
  g.instance = instance;
  return g;
}

std::u16string Text(const NodeGuid& g) {
  String s = g.ToString();
  return std::u16string(s.GetWChars(), size_t(s.Length()));
}

TEST(NodeGuid, TextFormWithAndWithoutInstance) {
  EXPECT_EQ(Text(Sample(0)), u"0123ABCD456789EF0011223344556677");
  EXPECT_EQ(Text(Sample(12)), u"0123ABCD456789EF0011223344556677:12");
  EXPECT_EQ(Text(Sample(0xFFFFFFFF)), u"0123ABCD456789EF0011223344556677:4294967295");
}

struct ParseCase {
  const char16_t* text;
  uint32_t before;    // instance held before the parse
  bool valid;         // the GUID part is read
  uint32_t instance;  // expected instance afterwards
};

TEST(NodeGuid, ParseTable) {
  const ParseCase cases[] = {
      {u"0123ABCD456789EF0011223344556677", 0, true, 0},
      {u"0123abcd456789ef0011223344556677", 0, true, 0},
      {u"0123ABCD456789EF0011223344556677:7", 0, true, 7},
      {u"0123ABCD456789EF0011223344556677abc", 9, true, 9},    // no colon: instance kept
      {u"0123ABCD456789EF0011223344556677:xyz", 9, true, 0},   // colon without digits
      {u"0123ABCD456789EF0011223344556677:-1", 0, true, 0xFFFFFFFF},
      {u"0123ABCD456789EF0011223344556677 junk:  42x", 0, true, 42},
      {u"0123ABCD456789EF001122334455667", 5, false, 0},       // 31 digits
      {u"0123ABCD456789EF001122334455667G", 5, false, 0},
      {u"0123ABCD-4567-89EF-0011-22334455", 5, false, 0},
      {u"{0123ABCD-4567-89EF-0011-223344556677}", 5, false, 0},
      {u"", 5, false, 0},
  };
  for (const ParseCase& c : cases) {
    NodeGuid g;
    g.instance = c.before;
    g.Parse(String(c.text));
    SCOPED_TRACE(std::string(String(c.text).ToUtf8().GetChars()));
    if (c.valid) {
      NodeGuid expect = Sample(c.instance);
      EXPECT_EQ(g, expect);
    } else {
      EXPECT_TRUE(g.IsNull());
      EXPECT_EQ(g.instance, 0u);
    }
  }
}

TEST(NodeGuid, RoundTripAndOrdering) {
  NodeGuid a = Sample(3);
  NodeGuid b = ParseNodeGuid(a.ToString());
  EXPECT_EQ(a, b);
  // Bytes first (memory order: Data1 is little-endian, so its low byte leads),
  // then the instance.
  NodeGuid c = Sample(3);
  c.Data1 = 0x0123ABCE;
  EXPECT_LT(a, c);
  NodeGuid d = Sample(4);
  EXPECT_LT(a, d);
  NodeGuid e = Sample(0);
  e.Data1 = 0x0223ABCC;  // numerically larger, but its first byte in memory is lower
  EXPECT_LT(e, a);
}

// Equality agrees with the ordering: a difference in any one field, the
// instance included, makes two identities unequal.
TEST(NodeGuid, EqualityNeedsEveryFieldToMatch) {
  const NodeGuid base = Sample(7);
  EXPECT_TRUE(base == Sample(7));
  EXPECT_EQ(base.Compare(Sample(7)), 0);
  for (int field = 0; field < 12; ++field) {
    NodeGuid other = base;
    if (field == 0) other.Data1 ^= 0x100;
    else if (field == 1) other.Data2 ^= 1;
    else if (field == 2) other.Data3 ^= 0x8000;
    else if (field == 3) other.instance = 0;
    else other.Data4[field - 4] ^= 0x80;
    EXPECT_FALSE(base == other) << "field " << field;
    EXPECT_NE(base.Compare(other), 0) << "field " << field;
  }
}

TEST(NodeGuid, ZeroBytesMeanNoIdentityWhateverTheInstance) {
  NodeGuid g;
  EXPECT_TRUE(g.IsNull());
  g.instance = 4;
  EXPECT_TRUE(g.IsNull());
  EXPECT_FALSE(Sample(0).IsNull());
}

TEST(NodeGuid, CreateGivesDistinctRandomIdentities) {
  Status::ClearError();
  std::set<NodeGuid> seen;
  for (int i = 0; i < 200; ++i) {
    NodeGuid g = NodeGuid::Create();
    EXPECT_FALSE(g.IsNull());
    EXPECT_EQ(g.instance, 0u);
    EXPECT_EQ(g.Data3 >> 12, 4);  // a random GUID
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_FALSE(!Status::IsOK());
}

// What ReadFormatted takes is exactly what Format writes without instance:
// every digit in every place reads back, and one unit that is no upper-case
// digit anywhere refuses the whole text.
TEST(NodeGuid, ReadFormattedTakesOnlyWhatFormatWrites) {
  for (int i = 0; i < 64; ++i) {
    NodeGuid g = NodeGuid::Create();
    if (i == 0) g = NodeGuid();
    if (i == 1) g = Sample(0);
    std::u16string text = Text(g);
    NodeGuid read = Sample(9);
    ASSERT_TRUE(NodeGuid::ReadFormatted(text.data(), text.size(), read)) << i;
    EXPECT_EQ(read, g);
    EXPECT_EQ(Text(read), text);
  }
  const std::u16string good = Text(Sample(0));
  const char16_t wrong[] = {u'a', u'f', u'g', u'G', u'/', u':', u'@', u' ', u'\0', char16_t(0x130), char16_t(0xFF10),
                            char16_t(0x8030)};
  for (size_t at = 0; at < good.size(); ++at) {
    for (char16_t c : wrong) {
      std::u16string text = good;
      text[at] = c;
      NodeGuid read = Sample(9);
      EXPECT_FALSE(NodeGuid::ReadFormatted(text.data(), text.size(), read)) << at << " " << int(c);
      EXPECT_EQ(read, Sample(9)) << "left unchanged";
    }
  }
  NodeGuid read;
  for (const std::u16string& text : {good.substr(0, 31), good + u"0", good + u":1", std::u16string()})
    EXPECT_FALSE(NodeGuid::ReadFormatted(text.data(), text.size(), read));
}

}  // namespace
