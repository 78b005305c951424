// Inserting, naming, deleting, changing and moving nodes of a real
// application (a copy of the swatches example loaded through the
// repository), each through the history and back, compared node by node.
#include "StudioDoc.h"

#include <string>
#include <vector>

#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/tree/AP_Action_MoveNode.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_TypeLookup.h"

namespace {

using namespace studiotest;

// The first copy must be in the tree before the second is pasted, because numbering looks at the
// names already in use. The original holds frmSwatches, so the first paste gets frmSwatches1, and
// the second finds both taken and gets frmSwatches2.
TEST_F(NodeEdit, PastingAFormTwiceGivesNewIdentitiesAndNumberedNames) {
  Ref<NodeId> form = Named(u"frmSwatches");
  std::string before = Xml();
  // The fragment holds a duplicate rather than the form itself, so the original stays in place and
  // keeps its identity, which the checks further down compare against.
  Ref<Action_AddNodes> first = DT_NEW Action_AddNodes(Fragment({form->Duplicate(true)}).Get(), At(app.Get()), false, false);
  PerformAction(first);
  Ref<Action_AddNodes> second = DT_NEW Action_AddNodes(Fragment({form->Duplicate(true)}).Get(), At(app.Get()), false, false);
  PerformAction(second);
  ASSERT_TRUE(first->GetNewNodes() && second->GetNewNodes());
  // An action reports what it inserted as a list of identities in text form, not as nodes, so each
  // copy has to be looked up. Each fragment had a single top node, which makes the head the whole
  // answer.
  Ref<NodeId> copy1 = NodeIdFromGuidText(first->GetNewNodes()->GetHead()->value);
  Ref<NodeId> copy2 = NodeIdFromGuidText(second->GetNewNodes()->GetHead()->value);
  ASSERT_TRUE(copy1 && copy2);
  EXPECT_EQ(Utf8(copy1->GetAttribute(u"Name", String())), "frmSwatches1");
  EXPECT_EQ(Utf8(copy2->GetAttribute(u"Name", String())), "frmSwatches2");
  EXPECT_NE(copy1->GetGuid(), form->GetGuid());
  EXPECT_NE(copy1->GetGuid(), copy2->GetGuid());
  // The copied form's elements keep their names: they live in the new form's scope.
  EXPECT_TRUE(copy1->FindNamed(u"fillTile"));
  EXPECT_TRUE(boxes.empty());

  // The identity is noted while the copy is still in the tree, because the two undos that follow
  // take both copies out again.
  NodeGuid id1 = copy1->GetGuid();
  UndoAction();
  UndoAction();
  EXPECT_EQ(Xml(), before);
  // Only the first paste is redone, since the undos ran backwards through the history. The node is
  // then looked up afresh from the action's own list, so the check does not lean on copy1 still
  // being the node in the tree.
  RedoAction();
  Ref<NodeId> again = NodeIdFromGuidText(first->GetNewNodes()->GetHead()->value);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetGuid(), id1);  // a redo gives the identity it gave before
}

TEST_F(NodeEdit, AFragmentOfTwoNodesIsAddedAndRemovedWhole) {
  Ref<NodeId> table = Named(u"swatch");
  std::string before = Xml();
  Ref<Action_AddNodes> add = DT_NEW Action_AddNodes(
      Fragment({NewNode(u"db-Column", u"a"), NewNode(u"db-Column", u"b")}).Get(), At(table.Get()), false, false);
  PerformAction(add);
  // With no sibling given to At, new nodes go behind the existing children, in the order they have
  // in the fragment.
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "fill", "edge", "a", "b"}));
  UndoAction();
  EXPECT_EQ(Xml(), before);
  RedoAction();
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "fill", "edge", "a", "b"}));
}

TEST_F(NodeEdit, ANodeWithoutAContainerFailsWithTheReasonAndInsertsNothing) {
  Ref<NodeId> table = Named(u"swatch");
  std::string before = Xml();
  // A push button has no container from a table upwards (the application
  // holds no form elements).
  PerformAction(DT_NEW Action_AddNodes(Fragment({NewNode(u"db-Column", u"c"), NewNode(u"ui-PushButton", u"pb")}).Get(),
                                       At(table.Get()), false, false));
  // The column c would have fitted into the table, so an unchanged document shows that one node
  // without a place keeps the whole fragment out.
  EXPECT_EQ(Xml(), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Could not add node(s) because of the following error:\n"
                      "Unable to locate a valid insertion point for ui-PushButton (pb).");
  EXPECT_TRUE(CanUndo());  // the action stays recorded; its undo does nothing
  UndoAction();
  EXPECT_EQ(Xml(), before);
}

TEST_F(NodeEdit, InsertionClimbsToAContainerAndGoesAfterTheNodeItLeft) {
  Ref<NodeId> column = Named(u"fill");
  // A table under a column climbs to the database, after the swatch table.
  PerformAction(DT_NEW Action_AddNodes(Fragment({NewNode(u"db-Table", u"extra")}).Get(), At(column.Get()), false, false));
  // The climb runs from fill to swatch to swatchDb. Swatch is the child of the database it came
  // through, so extra lands directly after it.
  EXPECT_EQ(Children(Named(u"swatchDb").Get()), (Names{"swatch", "extra"}));
}

TEST_F(NodeEdit, NamesAreMadeSafeAndUniqueInTheirScope) {
  Ref<NodeId> form = Named(u"frmSwatches");
  struct Case {
    const char16_t* type;
    const char16_t* name;  // null: no Name attribute
    const char* expected;
  } cases[] = {
      {u"ui-PushButton", u"my field", "my_field"},
      {u"ui-PushButton", u"fillTile", "fillTile1"},       // taken: numbered
      {u"ui-PushButton", u"fillTile12", "fillTile12"},    // free: kept
      {u"ui-ProgressBar", nullptr, "pbar1"},              // the type's prefix
      {u"ui-ProgressBar", nullptr, "pbar2"},
      {u"ui-PushButton", u"fillTile12", "fillTile2"},     // trailing digits stripped before numbering
  };
  // The order of the rows matters, because nothing is removed between passes and each row meets
  // the names left by those before it. In the last row fillTile12 is taken by the third, so it is
  // cut to fillTile; fillTile itself and fillTile1 are in use too, which leaves fillTile2.
  for (const Case& c : cases) {
    String error;
    // This calls the insertion directly, without an action or the history. A null list means
    // failure with the reason in error, so the assertion has to stop the test before the list's
    // head is read.
    Ref<IdList> added = InsertNodes(Fragment({NewNode(c.type, c.name)}).Get(), At(form.Get()), error);
    ASSERT_TRUE(added) << Utf8(error) << Utf8(String(c.type));
    Ref<NodeId> node = NodeIdFromGuidText(added->GetHead()->value);
    EXPECT_EQ(Utf8(node->GetAttribute(u"Name", String())), c.expected) << Utf8(String(c.type));
  }
  // An application (named among the open applications) of a type without a
  // prefix, and without a name.
  app->GetAttributes()->Remove(u"Name");
  // With neither a name nor a prefix to start from, the base falls back to node. A base made up
  // this way is numbered from 1 even when nothing else uses it, just as with pbar1 above.
  MakeUniqueName(app.Get(), false);
  EXPECT_EQ(Utf8(app->GetAttribute(u"Name", String())), "node1");
}

// The three columns are neighbours, so each one's place is described by siblings that are deleted
// along with it. Undo therefore has to put them back in an order in which every recorded place can
// be found again.
TEST_F(NodeEdit, DeletingAdjacentSiblingsAndUndoingRestoresOrderAndPlaces) {
  std::string before = Xml();
  Ref<NodeId> table = Named(u"swatch");
  PerformAction(DT_NEW Action_DeleteNode(Ids({Named(u"name").Get(), Named(u"fill").Get(), Named(u"edge").Get()}), false));
  EXPECT_EQ(Children(table.Get()), Names{"id"});
  UndoAction();
  EXPECT_EQ(Xml(), before);
  RedoAction();
  EXPECT_EQ(Children(table.Get()), Names{"id"});
}

// Deleting swatch already takes fill with it. A second location for fill would point into a table
// that is itself gone, so a node whose ancestor is also in the list must not get a record of its
// own.
TEST_F(NodeEdit, ANodeAndItsChildAreDeletedOnceAndRecordedOnce) {
  std::string before = Xml();
  Ref<IdList> ids = Ids({Named(u"swatch").Get(), Named(u"fill").Get()});
  Ref<LocationList> locations = DT_NEW LocationList();
  // DeleteNodes fills the list passed to it with one location for each node it really took out,
  // which is why the count can be checked here without the history.
  DeleteNodes(*ids, locations.Get());
  EXPECT_EQ(locations->GetCount(), 1);
  EXPECT_FALSE(Find(u"swatch"));
}

// The refused root does not stop the rest of the list: the form named after it is still deleted,
// while the application can still be found by its identity.
TEST_F(NodeEdit, AnApplicationRootIsNeverDeletedAndSaysSoOnce) {
  Ref<NodeId> form = Named(u"frmSwatches");
  Ref<IdList> ids = Ids({app.Get(), form.Get()});
  PerformAction(DT_NEW Action_DeleteNode(ids, false));
  EXPECT_FALSE(Find(u"frmSwatches"));
  EXPECT_TRUE(Repository::FindById(app->GetGuid()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "You can not delete the application 'Swatches' from the project tree.\n"
                      "Select the application and click the Close button to remove it from the project window.");
}

TEST_F(NodeEdit, ChangingValuesSwapsThemAndUndoPutsThemBack) {
  Ref<NodeId> fill = Named(u"fill");
  Ref<NodeId> form = Named(u"frmSwatches");
  std::string before = Xml();
  Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
  // The lambda only collects changes. No node is touched until the action holding the list is
  // performed, so the order of the add calls has no effect on the document before that.
  auto add = [&](NodeId* target, const char16_t* name, const char16_t* value, bool keepEmpty) {
    PropertyValue change;
    change.target = target;
    change.name = name;
    change.value = value;
    change.keepEmpty = keepEmpty;
    changes->AddTail(change);
  };
  add(fill.Get(), u"Name", u"edge", false);       // taken in the table: made unique
  add(fill.Get(), u"Characters", u"", false);     // removed
  add(form.Get(), u"caption", u"", true);         // kept, empty
  Ref<Action> action = DT_NEW Action_ChangeValues(changes);
  PerformAction(action);
  EXPECT_EQ(Utf8(fill->GetAttribute(u"Name", String())), "edge1");
  EXPECT_FALSE(fill->GetAttributes()->Has(u"Characters"));
  EXPECT_TRUE(form->GetAttributes()->Has(u"caption"));
  // The fallback x differs from the expected empty text, so a caption that had been removed would
  // show up as x instead of passing for an empty one.
  EXPECT_EQ(Utf8(form->GetAttribute(u"caption", u"x")), "");
  EXPECT_EQ(Utf8(action->GetDescription()), "Change values");
  UndoAction();
  EXPECT_EQ(Xml(), before);
  RedoAction();
  // Redo has to settle on edge1 again. Applying the requested name as it stands would give two
  // columns called edge in one table.
  EXPECT_EQ(Utf8(fill->GetAttribute(u"Name", String())), "edge1");
}

TEST_F(NodeEdit, ATextChangeOfLetterCaseOnlyLeavesTheText) {
  Ref<NodeId> module = Named(u"seed");
  String text = module->GetText();
  Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
  PropertyValue change;
  change.target = module;
  change.name = u"Name";
  change.value = u"seed";
  change.setText = true;
  // A copy is turned to upper case, so text keeps the original letters for the comparison at the
  // end. The new text differs from the old in case alone, which counts as no change.
  change.text = String(text).MakeUpper();
  changes->AddTail(change);
  PerformAction(DT_NEW Action_ChangeValues(changes));
  EXPECT_EQ(Utf8(module->GetText()), Utf8(text));
}

TEST_F(NodeEdit, MovingUpKeepsIdentitiesAndUndoRestores) {
  Ref<NodeId> table = Named(u"swatch");
  Ref<NodeId> edge = Named(u"edge");
  NodeGuid id = edge->GetGuid();
  std::string before = Xml();
  // The second argument of At names the child to insert before. Edge goes in front of fill,
  // turning id, name, fill, edge into id, name, edge, fill.
  PerformAction(DT_NEW Action_MoveNode(Ids({edge.Get()}), At(table.Get(), Named(u"fill").Get())));
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "edge", "fill"}));
  // The node is looked up again by name and compared by identity, so a move that put a renumbered
  // copy in its place would fail here.
  EXPECT_EQ(Named(u"edge")->GetGuid(), id);
  UndoAction();
  EXPECT_EQ(Xml(), before);
  RedoAction();
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "edge", "fill"}));
}

// The three moves aim a table at its own column, the table at itself, and a column at the place
// before itself. Carrying out either of the first two literally would cut the table off from the
// tree.
TEST_F(NodeEdit, MovingANodeIntoItselfOrBeforeItselfDoesNothing) {
  std::string before = Xml();
  Ref<NodeId> table = Named(u"swatch");
  Ref<NodeId> column = Named(u"id");
  PerformAction(DT_NEW Action_MoveNode(Ids({table.Get()}), At(column.Get())));
  PerformAction(DT_NEW Action_MoveNode(Ids({table.Get()}), At(table.Get())));
  PerformAction(DT_NEW Action_MoveNode(Ids({column.Get()}), At(table.Get(), column.Get())));
  EXPECT_EQ(Xml(), before);
  // Going back must be as harmless as the moves were: an undo that put a node back at a wrongly
  // recorded place would change the document here.
  UndoAction(), UndoAction(), UndoAction();
  EXPECT_EQ(Xml(), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NodeEdit, MovingANodeWithItsChildMovesTheParentOnce) {
  Ref<NodeId> db = Named(u"swatchDb");
  Ref<NodeId> table = Named(u"swatch");
  // The child is listed before its parent on purpose, so handling the list simply in order would
  // meet fill before the table that carries it.
  PerformAction(DT_NEW Action_MoveNode(Ids({Named(u"fill").Get(), table.Get()}), At(db.Get())));
  PerformAction(DT_NEW Action_AddNodes(Fragment({NewNode(u"db-Table", u"t2")}).Get(), At(db.Get(), Named(u"swatch").Get()),
                                       false, false));
  PerformAction(DT_NEW Action_MoveNode(Ids({Named(u"fill").Get(), Named(u"swatch").Get()}), At(db.Get())));
  EXPECT_EQ(Children(db.Get()), (Names{"t2", "swatch"}));
  // Fill still stands third among the columns, so it travelled inside swatch and was not taken out
  // on its own.
  EXPECT_EQ(Children(Named(u"swatch").Get()), (Names{"id", "name", "fill", "edge"}));
}

TEST_F(NodeEdit, WhileTheApplicationRunsEveryActionIsNotValid) {
  Ref<NodeId> table = Named(u"swatch");
  Ref<NodeId> fill = Named(u"fill");
  // This deletion is made before the lock is set, so that the history holds an entry whose undo
  // can be refused later.
  PerformAction(DT_NEW Action_DeleteNode(Ids({fill.Get()}), false));
  locked = true;
  Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
  PropertyValue change;
  change.target = table;
  change.name = u"Name";
  change.value = u"x";
  changes->AddTail(change);
  Ref<Action> actions[] = {
      DT_NEW Action_AddNodes(Fragment({NewNode(u"db-Column", u"c")}).Get(), At(table.Get()), false, false),
      DT_NEW Action_ChangeValues(changes),
      DT_NEW Action_DeleteNode(Ids({table.Get()}), false),
      DT_NEW Action_MoveNode(Ids({table.Get()}), At(Named(u"swatchDb").Get())),
  };
  // The actions are only asked whether they are valid and are not performed, so the history still
  // ends with the deletion of fill.
  for (const Ref<Action>& action : actions)
    EXPECT_FALSE(action->IsValid());
  // A refused undo must leave the position where it was. If it moved past the entry, the undo
  // after unlocking would miss the deletion and fill would be lost.
  ActionHistory::Node* at = GetUndoPosition();
  UndoAction();  // the recorded deletion may not be undone now
  EXPECT_EQ(GetUndoPosition(), at);
  EXPECT_FALSE(Find(u"fill"));
  locked = false;
  UndoAction();
  EXPECT_TRUE(Find(u"fill"));
}

TEST_F(NodeEdit, UndoAndRedoAfterTheApplicationClosedDoNothingAndPassOver) {
  Ref<NodeId> table = Named(u"swatch");
  PerformAction(DT_NEW Action_AddNodes(Fragment({NewNode(u"db-Column", u"c")}).Get(), At(table.Get()), false, false));
  PerformAction(DT_NEW Action_DeleteNode(Ids({Named(u"fill").Get()}), false));
  // The identity is saved first because the reference to the root is given up two lines further
  // on, and the lookup by identity needs it afterwards.
  NodeGuid appId = app->GetGuid();
  app->Remove();  // the application is closed
  app = nullptr;
  ASSERT_FALSE(Repository::FindById(appId));
  // Neither action has an application left to work on, yet each undo still steps over its entry.
  // Otherwise the history would stay stuck on the first one and CanUndo would remain true.
  UndoAction();
  UndoAction();
  EXPECT_FALSE(CanUndo());
  RedoAction();
  RedoAction();
  EXPECT_FALSE(CanRedo());
  EXPECT_TRUE(boxes.empty());
  // Fill is the node to look for, because undoing its deletion is the step that would have brought
  // it back without a parent.
  EXPECT_FALSE(Repository::FindByName(u"fill", String()));  // no node came back as a root of its own
}

}  // namespace

namespace {

TEST_F(NodeEdit, ANewNodeCarriesThePropertyDefaultsOfItsType) {
  Ref<Node> column = CreateNewNode(u"db-Column");
  ASSERT_TRUE(column);
  EXPECT_EQ(Utf8(column->GetName()), "db-Column");
  EXPECT_EQ(Utf8(column->GetString(u"type", String())), "StringA");
  EXPECT_EQ(Utf8(column->GetString(u"characters", String())), "50");
  // An unknown type gives null rather than an empty node, so callers have to check the result
  // before using it.
  EXPECT_FALSE(CreateNewNode(u"no-SuchType"));
}

TEST_F(NodeEdit, ANewApplicationOpensModifiedWithAUniqueName) {
  Ref<StudioApp> studio = DT_NEW StudioApp();
  ASSERT_TRUE(NewApplication(*studio));
  ASSERT_TRUE(NewApplication(*studio));
  ASSERT_EQ(studio->GetOpenApps().size(), 2u);
  // These are plain pointers to roots held by the studio's list of open applications, so studio
  // has to outlive their use.
  NodeId* first = studio->GetOpenApps()[0].root.Get();
  NodeId* second = studio->GetOpenApps()[1].root.Get();
  EXPECT_TRUE(studio->GetOpenApps()[1].appNode->IsModified());
  EXPECT_TRUE(studio->GetOpenApps()[1].appNode->GetPath().IsEmpty());
  EXPECT_EQ(Utf8(first->GetType()), "app-Application");
  EXPECT_EQ(Utf8(first->GetAttribute(u"runtimeVersion", String())), "1.0.0.33");
  EXPECT_NE(Utf8(first->GetAttribute(u"Name", String())), Utf8(second->GetAttribute(u"Name", String())));
  EXPECT_FALSE(first->GetAttribute(u"Name", String()).IsEmpty());
  // Nodes go into a new application like into a loaded one.
  PerformAction(DT_NEW Action_AddNodes(Fragment({CreateNewNode(u"ui-Form")}).Get(), At(second), false, false));
  // No name was passed for the form, so it gets its type's prefix frm and the first free number.
  EXPECT_EQ(Children(second), Names{"frm1"});
}

}  // namespace

namespace {

TEST_F(NodeEdit, TheFourMoveCommandsMoveANodeOneStep) {
  Ref<NodeId> table = Named(u"swatch");
  Ref<NodeId> db = Named(u"swatchDb");
  // GetMovePoint turns a direction into an insertion point: 0 is up, 1 down, 2 left and 3 right.
  // The move itself is then an ordinary action, performed even when the point leaves the node
  // where it is, so every call takes one undo step.
  auto move = [&](const char16_t* name, int32_t direction) {
    InsertionPoint where;
    GetMovePoint(Named(name).Get(), direction, where);
    PerformAction(DT_NEW Action_MoveNode(Ids({Named(name).Get()}), where));
  };
  move(u"fill", 0);  // up
  EXPECT_EQ(Children(table.Get()), (Names{"id", "fill", "name", "edge"}));
  move(u"fill", 1);  // down
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "fill", "edge"}));
  move(u"fill", 1);  // down, next to last: to the end
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "edge", "fill"}));
  move(u"id", 0);    // up, first: stays
  move(u"id", 3);    // right, first: stays
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "edge", "fill"}));
  move(u"swatchDb", 2);  // left out of the application's root: stays
  EXPECT_EQ(Children(app.Get())[0], "swatchDb");
  for (int i = 0; i < 6; ++i)  // three moves and three steps that changed nothing
    UndoAction();
  EXPECT_EQ(Children(table.Get()), (Names{"id", "name", "fill", "edge"}));

  // Right into the folder before it, then left out of it again.
  Ref<Node> folder = NewNode(u"app-Folder", u"fld"), timer = NewNode(u"sys-Timer", u"tmr");
  // Both nodes go in front of swatchDb in fragment order, which makes fld the sibling directly
  // before tmr. A move to the right needs such a sibling to go into; id had none and stayed.
  PerformAction(DT_NEW Action_AddNodes(Fragment({folder, timer}).Get(), At(app.Get(), db.Get()), false, false));
  move(u"tmr", 3);
  EXPECT_EQ(Children(Named(u"fld").Get()), Names{"tmr"});
  move(u"tmr", 2);
  // Moving left puts the timer directly behind the folder it came out of, not at the end of the
  // application, so swatchDb still follows it.
  EXPECT_EQ(Children(app.Get())[0], "fld");
  EXPECT_EQ(Children(app.Get())[1], "tmr");
  EXPECT_EQ(Children(app.Get())[2], "swatchDb");
}

}  // namespace

namespace {

// The counter is both input and output: the search starts at its value and leaves it one past the
// number used, so a caller can pass it on to get the next name.
TEST_F(NodeEdit, RepositoryNamesCountOnPastNamesInUse) {
  int32_t counter = 1;
  EXPECT_EQ(Utf8(MakeUniqueRepositoryName(u"Folder", counter)), "Folder1");
  EXPECT_EQ(counter, 2);
  // Names held by nodes of any store are skipped.
  PerformAction(DT_NEW Action_AddNodes(Fragment({NewNode(u"app-Folder", u"Folder2"), NewNode(u"app-Folder", u"Folder3")}).Get(),
                                       At(app.Get()), false, false));
  // The search starts at 2, finds Folder2 and Folder3 in use and settles on Folder4, leaving the
  // counter at 5. Folder1 was only handed out and no node was given it, so it is the counter that
  // keeps it from being offered again.
  EXPECT_EQ(Utf8(MakeUniqueRepositoryName(u"Folder", counter)), "Folder4");
  EXPECT_EQ(counter, 5);
}

}  // namespace
