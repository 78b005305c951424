// The controller's side of the studio's facade (studio/AP_Studio.h).
#include "studio/AP_Studio.h"

#include "core/DT_Status.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Navigate.h"

namespace studio {

namespace {

// The controller that made the handler, else the process's.
StudioApp* Of(NodeHandler* near) {
  StudioApp* made = near ? near->GetStudio() : nullptr;
  return made ? made : GetStudioApp();
}

}  // namespace

bool IsUp() { return GetStudioApp() != nullptr; }

void ShowError(const String& text, NodeHandler* near) {
  if (StudioApp* app = Of(near))
    app->ShowError(text);
}

bool IsClosing() {
  StudioApp* app = GetStudioApp();
  return app && app->IsClosing();
}

AppNode* CurrentApp() {
  StudioApp* app = GetStudioApp();
  int32_t current = app ? app->GetCurrentApp() : -1;
  if (current < 0 || size_t(current) >= app->GetOpenApps().size())
    return nullptr;
  return app->GetOpenApps()[size_t(current)].appNode.Get();
}

bool AnyAppDirty() {
  StudioApp* app = GetStudioApp();
  return app && app->AnyAppDirty();
}

bool SaveApplication(bool saveAs, bool force, NodeHandler* near) {
  StudioApp* app = Of(near);
  return app && app->SaveApplication(saveAs, force);
}


bool ShowStatusError() {
  if (StudioApp* app = GetStudioApp())
    return app->TakeStatusError(true);
  bool pending = !Status::IsOK();
  Status::ClearError(true);
  return pending;
}

Ref<Object> ShowStudioForm(const String& name, Object* owner) { return StudioApp::ShowStudioForm(name, owner); }

void SetProgress(const String& text, int32_t position) {
  if (StudioApp* app = GetStudioApp())
    app->SetProgress(text, position);
}

void EndProgress() {
  if (StudioApp* app = GetStudioApp())
    app->EndProgress();
}

NodeHandler* FindNodeHandler(NodeId* node, NodeHandler* near) {
  StudioApp* app = Of(near);
  return app ? app->GetNodeHandler(node) : nullptr;
}

NodeHandler* FindNodeHandler(const String& guidText, NodeHandler* near) {
  StudioApp* app = Of(near);
  return app ? app->GetNodeHandler(guidText) : nullptr;
}

Ref<List<String>> SelectedNodeIds() {
  StudioApp* app = GetStudioApp();
  return app ? app->GetSelectedNodeIds() : nullptr;
}

NodeHandler* SelectedNodeHandler(NodeHandler* near) {
  StudioApp* app = Of(near);
  return app ? app->GetSelectedNodeHandler() : nullptr;
}

AppNode* SelectionApp(NodeHandler* near) {
  StudioApp* app = Of(near);
  return app ? app->GetSelectionAppNode() : nullptr;
}

void NavigateToNodes(List<String>* ids, bool force) { ::NavigateToNodes(ids, force); }

void NavigateToSelection() {
  if (StudioApp* app = GetStudioApp())
    app->NavigateToSelection();
}

void ShowSelectedNodeOptions() {
  if (StudioApp* app = GetStudioApp())
    app->ShowSelectedNodeOptions();
}

void UpdateTreeItem(const String& guidText) {
  if (StudioApp* app = GetStudioApp())
    app->UpdateTreeItem(guidText);
}

void RemoveTreeItem(NodeId* node) {
  if (StudioApp* app = GetStudioApp())
    app->RemoveTreeItem(node);
}

RefreshPause::RefreshPause() : m_paused(GetStudioApp() != nullptr) {
  if (m_paused)
    GetStudioApp()->RefreshPause();
}

RefreshPause::~RefreshPause() {
  // The controller outlives every pause its own calls make.
  if (StudioApp* app = m_paused ? GetStudioApp() : nullptr)
    app->RefreshResume();
}

void RefreshUi(int32_t flags) {
  if (StudioApp* app = GetStudioApp())
    app->RefreshUi(flags);
}

}  // namespace studio
