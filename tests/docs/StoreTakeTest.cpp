// Loading: a document the XML store takes instead of copying reads exactly as
// the copy would, attribute blocks grow and shrink without losing order, and
// created identities stay unique.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Shell.h"
#include "TestWait.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "system/DT_Event.h"
#include "EventTest.h"
#include "AttributeDump.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Documents in the writer's layout, so that what the store writes back can
// be compared with the input.
const char kWithIds[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<app-Application Name=\"App\" GUID=\"0123ABCD456789EF0011223344556677\">\r\n"
    "    <ui-Form Name=\"F\" GUID=\"1123ABCD456789EF0011223344556677\" Caption=\"a &amp; &lt;b&gt;\">\r\n"
    "        <ui-PushButton Name=\"B\" GUID=\"2123ABCD456789EF0011223344556677\" Left=\"3\"/>\r\n"
    "    </ui-Form>\r\n"
    "    <rsc-String Name=\"s\" GUID=\"3123ABCD456789EF0011223344556677\">text &quot;q&quot;</rsc-String>\r\n"
    "</app-Application>\r\n";

// What a copy keeps (CDATA flags) and leaves behind (namespaces); elements
// without an identity get one.
const char kParserState[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<app-Application xmlns:x=\"urn:x\" Name=\"App\" GUID=\"4123ABCD456789EF0011223344556677\">\r\n"
    "    <app-ScriptModule Name=\"m\"><![CDATA[if (a < b) x();]]></app-ScriptModule>\r\n"
    "    <x:Item x:Kind=\"k\"/>\r\n"
    "    <app-Folder/>\r\n"
    "    <app-Folder Name=\"Named\"/>\r\n"
    "</app-Application>\r\n";

// Identities the store creates differ from run to run: every identity is
// written as "#" so that two runs compare.
std::string MaskCreated(const std::string& text) {
  static const std::regex created("GUID=\"[0-9A-F]{32}\"");
  std::string out;
  std::regex_replace(std::back_inserter(out), text.begin(), text.end(), created, "GUID=\"#\"");
  return out;
}

// The namespace index, CDATA flag and modified flag of every node, in order.
std::string Flags(Node* n) {
  std::string out = std::to_string(n->NamespaceIndex()) + (n->IsCDATA() ? "C" : "-") + (n->IsModified() ? "M" : "-");
  for (Node* c = n->FirstChild(); c; c = c->NextSibling()) out += " " + Flags(c);
  return out;
}

struct Loaded {
  std::string raw;      // the root written back
  std::string written;  // the same with created identities masked
  std::string flags;
  int32_t namespaces;   // the store document's index of the declared URI
  int events;           // change events after an attribute write
  bool sourceKept;      // the caller's document still has its tree
};

class Counter final : public EventListener {
public:
  ~Counter() override { DetachAll(); }
  void OnEvent(EventRecord&) override { ++events; }
  int events = 0;
};

class StoreTake : public DocRepositoryTest {
protected:

  // Loads the text one way (copied or taken) in a repository of its own, and
  // reads back what a user of the store could see.
  Loaded Load(const char* text, bool take, bool holdSource = false) {
    Repository::Term();
    Repository::Init();
    Ref<Document> doc = Parse(text);
    Ref<Document> extra = holdSource ? doc : Ref<Document>();
    Ref<NodeId> root = take ? Repository::TakeXmlDocument(std::move(doc), 7, nullptr, nullptr)
                            : Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    EXPECT_TRUE(root) << Utf8(Status::GetErrorText());
    Loaded out;
    if (!root) return out;
    Node* node = static_cast<NodeId_XML*>(root.Get())->GetNode();
    MemOutput bytes;
    root->WriteXml(bytes);
    out.raw = bytes.Bytes();
    out.written = MaskCreated(out.raw);
    out.flags = Flags(node);
    out.namespaces = node->GetDocument()->GetNamespaceIndex(u"urn:x");
    // A write through a set that shares or took its attributes is reported.
    Counter counter;
    node->Events().AddListener(&counter, u"NodeModification", true);
    node->Find(u"Name")->SetValueString(u"Renamed");
    out.events = counter.events;
    out.sourceKept = take ? (extra && extra->GetRoot() != nullptr) : doc->GetRoot() != nullptr;
    if (holdSource && extra->GetRoot()) out.written += "|source:" + MaskCreated(Utf8(extra->GetXmlText()));
    return out;
  }
};

TEST_F(StoreTake, ATakenDocumentReadsAsTheStoresCopyWould) {
  for (const char* text : {kWithIds, kParserState}) {
    SCOPED_TRACE(text);
    Loaded copied = Load(text, false);
    Loaded taken = Load(text, true);
    EXPECT_EQ(taken.written, copied.written);
    EXPECT_EQ(taken.flags, copied.flags);
    EXPECT_EQ(taken.namespaces, copied.namespaces);
    EXPECT_EQ(taken.events, copied.events);
    EXPECT_EQ(copied.events, 1);
    EXPECT_TRUE(copied.sourceKept);
    EXPECT_FALSE(taken.sourceKept);
  }
  EXPECT_EQ(Load(kParserState, true).namespaces, -1);
}

TEST_F(StoreTake, ADocumentInTheWritersLayoutIsWrittenBackByteForByte) {
  Loaded taken = Load(kWithIds, true);
  EXPECT_EQ(taken.raw, kWithIds);
}

TEST_F(StoreTake, ADocumentHeldElsewhereIsCopiedAndLeftAsItWas) {
  Loaded held = Load(kParserState, true, true);
  EXPECT_TRUE(held.sourceKept);
  // The caller's tree keeps its CDATA section and gets no identities.
  size_t source = held.written.find("|source:");
  ASSERT_NE(source, std::string::npos);
  std::string kept = held.written.substr(source);
  EXPECT_NE(kept.find("<![CDATA[if (a < b) x();]]>"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("<app-Folder GUID"), std::string::npos) << kept;
}

// A script module read from CDATA, taken or copied by the store, is written
// back as CDATA and comes back with its final line end and its markup.
TEST_F(StoreTake, AScriptModulesTextIsWrittenBackWhole) {
  const char text[] =
      "<app-Application Name=\"App\" GUID=\"5123ABCD456789EF0011223344556677\">"
      "<app-ScriptModule Name=\"m\"><![CDATA[\nif (a < b) x();\n]]></app-ScriptModule></app-Application>";
  for (bool take : {true, false}) {
    Loaded loaded = Load(text, take);
    EXPECT_NE(loaded.raw.find("<![CDATA[\nif (a < b) x();\n]]>"), std::string::npos) << loaded.raw;
    Ref<Document> back = Parse(loaded.raw.c_str());
    ASSERT_TRUE(back->GetRoot() && back->GetRoot()->FirstChild()) << loaded.raw;
    EXPECT_EQ(Utf8(back->GetRoot()->FirstChild()->GetText()), "\nif (a < b) x();\n") << loaded.raw;
  }
}

// The parser reads a text beyond 64 MiB less 64 KiB in pieces: texts, line
// numbers and columns must come out as if it had read the text at once,
// wherever a piece ends. A text of a megabyte, read at once, reads the same.
TEST(LargeDocuments, TextsAndPositionsDoNotDependOnWhereThePiecesEnd) {
  const size_t kPieceBytes = (size_t(64) << 20) - (size_t(64) << 10);
  for (size_t end : {size_t(1) << 20, kPieceBytes}) {
    for (size_t shift : {size_t(0), size_t(1), size_t(7)}) {
      SCOPED_TRACE(std::to_string(end) + " less " + std::to_string(shift));
      std::string doc = "<?xml version=\"1.0\"?>\r\n<r>\r\n";
      int lines = 2;
      // Filler lines (elements, then comments, which cost the parser little)
      // up to just before the end, then an element whose multi-byte text and
      // trailing blanks span that point.
      const std::string filler = "<e a=\"" + std::string(200, 'v') + "\"/>\r\n";
      const std::string comment = "<!-- " + std::string(4000, 'c') + " -->\r\n";
      while (doc.size() < (size_t(1) << 19)) {
        doc += filler;
        ++lines;
      }
      while (doc.size() < end - 40 - shift - comment.size()) {
        doc += comment;
        ++lines;
      }
      while (doc.size() < end - 40 - shift) {
        doc += "\r\n";
        ++lines;
      }
      std::string text = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC line one\r\nline two";
      doc += "<t>" + text + std::string(60, ' ') + "</t>\r\n";
      ++lines;
      doc += "  <last x=\"\xC3\xA9\"/>\r\n</r>\r\n";
      Ref<Document> d = Document::Create();
      ASSERT_TRUE(d->ParseBytes(doc.data(), doc.size()));
      Node* last = d->GetRoot()->LastChild();
      Node* t = last->PrevSibling();
      EXPECT_EQ(Utf8(t->GetText()), "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC line one\nline two");
      EXPECT_EQ(last->Line(), lines + 2);  // the text holds one line end
      EXPECT_EQ(last->Column(), 2);
      EXPECT_EQ(Utf8(last->GetString(u"x", u"")), "\xC3\xA9");
    }
  }
}

// A text that is not well-formed far into a large document is reported at
// its line and column, whether the error lies in the first piece or after it.
TEST(LargeDocuments, AnErrorFarIntoALargeTextIsReportedWhereItIs) {
  const size_t kPieceBytes = (size_t(64) << 20) - (size_t(64) << 10);
  for (size_t size : {size_t(3) << 20, kPieceBytes + (size_t(1) << 20)}) {
    SCOPED_TRACE(size);
    std::string doc = "<r>\n";
    const std::string comment = "<!-- " + std::string(4000, 'c') + " -->\n";
    int lines = 1;
    while (doc.size() < size) {
      doc += comment;
      ++lines;
    }
    doc += "  <a></b>\n</r>\n";
    Ref<Document> d = Document::Create();
    EXPECT_FALSE(d->ParseBytes(doc.data(), doc.size()));
    std::string expected = "XML Parser error on line " + std::to_string(lines + 1) + ", column 7, byte " +
                           std::to_string(doc.size() - 8) + ": mismatched tag";
    EXPECT_EQ(Utf8(Status::GetErrorText()), expected);
    Status::ClearError();
  }
}

std::string Dump(const AttributeSet_XML& set) { return DumpAttributes(set); }

TEST(AttributeBlocks, GrowingAndShrinkingAcrossBlockSizesKeepsOrderAndValues) {
  // Counts on both sides of the sizes where a block's room changes.
  for (int count : {1, 2, 7, 8, 9, 16, 17, 40}) {
    SCOPED_TRACE(count);
    Ref<Node> node = Node::Create(u"n");
    std::string expected;
    for (int i = 0; i < count; ++i) {
      String name;
      name.Format(u"a%d", i);
      node->SetString(name, String(std::to_string(i * 3).c_str()));
      expected += "a" + std::to_string(i) + "=" + std::to_string(i * 3) + ";";
    }
    EXPECT_EQ(Dump(*node), expected);
    // Remove the first, add one more: the rest keep their order.
    node->Remove(u"a0");
    node->SetString(u"z", u"last");
    expected = expected.substr(expected.find(';') + 1) + "z=last;";
    EXPECT_EQ(Dump(*node), expected);
    // A copy shares the block until it writes; the original is untouched.
    Ref<Node> copy = node->Duplicate(false);
    copy->SetString(u"y", u"copy");
    EXPECT_EQ(Dump(*node), expected);
    EXPECT_EQ(Dump(*copy), expected + "y=copy;");
  }
}

// An element without attributes keeps the identity the store gives it as
// bytes; every way of reading or changing its attributes sees the GUID
// attribute the store would have written, and lookups of other names, the
// count and the store's own identity reads leave it as bytes.
TEST_F(StoreTake, AnIdentityKeptAsBytesReadsAsTheAttributeItStandsFor) {
  struct Case {
    const char* what;
    std::function<std::string(Node*)> act;
    const char* expected;  // "#" stands for the identity's text
  } cases[] = {
      {"the GUID read by another case", [](Node* n) { return Utf8(n->GetString(u"guid", u"none")); }, "#"},
      {"the attributes listed", [](Node* n) { return Dump(*n); }, "GUID=#;"},
      {"another attribute set", [](Node* n) { n->SetString(u"Caption", u"c"); return Dump(*n); }, "GUID=#;Caption=c;"},
      {"the GUID removed", [](Node* n) { n->Remove(u"GUID"); return Dump(*n) + std::to_string(n->GetCount()); }, "0"},
      {"the element copied", [](Node* n) { return Dump(*n->Duplicate(false)); }, "GUID=#;"},
      {"the element written", [](Node* n) {
         MemOutput bytes;
         n->WriteXml(bytes, -1);
         return bytes.Bytes();
       }, "<app-Folder GUID=\"#\"/>\r\n"},
      {"the set written in binary and read back", [](Node* n) {
         MemOutput bytes;
         n->AttributeSet_XML::SerializeOut(bytes);
         MemInput in(bytes.Bytes());
         Ref<Node> back = Node::Create(u"b");
         EXPECT_TRUE(back->AttributeSet_XML::SerializeIn(in));
         return Dump(*back);
       }, "GUID=#;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Repository::Term();
    Repository::Init();
    Ref<NodeId> root = Repository::TakeXmlDocument(Parse(kParserState), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    Node* folder = static_cast<NodeId_XML*>(root.Get())->GetNode()->FirstChild()->NextSibling()->NextSibling();
    ASSERT_EQ(Utf8(folder->GetName()), "app-Folder");
    ASSERT_TRUE(folder->HasCompactIdentity());
    NodeGuid id;
    ASSERT_TRUE(folder->GetCompactIdentity(id));
    // Reads that leave it as bytes.
    EXPECT_EQ(folder->GetCount(), 1);
    EXPECT_FALSE(folder->Has(u"Name"));
    EXPECT_EQ(Utf8(folder->GetString(u"Caption", u"none")), "none");
    Ref<NodeId> found = root->FindById(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<NodeId_XML*>(found.Get())->GetNode(), folder);
    EXPECT_EQ(found->GetGuid(), id);
    EXPECT_TRUE(folder->HasCompactIdentity());
    // The named folder had an attribute: it got the attribute itself.
    EXPECT_FALSE(folder->NextSibling()->HasCompactIdentity());

    std::string expected = c.expected;
    for (size_t at; (at = expected.find('#')) != std::string::npos;) expected.replace(at, 1, Utf8(id.ToString()));
    EXPECT_EQ(c.act(folder), expected);
    EXPECT_FALSE(folder->HasCompactIdentity());
  }
}

TEST_F(StoreTake, ThreadsReadingAnIdentityKeptAsBytesAllSeeOneAttribute) {
  Ref<NodeId> root = Repository::TakeXmlDocument(Parse(kParserState), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  Node* folder = static_cast<NodeId_XML*>(root.Get())->GetNode()->LastChild()->PrevSibling();
  NodeGuid id;
  ASSERT_TRUE(folder->GetCompactIdentity(id));
  std::vector<std::string> seen(8);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < seen.size(); ++i)
    readers.emplace_back([&, i] { seen[i] = Utf8(folder->GetString(u"GUID", u"")); });
  for (std::thread& t : readers) t.join();
  for (const std::string& text : seen) EXPECT_EQ(text, Utf8(id.ToString()));
  EXPECT_EQ(Dump(*folder), "GUID=" + Utf8(id.ToString()) + ";");
}

// Plain elements (no attributes, no identity) of a taken document get their
// identity when first asked for: until then no index holds them; once made,
// on whichever thread, the store finds the element by it and every reader
// sees the one identity.
TEST_F(StoreTake, APlainElementsIdentityIsMadeWhenAskedForAndFoundFromThen) {
  Ref<NodeId> root = Repository::TakeXmlDocument(Parse(kParserState), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  Node* app = static_cast<NodeId_XML*>(root.Get())->GetNode();
  Node* folder = app->LastChild()->PrevSibling();
  ASSERT_EQ(Utf8(folder->GetName()), "app-Folder");
  EXPECT_TRUE(folder->IsIdentityOwed());
  EXPECT_FALSE(folder->NextSibling()->IsIdentityOwed());  // it has a Name
  EXPECT_FALSE(app->IsIdentityOwed());
  // Reads that need no identity leave it owed.
  EXPECT_EQ(folder->GetCount(), 1);
  EXPECT_FALSE(folder->Has(u"Name"));
  EXPECT_TRUE(folder->Has(u"GUID"));
  EXPECT_TRUE(folder->IsIdentityOwed());

  // First asked for on several threads at once.
  std::vector<std::string> seen(8);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < seen.size(); ++i)
    readers.emplace_back([&, i] { seen[i] = Utf8(NodeId_XML::Create(folder)->GetGuid().ToString()); });
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(folder->IsIdentityOwed());
  for (const std::string& text : seen) EXPECT_EQ(text, seen[0]);
  NodeGuid id = ParseNodeGuid(String::FromUtf8(seen[0].c_str()));
  ASSERT_FALSE(id.IsNull());
  Ref<NodeId> found = root->FindById(id);
  ASSERT_TRUE(found);
  EXPECT_EQ(static_cast<NodeId_XML*>(found.Get())->GetNode(), folder);
  EXPECT_EQ(Utf8(folder->GetString(u"GUID", u"")), seen[0]);
  EXPECT_EQ(Repository::FindById(id)->GetGuid(), id);
}

// An element that leaves the store is no longer found by its identity,
// whether its identity was made before it left or not; one that left owing
// its identity keeps the one it is then given, and the store does not take
// it. A whole document unloaded takes its owed identities with it.
TEST_F(StoreTake, AnElementThatLeavesTheStoreIsNotFoundByAnIdentityMadeOnDemand) {
  for (bool madeBefore : {true, false}) {
    SCOPED_TRACE(madeBefore ? "made before it left" : "made after it left");
    Repository::Term();
    Repository::Init();
    Ref<NodeId> root = Repository::TakeXmlDocument(Parse(kParserState), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    Ref<Node> folder(static_cast<NodeId_XML*>(root.Get())->GetNode()->LastChild()->PrevSibling());
    ASSERT_TRUE(folder->IsIdentityOwed());
    NodeGuid before;
    if (madeBefore) before = NodeId_XML::Create(folder.Get())->GetGuid();
    NodeId_XML::Create(folder.Get())->Remove();
    EXPECT_EQ(folder->Parent(), nullptr);
    EXPECT_FALSE(folder->IsIdentityOwed());
    NodeGuid id;
    ASSERT_TRUE(folder->GetCompactIdentity(id));
    ASSERT_FALSE(id.IsNull());
    if (madeBefore) EXPECT_EQ(id, before);
    EXPECT_FALSE(root->FindById(id));
    EXPECT_FALSE(Repository::FindById(id));
  }
  Ref<NodeId> root = Repository::TakeXmlDocument(Parse(kParserState), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  Ref<Node> app(static_cast<NodeId_XML*>(root.Get())->GetNode());
  Ref<Node> folder(app->LastChild()->PrevSibling());
  ASSERT_TRUE(folder->IsIdentityOwed());
  root->Remove();
  NodeGuid id = NodeId_XML::Create(folder.Get())->GetGuid();
  ASSERT_FALSE(id.IsNull());
  EXPECT_FALSE(Repository::FindById(id));
}

TEST(CreatedIdentities, AreDistinctRandomGuidsAndAForkedChildMakesOthers) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    NodeGuid g = NodeGuid::Create();
    ASSERT_FALSE(g.IsNull());
    EXPECT_EQ(g.Data3 >> 12, 4);        // version 4
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
    EXPECT_TRUE(seen.insert(Utf8(g.ToString())).second);
  }
  // The parent has random bytes left over; the child must not reuse them.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NodeGuid g = NodeGuid::Create();
    uint8_t bytes[16];
    g.GetBytes(bytes);
    _exit(write(fds[1], bytes, 16) == 16 ? 0 : 1);
  }
  close(fds[1]);
  NodeGuid mine = NodeGuid::Create();
  uint8_t theirs[16];
  const ssize_t got = testshell::ReadWithin(fds[0], theirs, 16, testwait::kEventSeconds);
  int status = 0;
  if (!testshell::WaitChild(child, testwait::kEventSeconds, &status)) {
    kill(child, SIGKILL);
    testshell::EndChild(child, &status);
  }
  close(fds[0]);
  ASSERT_EQ(got, 16);
  NodeGuid other;
  other.SetBytes(theirs);
  EXPECT_NE(mine, other);
}

}  // namespace
