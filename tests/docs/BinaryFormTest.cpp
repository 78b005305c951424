// The binary form of nodes and documents.
#include <gtest/gtest.h>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// A failed parse is recorded but does not stop the test: the document comes back either way. The
// length comes from strlen, so the text has to end in NUL and hold none before that.
Ref<Document> Parse(const char* text) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(text, strlen(text)));
  return doc;
}

std::string Xml(const Node* n) {
  MemOutput out;
  n->WriteXml(out, 0);
  return out.Bytes();
}

// One tree with the cases the form must carry: text outside ASCII in an attribute, an empty
// element, an element with both attribute and text, a prefixed name with its declaration, and a
// CDATA section.
const char kTree[] =
    "<app-Application Name=\"A\" GUID=\"0123ABCD456789EF0011223344556677\">"
    "<ui-Form Name=\"F\" Caption=\"\xC3\xA9t\xC3\xA9\"><b/><c x=\"1\">text</c></ui-Form>"
    "<p:s xmlns:p=\"urn:x\"><![CDATA[a<b]]></p:s></app-Application>";

TEST(BinaryForm, TreeRoundTripKeepsNamesValuesTextsAndOrder) {
  Ref<Document> doc = Parse(kTree);
  // A typed attribute value keeps its type.
  doc->GetRoot()->FirstChild()->FindOrAdd(u"n").SetValue(Var::VarFromInt32(42));
  Node* cdata = doc->GetRoot()->FirstChild()->NextSibling();
  ASSERT_TRUE(cdata->IsCDATA());
  // The reader gets the same mode as the writer, since the bytes are only checked to read back in
  // the order they were written.
  for (uint32_t mode : {uint32_t(StreamNetworkOrder), uint32_t(StreamNativeOrder)}) {
    MemOutput out(mode);
    doc->SerializeOut(out);
    Ref<Document> back = Document::Create();
    MemInput in(out.Bytes(), mode);
    ASSERT_TRUE(back->SerializeIn(in)) << Utf8(Status::GetErrorText());
    // The read must end exactly at the last byte, so nothing written is left over.
    EXPECT_EQ(in.Position(), out.Bytes().size());
    // The CDATA flag is not carried: the text comes back plain.
    std::string expect = Xml(doc->GetRoot());
    // The 15 characters replaced are the whole section: 9 for the opening mark, 3 for a<b and 3
    // for the closing mark. As plain text its < has to be escaped.
    expect.replace(expect.find("<![CDATA[a<b]]>"), 15, "a&lt;b");
    EXPECT_EQ(Xml(back->GetRoot()), expect);
    Node* form = back->GetRoot()->FirstChild();
    // XML text would show 42 for a string as well, so the type is checked on the value itself.
    Var n;
    form->GetValue(u"n", n);
    EXPECT_EQ(n.GetType(), VarTypeInt32);
    EXPECT_EQ(n.GetInt32(), 42);
    // Flags and namespaces are not part of the form.
    Node* s = form->NextSibling();
    EXPECT_FALSE(s->IsCDATA());
    EXPECT_EQ(s->NamespaceIndex(), -1);
    EXPECT_EQ(s->GetDocument(), back.Get());
    EXPECT_TRUE(back->GetRoot()->CheckLinks());
  }
}

TEST(BinaryForm, ExactBytesOfASmallNode) {
  Ref<Node> a = Node::Create(u"a");
  MemOutput out(StreamNetworkOrder);
  a->SerializeOut(out);
  // The first four bytes give the name length in bytes, high byte first: 2 for one UTF-16 unit.
  // The unit itself is stored low byte first ('a', 0) even in network order. The twelve zeros are
  // three 32-bit words for attributes, text and children, none of which this node has.
  const char expect[] = {0, 0, 0, 2, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(out.Bytes(), std::string(expect, sizeof expect));
}

TEST(BinaryForm, DocumentWithoutRootIsASingleZero) {
  Ref<Document> doc = Document::Create();
  MemOutput out(StreamNetworkOrder);
  doc->SerializeOut(out);
  EXPECT_EQ(out.Bytes(), std::string(4, '\0'));
  // The target starts with a root, so the null root below shows that reading replaced it. Four
  // zero bytes read alike in either byte order.
  Ref<Document> back = Parse("<had/>");
  MemInput in(out.Bytes());
  ASSERT_TRUE(back->SerializeIn(in));
  EXPECT_EQ(back->GetRoot(), nullptr);
}

TEST(BinaryForm, ReadingReplacesChildren) {
  Ref<Node> empty = Node::Create(u"e");
  MemOutput out;
  empty->SerializeOut(out);
  Ref<Document> doc = Parse("<x><y/><z/></x>");
  MemInput in(out.Bytes());
  // The node is read in place: it stays the document's root but takes the name e from the input
  // and loses y and z.
  ASSERT_TRUE(doc->GetRoot()->SerializeIn(in));
  EXPECT_EQ(Utf8(doc->GetRoot()->GetName()), "e");
  EXPECT_EQ(doc->GetRoot()->FirstChild(), nullptr);
}

TEST(BinaryForm, EveryTruncationIsRejected) {
  Ref<Document> doc = Parse(kTree);
  MemOutput out;
  doc->SerializeOut(out);
  const std::string& all = out.Bytes();
  // Each proper prefix is tried, from no bytes at all to one byte short of the full form. A failed
  // read must also leave no partial tree behind.
  for (size_t len = 0; len < all.size(); ++len) {
    // Without this an error left by the previous length would satisfy the check below.
    Status::ClearError();
    Ref<Document> back = Document::Create();
    MemInput in(all.substr(0, len));
    EXPECT_FALSE(back->SerializeIn(in)) << "accepted " << len << " of " << all.size() << " bytes";
    EXPECT_TRUE(!Status::IsOK());
    EXPECT_EQ(back->GetRoot(), nullptr);
  }
  Status::ClearError();
}

std::string Int(int32_t v) {
  // Shifting the unsigned value keeps negative numbers well defined: -2 becomes FF FF FF FE.
  uint32_t u = uint32_t(v);
  return std::string{char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

TEST(BinaryForm, BadCountsAndLengthsAreRejected) {
  // The explicit length of 2 keeps the zero byte of the UTF-16 unit, which a plain C string would
  // lose.
  const std::string name = Int(2) + std::string("a\0", 2);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each input opens with 1, the word for a document that has a root, where an empty one has 0.
  // The length 0x7FFFFFF0 is even, so it is not an odd-length case: what is wrong with it is that
  // the input ends after two bytes.
  const Case cases[] = {
      {"negative name length", Int(1) + Int(-2)},
      {"odd name length", Int(1) + Int(3) + "abc"},
      {"name longer than the input", Int(1) + Int(0x7FFFFFF0) + "ab"},
      {"negative attribute count", Int(1) + name + Int(-1)},
      {"huge attribute count", Int(1) + name + Int(0x7FFFFFFF)},
      {"negative child count", Int(1) + name + Int(0) + Int(0) + Int(-5)},
      {"child count beyond the input", Int(1) + name + Int(0) + Int(0) + Int(1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status::ClearError();
    Ref<Document> doc = Document::Create();
    MemInput in(c.bytes);
    EXPECT_FALSE(doc->SerializeIn(in));
    EXPECT_TRUE(!Status::IsOK());
  }
  Status::ClearError();
}

TEST(BinaryForm, NestingBeyondTheLimitIsRejected) {
  std::string bytes = Int(1);
  // The loop runs MaxDocumentDepth + 2 times, and each node announces one child, so the next one
  // nests inside it.
  for (int i = 0; i <= MaxDocumentDepth + 1; ++i) bytes += Int(2) + std::string("a\0", 2) + Int(0) + Int(0) + Int(1);
  Ref<Document> doc = Document::Create();
  MemInput in(bytes);
  EXPECT_FALSE(doc->SerializeIn(in));
  EXPECT_TRUE(!Status::IsOK());
  Status::ClearError();
}

}  // namespace
