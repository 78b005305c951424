// HiveWriter over repository nodes: compile hooks, their events, the type
// library compiled into its block, and a hive rewritten from a hive store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"
#include "system/DT_Event.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
#include "HiveBuild.h"
#include "HiveTestUtil.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Writes four bytes without a terminator; the "4 bytes" in the build event below counts exactly
// these.
void CompileGrid(NodeId* node, OutputStream* out) {
  out->Write("GRID", 4);
}
// Fails only after some output was written, so the test can show that the seven partial bytes do
// not reach the image.
void CompileFont(NodeId* node, OutputStream* out) {
  out->Write("partial", 7);
  Status::SetError(u"DT_ERR_INVALID_ARG", String(u"font cannot be compiled"));
}

// Ties the functions to the element types under the method name "~comp", the hook the writer runs
// for a node when it builds with data.
DT_NATIVE_BEGIN(HiveWriterFixture)
  DT_NATIVE(u"tui-Grid", u"~comp", CompileGrid);
  DT_NATIVE(u"tui-Font", u"~comp", CompileFont);
DT_NATIVE_END(HiveWriterFixture)

class Recorder : public EventListener {
public:
  // Name and "Msg" text of each event in order of arrival; the tests compare the whole list, so an
  // extra event fails too.
  std::vector<std::pair<std::string, std::string>> events;
  void OnEvent(EventRecord& record) override {
    events.emplace_back(Utf8(record.GetName()), Utf8(record.GetArgs().GetElementStringW(u"Msg", u"")));
  }
};

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class HiveWriting : public ::testing::Test {
protected:
  // Events start first and end last, with the repository and the type information inside them. The
  // type library comes from the XML fixture here, not from the built-in hive.
  void SetUp() override {
    InitEvents();
    Repository::Init();
    std::string error;
    library = ReadHiveXml(ReadText(MORVANE_TEST_DATA "/types/typelib_fixture.xml"), "fixture", &error);
    ASSERT_TRUE(library);
    ASSERT_TRUE(InitTypeInfoFromTree(library));
  }
  void TearDown() override {
    TermTypeInfo();
    Repository::Term();
    TermEvents();
  }
  // Answers an empty Ref when the document cannot be added, so callers assert on the result before
  // using it.
  Ref<NodeId> AddXml(const char* xml) {
    Ref<Document> document = Document::Create();
    EXPECT_TRUE(document->ParseBytes(xml, strlen(xml)));
    uint32_t result = 0;
    return Repository::AddXmlDocument(document.Get(), 0x5, &result, nullptr);
  }
  static std::vector<uint8_t> Bytes(Buffer& buffer) {
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetUsedSize());
  }
  std::shared_ptr<HiveTreeNode> library;
};

TEST_F(HiveWriting, CompileHooksMakeDataBlocksAndAFailureCostsOnlyItsNode) {
  // One child for each case: a hook that succeeds, a hook that fails and an element without any
  // hook.
  Ref<NodeId> form = AddXml(
      "<tui-Form Name=\"main\"><tui-Grid Name=\"g\"/><tui-Font Name=\"f\"/><Unknown Name=\"u\"/></tui-Form>");
  ASSERT_TRUE(form) << Utf8(Status::GetErrorText());
  Ref<HiveWriter> writer(DT_NEW HiveWriter());
  Recorder recorder;
  // The empty event name subscribes to all events, so both the info and the error event are
  // recorded.
  writer->AddListener(&recorder, u"", true);
  ASSERT_TRUE(writer->AddRoot(form.Get(), true));
  Ref<Buffer> out(DT_NEW Buffer());
  ASSERT_TRUE(writer->Build(*out, true));
  // The error set by CompileFont does not outlive the build: it is passed on as a HiveBuildError
  // event, and Build still succeeds.
  EXPECT_TRUE(Status::IsOK());
  std::vector<uint8_t> image = Bytes(*out);

  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted) << view.GetError();
  // The root's key limits the name lookups below to this tree.
  HiveKey scope = view.GetKey(view.GetRoot(0));
  uint32_t length = 0;
  const uint8_t* grid = view.GetData(view.FindByName(u"g", &scope, u""), &length);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(grid), length), "GRID");
  EXPECT_EQ(view.GetData(view.FindByName(u"f", &scope, u""), &length), nullptr);
  // length still held 4 from the grid, so this also shows that GetData resets it when there is no
  // data.
  EXPECT_EQ(length, 0u);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"HiveBuildInfo", "g compiled, 4 bytes."}, {"HiveBuildError", "font cannot be compiled"}};
  EXPECT_EQ(recorder.events, expected);

  // Without data no hook runs and nothing is announced.
  recorder.events.clear();
  Ref<HiveWriter> plain(DT_NEW HiveWriter());
  plain->AddListener(&recorder, u"", true);
  ASSERT_TRUE(plain->AddRoot(form.Get(), true));
  Ref<Buffer> bare(DT_NEW Buffer());
  ASSERT_TRUE(plain->Build(*bare, false));
  EXPECT_TRUE(recorder.events.empty());
  // Both images hold the same nodes, so the difference in size comes from the data.
  EXPECT_LT(bare->GetUsedSize(), out->GetUsedSize());
  // The same tree twice is refused.
  EXPECT_FALSE(plain->AddRoot(form.Get(), true));
  Status::ClearError();
  // The recorder is destroyed before writer, which was declared earlier, so it must be removed
  // while both still exist.
  writer->RemoveListener(&recorder, u"");
  plain->RemoveListener(&recorder, u"");
}

TEST_F(HiveWriting, TheTypeLibraryIsCompiledIntoItsBlock) {
  Ref<NodeId> typeinfo = AddXml(ReadText(MORVANE_TEST_DATA "/types/typelib_fixture.xml").c_str());
  ASSERT_TRUE(typeinfo) << Utf8(Status::GetErrorText());
  Ref<HiveWriter> writer(DT_NEW TypeLibHiveWriter());
  ASSERT_TRUE(writer->AddRoot(typeinfo.Get(), false));
  Ref<Buffer> out(DT_NEW Buffer());
  ASSERT_TRUE(writer->Build(*out, true));
  std::vector<uint8_t> image = Bytes(*out);
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(image.data(), image.size()));
  uint32_t root = hive->FindById(ParseNodeGuid(kRuntimeTypeInfoGuid));
  ASSERT_NE(root, kHiveNone);
  // The interfaces are no longer written as child nodes; the root's data block holds them instead.
  EXPECT_EQ(hive->GetImage().GetField(root, kHiveRecFirstChild), kHiveNone);
  uint32_t length = 0;
  const uint8_t* block = hive->GetImage().GetData(root, &length);
  // Starting type information from the block shows that it is complete enough to use, not merely
  // present.
  ASSERT_TRUE(InitTypeInfoFromBlock(block, length));
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"tui-Grid"));
  // The plain writer leaves such a node without data.
  TermTypeInfo();
  Ref<HiveWriter> plain(DT_NEW HiveWriter());
  ASSERT_TRUE(plain->AddRoot(typeinfo.Get(), false));
  Ref<Buffer> bare(DT_NEW Buffer());
  ASSERT_TRUE(plain->Build(*bare, true));
  std::vector<uint8_t> bareImage = Bytes(*bare);
  Ref<HiveHeader> bareHive(DT_NEW HiveHeader());
  ASSERT_TRUE(bareHive->Attach(bareImage.data(), bareImage.size()));
  // Built with data as well, so the missing block is due to the writer's class and not to the
  // flag.
  EXPECT_EQ(bareHive->GetImage().GetData(bareHive->GetImage().GetRoot(0), &length), nullptr);
}

TEST_F(HiveWriting, AHiveStoreTreeIsRewrittenWithItsData) {
  // A hive whose node carries data, served by a hive store, written again through the writer.
  auto root = MakeNode(u"tui-Grid", 1, u"g");
  root->Append(MakeNode(u"Child", 2, u"c"))->SetAttribute(u"a", u"b");
  std::vector<uint8_t> first = BuildImage({root});
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(first.data(), first.size()));
  // The node is made straight from the record, so the store never has to be registered with the
  // repository.
  Ref<NodeId> node = NodeId_Hive::Create(hive.Get(), hive->GetImage().GetRoot(0));
  Ref<HiveWriter> writer(DT_NEW HiveWriter());
  ASSERT_TRUE(writer->AddRoot(node.Get(), true));
  Ref<Buffer> out(DT_NEW Buffer());
  ASSERT_TRUE(writer->Build(*out, true));
  // A node read from a hive is not compiled again: its (empty) data stays, so the image is the same.
  EXPECT_EQ(Bytes(*out), first);
}

}  // namespace
