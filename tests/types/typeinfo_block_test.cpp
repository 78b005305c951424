// The compiled type-information block: what the writer lays out from a type
// library and what the raw view finds in it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "types/DT_TypeInfoBlockFormat.h"
#include "HiveBuild.h"
#include "HiveTestUtil.h"

namespace {

// Writes a type library into a binary block, reads it back through a raw view, and does the same
// for whole hive files made by the build tool. The TypeInfoBlock fixture builds and attaches a
// fresh block for its tests. Records are named by their byte offset in the block, with kHiveNone
// for none, so tests compare offsets and can overwrite single words. The HiveBuildTool tests take
// the longer path: write input files to the temporary directory, run the tool, read the result
// back and attach it as an image.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Returns null when the fixture cannot be read, so callers check the result. EXPECT is used
// because the ASSERT macros return without a value and cannot stand in a function that returns
// one.
std::shared_ptr<HiveTreeNode> FixtureLibrary() {
  std::string error;
  auto root = ReadHiveXml(ReadText(MORVANE_TEST_DATA "/types/typelib_fixture.xml"), "fixture", &error);
  EXPECT_TRUE(root) << error;
  return root;
}

// Holds the bytes and the view together, so the block stays in place for as long as a test reads
// through the view.
class TypeInfoBlock : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can use the view without
  // checking that it is attached.
  void SetUp() override {
    auto library = FixtureLibrary();
    ASSERT_TRUE(library);
    std::string error;
    ASSERT_TRUE(WriteTypeInfoBlock(*library, block, &error)) << error;
    ASSERT_TRUE(view.Attach(block.data(), block.size())) << view.GetError();
  }
  uint32_t Find(uint32_t kind, const std::u16string& name) { return view.FindIdentifier(kind, name); }
  // The name field stands at the same offset in records of different kinds, so one loop serves
  // interface members, arguments and namespace members. List order is kept, which lets callers
  // check the sorting too.
  std::vector<std::u16string> MemberNames(uint32_t list) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < view.GetListCount(list); ++i)
      names.push_back(view.GetFieldString(view.GetListItem(list, i), kTIRecName));
    return names;
  }
  std::vector<uint8_t> block;
  TypeInfoBlockView view;
};

TEST_F(TypeInfoBlock, IdentifierSearchIsByKindAndExactName) {
  // Two expected results are kept because the two searches differ in one way: FindIdentifier wants
  // the exact spelling, while FindIdentifierLinear ignores case. TUI-GRID is the row that tells
  // them apart.
  struct Case {
    uint32_t kind;
    std::u16string name;
    bool binary, linear;
  } cases[] = {
      {kTIInterface, u"tui-Grid", true, true},
      {kTIProperty, u"tui-Grid", false, false},  // another kind never matches
      {kTIInterface, u"TUI-GRID", false, true},  // case: only the linear search
      {kTIInterface, u"Grid", false, false},    // unqualified names are not in the table
      {kTIConstant, u"tapp-CallingConvention-ConvCDECL", true, true},
      {kTIArg, u"tui-Element-move-repaint", true, true},
      {kTINamespace, u"tapp", true, true},
      {kTIEnum, u"tui-TextAlign", true, true},
      {kTIEvent, u"tui-Element-Clicked", true, true},
      {kTIInstance, u"tui-Form-tools", true, true},
  };
  for (const auto& c : cases) {
    // Narrowing the name character by character is enough for the message, as the names in the
    // table are plain ASCII.
    EXPECT_EQ(Find(c.kind, c.name) != kHiveNone, c.binary) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(view.FindIdentifierLinear(c.kind, c.name) != kHiveNone, c.linear)
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST_F(TypeInfoBlock, TableIsSortedByKindThenNameIgnoringCase) {
  // Starting at 1 gives each entry a predecessor and keeps i - 1 from wrapping below zero. An
  // empty table passes without a comparison.
  for (uint32_t i = 1; i < view.GetEntryCount(); ++i) {
    uint32_t a = view.GetEntryKind(i - 1), b = view.GetEntryKind(i);
    ASSERT_LE(a, b);
    // Names are ordered only within one kind; at the step to the next kind the name order starts
    // again, so a comparison there would mean nothing.
    if (a == b) {
      EXPECT_LE(HiveCompareNoCase(view.GetString(view.GetEntryIdentifier(i - 1)),
                                  view.GetString(view.GetEntryIdentifier(i))),
                0);
    }
  }
}

TEST_F(TypeInfoBlock, InterfaceListsOwnAndInheritedMembersSortedByName) {
  uint32_t grid = Find(kTIInterface, u"tui-Grid");
  uint32_t list = view.GetField(grid, kTIIfaceMembers);
  // The order ignores case: by character code, Clicked and TEXT would come before align, since
  // capitals have the lower codes. Grid's TEXT takes the place of the inherited text, so the list
  // has eight names and not nine.
  std::vector<std::u16string> expected = {u"align", u"Clicked", u"font", u"log", u"move", u"selectedRow", u"TEXT", u"width"};
  EXPECT_EQ(MemberNames(list), expected);
  // An inherited member is the record of the interface that declares it.
  EXPECT_EQ(view.FindMember(list, u"width"), Find(kTIProperty, u"tui-Element-width"));
  // The redeclared one is the interface's own, and the search is exact.
  EXPECT_EQ(view.FindMember(list, u"TEXT"), Find(kTIProperty, u"tui-Grid-TEXT"));
  // The inherited spelling is gone from Grid's list, because the redeclared member replaced it and
  // the search does not fold case.
  EXPECT_EQ(view.FindMember(list, u"text"), kHiveNone);
  EXPECT_EQ(view.FindMember(list, u"SELECTEDROW"), kHiveNone);
  EXPECT_EQ(view.GetField(grid, kTIIfaceBase), Find(kTIInterface, u"tui-Window"));
  EXPECT_EQ(view.GetFieldString(grid, kTIIfacePrefix), u"grid");
}

TEST_F(TypeInfoBlock, RecordFieldsFollowTheLibrary) {
  uint32_t font = Find(kTIProperty, u"tui-Element-font");
  // The whole flag word is compared, so a further bit set by mistake would fail as well as a
  // missing one.
  EXPECT_EQ(view.GetField(font, kTIPropFlags), kTIPropReadOnly | kTIPropHidden | kTIPropRuntimeOnly);
  EXPECT_EQ(view.GetField(font, kTIPropTypeRecord), Find(kTIInterface, u"tui-Font"));
  EXPECT_EQ(view.GetField(font, kTIPropOwner), Find(kTIInterface, u"tui-Element"));
  uint32_t align = Find(kTIProperty, u"tui-Element-align");
  // A property typed by an enumeration points to it through its own field and leaves the type
  // record at kHiveNone; one typed by an interface, such as font, fills the type record.
  EXPECT_EQ(view.GetField(align, kTIPropEnum), Find(kTIEnum, u"tui-TextAlign"));
  EXPECT_EQ(view.GetField(align, kTIPropTypeRecord), kHiveNone);
  EXPECT_EQ(view.GetFieldString(Find(kTIProperty, u"tui-Element-text"), kTIPropCategory), u"Appearance");
  // A property record carries the default of the interface that declares it.
  EXPECT_EQ(view.GetField(Find(kTIProperty, u"tui-Element-width"), kTIPropDefault), kHiveNone);

  uint32_t move = Find(kTIMethod, u"tui-Element-move");
  // This counts required arguments wherever they stand. Of x, y and repaint only y is optional, so
  // the count is 3 - 1 = 2, although the last required argument is the third.
  EXPECT_EQ(view.GetField(move, kTIMethodRequired), 2u);
  EXPECT_EQ(view.GetField(move, kTIMethodFlags), 0u);
  EXPECT_EQ(MemberNames(view.GetField(move, kTIMethodArgs)), (std::vector<std::u16string>{u"x", u"y", u"repaint"}));
  uint32_t y = Find(kTIArg, u"tui-Element-move-y");
  EXPECT_EQ(view.GetField(y, kTIArgFlags), kTIArgOptional);
  // The default is kept as text; the record does not turn it into a number.
  EXPECT_EQ(view.GetFieldString(y, kTIArgDefault), u"1");
  EXPECT_EQ(view.GetField(Find(kTIMethod, u"tui-Element-log"), kTIMethodFlags), kTIMethodVariableArgs);

  uint32_t form = Find(kTIInterface, u"tui-Form");
  EXPECT_EQ(view.GetField(form, kTIIfaceFlags), kTIIfaceChildNameScope);
  EXPECT_EQ(view.GetField(Find(kTIInterface, u"tui-AnyWindow"), kTIIfaceFlags), kTIIfaceGeneralized);
  uint32_t owner = Find(kTIInstance, u"tui-Form-owner"), tools = Find(kTIInstance, u"tui-Form-tools");
  EXPECT_EQ(view.GetField(owner, kTIInstFlags), kTIInstLazyLoad);
  EXPECT_EQ(view.GetField(owner, kTIInstTargetRecord), Find(kTIInterface, u"tui-Window"));
  EXPECT_EQ(view.GetField(tools, kTIInstFlags), 0u);
  EXPECT_EQ(view.GetField(tools, kTIInstTargetRecord), kHiveNone);  // a namespace target

  uint32_t conv = Find(kTIConstant, u"tapp-CallingConvention-ConvCDECL");
  // A constant of an enumeration names it twice, as its owner and as its type.
  EXPECT_EQ(view.GetField(conv, kTIConstOwner), Find(kTIEnum, u"tapp-CallingConvention"));
  EXPECT_EQ(view.GetField(conv, kTIConstEnum), Find(kTIEnum, u"tapp-CallingConvention"));
  EXPECT_EQ(view.GetFieldString(conv, kTIConstValue), u"3");
  // Namespaces list their enumerations' constants among their members.
  uint32_t app = Find(kTINamespace, u"tapp");
  // The list holds short names, so ConvCDECL appears without its enumeration, while the identifier
  // table knows the same constant as tapp-CallingConvention-ConvCDECL.
  EXPECT_EQ(MemberNames(view.GetField(app, kTINsMembers)),
            (std::vector<std::u16string>{u"CallingConvention", u"ConvCDECL", u"ConvSTD", u"quit", u"version"}));
  // A missing string reads as the empty text.
  EXPECT_EQ(view.GetFieldString(Find(kTIInterface, u"tui-Window"), kTIIfacePrefix), u"");
}

TEST_F(TypeInfoBlock, BaseLoopsAndUnknownBasesLeaveNoBase) {
  uint32_t loop1 = Find(kTIInterface, u"tui-Loop1"), loop2 = Find(kTIInterface, u"tui-Loop2");
  // One link of the loop has to be dropped for a walk along the bases to end. Either one will do,
  // so the check does not say which.
  EXPECT_TRUE(view.GetField(loop1, kTIIfaceBase) == kHiveNone || view.GetField(loop2, kTIIfaceBase) == kHiveNone);
  EXPECT_EQ(view.GetField(Find(kTIInterface, u"tui-Orphan"), kTIIfaceBase), kHiveNone);
}

TEST(TypeInfoBlockEmpty, AnEmptyTableAnswersNothing) {
  // A root without children is valid input: the writer still lays out a table, with no entries,
  // and the view accepts it.
  auto root = HiveTreeNode::Create(u"TypeInfo");
  std::vector<uint8_t> block;
  ASSERT_TRUE(WriteTypeInfoBlock(*root, block));
  TypeInfoBlockView view;
  ASSERT_TRUE(view.Attach(block.data(), block.size())) << view.GetError();
  EXPECT_EQ(view.GetEntryCount(), 0u);
  EXPECT_EQ(view.FindIdentifier(kTIInterface, u"tui-Grid"), kHiveNone);
  EXPECT_EQ(view.FindIdentifierLinear(kTIInterface, u"tui-Grid"), kHiveNone);
}

TEST_F(TypeInfoBlock, DamagedBlocksAreRefused) {
  // These offsets are read from the good block and stay right in the damaged copies, because a
  // copy keeps the layout.
  uint32_t grid = Find(kTIInterface, u"tui-Grid"), window = Find(kTIInterface, u"tui-Window");
  uint32_t list = view.GetField(grid, kTIIfaceMembers);
  // The fixed offsets follow from a table that starts at byte 16: the entry count stands there,
  // and the first entry's kind and record at 24 and 28. In a list the count comes first and the
  // first item 4 bytes later. The list count 0x3FFFFFFF is chosen for its size: times 4, plus 4
  // for the count itself, it is exactly 2 to the power 32, which a 32-bit sum would turn into 0.
  struct Mutation {
    const char* what;
    // Some of the lambdas capture the offsets above and some capture nothing, so their types
    // differ; std::function lets them share one array.
    std::function<void(std::vector<uint8_t>&)> apply;
  } mutations[] = {
      {"table offset past the end", [](auto& b) { PutU32(b, 0, 0xFFFFFF00); }},
      {"entry count too large", [](auto& b) { PutU32(b, 16, 0x10000000); }},
      {"entry of kind 12", [](auto& b) { PutU32(b, 24, 12); }},
      {"record past the end", [](auto& b) { PutU32(b, 28, 0xFFFFFFF0); }},
      {"string past the end", [&](auto& b) { PutU32(b, grid + kTIIfacePrefix, 0xFFFFFFF0); }},
      {"string longer than the block", [&](auto& b) { PutU32(b, U32At(b, grid + kTIIfacePrefix), 0x40000000); }},
      {"base not a record", [&](auto& b) { PutU32(b, grid + kTIIfaceBase, grid + 4); }},
      {"base past the end of the block", [&](auto& b) { PutU32(b, grid + kTIIfaceBase, 0xFFFFFFF0); }},
      {"base just past the last byte", [&](auto& b) { PutU32(b, grid + kTIIfaceBase, uint32_t(b.size())); }},
      {"base loop", [&](auto& b) { PutU32(b, window + kTIIfaceBase, grid); }},
      {"list past the end", [&](auto& b) { PutU32(b, list, 0x3FFFFFFF); }},
      {"list entry not a record", [&](auto& b) { PutU32(b, list + 4, 5); }},
      {"list entry past the end of the block", [&](auto& b) { PutU32(b, list + 4, 0x7FFFFFF0); }},
      {"truncated", [](auto& b) { b.resize(b.size() / 2); }},
  };
  for (const auto& m : mutations) {
    // Each damage goes into a new copy, so a refusal can come from that one change alone.
    std::vector<uint8_t> bad = block;
    m.apply(bad);
    TypeInfoBlockView damaged;
    EXPECT_FALSE(damaged.Attach(bad.data(), bad.size())) << m.what;
    // A refusal must also leave the view detached, or a caller that ignored the result could read
    // through bad offsets.
    EXPECT_FALSE(damaged.IsAttached()) << m.what;
  }
}

// Follows one type library and one error list from XML to a hive and back: the library becomes a
// root whose data is a compiled block, the errors stay ordinary records, and a second run must
// give identical bytes.
TEST(HiveBuildTool, BuildsAHiveWithACompiledTypeInfoRoot) {
  std::string output = ::testing::TempDir() + "tool_test.hive", message;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool opens it.
  std::ofstream(::testing::TempDir() + "errors_fixture.xml")
      << "<?xml version=\"1.0\"?>\n<ErrorList>\n  <Error Name=\"DT_ERR_ONE\" id=\"1\">First  </Error>\n"
         "  <Error Name=\"DT_ERR_TWO\" GUID=\"0123ABCD456789EF0011223344556677:5\">Second</Error>\n</ErrorList>\n";
  int code = RunHiveBuild({"--output", output, "--compiled-typeinfo", "33371CD4F96C431A8258636098371276",
                           MORVANE_TEST_DATA "/types/typelib_fixture.xml", ::testing::TempDir() + "errors_fixture.xml"},
                          &message);
  ASSERT_EQ(code, 0) << message;
  std::string bytes = ReadText(output);
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  HiveImage hive;
  ASSERT_EQ(hive.Attach(image.data(), image.size()), HiveImage::Accepted) << hive.GetError();
  // Two input documents give two roots, in the order of the arguments.
  ASSERT_EQ(hive.GetRootCount(), 2u);

  HiveKey typeinfo;
  ASSERT_TRUE(ParseHiveGuid(u"33371CD4F96C431A8258636098371276", &typeinfo));
  // The text 33371CD4 is stored as the bytes D4 1C 37 33, so the first byte is the last pair of
  // its digits.
  EXPECT_EQ(typeinfo.guid[0], 0xD4);  // Data1 is stored little-endian
  uint32_t record = hive.FindById(typeinfo);
  ASSERT_EQ(record, hive.GetRoot(0));
  // The library's tree is not kept beside the compiled form: the record has no children and
  // everything is in its data block.
  EXPECT_EQ(hive.GetField(record, kHiveRecFirstChild), kHiveNone);
  uint32_t length = 0;
  const uint8_t* data = hive.GetData(record, &length);
  TypeInfoBlockView view;
  ASSERT_TRUE(view.Attach(data, length)) << view.GetError();
  EXPECT_NE(view.FindIdentifier(kTIInterface, u"tui-Grid"), kHiveNone);

  // The name is written in lower case to show that this search ignores case, unlike the view's
  // FindIdentifier.
  uint32_t one = hive.FindByName(u"dt_err_one", nullptr, u"Error");
  ASSERT_NE(one, kHiveNone);
  EXPECT_EQ(hive.GetFieldText(one, kHiveRecText), u"First  ");  // text kept as written
  HiveKey two;
  ASSERT_TRUE(ParseHiveGuid(u"0123ABCD456789EF0011223344556677:5", &two));
  // The part after the colon is the instance number, which belongs to the key besides the 16 GUID
  // bytes.
  EXPECT_EQ(two.instance, 5u);
  EXPECT_EQ(hive.FindByName(u"DT_ERR_TWO", nullptr, u""), hive.FindById(two));

  // The same inputs build the same bytes.
  std::string again = ::testing::TempDir() + "tool_test2.hive";
  // The output path differs between the runs and must not find its way into the image.
  ASSERT_EQ(RunHiveBuild({"--output", again, "--compiled-typeinfo", "33371CD4F96C431A8258636098371276",
                          MORVANE_TEST_DATA "/types/typelib_fixture.xml", ::testing::TempDir() + "errors_fixture.xml"},
                         &message),
            0);
  EXPECT_EQ(ReadText(again), bytes);
}

// With --tree-typeinfo the library stays a tree of records, to be walked by child links and
// searched by name.
TEST(HiveBuildTool, BuildsAHiveWithTheTypeLibraryAsATree) {
  std::string output = ::testing::TempDir() + "tree_test.hive", message;
  int code = RunHiveBuild({"--output", output, "--tree-typeinfo", "A85F6E7763F343439DE6271106B5BEAE",
                           MORVANE_TEST_DATA "/types/typelib_fixture.xml"},
                          &message);
  ASSERT_EQ(code, 0) << message;
  std::string bytes = ReadText(output);
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  HiveImage hive;
  ASSERT_EQ(hive.Attach(image.data(), image.size()), HiveImage::Accepted) << hive.GetError();
  ASSERT_EQ(hive.GetRootCount(), 1u);
  HiveKey studio, runtime;
  ASSERT_TRUE(ParseHiveGuid(u"A85F6E7763F343439DE6271106B5BEAE", &studio));
  ASSERT_TRUE(ParseHiveGuid(u"33371CD4F96C431A8258636098371276", &runtime));
  uint32_t record = hive.FindById(studio);
  ASSERT_EQ(record, hive.GetRoot(0));  // the given identity replaces the document's own
  // The other identity must not lead to this root as well, so a program asking for the compiled
  // form does not get the tree.
  EXPECT_EQ(hive.FindById(runtime), kHiveNone);
  EXPECT_EQ(hive.GetFieldText(record, kHiveRecType), u"TypeInfo");
  uint32_t length = 0;
  EXPECT_EQ(hive.GetData(record, &length), nullptr);  // no compiled block: the tree itself
  uint32_t first = hive.GetField(record, kHiveRecFirstChild);
  ASSERT_NE(first, kHiveNone);
  EXPECT_EQ(hive.GetFieldText(first, kHiveRecType), u"Namespace");
  // The search gets no parent and still finds an interface that lies below a namespace, so it
  // reaches beyond the roots.
  EXPECT_NE(hive.FindByName(u"Element", nullptr, u"Interface"), kHiveNone);
}

// The runtime trusts its built-in hive because the tool checked it: each
// damage to a built image must fail that check.
TEST(HiveBuildTool, ChecksTheImageItBuilt) {
  std::string output = ::testing::TempDir() + "checked.hive", message;
  ASSERT_EQ(RunHiveBuild({"--output", output, "--compiled-typeinfo", "33371CD4F96C431A8258636098371276",
                          MORVANE_TEST_DATA "/types/typelib_fixture.xml"},
                         &message),
            0)
      << message;
  std::string bytes = ReadText(output);
  const std::vector<uint8_t> good(bytes.begin(), bytes.end());
  HiveImage hive;
  ASSERT_EQ(hive.Attach(good.data(), good.size()), HiveImage::Accepted) << hive.GetError();
  // The data field gives the block's place in the image, while the first word of the block gives
  // its table's place within the block. The two are added to get an offset in the image; the kind
  // of the first entry is then at table + 8.
  const uint32_t root = hive.GetRoot(0), data = hive.GetField(root, kHiveRecData);
  const uint32_t table = data + U32At(good, data);

  // The first row changes nothing and must pass. Without it a check that refused every image would
  // satisfy all the other rows.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* error;  // a part of the error text; null when the image passes
  } cases[] = {
      {"as built", [](auto&) {}, nullptr},
      {"bad magic", [](auto& im) { im[0] ^= 1; }, "not a hive"},
      {"root with a parent", [&](auto& im) { PutU32(im, root + kHiveRecParent, root); }, "fails its check"},
      {"data block past the end", [&](auto& im) { PutU32(im, root + kHiveRecDataLength, 0x7FFFFFFF); },
       "data block"},
      {"identifier of kind 12 in the block", [&](auto& im) { PutU32(im, table + 8, 12); }, "type information"},
      {"identifier table past the block's end", [&](auto& im) { PutU32(im, data, 0xFFFFFF00); },
       "type information"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = good;
    c.apply(image);
    std::string error;
    bool passed = CheckBuiltHive(image, &error);
    EXPECT_EQ(passed, c.error == nullptr) << c.what << ": " << error;
    if (c.error) {
      // Only a part of the text is compared, enough to show that the intended check refused the
      // image and not another one.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(HiveBuildTool, RefusesBadInput) {
  std::string message, dir = ::testing::TempDir();
  std::ofstream(dir + "broken.xml") << "<Root><Open></Root>";
  std::ofstream(dir + "badguid.xml") << "<Root GUID=\"XYZ\"/>";
  // The same GUID on the root and on its child: each is well formed alone, but an identity may
  // stand only once in a hive.
  std::ofstream(dir + "twice.xml") << "<Root GUID=\"0123ABCD456789EF0011223344556677\"><A GUID=\"0123ABCD456789EF0011223344556677\"/></Root>";
  // The rows cover broken XML, a malformed GUID, a repeated one, a file that does not exist, a
  // command line without --output, malformed identities for both type options, and broken XML
  // behind a valid identity.
  const std::vector<std::vector<std::string>> cases = {
      {"--output", dir + "x.hive", dir + "broken.xml"},
      {"--output", dir + "x.hive", dir + "badguid.xml"},
      {"--output", dir + "x.hive", dir + "twice.xml"},
      {"--output", dir + "x.hive", dir + "missing.xml"},
      {dir + "twice.xml"},
      {"--output", dir + "x.hive", "--compiled-typeinfo", "nonsense", dir + "twice.xml"},
      {"--output", dir + "x.hive", "--tree-typeinfo", "nonsense", dir + "twice.xml"},
      {"--output", dir + "x.hive", "--tree-typeinfo", "0123ABCD456789EF0011223344556677", dir + "broken.xml"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(RunHiveBuild(args, &message), 1) << args.back();
    EXPECT_FALSE(message.empty());
  }
  // The rows that name an output share this path, so one look after the loop covers them all.
  std::ifstream check(dir + "x.hive");
  EXPECT_FALSE(check.good());  // nothing half-written
}

}  // namespace
