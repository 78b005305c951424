// Tree links of XML nodes: insertion, removal, duplication and searches.
#include <gtest/gtest.h>

#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeSet.h"

namespace {

// Builds small trees, by hand or by parsing a text, then changes, copies or searches them and
// compares the links, names, counts and errors that result. ChildNames turns one level of children
// into a string, so a single comparison checks both membership and order. CheckLinks on the parent
// adds the tree's own consistency check after a change. Refused calls leave an error in Status,
// which outlives the call, so the tests that provoke one clear it.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Follows the forward links only, so a wrong PrevSibling or LastChild does not show in the result.
// Names are joined without a separator, and a node without children gives an empty string.
std::string ChildNames(const Node* n) {
  std::string out;
  for (const Node* c = n->FirstChild(); c; c = c->NextSibling()) out += Utf8(c->GetName());
  return out;
}

// A failed parse is recorded but does not stop the test, because EXPECT_TRUE goes on and the
// document is returned all the same.
Ref<Document> Parse(const char* text) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(text, strlen(text)));
  return doc;
}

TEST(Tree, AppendAndInsertBefore) {
  Ref<Node> p = Node::Create(u"p");
  Ref<Node> a = Node::Create(u"a"), b = Node::Create(u"b"), c = Node::Create(u"c");
  ASSERT_TRUE(p->InsertChild(a.Get(), nullptr, false));
  EXPECT_EQ(p->FirstChild(), a.Get());
  EXPECT_EQ(p->LastChild(), a.Get());
  ASSERT_TRUE(p->InsertChild(c.Get(), nullptr, false));
  EXPECT_EQ(a->NextSibling(), c.Get());
  EXPECT_EQ(c->PrevSibling(), a.Get());
  // The second argument names the sibling to insert in front of, where null appends: "ac" becomes
  // "abc".
  ASSERT_TRUE(p->InsertChild(b.Get(), c.Get(), false));
  Ref<Node> z = Node::Create(u"z");
  // Inserting before the first child must also move the parent's FirstChild, which an insertion in
  // the middle leaves alone.
  ASSERT_TRUE(p->InsertChild(z.Get(), a.Get(), false));
  EXPECT_EQ(ChildNames(p.Get()), "zabc");
  EXPECT_EQ(p->FirstChild(), z.Get());
  EXPECT_TRUE(z->IsFirst());
  EXPECT_TRUE(c->IsLast());
  EXPECT_EQ(b->Parent(), p.Get());
  EXPECT_TRUE(p->CheckLinks());
}

TEST(Tree, RemoveKeepsLinksAndFreesTheNodeForReuse) {
  Ref<Document> doc = Parse("<p><a/><b/><c/></p>");
  Node* p = doc->GetRoot();
  // The Ref keeps the node alive once its parent has let go of it, so its cleared links can be
  // read below.
  Ref<Node> b = p->FirstChild()->NextSibling();
  ASSERT_TRUE(p->RemoveChild(b.Get()));
  EXPECT_EQ(ChildNames(p), "ac");
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->NextSibling(), nullptr);
  EXPECT_EQ(b->PrevSibling(), nullptr);
  EXPECT_EQ(b->GetDocument(), nullptr);  // leaves its document, which it may outlive
  EXPECT_TRUE(p->CheckLinks());
  // A removed node can be inserted elsewhere.
  Node* a = p->FirstChild();
  ASSERT_TRUE(a->InsertChild(b.Get(), nullptr, false));
  EXPECT_EQ(b->Parent(), a);
  // Removing the only child leaves no children.
  ASSERT_TRUE(a->RemoveChild(b.Get()));
  EXPECT_EQ(a->FirstChild(), nullptr);
  EXPECT_EQ(a->LastChild(), nullptr);
}

TEST(Tree, InsertingANodeThatIsStillInATreeIsRefused) {
  Ref<Document> doc = Parse("<p><a/><b><only/></b></p>");
  Node* p = doc->GetRoot();
  Node* a = p->FirstChild();
  Node* b = a->NextSibling();
  Node* only = b->FirstChild();
  Ref<Node> other = Node::Create(u"other");
  struct Case {
    const char* what;
    Node* parent;
    Node* child;
  };
  // The rows differ in which link gives the node away. A check of siblings alone would miss
  // "only", which has just a parent, and the last two rows would close a cycle in the tree.
  const Case cases[] = {
      {"node with a sibling", other.Get(), a},
      {"only child (parent, no siblings)", other.Get(), only},
      {"the node itself", p, p},
      {"an ancestor into its descendant", only, p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's error, so the checks below can only see one set by this call.
    Status::ClearError();
    EXPECT_FALSE(c.parent->InsertChild(c.child, nullptr, true));
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_INVALID_ARG");
    EXPECT_NE(Utf8(Status::GetErrorText()).find("already part of another hierchy"), std::string::npos);
  }
  Status::ClearError();
  // A refusal must change neither side: the nodes stay where they were and the intended parent
  // gains nothing.
  EXPECT_EQ(ChildNames(p), "ab");
  EXPECT_EQ(ChildNames(b), "only");
  EXPECT_EQ(other->FirstChild(), nullptr);
  EXPECT_TRUE(p->CheckLinks());
}

TEST(Tree, InsertBeforeANodeOfAnotherParentIsRefused) {
  Ref<Node> p = Node::Create(u"p"), q = Node::Create(u"q");
  Ref<Node> x = Node::Create(u"x"), y = Node::Create(u"y");
  ASSERT_TRUE(q->InsertChild(x.Get(), nullptr, false));
  EXPECT_FALSE(p->InsertChild(y.Get(), x.Get(), false));
  Status::ClearError();
  EXPECT_EQ(p->FirstChild(), nullptr);
  EXPECT_EQ(y->Parent(), nullptr);
}

TEST(Tree, RemoveAllChildrenAndLongChainsRelease) {
  Ref<Node> p = Node::Create(u"p");
  std::vector<Ref<Node>> kept;
  for (int i = 0; i < 200000; ++i) {
    Ref<Node> c = Node::Create(u"c");
    ASSERT_TRUE(p->InsertChild(c.Get(), nullptr, false));
    // Keeps four nodes, those at 0, 50000, 100000 and 150000, so the first child and some from
    // inside the chain outlive the parent.
    if (i % 50000 == 0) kept.push_back(c);
  }
  p.Release();  // a long sibling chain is released without deep recursion
  // The kept nodes outlive the parent and most of their siblings, so links left in place would
  // point at freed nodes.
  for (const Ref<Node>& c : kept) {
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(c->NextSibling(), nullptr);
  }
}

TEST(Tree, DuplicateCopiesContentButNotPlace) {
  Ref<Document> doc = Parse("<r><a x=\"1\">t<b/><c/></a></r>");
  Node* a = doc->GetRoot()->FirstChild();
  Ref<Node> shallow = a->Duplicate(false);
  EXPECT_EQ(Utf8(shallow->GetName()), "a");
  EXPECT_EQ(Utf8(shallow->GetText()), "t");
  EXPECT_EQ(Utf8(shallow->GetString(u"x", u"")), "1");
  EXPECT_EQ(shallow->FirstChild(), nullptr);
  EXPECT_EQ(shallow->Parent(), nullptr);
  EXPECT_EQ(shallow->GetDocument(), nullptr);
  // The source line is copied with the content, although the copy belongs to no document.
  EXPECT_EQ(shallow->Line(), a->Line());
  Ref<Node> deep = a->Duplicate(true);
  EXPECT_EQ(ChildNames(deep.Get()), "bc");
  EXPECT_TRUE(deep->CheckLinks());
  // The copy can be added anywhere.
  EXPECT_TRUE(doc->GetRoot()->InsertChild(deep.Get(), nullptr, false));
}

// Every node of a document's copy belongs to the copy, none to the original.
TEST(Tree, DocumentCopyOwnsEveryNodeOfItsTree) {
  Ref<Document> doc = Parse("<r><a x=\"1\">t<b/><c><d/></c></a><e/></r>");
  doc->SetPath(u"/tmp/p.mvx");
  Ref<Document> copy = doc->Duplicate();
  ASSERT_TRUE(copy->GetRoot());
  EXPECT_NE(copy->GetRoot(), doc->GetRoot());
  EXPECT_EQ(Utf8(copy->GetPath()), "/tmp/p.mvx");
  EXPECT_TRUE(copy->GetRoot()->CheckLinks());
  int count = 0;
  // Visits parents before children without recursion: down to a first child if there is one,
  // otherwise up to the nearest node with a next sibling. From d it climbs through c to a and
  // moves on to e; climbing past the root gives null and ends the loop.
  for (Node* n = copy->GetRoot(); n;) {
    EXPECT_EQ(n->GetDocument(), copy.Get()) << Utf8(n->GetName());
    ++count;
    if (n->FirstChild()) {
      n = n->FirstChild();
      continue;
    }
    while (n && !n->NextSibling()) n = n->Parent();
    if (n) n = n->NextSibling();
  }
  // The six are r, a, b, c, d and e; the text "t" belongs to its element and is not a node of its
  // own.
  EXPECT_EQ(count, 6);
  EXPECT_EQ(doc->GetRoot()->FirstChild()->GetDocument(), doc.Get());
}

TEST(Tree, SelectByNameHonoursDepthAndHidesMatchesBelowAMatch) {
  Ref<Document> doc = Parse("<r><x><x/></x><y><x/><z><x/></z></y></r>");
  Node* r = doc->GetRoot();
  struct Case {
    int32_t depth;
    bool includeThis;
    const char* name;
    int32_t expect;
  };
  // Depth 1 reaches only the x directly below r, depth 2 adds the one in y, and -1 has no limit
  // and adds the one in z. The x inside the first x is never counted, as its parent already
  // matched. "X" finds the same three, so case is ignored, and an empty name matches nothing.
  const Case cases[] = {
      {0, false, "x", 0}, {1, false, "x", 1}, {2, false, "x", 2}, {-1, false, "x", 3},
      {-1, true, "r", 1}, {-1, true, "X", 3}, {-1, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.depth));
    std::vector<Ref<Node>> out;
    EXPECT_EQ(r->SelectByName(String(c.name), out, c.depth, c.includeThis, -1), c.expect);
    EXPECT_EQ(int32_t(out.size()), c.expect);
  }
}

TEST(Tree, SelectByAttributeAndFindFirst) {
  Ref<Document> doc = Parse("<r><a k=\"1\"/><b k=\"1\"/><a k=\"2\"><a k=\"1\"/></a></r>");
  Node* r = doc->GetRoot();
  std::vector<Ref<Node>> out;
  String a(u"a");
  Var one = Var::VarFromString(u"1");
  // The a with k="2" does not match, but the search still goes below it and finds the nested a,
  // which makes two.
  EXPECT_EQ(r->SelectByAttribute(&a, u"k", one, out, -1, -1), 2);
  out.clear();
  // A null name accepts elements of any name, so b joins the two a elements; "K" finds the
  // attribute k.
  EXPECT_EQ(r->SelectByAttribute(nullptr, u"K", one, out, -1, -1), 3);
  Ref<Node> first = r->FindFirst(u"B");
  ASSERT_TRUE(first);
  EXPECT_EQ(Utf8(first->GetName()), "b");
  EXPECT_FALSE(r->FindFirst(u"nothing"));
}

TEST(Tree, FindInText) {
  Ref<Node> n = Node::Create(u"n");
  n->SetText(u"Hello hello");
  struct Case {
    const char16_t* what;
    int32_t start;
    uint32_t flags;
    int32_t expect;
  };
  // "Hello" starts at 0 and "hello" at 6. Without flags case is ignored and the first is found;
  // flag 1 makes case count and skips to 6. A negative start finds nothing.
  const Case cases[] = {
      {u"hello", 0, 0, 0}, {u"hello", 0, 1, 6}, {u"hello", 1, 0, 6}, {u"x", 0, 0, -1},
      // A start past the end finds nothing forwards and searches from the end backwards.
      {u"hello", 50, 0, -1}, {u"hello", 50, 3, 6}, {u"hello", -1, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(n->FindInText(c.what, c.start, c.flags), c.expect);
}

TEST(NodeSet, GetNodeBounds) {
  Ref<ScriptNodeSet> set = ScriptNodeSet::Create();
  Ref<Node> a = Node::Create(u"a");
  set->Append(a.Get());
  EXPECT_EQ(set->GetCount(), 1);
  EXPECT_EQ(set->GetNode(0).Get(), a.Get());
  // With one node, 0 is the only valid index; one past the end and a negative one both give an
  // empty Ref.
  EXPECT_FALSE(set->GetNode(1));
  EXPECT_FALSE(set->GetNode(-1));
  EXPECT_TRUE(set->IsScriptType(u"xml-NodeSet"));
}

}  // namespace
