// The Insert drop-down built for the selected node from the studio's own
// toolbox, and the fixed text when nothing can be inserted.
#include "StudioDoc.h"

#include "studio/commands/AP_Command.h"
#include "studio/commands/AP_Menu.h"

namespace {

using namespace studiotest;

class InsertMenu : public NodeEdit {
protected:
  void SetUp() override {
    NodeEdit::SetUp();
    ASSERT_TRUE(Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../studio/resources/studio.xml"), 7, nullptr,
                                            nullptr));
    toolbox = GetInsertableTypes();
  }
  static Ref<NodeId> Current() {
    NodeGuid id;
    id.Parse(kInsertMenuGuid);
    return Repository::FindById(id);
  }
  static std::vector<std::string> Commands(NodeId* menu) {
    std::vector<std::string> names;
    for (Ref<NodeId> c = menu->GetFirstChild(); c; c = c->GetNextSibling())
      names.push_back(Utf8(c->GetAttribute(u"Name", String())));
    return names;
  }
  std::vector<InsertableType> toolbox;
};

TEST_F(InsertMenu, TheToolboxListsTheStudiosInsertableTypesInOrder) {
  ASSERT_FALSE(toolbox.empty());
  EXPECT_EQ(Utf8(toolbox[0].type), "ui-Form");
  EXPECT_EQ(Utf8(toolbox[0].image), "ElementForm");
}

TEST_F(InsertMenu, AFormOffersItsChildElementTypes) {
  Ref<NodeId> menu = BuildInsertMenu(Named(u"frmSwatches").Get(), toolbox);
  ASSERT_TRUE(menu);
  EXPECT_EQ(Utf8(menu->GetAttribute(u"Caption", String())), "Insert");
  std::vector<std::string> names = Commands(menu.Get());
  ASSERT_NE(std::find(names.begin(), names.end(), "Insert_ui_Grid"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Insert_ui_Form"), names.end());  // no form in a form
  Ref<NodeId> grid = menu->FindByName(u"Insert_ui_Grid", String());
  ASSERT_TRUE(grid);
  EXPECT_EQ(Utf8(grid->GetType()), "Command");
  EXPECT_EQ(Utf8(grid->GetAttribute(u"Caption", String())), "Grid");
  EXPECT_EQ(Utf8(grid->GetAttribute(u"ContextDefault", String())), "TreeNode");
  EXPECT_EQ(Current()->GetGuid(), menu->GetGuid());
}

TEST_F(InsertMenu, EachBuildReplacesThePreviousDefinition) {
  Ref<NodeId> first = BuildInsertMenu(Named(u"frmSwatches").Get(), toolbox);
  Ref<NodeId> second = BuildInsertMenu(app.Get(), toolbox);
  ASSERT_TRUE(first && second);
  Ref<NodeId> current = Current();
  ASSERT_TRUE(current);
  // The definition found under the fixed identity is the application's.
  std::vector<std::string> names = Commands(current.Get());
  EXPECT_NE(std::find(names.begin(), names.end(), "Insert_ui_Form"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Insert_ui_Grid"), names.end());
}

TEST_F(InsertMenu, NothingToInsertShowsTheFixedText) {
  Ref<NodeId> column = Named(u"fill");  // a column holds nothing
  for (NodeId* selected : {static_cast<NodeId*>(nullptr), column.Get()}) {
    Ref<NodeId> menu = BuildInsertMenu(selected, toolbox);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Utf8(menu->GetAttribute(u"noshading", String())), "1");
    EXPECT_FALSE(menu->GetAttributes()->Has(u"Caption"));
    Ref<NodeId> text = menu->GetFirstChild();
    ASSERT_TRUE(text);
    EXPECT_EQ(Utf8(text->GetType()), "Text");
    EXPECT_EQ(Utf8(text->GetAttribute(u"Caption", String())),
              "There are no items that can be inserted under the currently selected node.  Select a different node "
              "to insert more items.");
    EXPECT_FALSE(text->GetNextSibling());
  }
}

}  // namespace
