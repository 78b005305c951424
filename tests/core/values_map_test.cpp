// Map: insertion rules, the three key kinds (text without case, integer,
// node identity), removal by the documented relinking, and the four walks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DT_Map.h"

namespace {

using TextMap = Map<const char16_t*, int>;

std::vector<std::u16string> Keys(TextMap& m, int order, int stopAfter = -1) {
  std::vector<std::u16string> out;
  m.ForEach(order, [&](const char16_t* k, int&, int) {
    out.push_back(k);
    return stopAfter < 0 || int(out.size()) < stopAfter;
  });
  return out;
}

TEST(ValuesMap, TextKeysIgnoreCase) {
  TextMap m;
  EXPECT_TRUE(m.Insert(u"Name", 1));
  EXPECT_FALSE(m.Insert(u"NAME", 2));
  EXPECT_EQ(m.GetCount(), 1);
  ASSERT_NE(m.FindNode(u"name"), nullptr);
  EXPECT_EQ(m.FindNode(u"name")->value, 1);
  EXPECT_EQ(std::u16string(m.FindNode(u"nAmE")->key), u"Name");
  // Case folding goes beyond A-Z.
  EXPECT_TRUE(m.Insert(u"\u00C9T\u00C9", 3));
  EXPECT_FALSE(m.Insert(u"\u00E9t\u00E9", 4));
  EXPECT_TRUE(m.Insert(u"\u0416", 5));
  ASSERT_NE(m.FindNode(u"\u0436"), nullptr);
  EXPECT_EQ(m.FindNode(u"\u0436")->value, 5);
}

// The tree built from D B F A C E G has a known shape, so each walk order has
// one right answer.
TEST(ValuesMap, FourWalkOrders) {
  TextMap m;
  for (const char16_t* k : {u"d", u"B", u"f", u"a", u"C", u"e", u"G"})
    ASSERT_TRUE(m.Insert(k, 0));
  struct Case {
    int order;
    std::vector<std::u16string> keys;
  };
  const Case cases[] = {
    {TextMap::InOrder, {u"a", u"B", u"C", u"d", u"e", u"f", u"G"}},
    {TextMap::PreOrder, {u"d", u"B", u"a", u"C", u"f", u"e", u"G"}},
    {TextMap::PostOrder, {u"a", u"C", u"B", u"e", u"G", u"f", u"d"}},
    {TextMap::ReverseInOrder, {u"G", u"f", u"e", u"d", u"C", u"B", u"a"}},
    {4, {}},
    {-1, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Keys(m, c.order), c.keys) << "order " << c.order;

  // Depth: the root is 0, its children 1.
  std::vector<int> depths;
  m.ForEach(TextMap::PreOrder, [&](const char16_t*, int&, int d) {
    depths.push_back(d);
    return true;
  });
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 2, 1, 2, 2}));

  // A callback answering false on the second node ends the walk.
  EXPECT_EQ(Keys(m, TextMap::InOrder, 2).size(), 2u);
}

TEST(ValuesMap, RemoveKeepsOrderAndEveryKey) {
  const int32_t keys[] = {50, 30, 70, 20, 40, 60, 80, 35, 45, 33, 65};
  for (int32_t victim : keys) {
    Map<int32_t, int32_t> m;
    for (int32_t k : keys)
      ASSERT_TRUE(m.Insert(k, k * 10));
    ASSERT_TRUE(m.Remove(victim));
    EXPECT_FALSE(m.Remove(victim));
    EXPECT_EQ(m.GetCount(), 10);
    EXPECT_EQ(m.FindNode(victim), nullptr);
    std::vector<int32_t> seen;
    m.ForEach(0, [&](int32_t k, int32_t& v, int) {
      EXPECT_EQ(v, k * 10);
      seen.push_back(k);
      return true;
    });
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "after removing " << victim;
    for (int32_t k : keys) {
      if (k != victim) {
        EXPECT_NE(m.FindNode(k), nullptr) << k << " lost after removing " << victim;
      }
    }
  }
}

TEST(ValuesMap, IntegerKeysAreSigned) {
  Map<int32_t, int> m;
  for (int32_t k : {5, -3, 0, int32_t(0x80000000), 0x7FFFFFFF})
    ASSERT_TRUE(m.Insert(k, 1));
  std::vector<int32_t> seen;
  m.ForEach(0, [&](int32_t k, int&, int) {
    seen.push_back(k);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{int32_t(0x80000000), -3, 0, 5, 0x7FFFFFFF}));
}

// A node identity of 16 GUID bytes and an instance number, ordered by the
// bytes as unsigned values and then by the instance.
// It orders itself through a Compare member, as the repository's node
// identity does, so the map takes it without a policy of its own.
struct TestNodeKey {
  uint8_t guid[16];
  int32_t instance;
  int Compare(const TestNodeKey& o) const {
    int c = memcmp(guid, o.guid, 16);
    if (c)
      return c;
    return instance < o.instance ? -1 : (instance > o.instance ? 1 : 0);
  }
};

TEST(ValuesMap, NodeIdentityKeysPlugIn) {
  Map<TestNodeKey, int> m;
  TestNodeKey a{{0x01}, 2}, b{{0x01}, 1}, c{{0xF0}, 0}, d{{0x7F, 0xFF}, 9};
  for (const TestNodeKey& k : {a, b, c, d})
    ASSERT_TRUE(m.Insert(k, k.instance));
  EXPECT_FALSE(m.Insert(TestNodeKey{{0x01}, 2}, 0));
  std::vector<int> order;
  m.ForEach(0, [&](const TestNodeKey& k, int&, int) {
    order.push_back(k.guid[0] * 100 + k.instance);
    return true;
  });
  // 0xF0 sorts after 0x7F: bytes compare unsigned.
  EXPECT_EQ(order, (std::vector<int>{101, 102, 0x7F * 100 + 9, 0xF0 * 100}));
}

TEST(ValuesMap, InsertNodeAndDegenerateTree) {
  Map<int32_t, int> m;
  auto* n = Map<int32_t, int>::NewNode(1, 1);
  ASSERT_TRUE(m.InsertNode(n));
  auto* dup = Map<int32_t, int>::NewNode(1, 2);
  EXPECT_FALSE(m.InsertNode(dup));
  Map<int32_t, int>::FreeNode(dup);
  // Keys in ascending order make a list-shaped tree; clearing it frees every node.
  for (int32_t k = 2; k < 3000; ++k)
    m.Insert(k, 0);
  EXPECT_EQ(m.GetCount(), 2999);
  m.RemoveAll();
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_EQ(m.GetRoot(), nullptr);
}

}  // namespace
