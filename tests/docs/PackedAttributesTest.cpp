// Parsed attributes are kept packed (a name and a text each) until one is
// handed out to be written: a packed set must read, write out and serialize
// exactly as the full form it becomes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "EventTest.h"
#include "AttributeDump.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

std::string Dump(const AttributeSet_XML& set) { return DumpAttributes(set); }

// Everything a reader can ask a set without writing to it.
std::string Reads(Node& n) {
  std::string out = Dump(n);
  out += "|" + Utf8(n.GetString(u"WIDTH", u"none")) + "|" + std::to_string(n.GetInt32(u"width", -1)) + "|" +
         std::to_string(n.GetBool(u"visible", false)) + "|" + std::to_string(n.Has(u"Caption")) + "|" +
         std::to_string(n.Has(u"missing")) + "|" + std::to_string(n.IndexOf(u"caption"));
  Var v;
  n.GetValue(u"width", v);
  out += "|" + std::to_string(v.GetType()) + ":" + Utf8(v.GetString());
  return out;
}

std::string Text(const Document& doc) {
  MemOutput out;
  doc.Write(out, true);
  return out.Bytes();
}

std::string Binary(const Node& n) {
  MemOutput out;
  n.SerializeOut(out);
  return out.Bytes();
}

using PackedAttributes = DocEventTest;

constexpr const char* kForm =
    "<ui-Form Name=\"F\" Caption=\"Press &amp; go\" width=\"240\" visible=\"true\" empty=\"\">"
    "<ui-PushButton Name=\"B\" Left=\"3\"/></ui-Form>";

TEST_F(PackedAttributes, APackedSetReadsWritesOutAndSerializesAsItsFullForm) {
  Ref<Document> doc = Parse(kForm);
  Node* form = doc->GetRoot();
  ASSERT_TRUE(form->IsPacked());
  std::string reads = Reads(*form), text = Text(*doc), binary = Binary(*form);
  EXPECT_EQ(reads, "Name=F;Caption=Press & go;width=240;visible=true;empty=;|240|240|1|1|0|1|3:240");
  EXPECT_TRUE(form->IsPacked()) << "reads leave the set packed";
  // Handing out an attribute to write makes the full form, which reads the same.
  ASSERT_NE(form->GetAt(0), nullptr);
  EXPECT_FALSE(form->IsPacked());
  EXPECT_EQ(Reads(*form), reads);
  EXPECT_EQ(Binary(*form), binary);
  ASSERT_NE(form->FirstChild()->Find(u"left"), nullptr);
  EXPECT_EQ(Text(*doc), text);
}

TEST_F(PackedAttributes, EveryWritePathLeavesThePackedFormAndWritesThrough) {
  const struct {
    const char* what;
    void (*write)(Node&);
    const char* after;
  } cases[] = {
      {"SetString", [](Node& n) { n.SetString(u"b", u"9"); }, "a=1;b=9;"},
      {"SetString of the same value", [](Node& n) { n.SetString(u"b", u"2"); }, "a=1;b=2;"},
      {"Remove", [](Node& n) { n.Remove(u"A"); }, "b=2;"},
      {"FindByValue", [](Node& n) { n.FindByValue(u"b", Var::VarFromString(u"2"))->SetValueString(u"x"); }, "a=1;b=x;"},
      {"FindOrAdd", [](Node& n) { n.FindOrAdd(u"c").SetParsedValue(String(u"3")); }, "a=1;b=2;c=3;"},
      {"RemoveAll", [](Node& n) { n.RemoveAll(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = Parse("<e a=\"1\" b=\"2\"/>");
    Node* e = doc->GetRoot();
    ASSERT_TRUE(e->IsPacked());
    c.write(*e);
    EXPECT_EQ(Dump(*e), c.after);
  }
}

// As FindOrAdd filled them: names equal without regard to case are one
// attribute with the first name and place and the last value.
TEST_F(PackedAttributes, NamesThatDifferOnlyInCaseAreOneAttribute) {
  const struct {
    const char* xml;
    const char* attributes;
  } cases[] = {
      {"<e a=\"1\" b=\"2\" A=\"3\"/>", "a=3;b=2;"},
      {"<e Name=\"x\" NAME=\"y\" name=\"z\"/>", "Name=z;"},
      {"<e \xC3\x89t\xC3\xA9=\"1\" \xC3\xA9T\xC3\x89=\"2\" x=\"3\"/>", "\xC3\x89t\xC3\xA9=2;x=3;"},
      // The Kelvin sign folds to k: a non-ASCII first letter is compared in full.
      {"<e k=\"1\" \xE2\x84\xAA=\"2\"/>", "k=2;"},
      {"<e _a=\"1\" _b=\"2\" _A=\"3\"/>", "_a=3;_b=2;"},
  };
  // The same after many other attributes (an element with very many is
  // looked up by hash, not name by name).
  std::string fillerXml, fillerDump;
  for (int i = 0; i < 40; ++i) {
    fillerXml += " f" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    fillerDump += "f" + std::to_string(i) + "=" + std::to_string(i) + ";";
  }
  for (const auto& c : cases) {
    for (bool fillers : {false, true}) {
      std::string xml = c.xml;
      if (fillers)
        xml.insert(2, fillerXml);
      SCOPED_TRACE(xml);
      Ref<Document> doc = Parse(xml.c_str());
      EXPECT_EQ(Dump(*doc->GetRoot()), (fillers ? fillerDump : std::string()) + c.attributes);
    }
  }
  // Repeats among very many: each name once, in its first place, with its last value.
  std::string xml = "<e";
  const char* spellings[] = {"xy", "Xy", "xY"};
  for (int i = 0; i < 3000; ++i)
    xml += " a" + std::to_string(i % 1000) + spellings[i / 1000] + "=\"" + std::to_string(i) + "\"";
  xml += "/>";
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "a" + std::to_string(i) + "xy=" + std::to_string(i + 2000) + ";";
  Ref<Document> doc = Parse(xml.c_str());
  EXPECT_EQ(Dump(*doc->GetRoot()), expected);
}

TEST_F(PackedAttributes, AttributesInANamespaceAreKeptInFullForm) {
  Ref<Document> doc = Parse("<e xmlns:p=\"urn:x\" a=\"1\" p:k=\"v\"/>");
  Node* e = doc->GetRoot();
  EXPECT_FALSE(e->IsPacked());
  EXPECT_EQ(Dump(*e), "a=1;k=v;");
  EXPECT_EQ(e->NamespaceAt(0), -1);
  EXPECT_EQ(e->NamespaceAt(1), 0);
}

// Threads that hand out attributes of the same sets at once: each set takes
// its full form once, and readers meanwhile still read the packed one.
TEST_F(PackedAttributes, ThreadsTakingTheFullFormAtOnceShareOne) {
  std::string xml = "<r>";
  for (int i = 0; i < 200; ++i) xml += "<e a=\"" + std::to_string(i) + "\" b=\"x\" c=\"y\"/>";
  xml += "</r>";
  Ref<Document> doc = Parse(xml.c_str());
  std::vector<Node*> nodes;
  for (Node* c = doc->GetRoot()->FirstChild(); c; c = c->NextSibling()) nodes.push_back(c);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < nodes.size(); ++i) {
        Node* n = nodes[i];
        if (t % 2 == 0) {
          Attribute* a = n->GetAt(0);
          if (!a || a->GetValueString() != String(std::to_string(i).c_str())) ++wrong[t];
        } else if (n->GetString(u"c", u"") != String(u"y")) {
          ++wrong[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_FALSE(nodes[i]->IsPacked());
    EXPECT_EQ(Dump(*nodes[i]), "a=" + std::to_string(i) + ";b=x;c=y;");
  }
}

}  // namespace
