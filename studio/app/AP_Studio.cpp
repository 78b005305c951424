// The controller's side of the studio's facade (studio/AP_Studio.h).
#include "studio/AP_Studio.h"

#include "core/DT_Status.h"
#include "studio/app/AP_App.h"
#include "studio/panels/AP_Navigate.h"

namespace studio {

bool IsUp() { return GetStudioApp() != nullptr; }

void ShowError(const String& text) {
  if (StudioApp* app = GetStudioApp())
    app->ShowError(text);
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

NodeHandler* FindNodeHandler(NodeId* node) {
  StudioApp* app = GetStudioApp();
  return app ? app->GetNodeHandler(node) : nullptr;
}

NodeHandler* FindNodeHandler(const String& guidText) {
  StudioApp* app = GetStudioApp();
  return app ? app->GetNodeHandler(guidText) : nullptr;
}

NodeHandler* SelectedNodeHandler() {
  StudioApp* app = GetStudioApp();
  return app ? app->GetSelectedNodeHandler() : nullptr;
}

AppNode* SelectionApp() {
  StudioApp* app = GetStudioApp();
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
