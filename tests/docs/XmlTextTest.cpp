// Parsing XML text into trees and writing trees back in the document layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include <atomic>

#include "core/DT_Status.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "AttributeDump.h"
#include "MemStream.h"
#include "Positions.h"

#include "Shell.h"
namespace {

namespace fs = std::filesystem;

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

Ref<Document> Parse(const std::string& text) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(text.data(), text.size())) << Utf8(Status::GetErrorText());
  return doc;
}

std::string Written(const Document& doc, bool format) {
  MemOutput out;
  doc.Write(out, format);
  return out.Bytes();
}

// The writer's output must be well-formed for a parser we did not write.
void ExpectXmllintAccepts(const std::string& bytes) {
  fs::path file = fs::temp_directory_path() / ("mrv_xmllint_" + std::to_string(::getpid()) + ".xml");
  {
    std::ofstream f(file, std::ios::binary);
    f << bytes;
  }
  std::string cmd = "xmllint --noout '" + file.string() + "' 2>/dev/null";
  EXPECT_EQ(testshell::System(cmd.c_str()), 0) << bytes;
  fs::remove(file);
}

const std::string kApp =
    "<?xml version=\"1.0\"?>\r\n"
    "<app-Application Name=\"D\xC3\xA9mo\" GUID=\"0123ABCD456789EF0011223344556677\">\r\n"
    "    <ui-Form Name=\"F1\" Caption=\"Gr\xC3\xB6\xC3\x9F\x65 &amp; &lt;x&gt; &apos;q&apos;\">\r\n"
    "        <ui-PushButton Name=\"B1\"/>\r\n"
    "        <ui-Group Name=\"G\">\r\n"
    "            <ui-Check Name=\"C\"/>\r\n"
    "        </ui-Group>\r\n"
    "    </ui-Form>\r\n"
    "    <rsc-String Name=\"s\">\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E &quot;q&quot; \xF0\x9F\x98\x80</rsc-String>\r\n"
    "    <app-ScriptModule Name=\"m\"><![CDATA[if (a < b && c) x();]]></app-ScriptModule>\r\n"
    "</app-Application>\r\n";

TEST(XmlText, FormattedRoundTripIsByteExactIncludingNonAscii) {
  Ref<Document> doc = Parse(kApp);
  ASSERT_TRUE(doc->GetRoot());
  EXPECT_EQ(Utf8(doc->GetRoot()->GetString(u"Name", u"")), "D\xC3\xA9mo");
  std::string out = Written(*doc, true);
  EXPECT_EQ(out, kApp);
  ExpectXmllintAccepts(out);
}

// Comments and processing instructions come back where they stood, each
// on a line of its own: the documents below are in the writer's layout, so
// writing what was read gives the same bytes.
TEST(XmlText, CommentsAndProcessingInstructionsComeBackWhereTheyStood) {
  const char* const cases[] = {
      // before the root, before a child, after the root
      "<?xml version=\"1.0\"?>\r\n<!-- made by hand -->\r\n<a>\r\n    <!-- the first -->\r\n    <b/>\r\n"
      "</a>\r\n<!-- the end -->\r\n",
      // at the end of an element's children, several in a row
      "<?xml version=\"1.0\"?>\r\n<a>\r\n    <b/>\r\n    <!-- one -->\r\n    <!--two-->\r\n</a>\r\n",
      // the only content of an element: not written as an empty-element tag
      "<?xml version=\"1.0\"?>\r\n<a>\r\n    <b>\r\n        <!-- keep me -->\r\n    </b>\r\n</a>\r\n",
      // after an element's text
      "<?xml version=\"1.0\"?>\r\n<a>text\r\n    <!-- note -->\r\n</a>\r\n",
      // a comment over several lines, processing instructions with and
      // without data
      "<?xml version=\"1.0\"?>\r\n<?editor fold=\"1\"?>\r\n<a>\r\n    <!-- line one\r\n    line two -->\r\n"
      "    <?mark?>\r\n    <b/>\r\n</a>\r\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Ref<Document> doc = Parse(text);
    std::string out = Written(*doc, true);
    EXPECT_EQ(out, text);
    ExpectXmllintAccepts(out);
    // The tree holds the elements alone.
    for (Node* n = doc->GetRoot(); n; n = n->FirstChild())
      EXPECT_EQ(Utf8(n->GetName()).find_first_of("!?"), std::string::npos);
  }
}

// Kept markup goes with its element: moved, the comment before it moves
// too; removed, it is no longer written; a new parse forgets the old.
TEST(XmlText, AKeptCommentFollowsItsElement) {
  Ref<Document> doc = Parse("<a><b/><!-- about c --><c/><d/></a>");
  Node* a = doc->GetRoot();
  Ref<Node> c(a->FirstChild()->NextSibling());
  ASSERT_TRUE(a->RemoveChild(c.Get()));
  ASSERT_TRUE(a->InsertChild(c.Get(), nullptr, false));
  EXPECT_EQ(Written(*doc, true),
            "<?xml version=\"1.0\"?>\r\n<a>\r\n    <b/>\r\n    <d/>\r\n    <!-- about c -->\r\n    <c/>\r\n</a>\r\n");
  ASSERT_TRUE(a->RemoveChild(c.Get()));
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<a>\r\n    <b/>\r\n    <d/>\r\n</a>\r\n");
  ASSERT_TRUE(doc->ParseBytes("<x/>", 4));
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<x/>\r\n");
}

// A copy takes along the markup kept for what it copies: a copy of the
// document writes as the document; a copy of an element, as that element
// written where it stood, and it stays so when the original changes.
TEST(XmlText, CopiesTakeTheCommentsAndInstructionsAlong) {
  const std::string text =
      "<?xml version=\"1.0\"?>\r\n<!-- top -->\r\n<a>\r\n    <b>\r\n        <?mark?>\r\n        <c/>\r\n"
      "        <!-- end of b -->\r\n    </b>\r\n    <!-- before d -->\r\n    <d/>\r\n</a>\r\n<!-- after -->\r\n";
  Ref<Document> doc = Parse(text);
  Ref<Document> copy = doc->Duplicate();
  EXPECT_EQ(Written(*copy, true), text);
  ASSERT_TRUE(copy->GetRoot() && copy->GetRoot() != doc->GetRoot());

  const struct {
    const char* path;  // the element, by its children's names from the root
    const char* written;
  } parts[] = {
      {"", "<?xml version=\"1.0\"?>\r\n<!-- top -->\r\n<a>\r\n    <b>\r\n        <?mark?>\r\n        <c/>\r\n"
           "        <!-- end of b -->\r\n    </b>\r\n    <!-- before d -->\r\n    <d/>\r\n</a>\r\n"},
      {"b", "<?xml version=\"1.0\"?>\r\n<b>\r\n    <?mark?>\r\n    <c/>\r\n    <!-- end of b -->\r\n</b>\r\n"},
      {"bc", "<?xml version=\"1.0\"?>\r\n<?mark?>\r\n<c/>\r\n"},
      {"d", "<?xml version=\"1.0\"?>\r\n<!-- before d -->\r\n<d/>\r\n"},
  };
  for (const auto& part : parts) {
    SCOPED_TRACE(part.path);
    Node* top = doc->GetRoot();
    for (const char* p = part.path; *p && top; ++p) {
      Node* c = top->FirstChild();
      while (c && Utf8(c->GetName()) != std::string(1, *p)) c = c->NextSibling();
      top = c;
    }
    ASSERT_TRUE(top);
    Ref<Document> taken = Document::CopyOf(*top);
    EXPECT_EQ(Written(*taken, true), part.written);
  }
  // Later edits of the original leave a copy as it was made.
  Ref<Document> b = Document::CopyOf(*doc->GetRoot()->FirstChild());
  ASSERT_TRUE(doc->GetRoot()->RemoveChild(doc->GetRoot()->FirstChild()));
  ASSERT_TRUE(doc->ParseBytes("<x/>", 4));
  EXPECT_EQ(Written(*b, true), parts[1].written);
  // A node of no document has nothing kept: its copy has nothing either.
  Ref<Node> loose = Node::Create(u"e");
  EXPECT_EQ(Written(*Document::CopyOf(*loose), true), "<?xml version=\"1.0\"?>\r\n<e/>\r\n");
}

TEST(XmlText, UnformattedWriteHasNoIndentation) {
  Ref<Document> doc = Parse("<a>\n  <b/>\n</a>");
  Node* a = doc->GetRoot();
  EXPECT_TRUE(a->GetText().IsEmpty());
  ASSERT_TRUE(a->FirstChild());
  EXPECT_TRUE(a->FirstChild()->GetText().IsEmpty());
  std::string out = Written(*doc, false);
  EXPECT_EQ(out, "<?xml version=\"1.0\"?>\r\n<a>\r\n<b/>\r\n</a>\r\n");
  ExpectXmllintAccepts(out);
}

TEST(XmlText, TrailingSpaceTrimmedLeadingKept) {
  Ref<Document> doc = Parse("<a>  x  </a>");
  EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), "  x");
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<a>  x</a>\r\n");
}

TEST(XmlText, TextFragmentsAroundChildrenAreJoined) {
  Ref<Document> doc = Parse("<a>one<b/>two<![CDATA[three]]></a>");
  EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), "onetwothree");
  EXPECT_TRUE(doc->GetRoot()->IsCDATA());
}

// White space between children is held back until text follows it: then
// every unit joins the text as written (tabs, character references for
// carriage returns, long runs across many children), else it is dropped up
// to the last character reference (which is written to be kept).
TEST(XmlText, SpaceBetweenChildrenJoinsTheTextExactlyWhenTextFollows) {
  std::string manyChildren = "<a>x";
  std::string manyExpected = "x";
  for (int i = 0; i < 3000; ++i) {
    manyChildren += i % 3 ? "\n  \t<b/>" : " &#13;<b/>";
    manyExpected += i % 3 ? "\n  \t" : " \r";
  }
  const std::string wide = std::string(300, ' ') + "\t" + std::string(300, ' ');
  std::string manyAlike = "<a>", manyAlikeExpected;
  for (int i = 0; i < 3000; ++i) {
    manyAlike += i == 1500 ? "\r\n\t<b/>" : "\r\n    <b/>";
    manyAlikeExpected += i == 1500 ? "\n\t" : "\n    ";
  }
  struct Case {
    std::string xml;
    std::string text;
  };
  const Case cases[] = {
      {"<a>one <b/>\t two</a>", "one \t two"},
      {"<a>one&#13;&#10;<b/>&#9;<b/> two  </a>", "one\r\n\t two"},
      {"<a>\n  <b/>\n  <b/>\n</a>", ""},
      {"<a>x\n  <b/>\n  <b/>\n</a>", "x"},
      {manyChildren + "y</a>", manyExpected + "y"},
      {manyChildren + "</a>", manyExpected.substr(0, manyExpected.rfind('\r') + 1)},
      {"<a>\r\n  <b/>\r\n  <b/>\r\n  <c/>\n\n<b/>\r\n  <b/>\r\n  z</a>", "\n  \n  \n  \n\n\n  \n  z"},
      {manyAlike + "z</a>", manyAlikeExpected + "z"},
      {"<a><b/>" + wide + "<b/>" + wide + "<b/>\r\n<b/>\r\n\tz</a>", wide + wide + "\n\n\tz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.substr(0, 60));
    Ref<Document> doc = Parse(c.xml);
    ASSERT_TRUE(doc->GetRoot());
    EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), c.text);
  }
}

TEST(XmlText, CdataFlagDecidesHowTextIsWritten) {
  Ref<Document> doc = Parse("<a><![CDATA[1<2]]></a>");
  Node* a = doc->GetRoot();
  EXPECT_EQ(Utf8(a->GetText()), "1<2");
  EXPECT_TRUE(a->IsCDATA());
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<a><![CDATA[1<2]]></a>\r\n");
  a->SetCDATA(false);
  std::string out = Written(*doc, true);
  EXPECT_EQ(out, "<?xml version=\"1.0\"?>\r\n<a>1&lt;2</a>\r\n");
  ExpectXmllintAccepts(out);
}

// White space that ends a text is trimmed unless it was written to be kept:
// inside a CDATA section or as a character reference (then the white space
// held before it is kept too).
TEST(XmlText, WhiteSpaceEndingATextIsKeptWhereWrittenToBeKept) {
  struct Case {
    std::string xml;
    std::string text;
  } cases[] = {
      {"<a><![CDATA[\nf();\n]]></a>", "\nf();\n"},
      {"<a><![CDATA[x \t]]>\n  </a>", "x \t"},
      {"<a>x&#10;</a>", "x\n"},
      {"<a>x \t&#32;\n </a>", "x \t "},
      {"<a>x&#13;&#10;\n  <b/>\n</a>", "x\r\n"},
      {"<a>x&amp; </a>", "x&"},
      {"<a>x\n</a>", "x"},
      {"<a>&#10;</a>", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Utf8(Parse(c.xml)->GetRoot()->GetText()), c.text);
    std::u16string wide(c.xml.begin(), c.xml.end());
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseString(String(wide.data(), int(wide.size()))));
    EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), c.text);
  }
}

// A text comes back exactly from what the writer wrote, as CDATA or escaped.
TEST(XmlText, TextsEndingInWhiteSpaceRoundTrip) {
  const char16_t* texts[] = {u"f();\n", u"a\r\n\t ", u"\nx\n\n", u"if (a]]>b)\r", u"x<![CDATA[y]]>\t"};
  for (bool cdata : {false, true}) {
    for (const char16_t* text : texts) {
      SCOPED_TRACE(Utf8(text) + (cdata ? " as CDATA" : " escaped"));
      Ref<Document> doc = Parse("<m/>");
      doc->GetRoot()->SetText(text);
      doc->GetRoot()->SetCDATA(cdata);
      std::string written = Written(*doc, true);
      ExpectXmllintAccepts(written);
      Ref<Document> back = Parse(written);
      EXPECT_EQ(back->GetRoot()->GetText(), String(text));
      EXPECT_EQ(back->GetRoot()->IsCDATA(), cdata);
      EXPECT_EQ(Written(*back, true), written);
    }
  }
  Ref<Document> doc = Parse("<m/>");
  doc->GetRoot()->SetText(u"f();\n");
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<m>f();&#10;</m>\r\n");
}

TEST(XmlText, NamespacesGiveLocalNamesAndIndexes) {
  Ref<Document> doc = Parse("<p:a xmlns:p=\"urn:x\" xmlns:q=\"urn:y\" p:k=\"v\"><q:b/></p:a>");
  Node* a = doc->GetRoot();
  EXPECT_EQ(Utf8(a->GetName()), "a");
  EXPECT_EQ(a->NamespaceIndex(), 0);
  ASSERT_EQ(a->GetCount(), 1);
  EXPECT_EQ(Utf8(a->NameAt(0)), "k");
  EXPECT_EQ(a->NamespaceAt(0), 0);
  EXPECT_EQ(a->FirstChild()->NamespaceIndex(), 1);
  EXPECT_EQ(doc->GetNamespaceIndex(u"urn:y"), 1);
  EXPECT_EQ(Utf8(doc->GetNamespaceUri(u"p")), "urn:x");
  EXPECT_EQ(doc->GetNamespaceIndex(u"urn:none"), -1);
  EXPECT_NE(a->FindAttributeNS(u"k", u"urn:x"), nullptr);
  EXPECT_EQ(a->FindAttributeNS(u"k", u"urn:y"), nullptr);
  std::string out = Written(*doc, true);
  EXPECT_EQ(out, "<?xml version=\"1.0\"?>\r\n<a k=\"v\">\r\n    <b/>\r\n</a>\r\n");
}

TEST(XmlText, FirstDeclarationOfAUriWins) {
  Ref<Document> doc = Parse("<a xmlns:p=\"urn:x\"><b xmlns:q=\"urn:x\"/></a>");
  EXPECT_EQ(doc->GetNamespaceIndex(u"urn:x"), 0);
  EXPECT_EQ(Utf8(doc->GetNamespaceUri(u"p")), "urn:x");
  EXPECT_EQ(Utf8(doc->GetNamespaceUri(u"q")), "");
}

TEST(XmlText, EmptyAttributesAreLeftOut) {
  Ref<Document> doc = Parse("<a x=\"\" y=\"1\"/>");
  EXPECT_EQ(doc->GetRoot()->GetCount(), 2);
  EXPECT_EQ(Written(*doc, true), "<?xml version=\"1.0\"?>\r\n<a y=\"1\"/>\r\n");
}

TEST(XmlText, ParseStringKeepsCharactersAboveLatin1) {
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseString(String(u"<a t=\"\u20AC\">\u65E5\u00E9</a>")));
  EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), "\xE6\x97\xA5\xC3\xA9");
  EXPECT_EQ(Utf8(doc->GetRoot()->GetString(u"t", u"")), "\xE2\x82\xAC");
}

TEST(XmlText, WriterEscapesAttributeValuesAndText) {
  Ref<Node> n = Node::Create(u"a");
  n->SetString(u"v", u"<&>'\"");
  n->SetText(u"x & y < z");
  MemOutput out;
  n->WriteXml(out, 0);
  EXPECT_EQ(out.Bytes(), "<a v=\"&lt;&amp;&gt;&apos;&quot;\">x &amp; y &lt; z</a>\r\n");
  EXPECT_EQ(Utf8(XmlEscape(u"a&<b")), "a&amp;&lt;b");
}

TEST(XmlText, Utf16StreamGetsUtf16Units) {
  Ref<Document> doc = Parse("<a>\xC3\xA9</a>");
  MemOutput out(StreamNativeOrder | StreamTextUtf16);
  doc->GetRoot()->WriteXml(out, -1);
  std::u16string expect = u"<a>\u00E9</a>\r\n";
  EXPECT_EQ(out.Bytes(), std::string(reinterpret_cast<const char*>(expect.data()), expect.size() * 2));
}

TEST(XmlText, SyntaxErrorReportsPositionAndText) {
  Ref<Document> doc = Document::Create();
  std::string text = "<a>\n  <b>\n</a>";
  EXPECT_FALSE(doc->ParseBytes(text.data(), text.size()));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_XML_SYNTAX");
  std::string msg = Utf8(Status::GetErrorText());
  EXPECT_NE(msg.find("line 3"), std::string::npos) << msg;
  EXPECT_NE(msg.find("column 2"), std::string::npos) << msg;
  EXPECT_NE(msg.find("mismatched tag"), std::string::npos) << msg;
  // The tree read up to the error stays.
  ASSERT_TRUE(doc->GetRoot());
  EXPECT_EQ(Utf8(doc->GetRoot()->FirstChild()->GetName()), "b");
  Status::ClearError();
}

TEST(XmlText, QuietParseKeepsTheErrorInLastError) {
  Ref<Document> doc = Document::Create();
  doc->SetQuietParse(true);
  std::string text = "<a><b></a>";
  (void)doc->ParseBytes(text.data(), text.size());
  EXPECT_FALSE(!Status::IsOK());
  EXPECT_NE(Utf8(doc->GetLastError()).find("XML Parser error on line 1"), std::string::npos)
      << Utf8(doc->GetLastError());
}

TEST(XmlText, NestingBeyondTheLimitIsRefused) {
  std::string text;
  for (int i = 0; i < MaxDocumentDepth + 1; ++i) text += "<a>";
  Ref<Document> doc = Document::Create();
  EXPECT_FALSE(doc->ParseBytes(text.data(), text.size()));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_XML_SYNTAX");
  Status::ClearError();
}

class XmlFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mrv_docs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(XmlFiles, SaveThenLoadGivesTheSameBytes) {
  Ref<Document> doc = Parse(kApp);
  fs::path file = dir_ / "app.mvx";
  ASSERT_TRUE(doc->Save(String::FromUtf8(file.c_str()), true));
  EXPECT_EQ(Slurp(file), kApp);
  Ref<Document> again = Document::Create();
  ASSERT_TRUE(again->Load(String::FromUtf8(file.c_str())));
  EXPECT_EQ(Utf8(again->GetPath()), file.string());
  EXPECT_EQ(Written(*again, true), kApp);
  // Only the target is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(XmlFiles, FailedSaveLeavesTheOldFileAndNoTemporary) {
  fs::path file = dir_ / "app.mvx";
  ASSERT_TRUE(Parse(kApp)->Save(String::FromUtf8(file.c_str()), true));
  // A target that cannot be replaced: a non-empty folder of that name.
  fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "inside");
  Ref<Document> doc = Parse("<b/>");
  EXPECT_FALSE(doc->Save(String::FromUtf8(blocked.c_str()), true));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_FILE_WRITE");
  Status::ClearError();
  EXPECT_EQ(Slurp(file), kApp);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  EXPECT_TRUE(doc->GetPath().IsEmpty());
}

// Two threads saving their own documents into one folder at once: every save
// succeeds whole and no temporary is left (temporary names are never shared).
TEST_F(XmlFiles, TwoThreadsSavingAtOnceNeverShareATemporary) {
  constexpr int Rounds = 100;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t, &failures] {
      std::string text = "<doc n=\"" + std::to_string(t) + "\"/>";
      Ref<Document> doc = Parse(text);
      fs::path file = dir_ / ("doc" + std::to_string(t) + ".mvx");
      for (int i = 0; i < Rounds; ++i) {
        if (!doc->Save(String::FromUtf8(file.c_str()), false) || Slurp(file).find(text) == std::string::npos)
          failures.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(XmlFiles, TextThatXmlCannotCarryIsRefusedBeforeTheFileIsTouched) {
  fs::path file = dir_ / "app.mvx";
  ASSERT_TRUE(Parse(kApp)->Save(String::FromUtf8(file.c_str()), true));
  struct Case {
    const char* what;
    void (*spoil)(Node& root);
  } cases[] = {
      {"group separator in text", [](Node& r) { r.SetText(u"A\x1D" u"B"); }},
      {"control character in an attribute", [](Node& r) { r.SetString(u"code", u"x\x01y"); }},
      {"lone surrogate in text", [](Node& r) { r.SetText(String(u"\xD800", 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = Parse("<b/>");
    c.spoil(*doc->GetRoot());
    EXPECT_FALSE(doc->Save(String::FromUtf8(file.c_str()), true));
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_XML_UNWRITABLE");
    Status::ClearError();
    EXPECT_EQ(Slurp(file), kApp);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
  // Tabs, line ends and text beyond the basic plane are written and come back.
  Ref<Document> doc = Parse("<b/>");
  doc->GetRoot()->SetString(u"k", u"t\tu \U0001F600\r\n");
  doc->GetRoot()->SetText(u"line\r\nnext\tx");
  Ref<Node> code = Node::Create(u"code");
  code->SetText(u"if (a]]>b) {\r\n  f();\r\n}");
  code->SetCDATA(true);
  ASSERT_TRUE(doc->GetRoot()->InsertChild(code.Get(), nullptr, false));
  ASSERT_TRUE(doc->Save(String::FromUtf8(file.c_str()), true));
  Ref<Document> again = Document::Create();
  ASSERT_TRUE(again->Load(String::FromUtf8(file.c_str())));
  EXPECT_EQ(Utf8(again->GetRoot()->GetString(u"k", String())), "t\tu \xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(Utf8(again->GetRoot()->GetText()), "line\r\nnext\tx");
  ASSERT_TRUE(again->GetRoot()->FirstChild());
  EXPECT_EQ(Utf8(again->GetRoot()->FirstChild()->GetText()), "if (a]]>b) {\r\n  f();\r\n}");
  EXPECT_TRUE(again->GetRoot()->FirstChild()->IsCDATA());
}

// A file is read into the parser's own buffer; whatever it holds, the
// document (tree, positions, kept markup, written form) or the error must be
// what parsing the same bytes gives. Files of fewer than two bytes go the
// other way; they are in the table too.
TEST_F(XmlFiles, EveryFileLoadsAsItsBytesParse) {
  std::string deep;
  for (int i = 0; i < MaxDocumentDepth + 1; ++i) deep += "<a>";
  const std::string utf16 = std::string("\xFF\xFE<\0r\0 \0v\0=\0\"\0\xE9\0\"\0/\0>\0", 22);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"application", kApp},
      {"comments and instructions around elements", "<!-- head -->\n<r>\n  <?pi x?>\n  <a/>\n  <!-- end -->\n</r>\n<!-- tail -->"},
      {"character references keep their white space", "<r>x&#10;&#32;<a t=\"&#9;\"/></r>"},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r v=\"\xE9\">\n<a/>\xE9</r>"},
      {"UTF-16 with byte order mark", utf16},
      {"mismatched tag", "<r>\n <a>\n</r>"},
      {"nesting beyond the limit", deep},
      {"nothing after the declaration", "<?xml version=\"1.0\"?>"},
      {"one byte", "<"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir_ / "doc.xml";
    {
      std::ofstream f(file, std::ios::binary | std::ios::trunc);
      f << c.bytes;
    }
    Ref<Document> parsed = Document::Create();
    bool parsedOk = parsed->ParseBytes(c.bytes.data(), c.bytes.size());
    std::string parsedError = Utf8(Status::GetErrorText());
    Status::ClearError();
    Ref<Document> loaded = Document::Create();
    bool loadedOk = loaded->Load(String::FromUtf8(file.c_str()));
    std::string loadedError = Utf8(Status::GetErrorText());
    Status::ClearError();
    EXPECT_EQ(loadedOk, parsedOk);
    EXPECT_EQ(loadedError, parsedError);
    ASSERT_EQ(bool(loaded->GetRoot()), bool(parsed->GetRoot()));
    EXPECT_EQ(Written(*loaded, true), Written(*parsed, true));
    EXPECT_EQ(Positions(*loaded), Positions(*parsed));
    EXPECT_EQ(Utf8(loaded->GetPath()), loadedOk ? file.string() : "");
  }
}

// The buffer that holds a large document's text is kept for the next parse
// that needs one of its size (BlockSlab::TakeBufferRegion), with the text it
// held. Each document of the table, parsed after the one before it (from
// bytes or from a file, so both ways into the buffer are taken), must give
// what it gives parsed into fresh memory: the same outcome, error and
// place, tree, positions and written form. Shorter texts follow longer ones
// of the same buffer size, so a read past the end of the text would find
// the earlier document's bytes.
TEST_F(XmlFiles, ALargeTextParsedInTheKeptBufferGivesWhatAFreshParseGives) {
  auto large = [](size_t bytes, const char* value, const char* tail) {
    std::string text = "<?xml version=\"1.0\"?>\r\n<r>\r\n";
    for (int i = 0; text.size() < bytes; ++i)
      text += "  <e Name=\"E" + std::to_string(i) + "\" v=\"" + value + "\">t&#10;" + std::to_string(i) + "</e>\r\n";
    return text + tail;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool fromFile;
    bool fails;
  } cases[] = {
      {"a large document", large(1600000, "long value of the first document", "</r>\r\n"), false, false},
      {"a shorter one, same buffer size", large(1200000, "v", "</r>"), false, false},
      {"the same size ending in a broken tag", large(1200000, "w", "<e Name=\"x"), false, true},
      {"the same size ending unclosed", large(1200000, "w", ""), false, true},
      {"from a file, the same size", large(1300000, "f\xC3\xA9", "</r>"), true, false},
      {"a larger one, another buffer size", large(3500000, "big", "</r>"), false, false},
      {"a short one after it, from a file", large(1100000, "s", "</r>"), true, false},
      {"a small one, no region", large(2000, "small", "</r>"), false, false},
  };
  auto parse = [&](const std::string& bytes, bool fromFile, std::string& error) {
    Ref<Document> doc = Document::Create();
    bool ok;
    if (fromFile) {
      fs::path file = dir_ / "large.xml";
      {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f << bytes;
      }
      ok = doc->Load(String::FromUtf8(file.c_str()));
    } else {
      ok = doc->ParseBytes(bytes.data(), bytes.size());
    }
    error = ok ? "" : Utf8(Status::GetErrorText());
    Status::ClearError();
    return doc;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string afterError, freshError;
    Ref<Document> after = parse(c.bytes, c.fromFile, afterError);
    if (c.bytes.size() > (size_t(1) << 20)) EXPECT_GT(BlockSlab::KeptBufferBytes(), c.bytes.size());
    BlockSlab::GiveBackUnused();
    ASSERT_EQ(BlockSlab::KeptBufferBytes(), 0u);
    Ref<Document> fresh = parse(c.bytes, c.fromFile, freshError);
    EXPECT_EQ(afterError, freshError);
    EXPECT_EQ(!freshError.empty(), c.fails) << freshError;
    ASSERT_EQ(bool(after->GetRoot()), bool(fresh->GetRoot()));
    EXPECT_EQ(Written(*after, true), Written(*fresh, true));
    EXPECT_EQ(Positions(*after), Positions(*fresh));
    // Parsed once more, now into the buffer the fresh parse kept.
    std::string againError;
    Ref<Document> again = parse(c.bytes, c.fromFile, againError);
    EXPECT_EQ(againError, freshError);
    EXPECT_EQ(Written(*again, true), Written(*fresh, true));
  }
}

TEST_F(XmlFiles, LoadOfMissingFileLeavesTheDocument) {
  Ref<Document> doc = Parse("<keep/>");
  EXPECT_FALSE(doc->Load(String::FromUtf8((dir_ / "missing.mvx").c_str())));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_FILE_OPEN");
  Status::ClearError();
  ASSERT_TRUE(doc->GetRoot());
  EXPECT_EQ(Utf8(doc->GetRoot()->GetName()), "keep");
}

}  // namespace

namespace {

// Names and short values repeat across elements and are shared between them;
// many distinct ones (more than the parser keeps at once) must still each
// arrive as written, and an edit of one element must leave the others alone.
TEST(XmlText, RepeatedAndManyDistinctNamesAndValuesArriveAsWritten) {
  std::string text = "<r>";
  for (int i = 0; i < 3000; ++i) {
    std::string n = std::to_string(i);
    text += "<e" + n + " a" + n + "=\"" + n + "\" Width=\"60\" Long=\"value number " + n + "\"/>";
  }
  text += "</r>";
  Ref<Document> doc = Parse(text);
  ASSERT_TRUE(doc->GetRoot());
  int i = 0;
  for (Node* e = doc->GetRoot()->FirstChild(); e; e = e->NextSibling(), ++i) {
    std::string n = std::to_string(i);
    ASSERT_EQ(Utf8(e->GetName()), "e" + n);
    ASSERT_EQ(e->GetCount(), 3);
    EXPECT_EQ(Utf8(e->GetAt(0)->GetName()), "a" + n);
    EXPECT_EQ(Utf8(e->GetString(String(("a" + n).c_str()), u"")), n);
    EXPECT_EQ(Utf8(e->GetString(u"Width", u"")), "60");
    EXPECT_EQ(Utf8(e->GetString(u"Long", u"")), "value number " + n);
  }
  EXPECT_EQ(i, 3000);

  Node* first = doc->GetRoot()->FirstChild();
  first->SetName(String(u"renamed"));
  first->SetString(u"Width", u"61");
  Node* second = first->NextSibling();
  EXPECT_EQ(Utf8(second->GetName()), "e1");
  EXPECT_EQ(Utf8(second->GetString(u"Width", u"")), "60");
  EXPECT_EQ(Utf8(first->GetString(u"Width", u"")), "61");
}

}  // namespace

namespace {

// Every element in document order: name, position, CDATA flag, attributes
// and the text's units (as numbers, so that white space shows).
std::string DumpTree(const Document& doc) {
  std::string out;
  std::vector<const Node*> todo;
  if (doc.GetRoot()) todo.push_back(doc.GetRoot());
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    out += Utf8(n->GetName()) + "@" + std::to_string(n->Line()) + ":" + std::to_string(n->Column()) +
           (n->IsCDATA() ? " cdata " : " ") + DumpAttributes(*n) + " [";
    const String& text = n->GetText();
    for (int i = 0; i < text.Length(); ++i) out += std::to_string(unsigned(text.GetWChars()[i])) + ",";
    out += "]\n";
    std::vector<const Node*> children;
    for (const Node* c = n->FirstChild(); c; c = c->NextSibling()) children.push_back(c);
    todo.insert(todo.end(), children.rbegin(), children.rend());
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// The same document as UTF-8 bytes and as UTF-16 units gives the same tree,
// texts to the unit, and the same written form, however the parser cuts its
// character data into pieces (line ends, references, CDATA, long texts).
TEST(XmlText, Utf8AndUtf16TextsGiveTheSameTree) {
  std::string manyAttributes;
  for (int i = 0; i < 40; ++i) manyAttributes += " a" + std::to_string(i) + "=\"v&amp;" + std::to_string(i) + "\"";
  manyAttributes += " A3=\"again\"";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"application", kApp},
      {"indentation of every width, line ends of every kind",
       "<r>\r\n<a/>\n <b/>\r  <c/>\r\r\n" + Repeat(" ", 15) + "<d/>\r\n" + Repeat(" ", 14) + "<e/>\r\n" +
           Repeat("\t", 16) + "<f/>" + Repeat(" ", 40) + "<g/>\r\n</r>"},
      {"a long text, its white space held across children",
       "<r>" + Repeat("abc\xC3\xA9 ", 300) + "\r\n  <a/>" + Repeat(" \r\n", 200) + "<b/>  tail\r\n  </r>"},
      {"a gap longer than the held gap, then text", "<r><a/>" + Repeat("\r\n    ", 100) + "x</r>"},
      {"entities and character references",
       "<r>&amp;&lt;&gt;&quot;&apos; x&#65;&#x42;&#x1F600;&#233; &#10;<a/>y &#x20;&#9;<b/>&#13;\r\n</r>"},
      {"white space by reference ends a text", "<r>z&#32;</r>"},
      {"CDATA with line ends and trailing white space",
       "<r><![CDATA[a < b\r\n  ]]>\r\n  <a/><![CDATA[\r\n]]><x><![CDATA[  ]]>  </x></r>"},
      {"CDATA between texts", "<r>  one <![CDATA[ & two ]]> three  \r\n</r>"},
      {"comments and instructions inside texts",
       "<r>\r\n  a <!-- c --> b <?pi d?>\r\n  <a/>\r\n  <!-- e -->\r\n</r>"},
      {"non-ASCII names and texts",
       "<f\xC3\xBC-Feld \xE5\x90\x8D\xE5\x89\x8D=\"\xE5\x80\xA4\" \xC3\xA9t\xC3\xA9=\"\xF0\x9F\x98\x80\">"
       "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n  <\xC3\xA9/>\xC3\xA9 </f\xC3\xBC-Feld>"},
      {"many attributes, one repeated in another case", "<r" + manyAttributes + ">\r\n  t\r\n</r>"},
      {"an Error template keeps its trailing white space",
       "<r>\r\n  <Error Code=\"1\">Line one\r\n  <x/>  \r\n</Error>\r\n</r>"},
      {"the last stretch ends at the last bytes", "<r>\r\n <a/>\r\n</r>"},
      {"after a byte order mark", "\xEF\xBB\xBF<r> a &amp; b\r\n <c/>\r\n</r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> fromBytes = Document::Create();
    ASSERT_TRUE(fromBytes->ParseBytes(c.text.data(), c.text.size())) << Utf8(Status::GetErrorText());
    String units = String::FromUtf8(c.text.c_str());
    Ref<Document> reported = Document::Create();
    ASSERT_TRUE(reported->ParseString(units)) << Utf8(Status::GetErrorText());
    EXPECT_EQ(DumpTree(*fromBytes), DumpTree(*reported));
    EXPECT_EQ(Written(*fromBytes, true), Written(*reported, true));
    EXPECT_EQ(Written(*fromBytes, false), Written(*reported, false));
  }
}

// The text of an entity a document type declares, and of a document in a
// declared encoding other than UTF-8.
TEST(XmlText, EntitiesOfADocumentTypeAndDeclaredEncodingsGiveTheirText) {
  const struct {
    const char* what;
    std::string text;
    std::string rootText;  // UTF-8
  } cases[] = {
      {"internal entity", "<!DOCTYPE r [<!ENTITY e \"x &amp; y\">]>\r\n<r>a &e; b\r\n  <c/>\r\n</r>", "a x & y b"},
      {"entity of white space", "<!DOCTYPE r [<!ENTITY s \" \">]><r>q&s;</r>", "q"},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>caf\xE9 &#233;\r\n <a/>\n</r>",
       "caf\xC3\xA9 \xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc->GetRoot());
    EXPECT_EQ(Utf8(doc->GetRoot()->GetText()), c.rootText);
  }
}

// A parse that fails keeps the elements read before the error with the text
// read up to it, the same from UTF-8 bytes and from UTF-16 units.
TEST(XmlText, AFailedParseKeepsTheTextReadBeforeTheError) {
  std::string deep = "<r> a ";
  for (int i = 0; i < MaxDocumentDepth + 1; ++i) deep += "<a> t ";
  const std::string cases[] = {
      "<r>\r\n  x ]]> y</r>",
      "<r>a\r\nb <b c=></r>",
      "<r>  t\r\n  u &#0; </r>",
      "<r>t\r\n \x01 </r>",
      "<r><a>\r\n  x <![CDATA[ab\r\n",
      "<r>x &undefined; </r>",
      "<r>x &p:e; y</r>",
      "<r>\r\n  <a>one</b>",
      "<r> one \r\n two",
      deep,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Ref<Document> fromBytes = Document::Create();
    EXPECT_FALSE(fromBytes->ParseBytes(text.data(), text.size()));
    Status::ClearError();
    Ref<Document> reported = Document::Create();
    EXPECT_FALSE(reported->ParseString(String::FromUtf8(text.c_str())));
    Status::ClearError();
    EXPECT_EQ(DumpTree(*fromBytes), DumpTree(*reported));
  }
}
