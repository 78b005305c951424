// Debug-session requests and the studio's messages: an application built for
// debugging asks for a session over the inter-process queue or the
// debug-session server; a second studio asks for a file to be opened; the
// processes already attached send their debugger messages. A request for an
// application that is not open asks the user to find it or refuse.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/dialogs/AP_Common.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"

#include "comm/DT_Sock_Client.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

#include <signal.h>

namespace {

// Runs on the queue's receiver thread: a debugger message reaches the
// studio's "IPC" handling on the main thread, as application messages do.
void DebugLinkToStudio(const Var& value, uint32_t sourcePid) {
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app)
    return;
  Var args;
  args[u"sourceProcessId"].SetInt32(int32_t(sourcePid));
  args[u"data"] = value;
  EventRecord record(nullptr, String(u"IPC"), args, 0);
  record.AddListener(app.Get());
  PostEvent(record, false);
}

// Whether a process of that id still runs.
bool ProcessRuns(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

String Text8(const Var& map, const char16_t* name) { return String::FromUtf8(map.GetElementStringA(name, "").GetChars()); }

}  // namespace

void StudioApp::InstallDebugLink() {
  // A studio that is itself being debugged keeps its own debugger's link.
  IPCHooks hooks = GetIPCHooks();
  if (hooks.debugLink)
    return;
  hooks.debugLink = DebugLinkToStudio;
  SetIPCHooks(hooks);
}

void StudioApp::RemoveDebugLink() {
  IPCHooks hooks = GetIPCHooks();
  if (hooks.debugLink != DebugLinkToStudio)
    return;
  hooks.debugLink = nullptr;
  SetIPCHooks(hooks);
}

void StudioApp::OnIpcMessage(const EventRecord& event) {
  const Var& args = event.GetArgs();
  if (!args.IsArray())
    return;
  int32_t pid = args.GetElementInt32(u"sourceProcessId", 0);
  // Processes that have ended no longer own an entry (a new process that
  // gets the same number is not the attached one), except one the studio
  // started while its session lasts: what it sent just before its end (its
  // last output) may be read after the end.
  for (auto it = m_debugProcesses.begin(); it != m_debugProcesses.end();) {
    bool owned = ProcessRuns(it->first);
    if (!owned && size_t(it->second) < m_openApps.size()) {
      AppNode* node = m_openApps[size_t(it->second)].appNode.Get();
      owned = node && node->Session().IsOwnProcess(uint32_t(it->first));
    }
    if (!owned)
      DebugStream().PrintLineF(u"Process %d has ended: its attachment goes", it->first);
    it = owned ? std::next(it) : m_debugProcesses.erase(it);
  }
  if (m_debugProcesses.count(pid)) {
    m_events.ForwardEvent(event);
    return;
  }
  Var data = const_cast<Var&>(args).ElementByName(u"data");
  if (!data.IsArray())
    return;
  String path = data.GetElementStringW(u"LoadApp", u"");
  if (!path.IsEmpty()) {
    LoadApplicationFile(path);
    return;
  }
  if (data.HasElement(u"DebugSessionRequest")) {
    Var request = data.ElementByName(u"DebugSessionRequest");
    HandleDebugSessionRequest(nullptr, pid, Text8(request, u"AppId"), Text8(request, u"Hash"),
                              Text8(request, u"Name"), Text8(request, u"Path"));
  }
}

bool StudioApp::OnDebugSessionData(const Var& args) {
  Ref<Object> client = args.GetElementObject(u"Client");
  if (!client)
    client = args.GetElementObject(u"SourceClient");
  SocketClient* connection =
      client && client->IsKindOf(u"SocketClient") ? static_cast<SocketClient*>(client.Get()) : nullptr;
  Var data = const_cast<Var&>(args).ElementByName(u"Data");
  if (!data.IsArray() || !data.HasElement(u"DebugSessionRequest"))
    return false;
  Var request = data.ElementByName(u"DebugSessionRequest");
  HandleDebugSessionRequest(connection, 0, Text8(request, u"AppId"), Text8(request, u"Hash"), Text8(request, u"Name"),
                            Text8(request, u"Path"));
  return true;
}

int32_t StudioApp::FindOpenApplication(const String& appId) const {
  for (size_t i = 0; i < m_openApps.size(); ++i) {
    if (!appId.IsEmpty() && GuidTextOf(m_openApps[i].root.Get()).EqualsNoCase(appId))
      return int32_t(i);
  }
  return -1;
}

void StudioApp::HandleDebugSessionRequest(SocketClient* connection, int32_t pid, const String& appId,
                                          const String&, const String& name, const String&) {
  KeepAlive<SocketClient> keep(connection);
  for (;;) {
    int32_t index = FindOpenApplication(appId);
    if (index >= 0) {
      if (pid)
        m_debugProcesses[pid] = index;
      if (AppNode* app = m_openApps[size_t(index)].appNode.Get())
        app->Go(connection, false, pid);
      return;
    }
    if (AskAboutDebugRequest(connection, name) != u"find")
      break;
    OpenFile(String());
  }
  Var abort;
  abort[u"DebugAbort"].SetBool(true);
  Status::Push();
  if (pid) {
    Ref<PlatformApp> app = GetPlatformApp();
    if (app && !app->PostIPC(abort, uint32_t(pid), IPCFlagSystem))
      DebugStream().PrintLineF(u"The refusal of the debug request of process %d was not sent: %s", pid,
                               Status::GetErrorText().GetWChars());
  } else if (connection) {
    connection->PostVar(abort, String());
  }
  Status::Pop();
}

String StudioApp::AskAboutDebugRequest(SocketClient* connection, const String& name) {
  Ref<Object> made = ShowStudioForm(u"frmDebugRequest", nullptr);
  if (!made || !made->IsKindOf(u"Form"))
    return String();
  Form* form = static_cast<Form*>(made.Get());
  auto caption = [form](const char16_t* element, const String& text) {
    if (Ref<Element> found = form->FindElement(element))
      SetElementText(found.Get(), u"caption", text);
  };
  caption(u"txtDesc", u"A request has been made to debug an application. However, the same application is not "
                      u"currently loaded into Studio.");
  caption(u"txtApp", name);
  caption(u"txtAddr", connection ? connection->GetPropertyString(u"address") : String());
  caption(u"txtPath", u"(unknown)");
  caption(u"txtOptions", u"Click Find to find the application or Cancel to cancel the debug session.");
  if (Ref<Element> debug = form->FindElement(u"pbDebug"); debug && debug->IsKindOf(u"Window"))
    static_cast<Window*>(debug.Get())->SetEnabled(false);
  Var result;
  form->Open(result, true, nullptr, String());
  Var chosen;
  form->GetResult(chosen);
  form->Close();
  return chosen.GetStringW();
}

void OnIpcMessage(EventRecord& event) {
  if (StudioApp* studio = GetStudioApp())
    studio->OnIpcMessage(event);
}

void OnDebugServerData(EventRecord& event) {
  if (StudioApp* studio = GetStudioApp())
    studio->OnDebugSessionData(event.GetArgs());
}
