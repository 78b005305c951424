// The device emulator's input: the scan buttons of the skin (hand cursor,
// a press tracked with the capture) and the scan simulation they run, a
// small entry form whose text the simulated scanner hands to the active form
// as "GotScan".
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/ui/Input.h"

namespace {

constexpr const char16_t* kScanFormGuid = u"6E0A7C2B94D14F3A8B5E1C7D9F2A4B60";

// The scan form: an entry field, OK and Cancel; Escape cancels as Cancel does.
constexpr const char kScanFormDocument[] =
    "<ui-Form Name=\"ScanForm\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B60\" Align=\"Center\""
    " caption=\"Morvane Scanner Emulator\" Width=\"250\" Height=\"100\" ChildMargin=\"10\" ChildPadding=\"5\""
    " escapeEnabled=\"true\">"
    "<ui-Group Name=\"grpEntry\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B61\" Height=\"100%\">"
    "<ui-StaticText Name=\"lblBarcode\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B62\""
    " caption=\"Enter barcode for a simulated scan:\"/>"
    "<ui-EntryField Name=\"efBarcode\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B63\" Width=\"100%\"/>"
    "</ui-Group>"
    "<ui-Separator Name=\"sepButtons\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B64\" Width=\"100%\" Style=\"Etched\"/>"
    "<ui-Group Name=\"grpButtons\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B65\" ChildAlign=\"Top\""
    " ChildDirection=\"Backward\" ChildPadding=\"3\" Width=\"100%\">"
    "<ui-PushButton Name=\"btnOK\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B66\" caption=\"OK\" Width=\"10cw\""
    " IsDefault=\"true\" IsClose=\"true\"/>"
    "<ui-PushButton Name=\"btnCancel\" GUID=\"6E0A7C2B94D14F3A8B5E1C7D9F2A4B67\" caption=\"Cancel\" Width=\"10cw\""
    " IsCancel=\"true\" IsClose=\"true\"/>"
    "</ui-Group>"
    "</ui-Form>";

// The scan form's node: added to the repository on the first scan and
// found again on every later one (its GUIDs are fixed). The form made from
// it stays registered as open, so every scan shows that same form.
Ref<NodeId> ScanFormNode() {
  if (Ref<NodeId> known = Repository::FindById(ParseNodeGuid(String(kScanFormGuid))))
    return known;
  Ref<Document> document = Document::Create();
  if (!document->ParseBytes(kScanFormDocument, sizeof kScanFormDocument - 1) || !document->GetRoot())
    return nullptr;
  return Repository::AddXmlNode(document->GetRoot(), AddCreate, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int32_t DeviceEmulator::ScanButtonAt(int32_t x, int32_t y) {
  for (int32_t i = 0; i < 3; ++i) {
    const plat::Rect& r = m_scanRects[i];
    if (m_scanImages[i] && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return i;
  }
  return -1;
}

bool DeviceEmulator::MouseMove(const MouseInput& mouse) {
  if (m_state & EmulatorDesignMode)
    return false;
  SetCursorKind(ScanButtonAt(mouse.x, mouse.y) >= 0 ? plat::CursorHand : plat::CursorArrow, true);
  return true;
}

bool DeviceEmulator::LButtonDown(const MouseInput& mouse) {
  if (m_state & EmulatorDesignMode)
    return m_hook && m_hook->OnLButtonDown(plat::Point{mouse.x, mouse.y});
  const int32_t button = ScanButtonAt(mouse.x, mouse.y);
  if (button < 0)
    return false;
  static const uint32_t pressed[3] = {EmulatorScan1Pressed, EmulatorScan2Pressed, EmulatorScan3Pressed};
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<DeviceEmulator> keep(this);
  const plat::Rect r = m_scanRects[button];
  {
    PressTracker press(this, WaitLButtonUp);
    m_state |= pressed[button];
    InvalidateRect(r);
    for (;;) {
      const int code = press.Step(-1);
      if (press.Ends(code))
        break;
    }
    m_state &= ~pressed[button];
    InvalidateRect(r);
  }
  // Wherever the button was released.
  SimulateScan();
  return true;
}

// In design mode a key the emulator leaves goes to the designer (Delete).
bool DeviceEmulator::OnKeyDown(uint32_t key, uint32_t keyData) {
  if (Window::OnKeyDown(key, keyData))
    return true;
  return (m_state & EmulatorDesignMode) && m_hook && m_hook->OnKeyDown(key);
}

// --- the screen window in design mode ------------------------------------------------------

DesignHook* DeviceEmulatorDesktop::Hook() { return m_emulator ? m_emulator->GetDesignHook() : nullptr; }

plat::Point DeviceEmulatorDesktop::ToEmulator(plat::Point point) { return MapPointBetween(point, this, m_emulator); }

bool DeviceEmulatorDesktop::LButtonDown(const MouseInput& mouse) {
  DesignHook* hook = Hook();
  return hook && hook->OnLButtonDown(ToEmulator(plat::Point{mouse.x, mouse.y}));
}

void DeviceEmulatorDesktop::DragEnter(plat::Point point) {
  if (DesignHook* hook = Hook())
    hook->DragEnter(ToEmulator(point));
}

void DeviceEmulatorDesktop::DragOver(plat::Point point) {
  if (DesignHook* hook = Hook())
    hook->DragOver(ToEmulator(point));
}

void DeviceEmulatorDesktop::DragLeave() {
  if (DesignHook* hook = Hook())
    hook->DragLeave();
}

void DeviceEmulatorDesktop::Drop(plat::Point point, int32_t effect, DataTransfer* transfer) {
  if (DesignHook* hook = Hook())
    hook->Drop(ToEmulator(point), effect, transfer);
}

void DeviceEmulator::SimulateScan() {
  if (!m_scanner || m_scanner->GetState() != 2)
    return;
  Status::ClearError();
  Ref<NodeId> node = ScanFormNode();
  if (!node || !Status::IsOK())
    return;
  Ref<Element> holder = GetForm(false);
  Ref<HAL> hal = holder ? holder->GetHAL() : GetHAL();
  Ref<CommonForm> form = OpenForm(node.Get(), nullptr, hal.Get(), String());
  if (!form || !Status::IsOK())
    return;
  // The form of an earlier scan is opened again: its entry starts empty.
  Ref<Element> field = form->FindElement(String(u"efBarcode"));
  if (field) {
    Var empty;
    empty.SetStringW(String());
    field->SetValue(empty);
  }
  Var result;
  form->Open(result, true, nullptr, String());
  if (!form->WasCancelled()) {
    Var value;
    if (field)
      field->GetValue(value);
    Var args;
    args[u"ScanText"].SetStringW(VarIsNull(value) ? String() : value.GetStringW());
    Ref<SimulatedScanner> scanner = m_scanner;
    scanner->FireEvent(String(u"GotScan"), args);
  }
}
