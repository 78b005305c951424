// The menu bars in-process: the studio's menu definition built into a form
// on the headless display, the popups handed to the test instead of being
// opened (the test clicks inside them and answers their result), the
// settings in a folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "StudioDoc.h"
#include "db/DT_DB_Settings.h"
#include "studio/commands/AP_Command.h"
#include "studio/commands/AP_Menu.h"
#include "studio/commands/AP_Menu_Items.h"
#include "studio/panels/AP_Panels.h"
#include "studio/commands/AP_State.h"

namespace {

using studiotest::Utf8;

std::function<String(Form*, int32_t, Element*)> g_onPopup;
int g_popups = 0;

String PopupHook(Form* popup, int32_t position, Element* relativeTo) {
  ++g_popups;
  return g_onPopup ? g_onPopup(popup, position, relativeTo) : String();
}

// The buttons below the element, in order.
void CollectButtons(Element* e, std::vector<Element*>& out) {
  Element* inner = e->GetChildContainer();
  for (Element* c = inner->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->IsKindOf(u"PushButton"))
      out.push_back(c);
    CollectButtons(c, out);
  }
}

std::string Caption(Element* e) { return Utf8(static_cast<Window*>(e)->GetCaptionText()); }

Element* ButtonOf(Element* container, const char* caption) {
  std::vector<Element*> buttons;
  CollectButtons(container, buttons);
  for (Element* b : buttons)
    if (Caption(b) == caption)
      return b;
  ADD_FAILURE() << "no button " << caption;
  return nullptr;
}

std::string Tooltip(Element* e) {
  String text;
  static_cast<FormElement*>(e)->GetTooltipText(text);
  return Utf8(text);
}

std::string TooltipTitle(Element* e) {
  String text;
  static_cast<FormElement*>(e)->GetTooltipTitle(text);
  return Utf8(text);
}

void Click(Element* button) {
  ASSERT_NE(button, nullptr);
  GetButtonControl(button)->Click();
}

// The width a row was given (its row group's for a command).
int RowWidth(Element* button) {
  Element* row = button->GetParent() && button->GetParent()->GetParent() &&
                         button->GetParent()->GetParent()->IsKindOf(u"Group") &&
                         button->Width().GetPercent() == 100
                     ? button->GetParent()->GetParent()
                     : button;
  return int(row->Width().GetPixels(false, nullptr));
}

class MenuBarTest : public formtest::FormsTest {
protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("mrv-menus-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Settings::Close();
    FormsTest::SetUp();
    studiotest::StartTreeTypeInfo();
    ASSERT_TRUE(Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../studio/resources/menus.xml"), 7, nullptr,
                                            nullptr));
    form = MakeForm(900, 600);
    for (const char16_t* name : {u"grpMainToolbar", u"grpPanelToolbar", u"grpPanels"}) {
      Ref<Element> group = MakeMenuElement(u"ui-Group", {{u"name", name}, {u"childAlign", u"top"}});
      ASSERT_TRUE(group);
      form->ChildInsert(group.Get(), nullptr, true);
    }
    Open(form.Get());
    SetMenuPopupHook(&PopupHook);
    g_onPopup = nullptr;
    g_popups = 0;
    SetupMenuBars(form.Get(), &events);
    ASSERT_TRUE(GetMainMenuBar());
    ASSERT_TRUE(GetPanelMenuBar());
  }
  void TearDown() override {
    ReleaseMenuBars();
    SetMenuPopupHook(nullptr);
    g_onPopup = nullptr;
    form = nullptr;
    FormsTest::TearDown();
    Settings::Close();
    TermTypeInfo();
    Repository::Term();
    std::filesystem::remove_all(folder);
  }

  Element* Group(const char16_t* name) { return form->FindElement(name).Get(); }
  // What the bar's listener heard: "name argument" per event.
  std::vector<std::string> Heard() {
    DispatchQueuedEvents();
    std::vector<std::string> out;
    for (size_t i = 0; i < events.names.size(); ++i)
      out.push_back(events.names[i] + " " + Utf8(events.args[i].GetStringW()));
    return out;
  }
  std::vector<std::string> ToolbarNames() {
    std::vector<std::string> names;
    for (const Ref<MenuItem>& item : GetMainMenuBar()->GetToolbarItems())
      names.push_back(Utf8(item->GetName()));
    return names;
  }

  std::filesystem::path folder;
  Ref<CommonForm> form;
  formtest::EventLog events;
};

TEST_F(MenuBarTest, DropDownRowsTakeTheWidestRowPlusTwentyAndAtLeast150) {
  EXPECT_EQ(form->GetCustomAcceleratorCount(), 21u) << "every accelerator of the definition, disabled items' too";
  std::vector<int> widths;
  int32_t position = -1;
  Element* owner = nullptr;
  g_onPopup = [&](Form* popup, int32_t pos, Element* relativeTo) {
    std::vector<Element*> rows;
    CollectButtons(popup, rows);
    widths.clear();
    for (Element* row : rows)
      widths.push_back(RowWidth(row));
    position = pos;
    owner = relativeTo;
    return String();
  };
  Element* file = ButtonOf(Group(u"grpMainToolbar"), "File");
  Click(file);
  ASSERT_EQ(widths.size(), 7u);  // New, Open, Close, Save, Save As, Save All, Exit
  for (int w : widths)
    EXPECT_EQ(w, 150);
  EXPECT_EQ(position, 0) << "below the bar's button";
  EXPECT_EQ(owner, file);

  // View has a caption wider than 130 pixels: every row is that row's
  // natural width plus 20.
  Click(ButtonOf(Group(u"grpMainToolbar"), "View"));
  ASSERT_EQ(widths.size(), 13u);
  EXPECT_GT(widths[0], 150);
  for (int w : widths)
    EXPECT_EQ(w, widths[0]);
  // Nothing chosen: only the drop-downs' announcements, no command.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MenuSelect FileMenu", "MenuSelect ViewMenu"}));
}

TEST_F(MenuBarTest, DisabledItemsEndTheirTooltipWithTheReasonOfTheFirstMissingFlag) {
  std::vector<std::string> seen;
  g_onPopup = [&](Form* popup, int32_t, Element*) {
    std::vector<Element*> rows;
    CollectButtons(popup, rows);
    seen.clear();
    for (Element* row : rows)
      seen.push_back(Caption(row) + (static_cast<Window*>(row)->IsEnabled() ? " on" : " off") + " | " +
                     TooltipTitle(row) + " | " + Tooltip(row));
    return String();
  };
  Click(ButtonOf(Group(u"grpMainToolbar"), "Edit"));
  const std::string prefix = "This option is disabled because ";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Undo off | Undo (CTRL+Z) | Undoes previous action\n\n" + prefix + "there are no actions to undo",
                      "Redo off | Redo (CTRL+Y) | Redoes previous action\n\n" + prefix + "there are no actions to redo",
                      "Cut off | Cut (CTRL+X) | " + prefix +
                          "an application is not currently within selection or is currently locked for editing",
                      "Copy off | Copy (CTRL+C) | " + prefix + "there are no selected items",
                      "Paste off | Paste (CTRL+V) | " + prefix +
                          "an application is not currently within selection or is currently locked for editing",
                      "Delete off | Delete | " + prefix +
                          "an application is not currently within selection or is currently locked for editing",
                      "Move on |  | ",
                  }));
}

TEST_F(MenuBarTest, AChoiceIsAnnouncedAfterThePopupClosesAndAChoiceInACascadeClosesBoth) {
  g_onPopup = [](Form*, int32_t, Element*) { return String(u"FileOpen"); };
  Click(ButtonOf(Group(u"grpMainToolbar"), "File"));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MenuSelect FileMenu", "MenuCommand FileOpen"}));

  // Edit > Move > Move Up: the cascade opens to the right of its row, and
  // its choice is the one command; the Edit drop-down closes with nothing.
  events.names.clear();
  events.args.clear();
  std::vector<int32_t> positions;
  g_onPopup = [&](Form* popup, int32_t position, Element*) {
    positions.push_back(position);
    if (positions.size() == 2)
      return String(u"EditUp");
    Click(ButtonOf(popup, "Move"));
    EXPECT_TRUE(popup->IsClosing()) << "the cascade's choice closes the popup it stands in";
    return String();
  };
  Click(ButtonOf(Group(u"grpMainToolbar"), "Edit"));
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MenuSelect EditMenu", "MenuSelect EditMove", "MenuCommand EditUp"}));
}

TEST_F(MenuBarTest, TheTreePopupHasOneSectionPerMenuWithTheItemsOfItsContext) {
  // The Insert drop-down as the studio makes it for a form: its commands
  // name the tree's context.
  Ref<NodeId> app = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../examples/swatches/swatches.xml"), 7,
                                                nullptr, nullptr);
  ASSERT_TRUE(app);
  Ref<NodeId> swatchForm = app->FindByName(u"frmSwatches", String());
  ASSERT_TRUE(swatchForm);
  Ref<NodeId> insert = BuildInsertMenu(swatchForm.Get(), {{u"ui-Grid", u"ElementGrid"}, {u"db-Table", u""}});
  GetMainMenuBar()->SetSubMenuOverride(u"InsertMenu", insert.Get());

  std::vector<std::string> sections;
  int32_t position = -1;
  g_onPopup = [&](Form* popup, int32_t pos, Element*) {
    position = pos;
    Element* inner = popup->GetChildContainer();
    for (Element* group = inner->GetFirstChild(); group; group = group->GetNextSibling()) {
      std::vector<Element*> rows;
      CollectButtons(group, rows);
      std::string line = Utf8(group->GetName()) + ":";
      for (Element* row : rows)
        line += " " + Caption(row) + "/" + std::to_string(RowWidth(row));
      sections.push_back(line);
    }
    return String();
  };
  GetMainMenuBar()->ShowContextPopup(u" TreeNode | Other ");
  // With no application open only what needs nothing shows: the Move
  // cascade and the Insert commands (their rows at least 150 wide).
  EXPECT_EQ(sections, (std::vector<std::string>{"Edit_group: Move/150", "Insert_group: Grid/150"}));
  EXPECT_EQ(position, 5) << "at the pointer";
  std::vector<std::string> heard = Heard();
  EXPECT_EQ(heard.size(), 9u) << "every top-level drop-down is announced first";
  EXPECT_EQ(heard.front(), "MenuSelect FileMenu");

  // A context that no item names shows nothing.
  g_popups = 0;
  GetMainMenuBar()->ShowContextPopup(u"DBTable");
  EXPECT_EQ(g_popups, 0);
  insert->Remove();
}

TEST_F(MenuBarTest, RemovingFromTheToolbarStoresFalseUnderTheItemsIdentityAndRebuildsWithoutIt) {
  std::vector<std::string> names = ToolbarNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "FileOpen");
  EXPECT_TRUE(Group(u"grpPanelToolbar")->FindElement(u"FileMenu_group"));

  std::string offered;
  auto answer = [&](const char16_t* result) {
    g_onPopup = [&, result](Form* popup, int32_t, Element*) {
      std::vector<Element*> rows;
      CollectButtons(popup, rows);
      offered = rows.size() == 1 ? Caption(rows[0]) : "?";
      return String(result);
    };
  };
  // The toolbar's File items go one by one; the section goes with the last.
  for (const char* name : {"FileOpen", "FileClose", "FileSaveAll"}) {
    Ref<MenuItem> item;
    for (const Ref<MenuItem>& i : GetMainMenuBar()->GetToolbarItems())
      if (Utf8(i->GetName()) == name)
        item = i;
    ASSERT_TRUE(item) << name;
    answer(u"remove");
    GetMainMenuBar()->ShowToolbarItemMenu(*item);
    EXPECT_EQ(offered, "Remove from toolbar");
    Var stored = Settings::Load(nullptr, item->GetDefinition()->GetGuid().ToString() + u"\\showtool", Var());
    EXPECT_FALSE(VarIsUninit(stored));
    EXPECT_FALSE(stored.GetBool());
    names = ToolbarNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end());
  }
  EXPECT_FALSE(Group(u"grpPanelToolbar")->FindElement(u"FileMenu_group"));
  EXPECT_TRUE(Group(u"grpPanelToolbar")->FindElement(u"EditMenu_group"));

  // In the File drop-down, Open (removed) offers to be added back.
  Ref<MenuItem> open;
  g_onPopup = [&](Form*, int32_t, Element*) {
    for (const Ref<MenuItem>& i : GetMainMenuBar()->GetDropDownItems())
      if (i->GetName() == u"FileOpen")
        open = i;
    return String();
  };
  Click(ButtonOf(Group(u"grpMainToolbar"), "File"));
  ASSERT_TRUE(open);
  answer(u"add");
  GetMainMenuBar()->ShowToolbarItemMenu(*open);
  EXPECT_EQ(offered, "Add to toolbar");
  EXPECT_EQ(ToolbarNames().front(), "FileOpen");
}

TEST_F(MenuBarTest, TheViewMenusToggleAndThePanelBarsButtonShowOneState) {
  Element* panelButton = nullptr;
  {
    std::vector<Element*> buttons;
    CollectButtons(Group(u"grpPanels"), buttons);
    ASSERT_EQ(buttons.size(), 11u);
    panelButton = buttons[1];  // ProjectPanel, after ToolbarPanel
  }
  EXPECT_EQ(Tooltip(panelButton), "Displays the project panel.");
  EXPECT_FALSE(panelButton->GetValueBool());
  g_onPopup = [](Form* popup, int32_t, Element*) {
    Click(ButtonOf(popup, "Project Panel"));
    return String(u"ProjectPanel");
  };
  Click(ButtonOf(Group(u"grpMainToolbar"), "View"));
  EXPECT_TRUE(IsMenuToggleOn(u"projectpanel"));
  EXPECT_TRUE(panelButton->GetValueBool());
  EXPECT_TRUE(Settings::Load(nullptr, u"menutoggle/ProjectPanel", Var()).GetBool());
  // The Panel bar's own click flips it back and is a command of its own.
  Click(panelButton);
  EXPECT_FALSE(IsMenuToggleOn(u"ProjectPanel"));
  EXPECT_FALSE(panelButton->GetValueBool());
  EXPECT_FALSE(Settings::Load(nullptr, u"menutoggle/ProjectPanel", Var()).GetBool());
  std::vector<std::string> heard = Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "MenuCommand ProjectPanel"), 2);
}

// The form designer's settings (the Form menu's commands): the defaults of a
// first start, then what the commands store.
TEST_F(MenuBarTest, TheFormDesignerStartsAbsoluteOnATenPixelGridAndItsChangesAreStoredAtOnce) {
  LoadFormLayoutSettings();
  int32_t x = 0, y = 0;
  GetFormGrid(x, y);
  EXPECT_TRUE(IsFormLayoutAbsolute());
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  // Snap is on until a stored toggle says otherwise; the toggle shows it.
  EXPECT_TRUE(IsFormLayoutSnap());
  EXPECT_TRUE(IsMenuToggleOn(u"FormLayoutSnap"));

  ExecuteCommand(u"formrelative");
  EXPECT_FALSE(IsFormLayoutAbsolute());
  EXPECT_FALSE(Settings::Load(nullptr, u"FormLayoutAbs", Var()).GetBool());
  SetFormGrid(4, 25);
  SetMenuToggle(u"FormLayoutSnap", false);
  ExecuteCommand(u"FormLayoutSnap");
  EXPECT_FALSE(IsFormLayoutSnap());
  // Read again as a new studio would: the stored toggle holds.
  SetFormLayoutMode(7);  // anything but 1 is relative
  LoadFormLayoutSettings();
  EXPECT_FALSE(IsFormLayoutSnap());
  GetFormGrid(x, y);
  EXPECT_FALSE(IsFormLayoutAbsolute());
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 25);
  ExecuteCommand(u"FormAbsolute");
  EXPECT_TRUE(Settings::Load(nullptr, u"FormLayoutAbs", Var()).GetBool());
}

}  // namespace
