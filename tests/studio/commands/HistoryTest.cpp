// The undo history: perform, undo and redo of single actions and of groups,
// and actions that are not valid for a while.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/tree/AP_Action.h"

namespace {

// Each call appends "+name" (Do) or "-name" (Undo) to the shared journal.
std::vector<std::string> journal;

class Recording : public Action {
public:
  explicit Recording(std::string name, bool* valid = nullptr) : m_name(std::move(name)), m_valid(valid) {}
  void Do() override { journal.push_back("+" + m_name); }
  void Undo() override { journal.push_back("-" + m_name); }
  bool IsValid() override { return !m_valid || *m_valid; }

private:
  std::string m_name;
  bool* m_valid;
};

Ref<Action> Make(const char* name, bool* valid = nullptr) { return Ref<Action>(DT_NEW Recording(name, valid)); }

int HistoryCount() { return GetActionHistory() ? GetActionHistory()->GetCount() : 0; }

class History : public testing::Test {
protected:
  void SetUp() override {
    ClearActionHistory();
    journal.clear();
  }
  void TearDown() override { ClearActionHistory(); }
  std::vector<std::string> Take() { return std::exchange(journal, {}); }
};

using Lines = std::vector<std::string>;

TEST_F(History, PerformRunsAndRecordsTheAction) {
  Ref<Action> a = Make("a");
  PerformAction(a);
  EXPECT_EQ(Take(), Lines{"+a"});
  EXPECT_TRUE(a->IsDone());
  EXPECT_TRUE(CanUndo());
  EXPECT_FALSE(CanRedo());
  EXPECT_EQ(GetUndoPosition()->value, a);
}

TEST_F(History, PerformingAfterTwoUndoesDiscardsThem) {
  Ref<Action> a = Make("a"), b = Make("b"), c = Make("c");
  PerformAction(a), PerformAction(b), PerformAction(c);
  EXPECT_TRUE(UndoAction());
  EXPECT_TRUE(UndoAction());
  EXPECT_FALSE(b->IsDone());
  EXPECT_TRUE(CanRedo());
  PerformAction(Make("d"));
  EXPECT_FALSE(CanRedo());
  ASSERT_EQ(HistoryCount(), 2);
  EXPECT_EQ(GetActionHistory()->GetHead()->value, a);
  EXPECT_EQ(Take(), (Lines{"+a", "+b", "+c", "-c", "-b", "+d"}));
}

TEST_F(History, UndoAndRedoWithNothingToDoDoNothing) {
  EXPECT_FALSE(UndoAction());
  RedoAction();
  EXPECT_FALSE(CanUndo());
  EXPECT_FALSE(CanRedo());
  PerformAction(Make("a"));
  RedoAction();
  EXPECT_TRUE(UndoAction());
  EXPECT_FALSE(UndoAction());
  EXPECT_EQ(Take(), (Lines{"+a", "-a"}));
}

TEST_F(History, AfterUndoingEverythingRedoStartsAtTheOldest) {
  PerformAction(Make("a"));
  PerformAction(Make("b"));
  UndoAction(), UndoAction();
  EXPECT_FALSE(CanUndo());
  EXPECT_TRUE(CanRedo());
  EXPECT_EQ(GetRedoPosition(), GetActionHistory()->GetHead());
  RedoAction();
  EXPECT_TRUE(CanRedo());
  RedoAction();
  EXPECT_FALSE(CanRedo());
  EXPECT_EQ(Take(), (Lines{"+a", "+b", "-b", "-a", "+a", "+b"}));
}

TEST_F(History, AGroupIsOneUndoStepAndOneRedoStep) {
  PerformAction(Make("x"));
  BeginActionGroup();
  PerformAction(Make("a")), PerformAction(Make("b")), PerformAction(Make("c"));
  EndActionGroup(u"Three");
  Take();
  UndoAction();
  EXPECT_EQ(Take(), (Lines{"-c", "-b", "-a"}));
  EXPECT_TRUE(CanUndo());  // x is still done
  EXPECT_EQ(GetUndoPosition()->value->IsDone(), true);
  RedoAction();
  EXPECT_EQ(Take(), (Lines{"+a", "+b", "+c"}));
  EXPECT_FALSE(CanRedo());
  EXPECT_EQ(GetUndoPosition()->value->GetDescription(), String(u"Three"));
}

TEST_F(History, NestedGroupsPushOnlyTheOutermostMarkers) {
  BeginActionGroup();
  BeginActionGroup();
  PerformAction(Make("a"));
  EndActionGroup(u"inner");
  EndActionGroup(u"outer");
  ASSERT_EQ(HistoryCount(), 3);
  ActionHistory::Node* n = GetActionHistory()->GetHead();
  EXPECT_TRUE(n->value->IsKindOf(u"StartAction"));
  EXPECT_TRUE(n->next->next->value->IsKindOf(u"EndAction"));
  EXPECT_EQ(n->next->next->value->GetDescription(), String(u"outer"));
  UndoAction();
  EXPECT_FALSE(CanUndo());
}

TEST_F(History, ABeginWithoutEndIsUndoneOneActionAtATime) {
  BeginActionGroup();
  PerformAction(Make("a"));
  PerformAction(Make("b"));
  Take();
  UndoAction();
  EXPECT_EQ(Take(), Lines{"-b"});
  UndoAction();
  EXPECT_EQ(Take(), Lines{"-a"});
  EXPECT_TRUE(CanUndo());  // the marker is left
  UndoAction();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(CanUndo());
  EndActionGroup(u"late");  // closes the group opened above
  BeginActionGroup();       // and a new group pushes its marker again
  EXPECT_TRUE(GetUndoPosition()->value->IsKindOf(u"StartAction"));
}

TEST_F(History, AnEndWithoutBeginPushesNothingAndLaterGroupsStillForm) {
  EndActionGroup(u"stray");
  EXPECT_EQ(HistoryCount(), 0);
  BeginActionGroup();
  PerformAction(Make("a"));
  EndActionGroup(u"g");
  EXPECT_EQ(HistoryCount(), 3);
}

TEST_F(History, AnInvalidActionBlocksUndoAndRedoWithoutMovingTheCursor) {
  bool valid = true;
  PerformAction(Make("a"));
  PerformAction(Make("locked", &valid));
  Take();
  valid = false;
  ActionHistory::Node* at = GetUndoPosition();
  EXPECT_TRUE(UndoAction());
  EXPECT_EQ(GetUndoPosition(), at);
  EXPECT_TRUE(Take().empty());
  PerformAction(Make("dropped", &valid));  // not valid now: no trace
  EXPECT_EQ(HistoryCount(), 2);
  valid = true;
  UndoAction();
  valid = false;
  RedoAction();
  EXPECT_EQ(GetRedoPosition()->value->IsDone(), false);
  valid = true;
  RedoAction();
  EXPECT_EQ(Take(), (Lines{"-locked", "+locked"}));
}

TEST_F(History, AGroupStaysHalfUndoneUntilItsActionIsValidAgain) {
  bool valid = true;
  BeginActionGroup();
  PerformAction(Make("a", &valid));
  PerformAction(Make("b"));
  EndActionGroup(u"g");
  Take();
  valid = false;
  UndoAction();
  EXPECT_EQ(Take(), Lines{"-b"});
  valid = true;
  UndoAction();  // the rest of the group, one action at a time
  EXPECT_EQ(Take(), Lines{"-a"});
  UndoAction();  // and its start marker
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(CanUndo());
}

TEST_F(History, ClearingReleasesEveryAction) {
  Ref<Action> a = Make("a");
  PerformAction(a);
  EXPECT_EQ(a->GetRefCount(), 2);
  ClearActionHistory();
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(GetActionHistory(), nullptr);
  EXPECT_FALSE(CanUndo());
  EXPECT_FALSE(CanRedo());
}

}  // namespace
