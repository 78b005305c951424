// The values of packed attributes live in their block: as Latin-1 bytes or
// UTF-16 units, and a GUID in the exact form the store writes as its 16
// bytes. Whatever form a value takes, it reads, writes back and changes as
// the text the document held, and the store reads the same identity.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "EventTest.h"
#include "AttributeDump.h"
#include "MemStream.h"

#include "Shell.h"
namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

std::string Text(const Document& doc) {
  MemOutput out;
  doc.Write(out, true);
  return out.Bytes();
}

// An element in the writer's layout, so that what is written back compares
// with the input.
std::string Element(const std::string& attributes) { return "<?xml version=\"1.0\"?>\r\n<e " + attributes + "/>\r\n"; }

// What the writer gives back for it: attributes with empty values are left
// out of a written document.
std::string Written(const std::string& xml) {
  static const std::regex empty(" [A-Za-z]+=\"\"");
  return std::regex_replace(xml, empty, "");
}

using PackedValues = DocEventTest;
using PackedIdentities = DocRepositoryTest;

constexpr const char* kFormatted = "0123456789ABCDEF0011223344556677";

// Each row: an attribute (name and value as the document holds it) with the
// others of its element, whether the value is kept as a GUID's bytes, and
// the identity the store reads from the element ("" for none).
TEST_F(PackedValues, OnlyTheWrittenFormOfAGuidIsKeptAsBytesAndEveryFormReadsBackUnchanged) {
  const struct {
    const char* name;
    const char* value;
    const char* others;
    bool asBytes;
    const char* identity;
  } cases[] = {
      {"GUID", kFormatted, "", true, kFormatted},
      {"guid", kFormatted, "", true, kFormatted},
      {"GUID", "00000000000000000000000000000000", "", true, ""},
      {"GUID", "0123456789abcdef0011223344556677", "", false, kFormatted},
      {"GUID", "0123456789ABCDEf0011223344556677", "", false, kFormatted},
      {"GUID", "{0123456789ABCDEF0011223344556677}", "", false, ""},
      {"GUID", "01234567-89AB-CDEF-0011-223344556677", "", false, ""},
      {"GUID", "0123456789ABCDEF0011223344556677:3", "", false, "0123456789ABCDEF0011223344556677:3"},
      {"GUID", "0123456789ABCDEF001122334455667", "", false, ""},
      {"GUID", "0123456789ABCDEF00112233445566778", "", false, kFormatted},
      {"GUID", "0123456789ABCDEF00112233445566G7", "", false, ""},
      {"GUID", " 0123456789ABCDEF0011223344556677", "", false, ""},
      {"GUID", "", "", false, ""},
      // Only the identity's attribute is kept as bytes.
      {"Ref", kFormatted, "", false, ""},
      // Beside UTF-16 values, Latin-1 values and a Name.
      {"GUID", kFormatted, "Caption=\"\xD0\x96\"", true, kFormatted},
      {"GUID", "FEDCBA98765432100011223344556677", "Name=\"n\" Caption=\"caf\xC3\xA9\"", true,
       "FEDCBA98765432100011223344556677"},
      {"GUID", "0123456789abcdef0011223344556677", "Caption=\"\xD0\x96\"", false, kFormatted},
  };
  for (const auto& c : cases) {
    std::string attributes = std::string(c.others) + (*c.others ? " " : "") + c.name + "=\"" + c.value + "\"";
    SCOPED_TRACE(attributes);
    std::string xml = Element(attributes);
    Ref<Document> doc = Parse(xml.c_str());
    Node* e = doc->GetRoot();
    ASSERT_TRUE(e->IsPacked());
    int32_t at = e->IndexOf(String::FromUtf8(c.name));
    ASSERT_GE(at, 0);
    EXPECT_EQ(e->IsIdentityBytesAt(size_t(at)), c.asBytes);
    EXPECT_EQ(Utf8(e->ValueStringAt(size_t(at))), c.value);
    EXPECT_EQ(Utf8(e->GetString(String::FromUtf8(c.name), u"none")), c.value);
    EXPECT_EQ(Text(*doc), Written(xml)) << "written back byte for byte";
    int32_t guid = -1, name = -1;
    e->IdentityIndexes(guid, name);
    EXPECT_EQ(guid, e->IndexOf(u"GUID"));
    EXPECT_EQ(name, e->IndexOf(u"Name"));
    NodeGuid id;
    if (guid >= 0) e->IdentityAt(size_t(guid), id);
    EXPECT_EQ(id.IsNull() ? std::string() : Utf8(id.ToString()), c.identity);
    // The store's read of both at once answers the same, packed and in full form.
    auto identityAgrees = [&] {
      int32_t guidAt = -2, nameAt = -2;
      NodeGuid read;
      read.instance = 9;
      e->Identity(guidAt, nameAt, read);
      EXPECT_EQ(guidAt, guid);
      EXPECT_EQ(nameAt, name);
      EXPECT_EQ(read, id);
    };
    identityAgrees();
    // The full form holds the same text, and a change writes through.
    ASSERT_NE(e->GetAt(at), nullptr);
    EXPECT_FALSE(e->IsPacked());
    identityAgrees();
    EXPECT_EQ(Utf8(e->GetAt(at)->GetValueString()), c.value);
    EXPECT_EQ(Text(*doc), Written(xml));
    e->GetAt(at)->SetValueString(u"1111111111111111111111111111111A");
    EXPECT_EQ(Utf8(e->GetString(String::FromUtf8(c.name), u"none")), "1111111111111111111111111111111A");
  }
}

// An element as an application holds many: the GUID between other values,
// whose bytes are copied around its 16 in one go. Every attribute reads
// back by name and by index, the element writes back byte for byte, and
// reads the same in full form.
TEST_F(PackedValues, AGuidBetweenOtherValuesReadsBackWithEveryValueInPlace) {
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"Name", "Button1"}, {"GUID", kFormatted}, {"Caption", "Press &amp; go"}, {"Left", "3"},
      {"Top", ""},         {"Width", "60"}};
  std::string text;
  for (const auto& [name, value] : attributes) text += (text.empty() ? "" : " ") + name + "=\"" + value + "\"";
  std::string xml = Element(text);
  Ref<Document> doc = Parse(xml.c_str());
  Node* e = doc->GetRoot();
  ASSERT_TRUE(e->IsPacked());
  ASSERT_TRUE(e->IsIdentityBytesAt(1));
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form ? "full form" : "packed");
    for (size_t i = 0; i < attributes.size(); ++i) {
      std::string expected = attributes[i].second == "Press &amp; go" ? "Press & go" : attributes[i].second;
      EXPECT_EQ(Utf8(e->NameAt(i)), attributes[i].first);
      EXPECT_EQ(Utf8(e->ValueStringAt(i)), expected);
      EXPECT_EQ(Utf8(e->GetString(String::FromUtf8(attributes[i].first.c_str()), u"none")), expected);
    }
    NodeGuid id;
    e->IdentityAt(1, id);
    EXPECT_EQ(Utf8(id.ToString()), kFormatted);
    EXPECT_EQ(Text(*doc), Written(xml)) << "written back byte for byte";
    ASSERT_NE(e->Find(u"Left"), nullptr);  // takes the full form
    EXPECT_FALSE(e->IsPacked());
  }
}

// Values of every length around the heap's block sizes and of every kind of
// unit: the block holds bytes while every value is Latin-1, UTF-16 units once
// one is not.
TEST_F(PackedValues, ValuesOfAnyLengthAndUnitReadByNameAndIndexThenChange) {
  const std::string latin = "caf\xC3\xA9 ";
  const std::string cyrillic = "\xD0\x96";
  const std::string astral = "\xF0\x9F\x98\x80";  // a surrogate pair in UTF-16
  const std::vector<std::string> values = {"",  "1",  "12345678", "123456789", std::string(100, 'x'), std::string(5000, 'y'),
                                           latin, cyrillic, astral, "a &amp; &lt;b&gt; &quot;", std::string(300, 'z') + cyrillic};
  for (size_t v = 0; v < values.size(); ++v) {
    // Each value alone, and after a short Latin-1 one in the same element.
    for (bool second : {false, true}) {
      std::string attributes = (second ? "a=\"0\" " : "") + std::string("v=\"") + values[v] + "\"";
      SCOPED_TRACE(attributes);
      std::string xml = Element(attributes);
      Ref<Document> doc = Parse(xml.c_str());
      Node* e = doc->GetRoot();
      ASSERT_TRUE(e->IsPacked());
      std::string expected = values[v];
      for (auto [from, to] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
        for (size_t p; (p = expected.find(from)) != std::string::npos;) expected.replace(p, from.size(), to);
      }
      size_t at = second ? 1 : 0;
      EXPECT_EQ(e->GetCount(), int32_t(at + 1));
      EXPECT_EQ(Utf8(e->NameAt(at)), "v");
      EXPECT_EQ(e->IndexOf(u"V"), int32_t(at));
      EXPECT_EQ(Utf8(e->ValueStringAt(at)), expected);
      EXPECT_EQ(Utf8(e->GetString(u"v", u"none")), expected);
      EXPECT_EQ(Utf8(e->CopyAt(at).GetValueString()), expected);
      if (second) {
        EXPECT_EQ(e->GetInt32(u"a", -1), 0);
      }
      EXPECT_EQ(Text(*doc), Written(xml));
      ASSERT_NE(e->Find(u"v"), nullptr);
      EXPECT_FALSE(e->IsPacked());
      EXPECT_EQ(Utf8(e->Find(u"v")->GetValueString()), expected);
      EXPECT_EQ(Text(*doc), Written(xml));
      e->SetString(u"v", u"changed");
      EXPECT_EQ(Utf8(e->GetString(u"v", u"none")), "changed");
    }
  }
}

// The store reads the identity of every element, kept as bytes or as text,
// and finds each by it.
TEST_F(PackedIdentities, TheStoreFindsElementsByIdentitiesKeptAsBytesOrAsText) {
  const char* ids[] = {"0123456789ABCDEF0011223344556677", "1123456789abcdef0011223344556677",
                       "{2123456789ABCDEF0011223344556677}", "3123456789ABCDEF0011223344556677"};
  std::string xml = "<?xml version=\"1.0\"?>\r\n<r GUID=\"" + std::string(ids[0]) + "\">\r\n";
  for (int i = 1; i < 4; ++i) xml += "    <e Name=\"e" + std::to_string(i) + "\" GUID=\"" + ids[i] + "\"/>\r\n";
  xml += "</r>\r\n";
  Ref<NodeId> root = Repository::TakeXmlDocument(Parse(xml.c_str()), 7, nullptr, nullptr);
  ASSERT_TRUE(root) << Utf8(Status::GetErrorText());
  Node* r = static_cast<NodeId_XML*>(root.Get())->GetNode();
  std::vector<Node*> nodes = {r};
  for (Node* c = r->FirstChild(); c; c = c->NextSibling()) nodes.push_back(c);
  ASSERT_EQ(nodes.size(), 4u);
  for (int i : {0, 1, 3}) {
    SCOPED_TRACE(ids[i]);
    Ref<NodeId> found = Repository::FindById(ParseNodeGuid(String::FromUtf8(ids[i])));
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<NodeId_XML*>(found.Get())->GetNode(), nodes[size_t(i)]);
    EXPECT_EQ(Utf8(nodes[size_t(i)]->GetString(u"GUID", u"")), ids[i]);
  }
  // Braces are no identity: the store gave that element a new one.
  EXPECT_NE(Utf8(nodes[2]->GetString(u"GUID", u"")), ids[2]);
}

// A process meets at most so many distinct attribute names in packed form;
// elements with names beyond that keep their attributes in full form, and
// read the same. Run in a child process: the table lasts for the process.
TEST_F(PackedValues, NamesBeyondTheSharedTableKeepTheirElementsInFullForm) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string xml = "<r>";
    for (int i = 0; i < 70000; ++i) xml += "<e n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"/>";
    xml += "</r>";
    Ref<Document> doc = Parse(xml.c_str());
    int packed = 0, wrong = 0, i = 0;
    for (Node* c = doc->GetRoot()->FirstChild(); c; c = c->NextSibling(), ++i) {
      packed += c->IsPacked();
      String name = String(("n" + std::to_string(i)).c_str());
      wrong += c->GetString(name, u"") != String(std::to_string(i).c_str());
    }
    _exit(wrong == 0 && packed > 60000 && packed < 70000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A build reads the application on its own thread while the main thread
// reads and writes it: identities kept as bytes read the same text from
// every thread, before, while and after sets take their full form.
TEST_F(PackedValues, ThreadsReadIdentitiesKeptAsBytesWhileOthersTakeTheFullForm) {
  std::string xml = "<r>";
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%08X0123456789ABCDEF00112233", i * 2654435761u);
    ids.push_back(id);
    xml += "<e Name=\"n" + std::to_string(i) + "\" GUID=\"" + ids.back() + "\" Caption=\"caf\xC3\xA9\"/>";
  }
  xml += "</r>";
  Ref<Document> doc = Parse(xml.c_str());
  std::vector<Node*> nodes;
  for (Node* c = doc->GetRoot()->FirstChild(); c; c = c->NextSibling()) nodes.push_back(c);
  ASSERT_EQ(nodes.size(), ids.size());
  ASSERT_TRUE(nodes[0]->IsIdentityBytesAt(1));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < nodes.size(); ++i) {
        Node* n = nodes[i];
        String want(ids[i].c_str());
        if (t == 0) {
          Attribute* a = n->Find(u"guid");
          if (!a || a->GetValueString() != want) ++wrong[t];
          continue;
        }
        NodeGuid id;
        n->IdentityAt(1, id);
        if (n->GetString(u"GUID", u"") != want || id.ToString() != want || n->ValueStringAt(2) != String(u"caf\u00E9"))
          ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_FALSE(nodes[i]->IsPacked());
    EXPECT_EQ(Utf8(nodes[i]->GetString(u"GUID", u"")), ids[i]);
  }
}

}  // namespace
