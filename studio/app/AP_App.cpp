// The studio's controller and the start-up and shut-down of the studio
// application.
//
// A studio process either owns the one controller or is a second instance:
// "Init" asks the running-application table first; a second instance brings
// the running studio to the front, hands it the file named on its own command
// line ("LoadApp") and asks for its exit before any form opens, so it never
// shows a window and makes no controller. The controller lives in this file's
// one reference, which "Term" clears.
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Device.h"
#include "studio/tree/AP_Action.h"
#include "studio/commands/AP_Command.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/commands/AP_Menu.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/panels/AP_Panels.h"
#include "studio/script/AP_ScriptCache.h"
#include "studio/script/AP_ScriptSearch.h"
#include "studio/commands/AP_State.h"
#include "studio/script/AP_TypeMgr.h"

#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Server.h"
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/net/PeerOwner.h"
#include "platform/net/Socket.h"

namespace {

Ref<StudioApp>& Controller() {
  static Ref<StudioApp> controller;
  return controller;
}

// The main form owns the studio's boxes once it is open.
// The studio's boxes belong to the dialog running modally (a box asked for
// from a dialog shows over it and gives the keyboard back to it), else to
// the main window.
Object* BoxOwner() {
  if (Form* modal = Form::GetModalForm().Get())
    return modal;
  Ref<PlatformApp> app = GetPlatformApp();
  return app ? app->GetDefaultForm().Get() : nullptr;
}

// The studio's own application document in the built-in image.
constexpr const char16_t* kStudioApplicationGuid = u"E8847A88922C491A9BF44BF7FA12C987";

}  // namespace

StudioApp* GetStudioApp() { return Controller().Get(); }

StudioApp::StudioApp() = default;

StudioApp::~StudioApp() {
  SetProjectTree(nullptr);
  ReleaseNodeHandlers();
}

void StudioApp::ReleaseNodeHandlers() {
  ReleaseItemSource();
  // Handlers held elsewhere must not reach a controller that is gone.
  HandlerTable handlers;
  handlers.swap(m_handlers);
  for (auto& entry : handlers) {
    entry.second->Events().RemoveListener(this, String());
    entry.second->SetStudio(nullptr);
  }
}

void StudioApp::Init() {
  // The script vocabulary and the shared texts of external script files.
  InitTypeManager();
  InitScriptCache();
  // The devices; a definition file that cannot be read is reported once the
  // main window is up.
  m_startError = LoadDeviceCatalogue();
  // The debug-session server: reliable UDP on the loopback address, its
  // events delivered on the main thread through the event queue.
  m_debugServer = DT_NEW SocketServer();
  m_debugServer->SetProtocol(SocketClient::ProtocolUDP);
  m_debugServer->AddListener(this, u"", false);
  uint32_t loopback = 0;
  plat::net::ParseDottedIPv4("127.0.0.1", &loopback);
  Status::ClearError(true);
  m_debugServer->Start(kDebugSessionPort, loopback);
  // The reliable-UDP host is made on the server's own thread: a port that is
  // taken is known once it has tried.
  m_debugServer->WaitListening(kDebugSessionPort, 10000);
  // The window system comes up after "Init": the box shows when the main
  // window opens.
  if (!Status::IsOK()) {
    String text = DebugPortError(loopback);
    m_startError += m_startError.IsEmpty() ? text : String(u"\n") + text;
    Status::ClearError(true);
    m_debugServer->RemoveListener(this, u"");
    m_debugServer = nullptr;
  }
}

String StudioApp::DebugPortError(uint32_t address) {
  String text = Status::GetErrorText();
  std::string name;
  int pid = 0;
  bool held = plat::net::UdpPortHolder(address, uint16_t(kDebugSessionPort), &name, &pid);
  if (!held && Status::GetErrorValue() != 10048)
    return text;
  // The port is taken: say by whom, as far as this user may see.
  std::string holder = held ? "another program (" + name + ", process " + std::to_string(pid) + ")"
                            : std::string("another program (of another user, or no longer running)");
  std::string words = "Debugging of applications on older runtimes is unavailable: " + holder +
                      " holds the studio's debug port " + std::to_string(kDebugSessionPort) +
                      " on 127.0.0.1. Close that program and start the studio again to debug them.";
  return String::FromUtf8(words.c_str());
}

void StudioApp::Term() {
  ReleaseNodeHandlers();
  ReleaseScriptSearch();
  TermScriptCache();
  TermTypeManager();
  FreeDeviceCatalogue();
  if (!m_debugServer)
    return;
  m_debugServer->RemoveListener(this, u"");
  m_debugServer->Stop(WAIT_FOREVER);
  m_debugServer = nullptr;
}

void StudioApp::OnEvent(EventRecord& record) {
  if (record.GetName().EqualsNoCase(u"AfterOpen")) {
    if (auto* form = dynamic_cast<Form*>(record.GetSource()))
      PlaceDialog(form);
    return;
  }
  if (m_tree && record.GetSource() == static_cast<EventSource*>(m_tree.Get())) {
    UnregisterNodeHandler(record.GetArgs().GetElementStringW(u"Key", u""));
    return;
  }
  // The events of the studio's own objects carry no source form or element:
  // they reach the handlers registered for the application itself.
  DispatchNativeEventHandlers(record);
}

bool StudioApp::TakeStatusError(bool show) {
  if (Status::IsOK())
    return false;
  String text = Status::GetErrorText();
  Status::ClearError(true);
  if (show)
    ShowError(text);
  return true;
}

Ref<NodeId> StudioApp::FindStudioNode(const String& name, const String& type) {
  Ref<NodeId> studio = Repository::FindById(ParseNodeGuid(String(kStudioApplicationGuid)));
  return studio ? studio->FindByName(name, type) : nullptr;
}

Ref<Element> StudioApp::CreateStudioElement(const String& name, const String& type) {
  Ref<NodeId> node = FindStudioNode(name, type);
  Ref<Object> made = node ? CreateInstanceFromNode(node.Get(), Var(), true) : nullptr;
  return made && made->IsKindOf(u"Element") ? Ref<Element>(static_cast<Element*>(made.Get())) : nullptr;
}

Ref<Element> StudioApp::MakeUiElement(const char16_t* type,
                                      std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
  Ref<Node> element = Node::Create(type);
  for (const auto& [name, value] : attributes)
    element->SetString(name, value);
  Ref<NodeId> node = NodeId_XML::Create(element.Get());
  Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
  return made && made->IsKindOf(u"Element") ? Ref<Element>(static_cast<Element*>(made.Get())) : nullptr;
}

Ref<Object> StudioApp::ShowStudioForm(const String& name, Object* owner) {
  Ref<NodeId> node = FindStudioNode(name, u"ui-Form");
  if (!node)
    return nullptr;
  Var args;
  if (owner)
    args[u"Owner"].SetObject(owner);
  Ref<Object> made = CreateInstanceFromNode(node.Get(), args, true);
  // A dialog is centred on its owner each time it opens; a popup sized to
  // fit is placed beside the element it explains by its opener.
  Ref<AttributeSet> a = node->GetAttributes();
  bool besideElement = a && a->GetString(String(u"style"), String()).EqualsNoCase(u"popup") &&
                       a->GetString(String(u"size"), String()).EqualsNoCase(u"SizeToFit");
  if (StudioApp* studio = GetStudioApp(); studio && made && made->IsKindOf(u"Form") && !besideElement)
    static_cast<Form*>(made.Get())->AddListener(studio, u"AfterOpen", true);
  return made;
}

void StudioApp::PlaceDialog(Form* form) {
  Ref<Window> owner = form->GetOwner();
  if (!owner || !owner->IsVisible(false)) {
    Ref<Element> main = GetMainForm();
    owner = main && main->IsWindow() ? Ref<Window>(static_cast<Window*>(main.Get())) : nullptr;
  }
  if (!owner || owner.Get() == form || !owner->IsVisible(false)) {
    form->BringToFront(true, 2);
    return;
  }
  plat::Rect around, rect;
  owner->GetRect(around);
  form->GetRect(rect);
  int32_t left = around.left + (around.Width() - rect.Width()) / 2;
  int32_t top = around.top + (around.Height() - rect.Height()) / 2;
  plat::Rect placed = rect.Offset(left - rect.left, top - rect.top);
  if (Ref<HAL> hal = form->GetHAL())
    placed = KeepInside(placed, hal->GetWorkArea(false));
  form->SetRect(placed);
  // Over the studio's tool windows (the form designer's marks among them),
  // which the window system keeps above ordinary windows.
  form->BringToFront(true, 2);
}

void StudioApp::ShowError(const String& text) { PlatformMessageBox(text, u"Morvane Error", 0, 0, BoxOwner()); }

int StudioApp::AskQuestion(const String& text, int buttons) {
  return PlatformMessageBox(text, u"Morvane Question", 2, buttons, BoxOwner());
}

void StudioApp::SetToolboxTooltips(Element* element) {
  if (!element)
    return;
  Ref<NodeId> node = element->GetNode();
  String type = node ? node->GetAttribute(u"_TypeInsert", String()) : String();
  if (!type.IsEmpty())
    if (Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type)) {
      SetElementText(element, u"tooltipTitle", u"Insert " + ti->GetName());
      SetElementText(element, u"tooltipText", ti->GetDescription());
    }
  for (Element* child = element->GetFirstChild(); child; child = child->GetNextSibling())
    SetToolboxTooltips(child);
}

void StudioApp::SetupMainWindow(Element* form) {
  if (form)
    SetToolboxTooltips(form->FindElement(u"grpPanelToolbox").Get());
  InitMenuToggles();
  // Before any page opens: a form's design page reads the layout mode.
  LoadFormLayoutSettings();
  LoadPanelState();
  RefreshPause();
  Navigate(Ref<Navigation>(DT_NEW GetStartedNavigation()), false);
  RefreshResume();
}

void StudioApp::TeardownMainWindow() {
  ClearNavigationHistory();
  SaveAllPanelSizes();
  EndPanelModes();
  ReleaseStateFlagTable();
  ClearActionHistory();
  ReleaseMenuToggles();
}

void StudioApp::ShowStartError() {
  if (m_startError.IsEmpty())
    return;
  String text = m_startError;
  m_startError = String();
  ShowError(text);
}

void OnMainAfterOpenStartError(EventRecord&) {
  if (StudioApp* studio = GetStudioApp(); studio && !IsQuitPosted() && !IsExitRequested())
    studio->ShowStartError();
}

void OnMainOpen(EventRecord& event) {
  StudioApp* studio = GetStudioApp();
  if (!studio || IsQuitPosted() || IsExitRequested())
    return;
  Ref<Element> form = StudioApp::GetMainForm();
  studio->SetupMainWindow(form.Get());
  studio->RefreshUi(15);
}

void OnAppInit(EventRecord&) {
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app)
    return;
  if (app->IsOtherInstanceRunning(false)) {
    // A second studio: the running one comes to the front and opens the file
    // named here; this process ends before any form opens.
    // A studio that cannot be reached (hung, its queue full) is not asked
    // in vain: the user is told that the file was not opened, and this
    // process ends with a failure.
    int32_t code = 0;
    if (!app->BringInstancesToFront(Var(), IPCFlagSystem | IPCFlagFront))
      code = 1;
    if (code == 0 && GetCommandLineTokenCount() > 1) {
      Var request;
      request[u"LoadApp"].SetStringW(GetCommandLineToken(1));
      if (!app->BringInstancesToFront(request, 0))
        code = 1;
    }
    if (code != 0) {
      String text = u"The running studio could not be reached: " + Status::GetErrorText();
      if (GetCommandLineTokenCount() > 1)
        text += u"\n\n" + GetCommandLineToken(1) + u" was not opened.";
      Status::ClearError();
      PlatformMessageBox(text, u"Morvane Error", 0, 0);
    }
    RequestExit(code, false);
    return;
  }
  Controller() = DT_NEW StudioApp();
  Controller()->Init();
  Controller()->InstallDebugLink();
  if (!Settings::Load(nullptr, u"HasRun", Var()).GetBool()) {
    Var yes;
    yes.SetBool(true);
    Settings::Save(nullptr, u"ShowGetStarted", yes);
    Settings::Save(nullptr, u"HasRun", yes);
  }
}

void OnAppTerm(EventRecord&) {
  Ref<StudioApp> studio = Controller();
  if (!studio)
    return;
  // A studio ended without closing its main window (a signal, a second
  // instance's request) keeps its panel sets as a closed one does.
  if (!studio->IsClosing()) {
    studio->SetClosing(true);
    studio->TeardownMainWindow();
  }
  studio->RemoveDebugLink();
  studio->Term();
  ReleaseTextPanels();
  ClearActionHistory();
  ReleaseMenuBars();
  ReleaseStateFlagTable();
  Controller() = nullptr;
}
