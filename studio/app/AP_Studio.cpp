// The controller's side of the studio's facade (studio/AP_Studio.h).
#include "studio/AP_Studio.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI.h"
#include "values/DT_Var.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/panels/AP_PropPanel.h"
#include "studio/commands/AP_Menu.h"

namespace studio {

namespace {

// The controller a call goes to: the one named, else the one that made the
// handler named, else the process's.
StudioApp* Of(Near near) {
  // An explicit controller wins even when a handler is given too.
  if (near.studio)
    return near.studio;
  // A handler may have no controller, so its answer is tested as well before the process's own is
  // used. The result can still be null when the process has none.
  StudioApp* made = near.handler ? near.handler->GetStudio() : nullptr;
  return made ? made : GetStudioApp();
}

// Runs the call on that controller; without one, answers `none`.
template <class R, class F>
R With(Near near, R none, F&& call) {
  // R is deduced from the fallback value, which is why callers write a typed null such as
  // static_cast<AppNode*>(nullptr) or int32_t(-1): a bare nullptr would make R the type of nullptr
  // itself.
  StudioApp* app = Of(near);
  return app ? call(*app) : none;
}

// The form for calls without a result, chosen by its two arguments. Without a controller the call
// is silently skipped.
template <class F>
void With(Near near, F&& call) {
  if (StudioApp* app = Of(near))
    call(*app);
}

}  // namespace

StudioApp* Controller() { return GetStudioApp(); }

// The lambda names its return type so that the controller's address is converted to the listener
// base, the same type as the fallback.
EventListener* ControllerListener(Near near) {
  return With(near, static_cast<EventListener*>(nullptr), [](StudioApp& app) -> EventListener* { return &app; });
}

EventSource* Events(Near near) {
  return With(near, static_cast<EventSource*>(nullptr), [](StudioApp& app) { return &app.Events(); });
}

// Looks at the process's controller only, not at one a caller might hold.
bool IsUp() { return GetStudioApp() != nullptr; }

// False without a controller as well, so it does not tell "running" from "not there"; IsUp does.
bool IsClosing() {
  return With(Near(), false, [](StudioApp& app) { return app.IsClosing(); });
}

void ShowError(const String& text, Near near) {
  // Without a controller there is no main window to own the box.
  if (StudioApp* app = Of(near))
    app->ShowError(text);
  else
    PlatformMessageBox(text, u"Morvane Error", MbkError, MbkOk);
}

// True means an error was pending and has been shown, so a caller can use it as its test for
// failure. With an OK status nothing is shown and nothing is changed.
bool ShowStatusError(Near near) {
  if (Status::IsOK())
    return false;
  // The text has to be fetched before the status is cleared.
  String text = Status::GetErrorText();
  // Cleared before the box opens, so the old error is no longer pending while the box is up.
  Status::ClearError(true);
  ShowError(text, near);
  return true;
}

// Answers 0 without showing a box when there is no controller, so callers must not read 0 as
// consent.
int AskQuestion(const String& text, int buttons, Near near) {
  return With(near, 0, [&](StudioApp& app) { return app.AskQuestion(text, buttons); });
}

// This and the next few functions call static members of StudioApp. They need no controller object
// and so take no Near.
Ref<Object> ShowStudioForm(const String& name, Object* owner) { return StudioApp::ShowStudioForm(name, owner); }

Ref<NodeId> FindStudioNode(const String& name, const String& type) { return StudioApp::FindStudioNode(name, type); }

Ref<Element> CreateStudioElement(const String& name, const String& type) {
  return StudioApp::CreateStudioElement(name, type);
}

Ref<Element> MakeUiElement(const char16_t* type,
                           std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
  return StudioApp::MakeUiElement(type, attributes);
}

Ref<Element> MainForm() { return StudioApp::GetMainForm(); }

Ref<Element> ContentGroup() { return StudioApp::GetContentGroup(); }

void SetProgress(const String& text, int32_t position) {
  With(Near(), [&](StudioApp& app) { app.SetProgress(text, position); });
}

void EndProgress() {
  With(Near(), [](StudioApp& app) { app.EndProgress(); });
}

// Returns a list of its own holding references to the roots, so a caller may open or close
// applications while going through it. The list is empty without a controller.
std::vector<Ref<NodeId>> OpenAppRoots(Near near) {
  std::vector<Ref<NodeId>> roots;
  With(near, [&](StudioApp& app) {
    for (const StudioApp::OpenApp& open : app.GetOpenApps())
      roots.push_back(open.root);
  });
  return roots;
}

// -1 stands for no controller; test the range before using the value as an index.
int32_t CurrentAppIndex(Near near) {
  return With(near, int32_t(-1), [](StudioApp& app) { return app.GetCurrentApp(); });
}

// The lambda returns both a bare nullptr and a pointer, so its return type has to be written out.
AppNode* CurrentApp(Near near) {
  return With(near, static_cast<AppNode*>(nullptr), [](StudioApp& app) -> AppNode* {
    int32_t current = app.GetCurrentApp();
    // The index is checked against the list at each call. With two applications open, 0 and 1
    // pass, while -1 and 2 give null.
    if (current < 0 || size_t(current) >= app.GetOpenApps().size())
      return nullptr;
    return app.GetOpenApps()[size_t(current)].appNode.Get();
  });
}

bool AnyAppDirty() {
  return With(Near(), false, [](StudioApp& app) { return app.AnyAppDirty(); });
}

std::vector<String> RecentFiles() { return StudioApp::GetRecentFiles(); }

void LoadApplicationFile(const String& path) {
  With(Near(), [&](StudioApp& app) { app.LoadApplicationFile(path); });
}

void OpenFile(const String& start) {
  With(Near(), [&](StudioApp& app) { app.OpenFile(start); });
}

AppNode* OpenApplication(NodeId* root, bool fixed, Near near) {
  return With(near, static_cast<AppNode*>(nullptr), [&](StudioApp& app) { return app.OpenApplication(root, fixed); });
}

bool SaveApplication(bool saveAs, bool force, Near near) {
  return With(near, false, [&](StudioApp& app) { return app.SaveApplication(saveAs, force); });
}

// The controller saves by position, so the node is first looked up among the open applications and
// the index of the first match is used. A node that belongs to none of them gives false and
// nothing is saved.
bool SaveApplicationOf(AppNode* node, bool saveAs, bool force, Near near) {
  return With(near, false, [&](StudioApp& app) {
    for (size_t i = 0; i < app.GetOpenApps().size(); ++i)
      if (app.GetOpenApps()[i].appNode.Get() == node)
        return app.SaveApplicationAt(int32_t(i), saveAs, force);
    return false;
  });
}

bool SaveAllApplications(bool prompt) {
  return With(Near(), false, [&](StudioApp& app) { return app.SaveAllApplications(prompt); });
}

void CommitPendingEdits() {
  With(Near(), [](StudioApp& app) { app.CommitPendingEdits(); });
}

void CloseApplication() {
  With(Near(), [](StudioApp& app) { app.CloseApplication(); });
}

void ExitStudio(bool quit) {
  With(Near(), [&](StudioApp& app) { app.ExitStudio(quit); });
}

NodeHandler* FindNodeHandler(NodeId* node, Near near) {
  return With(near, static_cast<NodeHandler*>(nullptr), [&](StudioApp& app) { return app.GetNodeHandler(node); });
}

NodeHandler* FindNodeHandler(const String& guidText, Near near) {
  return With(near, static_cast<NodeHandler*>(nullptr), [&](StudioApp& app) { return app.GetNodeHandler(guidText); });
}

// Without a controller this is an empty reference, not an empty list: test it before asking for
// the count.
Ref<List<String>> SelectedNodeIds(Near near) {
  return With(near, Ref<List<String>>(), [](StudioApp& app) { return app.GetSelectedNodeIds(); });
}

String FocusedNodeId(Near near) {
  return With(near, String(), [](StudioApp& app) { return app.GetFocusedNodeId(); });
}

NodeHandler* SelectedNodeHandler(Near near) {
  return With(near, static_cast<NodeHandler*>(nullptr), [](StudioApp& app) { return app.GetSelectedNodeHandler(); });
}

AppNode* SelectionApp(Near near) {
  return With(near, static_cast<AppNode*>(nullptr), [](StudioApp& app) { return app.GetSelectionAppNode(); });
}

// Null in two cases: no controller, or a selection that belongs to no application.
NodeId* SelectionAppRoot(Near near) {
  AppNode* app = SelectionApp(near);
  return app ? app->GetNode() : nullptr;
}

void SelectTreeNodes(List<String>* ids, Near near) {
  With(near, [&](StudioApp& app) { app.SelectTreeNodes(ids); });
}

NodeHandler* ParentHandlerOfNodes(List<String>* ids, Near near) {
  return With(near, static_cast<NodeHandler*>(nullptr),
              [&](StudioApp& app) { return app.GetParentHandlerOfNodes(ids); });
}

// The leading :: picks the global function; this one has the same name and only passes the call
// on.
void NavigateToNodes(List<String>* ids, bool force) { ::NavigateToNodes(ids, force); }

void NavigateToSelection() {
  With(Near(), [](StudioApp& app) { app.NavigateToSelection(); });
}

NodeHandler* CurrentDesignHandler() { return GetCurrentDesignHandler(); }

// Every change goes to the property panel if there is one. The path bar is refreshed only for the
// attribute Name, in any letter case, and does so even without a panel.
void ShowAttributeChange(NodeId* node, const String& attribute) {
  if (PropPanel* panel = GetPropPanel())
    panel->OnAttributeChanged(node, attribute);
  if (attribute.EqualsNoCase(u"Name"))
    RefreshPathBar(node);
}

void ShowSelectedNodeOptions(Near near) {
  With(near, [](StudioApp& app) { app.ShowSelectedNodeOptions(); });
}

// The last two arguments of the controller's method are always null here; a caller that needs them
// has to go to the controller itself.
NodeHandler* AddNodeToTree(NodeId* node, Near near) {
  return With(near, static_cast<NodeHandler*>(nullptr),
              [&](StudioApp& app) { return app.AddNodeToTree(node, nullptr, nullptr); });
}

void UpdateTreeItem(const String& guidText, Near near) {
  With(near, [&](StudioApp& app) { app.UpdateTreeItem(guidText); });
}

void RemoveTreeItem(NodeId* node, Near near) {
  With(near, [&](StudioApp& app) { app.RemoveTreeItem(node); });
}

void RemoveIdentitiesWithoutHandler(List<String>* ids, Near near) {
  With(near, [&](StudioApp& app) { app.RemoveIdentitiesWithoutHandler(ids); });
}

void ReduceToTopmostNodes(List<String>* ids, Near near) {
  With(near, [&](StudioApp& app) { app.ReduceToTopmostNodes(ids); });
}

// Without a controller the caller's vector is left as it was, so hand in an empty one if old
// entries would matter.
void FindNodeHandlersByType(const String& type, std::vector<Ref<NodeHandler>>& out, Near near) {
  With(near, [&](StudioApp& app) { app.FindNodeHandlersByType(type, out); });
}

// Without the :: the name would find this very function and the call would never end.
void UpdateMenuStates() { ::UpdateMenuStates(); }

void ShowPopupMenu(const String& contexts) { ::ShowPopupMenu(contexts); }

// The caller has to pair this with ResumeRefresh on the same controller. Where the pause covers a
// block, a RefreshPause object does the pairing, early returns included.
void PauseRefresh(Near near) {
  With(near, [](StudioApp& app) { app.RefreshPause(); });
}

void ResumeRefresh(Near near) {
  With(near, [](StudioApp& app) { app.RefreshResume(); });
}

// Remembers whether there was a controller to pause. An object made before the controller exists
// pauses nothing, and its destructor then resumes nothing even if a controller has come up since,
// so pauses and resumes stay in balance.
RefreshPause::RefreshPause() : m_paused(GetStudioApp() != nullptr) {
  if (m_paused)
    GetStudioApp()->RefreshPause();
}

RefreshPause::~RefreshPause() {
  // The controller outlives every pause its own calls make.
  if (StudioApp* app = m_paused ? GetStudioApp() : nullptr)
    app->RefreshResume();
}

// Fires on the process's controller with an empty value as the argument; without a controller the
// event is lost.
void FireStudioEvent(const char16_t* name) {
  With(Near(), [&](StudioApp& app) { app.Events().FireEvent(name, Var(), 0, true); });
}

}  // namespace studio
