// The XML store's name index after a load: whatever is done to the loaded
// tree before the first lookup by name, the lookups answer as they would
// had the index been asked right after the load, on one thread or several.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Names shared in any case, an element without a Name, a nested one.
const char kApp[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<app-Application Name=\"App\" GUID=\"0123ABCD456789EF0011223344556677\">\r\n"
    "    <ui-Form Name=\"F1\" GUID=\"1123ABCD456789EF0011223344556677\" Caption=\"form\">\r\n"
    "        <ui-PushButton Name=\"B\" GUID=\"2123ABCD456789EF0011223344556677\" Caption=\"first\"/>\r\n"
    "        <ui-Edit name=\"b\" GUID=\"3123ABCD456789EF0011223344556677\" Caption=\"second\"/>\r\n"
    "        <ui-Label GUID=\"4123ABCD456789EF0011223344556677\" Caption=\"unnamed\"/>\r\n"
    "    </ui-Form>\r\n"
    "    <ui-Form Name=\"F2\" GUID=\"5123ABCD456789EF0011223344556677\" Caption=\"other\">\r\n"
    "        <ui-PushButton Name=\"B\" GUID=\"6123ABCD456789EF0011223344556677\" Caption=\"third\"/>\r\n"
    "    </ui-Form>\r\n"
    "</app-Application>\r\n";

const char16_t* const kAsked[] = {u"App", u"F1", u"F2", u"B", u"b", u"B2", u"Extra", u"Gone", u"unnamed"};

// What the store answers for each asked name, with and without a type and
// within the second form: the caption of the node found, or "-".
std::string Answers() {
  std::string out;
  Ref<NodeId> f2 = Repository::FindById(ParseNodeGuid(u"5123ABCD456789EF0011223344556677"));
  for (const char16_t* name : kAsked) {
    for (const char16_t* type : {u"", u"ui-Edit", u"ui-PushButton"}) {
      Ref<NodeId> n = Repository::FindByName(name, type);
      out += n ? Utf8(n->GetAttribute(u"Caption", u"?")) : std::string("-");
      out += ",";
    }
    Ref<NodeId> scoped = f2 ? f2->FindByName(name, u"") : nullptr;
    out += scoped ? Utf8(scoped->GetAttribute(u"Caption", u"?")) : std::string("-");
    out += ";";
  }
  return out;
}

Ref<NodeId> Load() {
  return Repository::LoadXmlBytes(kApp, std::strlen(kApp), AddCreate | AddModify, nullptr, nullptr);
}

Ref<NodeId> ById(const char16_t* guid) { return Repository::FindById(ParseNodeGuid(guid)); }

class NameIndexTest : public ::testing::Test {
protected:
  void SetUp() override {
    Status::ClearError();
    Repository::Init();
  }
  void TearDown() override {
    Repository::Term();
    Status::ClearError();
  }
};

struct Change {
  const char* what;
  std::function<void()> make;  // reaches its nodes by identity, never by name
};

// Each change, made to the loaded tree before any lookup by name, leaves
// the same answers as when a lookup came first.
TEST_F(NameIndexTest, ChangesBeforeTheFirstLookupAnswerAsAfterIt) {
  const Change changes[] = {
      {"nothing", [] {}},
      // A parsed Name is not followed by the index: it keeps the old one.
      {"a parsed Name rewritten",
       [] { ById(u"2123ABCD456789EF0011223344556677")->GetAttributes()->SetString(u"Name", u"B2"); }},
      {"a Name removed",
       [] { ById(u"3123ABCD456789EF0011223344556677")->GetAttributes()->Remove(u"name"); }},
      {"a Name removed, then set again",
       [] {
         Ref<AttributeSet> a = ById(u"2123ABCD456789EF0011223344556677")->GetAttributes();
         a->Remove(u"Name");
         a->SetString(u"Name", u"B2");
       }},
      {"all attributes removed",
       [] { ById(u"6123ABCD456789EF0011223344556677")->GetAttributes()->RemoveAll(); }},
      {"attributes copied from another element",
       [] {
         Ref<AttributeSet> to = ById(u"1123ABCD456789EF0011223344556677")->GetAttributes();
         to->Copy(*ById(u"5123ABCD456789EF0011223344556677")->GetAttributes());
       }},
      {"a subtree removed", [] { ById(u"1123ABCD456789EF0011223344556677")->Remove(); }},
      {"an element added under a form",
       [] {
         Ref<Node> extra = Node::Create(u"ui-Edit");
         extra->SetString(u"Name", u"Extra");
         extra->SetString(u"Caption", u"added");
         Ref<NodeId> parent = ById(u"5123ABCD456789EF0011223344556677");
         Repository::AddXmlNode(extra.Get(), AddModify, nullptr, parent.Get(), nullptr, nullptr);
       }},
      {"a second document with the same names",
       [] {
         const char doc[] =
             "<app-Application Name=\"B\" Caption=\"later\"><ui-Edit Name=\"b\" Caption=\"later edit\"/>"
             "</app-Application>";
         Repository::LoadXmlBytes(doc, std::strlen(doc), AddCreate | AddModify, nullptr, nullptr);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    std::string expected;
    {
      Ref<NodeId> root = Load();
      ASSERT_TRUE(root);
      ASSERT_TRUE(Repository::FindByName(u"App", u""));
      c.make();
      expected = Answers();
    }
    Repository::Term();
    Repository::Init();
    Ref<NodeId> root = Load();
    ASSERT_TRUE(root);
    c.make();
    EXPECT_EQ(Answers(), expected);
    EXPECT_TRUE(Status::IsOK());
    Repository::Term();
    Repository::Init();
  }
}

// The answers themselves, on a tree nobody changed: the first node
// registered under a Name (case ignored) comes first.
TEST_F(NameIndexTest, FirstLookupAnswersInDocumentOrder) {
  Ref<NodeId> root = Load();
  ASSERT_TRUE(root);
  EXPECT_EQ(Utf8(Repository::FindByName(u"B", u"")->GetAttribute(u"Caption", u"")), "first");
  EXPECT_EQ(Utf8(Repository::FindByName(u"b", u"ui-Edit")->GetAttribute(u"Caption", u"")), "second");
  EXPECT_EQ(Utf8(ById(u"5123ABCD456789EF0011223344556677")->FindByName(u"b", u"")->GetAttribute(u"Caption", u"")),
            "third");
  EXPECT_EQ(Utf8(Repository::FindByName(u"app", u"")->GetType()), "app-Application");
  EXPECT_FALSE(Repository::FindByName(u"unnamed", u""));
}

// Two threads ask names of a fresh load at once: both find every node.
TEST_F(NameIndexTest, TwoThreadsAskTheFirstNamesAtOnce) {
  std::string doc = "<app-Application Name=\"Root\">";
  constexpr int kNamed = 2000;
  for (int i = 0; i < kNamed; ++i) doc += "<ui-Edit Name=\"E" + std::to_string(i) + "\"/>";
  doc += "</app-Application>";
  for (int round = 0; round < 20; ++round) {
    Ref<NodeId> root = Repository::LoadXmlBytes(doc.data(), doc.size(), AddCreate | AddModify, nullptr, nullptr);
    ASSERT_TRUE(root);
    std::atomic<int> ready{0};
    int found[2] = {0, 0};
    auto ask = [&](int who) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      for (int i = 0; i < kNamed; ++i) {
        int k = who ? kNamed - 1 - i : i;
        String name;
        name.Format(u"E%d", k);
        if (Ref<NodeId> n = Repository::FindByName(name, u"ui-Edit"); n && n->GetAttribute(u"Name", u"") == name)
          ++found[who];
      }
    };
    std::thread other(ask, 1);
    ask(0);
    other.join();
    EXPECT_EQ(found[0], kNamed);
    EXPECT_EQ(found[1], kNamed);
    root->Remove();
  }
}

}  // namespace
