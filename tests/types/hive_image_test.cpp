// The hive image: the layout the builder produces, byte for byte where the
// format fixes it, the reader's searches, and refusal of damaged images.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "HiveTestUtil.h"

namespace {

// A change to the format's layout fails here first, because the whole expected image is written
// out by hand instead of being rebuilt with the builder. The tree is as small as a non-empty one
// gets: one root with no name, text, attributes or data.
TEST(HiveImage, SingleRootMatchesTheWorkedExampleByteForByte) {
  auto root = HiveTreeNode::Create(u"x", MakeKey(0x42, 0, 0xA0));
  std::vector<uint8_t> image = BuildImage({root});

  std::vector<uint8_t> expected;
  // Header words in order: magic, version, GUID index offset and count, name index offset and
  // count, string mode, root count, then one offset for each root. Eight fixed words and one root
  // take 32 + 4 = 36 bytes, so the GUID index starts at 36. Its single 24-byte entry ends at 60.
  // The name index is empty, so its offset and the first record's offset are both 60.
  for (uint32_t word : {0x07271970u, 1u, 36u, 1u, 60u, 0u, 2u, 1u, 60u})
    HiveWriteU32(expected, word);
  // GUID index entry at 36.
  HiveKey key = MakeKey(0x42, 0, 0xA0);
  // An index entry is the 16 GUID bytes, the instance and the record's offset, 24 bytes in all.
  // The key is repeated in the record itself, and the two copies must agree.
  expected.insert(expected.end(), key.guid, key.guid + 16);
  HiveWriteU32(expected, 0);
  HiveWriteU32(expected, 60);
  // The record at 60.
  expected.insert(expected.end(), key.guid, key.guid + 16);
  HiveWriteU32(expected, 0);    // instance
  // A record without attributes takes 16 GUID bytes and 11 words, 60 bytes in all, so the first
  // string lands at 60 + 60 = 120.
  HiveWriteU32(expected, 120);  // element name
  // An absent string, link or data block is stored as all ones and not as 0, since 0 would be an
  // offset within the image.
  for (int i = 0; i < 7; ++i)   // text, name, parent, next, prev, child, data
    HiveWriteU32(expected, 0xFFFFFFFFu);
  HiveWriteU32(expected, 0);  // data length
  HiveWriteU32(expected, 0);  // attribute count
  // The string item at 120.
  HiveWriteU32(expected, 5);
  // One UTF-16 unit, low byte first, then a two-byte terminator that the count leaves out.
  expected.insert(expected.end(), {0x78, 0x00, 0x00, 0x00});

  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(image, expected);

  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  EXPECT_EQ(view.GetRoot(0), 60u);
  EXPECT_EQ(view.FindById(key), 60u);
  EXPECT_EQ(view.GetFieldText(60, kHiveRecType), u"x");
}

// An entry of the name index is three words: the offset of the name's string, the offset of a list
// of records, and the length of that list. Both nodes must appear in the one list, in tree order,
// since a search without a scope returns the first one listed.
TEST(HiveImage, NamesThatDifferOnlyInCaseShareOneEntry) {
  auto root = MakeNode(u"Root", 1);
  root->Append(MakeNode(u"Item", 2, u"Alpha"));
  root->Append(MakeNode(u"Item", 3, u"alpha"));
  std::vector<uint8_t> image = BuildImage({root});
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  ASSERT_EQ(view.GetNameCount(), 1u);
  // Word 16 of the header is the name index offset, and with a single entry that is also the
  // entry's own offset.
  uint32_t entry = U32At(image, 16);
  EXPECT_EQ(view.GetText(U32At(image, entry)), u"Alpha");  // the spelling met first
  EXPECT_EQ(U32At(image, entry + 8), 2u);
  uint32_t list = U32At(image, entry + 4);
  EXPECT_EQ(view.GetKey(U32At(image, list)).guid[15], 2);
  EXPECT_EQ(view.GetKey(U32At(image, list + 4)).guid[15], 3);
}

// The root is added first and yet comes last in the index: entries are sorted by GUID and then by
// instance, so the order is (5, 0), (9, 0), (9, 1). The offsets 24 and 48 below step over whole
// entries, and + 16 reaches the instance after the GUID.
TEST(HiveImage, InstancesOfOneGuidAreAdjacentLowestFirst) {
  auto root = HiveTreeNode::Create(u"Root", MakeKey(9, 1));
  root->Append(HiveTreeNode::Create(u"Item", MakeKey(5)));
  root->Append(HiveTreeNode::Create(u"Item", MakeKey(9, 0)));
  std::vector<uint8_t> image = BuildImage({root});
  uint32_t index = U32At(image, 8);
  ASSERT_EQ(U32At(image, 12), 3u);
  EXPECT_EQ(image[index + 15], 5);
  EXPECT_EQ(image[index + 24 + 15], 9);
  EXPECT_EQ(U32At(image, index + 24 + 16), 0u);
  EXPECT_EQ(image[index + 48 + 15], 9);
  EXPECT_EQ(U32At(image, index + 48 + 16), 1u);
}

// Strings are shared across roles: element name, text and attribute value all hold the same
// offset. Changing a string's bytes in an image therefore changes each place that refers to it.
TEST(HiveImage, OneTextIsStoredOnce) {
  auto root = MakeNode(u"same", 1);
  root->SetText(u"same");
  root->SetAttribute(u"kind", u"same");
  std::vector<uint8_t> image = BuildImage({root});
  uint32_t record = U32At(image, 32);
  uint32_t type = U32At(image, record + kHiveRecType);
  EXPECT_EQ(U32At(image, record + kHiveRecText), type);
  // A pair is two words, name offset then value offset, so + 4 reaches the value.
  EXPECT_EQ(U32At(image, record + kHiveRecAttrs + 4), type);
  // Two items in all: "same" and "kind".
  uint32_t strings = record + 68;
  // The strings follow the record, whose 60 fixed bytes and one 8-byte pair make 68. Each item is
  // a 4-byte prefix and five UTF-16 units, terminator included: 4 + 10 = 14 bytes. With alignment
  // 0 the second item follows without padding.
  EXPECT_EQ(image.size(), strings + (4 + 10) + (4 + 10));
}

// The reserved names are matched without regard to case. The name moves to its own field of the
// record, so code that walks the stored pairs must not expect to find it there.
TEST(HiveImage, NameAndGuidAttributesAreNotStoredAsPairs) {
  auto root = HiveTreeNode::Create(u"Root", MakeKey(1));
  root->SetAttribute(u"gUiD", u"0123");
  root->SetAttribute(u"NAME", u"Main");
  root->SetAttribute(u"Width", u"10");
  std::vector<uint8_t> image = BuildImage({root});
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  uint32_t record = view.GetRoot(0);
  EXPECT_EQ(view.GetFieldText(record, kHiveRecName), u"Main");
  // Pair indexes count stored pairs alone: Width is the third attribute set on the node but pair 0
  // in the image.
  ASSERT_EQ(view.GetAttrCount(record), 1u);
  EXPECT_EQ(view.GetText(view.GetAttrName(record, 0)), u"Width");
  EXPECT_EQ(view.GetText(view.GetAttrValue(record, 0)), u"10");
}

// Build hooks whose compile step is supplied by each test, and which record what the builder
// reports back.
class FixedHooks : public HiveBuildHooks {
public:
  // Must be set before the hooks reach a build: calling an empty std::function throws.
  std::function<bool(const HiveSourceNode&, std::vector<uint8_t>&, std::u16string&)> compile;
  int infos = 0;
  std::vector<std::u16string> errors;
  bool Compile(const HiveSourceNode& node, std::vector<uint8_t>& out, std::u16string& error) override {
    return compile(node, out, error);
  }
  // Counts the reports, which come for nodes whose compile succeeded and not for those that
  // failed.
  void OnBuildInfo(const HiveSourceNode&, uint32_t) override { ++infos; }
  void OnBuildError(const HiveSourceNode&, const std::u16string& error) override { errors.push_back(error); }
};

TEST(HiveImage, AlignmentFourPadsStringsAndDataButKeepsTheLength) {
  auto root = HiveTreeNode::Create(u"ab", MakeKey(1));
  FixedHooks hooks;
  hooks.compile = [](const HiveSourceNode&, std::vector<uint8_t>& out, std::u16string&) {
    out.insert(out.end(), {1, 2, 3, 4, 5});
    return true;
  };
  // Alignment 4 is passed here; the other tests leave it at 0, where items are packed without
  // gaps.
  std::vector<uint8_t> image = BuildImage({root}, &hooks, 4);
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  uint32_t record = view.GetRoot(0);
  uint32_t item = U32At(image, record + kHiveRecType);
  uint32_t data = U32At(image, record + kHiveRecData);
  EXPECT_EQ(data - item, 12u);                               // 4 + 6 bytes padded to 12
  EXPECT_EQ(U32At(image, record + kHiveRecDataLength), 5u);  // the length without padding
  EXPECT_EQ(image.size(), data + 8u);
  EXPECT_EQ(hooks.infos, 1);
}

// A failed node keeps its record, links and name, and the image is still accepted. The failure
// reaches the caller through OnBuildError, not through a missing image.
TEST(HiveImage, AFailingCompileHookCostsOnlyThatNodesData) {
  auto root = MakeNode(u"Root", 1);
  root->Append(MakeNode(u"Bad", 2));
  root->Append(MakeNode(u"Good", 3));
  FixedHooks hooks;
  hooks.compile = [](const HiveSourceNode& node, std::vector<uint8_t>& out, std::u16string& error) {
    // The byte is written before the failure on purpose of the check below: partial output from a
    // failed compile must be dropped, not stored.
    out.push_back(7);
    if (node.GetType() == u"Bad") {
      error = u"cannot compile";
      return false;
    }
    return true;
  };
  std::vector<uint8_t> image = BuildImage({root}, &hooks);
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  ASSERT_EQ(hooks.errors.size(), 1u);
  EXPECT_EQ(hooks.errors[0], u"cannot compile");
  // Root and Good succeed, Bad does not.
  EXPECT_EQ(hooks.infos, 2);
  uint32_t length = 0;
  EXPECT_EQ(view.GetData(view.FindById(MakeKey(2)), &length), nullptr);
  EXPECT_EQ(length, 0u);
  const uint8_t* data = view.GetData(view.FindById(MakeKey(3)), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(data[0], 7);
}

// A null hooks pointer is a valid argument to the build. Both data fields must then be set
// together, because a length without a block counts as damage when the image is attached.
TEST(HiveImage, WithoutHooksNoNodeHasData) {
  auto root = MakeNode(u"Root", 1);
  std::vector<uint8_t> image = BuildImage({root});
  uint32_t record = U32At(image, 32);
  EXPECT_EQ(U32At(image, record + kHiveRecData), kHiveNone);
  EXPECT_EQ(U32At(image, record + kHiveRecDataLength), 0u);
}

// Identity is the key alone, so a differing element name does not make a second node acceptable.
// Duplicates are refused within one added tree as well as between trees.
TEST(HiveImage, AddRootRefusesAnIdentityTwice) {
  HiveImageBuilder builder;
  auto root = MakeNode(u"Root", 1);
  root->Append(MakeNode(u"Child", 1));
  std::string error;
  // The clash lies in a descendant, yet the whole tree is refused: the root count at the end shows
  // that nothing of it was kept as a root.
  EXPECT_FALSE(builder.AddRoot(root, true, &error));
  EXPECT_FALSE(error.empty());
  auto other = MakeNode(u"Other", 2);
  ASSERT_TRUE(builder.AddRoot(other, true));
  EXPECT_FALSE(builder.AddRoot(MakeNode(u"Again", 2), true));
  EXPECT_EQ(builder.GetRootCount(), 1u);
}

// A tree for the searches: Root(1) > [Form(2, "main") > Grid(3, "grid"), Grid(4, "main"), Panel(5) > Grid(6, "grid")].
std::shared_ptr<HiveTreeNode> SearchTree() {
  auto root = MakeNode(u"Root", 1);
  // Append returns the node it added, which lets the form and the panel take children of their
  // own.
  auto form = root->Append(MakeNode(u"ui-Form", 2, u"main"));
  form->Append(MakeNode(u"ui-Grid", 3, u"grid"));
  root->Append(MakeNode(u"ui-Grid", 4, u"main"));
  auto panel = root->Append(MakeNode(u"Panel", 5));
  panel->Append(MakeNode(u"ui-Grid", 6, u"grid"));
  return root;
}

// A search takes the nodes listed under the name, in order, and returns the first that passes both
// filters. An empty type and a null scope each switch their filter off.
TEST(HiveImage, FindByNameHonoursCaseTypeAndScope) {
  std::vector<uint8_t> image = BuildImage({SearchTree()});
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  // Turns a record offset into the last GUID byte, the number given to MakeKey, or -1 when nothing
  // was found.
  auto id = [&](uint32_t record) { return record == kHiveNone ? -1 : int(view.GetKey(record).guid[15]); };
  // No node has key 99. An unknown scope must find nothing, and must not be treated like a null
  // scope, which searches the whole image.
  HiveKey root = MakeKey(1), panel = MakeKey(5), missing = MakeKey(99);
  struct Case {
    std::u16string name, type;
    const HiveKey* scope;
    int expected;
  } cases[] = {
      {u"MAIN", u"", &root, 2},          // case ignored
      {u"main", u"UI-GRID", &root, 4},   // type filter skips the form
      {u"grid", u"", &panel, 6},         // scope is an ancestor of the second only
      {u"grid", u"", nullptr, 3},        // no scope: first listed
      {u"grid", u"", &missing, -1},      // scope that contains nothing
      {u"nothing", u"", &root, -1},
      {u"", u"", &root, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(id(view.FindByName(c.name, c.scope, c.type)), c.expected);
}

// A build without roots succeeds and gives an image that can be attached, so a search has to cope
// with an index of zero entries.
TEST(HiveImage, FindByIdOnAnEmptyImage) {
  HiveImageBuilder builder;
  std::vector<uint8_t> image;
  ASSERT_TRUE(builder.Build(image, nullptr));
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  EXPECT_EQ(view.FindById(MakeKey(1)), kHiveNone);
  EXPECT_EQ(view.GetRootCount(), 0u);
}

// A random tree written and read back: every node's fields and links survive.
TEST(HiveImage, WrittenTreeReadsBackNodeByNode) {
  // The fixed seed gives the same tree on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::vector<std::shared_ptr<HiveTreeNode>> nodes;
  auto root = MakeNode(u"Root", 0);
  nodes.push_back(root);
  for (int i = 1; i < 300; ++i) {
    // The last GUID byte wraps at 256, and the instance keeps the keys distinct: node 257 gets
    // byte 1 with instance 1, while node 1 has byte 1 with instance 0.
    auto node = HiveTreeNode::Create(u"T" + std::u16string(1, char16_t(u'a' + random() % 5)),
                                     MakeKey(static_cast<uint8_t>(i), i / 256));
    if (random() % 2)
      node->SetAttribute(u"Name", u"n" + std::u16string(1, char16_t(u'A' + random() % 26)));
    // Counts down from at most 3, so attribute names within a node never repeat. The values
    // include characters beyond ASCII to exercise 16-bit text.
    for (int a = random() % 4; a > 0; --a)
      node->SetAttribute(u"attr" + std::u16string(1, char16_t(u'0' + a)), u"v\u00e9\u4e2d" + std::u16string(1, char16_t(u'0' + random() % 3)));
    if (random() % 3 == 0)
      node->SetText(u"text " + std::u16string(1, char16_t(u'a' + i % 26)));
    // The parent is drawn from nodes already in the tree, and the new node joins the list
    // afterwards. That rules out loops and leaves a single root from which all 300 nodes can be
    // reached.
    nodes[random() % nodes.size()]->Append(node);
    nodes.push_back(node);
  }
  std::vector<uint8_t> image = BuildImage({root});
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  ASSERT_EQ(view.GetNodeCount(), nodes.size());

  // A missing link becomes a default key on the image side and a null pointer on the tree side;
  // the two helpers together make these compare as equal.
  auto keyOf = [&](uint32_t record) { return record == kHiveNone ? HiveKey() : view.GetKey(record); };
  auto same = [](const HiveKey& a, const std::shared_ptr<HiveSourceNode>& b) {
    return b ? HiveCompareKeys(a, b->GetKey()) == 0 : HiveCompareKeys(a, HiveKey()) == 0;
  };
  for (const auto& node : nodes) {
    uint32_t record = view.FindById(node->GetKey());
    ASSERT_NE(record, kHiveNone);
    EXPECT_EQ(view.GetFieldText(record, kHiveRecType), node->GetType());
    EXPECT_EQ(view.GetFieldText(record, kHiveRecText), node->GetText());
    EXPECT_EQ(view.GetFieldText(record, kHiveRecName), node->GetAttribute(u"Name"));
    EXPECT_TRUE(same(keyOf(view.GetField(record, kHiveRecParent)), node->GetParent()));
    EXPECT_TRUE(same(keyOf(view.GetField(record, kHiveRecFirstChild)), node->GetFirstChild()));
    EXPECT_TRUE(same(keyOf(view.GetField(record, kHiveRecNext)), node->GetNextSibling()));
    EXPECT_TRUE(same(keyOf(view.GetField(record, kHiveRecPrev)), node->GetPrevSibling()));
    uint32_t pair = 0;
    // Two counters are needed, because reserved attributes have no stored pair. For Name, attr2,
    // attr1 the tree index 1 matches pair 0.
    for (uint32_t i = 0; i < node->GetAttributeCount(); ++i) {
      if (HiveIsReservedAttribute(node->GetAttributeName(i)))
        continue;
      EXPECT_EQ(view.GetText(view.GetAttrName(record, pair)), node->GetAttributeName(i));
      EXPECT_EQ(view.GetText(view.GetAttrValue(record, pair)), node->GetAttributeText(i));
      ++pair;
    }
    // Catches surplus pairs, which the loop above would not visit.
    EXPECT_EQ(view.GetAttrCount(record), pair);
    std::u16string name = node->GetAttribute(u"Name");
    if (!name.empty()) {
      // A scope includes its own node. A descendant may share the name and type, and the node
      // itself must still be the one returned.
      HiveKey scope = node->GetKey();
      EXPECT_EQ(view.FindByName(name, &scope, node->GetType()), record);
    }
  }
}

// Damaged images: each mutation of a good image must be refused.
TEST(HiveImage, DamagedImagesAreRefused) {
  // The tree gives each mutation something to damage: the first child has a name, an attribute,
  // data and a next sibling, and the second child has no name.
  auto root = MakeNode(u"Root", 1, u"r");
  auto child = root->Append(MakeNode(u"Child", 2, u"c"));
  child->SetAttribute(u"a", u"b");
  root->Append(MakeNode(u"Child", 3));
  FixedHooks hooks;
  hooks.compile = [](const HiveSourceNode&, std::vector<uint8_t>& out, std::u16string&) {
    out.insert(out.end(), {1, 2, 3});
    return true;
  };
  const std::vector<uint8_t> good = BuildImage({root}, &hooks);
  HiveImage view;
  ASSERT_EQ(view.Attach(good.data(), good.size()), HiveImage::Accepted) << view.GetError();
  const uint32_t r0 = view.FindById(MakeKey(1)), r1 = view.FindById(MakeKey(2)), r2 = view.FindById(MakeKey(3));
  // Offsets are taken once from the good image and stay valid in each copy, since the copies have
  // the same layout.
  const uint32_t guidIndex = U32At(good, 8), nameIndex = U32At(good, 16);

  // Some mutations depend on exact values. Root count 0x40000000 times 4 bytes and attribute count
  // 0x20000000 times 8 bytes both make 2^32, which is 0 in 32-bit arithmetic, so a size check that
  // multiplies in 32 bits would let them pass. The out-of-order case changes the index entry and
  // its record alike, so that the order is wrong while the two keys still agree. In the terminator
  // case, 4 + 8 skips the prefix and the four characters of "Root".
  struct Mutation {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    // NotAHive is for images whose header cannot be recognised: wrong magic, version or string
    // mode, or too few bytes. Corrupt means the header was recognised but something it leads to is
    // inconsistent.
    HiveImage::AttachResult expected;
  } mutations[] = {
      {"bad magic", [](auto& im) { im[0] ^= 1; }, HiveImage::NotAHive},
      {"version 2", [](auto& im) { PutU32(im, 4, 2); }, HiveImage::NotAHive},
      {"8-bit string mode", [](auto& im) { PutU32(im, 24, 1); }, HiveImage::NotAHive},
      {"shorter than a header", [](auto& im) { im.resize(20); }, HiveImage::NotAHive},
      {"truncated in the records", [&](auto& im) { im.resize(r1 + 10); }, HiveImage::Corrupt},
      {"truncated in the strings", [](auto& im) { im.resize(im.size() - 9); }, HiveImage::Corrupt},
      {"huge root count", [](auto& im) { PutU32(im, 28, 0x40000000); }, HiveImage::Corrupt},
      {"GUID index past the end", [](auto& im) { PutU32(im, 12, 0x10000000); }, HiveImage::Corrupt},
      {"name index past the end", [](auto& im) { PutU32(im, 16, 0xFFFFFFF0); }, HiveImage::Corrupt},
      {"GUID entry points past the end", [&](auto& im) { PutU32(im, guidIndex + 20, 0xFFFFFF00); }, HiveImage::Corrupt},
      {"GUID entry points at another record", [&](auto& im) { PutU32(im, guidIndex + 20, r2); }, HiveImage::Corrupt},
      {"GUID index out of order", [&](auto& im) { im[guidIndex] = 0xFF; im[r0] = 0xFF; }, HiveImage::Corrupt},
      {"link into the middle of a record", [&](auto& im) { PutU32(im, r1 + kHiveRecNext, r2 + 4); }, HiveImage::Corrupt},
      {"child loop", [&](auto& im) { PutU32(im, r2 + kHiveRecFirstChild, r0); }, HiveImage::Corrupt},
      {"sibling loop", [&](auto& im) { PutU32(im, r2 + kHiveRecNext, r1); }, HiveImage::Corrupt},
      {"parent disagrees", [&](auto& im) { PutU32(im, r2 + kHiveRecParent, r1); }, HiveImage::Corrupt},
      {"unreachable record", [&](auto& im) { PutU32(im, r1 + kHiveRecNext, kHiveNone); }, HiveImage::Corrupt},
      {"root with a parent", [&](auto& im) { PutU32(im, r0 + kHiveRecParent, r1); }, HiveImage::Corrupt},
      {"huge attribute count", [&](auto& im) { PutU32(im, r1 + kHiveRecAttrCount, 0x20000000); }, HiveImage::Corrupt},
      {"string offset past the end", [&](auto& im) { PutU32(im, r1 + kHiveRecType, 0xFFFFFFF0); }, HiveImage::Corrupt},
      {"string longer than the image", [&](auto& im) { PutU32(im, U32At(im, r1 + kHiveRecType), (0x1000000u << 2) | 1); }, HiveImage::Corrupt},
      {"string without terminator", [&](auto& im) { uint32_t s = U32At(im, r0 + kHiveRecType); im[s + 4 + 8] = 'x'; }, HiveImage::Corrupt},
      {"data block past the end", [&](auto& im) { PutU32(im, r1 + kHiveRecDataLength, 0x7FFFFFFF); }, HiveImage::Corrupt},
      {"length without a data block", [&](auto& im) { PutU32(im, r1 + kHiveRecData, kHiveNone); }, HiveImage::Corrupt},
      {"name list past the end", [&](auto& im) { PutU32(im, nameIndex + 8, 0x3FFFFFFF); }, HiveImage::Corrupt},
      {"name list entry not a record", [&](auto& im) { PutU32(im, U32At(im, nameIndex + 4), 7); }, HiveImage::Corrupt},
      {"name list names the wrong node", [&](auto& im) { PutU32(im, U32At(im, nameIndex + 4), r2); }, HiveImage::Corrupt},
      {"root not a record", [&](auto& im) { PutU32(im, 32, 12345); }, HiveImage::Corrupt},
  };
  for (const auto& m : mutations) {
    // A fresh copy for each case, so that one mutation cannot hide behind another.
    std::vector<uint8_t> bad = good;
    m.apply(bad);
    HiveImage damaged;
    EXPECT_EQ(damaged.Attach(bad.data(), bad.size()), m.expected) << m.what;
    // A refused image must leave the view unattached, not attached to bytes that failed the
    // checks.
    EXPECT_FALSE(damaged.IsAttached()) << m.what;
    if (m.expected == HiveImage::Corrupt) {
      EXPECT_FALSE(damaged.GetError().empty()) << m.what;
    }
  }
  // Every truncation of the good image is refused, never read past its end.
  for (size_t length = 0; length < good.size(); ++length) {
    // Each length gets a buffer of its own, from empty up to one byte short, so bytes past the cut
    // are not simply the rest of the good image.
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);
    HiveImage damaged;
    // Either refusal will do: a cut inside the header gives NotAHive, a later one Corrupt.
    EXPECT_NE(damaged.Attach(cut.data(), cut.size()), HiveImage::Accepted) << length;
  }
}

}  // namespace
