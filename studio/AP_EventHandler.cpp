// The native handlers of the studio's application and forms: one table of
// (form, element, event) rows, registered while static objects are
// initialised. "None" names the application itself (events without a source
// form or element).
#include "host/DT_App.h"
#include "studio/AP_App.h"
#include "studio/AP_Command.h"
#include "studio/AP_Panels.h"

namespace {

// A row's handler: a plain function of the event.
class Row : public NativeEventHandlerFn {
public:
  explicit Row(void (*fn)(EventRecord&)) : m_fn(fn) {}
  void Handle(EventRecord& event, Object*, Object*) override { m_fn(event); }

private:
  void (*m_fn)(EventRecord&);
};

struct HandlerRow {
  const char16_t* form;
  const char16_t* element;
  const char16_t* event;
  Row handler;
};

// The table lives as long as the process; the runtime's table points into it.
HandlerRow g_rows[] = {
    {u"None", u"None", u"MenuCommand", Row(&OnMenuCommand)},
    {u"frmMain", u"tvDoc", u"SelectionChanged", Row(&OnTreeSelectionChanged)},
    {u"frmMain", u"frmMain", u"CustomAccelerator", Row(&OnMainAccelerator)},
    {u"frmMain", u"tvDoc", u"ItemDeleted", Row(&OnTreeItemDeleted)},
    {u"None", u"None", u"NodeStateChanged", Row(&OnNodeStateChanged)},
    {u"frmMain", u"frmMain", u"Open", Row(&OnMainOpen)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainAfterOpen)},
    {u"frmMain", u"frmMain", u"AfterOpen", Row(&OnMainOpened)},
    {u"frmMain", u"frmMain", u"Close", Row(&OnMainClose)},
    {u"frmMain", u"btnClose", u"Clicked", Row(&OnCloseClicked)},
    {u"None", u"None", u"DirtyChanged", Row(&OnDirtyChanged)},
    {u"frmMain", u"btnGetStarted", u"Clicked", Row(&OnGetStartedClicked)},
    {u"None", u"None", u"IPC", Row(&OnIpcMessage)},
    {u"None", u"None", u"Init", Row(&OnAppInit)},
    {u"None", u"None", u"Term", Row(&OnAppTerm)},
    {u"frmSaveMultiple", u"grdFiles", u"CellClicked", Row(&OnSaveListCellClicked)},
    {u"None", u"None", u"DataReceived", Row(&OnDebugServerData)},
    {u"frmMain", nullptr, u"CloseClicked", Row(&OnPanelCloseClicked)},
};

bool RegisterRows() {
  for (HandlerRow& row : g_rows)
    RegisterNativeEventHandler(row.form, row.element, row.event, &row.handler);
  return true;
}

const bool g_registered = RegisterRows();

}  // namespace
