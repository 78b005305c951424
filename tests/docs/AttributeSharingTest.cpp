// A duplicated element shares its attribute array with the original until one
// of them writes: neither may ever see the other's changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "system/DT_Event.h"
#include "EventTest.h"
#include "AttributeDump.h"
#include "MemStream.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

std::string Dump(const AttributeSet_XML& set) { return DumpAttributes(set); }

class Counter final : public EventListener {
public:
  ~Counter() override { DetachAll(); }
  void OnEvent(EventRecord&) override { ++events; }
  int events = 0;
};

using AttributeSharing = DocEventTest;

struct WritePath {
  const char* what;
  std::function<void(Node&)> write;
  const char* after;  // the written set afterwards
};

const std::vector<WritePath>& WritePaths() {
  static const std::vector<WritePath> paths = {
      {"SetString existing", [](Node& n) { n.SetString(u"a", u"9"); }, "a=9;b=2;"},
      {"SetString new", [](Node& n) { n.SetString(u"c", u"3"); }, "a=1;b=2;c=3;"},
      {"Remove", [](Node& n) { n.Remove(u"a"); }, "b=2;"},
      {"RemoveAll", [](Node& n) { n.RemoveAll(); }, ""},
      {"GetAt then SetValue", [](Node& n) { n.GetAt(1)->SetValue(Var::VarFromInt32(7)); }, "a=1;b=7;"},
      {"Find then SetValueString", [](Node& n) { n.Find(u"A")->SetValueString(u"x"); }, "a=x;b=2;"},
      {"FindByValue then SetName", [](Node& n) { n.FindByValue(u"b", Var::VarFromString(u"2"))->SetName(u"z"); },
       "a=1;z=2;"},
      {"FindOrAdd then SetValue", [](Node& n) { n.FindOrAdd(u"b").SetValue(Var::VarFromString(u"5")); },
       "a=1;b=5;"},
      {"SerializeIn",
       [](Node& n) {
         Ref<Node> other = Node::Create(u"o");
         other->SetString(u"q", u"1");
         MemOutput out;
         other->AttributeSet_XML::SerializeOut(out);
         MemInput in(out.Bytes());
         ASSERT_TRUE(n.AttributeSet_XML::SerializeIn(in));
       },
       "q=1;"},
  };
  return paths;
}

TEST_F(AttributeSharing, AWriteToTheCopyLeavesTheOriginalAlone) {
  for (const WritePath& p : WritePaths()) {
    SCOPED_TRACE(p.what);
    Ref<Document> doc = Parse("<e a=\"1\" b=\"2\"/>");
    Node* original = doc->GetRoot();
    Ref<Node> copy = original->Duplicate(false);
    ASSERT_TRUE(copy->SharesAttributesWith(*original));
    p.write(*copy);
    EXPECT_EQ(Dump(*copy), p.after);
    EXPECT_EQ(Dump(*original), "a=1;b=2;");
  }
}

TEST_F(AttributeSharing, AWriteToTheOriginalLeavesTheCopyAlone) {
  for (const WritePath& p : WritePaths()) {
    SCOPED_TRACE(p.what);
    Ref<Document> doc = Parse("<e a=\"1\" b=\"2\"/>");
    Node* original = doc->GetRoot();
    Ref<Node> copy = original->Duplicate(false);
    Ref<Node> copyOfCopy = copy->Duplicate(false);
    p.write(*original);
    EXPECT_EQ(Dump(*original), p.after);
    EXPECT_EQ(Dump(*copy), "a=1;b=2;");
    EXPECT_EQ(Dump(*copyOfCopy), "a=1;b=2;");
  }
}

// A write reports to the node written only: parsed attributes to their own
// node, their copies to the copy, also when the copy writes after the
// original is gone (the array is then no longer shared and is taken over in
// place).
TEST_F(AttributeSharing, CopiesReportTheirChangesToTheCopyOnly) {
  for (bool dropOriginalFirst : {false, true}) {
    SCOPED_TRACE(dropOriginalFirst ? "original released first" : "original kept");
    Ref<Document> doc = Parse("<e a=\"1\"/>");
    Ref<Node> original = doc->GetRoot();
    Ref<Node> copy = original->Duplicate(false);
    Counter onOriginal, onCopy;
    original->Events().AddListener(&onOriginal, u"NodeModification", true);
    copy->Events().AddListener(&onCopy, u"NodeModification", true);
    if (dropOriginalFirst) {
      original->Events().RemoveListener(&onOriginal, u"NodeModification");
      original.Release();
      doc.Release();
    }
    copy->GetAt(0)->SetValueString(u"2");
    EXPECT_EQ(onCopy.events, 1);
    if (!dropOriginalFirst) {
      original->GetAt(0)->SetValueString(u"3");
      EXPECT_EQ(onOriginal.events, 1);
      EXPECT_EQ(onCopy.events, 1);
      EXPECT_EQ(Dump(*original), "a=3;");
    }
    EXPECT_EQ(Dump(*copy), "a=2;");
  }
}

// The store gives identities to its own copy: the caller's document keeps
// its missing and clashing identities, also while the two share arrays.
TEST_F(AttributeSharing, StoreIdentitiesStayInTheStoresCopy) {
  Repository::Init();
  Ref<Document> doc = Parse(
      "<app-Application Name=\"App\" GUID=\"11111111111111111111111111111111\">"
      "<ui-Form Name=\"F\" GUID=\"22222222222222222222222222222222\"><ui-PushButton Name=\"B\"/></ui-Form>"
      "</app-Application>");
  Node* form = doc->GetRoot()->FirstChild();
  Ref<NodeId> first = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  Ref<NodeId> second = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_NE(second->GetGuid(), first->GetGuid());
  EXPECT_EQ(Utf8(doc->GetRoot()->GetString(u"GUID", u"-")), "11111111111111111111111111111111");
  EXPECT_EQ(Utf8(form->GetString(u"GUID", u"-")), "22222222222222222222222222222222");
  EXPECT_EQ(Utf8(form->FirstChild()->GetString(u"GUID", u"-")), "-");
  // And the other way round: a change to the caller's document does not
  // reach the store's tree.
  form->SetString(u"Name", u"Changed");
  EXPECT_TRUE(Repository::FindByName(u"F", u"ui-Form"));
  EXPECT_EQ(Utf8(first->GetFirstChild()->GetAttribute(u"Name", u"")), "F");
  first.Release();
  second.Release();
  Repository::Term();
}

}  // namespace
