// The database design page built over a real application document: what
// each table's group holds, key columns first, index images, types, and the
// page kept in step with the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "TypeLibrary.h"
#include "core/DT_List.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "script/DT_ScriptEngine.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

namespace {

// Builds the database design page from shop.xml inside a real ui-Group and compares it as indented
// text. Describe turns the element tree into that text, and the node's table map leads from a
// table's GUID to its group and grid. Edits go to the document, not to the page, and the page has
// to follow them. Selections travel as lists of GUID texts, which are turned back into nodes to
// read their names.
std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

class DesignPage : public testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    std::string error;
    ASSERT_TRUE(studiodb::LoadTypeLibrary(&error)) << error;
    ASSERT_TRUE(InitScriptEngine()) << Utf8(Status::GetErrorText());
    // Loaded straight from the test data, without a copy: the tests change the document in memory
    // and make no call to save it.
    root = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/studio/database/data/shop.xml"), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    ASSERT_TRUE(studio->OpenApplication(root.Get(), false));
    Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Group", Var(), nullptr);
    // The factory returns a plain Object, so its kind is checked before the static_cast below
    // relies on it.
    ASSERT_TRUE(made && made->IsKindOf(u"Element")) << Utf8(Status::GetErrorText());
    content = static_cast<Element*>(made.Get());
    // A plain pointer that takes no share in ownership. It is used only while studio lives, and
    // TearDown clears it before letting studio go.
    db = CastToDatabaseNode(studio->GetNodeHandler(root->GetFirstChild().Get()));
    ASSERT_TRUE(db);
  }
  void TearDown() override {
    content = nullptr;
    db = nullptr;
    studio = nullptr;
    root = nullptr;
    TermScriptEngine();
    TermTypeInfo();
    // Events still queued are delivered while the repository and the event system exist, before
    // both are shut down.
    DispatchQueuedEvents();
    Repository::Term();
    TermEvents();
  }
  // The page's tree as text: element type and name, captions, grid cells.
  std::string Describe(Element* e, int depth = 0) {
    // Two spaces for each level, so the indentation in the expected texts is part of the
    // comparison and shows who contains whom.
    std::string out(size_t(depth) * 2, ' ');
    out += Utf8(String(e->GetClassName()));
    String name = e->GetName();
    if (!name.IsEmpty()) out += " " + Utf8(name);
    Var caption;
    if (e->GetProperty(u"caption", caption) && !caption.GetStringW().IsEmpty())
      out += " '" + Utf8(caption.GetStringW()) + "'";
    Var visible;
    // Only an element that has the property with the value false is marked; a visible one prints
    // nothing extra.
    if (e->GetProperty(u"visible", visible) && !visible.GetBool()) out += " hidden";
    if (e->IsKindOf(u"Grid")) {
      Grid* grid = static_cast<Grid*>(e);
      // Starts at row 1 and reads columns 2 and 3, the name and the type, giving for example
      // [Customer|StringA (40)]. A grid with no such rows prints no brackets.
      for (int32_t r = 1; r < grid->RowArrayCount(); ++r) {
        out += " [";
        for (int32_t c = 2; c <= 3; ++c) out += Utf8(grid->GetCellValue(r, c).GetStringW()) + (c == 2 ? "|" : "");
        out += "]";
      }
    }
    out += "\n";
    // Children are printed in their order in the parent, so comparing texts also checks the order
    // of groups and buttons.
    for (int32_t i = 0; i < e->GetChildCount(); ++i) out += Describe(e->GetChild(i), depth + 1);
    return out;
  }
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  Ref<Element> content;
  DatabaseNode* db = nullptr;
};

TEST_F(DesignPage, AGroupPerTableWithItsColumnsAndButtons) {
  db->BuildDesignContent(content.Get(), true);
  // The whole tree is compared, so an extra or moved element fails as well. A table without
  // columns gets no grid, and its index button is there but hidden.
  EXPECT_EQ(Describe(content.Get()),
            "Group\n"
            "  ClientWindow\n"
            "    StaticText txtDBAddTable 'Add a table'\n"
            "    Group 'Orders'\n"
            "      ClientWindow\n"
            "        Grid [OrdersID|Int32] [Customer|StringA (40)]\n"
            "        Group\n"
            "          ClientWindow\n"
            "            PushButton pbDBAddColumn\n"
            "            PushButton pbDBAddIndex\n"
            "            PushButton pbDBAddForm\n"
            "    Group 'order by'\n"
            "      ClientWindow\n"
            "        Grid [a\"b|StringA] [1st|Int32] [plain_2|Int32]\n"
            "        Group\n"
            "          ClientWindow\n"
            "            PushButton pbDBAddColumn\n"
            "            PushButton pbDBAddIndex\n"
            "            PushButton pbDBAddForm\n"
            "    Group 'Empty'\n"
            "      ClientWindow\n"
            "        Group\n"
            "          ClientWindow\n"
            "            PushButton pbDBAddColumn\n"
            "            PushButton pbDBAddIndex hidden\n"
            "            PushButton pbDBAddForm\n");
  // A table without columns: its group is 100 wide.
  Ref<NodeId> empty = root->FindNamed(u"Empty");
  Var width;
  // Checked first because at() throws when the key is missing.
  ASSERT_TRUE(db->GetTableMap().count(empty->GetGuid()));
  db->GetTableMap().at(empty->GetGuid()).group->GetProperty(u"width", width);
  EXPECT_EQ(Utf8(width.GetStringW()), "100px");  // the integer 100
  // The buttons stand for their table.
  Element* button = db->GetTableMap().at(empty->GetGuid()).group->FindElement(u"pbDBAddColumn").Get();
  // The lookup can come back empty; the condition turns that into "", which fails the comparison
  // instead of calling through a null reference.
  EXPECT_EQ(db->GetTableOf(button).Get() ? Utf8(db->GetTableOf(button)->GetAttribute(u"Name", String())) : "", "Empty");
}

// The page comes from the studio's own group, titled with the database's name.
TEST_F(DesignPage, OpenDesignBuildsTheStudiosPage) {
  Ref<NodeId> studioDoc =
      Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/studio/resources/studio.xml"), 7, nullptr, nullptr);
  // The studio's own document has to be loaded before OpenDesign, which takes the page's group
  // from it; studioDoc holds it until the test ends.
  ASSERT_TRUE(studioDoc);
  Ref<List<String>> selection(DT_NEW List<String>());
  // One column is selected in the tree beforehand, and opening the page must carry that over to
  // its grid row, counted below.
  selection->AddTail(GuidTextOf(root->FindNamed(u"Customer").Get()));
  db->OpenDesign(selection.Get(), content.Get());
  std::string page = Describe(content.Get());
  EXPECT_NE(page.find("StaticText txtDBTitle 'dbShop'"), std::string::npos) << page;
  EXPECT_NE(page.find("Group grpDBContent\n"), std::string::npos) << page;
  EXPECT_NE(page.find("StaticText txtDBAddTable 'Add a table'"), std::string::npos) << page;
  EXPECT_EQ(db->GetSelectedColumnIds()->GetCount(), 1);
  db->CloseDesign();
  // Closing drops the links from tables to elements, although the test still holds the content
  // element.
  EXPECT_TRUE(db->GetTableMap().empty());
}

// The dialogs' lists never lose the value they open with.
TEST_F(DesignPage, ChoicesKeepTheValueTheyOpenWith) {
  ASSERT_TRUE(CreateUiElement(content.Get(), u"ui-ComboBox", {{u"name", u"cbType"}}));
  struct Case {
    const char16_t* current;
    const char* read;
  };
  // int32 matches an entry when case is ignored and reads back in the list's spelling, Int32.
  // INTEGER is not in the list and is kept as it came. An empty value stays empty and does not
  // fall to the first choice.
  for (Case c : {Case{u"Int32", "Int32"}, Case{u"int32", "Int32"}, Case{u"INTEGER", "INTEGER"}, Case{u"", ""}}) {
    // The same combo box is filled again on each pass, so a choice left from the previous case
    // would show up here.
    fields::FillChoices(content.Get(), u"cbType", {u"StringA", u"Int32"}, c.current);
    EXPECT_EQ(Utf8(fields::ValueText(content.Get(), u"cbType")), c.read) << Utf8(String(c.current));
  }
}

TEST_F(DesignPage, WithoutTypesOnlyNames) {
  db->BuildDesignContent(content.Get(), false);
  std::string page = Describe(content.Get());
  // The rows stay and only the type cell is empty, which leaves nothing after the bar.
  EXPECT_NE(page.find("Grid [OrdersID|] [Customer|]"), std::string::npos) << page;
}

TEST_F(DesignPage, ThePageFollowsTheDocument) {
  db->BuildDesignContent(content.Get(), true);
  Ref<NodeId> orders = root->FindNamed(u"Orders"), orderBy = root->FindNamed(u"order by");
  Ref<NodeId> empty = root->FindNamed(u"Empty");
  // Remembered before the edits, to tell later whether the grid was refilled in place or replaced
  // by a new one.
  Element* ordersGrid = db->GetTableMap().at(orders->GetGuid()).grid.Get();

  // A key column added last is listed first; a new column of an empty table
  // makes its grid after the buttons.
  auto add = [&](NodeId* parent, NodeId* before, const char16_t* type,
                 std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
    Ref<Node> node = Node::Create(type);
    // The new node gets a GUID of its own before it is added, since the page's table map is keyed
    // by it.
    node->SetString(u"GUID", NodeGuid::Create().ToString());
    for (const auto& [name, value] : attributes) node->SetString(name, value);
    EXPECT_TRUE(Repository::AddXmlNode(node.Get(), 7, nullptr, parent, before, nullptr));
  };
  // A null before puts the node last in the document, yet the page must show k ahead of a"b
  // because it is a key column.
  add(orderBy.Get(), nullptr, u"db-Column", {{u"Name", u"k"}, {u"Type", u"Int32"}, {u"isPrimaryKey", u"true"}});
  add(empty.Get(), nullptr, u"db-Column", {{u"Name", u"Note"}, {u"Type", u"StringW"}});
  // A new table goes before the group of the table that follows it.
  add(db->GetNode(), empty.Get(), u"db-Table", {{u"Name", u"Lines"}});
  // A rename changes the caption only; a column change refills its grid.
  static_cast<NodeId_XML*>(orders.Get())->GetNode()->SetString(u"Name", u"Sales");
  // A length on an Int32 column must not show: the expected cell is still plain Int32, while 60 on
  // the next column turns into StringA (60).
  static_cast<NodeId_XML*>(orders->GetFirstChild().Get())->GetNode()->SetString(u"characters", u"9");
  static_cast<NodeId_XML*>(orders->GetFirstChild()->GetNextSibling().Get())->GetNode()->SetString(u"characters", u"60");

  // No rebuild or dispatch call stands between the edits and this reading, so the page must have
  // followed each edit as it was made.
  std::string page = Describe(content.Get());
  EXPECT_NE(page.find("Group 'Sales'\n      ClientWindow\n        Grid [OrdersID|Int32] [Customer|StringA (60)]"),
            std::string::npos) << page;
  EXPECT_EQ(db->GetTableMap().at(orders->GetGuid()).grid.Get(), ordersGrid);
  EXPECT_NE(page.find("Grid [k|Int32] [a\"b|StringA] [1st|Int32] [plain_2|Int32]"), std::string::npos) << page;
  EXPECT_NE(page.find("Group 'Lines'"), std::string::npos) << page;
  // A missing text would give npos, the largest value, so a page without Lines could not pass this
  // comparison.
  EXPECT_LT(page.find("Group 'Lines'"), page.find("Group 'Empty'")) << page;
  // The indentation matters: the last button is six levels deep with 12 spaces, and the grid four
  // levels deep with 8. That places the grid beside the buttons' group, after it, and not inside
  // it.
  EXPECT_NE(page.find("            PushButton pbDBAddForm\n        Grid [Note|StringW]\n"), std::string::npos) << page;

  // A removed table loses its group.
  empty->Remove();
  page = Describe(content.Get());
  EXPECT_EQ(page.find("Group 'Empty'"), std::string::npos) << page;
  // The reference in empty keeps the node's id usable after the removal, so its GUID can still be
  // asked for.
  EXPECT_FALSE(db->GetTableMap().count(empty->GetGuid()));
}

TEST_F(DesignPage, TheTreeSelectionSelectsColumnRows) {
  db->BuildDesignContent(content.Get(), false);
  Ref<NodeId> orders = root->FindNamed(u"Orders"), orderBy = root->FindNamed(u"order by");
  Ref<List<String>> selection(DT_NEW List<String>());
  selection->AddTail(GuidTextOf(orders->GetFirstChild()->GetNextSibling().Get()));  // Customer
  selection->AddTail(GuidTextOf(orderBy->GetFirstChild().Get()));                  // a"b
  selection->AddTail(GuidTextOf(orders->GetFirstChild().Get()));                   // OrdersID
  // Rows can be selected only in grids that exist, so the page is built first. The three columns
  // come from two tables and are not given in page order.
  db->ShowSelection(selection.Get());
  Ref<List<String>> selected = db->GetSelectedColumnIds();
  std::vector<std::string> names;
  // The list is linked and holds GUID texts; each is resolved to its node to get a name that can
  // be compared.
  for (auto* item = selected->GetHead(); item; item = item->next)
    names.push_back(Utf8(NodeIdFromGuidText(item->value)->GetAttribute(u"Name", String())));
  std::sort(names.begin(), names.end());
  // Sorting frees the check from the order in which the grids report. Capitals sort before small
  // letters, which puts a"b last.
  EXPECT_EQ(names, (std::vector<std::string>{"Customer", "OrdersID", "a\"b"}));
  // With null in place of a particular argument, the highlights of both tables go, as the count of
  // 0 shows.
  db->ClearHighlights(nullptr);
  EXPECT_EQ(db->GetSelectedColumnIds()->GetCount(), 0);
}

}  // namespace
