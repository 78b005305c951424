// The application node over a real application in the studio's controller:
// its label and overlay, its default form and database, and its advice when
// the device model moves between the desktop and a handheld (the question
// asked through the message box, the forms resized as one undoable step on
// Yes, nothing on No or between two handhelds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TypeLibrary.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/dialogs/AP_Common.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

namespace {

std::string U(const String& text) { return text.ToUtf8().GetChars(); }

// Stands in for the user: every message box is recorded in asked, and answers are used up from the
// front, one for each box.
struct Boxes {
  std::vector<std::string> asked;  // "caption|text"
  std::deque<int> answers;
};
// Points at the running fixture's boxes. Answer dereferences it without a check, so it is set
// before the hook is installed and cleared only after the hook is removed.
Boxes* g_boxes = nullptr;

// With no answer queued the box is answered No, so a test that queues nothing declines every
// question and can still count them in asked.
int Answer(const char* text, const char* caption, uint32_t, void*) {
  g_boxes->asked.push_back(std::string(caption) + "|" + text);
  if (g_boxes->answers.empty())
    return plat::IdNo;
  int answer = g_boxes->answers.front();
  g_boxes->answers.pop_front();
  return answer;
}

// Works on a private copy of the document in a temporary folder, so that each test starts from the
// same forms and nothing reaches the test data.
class AppNodes : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-advice-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/app/data/inventory.xml", dir + "/Inventory.xml");
    InitEvents();
    Repository::Init();
    std::string error;
    ASSERT_TRUE(studiodb::LoadTypeLibrary(&error)) << error;
    g_boxes = &boxes;
    plat::SetMessageBoxHook(Answer, nullptr);
    root = Repository::LoadXmlDocument(String::FromUtf8((dir + "/Inventory.xml").c_str()), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    app = studio->OpenApplication(root.Get(), false);
    ASSERT_TRUE(app);
    app->SetPath(String::FromUtf8((dir + "/Inventory.xml").c_str()));
    // Opening may leave steps in the action history. Emptying it means that the first UndoAction
    // in a test can only concern what the test itself did.
    ClearActionHistory();
  }
  void TearDown() override {
    // History, application node, controller and root are let go before Repository::Term, so that
    // none of these references outlives the repository they belong to.
    ClearActionHistory();
    app = nullptr;
    studio = nullptr;
    root = nullptr;
    plat::SetMessageBoxHook(nullptr, nullptr);
    g_boxes = nullptr;
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    std::filesystem::remove_all(dir);
  }
  // "name:size:width:height:isSizeable:persistState" of each form.
  std::string Forms() {
    std::string out;
    Ref<NodeIdIterator> forms = root->GetChildren(u"ui-Form", -1);
    for (Ref<NodeId> f = forms->GetCurrent(); f; forms->MoveNext(), f = forms->GetCurrent()) {
      out += U(f->GetAttribute(u"Name", String()));
      // A missing attribute reads as the empty default, so it shows as nothing after its colon:
      // frmAbout, which has neither isSizeable nor persistState, ends in "::".
      for (const char16_t* a : {u"size", u"Width", u"Height", u"isSizeable", u"persistState"})
        out += ":" + U(f->GetAttribute(a, String()));
      out += " ";
    }
    return out;
  }
  void SetModel(const char16_t* model) {
    // Dispatching right after the change lets the queued reactions run, including the question and
    // any resizing, before the caller looks at boxes or Forms().
    ChangeNodeValue(root.Get(), u"Model", model);
    DispatchQueuedEvents();
  }

  std::string dir;
  Boxes boxes;
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  Ref<AppNode> app;
};

// The forms as the document holds them. It is the state expected whenever the answer is No, no
// question is asked, or the resizing is undone.
const std::string kHandheld =
    "frmStock:FullWorkspace:240:268:true:true frmAbout:Desktop:200:120:: frmPick:SizeToFit:100:80:: ";

TEST_F(AppNodes, YesToTheDesktopResizesTheNonPopupFormsInOneUndoStep) {
  boxes.answers = {plat::IdYes};
  SetModel(u"WINDESKTOP");
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].substr(0, boxes.asked[0].find('\n')),
            "Morvane Question|You are changing your application's target device to the desktop device");
  // Only the size of frmStock changes; its 240 by 268 and both flags stay. frmAbout was Desktop
  // already, and frmPick with SizeToFit is left alone.
  EXPECT_EQ(Forms(), "frmStock:Desktop:240:268:true:true frmAbout:Desktop:200:120:: frmPick:SizeToFit:100:80:: ");
  // One undo takes the resizing back, the model stays.
  ASSERT_TRUE(UndoAction());
  DispatchQueuedEvents();
  EXPECT_EQ(Forms(), kHandheld);
  EXPECT_EQ(U(root->GetAttribute(u"Model", String())), "WINDESKTOP");
  // Taking the resizing back must not raise the question again, hence still one box.
  EXPECT_EQ(boxes.asked.size(), 1u);
}

TEST_F(AppNodes, YesToAHandheldAlsoClearsTheFixedSizes) {
  SetModel(u"WINDESKTOP");  // answered No: nothing changes
  EXPECT_EQ(Forms(), kHandheld);
  boxes.answers = {plat::IdYes};
  SetModel(u"PocketPC");
  // The count includes the box of the first switch, which was answered No, so the question for the
  // handheld is at index 1.
  ASSERT_EQ(boxes.asked.size(), 2u);
  EXPECT_NE(boxes.asked[1].find("Change your non-popup form sizes to FullWorkspace?"), std::string::npos);
  // Width, Height, isSizeable and persistState are all empty now on both resized forms. For
  // frmStock that is four attributes besides size, and the single undo below has to restore every
  // one of them.
  EXPECT_EQ(Forms(), "frmStock:FullWorkspace:::: frmAbout:FullWorkspace:::: frmPick:SizeToFit:100:80:: ");
  ASSERT_TRUE(UndoAction());
  DispatchQueuedEvents();
  EXPECT_EQ(Forms(), kHandheld);
}

TEST_F(AppNodes, BetweenTwoHandheldsNothingIsAsked) {
  // The first change starts from the document's own model, so this also relies on that model being
  // a handheld.
  SetModel(u"Smartphone");
  SetModel(u"PocketPC");
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(Forms(), kHandheld);
}

TEST_F(AppNodes, DefaultFormAndDatabaseAreFoundByNameAndKind) {
  struct Case {
    const char16_t *form, *database;
    bool formFound, databaseFound;
  } cases[] = {
      {u"frmStock", u"dbStock", true, true},
      {u"FRMSTOCK", u"", true, false},
      {u"dbStock", u"frmStock", false, false},  // another kind
      {u"frmGone", u"dbGone", false, false},
  };
  for (const Case& c : cases) {
    ChangeNodeValue(root.Get(), u"DefaultForm", c.form);
    ChangeNodeValue(root.Get(), u"DefaultDatabase", c.database);
    DispatchQueuedEvents();
    NodeHandler* form = app->GetDefaultFormNode();
    NodeHandler* database = app->GetDefaultDatabaseNode();
    EXPECT_EQ(form != nullptr, c.formFound) << U(c.form);
    EXPECT_EQ(database != nullptr, c.databaseFound) << U(c.database);
    if (form)
      EXPECT_EQ(U(form->GetAttr(u"Name")), "frmStock");
  }
  // A deleted form is no default form any more.
  ChangeNodeValue(root.Get(), u"DefaultForm", u"frmStock");
  // DefaultForm still holds "frmStock" after the removal, so the null below shows that the node is
  // looked up afresh or dropped, not kept from earlier.
  root->FindByName(u"frmStock", u"ui-Form")->Remove();
  DispatchQueuedEvents();
  EXPECT_EQ(app->GetDefaultFormNode(), nullptr);
}

TEST_F(AppNodes, TheApplicationTargetsTheDesktopOnlyForWin32) {
  // The first element names std::pair so that the list's element type can be deduced; the braced
  // ones after it convert to that type. Case is ignored but the whole text must match: win32
  // counts, WIN32_CE does not.
  for (auto [target, desktop] : {std::pair{u"WIN32", true}, {u"win32", true}, {u"WIN32_CE", false}, {u"", false}}) {
    ChangeNodeValue(root.Get(), u"Target", target);
    DispatchQueuedEvents();
    EXPECT_EQ(app->TargetsDesktop(), desktop) << U(target);
  }
}

TEST_F(AppNodes, TheLabelAndOverlayFollowTheMarkAndTheSession) {
  EXPECT_EQ(U(app->GetLabel()), "Inventory");
  app->MarkModified();
  EXPECT_EQ(U(app->GetLabel()), "Inventory*");
  app->ClearModified();
  EXPECT_EQ(U(app->GetLabel()), "Inventory");
  struct Case {
    int32_t state;
    const char* overlay;
  } cases[] = {{SessionCompiling, "PlayOverlay"}, {SessionRunning, "PlayOverlay"}, {SessionPaused, "PauseOverlay"},
               {SessionStopping, "PlayOverlay"},  {SessionIdle, ""}};
  for (const Case& c : cases) {
    // The state is stored directly, with no session started, and GetImages must reflect it on the
    // very next call. Only a paused session has its own overlay; compiling and stopping share the
    // one for running, and idle clears it.
    app->Session().StoreState(c.state);
    String image, selected, overlay1, overlay2;
    app->GetImages(image, selected, overlay1, overlay2);
    EXPECT_EQ(U(image), "ElementApplication");
    EXPECT_EQ(U(overlay1), c.overlay) << c.state;
  }
}

}  // namespace
