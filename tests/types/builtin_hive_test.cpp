// The built-in hive: built from the resources at build time, embedded in the
// runtime, read through the hive reader at start; and hive files read from disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/DT_Status.h"
#include "repository/DT_HiveHeader.h"
#include "repository/DT_HiveRecordNode.h"
#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"
#include "HiveBuild.h"
#include "HiveTestUtil.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

TEST(BuiltinHive, HoldsTheTypeLibraryTheErrorListAndThePlatformList) {
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->LoadBuiltin()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(hive->GetMode(), HiveHeader::ModeMemory);
  const HiveImage& image = hive->GetImage();
  ASSERT_EQ(image.GetRootCount(), 4u);
  EXPECT_TRUE(image.GetFieldText(image.GetRoot(0), kHiveRecType) == u"TypeInfo");
  EXPECT_TRUE(image.GetFieldText(image.GetRoot(1), kHiveRecType) == u"ErrorList");
  EXPECT_TRUE(image.GetFieldText(image.GetRoot(2), kHiveRecType) == u"PlatformList");
  EXPECT_TRUE(image.GetFieldText(image.GetRoot(3), kHiveRecType) == u"ComponentLibrary");
  // The built-in desktop device, which an emulator without a deviceGUID shows.
  uint32_t desktop = hive->FindById(ParseNodeGuid(u"5BFEC0960ECC4dde972BF070A5131D59"));
  ASSERT_NE(desktop, kHiveNone);
  EXPECT_TRUE(image.GetFieldText(desktop, kHiveRecType) == u"Device");

  // The type-information node has the runtime's identity, no children and the block as data.
  uint32_t typeinfo = hive->FindById(ParseNodeGuid(kRuntimeTypeInfoGuid));
  ASSERT_EQ(typeinfo, image.GetRoot(0));
  EXPECT_EQ(image.GetField(typeinfo, kHiveRecFirstChild), kHiveNone);
  uint32_t length = 0;
  const uint8_t* block = image.GetData(typeinfo, &length);
  TypeInfoBlockView view;
  ASSERT_TRUE(view.Attach(block, length)) << view.GetError();

  // Every error of the list is a node whose text is the template the error table uses.
  uint32_t tooMany = hive->FindByName(u"dt_err_js_too_many_args", nullptr, u"Error");
  ASSERT_NE(tooMany, kHiveNone);
  EXPECT_EQ(image.GetFieldText(tooMany, kHiveRecText),
            u"Function '{type=%s}.{func=%s}' expects at most {expect=%d} arg(s), you passed {got=%d}");
  // Templates keep their final line break: the hive gives what the table gives.
  uint32_t formOpen = hive->FindByName(u"DT_ERR_FORM_OPEN", nullptr, u"Error");
  ASSERT_NE(formOpen, kHiveNone);
  EXPECT_EQ(image.GetFieldText(formOpen, kHiveRecText),
            u"A critical failure occurred trying to open form '{form}':{err}\nThe form has not been opened.\n");
}

// The program's own image is trusted at start because the build checked it:
// it passes the full checks, only its own bytes are trusted, and a copy of
// them from anywhere else is checked as any hive is.
TEST(BuiltinHive, IsCheckedByTheBuildAndOnlyItsOwnBytesAreTrusted) {
  size_t size = 0;
  const uint8_t* data = GetBuiltinHiveData(&size);
  const std::vector<uint8_t> copy(data, data + size);
  std::string error;
  EXPECT_TRUE(CheckBuiltHive(copy, &error)) << error;

  Ref<HiveHeader> builtin(DT_NEW HiveHeader());
  ASSERT_TRUE(builtin->LoadBuiltin());
  const HiveImage& image = builtin->GetImage();
  uint32_t length = 0;
  const uint8_t* block = image.GetData(image.GetRoot(0), &length);
  ASSERT_TRUE(block);
  struct Case {
    const char* what;
    const void* bytes;
    size_t size;
    HiveTrust expected;
  } cases[] = {
      {"the built-in image", data, size, HiveTrust::BuiltIn},
      {"its type-information block", block, length, HiveTrust::BuiltIn},
      {"one byte past its end", block, size_t(data + size - block) + 1, HiveTrust::Check},
      {"a copy", copy.data(), copy.size(), HiveTrust::Check},
      {"nothing", nullptr, 0, HiveTrust::Check},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetHiveTrust(c.bytes, c.size), c.expected) << c.what;

  // A damaged copy of the built-in hive, and of its type information, are refused.
  std::vector<uint8_t> damaged = copy;
  uint32_t root = image.GetRoot(0);
  PutU32(damaged, root + kHiveRecParent, image.GetRoot(1));
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  EXPECT_FALSE(hive->Attach(damaged.data(), damaged.size()));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_HIVE_CORRUPT");
  Status::ClearError();

  std::vector<uint8_t> blockCopy(block, block + length);
  uint32_t table = U32At(blockCopy, 0);
  PutU32(blockCopy, table + 8, 12);  // the first identifier's kind
  EXPECT_FALSE(CompHelp::Create(blockCopy.data(), blockCopy.size()));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_HIVE_CORRUPT");
  Status::ClearError();
  EXPECT_TRUE(CompHelp::Create(block, length));
}

// The hive tool keeps element text as written; white space alone (the
// indentation around child elements) is no text.
TEST(HiveTool, KeepsElementTextAsWrittenAndDropsIndentation) {
  std::string error;
  auto root = ReadHiveXml("<List>\n  <Item>  ends in a break&#10;</Item>\n  <Empty>\n  </Empty>\n</List>", "t", &error);
  ASSERT_TRUE(root) << error;
  EXPECT_EQ(root->GetText(), u"");
  ASSERT_EQ(root->GetChildren().size(), 2u);
  EXPECT_EQ(root->GetChildren()[0]->GetText(), u"  ends in a break\n");
  EXPECT_EQ(root->GetChildren()[1]->GetText(), u"");
}

TEST(BuiltinHive, TypeInformationStartsFromIt) {
  ASSERT_TRUE(InitTypeInfo());
  EXPECT_TRUE(GetTypeInfoBlock());
  EXPECT_FALSE(GetRootNamespace());
  Ref<InterfaceTI> id = FindInterfaceTI(nullptr, u"rep-Id");
  ASSERT_TRUE(id);
  EXPECT_TRUE(id->IsDerivedFrom(u"rep-RepositoryNode"));
  Ref<MethodTI> find;
  id->FindMember(u"findIdByName").CastTo(find);
  ASSERT_TRUE(find);
  EXPECT_EQ(find->GetArgCount(), 2);
  EXPECT_EQ(find->GetRequiredArgCount(), 1);
  Ref<InterfaceTI> node = FindInterfaceTI(nullptr, u"XML-NODE");
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->IsNewable());
  EXPECT_TRUE(node->FindMember(u"id"));  // inherited from rep-RepositoryNode
  EXPECT_TRUE(node->FindEvent(u"NodeModification"));
  TermTypeInfo();
  // The studio's identity is not in the runtime's hive.
  EXPECT_FALSE(InitTypeInfo(kStudioTypeInfoGuid));
}

TEST(HiveFile, LoadsAndRefusesFiles) {
  auto root = MakeNode(u"Root", 1, u"main");
  root->Append(MakeNode(u"Child", 2, u"kid"));
  std::vector<uint8_t> image = BuildImage({root});
  std::string dir = ::testing::TempDir();
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return String::FromUtf8(path.c_str());
  };
  Ref<HiveHeader> good(DT_NEW HiveHeader());
  String path = write("good.hive", image);
  ASSERT_TRUE(good->LoadFile(path)) << Utf8(Status::GetErrorText());
  EXPECT_EQ(good->GetMode(), HiveHeader::ModeFile);
  EXPECT_TRUE(good->GetPath() == path);
  NodeGuid scope = GuidFromHiveKey(MakeKey(1));
  EXPECT_EQ(good->FindByName(u"KID", &scope, u""), good->FindById(GuidFromHiveKey(MakeKey(2))));

  std::vector<uint8_t> damaged = image;
  PutU32(damaged, U32At(damaged, 32) + kHiveRecFirstChild, 12345);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* id;
  } cases[] = {
      {"damaged.hive", damaged, "DT_ERR_HIVE_CORRUPT"},
      {"text.hive", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "DT_ERR_FILE_READ"},
  };
  for (const auto& c : cases) {
    Ref<HiveHeader> hive(DT_NEW HiveHeader());
    EXPECT_FALSE(hive->LoadFile(write(c.name, c.bytes))) << c.name;
    EXPECT_EQ(Utf8(Status::GetErrorId()), c.id) << c.name;
    EXPECT_EQ(hive->GetMode(), HiveHeader::ModeNone);
  }
  Ref<HiveHeader> missing(DT_NEW HiveHeader());
  EXPECT_FALSE(missing->LoadFile(String::FromUtf8((dir + "missing.hive").c_str())));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_FILE_OPEN");
  Status::ClearError();

  // Memory images with a wrong header are refused without an error.
  Ref<HiveHeader> memory(DT_NEW HiveHeader());
  std::vector<uint8_t> narrow = image;
  PutU32(narrow, 24, 1);
  EXPECT_FALSE(memory->Attach(narrow.data(), narrow.size()));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_FALSE(memory->Attach(nullptr, 0));
  EXPECT_TRUE(memory->Attach(image.data(), image.size()));
}

TEST(HiveRecordNode, ATreeInAHiveStartsNodeBuiltTypeInformation) {
  // The fixture library as a tree in a hive (the studio's form), read back through the records.
  std::ifstream in(MORVANE_TEST_DATA "/types/typelib_fixture.xml", std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto library = ReadHiveXml(xml, "fixture", &error);
  ASSERT_TRUE(library);
  std::vector<uint8_t> image = BuildImage({library});
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(image.data(), image.size()));
  auto root = HiveRecordNode::Create(hive.Get(), hive->GetImage().GetRoot(0));
  ASSERT_TRUE(InitTypeInfoFromTree(root));
  Ref<InterfaceTI> grid = FindInterfaceTI(nullptr, u"Grid");
  ASSERT_TRUE(grid);
  EXPECT_EQ(Utf8(grid->GetFullName()), "tui-Grid");
  EXPECT_TRUE(grid->IsDerivedFrom(u"trep-RepositoryNode"));
  Ref<PropertyTI> width;
  grid->FindMember(u"width").CastTo(width);
  ASSERT_TRUE(width);
  EXPECT_EQ(Utf8(width->GetDefaultValue()), "120");
  TermTypeInfo();
}

}  // namespace
