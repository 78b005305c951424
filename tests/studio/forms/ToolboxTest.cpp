// The toolbox as a form designer meets it, walked over every button of the
// studio's own toolbox: each element kind it inserts into a form shows on
// the design page at a size that can be seen, pointed at and sized, and
// every button tells by its tooltip which type it inserts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "DesignPage.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository_XML.h"
#include "studio/commands/AP_Menu.h"
#include "studio/tree/AP_NodeEdit.h"
#include "types/DT_TypeInfo.h"
#include "ui/DT_UI_Window.h"

namespace {

using formtest::Utf8;

const char* const kBlank =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Blank\" GUID=\"7A0B33B7C1E74F0C9E21D6A8B4F7C401\">"
    "<ui-Form Name=\"frmBlank\" GUID=\"7A0B33B7C1E74F0C9E21D6A8B4F7C402\" Width=\"600\" Height=\"500\"/>"
    "</app-Application>\n";

class Toolbox : public designtest::DesignPageTest {
protected:
  void SetUp() override { OpenPage(kBlank); }
  // A new node of the type as the toolbox makes it, added under the parent.
  Ref<NodeId> Insert(const String& type, NodeId* parent) {
    Ref<Node> node = CreateNewNode(type);
    if (!node)
      return nullptr;
    node->SetString(u"GUID", NodeGuid::Create().ToString());
    return Repository::AddXmlNode(node.Get(), 7, nullptr, parent, nullptr, nullptr);
  }
  static bool IsFormElement(const String& type) {
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
    return ti && ti->IsDerivedFrom(u"ui-Element") && !type.EqualsNoCase(u"ui-Form");
  }
};

}  // namespace

TEST_F(Toolbox, EveryElementKindShowsAtASizeThatCanBePointedAt) {
  // A column or a combo box value shows inside its own container.
  const struct {
    const char16_t *type, *container;
  } kInside[] = {{u"ui-GridColumn", u"ui-Grid"}, {u"ui-ComboBoxValue", u"ui-ComboBox"}, {u"ui-GroupTab", u"ui-Group"}};
  int walked = 0;
  for (const InsertableType& entry : GetInsertableTypes()) {
    if (!IsFormElement(entry.type))
      continue;
    String container;
    for (const auto& inside : kInside)
      if (entry.type.EqualsNoCase(inside.type))
        container = inside.container;
    Ref<NodeId> parent = form;
    if (!container.IsEmpty())
      parent = Insert(container, form.Get());
    ASSERT_TRUE(parent) << Utf8(entry.type);
    Ref<NodeId> added = Insert(entry.type, parent.Get());
    ASSERT_TRUE(added) << Utf8(entry.type);
    ++walked;
    DispatchQueuedEvents();
    Pump();
    // An item of a container is shown by it: the container is what the
    // user sees and points at.
    Ref<Element> live = designer.form->FindLiveElement((container.IsEmpty() ? added : parent)->GetGuid());
    ASSERT_TRUE(live) << Utf8(entry.type);
    plat::Rect r;
    live->GetRect(r);
    if (entry.type.EqualsNoCase(u"ui-Separator")) {
      // A line: long enough to point at, one pixel across.
      EXPECT_GE(std::max(r.right - r.left, r.bottom - r.top), 16) << Utf8(entry.type);
      continue;
    }
    EXPECT_GE(r.right - r.left, 12) << Utf8(entry.type);
    EXPECT_GE(r.bottom - r.top, 12) << Utf8(entry.type);
  }
  EXPECT_GT(walked, 0);
}

// Selected in the project tree, every element kind a form holds, a grid's
// column and a combo box's value included, is designed on its form's page
// (with its properties in the sheet): none has a page of its own, so one the
// form did not design would show a blank page.
TEST_F(Toolbox, EveryElementKindAFormHoldsIsDesignedOnTheFormsPage) {
  Ref<InterfaceTI> formType = FindInterfaceTI(nullptr, u"ui-Form");
  ASSERT_TRUE(formType);
  for (const InsertableType& entry : GetInsertableTypes()) {
    if (!IsFormElement(entry.type))
      continue;
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, entry.type);
    ASSERT_TRUE(ti) << Utf8(entry.type);
    EXPECT_TRUE(ti->CanDesign() || formType->CanDesignChild(ti.Get())) << Utf8(entry.type);
  }
}

TEST_F(Toolbox, EveryButtonNamesTheTypeItInsertsInItsTooltip) {
  Ref<NodeId> studio = FindStudioDocument();
  ASSERT_TRUE(studio);
  Ref<NodeId> panel = studio->FindByName(u"grpPanelToolbox", String());
  ASSERT_TRUE(panel);
  Ref<Object> made = CreateInstanceFromNode(panel.Get(), Var(), true);
  ASSERT_TRUE(made && made->IsKindOf(u"Element"));
  Ref<Element> toolbox(static_cast<Element*>(made.Get()));
  StudioApp::SetToolboxTooltips(toolbox.Get());
  std::set<std::string> titles;
  int buttons = 0;
  std::function<void(Element*)> walk = [&](Element* e) {
    Ref<NodeId> node = e->GetNode();
    String type = node ? node->GetAttribute(u"_TypeInsert", String()) : String();
    if (!type.IsEmpty()) {
      ++buttons;
      Var title, text;
      ASSERT_TRUE(e->GetProperty(String(u"tooltipTitle"), title)) << Utf8(type);
      ASSERT_TRUE(e->GetProperty(String(u"tooltipText"), text)) << Utf8(type);
      Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
      ASSERT_TRUE(ti) << Utf8(type);
      EXPECT_EQ(Utf8(title.GetStringW()), "Insert " + Utf8(ti->GetName()));
      EXPECT_FALSE(text.GetStringW().IsEmpty()) << Utf8(type) << " has no description";
      EXPECT_TRUE(titles.insert(Utf8(title.GetStringW())).second) << "two buttons read " << Utf8(title.GetStringW());
    }
    for (Element* child = e->GetFirstChild(); child; child = child->GetNextSibling())
      walk(child);
  };
  walk(toolbox.Get());
  EXPECT_GT(buttons, 0);
}
