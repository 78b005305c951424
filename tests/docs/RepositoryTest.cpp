// The repository manager and the XML store.
#include <gtest/gtest.h>

#include <map>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// These identities also stand spelled out in the XML texts below (the 1111... root, the 2222...
// form, the 3333... button), so a change here has to be made there as well.
const char16_t kG1[] = u"11111111111111111111111111111111";
const char16_t kG2[] = u"22222222222222222222222222222222";
const char16_t kG3[] = u"33333333333333333333333333333333";

// A read-only store of free nodes standing in for a hive.
class FakeStore final : public StoreRoot {
public:
  // Lookups walk the nodes in the order of Add and answer with the first match; null means this
  // store holds none, which lets the manager's lookups be tested across several stores.
  DT_OBJECT(FakeStore, StoreRoot)

public:
  // The type becomes the element's name and the GUID stays as text in its attribute, so FindById
  // has to parse it again for each node it compares.
  void Add(const char16_t* type, const char16_t* name, const char16_t* guid) {
    Ref<Node> n = Node::Create(type);
    n->SetString(u"Name", name);
    n->SetString(u"GUID", guid);
    nodes_.push_back(n);
  }
  Ref<NodeId> FindById(const NodeGuid& id) override {
    // Comparing parsed identities rather than texts makes the spelling of the stored GUID
    // irrelevant.
    for (auto& n : nodes_)
      if (ParseNodeGuid(n->GetString(u"GUID", u"")) == id) return NodeId_XML::Create(n.Get());
    return nullptr;
  }
  // Name and type both match without regard to case, and an empty type matches any node. The type
  // is compared as a whole, so "Form" would not find a "ui-Form".
  Ref<NodeId> FindByName(const String& name, const String& type) override {
    for (auto& n : nodes_)
      if (n->GetString(u"Name", u"").EqualsNoCase(name) && (type.IsEmpty() || n->GetName().EqualsNoCase(type)))
        return NodeId_XML::Create(n.Get());
    return nullptr;
  }
  // The nodes have no parent, so each one counts as a root and the first of the wanted type
  // answers.
  Ref<NodeId> FindRoot(const String& type) override {
    for (auto& n : nodes_)
      if (n->GetName().EqualsNoCase(type)) return NodeId_XML::Create(n.Get());
    return nullptr;
  }

private:
  // Holds the nodes alive for the handles made from them; the order here decides which of two
  // matching nodes is found.
  std::vector<Ref<Node>> nodes_;
};

// The repository and the last error are shared by the whole process, so each test runs between
// Init and Term with the error cleared on both sides. A test that needs an empty store halfway
// calls Term and Init itself and must then register its extra stores again.
class RepositoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Status::ClearError();
    Repository::Init();
  }
  // The type resolver survives Term and Init, as ResolveTypesCorrectsOrDropsNodes relies on for
  // its second add. It is therefore put back to an empty one here, or it would stay in force for
  // later tests.
  void TearDown() override {
    StoreRoot_XML::SetTypeResolver(NodeTypeResolver());
    Repository::Term();
    Status::ClearError();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value: a text that does
  // not parse fails the test, but the document is still returned and the test goes on.
  static Ref<Document> Parse(const char* text) {
    Ref<Document> doc = Document::Create();
    EXPECT_TRUE(doc->ParseBytes(text, strlen(text)));
    return doc;
  }
  static std::string Guid(NodeId* n) { return Utf8(n->GetAttribute(u"GUID", u"")); }
};

TEST_F(RepositoryTest, StoresRegisterOnceByNameAndAnswerInOrder) {
  Ref<FakeStore> hive(DT_NEW FakeStore());
  hive->Add(u"ui-Form", u"Shared", kG1);
  hive->Add(u"ui-Form", u"OnlyInHive", kG2);
  Repository::RegisterStore(hive.Get(), u"Hive_BoundDef");
  Ref<FakeStore> second(DT_NEW FakeStore());
  // Init has already registered the XML store, and names compare without case, so "xml" collides
  // with "Xml".
  Repository::RegisterStore(second.Get(), u"xml");  // name taken: ignored
  EXPECT_EQ(Repository::FindStore(u"Xml")->GetClassName(), std::u16string_view(u"StoreRoot_XML"));
  EXPECT_EQ(Repository::FindStore(u"hive_bounddef").Get(), hive.Get());

  // The XML store, registered first, wins for an identity both hold.
  Ref<Document> doc = Parse("<app-Application Name=\"Shared\" GUID=\"11111111111111111111111111111111\"/>");
  uint32_t result = 0;
  // The identity is held by the hive: without modify the root is refused ...
  EXPECT_FALSE(Repository::AddXmlDocument(doc.Get(), AddCreate, &result, nullptr));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_GUID_CREATE_DENIED");
  // ... with modify it is renumbered.
  Ref<NodeId> root = Repository::AddXmlDocument(doc.Get(), 7, &result, nullptr);
  ASSERT_TRUE(root);
  // Both bits are set: the root is new in the store, and its held identity was replaced.
  EXPECT_EQ(result, AddResultAdded | AddResultChanged);
  EXPECT_NE(Guid(root.Get()), "11111111111111111111111111111111");
  // The application took another identity, so this one still leads to the hive's form.
  EXPECT_EQ(Utf8(Repository::FindById(ParseNodeGuid(kG1))->GetType()), "ui-Form");

  // Name lookups: first store first; an empty type matches any type.
  EXPECT_EQ(Utf8(Repository::FindByName(u"Shared", u"")->GetType()), "app-Application");
  // The XML store holds a "Shared" too, but of type app-Application; the type makes the search
  // pass it by and reach the hive.
  EXPECT_EQ(Utf8(Repository::FindByName(u"Shared", u"ui-Form")->GetType()), "ui-Form");
  EXPECT_TRUE(Repository::FindByName(u"OnlyInHive", u""));
  EXPECT_FALSE(Repository::FindByName(u"Nobody", u""));
  EXPECT_EQ(Utf8(Repository::FindRoot(u"APP-APPLICATION")->GetType()), "app-Application");
  // The caller's document is never changed.
  EXPECT_EQ(Utf8(doc->GetRoot()->GetString(u"GUID", u"")), "11111111111111111111111111111111");
}

TEST_F(RepositoryTest, EmptyObjectsAnswerEmpty) {
  Ref<NodeId> e = Repository::GetEmptyNodeId();
  EXPECT_TRUE(e->IsKindOf(u"EmptyNodeId"));
  EXPECT_TRUE(e->GetGuid().IsNull());
  EXPECT_TRUE(e->GetAttributes()->IsEmptySet());
  EXPECT_EQ(e->FindText(u"x", 0, 0), -1);
  EXPECT_FALSE(e->GetParent());
  // An empty answer is still an iterator object, so GetCurrent can be called on it without a check
  // and gives null.
  EXPECT_FALSE(e->GetChildren(u"", -1)->GetCurrent());
  // Starts as an integer so that the check below proves the call resets the value for a missing
  // attribute instead of leaving it alone.
  Var v = Var::VarFromInt32(3);
  e->GetAttributeValue(u"x", v);
  EXPECT_EQ(v.GetType(), VarTypeUninit);
  Ref<AttributeSet> s = Repository::GetEmptyAttributeSet();
  EXPECT_EQ(Utf8(s->GetString(u"a", u"dflt")), "dflt");
  EXPECT_EQ(s->GetInt32(u"a", 7), 7);
  EXPECT_EQ(s->GetAt(0), nullptr);
}

// One row of AddFlagsTable. The result is compared only when the add succeeds; for refused rows
// its 0 is not looked at.
struct AddCase {
  const char* what;
  const char* xml;
  // In these rows 1 allows new identities, 4 allows the nodes to be modified and 8 only indexes
  // them; 5 is thus create with modify, and 9 create with index only.
  uint32_t flags;
  bool added;
  // 1 stands for added and 2 for changed, so 3 means a node was added and given an identity on the
  // way.
  uint32_t result;
};

TEST_F(RepositoryTest, AddFlagsTable) {
  const AddCase cases[] = {
      {"missing GUID, no modify", "<a/>", 1, false, 0},
      {"missing GUID, modify", "<a/>", 5, true, 3},
      {"new identity without create", "<a GUID=\"33333333333333333333333333333333\"/>", 4, false, 0},
      {"new identity with create", "<a GUID=\"33333333333333333333333333333333\"/>", 1, true, 1},
      {"index only", "<a GUID=\"33333333333333333333333333333333\"/>", 9, true, 0},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Several rows use the same GUID. Without a fresh repository the "index only" row would meet
    // the identity that the row before it registered.
    Repository::Term();
    Repository::Init();
    Ref<Document> doc = Parse(c.xml);
    // No row expects 99, so the 0 of the "index only" row can only come from the call itself.
    uint32_t result = 99;
    Ref<NodeId> root = Repository::AddXmlDocument(doc.Get(), c.flags, &result, nullptr);
    EXPECT_EQ(bool(root), c.added);
    if (c.added) {
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(Guid(root.Get()).size(), 32u);
      // Holds for the "index only" row as well: nothing is reported as added, yet the node can be
      // found by its identity.
      EXPECT_TRUE(Repository::FindById(root->GetGuid()));
    } else {
      EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_GUID_CREATE_DENIED");
      EXPECT_FALSE(Repository::FindRoot(u"a"));
    }
    Status::ClearError();
  }
}

// The button has no GUID on purpose: an add has to create one, so it needs the modify flag and
// reports changed (3) even when the other identities are free.
const char kApp[] =
    "<app-Application Name=\"App\" GUID=\"11111111111111111111111111111111\">"
    "<ui-Form Name=\"F1\" GUID=\"22222222222222222222222222222222\"><ui-PushButton Name=\"B\"/></ui-Form>"
    "</app-Application>";

TEST_F(RepositoryTest, SecondCopyOfADocumentIsRenumberedOrSkipped) {
  Ref<Document> doc = Parse(kApp);
  uint32_t result = 0;
  LogLines log;
  Ref<NodeId> first = Repository::AddXmlDocument(doc.Get(), 7 | AddLog, &result, &log);
  ASSERT_TRUE(first);
  EXPECT_EQ(result, 3u);  // the button had no identity
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "Created new ID for 'ui-PushButton/B' node ");

  // 0x87 is 7 with 0x80 on top, which skips duplicates. The root's identity is already held, so
  // the call answers with a handle to the first tree's root, and the result is 0 as nothing was
  // added.
  Ref<NodeId> skipped = Repository::AddXmlDocument(doc.Get(), 0x87, &result, nullptr);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->GetGuid(), first->GetGuid());
  EXPECT_EQ(result, 0u);

  LogLines log2;
  // Without 0x80 the same document is added once more: the held identities of the application and
  // the form are replaced and the button gets a new one, hence 3 again.
  Ref<NodeId> second = Repository::AddXmlDocument(doc.Get(), 7 | AddLog, &result, &log2);
  ASSERT_TRUE(second);
  EXPECT_EQ(result, 3u);
  EXPECT_NE(second->GetGuid(), first->GetGuid());
  ASSERT_GE(log2.Lines().size(), 2u);
  EXPECT_EQ(log2.Lines()[1], "ID for 'app-Application/App' already used by 'app-Application/App', created replacement ID");
  // Two independent trees, each findable by its identities.
  Ref<NodeId> form1 = first->GetFirstChild();
  Ref<NodeId> form2 = second->GetFirstChild();
  EXPECT_NE(form1->GetGuid(), form2->GetGuid());
  EXPECT_EQ(Utf8(Repository::FindById(form2->GetGuid())->GetType()), "ui-Form");
  // A name lookup through a handle stays inside its subtree.
  Ref<NodeId> b2 = second->FindByName(u"B", u"");
  ASSERT_TRUE(b2);
  EXPECT_EQ(b2->GetParent()->GetGuid(), form2->GetGuid());
  EXPECT_EQ(Repository::FindByName(u"B", u"")->GetParent()->GetGuid(), form1->GetGuid());
}

// A node whose identity another store holds: skipped with its whole subtree
// (its later siblings still indexed), or renumbered with its subtree indexed.
TEST_F(RepositoryTest, AHeldIdentityInsideATreeIsSkippedOrRenumbered) {
  Ref<FakeStore> hive(DT_NEW FakeStore());
  hive->Add(u"ui-Form", u"Elsewhere", kG2);
  Repository::RegisterStore(hive.Get(), u"Hive_BoundDef");
  const char xml[] =
      "<app-Application Name=\"App\" GUID=\"11111111111111111111111111111111\">"
      "<ui-Form Name=\"X\" GUID=\"22222222222222222222222222222222\">"
      "<ui-PushButton Name=\"Y\" GUID=\"33333333333333333333333333333333\"/></ui-Form>"
      "<ui-Form Name=\"Z\" GUID=\"44444444444444444444444444444444\"/>"
      "</app-Application>";
  // The XML store is asked directly in this test, because the manager's lookups would go on to the
  // hive and could hide what the XML store lacks.
  StoreRoot_XML* store = StoreRoot_XML::Get();
  ASSERT_TRUE(store);

  uint32_t result = 0;
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(xml).Get(), AddCreate | AddSkipDuplicates, &result, nullptr);
  ASSERT_TRUE(root);
  // Only added: the nodes that were taken in kept their identities, and leaving out X does not
  // count as a change.
  EXPECT_EQ(result, 1u);
  EXPECT_FALSE(store->FindByName(u"X", u""));
  EXPECT_FALSE(store->FindByName(u"Y", u""));
  // Y's own identity is free, but Y lies below the skipped X and so is not indexed either.
  EXPECT_FALSE(store->FindById(ParseNodeGuid(kG3)));
  EXPECT_TRUE(store->FindByName(u"Z", u""));
  EXPECT_EQ(Utf8(Repository::FindById(ParseNodeGuid(kG2))->GetAttribute(u"Name", u"")), "Elsewhere");

  Repository::Term();
  Repository::Init();
  Repository::RegisterStore(hive.Get(), u"Hive_BoundDef");
  // The pointer fetched before Term belongs to the repository that has ended, so it has to be
  // fetched again.
  store = StoreRoot_XML::Get();
  root = Repository::AddXmlDocument(Parse(xml).Get(), AddCreate | AddModify, &result, nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ(result, 3u);
  Ref<NodeId> x = store->FindByName(u"X", u"");
  ASSERT_TRUE(x);
  EXPECT_NE(x->GetGuid(), ParseNodeGuid(kG2));
  EXPECT_TRUE(store->FindByName(u"Y", u""));
  // Only the held identity is replaced; Y below it keeps its own, which nobody else holds.
  EXPECT_TRUE(store->FindById(ParseNodeGuid(kG3)));
  EXPECT_TRUE(store->FindByName(u"Z", u""));
}

TEST_F(RepositoryTest, HandlesAreNewObjectsWithEqualIdentities) {
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(kApp).Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  Ref<NodeId> a = root->GetFirstChild(), b = root->GetFirstChild();
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->GetGuid(), b->GetGuid());
  // The search for a root begins at the node itself and goes up: the form answers for "ui-form",
  // its parent for "app-Application".
  EXPECT_EQ(a->FindRoot(u"ui-form")->GetGuid(), a->GetGuid());
  EXPECT_EQ(a->FindRoot(u"app-Application")->GetGuid(), root->GetGuid());
  // Depth 0 gives direct children only, here the one form. Depth -1 goes through the whole
  // subtree, which is how the button, a grandchild, is found from the root.
  Ref<NodeIdIterator> kids = root->GetChildren(u"", 0);
  EXPECT_EQ(kids->GetCount(), 1);
  Ref<NodeIdIterator> buttons = root->GetChildren(u"ui-PushButton", -1);
  ASSERT_EQ(buttons->GetCount(), 1);
  EXPECT_EQ(Utf8(buttons->GetCurrent()->GetType()), "ui-PushButton");
  buttons->MoveNext();
  EXPECT_FALSE(buttons->GetCurrent());
  // Moving on past the end stays at the end, and Reset goes back to the first node.
  buttons->MoveNext();
  EXPECT_FALSE(buttons->GetCurrent());
  buttons->Reset();
  EXPECT_TRUE(buttons->GetCurrent());
}

TEST_F(RepositoryTest, RemoveUnindexesTheSubtree) {
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(kApp).Get(), 7, nullptr, nullptr);
  Ref<NodeId> form = Repository::FindByName(u"F1", u"");
  ASSERT_TRUE(form);
  // Takes the button out of the indexes along with its form, though only the form's handle was
  // asked; the root's handle stays usable and sees no child any more.
  form->Remove();
  EXPECT_FALSE(Repository::FindByName(u"F1", u""));
  EXPECT_FALSE(Repository::FindByName(u"B", u""));
  EXPECT_FALSE(Repository::FindById(ParseNodeGuid(kG2)));
  EXPECT_FALSE(root->GetFirstChild());
  root->Remove();
  EXPECT_FALSE(Repository::FindRoot(u"app-Application"));
}

TEST_F(RepositoryTest, NameIndexFollowsMarkedNameAttributesOnly) {
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(kApp).Get(), 7, nullptr, nullptr);
  Ref<AttributeSet> form = Repository::FindByName(u"F1", u"")->GetAttributes();
  // A Name that came from parsing is not marked: the index does not follow.
  form->SetString(u"Name", u"F2");
  EXPECT_FALSE(Repository::FindByName(u"F2", u""));
  // The index still answers under the old name although the attribute now reads F2.
  EXPECT_TRUE(Repository::FindByName(u"F1", u""));
  // A Name set through SetString on a stored element moves it in the index.
  Ref<AttributeSet> button = Repository::FindByName(u"B", u"")->GetAttributes();
  // Drops the parsed attribute so that the next SetString creates a new one, which is marked.
  // Setting the value without this would behave as for the form above. The lower-case "name"
  // counts as the same attribute.
  button->Remove(u"Name");
  button->SetString(u"name", u"B2");
  button->SetString(u"name", u"B3");
  EXPECT_FALSE(Repository::FindByName(u"B2", u""));
  EXPECT_EQ(Utf8(Repository::FindByName(u"B3", u"")->GetType()), "ui-PushButton");
}

// Several nodes under one Name are found in registration order; removing
// one leaves the others findable in the same order.
TEST_F(RepositoryTest, SharedNamesAnswerInRegistrationOrderAcrossRemovals) {
  Ref<NodeId> root = Repository::AddXmlDocument(
      Parse("<app-Application GUID=\"11111111111111111111111111111111\">"
            "<ui-Form Name=\"X\" Caption=\"1\"/><ui-Edit Name=\"x\" Caption=\"2\"/>"
            "<ui-Form Name=\"X\" Caption=\"3\"/><ui-Edit Name=\"X\" Caption=\"4\"/></app-Application>")
          .Get(),
      7, nullptr, nullptr);
  ASSERT_TRUE(root);
  // The Caption tells which of the nodes with the same Name answered; "none" stands for no match.
  auto caption = [](const char16_t* type) {
    Ref<NodeId> n = Repository::FindByName(u"X", type);
    return n ? Utf8(n->GetAttribute(u"Caption", u"")) : std::string("none");
  };
  EXPECT_EQ(caption(u""), "1");
  EXPECT_EQ(caption(u"ui-Edit"), "2");
  // Removes caption 1. The next in order is 2, an Edit whose name is a lower-case "x", while the
  // next form is 3; the later removals take out 3, then 2, then 4.
  Repository::FindByName(u"X", u"")->Remove();
  EXPECT_EQ(caption(u""), "2");
  EXPECT_EQ(caption(u"ui-Form"), "3");
  Repository::FindByName(u"X", u"ui-Form")->Remove();
  EXPECT_EQ(caption(u"ui-Form"), "none");
  EXPECT_EQ(caption(u"ui-Edit"), "2");
  Repository::FindByName(u"X", u"")->Remove();
  EXPECT_EQ(caption(u""), "4");
  Repository::FindByName(u"X", u"")->Remove();
  EXPECT_EQ(caption(u""), "none");
}

TEST_F(RepositoryTest, AddXmlNodeInsertsUnderAParent) {
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(kApp).Get(), 7, nullptr, nullptr);
  Ref<Node> extra = Node::Create(u"ui-Form");
  extra->SetString(u"Name", u"F9");
  uint32_t result = 0;
  Ref<NodeId> first = root->GetFirstChild();
  // Flags 5 let the store create the identity that the new element lacks. The node passed after
  // the parent is the sibling to insert before, so F9 becomes the first child.
  Ref<NodeId> added = Repository::AddXmlNode(extra.Get(), 5, &result, root.Get(), first.Get(), nullptr);
  ASSERT_TRUE(added);
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(Utf8(root->GetFirstChild()->GetAttribute(u"Name", u"")), "F9");
  EXPECT_TRUE(Repository::FindById(added->GetGuid()));
  EXPECT_EQ(extra->Parent(), nullptr);  // the store took a copy
}

TEST_F(RepositoryTest, FailedAddXmlNodeStopsWithoutInserting) {
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(kApp).Get(), 7, nullptr, nullptr);
  struct Case {
    const char* what;
    const char16_t* guid;  // null: none
  };
  // Both rows fail for want of the modify flag, as the add is made with 1 only: the first would
  // need a new identity, the second a replacement for the one that F1 holds.
  const Case cases[] = {{"identity missing", nullptr}, {"identity held by another node", kG2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Node> extra = Node::Create(u"ui-Form");
    extra->SetString(u"Name", u"Extra");
    if (c.guid) extra->SetString(u"GUID", c.guid);
    uint32_t result = 0;
    EXPECT_FALSE(Repository::AddXmlNode(extra.Get(), 1, &result, root.Get(), nullptr, nullptr));
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_GUID_CREATE_DENIED");
    EXPECT_EQ(result, 0u);
    // The one child is F1, so the refused element was not left in the tree; the lookups after it
    // check the same for the indexes.
    EXPECT_EQ(root->GetChildren(u"", 0)->GetCount(), 1);
    EXPECT_FALSE(Repository::FindByName(u"Extra", u""));
    EXPECT_EQ(Utf8(Repository::FindById(ParseNodeGuid(kG2))->GetAttribute(u"Name", u"")), "F1");
    // Otherwise the next row could pass on the error this one left behind.
    Status::ClearError();
  }
}

// --- Type checks through the resolver seam ------------------------------------

bool FakeLookup(void*, const String& type, String& qualified) {
  // The keys are lower case because the type asked for is lowered before the search; the values
  // carry the spelling that the store should correct to.
  static const std::map<std::string, std::string> known = {
      {"app-application", "app-Application"}, {"ui-form", "ui-Form"}, {"ui-pushbutton", "ui-PushButton"}};
  std::string t = Utf8(type);
  for (char& ch : t) ch = char(tolower(ch));
  auto it = known.find(t);
  if (it == known.end()) {
    // Found only through the text after the last "-".
    size_t dash = t.rfind('-');
    // "my-Form" is lowered to "my-form", and its "form" after the dash leads to ui-Form;
    // "ui-Gadget" gives "gadget" and stays unknown. The npos check matters: npos + 1 wraps to 0,
    // so a plain "form" would otherwise match as well.
    if (dash != std::string::npos && t.substr(dash + 1) == "form") it = known.find("ui-form");
  }
  if (it == known.end()) return false;
  // Written only on success; for an unknown type the caller's string is left as it was.
  qualified = String::FromUtf8(it->second.c_str());
  return true;
}

TEST_F(RepositoryTest, ResolveTypesCorrectsOrDropsNodes) {
  NodeTypeResolver r;
  r.lookup = FakeLookup;
  StoreRoot_XML::SetTypeResolver(r);
  const char xml[] =
      "<app-Application Name=\"A\" GUID=\"11111111111111111111111111111111\">"
      "<ui-form Name=\"F\"/><my-Form Name=\"G\"/><ui-Gadget Name=\"X\"/><ui-PushButton Name=\"P\"/>"
      "<TypeLib><whatever/></TypeLib></app-Application>";
  LogLines log;
  uint32_t result = 0;
  // 0x67 differs from the 0x47 used further down by the bit 0x20, and here a log is passed. With
  // these an unknown type costs only its own node instead of the whole add.
  Ref<NodeId> root = Repository::AddXmlDocument(Parse(xml).Get(), 0x67, &result, &log);
  ASSERT_TRUE(root) << Utf8(Status::GetErrorText());
  EXPECT_EQ(result, 3u);
  std::vector<std::string> types;
  for (Ref<NodeId> c = root->GetFirstChild(); c; c = c->GetNextSibling()) types.push_back(Utf8(c->GetType()));
  // The first two types are corrected and ui-Gadget is gone. TypeLib stays with its content
  // unchecked, although FakeLookup knows neither it nor "whatever".
  EXPECT_EQ(types, (std::vector<std::string>{"ui-Form", "ui-Form", "ui-PushButton", "TypeLib"}));
  std::vector<std::string> lines = log.Lines();
  // Searches the whole log, so that the order of the lines and further messages, such as those for
  // new identities, do not matter.
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("Case incorrect for 'ui-form', assuming 'ui-Form'."));
  EXPECT_TRUE(has("Fully qualified type not found for 'my-Form', assuming 'ui-Form'."));
  EXPECT_TRUE(has("Unable to locate type information for component 'ui-Gadget', node has been removed."));
  EXPECT_FALSE(Repository::FindByName(u"X", u""));

  // Without a log the unknown type fails the whole add.
  Repository::Term();
  Repository::Init();
  EXPECT_FALSE(Repository::AddXmlDocument(Parse(xml).Get(), 0x47, &result, nullptr));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_UNKNOWN_TYPE");
  EXPECT_FALSE(Repository::FindRoot(u"app-Application"));
  // F comes before the unknown type in the document, so this shows that nodes already passed are
  // not left in the index when the add fails.
  EXPECT_FALSE(Repository::FindByName(u"F", u""));
}

TEST_F(RepositoryTest, WriteXmlOfAFreeNodeStartsWithTheDeclaration) {
  Ref<Node> free = Node::Create(u"x");
  // A handle can be made for a node that is in no store and no document; writing it still gives a
  // complete document with its declaration.
  Ref<NodeId> h = NodeId_XML::Create(free.Get());
  MemOutput out;
  h->WriteXml(out);
  EXPECT_EQ(out.Bytes(), "<?xml version=\"1.0\"?>\r\n<x/>\r\n");
}

}  // namespace

namespace {

// Runs without the fixture, so it calls Init and Term itself.
TEST(RepositoryErrors, ApplicationErrorNodesOverrideTheBuiltInList) {
  Repository::Init();
  const char xml[] =
      "<ErrorList GUID=\"44444444444444444444444444444444\">"
      "<Error Name=\"DT_ERR_INVALID_ARG\" Lang=\"ENU\">Own text {x=%d}</Error></ErrorList>";
  // Taken while no error node is loaded, to compare with the text after Term.
  std::string before = FormatErrorMessage(u"DT_ERR_INVALID_ARG", {{u"x", 5}}).ToUtf8().GetChars();
  Ref<Document> doc = Document::Create();
  // The size of the array counts the closing NUL, which is not part of the document.
  ASSERT_TRUE(doc->ParseBytes(xml, sizeof xml - 1));
  ASSERT_TRUE(Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr));
  // The placeholder {x=%d} is filled with the value passed for x, which turns "Own text {x=%d}"
  // into "Own text 5".
  EXPECT_EQ(std::string(FormatErrorMessage(u"DT_ERR_INVALID_ARG", {{u"x", 5}}).ToUtf8().GetChars()), "Own text 5");
  // Ends the store that holds the error nodes, after which the built-in text answers again;
  // formatting a message does not need a running repository.
  Repository::Term();
  EXPECT_EQ(std::string(FormatErrorMessage(u"DT_ERR_INVALID_ARG", {{u"x", 5}}).ToUtf8().GetChars()), before);
}

}  // namespace

