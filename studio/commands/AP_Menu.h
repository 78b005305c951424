// The Insert drop-down: generated, each time it opens, for the node selected
// in the project tree, one command per toolbox type that node may contain.
// The generated definition lives in the repository under one fixed identity;
// each build removes the previous one first.
// Main thread only.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/dialogs/AP_Menu_Toggles.h"

class NodeId;

// The fixed identity of the generated Insert definition.
extern const char16_t kInsertMenuGuid[];

// One toolbox entry: a script type and the name of its image.
struct InsertableType {
  String type;
  String image;
};
// The toolbox of the studio's main form, in toolbox order (its buttons that
// name a type to insert).
std::vector<InsertableType> GetInsertableTypes();

// Builds the Insert definition for the selected node (null: nothing or
// several nodes selected) and answers its root in the repository; the fixed
// text when nothing can be inserted there.
Ref<NodeId> BuildInsertMenu(NodeId* selected, const std::vector<InsertableType>& toolbox);
Ref<NodeId> BuildEmptyInsertMenu();

// --- Menu bars ----------------------------------------------------------------
class Element;
class Form;
class MenuBar;

// Flags given to every item when it is made.
enum MenuItemFlags : uint32_t {
  MenuItemToolbar = 0x1,  // one image button of the toolbar
  MenuItemPopupRow = 0x2, // a row of a popup: the click closes the popup with the item's name
  MenuItemBar = 0x8,      // stands in a menu bar
};

// The studio's menu definition in the built-in image.
extern const char16_t kMenuDefinitionGuid[];
Ref<NodeId> FindMenuDefinition();

// The bars of the main form: the "Main" bar in grpMainToolbar with its
// toolbar in grpPanelToolbar, and the "Panel" bar in grpPanels, each made
// only when its group exists. Their events ("MenuCommand", "MenuSelect")
// go to the listener (the controller, which hands them to the handler
// table). Making them again first releases the old ones.
void SetupMenuBars(Form* mainForm, EventListener* listener);
void ReleaseMenuBars();
MenuBar* GetMainMenuBar();
MenuBar* GetPanelMenuBar();
// The state word applied to the Main bar (nothing without it).
void UpdateMenuStates();
// The Main bar's context popup for the "|"-separated contexts.
void ShowPopupMenu(const String& contexts);
