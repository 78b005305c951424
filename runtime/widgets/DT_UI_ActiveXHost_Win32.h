// ActiveXHost (ui-COMControl): an automation control on a form, named by its
// ProgId or class id. The host creates the object (built in, or from a
// plug-in the registry store lists), asks it for its visual side
// (AutoControl) and is its site: it makes the control's child windows in its
// own native window, hands their painting and clicks to the control and
// draws for it, and keeps the control sized to the window. The object's
// members and events reach scripts through the element (AttachCOMObject:
// "DispatchEvent" with the event's id and arguments). A control that cannot
// be loaded leaves a placeholder that says why; the form opens normally.
// Main thread only.
#pragma once

#include <vector>

#include "platform/automation/AutoControl.h"
#include "platform/automation/AutoObject.h"
#include "widgets/DT_UI_Widget.h"

class ActiveXHost : public Widget<FormElement>, public plat::AutoControlSite {
  DT_OBJECT(ActiveXHost, Widget<FormElement>)
  DT_SCRIPT_TYPE("ui-COMControl", FormElement)

public:
  ActiveXHost() = default;
  ~ActiveXHost() override;

  void Create() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool live) override;

  // A new reference to the control's object; null while none is loaded.
  plat::AutoObject* GetControlObject();
  const String& GetProgId() const { return m_progId; }
  const String& GetLoadError() const { return m_loadError; }
  bool InitHost(AttributeSet* attributes);
  // The control the host shows: its ProgId, class id and event interface.
  void SetIdentifiers(const String& progId, const String& clsid, const String& eventsIID) {
    m_progId = progId;
    m_clsid = clsid;
    m_eventsIID = eventsIID;
  }

  // --- the site ---------------------------------------------------------------
  void* GetHostWindow() override { return GetNativeWindow(); }
  plat::AutoRect GetHostRect() override;
  void* CreateChildWindow(const plat::AutoRect& r) override;
  void MoveChildWindow(void* window, const plat::AutoRect& r) override;
  void DestroyChildWindow(void* window) override;
  void InvalidateChildWindow(void* window) override;
  void FillRect(void* dc, const plat::AutoRect& r, uint32_t color) override;
  void DrawText(void* dc, const plat::AutoRect& r, const char16_t* text) override;

private:
  void LoadControl();
  void CloseControl();
  void UpdateObjectRects();
  // Records the failure of a step (false) or answers true for AR_OK.
  bool Step(const char16_t* method, int32_t hr);

  plat::AutoObject* m_object = nullptr;  // counted
  std::vector<void*> m_children;         // the control's child windows
  String m_progId;
  String m_clsid;
  String m_defaultIID;
  String m_eventsIID;
  String m_loadError;
};
