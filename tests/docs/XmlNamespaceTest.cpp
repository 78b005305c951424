// Documents with and without namespaces, and with names and characters that
// only namespace processing reads apart: the tree each gives (names,
// namespace indexes, attributes, texts, positions), the namespace table, the
// bytes written back, and the error with its position when the text is not
// well-formed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// One node and its descendants: name{namespace}@line:column, the attributes
// as name{namespace}=value, the text in quotes (C before it when CDATA),
// then the children in brackets.
void DescribeNode(const Node& node, std::string& out) {
  out += Utf8(node.GetName());
  if (node.NamespaceIndex() >= 0) out += "{" + std::to_string(node.NamespaceIndex()) + "}";
  out += "@" + std::to_string(node.Line()) + ":" + std::to_string(node.Column());
  for (size_t i = 0, n = size_t(node.GetCount()); i < n; ++i) {
    out += " " + Utf8(node.NameAt(i));
    if (node.NamespaceAt(i) >= 0) out += "{" + std::to_string(node.NamespaceAt(i)) + "}";
    out += "=" + Utf8(node.ValueStringAt(i));
  }
  if (!node.GetText().IsEmpty()) out += std::string(node.IsCDATA() ? " C'" : " '") + Utf8(node.GetText()) + "'";
  if (!node.FirstChild()) return;
  out += " [";
  for (const Node* c = node.FirstChild(); c; c = c->NextSibling()) {
    DescribeNode(*c, out);
    if (c->NextSibling()) out += ", ";
  }
  out += "]";
}

// The tree, then the namespace table as the URIs of the prefixes "" and "p"
// and the indexes of the URIs "urn:d" and "urn:p".
std::string Describe(const Document& doc) {
  std::string out;
  if (doc.GetRoot()) DescribeNode(*doc.GetRoot(), out);
  out += " | ''=" + Utf8(doc.GetNamespaceUri(String())) + " p=" + Utf8(doc.GetNamespaceUri(String(u"p")));
  out += " urn:d#" + std::to_string(doc.GetNamespaceIndex(String(u"urn:d")));
  out += " urn:p#" + std::to_string(doc.GetNamespaceIndex(String(u"urn:p")));
  return out;
}

std::string Written(const Document& doc) {
  MemOutput out;
  doc.Write(out, false);
  return out.Bytes();
}

struct Outcome {
  std::string error;  // the status text, empty when the parse succeeded
  std::string tree;
  std::string written;
};

Outcome ParsedBytes(const std::string& bytes) {
  Ref<Document> doc = Document::Create();
  Outcome o;
  if (!doc->ParseBytes(bytes.data(), bytes.size())) o.error = Utf8(Status::GetErrorText());
  Status::ClearError();
  o.tree = Describe(*doc);
  if (o.error.empty()) o.written = Written(*doc);
  return o;
}

const char* const kDecl = "<?xml version=\"1.0\"?>\r\n";

struct Case {
  const char* what;
  std::string text;
  std::string error;    // expected status text, empty for success
  std::string tree;     // expected Describe()
  std::string written;  // expected bytes written back (without the declaration line), when parsed
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"no namespace at all", "<a k=\"v\"><b>t</b><c/></a>",
       "",
       "a@1:0 k=v [b@1:9 't', c@1:17] | ''= p= urn:d#-1 urn:p#-1",
       "<a k=\"v\">\r\n<b>t</b>\r\n<c/>\r\n</a>"},
      {"a default namespace on the root", "<a xmlns=\"urn:d\"><b/></a>",
       "",
       "a{0}@1:0 [b{0}@1:17] | ''=urn:d p= urn:d#0 urn:p#-1",
       "<a>\r\n<b/>\r\n</a>"},
      {"a prefix declared below the root", "<a><b xmlns:p=\"urn:p\"><p:c p:k=\"v\" j=\"w\"/></b></a>",
       "",
       "a@1:0 [b@1:3 [c{0}@1:22 k{0}=v j=w]] | ''= p=urn:p urn:d#-1 urn:p#0",
       "<a>\r\n<b>\r\n<c k=\"v\" j=\"w\"/>\r\n</b>\r\n</a>"},
      {"a default namespace below many plain elements", "<a><b/><b/><b/><b/><b/><b/><b/><b/><c xmlns=\"urn:d\"><d/></c></a>",
       "",
       "a@1:0 [b@1:3, b@1:7, b@1:11, b@1:15, b@1:19, b@1:23, b@1:27, b@1:31, c{0}@1:35 [d{0}@1:52]] | ''=urn:d p= urn:d#0 urn:p#-1",
       "<a>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<b/>\r\n<c>\r\n<d/>\r\n</c>\r\n</a>"},
      {"only the predeclared xml prefix", "<a><b/><c xml:space=\"preserve\"> x </c></a>",
       "",
       "a@1:0 [b@1:3, c@1:7 space=preserve ' x'] | ''= p= urn:d#-1 urn:p#-1",
       "<a>\r\n<b/>\r\n<c space=\"preserve\"> x</c>\r\n</a>"},
      {"an unbound prefix on an element", "<a>\n  <b/>\n  <q:c/>\n</a>",
       "XML Parser error on line 3, column 2, byte 13: unbound prefix",
       "a@1:0 [b@2:2] | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"an unbound prefix on an attribute", "<a><b q:k=\"v\"/></a>",
       "XML Parser error on line 1, column 3, byte 3: unbound prefix",
       "a@1:0 | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"xmlns only in a comment and a text", "<a><!-- xmlns=\"urn:d\" --><b>xmlns</b></a>",
       "",
       "a@1:0 [b@1:25 'xmlns'] | ''= p= urn:d#-1 urn:p#-1",
       "<a>\r\n<!-- xmlns=\"urn:d\" -->\r\n<b>xmlns</b>\r\n</a>"},
      {"':' only in texts, values and comments", "<a k=\"x:y\"><!-- p:q --><b>1:2 <![CDATA[c:d]]></b></a>",
       "",
       "a@1:0 k=x:y [b@1:23 C'1:2 c:d'] | ''= p= urn:d#-1 urn:p#-1",
       "<a k=\"x:y\">\r\n<!-- p:q -->\r\n<b><![CDATA[1:2 c:d]]></b>\r\n</a>"},
      {"an error before any prefixed name", "<a>\n<b></a>\n<q:c/>",
       "XML Parser error on line 2, column 5, byte 9: mismatched tag",
       "a@1:0 [b@2:0] | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"an error after a prefixed name", "<a xmlns:p=\"urn:p\">\n<p:b/>\n<c></a>",
       "XML Parser error on line 3, column 5, byte 32: mismatched tag",
       "a@1:0 [b{0}@2:0, c@3:0] | ''= p=urn:p urn:d#-1 urn:p#0",
       ""},
      {"an error after the xml prefix", "<a xml:lang=\"en\">\n<c></a>",
       "XML Parser error on line 2, column 5, byte 23: mismatched tag",
       "a@1:0 lang=en [c@2:0] | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"a duplicate attribute", "<a><b k=\"1\" k=\"2\"/></a>",
       "XML Parser error on line 1, column 12, byte 12: duplicate attribute",
       "a@1:0 | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"the same attribute through two prefixes", "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:p\"><b p:k=\"1\" q:k=\"2\"/></a>",
       "XML Parser error on line 1, column 35, byte 35: duplicate attribute",
       "a@1:0 | ''= p=urn:p urn:d#-1 urn:p#0",
       ""},
      {"a prefixed processing instruction target", "<a><?p:i x?></a>",
       "XML Parser error on line 1, column 6, byte 6: not well-formed (invalid token)",
       "a@1:0 | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"a plain processing instruction target", "<a><?i x:y?><b/></a>",
       "",
       "a@1:0 [b@1:12] | ''= p= urn:d#-1 urn:p#-1",
       "<a>\r\n<?i x:y?>\r\n<b/>\r\n</a>"},
      {"an entity reference with a ':'", "<a>x &p:e; y</a>",
       "XML Parser error on line 1, column 7, byte 7: not well-formed (invalid token)",
       "a@1:0 'x' | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"a default namespace declared as a default attribute", "<!DOCTYPE a [<!ATTLIST b xmlns CDATA \"urn:d\">]>\n<a><b k=\"v\"/></a>",
       "",
       "a@2:0 [b{0}@2:3 k=v] | ''=urn:d p= urn:d#0 urn:p#-1",
       "<a>\r\n<b k=\"v\"/>\r\n</a>"},
      {"an entity declared with a ':'", "<!DOCTYPE a [<!ENTITY p:e \"E\">]>\n<a>&p:e;</a>",
       "XML Parser error on line 1, column 22, byte 22: syntax error",
       " | ''= p= urn:d#-1 urn:p#-1",
       ""},
      {"a document type without namespaces", "<!DOCTYPE a [<!ENTITY e \"E\">]>\n<a>&e;</a>",
       "",
       "a@2:0 'E' | ''= p= urn:d#-1 urn:p#-1",
       "<a>E</a>"},
      {"a name that is only a prefix", "<a><b:/></a>",
       "XML Parser error on line 1, column 6, byte 6: not well-formed (invalid token)",
       "a@1:0 | ''= p= urn:d#-1 urn:p#-1",
       ""},
  };
  return cases;
}

TEST(XmlNamespaces, EachTextGivesItsTreeNamespacesAndBytesOrItsError) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Outcome o = ParsedBytes(c.text);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.tree, c.tree);
    if (c.error.empty()) {
      EXPECT_EQ(o.written, kDecl + c.written + "\r\n");
    }
  }
}

// UTF-16 text, given as characters or as bytes after a byte order mark,
// reads as the same text in UTF-8 does (after a byte order mark, the first
// line's columns count the mark in both).
TEST(XmlNamespaces, Utf16TextGivesTheSameTreesAsUtf8) {
  for (const Case& c : Cases()) {
    if (!c.error.empty()) continue;
    SCOPED_TRACE(c.what);
    String text = String::FromUtf8(c.text.data(), int(c.text.size()));
    Ref<Document> chars = Document::Create();
    ASSERT_TRUE(chars->ParseString(text)) << Utf8(Status::GetErrorText());
    EXPECT_EQ(Describe(*chars), c.tree);
    EXPECT_EQ(Written(*chars), kDecl + c.written + "\r\n");

    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(text.GetWChars()), size_t(text.Length()) * 2);
    Outcome wide = ParsedBytes(utf16);
    Outcome narrow = ParsedBytes("\xEF\xBB\xBF" + c.text);
    EXPECT_EQ(wide.error, "");
    EXPECT_EQ(wide.tree, narrow.tree);
    EXPECT_EQ(wide.written, kDecl + c.written + "\r\n");
    EXPECT_EQ(narrow.written, kDecl + c.written + "\r\n");
  }
}

// A document read again forgets the tree of its first text but keeps the
// namespaces it declared; the quiet form keeps the error in lastError.
TEST(XmlNamespaces, AReparsedDocumentKeepsEarlierNamespacesAndQuietErrorsGoToLastError) {
  Ref<Document> doc = Document::Create();
  std::string first = "<a xmlns=\"urn:d\"><b/></a>";
  std::string second = "<a><b/><c xml:lang=\"en\"/></a>";
  ASSERT_TRUE(doc->ParseBytes(first.data(), first.size()));
  ASSERT_TRUE(doc->ParseBytes(second.data(), second.size()));
  // The namespace table keeps what the first text declared.
  EXPECT_EQ(Describe(*doc), "a@1:0 [b@1:3, c@1:7 lang=en] | ''=urn:d p= urn:d#0 urn:p#-1");

  doc->SetQuietParse(true);
  std::string bad = "<a><b/><q:c/></a>";
  EXPECT_FALSE(doc->ParseBytes(bad.data(), bad.size()));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(Utf8(doc->GetLastError()), "XML Parser error on line 1, column 7, byte 7: unbound prefix");
  ASSERT_TRUE(doc->GetRoot());
  EXPECT_EQ(Utf8(doc->GetRoot()->FirstChild()->GetName()), "b");
  EXPECT_EQ(doc->GetRoot()->FirstChild()->NextSibling(), nullptr);

  ASSERT_TRUE(doc->ParseBytes(second.data(), second.size()));
  EXPECT_EQ(Utf8(doc->GetLastError()), "");
}

}  // namespace

namespace {

// Siblings and nested elements whose names differ by a unit, a length or a
// namespace, in turn: expat hands names over at addresses it reuses, and
// every element still reads its own name and namespace.
TEST(XmlNamespaces, EachElementReadsItsOwnNameWhateverWasNamedBeforeIt) {
  const char* text =
      "<r xmlns:p=\"urn:p\"><ab/><ac/><ab/><abc><ab/></abc><a/><p:ab/><ab/><AB/>"
      "<abcdefghijklmnopq/><abcdefghijklmnopr/><ab><ac><ab/></ac></ab></r>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(text, std::strlen(text)));
  std::string names;
  for (const Node* c = doc->GetRoot()->FirstChild(); c; c = c->NextSibling()) {
    names += " " + Utf8(c->GetName());
    if (c->NamespaceIndex() >= 0) names += "{p}";
    for (const Node* g = c->FirstChild(); g; g = g->FirstChild()) names += "/" + Utf8(g->GetName());
  }
  EXPECT_EQ(names, " ab ac ab abc/ab a ab{p} ab AB abcdefghijklmnopq abcdefghijklmnopr ab/ac/ab");
}

}  // namespace
