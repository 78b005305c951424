// Loading for the store: a document the parser lists for the XML store as it
// goes (LoadXmlBytes, LoadXmlDocument) ends up with the same identities,
// indexes, result flags, errors and log lines as one parsed first and then
// taken or copied, which the store lists by walking the tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "EventTest.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Identities of the documents below: "G" and a digit stand for
// 32 upper-case digits ending in that digit.
std::string Expand(const std::string& text) {
  static const std::regex id("G([0-9])");
  return std::regex_replace(text, id, "0123ABCD456789EF001122334455667$1");
}

const char kHeld[] =
    "<app-Application Name=\"Held\" GUID=\"G1\">"
    "<ui-Form Name=\"Main\" GUID=\"G2\"><ui-Label Name=\"L\" GUID=\"G3\"/></ui-Form>"
    "</app-Application>";

// How the document is handed to the store.
enum class Way { ParsedAndTaken, ParsedAndCopied, ListedByTheParser };
const char* WayName(Way way) {
  switch (way) {
    case Way::ParsedAndTaken: return "parsed and taken";
    case Way::ParsedAndCopied: return "parsed and copied";
    case Way::ListedByTheParser: return "listed by the parser";
  }
  return "";
}

class LoadForStore : public DocRepositoryTest {
protected:
  Ref<NodeId> Add(const std::string& text, Way way, uint32_t flags, uint32_t* result, OutputStream* log) {
    if (way == Way::ListedByTheParser) return Repository::LoadXmlBytes(text.data(), text.size(), flags, result, log);
    Ref<Document> doc = Document::Create();
    EXPECT_TRUE(doc->ParseBytes(text.data(), text.size()));
    if (way == Way::ParsedAndCopied) return Repository::AddXmlDocument(doc.Get(), flags, result, log);
    return Repository::TakeXmlDocument(std::move(doc), flags, result, log);
  }

  static void Number(Node* node, std::map<const Node*, int>& numbers) {
    int next = int(numbers.size());
    numbers[node] = next;
    for (Node* c = node->FirstChild(); c; c = c->NextSibling()) Number(c, numbers);
  }

  // What the store answers about every node of the trees it was handed, in
  // pre-order, nodes named by their number: its identity (the document's
  // text, or "new" for one the store made), the node the identity index
  // answers for it, and the nodes the name index answers for its Name, with
  // and without its element name.
  static std::string View(const std::vector<Ref<NodeId>>& roots, const std::set<std::string>& given) {
    StoreRoot_XML* store = StoreRoot_XML::Get();
    std::map<const Node*, int> numbers;
    std::vector<Node*> order;
    for (const Ref<NodeId>& r : roots)
      if (r) Number(static_cast<NodeId_XML*>(r.Get())->GetNode(), numbers);
    order.resize(numbers.size());
    for (auto& [node, n] : numbers) order[size_t(n)] = const_cast<Node*>(node);
    auto number = [&](const Ref<NodeId>& found) -> std::string {
      if (!found) return "none";
      auto it = numbers.find(static_cast<NodeId_XML*>(found.Get())->GetNode());
      return it == numbers.end() ? "other" : std::to_string(it->second);
    };
    std::string out;
    for (size_t i = 0; i < order.size(); ++i) {
      Node* node = order[i];
      Ref<NodeId> handle = NodeId_XML::Create(node);
      std::string id = Utf8(node->GetString(u"GUID", u"-"));
      String name = node->GetString(u"Name", u"");
      out += std::to_string(i) + " " + Utf8(node->GetName()) + "/" + Utf8(name) + " id=" +
             (given.count(id) || id == "-" ? id.substr(0, 6) : "new") +
             " byId=" + number(NodeId_XML::Create(store->FindNodeById(handle->GetGuid())));
      if (!name.IsEmpty())
        out += " byName=" + number(store->FindByName(name, String())) +
               " byNameAndType=" + number(store->FindByName(name, node->GetName()));
      out += "\n";
    }
    return out;
  }

  // Adds the held document (when asked) and then the case's document, both
  // the same way, and answers everything the store shows of the result.
  std::string Load(const std::string& text, uint32_t flags, bool withHeld, Way way) {
    Repository::Term();
    Repository::Init();
    std::set<std::string> given;
    static const std::regex id("GUID=\"([^\"]*)\"");
    for (const std::string& t : {Expand(kHeld), text})
      for (std::sregex_iterator m(t.begin(), t.end(), id), end; m != end; ++m) given.insert((*m)[1]);
    std::vector<Ref<NodeId>> roots;
    if (withHeld) {
      roots.push_back(Add(Expand(kHeld), way, 7, nullptr, nullptr));
      EXPECT_TRUE(roots.back());
    }
    int32_t rootsBefore = StoreRoot_XML::Get()->GetRootCount();
    uint32_t result = 0xFF;
    LogLines log;
    Ref<NodeId> added = Add(text, way, flags, &result, &log);
    std::string out = "handle=" + std::string(added ? "yes" : "no");
    if (added && !roots.empty() && added->GetGuid() == roots[0]->GetGuid()) out += " (the held root)";
    else roots.push_back(added);
    out += " result=" + std::to_string(result) + " roots+" +
           std::to_string(StoreRoot_XML::Get()->GetRootCount() - rootsBefore) + " status=" +
           Utf8(Status::GetErrorText()) + "\n";
    Status::ClearError();
    static const std::regex created("[0-9A-F]{32}");
    for (const std::string& line : log.Lines()) out += "log: " + std::regex_replace(line, created, "#") + "\n";
    return out + View(roots, given);
  }
};

TEST_F(LoadForStore, ADocumentListedByTheParserIsIndexedAsAWalkOfItsTreeIndexesIt) {
  struct Case {
    const char* what;
    const char* text;
    uint32_t flags;
    bool withHeld;
    const char* expect;  // a line the result must hold
  } cases[] = {
      {"unique identities",
       "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"F\" GUID=\"G6\" Caption=\"c\">"
       "<ui-PushButton Name=\"B\" GUID=\"G7\" Left=\"1\"/></ui-Form></app-Application>",
       7, false, "2 ui-PushButton/B id=0123AB byId=2 byName=2 byNameAndType=2"},
      {"missing identities, with and without other attributes",
       "<app-Application Name=\"App\" GUID=\"G5\"><app-Folder/><app-Folder Name=\"N\"/>"
       "<app-Folder Caption=\"c\"><app-Folder/></app-Folder></app-Application>",
       7 | AddLog, false, "3 app-Folder/ id=new byId=3"},
      {"identities in other text forms",
       "<app-Application Name=\"App\" GUID=\"0123abcd456789ef0011223344556675\">"
       "<app-Folder GUID=\"{0123ABCD-4567-89EF-0011-223344556676}\"/>"
       "<app-Folder GUID=\"0123ABCD456789EF0011223344556677:3\"/><app-Folder GUID=\"junk\"/></app-Application>",
       7, false, "result=3"},
      {"an identity twice in the document",
       "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"A\" GUID=\"G6\"/>"
       "<ui-Form Name=\"B\" GUID=\"G6\"><ui-Label GUID=\"G7\"/></ui-Form></app-Application>",
       7 | AddLog, false, "2 ui-Form/B id=new byId=2 byName=2 byNameAndType=2"},
      {"identities the store already holds",
       "<app-Application Name=\"Second\" GUID=\"G5\"><ui-Form Name=\"Main\" GUID=\"G2\">"
       "<ui-Label Name=\"L\" GUID=\"G8\"/></ui-Form></app-Application>",
       7 | AddLog, true, "4 ui-Form/Main id=new byId=4 byName=1 byNameAndType=1"},
      {"the root's identity held, without AddSkipDuplicates",
       "<app-Application Name=\"Again\" GUID=\"G1\"><app-Folder Name=\"Main\" GUID=\"G9\"/></app-Application>",
       7, true, "3 app-Application/Again id=new byId=3 byName=3 byNameAndType=3"},
      {"Names twice, in the document and with the store, case ignored",
       "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"main\" GUID=\"G6\"><ui-Label Name=\"L\" GUID=\"G7\"/>"
       "</ui-Form><app-Folder Name=\"L\" GUID=\"G8\"/><app-Folder Name=\"MAIN\" GUID=\"G9\"/></app-Application>",
       7, true, "6 app-Folder/L id=0123AB byId=6 byName=2 byNameAndType=6"},
      {"skipping what the store holds",
       "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"Main\" GUID=\"G2\">"
       "<ui-Label Name=\"Skipped\" GUID=\"G8\"/></ui-Form><app-Folder Name=\"After\" GUID=\"G9\"/></app-Application>",
       AddCreate | AddModify | AddSkipDuplicates, true, "5 ui-Label/Skipped id=0123AB byId=none byName=none"},
      {"the root held, skipping duplicates",
       "<app-Application Name=\"Held\" GUID=\"G1\"><app-Folder Name=\"New\" GUID=\"G9\"/></app-Application>",
       AddCreate | AddModify | AddSkipDuplicates, true, "handle=yes (the held root)"},
      {"indexed only",
       "<app-Application Name=\"Indexed\" GUID=\"G5\"><app-Folder Name=\"N\" GUID=\"G6\"/></app-Application>",
       AddCreate | AddModify | AddIndexOnly, false, "result=0 roots+0"},
      {"a missing identity refused",
       "<app-Application Name=\"App\" GUID=\"G5\"><app-Folder Name=\"N\"/></app-Application>", AddCreate, false,
       "handle=no"},
      {"an identity the store holds refused",
       "<app-Application Name=\"App\" GUID=\"G5\"><app-Folder Name=\"N\" GUID=\"G3\"/></app-Application>", AddCreate,
       true, "handle=no"},
      {"a root that may not be created",
       "<app-Application Name=\"App\" GUID=\"G5\"/>", AddModify, false, "handle=no"},
      {"namespaces and CDATA",
       "<app-Application xmlns:x=\"urn:x\" Name=\"App\" GUID=\"G5\"><x:Item x:Kind=\"k\" Name=\"I\" GUID=\"G6\"/>"
       "<app-ScriptModule Name=\"m\"><![CDATA[a < b]]></app-ScriptModule></app-Application>",
       7, false, "1 Item/I id=0123AB byId=1 byName=1 byNameAndType=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = Expand(c.text);
    std::string walked = Load(text, c.flags, c.withHeld, Way::ParsedAndTaken);
    EXPECT_NE(walked.find(c.expect), std::string::npos) << walked;
    for (Way way : {Way::ParsedAndCopied, Way::ListedByTheParser}) {
      SCOPED_TRACE(WayName(way));
      EXPECT_EQ(Load(text, c.flags, c.withHeld, way), walked);
    }
  }
}

// The parser links the nodes of a document it lists for the store with the
// reference counts changed by plain stores (the tree is its own until the
// take): each node ends up held as often as when the same document is
// parsed into a document of its own and then taken, which links them by
// the interlocked changes. A count too high would keep the tree after its
// unload, one too low would free a node the tree still links.
TEST_F(LoadForStore, ANodeListedByTheParserIsHeldAsOftenAsOneParsedAndTaken) {
  const char* cases[] = {
      "<app-Application Name=\"App\" GUID=\"G5\"/>",
      "<app-Application Name=\"App\" GUID=\"G5\"><app-Folder/></app-Application>",
      "<app-Application Name=\"App\" GUID=\"G5\"><app-Folder Name=\"A\"/><app-Folder Name=\"B\" GUID=\"G6\"/>"
      "<app-Folder/><app-Folder Caption=\"c\"/></app-Application>",
      "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"F\" GUID=\"G6\"><ui-Label Name=\"L\" GUID=\"G7\"/>"
      "<ui-Label Name=\"M\"><x/><y/></ui-Label></ui-Form><app-Folder><app-Folder><app-Folder/></app-Folder>"
      "</app-Folder><!-- c --><app-Folder Name=\"L\"/></app-Application>",
  };
  // Every node's count, in pre-order, while the store holds the document.
  auto counts = [](const Ref<NodeId>& root) {
    std::vector<int32_t> out;
    std::vector<Node*> pending{static_cast<NodeId_XML*>(root.Get())->GetNode()};
    while (!pending.empty()) {
      Node* n = pending.back();
      pending.pop_back();
      out.push_back(n->GetRefCount());
      std::vector<Node*> children;
      for (Node* c = n->FirstChild(); c; c = c->NextSibling()) children.push_back(c);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return out;
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    std::string text = Expand(c);
    std::vector<int32_t> byWay[2];
    Way ways[2] = {Way::ParsedAndTaken, Way::ListedByTheParser};
    for (int w = 0; w < 2; ++w) {
      Repository::Term();
      Repository::Init();
      Ref<NodeId> root = Add(text, ways[w], 7, nullptr, nullptr);
      ASSERT_TRUE(root);
      byWay[w] = counts(root);
    }
    EXPECT_EQ(byWay[1], byWay[0]);
    EXPECT_GE(byWay[1].size(), size_t(1));
  }
}

// A document parsed and then changed is listed from its tree as it is at the
// take: it is indexed as the changed text would be.
TEST_F(LoadForStore, ADocumentChangedAfterItsParseIsIndexedAsChanged) {
  const std::string text = Expand(
      "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"F\" GUID=\"G6\"><ui-Label Name=\"L\" GUID=\"G7\"/>"
      "</ui-Form><app-Folder Name=\"Gone\" GUID=\"G8\"/></app-Application>");
  const std::string changed = Expand(
      "<app-Application Name=\"App\" GUID=\"G5\"><ui-Form Name=\"Renamed\" GUID=\"G9\">"
      "<ui-Label Name=\"L\" GUID=\"G7\"/><app-Folder Name=\"Added\" GUID=\"G4\"/></ui-Form></app-Application>");
  std::string expected = Load(changed, 7, false, Way::ListedByTheParser);

  Repository::Term();
  Repository::Init();
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(text.data(), text.size()));
  Node* form = doc->GetRoot()->FirstChild();
  form->SetString(u"Name", u"Renamed");
  form->SetString(u"GUID", String(Expand("G9").c_str()));
  ASSERT_TRUE(doc->GetRoot()->RemoveChild(form->NextSibling()));
  Ref<Node> added = Node::Create(u"app-Folder");
  added->SetString(u"Name", u"Added");
  added->SetString(u"GUID", String(Expand("G4").c_str()));
  ASSERT_TRUE(form->InsertChild(added.Get(), nullptr, false));
  uint32_t result = 0;
  Ref<NodeId> root = Repository::TakeXmlDocument(std::move(doc), 7, &result, nullptr);
  ASSERT_TRUE(root);
  std::set<std::string> given;
  for (const char* g : {"G4", "G5", "G7", "G9"}) given.insert(Expand(g));
  std::string view = View({root}, given);
  EXPECT_EQ("handle=yes result=" + std::to_string(result) + " roots+1 status=\n" + view, expected);
  EXPECT_EQ(StoreRoot_XML::Get()->FindByName(u"Gone", String()), nullptr);
  EXPECT_EQ(StoreRoot_XML::Get()->FindByName(u"F", String()), nullptr);
}

TEST_F(LoadForStore, AFileIsLoadedForTheStoreAndATextThatIsNotWellFormedAddsNothing) {
  char path[] = "/tmp/morvane-storelist-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string text = Expand("<app-Application Name=\"App\" GUID=\"G5\">\n  <app-Folder Name=\"F\"/>\n</app-Application>\n");
  std::ofstream(path, std::ios::binary) << text;
  uint32_t result = 0;
  Ref<NodeId> root = Repository::LoadXmlDocument(String(path), 7, &result, nullptr);
  ASSERT_TRUE(root) << Utf8(Status::GetErrorText());
  EXPECT_EQ(result, uint32_t(AddResultAdded | AddResultChanged));
  EXPECT_EQ(Utf8(root->GetDocumentPath()), path);
  EXPECT_TRUE(StoreRoot_XML::Get()->FindByName(u"F", u"app-Folder"));

  std::ofstream(path, std::ios::binary) << "<app-Application Name=\"Bad\">\n  <a></b>\n</app-Application>\n";
  EXPECT_FALSE(Repository::LoadXmlDocument(String(path), 7, &result, nullptr));
  EXPECT_EQ(Utf8(Status::GetErrorText()), "XML Parser error on line 2, column 7, byte 36: mismatched tag");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(StoreRoot_XML::Get()->GetRootCount(), 1);
  EXPECT_FALSE(StoreRoot_XML::Get()->FindByName(u"Bad", String()));
  std::remove(path);

  EXPECT_FALSE(Repository::LoadXmlDocument(String(path), 7, &result, nullptr));
  EXPECT_NE(Utf8(Status::GetErrorText()).find(path), std::string::npos) << Utf8(Status::GetErrorText());
  EXPECT_EQ(StoreRoot_XML::Get()->GetRootCount(), 1);
  Status::ClearError();
}

// The name index finds a Name without regard to case: Names that compare
// equal so must hash alike, whatever their length and wherever their
// letters lie, and letters outside ASCII are lowered as the comparison
// lowers them.
TEST(StoreNameHashing, NamesEqualWithoutRegardToCaseHashAlike) {
  const std::u16string units = u"AZaz@[`{09_-\u00C0\u00E0\u00D7\u00F7\u00DE\u00FE\u212Akx\u03A3\u03C3\u0130";
  std::mt19937 random(7);
  int different = 0;
  for (int round = 0; round < 20000; ++round) {
    std::u16string a, b;
    for (size_t i = 0, n = random() % 14; i < n; ++i) {
      char16_t c = units[random() % units.size()];
      a += c;
      b += (random() & 1) ? CharToUpper(c) : CharToLower(c);
    }
    String sa(a.data(), int(a.size())), sb(b.data(), int(b.size()));
    ASSERT_TRUE(sa.EqualsNoCase(sb)) << round;
    ASSERT_EQ(StoreNameHash()(sa), StoreNameHash()(sb)) << round;
    std::u16string c = a;
    if (!c.empty()) c[random() % c.size()] = u'#';
    different += c != a && StoreNameHash()(String(c.data(), int(c.size()))) == StoreNameHash()(sa);
  }
  EXPECT_LT(different, 3);
  // Every pair of ASCII units in each place of a word and of the tail.
  for (size_t at = 0; at < 6; ++at) {
    for (char16_t x = 0; x < 0x80; ++x) {
      for (char16_t y = 0; y < 0x80; ++y) {
        std::u16string a(6, u'q'), b(6, u'q');
        a[at] = x, b[at] = y;
        String sa(a.data(), 6), sb(b.data(), 6);
        EXPECT_EQ(StoreNameHash()(sa) == StoreNameHash()(sb), bool(sa.EqualsNoCase(sb))) << at << " " << int(x) << " " << int(y);
      }
    }
  }
}

}  // namespace
