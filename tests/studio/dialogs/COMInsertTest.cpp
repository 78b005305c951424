// The ActiveX control the wizard chose, inserted as any new node is: where
// the selection takes a control (the selected form), as one undoable step,
// its identifiers as attributes and the empty ones left out; with no place
// for it nothing is inserted.
#include "StudioForms.h"

#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_COMWizDialog.h"
#include "studio/tree/AP_Action.h"
#include "widgets/DT_UI_TreeView_Win32.h"

using namespace studio52;
using formtest::Utf8;

namespace {

class COMInsert : public StudioForms {
protected:
  void SetUp() override {
    StudioForms::SetUp();
    app = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../examples/swatches/swatches.xml"), 7, nullptr,
                                      nullptr);
    ASSERT_TRUE(app);
    tree = DT_NEW TreeView();
    studio = DT_NEW StudioApp();
    studio->SetProjectTree(tree.Get());
    ASSERT_TRUE(studio->OpenApplication(app.Get(), false));
  }
  void TearDown() override {
    ClearActionHistory();
    studio->SetProjectTree(nullptr);
    studio = nullptr;
    tree = nullptr;
    app = nullptr;
    StudioForms::TearDown();
  }
  Ref<NodeId> Control() { return app->GetChildren(u"ui-COMControl", -1)->GetCurrent(); }

  Ref<NodeId> app;
  Ref<TreeView> tree;
  Ref<StudioApp> studio;
};

}  // namespace

TEST_F(COMInsert, TheControlJoinsTheSelectedFormWithItsIdentifiers) {
  Ref<NodeId> form = app->GetChildren(u"ui-Form", -1)->GetCurrent();
  ASSERT_TRUE(form);
  Ref<List<String>> selection(DT_NEW List<String>());
  selection->AddTail(form->GetGuid().ToString());
  studio->SelectTreeNodes(selection.Get());
  InsertCOMControl(*studio, u"Test.Gauge", u"{A1B2C3D4-1000-4000-8000-000000000017}", String(),
                   u"{A1B2C3D4-2000-4000-8000-000000000017}");
  Ref<NodeId> control = Control();
  ASSERT_TRUE(control);
  EXPECT_EQ(control->GetParent()->GetGuid(), form->GetGuid());
  EXPECT_EQ(Utf8(control->GetAttribute(u"progid", String())), "Test.Gauge");
  EXPECT_EQ(Utf8(control->GetAttribute(u"clsid", String())), "{A1B2C3D4-1000-4000-8000-000000000017}");
  EXPECT_EQ(Utf8(control->GetAttribute(u"eventsIID", String(u"<absent>"))), "{A1B2C3D4-2000-4000-8000-000000000017}");
  EXPECT_EQ(Utf8(control->GetAttribute(u"defaultIID", String(u"<absent>"))), "<absent>");
  UndoAction();
  EXPECT_FALSE(Control());
}

TEST_F(COMInsert, WithoutAPlaceForTheControlNothingIsInserted) {
  // The application's root takes no form element.
  studio->SelectTreeNodes(nullptr);
  InsertCOMControl(*studio, u"Test.Gauge", String(), String(), String());
  EXPECT_FALSE(Control());
}
