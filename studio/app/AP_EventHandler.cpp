// The native handlers of the studio's application and forms: one table of
// (form, element, event) rows, registered while static objects are
// initialised. "None" names the application itself (events without a source
// form or element).
#include "host/DT_App.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_COMWizDialog.h"
#include "studio/commands/AP_Command.h"
#include "studio/commands/AP_Menu_Items.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/library/AP_LibraryPanel.h"
#include "studio/app/AP_ElementRects.h"
#include "studio/panels/AP_EventPanel.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/dialogs/AP_FontDialog.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/panels/AP_Panels.h"
#include "studio/panels/AP_PropPanel.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/tree/AP_Templates.h"
#include "studio/panels/AP_Update.h"

namespace {

// A row's handler: a plain function of the event.
class Row : public NativeEventHandlerFn {
public:
  // Explicit, so each row of the table has to spell out Row(&Function). The pointer is stored
  // unchecked, so a row for an event that needs no action names a real function such as OnNothing
  // and not null.
  explicit Row(void (*fn)(EventRecord&)) : m_fn(fn) {}
  // The runtime calls every native handler through this one virtual method. The two object
  // arguments are dropped here, so a handler in the table learns what happened from the event
  // record alone, and what it changes in the record is seen by the caller, since the record goes
  // on by reference.
  void Handle(EventRecord& event, Object*, Object*) override { m_fn(event); }

private:
  // Set once by the constructor and called without a test. It must point to a function that can be
  // called for as long as the row is registered.
  void (*m_fn)(EventRecord&);
};

// An aggregate without a constructor: the braces of a table row fill the members in the order they
// are declared, so reordering the members means reordering the values of every row. One (form,
// element, event) key may stand in several rows, each with its own handler; the main form's
// AfterOpen has many.
struct HandlerRow {
  // The three names point at string literals, which live as long as the process, so neither the
  // table nor anything that keeps these pointers has to copy or free them.
  const char16_t* form;
  // Null in three rows of frmMain: the toolbox's Clicked and DragRequest and the panels'
  // CloseClicked. These name no single element, and the null is handed to the registration as it
  // is.
  const char16_t* element;
  const char16_t* event;
  // Held by value, so the handler object sits inside the table itself and its address is fixed
  // once the array exists.
  Row handler;
};

// The table lives as long as the process; the runtime's table points into it.
HandlerRow g_rows[] = {
    {u"None", u"None", u"ScriptFunctionsChanged", Row(&OnScriptFunctionsChanged)},
    {u"None", u"None", u"MenuCommand", Row(&OnMenuCommand)},
    {u"None", u"None", u"MenuSelect", Row(&OnMenuSelect)},
    {u"frmMain", u"tvDoc", u"SelectionChanged", Row(&OnTreeSelectionChanged)},
    {u"frmMain", u"tvDoc", u"CellDoubleClicked", Row(&OnTreeDoubleClicked)},
    {u"frmMain", u"tvDoc", u"ContextMenu", Row(&OnTreeContextMenu)},
    {u"frmMain", u"frmMain", u"CustomAccelerator", Row(&OnMenuDropDownAccelerator)},
    {u"frmMain", u"frmMain", u"CustomAccelerator", Row(&OnMainAccelerator)},
    {u"frmMain", u"tvDoc", u"DropRequest", Row(&OnTreeDropRequest)},
    {u"frmMain", u"tvDoc", u"DragRequest", Row(&OnTreeDragRequest)},
    {u"frmMain", u"tvDoc", u"ItemDeleted", Row(&OnTreeItemDeleted)},
    {u"None", u"None", u"NodeStateChanged", Row(&OnNodeStateChanged)},
    {u"frmMain", u"frmMain", u"Open", Row(&OnMainOpen)},
    {u"frmMain", u"frmMain", u"Open", Row(&OnMainOpenPanels)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&KeepMainWindowOnScreen)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainAfterOpenUpdate)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainAfterOpen)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainOpened)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainAfterOpenOverview)},
    {u"frmMain", u"tvDoc", u"DeleteRequested", Row(&OnTreeDeleteRequested)},
    {u"frmMain", u"btnNewFolder", u"Clicked", Row(&OnNewFolderClicked)},
    {u"frmMain", u"frmMain", u"Close", Row(&OnMainClose)},
    {u"frmMain", u"frmMain", u"Activate", Row(&OnMainActivate)},
    {u"frmMain", u"btnClose", u"Clicked", Row(&OnCloseClicked)},
    {u"None", u"None", u"DirtyChanged", Row(&OnDirtyChanged)},
    {u"frmMain", u"MyTimer", u"Timer", Row(&OnNothing)},
    {u"frmMain", nullptr, u"Clicked", Row(&OnToolboxClicked)},
    {u"frmMain", nullptr, u"DragRequest", Row(&OnToolboxDragRequest)},
    {u"frmMain", u"btnInsertCOMControl", u"Clicked", Row(&OnInsertCOMControl)},
    {u"frmMain", u"btnColorBrowse", u"Clicked", Row(&OnColorBrowseClicked)},
    {u"frmMain", u"btnPathToFile", u"Clicked", Row(&OnNothing)},
    {u"frmMain", u"btnZoomText", u"Clicked", Row(&OnZoomTextClicked)},
    {u"frmMain", u"btnDataLink", u"Clicked", Row(&OnDataLinkClicked)},
    {u"frmMain", u"btnGetStarted", u"Clicked", Row(&OnGetStartedClicked)},
    {u"None", u"None", u"IPC", Row(&OnIpcMessage)},
    {u"None", u"None", u"Init", Row(&OnAppInit)},
    {u"None", u"None", u"Term", Row(&OnAppTerm)},
    {u"None", u"None", u"EditLockToggle", Row(&OnNothing)},
    {u"frmMain", u"btnCopy", u"Clicked", Row(&OnCopyClicked)},
    {u"frmSaveMultiple", u"grdFiles", u"CellClicked", Row(&OnSaveListCellClicked)},
    {u"frmMain", u"btnFormLayoutDirForward", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutDirBackward", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignLeft", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignCenter", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignRight", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignTop", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignMiddle", u"Clicked", Row(&OnFormLayoutButton)},
    {u"frmMain", u"btnFormLayoutAlignBottom", u"Clicked", Row(&OnFormLayoutButton)},
    {u"None", u"None", u"ClientConnected", Row(&OnNothing)},
    {u"None", u"None", u"DataReceived", Row(&OnDebugServerData)},
    {u"frmMain", u"grptTabular", u"Clicked", Row(&OnPropertyGridTabular)},
    {u"frmMain", u"grptNormal", u"Clicked", Row(&OnPropertyGridNormal)},
    {u"frmMain", u"frmMain", u"PageChanged", Row(&OnNothing)},
    {u"frmMain", u"grdLibraryIndex", u"SelectionChanged", Row(&OnNothing)},
    {u"frmMain", u"grdLibraryIndex", u"CellDoubleClicked", Row(&OnNothing)},
    {u"frmMain", nullptr, u"CloseClicked", Row(&OnPanelCloseClicked)},
    // The panels' own set-up and teardown.
    {u"None", u"None", u"Term", Row(&OnPropPanelTerm)},
    {u"None", u"None", u"Term", Row(&OnFiltersPanelTerm)},
    {u"None", u"None", u"Term", Row(&OnLibraryPanelTerm)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&StartElementRectReport)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnPropPanelFormOpened)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnFiltersPanelFormOpened)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainOpenedLibrary)},
    {u"frmMain", u"tvDoc", u"SelectionChanged", Row(&OnProjectSelectionChanged)},
    {u"None", u"None", u"Term", Row(&OnEventPanelTerm)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnEventPanelFormOpened)},
    // Last: the start-up's error box comes over the whole main window.
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainAfterOpenStartError)},
    {u"frmMain", u"tvDoc", u"SelectionChanged", Row(&OnEventPanelSelectionChanged)},
    // The studio's dialogs.
    {u"frmFontDialog", u"frmFontDialog", u"Open", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"grdList", u"SelectionChanged", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"cbSize", u"SelectionChange", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"rbDefault", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"rbRegular", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"rbBold", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"chkItalic", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"chkUnderline", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"chkStrikeout", u"Clicked", Row(&OnFontDialogChanged)},
    {u"frmFontDialog", u"pbOK", u"Clicked", Row(&OnFontDialogOK)},
    {u"frmFontDialog", u"pbColorZoom", u"Clicked", Row(&OnFontDialogColor)},
    {u"frmWizCOM", u"frmWizCOM", u"AfterOpen", Row(&OnCOMWizardOpened)},
    {u"frmWizCOM", u"grdObjects", u"SelectionChanged", Row(&OnCOMWizardSelection)},
    {u"frmDevice", u"frmDevice", u"Open", Row(&OnDeviceDialogEvent)},
    {u"frmDevice", u"txtMore", u"Clicked", Row(&OnDeviceDialogEvent)},
    {u"frmDevice", u"pbDevice", u"Clicked", Row(&OnDeviceDialogEvent)},
};

// Hands the rows over from first to last. Rows that share a key are therefore registered in table
// order, for example OnMainOpen before OnMainOpenPanels for the main form's Open. A new row goes
// where its handler belongs among those of the same key.
bool RegisterRows() {
  // The loop variable has to be a reference: the address of its handler is what gets registered,
  // and with a copy that address would be dead after each pass.
  for (HandlerRow& row : g_rows)
    RegisterNativeEventHandler(row.form, row.element, row.event, &row.handler);
  // The result carries no outcome. It exists so that the function can be the initialiser of a
  // constant.
  return true;
}

// Initialising this constant is what runs the registration, before main. It must stay below
// g_rows: objects of one source file are initialised in the order they are defined, and the rows
// have to be built before their addresses are handed out. RegisterNativeEventHandler must in turn
// work during static initialisation, when objects of other source files may not be built yet.
const bool g_registered = RegisterRows();

}  // namespace
