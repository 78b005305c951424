// The user interface's start-up and shut-down steps: the open-form registry
// and its hooks, the colour schemes, the HAL that forms are shown on (the
// desktop's, or the device emulator's in its frame form), the window system's
// part of the wait step, and at the end the caches of the window module.
#include "ui/DT_UI_Startup.h"

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "host/DT_RuntimeGlobal.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"

namespace {

Ref<CommonForm> g_frameForm;
Ref<HAL> (*g_emulatedHAL)(Element*) = nullptr;

// The frame form and its emulator element keep the same identities in every
// run, so that what the frame form persists finds itself again.
constexpr const char16_t* kFrameFormGuid = u"B516C0CA4FAF45928E5831CB16E15037";
constexpr const char16_t* kEmulatorGuid = u"F62DFD7BBAB047cdBE3ADC7FF1A1987C";

bool FailPlatform() {
  Status::SetError(u"DT_ERR_PLATFORM_BAD", FormatErrorMessage(u"DT_ERR_PLATFORM_BAD"), 1);
  return false;
}

// The frame form's tree: the form, and the emulator of the device as its
// only child.
Ref<Node> MakeFrameTree(const String& appName, const String& deviceGuid) {
  Ref<Node> form = Node::Create(String(u"ui-Form"));
  form->SetString(String(u"Name"), String(u"_frmEmulator"));
  form->SetString(String(u"caption"), String(u"Morvane PDA Simulator - ") + appName);
  form->SetString(String(u"Align"), String(u"Center"));
  form->SetString(String(u"IsMain"), String(u"True"));
  form->SetString(String(u"Size"), String(u"SizeToFit"));
  form->SetString(String(u"GUID"), String(kFrameFormGuid));
  Ref<Node> emulator = Node::Create(String(u"ui-DeviceEmulator"));
  emulator->SetString(String(u"Name"), String(u"Emulator"));
  emulator->SetString(String(u"deviceGUID"), deviceGuid);
  emulator->SetString(String(u"GUID"), String(kEmulatorGuid));
  if (!form->InsertChild(emulator.Get(), nullptr, false))
    return nullptr;
  return form;
}

// An application made for a device: its device must be a node of the
// repository. The frame form is made on the platform HAL; the emulator it
// holds provides the UI HAL. Without an emulator the platform HAL stays the
// UI HAL (chosen by the caller).
bool StartEmulation(PlatformApp* app, HAL* platform) {
  String device = app->GetField(App::FieldDeviceGuid);
  if (device.IsEmpty())
    return FailPlatform();
  NodeGuid id = ParseNodeGuid(device);
  if (id.IsNull() || !Repository::FindById(id))
    return FailPlatform();
  Ref<Node> tree = MakeFrameTree(app->GetAppName(), device);
  Ref<NodeId> node = tree ? Repository::AddXmlNode(tree.Get(), AddCreate, nullptr, nullptr, nullptr, nullptr) : nullptr;
  if (!Status::IsOK())
    return false;
  g_frameForm = OpenForm(node.Get(), nullptr, platform, String());
  if (!Status::IsOK()) {
    g_frameForm = nullptr;
    return false;
  }
  if (!g_frameForm)
    return true;
  Ref<Element> emulator = g_frameForm->FindElement(String(u"Emulator"));
  if (emulator && emulator->IsKindOf(u"DeviceEmulator") && g_emulatedHAL) {
    Ref<HAL> emulated = g_emulatedHAL(emulator.Get());
    // A device the emulator could not load (its skin missing) ends the run
    // with the emulator's error rather than showing the forms on the desktop.
    if (!Status::IsOK()) {
      g_frameForm = nullptr;
      return false;
    }
    if (emulated)
      SetUIHAL(emulated.Get());
  }
  // A quit posted already (the instance policy, a signal) ends the run
  // before anything is shown.
  if (!IsQuitPosted()) {
    Var result;
    g_frameForm->Open(result, false, nullptr, String());
  }
  return true;
}

bool EmulatorFrameExists() { return g_frameForm.Exists(); }

bool StartForms() { return StartOpenForms(); }

bool StartUserInterface() {
  InitColorSchemes();
  if (!InitUIPlatform())
    return false;
  SetDeviceEmulatorQuery(&EmulatorFrameExists);
  EmulatedHAL::SetActivationHook(&Form::NoticeEmulatedActivation);
  InstallWindowWaitSource();
  return true;
}

// Shut-down order: the forms and their registry, the HALs and the frame
// form, then the window module (tooltip, hidden window) and the drawing
// caches.
void StopUserInterface() {
  StopOpenForms();
  SetDeviceEmulatorQuery(nullptr);
  EmulatedHAL::SetActivationHook(nullptr);
  TermUIPlatform();
  ReleaseTooltipWindow();
  Window::TermWindowModule();
  RemoveWindowWaitSource();
  ReleaseGDICaches();
}

}  // namespace

bool InitUIPlatform() {
  Ref<HAL> platform(DT_NEW DesktopHAL());
  SetPlatformHAL(platform.Get());
  Ref<PlatformApp> app = GetPlatformApp();
  String target = app ? app->GetTarget() : String();
  // A document that names no target runs on the desktop.
  const bool desktop = target.IsEmpty() || IsTargetCompatible(target, String(u"WIN32"));
  if (!desktop && !StartEmulation(app.Get(), platform.Get()))
    return false;
  if (!GetUIHAL())
    SetUIHAL(platform.Get());
  GetUIHAL()->OnApplicationName(app ? app->GetAppName() : String());
  return true;
}

// On the desktop both references hold one HAL, told to shut down twice: its
// shut-down only drops its keyboard and scanner and may be repeated.
void TermUIPlatform() {
  if (Ref<HAL> platform = GetPlatformHAL())
    platform->Shutdown();
  SetPlatformHAL(nullptr);
  if (Ref<HAL> ui = GetUIHAL())
    ui->Shutdown();
  SetUIHAL(nullptr);
  g_frameForm = nullptr;
}

Ref<CommonForm> GetEmulatorFrameForm() { return g_frameForm; }

void SetDeviceEmulatorHALHook(Ref<HAL> (*emulatedHAL)(Element*)) { g_emulatedHAL = emulatedHAL; }

DT_STARTUP_STEP(Forms, "OpenFormRegistry", &StartForms);
DT_STARTUP_STEP(UserInterface, "UserInterface", &StartUserInterface);
DT_SHUTDOWN_STEP(UserInterface, "ShutdownUserInterface", &StopUserInterface);
