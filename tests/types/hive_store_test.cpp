// The hive store serving the repository, and rep-Id objects over its nodes.
#include <gtest/gtest.h>

#include <fstream>

#include "core/DT_Status.h"
#include "repository/DT_RepId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"
#include "system/DT_Path.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
#include "HiveTestUtil.h"

namespace {

// The std::string copies the characters before the temporary UTF-8 string is destroyed at the end
// of the statement.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// app-Application "App" (instance 2) > [ui-Form "frmMain" (Width, enabled, title) > ui-Grid "grid", ui-Form "frmOther"]
std::vector<uint8_t> AppImage() {
  auto app = HiveTreeNode::Create(u"app-Application", MakeKey(1, 2));
  app->SetAttribute(u"Name", u"App");
  auto form = app->Append(MakeNode(u"ui-Form", 2, u"frmMain"));
  // The order of these three attributes matters: the tests below address them by index, with title
  // as the third pair.
  form->SetAttribute(u"Width", u"120px");
  form->SetAttribute(u"enabled", u"yes");
  form->SetAttribute(u"title", u"Main \u00e9");
  // 27 characters, with "Some" at 0 and "some" at 18; the FindText checks depend on these
  // positions and on the difference in case.
  form->SetText(u"Some Script Text, some more");
  form->Append(MakeNode(u"ui-Grid", 3, u"grid"));
  app->Append(MakeNode(u"ui-Form", 4, u"frmOther"));
  return BuildImage({app});
}

// Runs each test against a repository that holds the stores from RegisterHiveStores plus the
// AppImage hive under the name "test-hive". Type information is not started here; a test that
// needs it calls InitTypeInfo itself.
class HiveStore : public ::testing::Test {
protected:
  void SetUp() override {
    Repository::Init();
    RegisterHiveStores(nullptr, 0);
    image = AppImage();
    hive = DT_NEW HiveHeader();
    ASSERT_TRUE(hive->Attach(image.data(), image.size()));
    Repository::RegisterStore(DT_NEW StoreRoot_Hive(hive.Get()), u"test-hive");
    // Some tests check the status after a refused write, so an error left over from the set-up
    // must not be mistaken for theirs.
    Status::ClearError();
  }
  void TearDown() override {
    // Runs for tests that never started type information too, and comes before the repository
    // ends, the reverse of the order in which they start.
    TermTypeInfo();
    Repository::Term();
  }
  // The instance is part of the key and defaults to 0, so the application node is reached only as
  // Node(1, 2).
  Ref<NodeId> Node(uint8_t id, uint32_t instance = 0) { return Repository::FindById(GuidFromHiveKey(MakeKey(id, instance))); }
  // Declared before hive: members are destroyed in reverse order, so the header goes before the
  // bytes it was attached to.
  std::vector<uint8_t> image;
  Ref<HiveHeader> hive;
};

TEST_F(HiveStore, RepositoryLookupsReachHiveNodes) {
  // Names compare without regard to case, and an empty type accepts any element.
  Ref<NodeId> form = Repository::FindByName(u"FRMMAIN", u"");
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->IsKindOf(u"NodeId_Hive"));
  EXPECT_EQ(Utf8(form->GetType()), "ui-Form");
  EXPECT_FALSE(form->IsWritable());
  EXPECT_TRUE(Repository::FindRoot(u"APP-application"));
  // A given type has to match as well: frmMain exists, but it is a ui-Form.
  EXPECT_FALSE(Repository::FindByName(u"frmMain", u"ui-Grid"));
  // An empty name finds nothing; it does not act as a wildcard the way an empty type does.
  EXPECT_FALSE(Repository::FindByName(u"", u""));
  ASSERT_TRUE(Node(1, 2));
  EXPECT_FALSE(Node(1, 0));
  EXPECT_EQ(Utf8(form->FindRoot(u"app-application")->GetType()), "app-Application");
  // The search for a root starts at the node itself, so a form asked for "ui-Form" answers itself
  // rather than something above it.
  EXPECT_EQ(Utf8(form->FindRoot(u"ui-Form")->GetGuid().ToString()), Utf8(form->GetGuid().ToString()));
  // The grid is a grandchild of the application, so a search by name goes deeper than the direct
  // children.
  EXPECT_TRUE(form->GetParent()->FindByName(u"grid", u"ui-grid"));
  EXPECT_FALSE(Node(4)->FindByName(u"grid", u""));  // not inside frmOther
  EXPECT_TRUE(Node(1, 2)->IsFirst() && Node(2)->IsFirst() && !Node(2)->IsLast() && Node(4)->IsLast());
}

TEST_F(HiveStore, AttributesReadFromTheImage) {
  Ref<NodeId> app = Node(1, 2), form = Node(2);
  String guid = app->GetAttribute(u"guid", u"");
  EXPECT_EQ(Utf8(guid), Utf8(GuidFromHiveKey(MakeKey(1, 2)).ToString()));
  // The text of a guid is 32 digits, followed by a colon and the instance only when that is not 0.
  // The form below has instance 0 and stops at 32.
  EXPECT_EQ(Utf8(guid).substr(32), ":2");
  EXPECT_EQ(Utf8(form->GetAttribute(u"GUID", u"")).size(), 32u);
  EXPECT_EQ(Utf8(form->GetAttribute(u"name", u"x")), "frmMain");
  EXPECT_EQ(Utf8(Node(3)->GetAttribute(u"missing", u"dflt")), "dflt");

  Ref<AttributeSet> set = form->GetAttributes();
  EXPECT_EQ(set->GetCount(), 5);  // Name, GUID and three pairs
  // Name and GUID take the first two places, so the pair with index i in the record is found at i
  // + 2: Width is pair 0 and sits at 2.
  EXPECT_EQ(Utf8(set->GetAt(0)->GetName()), "Name");
  EXPECT_EQ(Utf8(set->GetAt(1)->GetName()), "GUID");
  EXPECT_EQ(Utf8(set->GetAt(2)->GetValueString()), "120px");
  EXPECT_EQ(set->GetAt(5), nullptr);
  EXPECT_EQ(set->GetAt(-1), nullptr);
  // The two leading entries can be listed by index, but Has does not report them; it answers for
  // the stored pairs, ignoring case.
  EXPECT_FALSE(set->Has(u"GUID"));
  EXPECT_FALSE(set->Has(u"Name"));
  EXPECT_TRUE(set->Has(u"WIDTH"));
  // Reading a number takes the leading digits and drops the unit, so "120px" gives 120. The
  // default is used only when the attribute is missing.
  EXPECT_EQ(set->GetInt32(u"width", -1), 120);
  EXPECT_EQ(set->GetInt32(u"nothing", -1), -1);
  EXPECT_TRUE(set->GetBool(u"enabled", false));
  // The attribute exists, so the default of true does not apply, and a text that is no boolean
  // word reads as false.
  EXPECT_FALSE(set->GetBool(u"title", true));
  Var value;
  set->GetValue(u"title", value);
  EXPECT_EQ(value.GetType(), VarTypeStringW);
  EXPECT_EQ(Utf8(value.GetStringW()), "Main \xc3\xa9");
  EXPECT_FALSE(set->IsEmptySet());

  // Writes are refused with an error and change nothing.
  set->SetString(u"Width", u"1");
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_HIVE_READ_ONLY");
  EXPECT_EQ(set->GetInt32(u"width", -1), 120);
  Status::ClearError();
  // The setter returns nothing, so a refusal can be seen only in the status and in the unchanged
  // type.
  form->SetType(u"ui-Grid");
  EXPECT_FALSE(Status::IsOK());
  EXPECT_EQ(Utf8(form->GetType()), "ui-Form");
  Status::ClearError();
}

TEST_F(HiveStore, BinaryItemsReadAsBlobs) {
  // Turn the value item of frmMain's "title" into a binary item of the same bytes.
  HiveImage view;
  ASSERT_EQ(view.Attach(image.data(), image.size()), HiveImage::Accepted);
  uint32_t record = view.FindById(MakeKey(2));
  // Index 2 counts the stored pairs alone: Width, enabled, title. The Name and GUID entries of the
  // attribute set are not part of this count.
  uint32_t item = view.GetAttrValue(record, 2);
  uint32_t units = U32At(image, item) >> 2;
  PutU32(image, item, ((2 * units) << 2) | 2);
  Ref<HiveHeader> patched(DT_NEW HiveHeader());
  ASSERT_TRUE(patched->Attach(image.data(), image.size()));
  // The record offset found before the patch is still valid, since only the item's first word
  // changed.
  Ref<NodeId> form = NodeId_Hive::Create(patched.Get(), record);
  Var value;
  form->GetAttributeValue(u"title", value);
  ASSERT_EQ(value.GetType(), VarTypeBlob);
  EXPECT_EQ(value.GetBlob()->GetUsedSize(), int32_t(2 * units));
  EXPECT_TRUE(form->GetAttribute(u"title", u"?").IsEmpty());  // as text a binary item is empty
  Var kept;
  kept.SetInt32(7);
  form->GetAttributeValue(u"nothing", kept);
  EXPECT_EQ(kept.GetInt32(), 7);  // no such attribute: left unchanged
}

TEST_F(HiveStore, ChildrenTextAndCompiledData) {
  // Depth 0 lists direct children and -1 lists all levels. The grid lies one level further down,
  // so below it is counted 0 times with the first and once with the second.
  Ref<NodeIdIterator> direct = Node(1, 2)->GetChildren(u"", 0);
  ASSERT_EQ(direct->GetCount(), 2);
  EXPECT_EQ(Utf8(direct->GetCurrent()->GetAttribute(u"Name", u"")), "frmMain");
  direct->MoveNext();
  EXPECT_EQ(Utf8(direct->GetCurrent()->GetAttribute(u"Name", u"")), "frmOther");
  EXPECT_EQ(Node(1, 2)->GetChildren(u"ui-grid", 0)->GetCount(), 0);
  EXPECT_EQ(Node(1, 2)->GetChildren(u"ui-grid", -1)->GetCount(), 1);
  EXPECT_EQ(Node(1, 2)->GetChildren(u"", -1)->GetCount(), 3);

  Ref<NodeId> form = Node(2);
  EXPECT_EQ(form->GetTextLength(), 27);
  EXPECT_EQ(form->FindText(u"some", 0, 0), 0);
  // The last argument chooses whether case counts: 0 ignores it, 1 does not. Starting at 1 passes
  // over the match at 0, so the next is at 18, while an exact "Some" has no further match.
  EXPECT_EQ(form->FindText(u"some", 1, 0), 18);
  EXPECT_EQ(form->FindText(u"Some", 1, 1), -1);
  EXPECT_EQ(form->FindText(u"some", 1, 1), 18);
  // A start equal to the text length is allowed and finds nothing, as does a search in a node
  // without text.
  EXPECT_EQ(form->FindText(u"x", 27, 0), -1);
  EXPECT_EQ(Node(3)->FindText(u"x", 0, 0), -1);
  // AppImage is built without hooks, so no node has data. The call still answers an object, with a
  // null pointer and size 0, so callers need not test the result itself for null.
  EXPECT_EQ(form->GetCompileData()->GetData(), nullptr);
  EXPECT_EQ(form->GetCompileData()->GetSize(), 0u);
  // A hive attached from memory has no file, so its documents are placed in the executable's
  // folder; the hive loaded from a file in the next test answers its own path.
  EXPECT_EQ(Utf8(form->GetDocumentPath()), Utf8(Path::ExeDirectory().GetString()));
}

TEST_F(HiveStore, HiveFilesRegisterOnceUnderTheirPath) {
  std::string path = ::testing::TempDir() + "store_test.hive";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before it
  // is loaded.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
  String name = String::FromUtf8(path.c_str());
  LoadApplicationHiveFile(name);
  Ref<StoreRoot> store = Repository::FindStore(name);
  ASSERT_TRUE(store);
  LoadApplicationHiveFile(name);
  // The path serves as the store's name, and loading it again keeps the first store instead of
  // replacing it, so nodes already handed out still belong to the registered store.
  EXPECT_EQ(Repository::FindStore(name).Get(), store.Get());
  EXPECT_EQ(Utf8(store->FindRoot(u"app-Application")->GetDocumentPath()), path);
  LoadApplicationHiveFile(String::FromUtf8((path + ".missing").c_str()));
  EXPECT_FALSE(Repository::FindStore(String::FromUtf8((path + ".missing").c_str())));
  Status::ClearError();
}

TEST_F(HiveStore, RepIdMembersThroughTypeInformation) {
  // Must come before the first GetInterfaceTI or property access by name below.
  ASSERT_TRUE(InitTypeInfo());
  Ref<NodeIdScript> grid(DT_NEW NodeIdScript(Node(3).Get()));
  EXPECT_EQ(Utf8(grid->GetPropertyString(u"type")), "ui-Grid");
  EXPECT_EQ(Utf8(grid->GetPropertyString(u"guid")), Utf8(GuidFromHiveKey(MakeKey(3)).ToString()));

  // Calls a member by way of its type information: look up the method by name, let Invoke sort the
  // text arguments into named and further ones, then let CallNative run it with those. The result
  // is a Var, which callers read as an object or a string.
  auto call = [&](NodeIdScript* on, const char16_t* method, std::vector<const char16_t*> args) {
    Ref<MethodTI> m = GetInterfaceTI(on)->FindMethod(method);
    EXPECT_TRUE(m);
    std::vector<Var> values(args.size());
    for (size_t i = 0; i < args.size(); ++i)
      values[i].SetStringW(args[i]);
    Var named, further, result;
    EXPECT_TRUE(m->Invoke(int32_t(args.size()), values.data(), named, further));
    m->CallNative(on, named, further, result);
    return result;
  };
  // The Ref has to stay in scope as long as app is used, because app is only a plain pointer to
  // the same object; main and form below work the same way.
  Ref<Object> root = call(grid.Get(), u"findRoot", {u"app-Application"}).GetObject();
  ASSERT_TRUE(root);
  auto* app = static_cast<NodeIdScript*>(root.Get());
  EXPECT_EQ(Utf8(app->GetPropertyString(u"type")), "app-Application");
  Ref<Object> main = call(app, u"findIdByName", {u"frmMain"}).GetObject();  // no type: any element name
  ASSERT_TRUE(main);
  auto* form = static_cast<NodeIdScript*>(main.Get());
  EXPECT_EQ(Utf8(form->GetPropertyString(u"text")), "Some Script Text, some more");
  EXPECT_EQ(Utf8(call(form, u"getValue", {u"width"}).GetStringW()), "120px");
  // A missing attribute reads as an empty string, so a script cannot tell it from an empty value
  // this way.
  EXPECT_EQ(Utf8(call(form, u"getValue", {u"missing"}).GetStringW()), "");
  // The temporary guid string lives until this whole statement ends, so the pointer passed to call
  // stays valid while the arguments are set.
  Ref<Object> byGuid = call(app, u"findIdByGUID", {GuidFromHiveKey(MakeKey(4)).ToString().GetWChars()}).GetObject();
  EXPECT_EQ(Utf8(static_cast<NodeIdScript*>(byGuid.Get())->GetPropertyString(u"guid")),
            Utf8(GuidFromHiveKey(MakeKey(4)).ToString()));

  // Navigation past the ends answers a rep-Id over no node, which stays usable.
  Var parent;
  ASSERT_TRUE(app->GetProperty(u"parent", parent));
  auto* none = static_cast<NodeIdScript*>(parent.GetObject().Get());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetNode(), nullptr);
  EXPECT_EQ(Utf8(none->GetPropertyString(u"type")), "");
  Var further;
  EXPECT_TRUE(none->GetProperty(u"childHead", further));
  EXPECT_TRUE(further.GetObject());

  // A hive node refuses a new type with an error, not a crash; the guid put changes the handle only.
  Var text;
  text.SetStringW(u"ui-Other");
  // SetProperty answers true because the property exists; the refusal itself is reported through
  // the status.
  EXPECT_TRUE(form->SetProperty(u"type", text));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_HIVE_READ_ONLY");
  EXPECT_EQ(Utf8(form->GetPropertyString(u"type")), "ui-Form");
  Status::ClearError();
  // The suffix ":3" is read as the instance. No node of AppImage has this key, yet the put
  // succeeds.
  text.SetStringW(GuidFromHiveKey(MakeKey(9)).ToString() + u":3");
  EXPECT_TRUE(form->SetProperty(u"guid", text));
  EXPECT_EQ(form->GetNode()->GetGuid().instance, 3u);
}

}  // namespace

namespace {

TEST(HiveStoreTypeInfo, TypeInformationStartsThroughTheRepository) {
  Repository::Init();
  RegisterHiveStores(nullptr, 0);
  ASSERT_TRUE(Repository::FindStore(u"hive_bounddef"));
  // The type library is found by its fixed guid, and the next check makes sure that its node
  // carries compiled data.
  Ref<NodeId> typeinfo = Repository::FindById(ParseNodeGuid(kRuntimeTypeInfoGuid));
  ASSERT_TRUE(typeinfo);
  EXPECT_GT(typeinfo->GetCompileData()->GetSize(), 0u);
  EXPECT_EQ(Utf8(typeinfo->GetDocumentPath()), Utf8(Path::ExeDirectory().GetString()));
  ASSERT_TRUE(InitTypeInfo());
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"xml-Document"));
  EXPECT_TRUE(Repository::FindRoot(u"ErrorList"));
  TermTypeInfo();
  Repository::Term();
}

}  // namespace

namespace {

TEST(HiveStoreTypeInfo, ObjectsAreCreatedFromNodes) {
  Repository::Init();
  RegisterHiveStores(nullptr, 0);
  auto app = HiveTreeNode::Create(u"app-Application", MakeKey(1));
  app->Append(MakeNode(u"xml-Node", 2, u"node"));
  // An element name that no type library entry describes, used below to see object creation fail
  // while node lookup still works.
  app->Append(MakeNode(u"ui-NotAType", 3, u"form"));
  std::vector<uint8_t> image = BuildImage({app});
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(image.data(), image.size()));
  Repository::RegisterStore(DT_NEW StoreRoot_Hive(hive.Get()), u"objects");
  ASSERT_TRUE(InitTypeInfo());

  Ref<NodeId> node = Repository::FindByName(u"node", u"");
  ASSERT_TRUE(node);
  EXPECT_EQ(Utf8(FindInterfaceTIForNode(node.Get())->GetFullName()), "xml-Node");
  Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->IsKindOf(u"Node"));
  EXPECT_FALSE(CreateInstanceFromNode(Repository::FindByName(u"form", u"").Get(), Var(), true));  // unknown type
  // The search starts from a sibling, so it has to go through the application that holds both
  // nodes. Name and type both ignore case.
  Ref<NodeId> form = FindNodeInApplication(node.Get(), u"FORM", u"ui-notatype");
  ASSERT_TRUE(form);
  EXPECT_EQ(Utf8(form->GetType()), "ui-NotAType");
  // The name alone is not enough: a node of another type is not returned.
  EXPECT_FALSE(FindNodeInApplication(node.Get(), u"form", u"xml-Node"));

  RegisterNodeObject(node.Get(), made.Get());
  EXPECT_EQ(FindNodeObject(node.Get()).Get(), made.Get());
  // After this the node has no object again, and the registration is gone before type information
  // and the repository end.
  UnregisterNodeObject(node.Get());
  EXPECT_FALSE(FindNodeObject(node.Get()));
  TermTypeInfo();
  Repository::Term();
}

}  // namespace
