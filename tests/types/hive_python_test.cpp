// A hive our builder wrote, walked by an independent Python reader: its dump
// must agree with the tree the hive was built from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "HiveTestUtil.h"
#include "Shell.h"

namespace {

// Writes each UTF-16 code unit as four lowercase digits, low byte first: u"A" (0x0041) gives
// "4100", and U+1F600, stored as the pair D83D DE00, gives "3dd800de". Encoded this way, text can
// never add a tab, comma or newline of its own to a dump line.
std::string Hex(const std::u16string& text) {
  std::string out;
  char buffer[8];
  for (char16_t c : text) {
    std::snprintf(buffer, sizeof buffer, "%02x%02x", c & 0xFF, c >> 8);
    out += buffer;
  }
  return out;
}

// Two lowercase digits a byte, in order. No bytes give an empty string, so a node without data
// ends its dump line with an empty column.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buffer[4];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    out += buffer;
  }
  return out;
}

// Both BlobHooks::Compile and Expect take their bytes from here, so the data in the image and the
// expected data come from one rule. The last byte comes from the node's own guid, so a block
// attached to a node whose guid ends differently shows up as a mismatch.
std::vector<uint8_t> DataFor(const HiveSourceNode& node) {
  std::u16string type = node.GetType();
  if (type != u"Blob")
    return {};
  return {0xDE, 0xAD, static_cast<uint8_t>(node.GetKey().guid[15])};
}

class BlobHooks : public HiveBuildHooks {
public:
  // Succeeds for every node. A node that is not a Blob appends nothing, which stands for "no data"
  // rather than for a failure.
  bool Compile(const HiveSourceNode& node, std::vector<uint8_t>& out, std::u16string&) override {
    std::vector<uint8_t> data = DataFor(node);
    out.insert(out.end(), data.begin(), data.end());
    return true;
  }
};

// The dump the Python reader prints, made from the source tree itself.
void Expect(const HiveSourceNode& node, int depth, std::string& out) {
  char guid[64];
  HiveKey key = node.GetKey();
  std::string hex;
  // The guid is printed in uppercase, unlike text and data. The dumps are compared as plain
  // strings, so the Python reader has to use the same case.
  for (uint8_t b : key.guid) {
    std::snprintf(guid, sizeof guid, "%02X", b);
    hex += guid;
  }
  std::u16string name;
  std::string attrs;
  for (uint32_t i = 0; i < node.GetAttributeCount(); ++i) {
    std::u16string n = node.GetAttributeName(i);
    // The name has a column of its own, filled from the first non-empty attribute called "Name" in
    // whatever case. This has to come before the reserved attributes are skipped.
    if (HiveCompareNoCase(n, u"Name") == 0 && name.empty())
      name = node.GetAttributeText(i);
    if (HiveIsReservedAttribute(n))
      continue;
    // Tests attrs rather than the index: when the first attribute is skipped as reserved, i is
    // already 1 but no comma may be written yet.
    if (!attrs.empty())
      attrs += ",";
    attrs += Hex(n) + "=" + Hex(node.GetAttributeText(i));
  }
  // Seven tab-separated columns: depth, guid:instance, type, name, text, attributes, data.
  out += std::to_string(depth) + "\t" + hex + ":" + std::to_string(key.instance) + "\t" + Hex(node.GetType()) +
         "\t" + Hex(name) + "\t" + Hex(node.GetText()) + "\t" + attrs + "\t" + HexBytes(DataFor(node)) + "\n";
  // A node comes before its children, and siblings keep their tree order, so a reader that visits
  // them in another order fails the comparison.
  for (auto child = node.GetFirstChild(); child; child = child->GetNextSibling())
    Expect(*child, depth + 1, out);
}

// Error output is merged into the result, so a Python traceback appears in the failure message. It
// also means that a warning printed by a successful run would break the comparison.
std::string RunReader(const std::string& path, int* status) {
  std::string command = "python3 " MORVANE_TEST_DATA "/types/hive_reader.py " + path + " 2>&1";
  testshell::ShellResult run = testshell::RunShell(command);
  *status = run.code;
  return run.output;
}

// The stream is closed by its destructor on return, so the file is complete before the reader
// opens it. The tag keeps the tests of one run apart.
std::string WriteTemp(const std::vector<uint8_t>& image, const char* tag) {
  // The process id keeps test runs of other build trees on this machine apart.
  std::string path = ::testing::TempDir() + "hive_python_" + tag + "_" + std::to_string(getpid()) + ".hive";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return path;
}

TEST(HivePythonReader, AgreesWithTheTreeOurBuilderWrote) {
  auto lib = MakeNode(u"TypeInfo", 1);
  // Append hands back the added child, which is how the calls below nest and how SetText reaches
  // the new node.
  auto ns = lib->Append(MakeNode(u"Namespace", 2, u"ui"));
  auto grid = ns->Append(MakeNode(u"Interface", 3, u"Grid"));
  grid->SetAttribute(u"Base", u"ui-Element");
  grid->SetAttribute(u"default-Width", u"120");
  grid->Append(MakeNode(u"Property", 4, u"text"))->SetText(u"The caption \u00e9\u4e2d\U0001F600");
  grid->Append(MakeNode(u"Blob", 5, u"GRID"));  // shares a name with case
  auto errors = MakeNode(u"ErrorList", 6);
  // Two keys that differ only in their instance, with the higher one first: the dump must keep
  // this order and print both instances.
  errors->Append(HiveTreeNode::Create(u"Blob", MakeKey(7, 3)));
  errors->Append(HiveTreeNode::Create(u"Error", MakeKey(7, 1)))->SetText(u"{type=%s}\ttab");

  BlobHooks hooks;
  std::vector<uint8_t> image = BuildImage({lib, errors}, &hooks);
  int status = 0;
  std::string output = RunReader(WriteTemp(image, "good"), &status);
  ASSERT_EQ(status, 0) << output;
  std::string expected;
  // Roots are dumped at depth 0, in the order in which BuildImage received them.
  Expect(*lib, 0, expected);
  Expect(*errors, 0, expected);
  EXPECT_EQ(output, expected);
}

TEST(HivePythonReader, RefusesWhatOurReaderRefuses) {
  auto root = MakeNode(u"Root", 1);
  root->Append(MakeNode(u"Child", 2));
  std::vector<uint8_t> image = BuildImage({root});
  HiveImage view;
  // The untouched image must be accepted first, so that the later refusal can only come from the
  // one patched field.
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted);
  // FindById answers the record's offset in the image, so adding a field constant gives the place
  // to patch.
  uint32_t child = view.FindById(MakeKey(2));
  PutU32(image, child + kHiveRecParent, child);  // a child that claims to be its own parent
  ASSERT_NE(view.Attach(image.data(), image.size()), HiveImage::Accepted);
  int status = 0;
  std::string output = RunReader(WriteTemp(image, "bad"), &status);
  EXPECT_NE(status, 0) << output;
}

}  // namespace

#include "repository/DT_HiveHeader.h"

namespace {

// The dump the Python reader prints, made by walking the image with our reader.
void Walk(const HiveImage& view, uint32_t record, int depth, std::string& out) {
  HiveKey key = view.GetKey(record);
  char hex[3];
  std::string guid;
  for (uint8_t b : key.guid) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    guid += hex;
  }
  std::string attrs;
  // No reserved names are filtered here as Expect does; the attribute pairs are printed just as
  // the record stores them.
  for (uint32_t i = 0; i < view.GetAttrCount(record); ++i) {
    if (!attrs.empty())
      attrs += ",";
    attrs += Hex(view.GetText(view.GetAttrName(record, i))) + "=" + Hex(view.GetText(view.GetAttrValue(record, i)));
  }
  uint32_t length = 0;
  // A record without data leaves length at 0, which makes the byte range below empty.
  const uint8_t* data = view.GetData(record, &length);
  out += std::to_string(depth) + "\t" + guid + ":" + std::to_string(key.instance) + "\t" +
         Hex(view.GetFieldText(record, kHiveRecType)) + "\t" + Hex(view.GetFieldText(record, kHiveRecName)) + "\t" +
         Hex(view.GetFieldText(record, kHiveRecText)) + "\t" + attrs + "\t" +
         HexBytes(std::vector<uint8_t>(data, data + length)) + "\n";
  for (uint32_t child = view.GetField(record, kHiveRecFirstChild); child != kHiveNone;
       child = view.GetField(child, kHiveRecNext))
    Walk(view, child, depth + 1, out);
}

TEST(HivePythonReader, AgreesWithOurReaderOnTheBuiltinHive) {
  size_t size = 0;
  const uint8_t* data = GetBuiltinHiveData(&size);
  std::vector<uint8_t> image(data, data + size);
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  std::string expected;
  for (uint32_t r = 0; r < view.GetRootCount(); ++r)
    Walk(view, view.GetRoot(r), 0, expected);
  int status = 0;
  std::string output = RunReader(WriteTemp(image, "builtin"), &status);
  ASSERT_EQ(status, 0) << output;
  // No source tree is at hand for this hive, so the test shows that the two readers agree with
  // each other, not that either matches a source.
  EXPECT_EQ(output, expected);
}

}  // namespace
