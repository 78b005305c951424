// The Events panel in-process on the headless display, over a studio with
// its project tree: the rows and caption for one, two and no selected nodes,
// a handler module standing for its element, and a click on an event that
// writes the handler's stub and colours the row once the function exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Designer.h"
#include "FormFixture.h"
#include "core/DT_List.h"
#include "platform/ui/Display.h"
#include "studio/tree/AP_Action.h"
#include "studio/panels/AP_EventPanel.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

namespace {

using formtest::Utf8;

// Two buttons and a label; pbCancel holds a handler module (no prefix).
const char* const kGuest =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Guest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C601\">"
    "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C602\" Width=\"300\" Height=\"200\">"
    "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C603\" caption=\"OK\" Width=\"80\" Height=\"24\"/>"
    "<ui-PushButton Name=\"pbCancel\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C604\" caption=\"Cancel\" Width=\"80\" "
    "Height=\"24\"><app-ScriptModule Name=\"code\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C605\"/></ui-PushButton>"
    "<ui-StaticText Name=\"txtNote\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C606\" caption=\"note\" Width=\"100\" "
    "Height=\"24\"/>"
    "</ui-Form></app-Application>\n";

const char16_t* const kOK = u"5E0A33B7C1E74F0C9E21D6A8B4F7C603";
const char16_t* const kCancel = u"5E0A33B7C1E74F0C9E21D6A8B4F7C604";
const char16_t* const kModule = u"5E0A33B7C1E74F0C9E21D6A8B4F7C605";
const char16_t* const kNote = u"5E0A33B7C1E74F0C9E21D6A8B4F7C606";

// One row of the panel's grid as the user sees it (the hidden columns too).
struct PanelRow {
  std::string text, guid, handler;
  int32_t parent = 0;
  bool link = false;
  ColorRef back = NoColor;
};

class EventPanelTest : public formtest::FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    std::string error;
    ASSERT_TRUE(designtest::StartStudioGround(&error)) << error;
    app = Repository::LoadXmlBytes(kGuest, std::strlen(kGuest), 7, nullptr, nullptr);
    ASSERT_TRUE(app);
    tree = DT_NEW TreeView();
    studio = DT_NEW StudioApp();
    studio->SetProjectTree(tree.Get());
    ASSERT_TRUE(studio->OpenApplication(app.Get(), false));
    // The panel's group in a shown form, as in the studio's main window.
    frame = MakeForm(400, 500);
    Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Group", Var(), nullptr);
    ASSERT_TRUE(made && made->IsKindOf(u"Element"));
    group = static_cast<Element*>(made.Get());
    SetElementText(group.Get(), u"width", u"100%");
    SetElementText(group.Get(), u"height", u"100%");
    frame->ChildInsert(group.Get(), nullptr, true);
    panel = DT_NEW EventPanel();
    panel->SetStudio(studio.Get());
    panel->Init(group.Get(), u"Events");
    panel->SetVisible(true);
    ASSERT_TRUE(panel->GetGrid());
    Open(frame.Get());
  }
  void TearDown() override {
    panel = nullptr;
    group = nullptr;
    ClearActionHistory();
    studio->SetProjectTree(nullptr);
    studio = nullptr;
    tree = nullptr;
    app = nullptr;
    FormsTest::TearDown();
    designtest::StopStudioGround();
  }

  // Refreshes the panel for the nodes, as the tree's selection does.
  void Show(const std::vector<const char16_t*>& guids) {
    Ref<List<String>> ids = DT_NEW List<String>();
    for (const char16_t* guid : guids)
      ids->AddTail(String(guid));
    panel->Refresh(ids.Get());
  }
  std::vector<PanelRow> Rows() {
    Grid* grid = panel->GetGrid();
    std::vector<PanelRow> rows;
    for (int32_t r = 1; r < grid->GetRowCount(); ++r) {
      CellInfo* cell = grid->Cell(r, 1);
      rows.push_back(PanelRow{Utf8(grid->GetCellText(r, 1)), Utf8(grid->GetCellText(r, 2)),
                              Utf8(grid->GetCellText(r, 3)), grid->GetRowParent(r),
                              cell && (cell->flags & CellLink) != 0, cell ? cell->backColor : NoColor});
    }
    return rows;
  }
  // The row of that text; its index (1-based) in `at`.
  PanelRow Row(const std::string& text, int32_t* at = nullptr) {
    std::vector<PanelRow> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].text == text) {
        if (at)
          *at = int32_t(i) + 1;
        return rows[i];
      }
    ADD_FAILURE() << "no row " << text;
    return PanelRow{};
  }
  std::string Caption() {
    Var v;
    return group->GetProperty(String(u"caption"), v) ? Utf8(v.GetStringW()) : "<none>";
  }
  // A click on the first cell of the row, as the user clicks the link.
  void ClickRow(int32_t row) {
    Grid* grid = panel->GetGrid();
    plat::Rect cell = grid->GetCellRect(row, 1, false, true);
    ASSERT_FALSE(cell.IsEmpty()) << row;
    plat::Rect screen;
    static_cast<Window*>(static_cast<Element*>(grid))->GetScreenRect(screen);
    plat::POINT p{screen.left + cell.left + 8, screen.top + (cell.top + cell.bottom) / 2};
    plat::headless::Click(p.x, p.y);
    Pump();
    DispatchQueuedEvents();
    // The next click is no double click.
    plat::headless::AdvanceClock(1000);
  }
  // The node's script modules, each with its text.
  static std::string Modules(NodeId* node) {
    std::string out;
    for (Ref<NodeId> c = node->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->GetType().EqualsNoCase(u"app-ScriptModule"))
        out += "[" + Utf8(c->GetText()) + "]";
    return out;
  }

  Ref<NodeId> app;
  Ref<TreeView> tree;
  Ref<StudioApp> studio;
  Ref<CommonForm> frame;
  Ref<Element> group;
  Ref<EventPanel> panel;
};

}  // namespace

TEST_F(EventPanelTest, OneSelectedButtonShowsItsEventsByTheirBareNames) {
  Show({kOK});
  EXPECT_EQ(Caption(), "pbOK Events");
  std::vector<PanelRow> rows = Rows();
  ASSERT_FALSE(rows.empty());
  // In ascending order of event name, letter case aside; each row a link to
  // its handler, none a group.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(rows[i].guid, Utf8(String(kOK)));
    EXPECT_EQ(rows[i].handler, "on" + rows[i].text);
    EXPECT_TRUE(rows[i].link);
    EXPECT_EQ(rows[i].parent, -1);
    EXPECT_EQ(rows[i].back, NoColor) << "no handler yet";
    if (i > 0)
      EXPECT_LT(String::FromUtf8(rows[i - 1].text.c_str()).CompareNoCase(String::FromUtf8(rows[i].text.c_str())), 0);
  }
  Row("Clicked");
  Row("DragRequest");
}

TEST_F(EventPanelTest, TwoSelectedNodesGroupTheirSharedEventsAndNameTheOthersOwner) {
  Show({kNote, kOK});
  EXPECT_EQ(Caption(), "(Multiple) Events");
  // Both types have Clicked: a group row, then one row per object by Name.
  int32_t group = 0;
  PanelRow clicked = Row("Clicked", &group);
  EXPECT_EQ(clicked.guid, "");
  EXPECT_EQ(clicked.handler, "");
  std::vector<PanelRow> rows = Rows();
  ASSERT_GE(rows.size(), size_t(group + 2));
  EXPECT_EQ(rows[size_t(group)].text, "pbOK");
  EXPECT_EQ(rows[size_t(group)].guid, Utf8(String(kOK)));
  EXPECT_EQ(rows[size_t(group)].handler, "onClicked");
  EXPECT_EQ(rows[size_t(group)].parent, group);
  EXPECT_EQ(rows[size_t(group) + 1].text, "txtNote");
  EXPECT_EQ(rows[size_t(group) + 1].guid, Utf8(String(kNote)));
  EXPECT_EQ(rows[size_t(group) + 1].parent, group);
  // Only buttons have DragRequest: one row, its owner's Name in brackets.
  PanelRow drag = Row("DragRequest (pbOK)");
  EXPECT_EQ(drag.guid, Utf8(String(kOK)));
  EXPECT_EQ(drag.handler, "onDragRequest");
  EXPECT_EQ(drag.parent, -1);
  // A click on the group row opens nothing and writes nothing.
  const std::string before = Modules(app->GetFirstChild()->GetFirstChild().Get());
  ClickRow(group);
  EXPECT_EQ(Modules(app->GetFirstChild()->GetFirstChild().Get()), before);
}

TEST_F(EventPanelTest, NothingSelectedOrOnlyUnknownNodesLeaveTheListEmpty) {
  for (const std::vector<const char16_t*>& selection :
       {std::vector<const char16_t*>{}, std::vector<const char16_t*>{u"00000000000000000000000000000042"}}) {
    Show({kOK});
    Show(selection);
    EXPECT_EQ(Caption(), "Events");
    EXPECT_TRUE(Rows().empty());
  }
}

TEST_F(EventPanelTest, AHandlerModuleShowsTheEventsOfItsElement) {
  Show({kModule});
  EXPECT_EQ(Caption(), "pbCancel Events");
  EXPECT_EQ(Row("Clicked").guid, Utf8(String(kCancel)));
}

TEST_F(EventPanelTest, AClickWritesTheStubAndTheRowTakesTheHandledColour) {
  // pbCancel (which has a handler module) selected in the project tree; the
  // panel shows it.
  Ref<List<String>> cancel = DT_NEW List<String>();
  cancel->AddTail(String(kCancel));
  studio->SelectTreeNodes(cancel.Get());
  Show({kCancel});
  int32_t at = 0;
  EXPECT_EQ(Row("Clicked", &at).back, NoColor);
  // The studio's application hands a module's news to the controller (its
  // handler table, which does not run in this process): done here.
  struct Forward : EventListener {
    StudioApp* studio = nullptr;
    void OnEvent(EventRecord& record) override {
      if (record.GetName().EqualsNoCase(u"ScriptFunctionsChanged"))
        studio->Events().ForwardEvent(record);
    }
  } forward;
  forward.studio = studio.Get();
  studio->GetNodeHandler(String(kModule))->Events().AddListener(&forward, u"", false);
  ClickRow(at);
  // The module holds the stub; the panel heard that the module's functions
  // changed and shows the row in the handled colour, and only that row.
  Ref<NodeId> button = app->GetFirstChild()->GetFirstChild()->GetNextSibling();
  const std::string modules = Modules(button.Get());
  EXPECT_NE(modules.find("function onClicked(ByUser)\n{\n\n}\n"), std::string::npos) << modules;
  EXPECT_EQ(Row("Clicked").back, kHandledEventColor);
  EXPECT_EQ(Row("DragRequest").back, NoColor);
  // A second click finds the handler and writes nothing.
  ClickRow(at);
  EXPECT_EQ(Modules(button.Get()), modules);
}
