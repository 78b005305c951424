// Change batches of nodes and documents and the events that announce them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "system/DT_Event.h"
#include "EventTest.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Keeps every event it receives as "who:name" plus its argument.
class Recorder final : public EventListener {
public:
  explicit Recorder(std::string who) : who_(std::move(who)) {}
  // The listener is registered by its bare address, so it has to detach before it goes.
  ~Recorder() override { DetachAll(); }
  void OnEvent(EventRecord& record) override {
    // Both lists grow together: seen[i] and args[i] belong to the same event.
    seen.push_back(who_ + ":" + Utf8(record.GetName()));
    args.push_back(record.GetArgs());
  }
  std::vector<std::string> seen;
  std::vector<Var> args;

private:
  std::string who_;
};

// The record types of a batch, in order.
std::vector<std::string> Types(const Var& batch) {
  std::vector<std::string> out;
  Ref<VarArray> a = batch.AsArray();
  // A value that is not an array gives an empty list, so a comparison with the expected types
  // fails instead of crashing.
  if (!a) return out;
  for (int32_t i = 0; i < a->GetValueCount(); ++i)
    out.push_back(Utf8(a->GetValue(i).GetElementString(u"Type", u"")));
  return out;
}

using ChangeTracking = DocEventTest;

TEST_F(ChangeTracking, TextOfAFreeNodeFiresOnTheNodeOnly) {
  Ref<Node> n = Node::Create(u"n");
  Recorder rec("node");
  // With true as the last argument the event arrives during the edit, and the checks can follow at
  // once. The next test passes false and has to dispatch the queue first.
  n->Events().AddListener(&rec, u"NodeModification", true);
  n->SetText(u"abc");
  ASSERT_EQ(rec.seen, std::vector<std::string>{"node:NodeModification"});
  EXPECT_EQ(Types(rec.args[0]), std::vector<std::string>{"TextChange"});
  // The digest of the UTF-16 units 61 00 62 00 63 00.
  Ref<VarArray> batch = rec.args[0].AsArray();
  EXPECT_EQ(Utf8(batch->GetValue(0).GetElementString(u"TextHash", u"")), "ce1473cf80c6b3fda8e3dfc006adc315");
  // A node outside any document reports its change but is not marked modified.
  EXPECT_FALSE(n->IsModified());
}

TEST_F(ChangeTracking, TextInADocumentMakesItDirtyAndChangedCarriesTheRoot) {
  Ref<Document> doc = Parse("<r><a/></r>");
  Recorder rec("doc");
  doc->Events().AddListener(&rec, u"Changed", false);
  EXPECT_FALSE(doc->IsModified());
  Node* a = doc->GetRoot()->FirstChild();
  a->SetText(u"x");
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(doc->IsModified());
  // The Changed listener was added with false, so its event waits in the queue until this call.
  DispatchQueuedEvents();
  ASSERT_EQ(rec.seen, std::vector<std::string>{"doc:Changed"});
  // The event carries the root although the edit was made on the child a.
  EXPECT_EQ(rec.args[0].GetObject().Get(), static_cast<Object*>(doc->GetRoot()));
}

TEST_F(ChangeTracking, UntrackedChildAddRecordsNothing) {
  Ref<Document> doc = Parse("<r/>");
  Ref<Node> c = Node::Create(u"c");
  // With no listener and no open batch the insert leaves node and document clean. The next test
  // makes the same call with both in place and gets a ChildAdd record.
  ASSERT_TRUE(doc->GetRoot()->InsertChild(c.Get(), nullptr, true));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->GetRoot()->IsModified());
}

TEST_F(ChangeTracking, EventsGoToTheNodeThenTheDocumentInOrder) {
  Ref<Document> doc = Parse("<r><a/></r>");
  Node* root = doc->GetRoot();
  Recorder nodeRec("node"), docRec("doc");
  root->Events().AddListener(&nodeRec, u"NodeModification", true);
  doc->Events().AddListener(&docRec, u"NodeModification", true);
  // An open batch gathers every edit into one event.
  root->BeginChange();
  root->SetString(u"k", u"1");
  root->SetString(u"k", u"2");
  Ref<Node> c = Node::Create(u"c");
  ASSERT_TRUE(root->InsertChild(c.Get(), nullptr, true));
  // Three edits have been made by now, but nothing is delivered before EndChange.
  EXPECT_TRUE(nodeRec.seen.empty());
  root->EndChange();
  ASSERT_EQ(nodeRec.seen, std::vector<std::string>{"node:NodeModification"});
  ASSERT_EQ(docRec.seen, std::vector<std::string>{"doc:NodeModification"});
  // Two writes to the same attribute stay two records: the batch keeps the steps and does not
  // merge them into the final value.
  EXPECT_EQ(Types(nodeRec.args[0]), (std::vector<std::string>{"AttrChange", "AttrChange", "ChildAdd"}));
  Ref<VarArray> batch = nodeRec.args[0].AsArray();
  // Index 1 is the second write to k, so it goes from 1 to 2.
  const Var& second = batch->GetValue(1);
  EXPECT_EQ(Utf8(second.GetElementString(u"Attr", u"")), "k");
  EXPECT_EQ(Utf8(second.GetElementString(u"Val", u"")), "2");
  EXPECT_EQ(Utf8(second.GetElementString(u"Old", u"")), "1");
  // The record refers to the inserted node itself, not to a duplicate.
  EXPECT_EQ(batch->GetValue(2).GetElementObject(u"Child").Get(), static_cast<Object*>(c.Get()));
  EXPECT_TRUE(doc->IsModified());

  // Setting an attribute to the same text reports nothing; removing does.
  root->SetString(u"k", u"2");
  EXPECT_EQ(nodeRec.seen.size(), 1u);
  // No batch is open here, so this single edit is delivered as an event of its own.
  root->Remove(u"k");
  ASSERT_EQ(nodeRec.seen.size(), 2u);
  EXPECT_EQ(nodeRec.args[1].AsArray()->GetValue(0).GetElementString(u"Old", u"") == String(u"2"), true);
  // Neither call changes anything: the first names an attribute that is not there, and k was the
  // only one, so RemoveAll finds an empty set. The count stays at 2.
  root->Remove(u"missing");
  root->RemoveAll();
  EXPECT_EQ(nodeRec.seen.size(), 2u);
}

TEST_F(ChangeTracking, RemoveAllChildrenIsOneBatch) {
  Ref<Document> doc = Parse("<r><a/><b/><c/></r>");
  Node* root = doc->GetRoot();
  Recorder rec("node");
  root->Events().AddListener(&rec, u"NodeModification", true);
  std::vector<Node*> kids;
  for (Node* c = root->FirstChild(); c; c = c->NextSibling()) kids.push_back(c);
  // These references keep the nodes alive after their removal, so the raw pointers in kids are
  // still valid in the comparison at the end.
  Ref<Node> keepA(kids[0]), keepB(kids[1]), keepC(kids[2]);
  root->RemoveAllChildren();
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(Types(rec.args[0]), (std::vector<std::string>{"ChildRem", "ChildRem", "ChildRem"}));
  Ref<VarArray> batch = rec.args[0].AsArray();
  // The records follow document order, first child to last.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(batch->GetValue(i).GetElementObject(u"Child").Get(), static_cast<Object*>(kids[size_t(i)]));
}

TEST_F(ChangeTracking, TrackFlagOffStopsAttributeRecords) {
  Ref<Node> n = Node::Create(u"n");
  Recorder rec("node");
  n->Events().AddListener(&rec, u"NodeModification", true);
  // This stops attribute records even though a listener is attached.
  n->SetTrackChanges(false);
  n->SetString(u"a", u"1");
  EXPECT_TRUE(rec.seen.empty());
  n->SetText(u"t");  // text changes are recorded regardless
  EXPECT_EQ(rec.seen.size(), 1u);
}

TEST_F(ChangeTracking, ClearingDirtyClearsEveryNodeAndFiresChangedOnce) {
  Ref<Document> doc = Parse("<r><a/></r>");
  Recorder rec("doc");
  doc->Events().AddListener(&rec, u"Changed", true);
  Node* a = doc->GetRoot()->FirstChild();
  a->SetText(u"x");
  ASSERT_TRUE(a->IsModified());
  size_t before = rec.seen.size();
  EXPECT_EQ(before, 1u);
  // Clearing goes through the document and reaches the child that was edited. It fires Changed
  // too, so the count goes from 1 to 2; clearing again finds nothing modified and leaves it at 2.
  doc->SetModified(false);
  EXPECT_FALSE(a->IsModified());
  EXPECT_EQ(rec.seen.size(), before + 1);
  doc->SetModified(false);
  EXPECT_EQ(rec.seen.size(), before + 1);
}

TEST_F(ChangeTracking, CdataFlagMarksModifiedWithoutARecord) {
  Ref<Document> doc = Parse("<r>t</r>");
  Recorder rec("node");
  doc->GetRoot()->Events().AddListener(&rec, u"NodeModification", true);
  // Code that watches only NodeModification does not hear of this change; it shows in the modified
  // flags of the node and the document.
  doc->GetRoot()->SetCDATA(true);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_TRUE(doc->GetRoot()->IsModified());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ChangeTracking, ParsedNodesStartUnmodified) {
  Ref<Document> doc = Document::Create();
  Recorder rec("doc");
  // The listener is added before parsing, so it hears the tree being built.
  doc->Events().AddListener(&rec, u"NodeModification", true);
  const char text[] = "<r a=\"1\"><b c=\"2\"/></r>";
  // The size of the array includes the closing NUL, which is not part of the XML.
  ASSERT_TRUE(doc->ParseBytes(text, sizeof text - 1));
  EXPECT_FALSE(doc->GetRoot()->IsModified());
  EXPECT_FALSE(doc->GetRoot()->FirstChild()->IsModified());
  // A document listened to while it is parsed hears each element added.
  ASSERT_EQ(rec.seen, std::vector<std::string>{"doc:NodeModification"});
  // Two elements with an attribute each give one event with a single ChildAdd: the parsed
  // attributes add no AttrChange records, and the nodes stay unmodified all the same.
  EXPECT_EQ(Types(rec.args[0]), std::vector<std::string>{"ChildAdd"});
}

}  // namespace
