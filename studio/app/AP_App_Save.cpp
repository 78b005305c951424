// Writing open applications back to their files, saving one or all of them
// (asking first in the save list when asked to or when one was never saved),
// closing and removing applications, and the studio's exit.
//
// The document is written to memory first and then replaces the file in one
// step, so a failed save leaves the old file whole; the failure is shown and
// answered to the caller, and the application keeps its mark and its path.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/panels/AP_Navigate.h"
#include "core/DT_KeepAlive.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Path.h"
#include "system/DT_SysFile.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "values/DT_Buffer.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/shell/Xdg.h"

#include <cstring>

namespace {

// Lets queued events (editors' own deferred notices) run before a write.
void RunPendingEvents() {
  if (Ref<PlatformApp> app = GetPlatformApp())
    app->Wait(0);
}

// Asks the editors of the application to put their pending edits into the
// document; false when one of them refuses the save.
bool AskForChanges(AppNode* app) {
  // Cleared first, so that a refusal left from an earlier save does not stop this one.
  app->ClearFlags(AppNode::kSaveRefused);
  app->Events().FireEvent(u"SaveChanges", Var(), 0, true);
  // The answer is read as soon as the event call returns, so an editor has to set the flag within
  // its handler; one set later is missed.
  bool refused = (app->GetFlags() & AppNode::kSaveRefused) != 0;
  app->ClearFlags(AppNode::kSaveRefused);
  return !refused;
}

// What every write of a document does first: the editors' pending edits go
// into the document and the notices they queue (the change marks among
// them) run, so that the text written is the text shown and the mark
// cleared by the write is not set again behind it.
bool CollectEdits(AppNode* app) {
  // The first run lets the editors' deferred notices arrive before they are asked for their edits.
  RunPendingEvents();
  if (!AskForChanges(app))
    return false;
  RunPendingEvents();
  return true;
}

// The user's documents folder, where new applications are proposed.
String DocumentsFolder() { return String::FromUtf8(plat::XdgDocumentsDir().c_str()); }

}  // namespace

// Writes the document as it stands: callers that want the pending edits in it run CollectEdits
// first. An empty path means the application's own file.
bool StudioApp::WriteApplication(int32_t index, const String& path) {
  Status::ClearError(true);
  if (index < 0 || size_t(index) >= m_openApps.size())
    return false;
  OpenApp& app = m_openApps[size_t(index)];
  if (!app.appNode)
    return false;
  String target = path.IsEmpty() ? app.appNode->GetPath() : path;
  std::string native;
  if (target.IsEmpty() || !ToNativePath(target, &native)) {
    // A reason already in the status is kept; the general one is set only when there is none, as
    // with an empty target.
    if (Status::IsOK())
      Status::SetError(u"DT_ERR_FILE_OPEN", String(u"The application has no file to be written to."), 1);
    TakeStatusError(true);
    return false;
  }
  Ref<Buffer> text(DT_NEW Buffer(0));
  // 8-bit text, as every application file is read back.
  text->SetOutputMode(StreamNativeOrder | StreamText8Bit);
  app.root->WriteXml(*text);
  // Checked before the file is touched: a document that could not be written out completely must
  // not replace the old file.
  if (!Status::IsOK()) {
    TakeStatusError(true);
    return false;
  }
  // Zero means success; any other value is an error number, which strerror turns into text for the
  // message.
  if (int err = plat::WriteFileReplacing(native, text->GetData(), size_t(text->GetUsedSize()))) {
    Status::SetError(u"DT_ERR_FILE_WRITE",
                     String(u"Unable to write the file ") + target + u": " + String::FromUtf8(strerror(err)), 1);
    TakeStatusError(true);
    return false;
  }
  // The path is taken over only after the write has succeeded, so a failed save under a new name
  // leaves the application with its old file.
  app.appNode->SetPath(target);
  app.root->SetDocumentPath(target);
  AddRecentFile(target);
  if (app.appNode->IsModified())
    app.appNode->ClearModified();
  return true;
}

bool StudioApp::SaveApplication(bool saveAs, bool force) { return SaveApplicationAt(GetCurrentApp(), saveAs, force); }

bool StudioApp::SaveApplicationAt(int32_t index, bool saveAs, bool force) {
  // Nothing to save counts as success, so a caller that goes on only after a save is not held up.
  if (index < 0 || size_t(index) >= m_openApps.size())
    return true;
  Ref<AppNode> app = m_openApps[size_t(index)].appNode;
  if (!app)
    return true;
  String path = app->GetPath();
  // An application without a file always asks for one, even when a plain save was requested.
  // Cancelling the dialog ends the save before the editors are asked for anything.
  if (path.IsEmpty() || saveAs) {
    if (path.IsEmpty())
      path = DefaultApplicationPath(index);
    if (!ShowSaveDialog(path, GetMainForm().Get()))
      return false;
  }
  // Has to come before the modified test, since collecting the edits can itself set the mark.
  if (!CollectEdits(app.Get()))
    return false;
  // A new path forces a write even without changes. Otherwise an unchanged application is skipped,
  // yet AfterSave still fires.
  if (force || app->IsModified() || path != app->GetPath()) {
    if (!WriteApplication(index, path))
      return false;
  }
  RefreshUi(4);
  m_events.FireEvent(u"AfterSave", Var(), 0, true);
  return true;
}

bool StudioApp::SaveAllApplications(bool prompt) {
  // Queued notices may still set change marks, so they run before the marks are tested.
  RunPendingEvents();
  if (!AnyAppDirty())
    return true;
  std::vector<SaveEntry> list;
  for (size_t i = 0; i < m_openApps.size(); ++i) {
    if (m_openApps[i].appNode && m_openApps[i].appNode->IsModified())
      list.push_back(SaveEntry{int32_t(i), DefaultApplicationPath(int32_t(i))});
  }
  // A single application without a file brings up the list even if no prompt was asked for,
  // because its path is only a proposal.
  if (prompt || AnyAppUntitled()) {
    if (!AskWhichToSave(list))
      return false;
  }
  for (const SaveEntry& entry : list) {
    // The indices were taken before the dialog and the event runs, so each is checked again before
    // use.
    if (entry.index < 0 || size_t(entry.index) >= m_openApps.size())
      continue;
    Ref<AppNode> app = m_openApps[size_t(entry.index)].appNode;
    if (!CollectEdits(app.Get()))
      return false;
    // The first failure stops the loop; applications written before it stay saved.
    if (!WriteApplication(entry.index, entry.path))
      return false;
  }
  m_events.FireEvent(u"AfterSave", Var(), 0, true);
  return true;
}

// Narrows the list to the ticked rows, with the paths chosen in the form. False comes only from
// "Cancel"; an answer such as "No" empties the list and returns true, so the caller goes on
// without saving. If the form cannot be made, the whole list is saved.
bool StudioApp::AskWhichToSave(std::vector<SaveEntry>& list) {
  Ref<Object> made = ShowStudioForm(u"frmSaveMultiple", nullptr);
  if (!made || !made->IsKindOf(u"Form"))
    return true;
  Form* form = static_cast<Form*>(made.Get());
  Ref<Element> found = form->FindGrid(u"grdFiles");
  Grid* grid = found ? static_cast<Grid*>(found.Get()) : nullptr;
  // The member copy is what OnSaveListCellClicked changes while the form is open.
  m_saveList = list;
  for (size_t i = 0; grid && i < list.size(); ++i) {
    // Grid rows count from 1 here, so list entry 0 stands in row 1.
    int32_t row = int32_t(i) + 1;
    grid->SetCellText(u"true", row, 1);
    grid->SetCellText(m_openApps[size_t(list[i].index)].root->GetAttribute(u"Name", String()), row, 2);
    grid->SetCellText(DisplayPath(list[i].path), row, 3);
  }
  Var result;
  form->Open(result, true, nullptr, String());
  Var chosen;
  form->GetResult(chosen);
  String answer = chosen.GetStringW();
  std::vector<SaveEntry> rows;
  // Takes back the entries with their changed paths and leaves the member empty.
  rows.swap(m_saveList);
  list.clear();
  if (answer.EqualsNoCase(u"Yes")) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!grid || grid->GetCellValue(int32_t(i) + 1, 1).GetBool())
        list.push_back(rows[i]);
    }
  }
  // Closed only after the ticks have been read from its grid.
  form->Close();
  return !answer.EqualsNoCase(u"Cancel");
}

void StudioApp::CommitPendingEdits() {
  for (const OpenApp& app : m_openApps) {
    // The answers are ignored: a refusal by one application does not keep the others from being
    // asked.
    if (app.appNode)
      AskForChanges(app.appNode.Get());
  }
}

void StudioApp::CloseApplication() {
  int32_t current = GetCurrentApp();
  if (current < 0)
    return;
  // Held by reference here, because the list entry they come from is erased further down.
  Ref<AppNode> app = m_openApps[size_t(current)].appNode;
  Ref<NodeId> root = m_openApps[size_t(current)].root;
  RunPendingEvents();
  if (app && app->IsModified()) {
    String name = root->GetAttribute(u"Name", String());
    if (name.IsEmpty())
      name = app->GetPath();
    if (name.IsEmpty())
      name = u"(unnamed)";
    String question;
    question.Format(u"You have made changes to:\n%s\n\nSave these changes before closing?", name.GetWChars());
    int answer = ShowMessageBox(question, MbkWarning, MbkYesNoCancel);
    if (answer == MbaCancel)
      return;
    // "Yes" followed by a failed or cancelled save keeps the application open; "No" drops the
    // changes.
    if (answer == MbaYes && !SaveApplication(false, false))
      return;
  }
  RemoveApplication(root.Get());
  NavigateToSelection();
}

void StudioApp::RemoveApplication(NodeId* root) {
  // Erasing the entry gives up the list's reference, so the root is kept alive until the method
  // ends.
  KeepAlive<NodeId> keep(root);
  for (size_t i = 0; i < m_openApps.size(); ++i) {
    if (m_openApps[i].root->GetGuid() == root->GetGuid()) {
      // The tree item goes first: it still finds its node's handler.
      RemoveTreeItem(root);
      m_openApps[i].root->Remove();
      m_openApps.erase(m_openApps.begin() + ptrdiff_t(i));
      // Keeps the index in range: with three open and the last one current, a removal moves it
      // from 2 to 1. Removing the only application gives -1.
      if (m_currentApp >= int32_t(m_openApps.size()))
        m_currentApp = int32_t(m_openApps.size()) - 1;
      break;
    }
  }
  // If the removal took the selection with it, the first remaining application is shown.
  if (!GetSelectedNodeHandler() && !m_openApps.empty()) {
    RefreshPause();
    NavigateToNode(m_openApps.front().root.Get(), false);
    RefreshResume();
  }
}

// The index must be valid; it is not checked here. An application with a file keeps that path, and
// only one without gets a proposal.
String StudioApp::DefaultApplicationPath(int32_t index) const {
  const OpenApp& app = m_openApps[size_t(index)];
  if (app.appNode && !app.appNode->GetPath().IsEmpty())
    return app.appNode->GetPath();
  String folder = DocumentsFolder();
  if (folder.IsEmpty())
    folder = Path::CurrentDirectory().GetString();
  folder = Path(folder).CombineWChars(u"Morvane Applications").GetString();
  // Asking for a proposal already creates the folder, so the save dialog can start in it.
  SysFile::CreateDirectories(folder, false, false);
  String name = app.root->GetAttribute(u"Name", String());
  // Numbers are tried until a name is free: if "Shop.mvx" exists, "Shop (1).mvx" comes next.
  for (int32_t i = 0;; ++i) {
    String file = name;
    if (i > 0) {
      String number;
      number.Format(u" (%d)", i);
      file += number;
    }
    String candidate = Path(folder).CombineWChars((file + u".mvx").GetWChars()).GetString();
    if (!SysFile::Exists(candidate))
      return candidate;
  }
}

String StudioApp::DisplayPath(const String& path) {
  String folder = DocumentsFolder();
  // The "/" test keeps a sibling such as "/home/u/Documents2" from passing as "/home/u/Documents",
  // and the length test before it keeps the index inside the path. The result is for display only
  // and cannot be opened as a path.
  if (folder.IsEmpty() || path.Length() <= folder.Length() || path.GetAt(folder.Length()) != u'/' ||
      path.Left(folder.Length()) != folder)
    return path;
  return String(u"(My Documents)") + path.Mid(folder.Length());
}

bool StudioApp::ShowSaveDialog(String& path, Element* owner) {
  Var filters;
  AddApplicationFileFilters(filters);
  FileDialogOptions options;
  options.flags = FileDialogSave | FileDialogOverwritePrompt;
  options.filters = &filters;
  options.path = path;
  options.title = u"Save Application File";
  if (!ShowFileDialog(options, owner) || options.results.empty())
    return false;
  path = options.results.front();
  return true;
}

void StudioApp::ExitStudio(bool quit) {
  RunPendingEvents();
  // A cancelled or failed save calls off the exit, and the main form is told to stay open.
  if (AnyAppDirty() && !SaveAllApplications(true)) {
    Ref<PlatformApp> platform = GetPlatformApp();
    Ref<Object> form = platform ? platform->GetDefaultForm() : nullptr;
    if (form && form->IsKindOf(u"Form"))
      static_cast<Form*>(form.Get())->AbortClose();
    return;
  }
  // Set before the teardown, so that a close event of the main window finds the studio closing and
  // does not start a second exit.
  m_closing = true;
  TeardownMainWindow();
  if (quit)
    RequestExit(0, false);
}

void OnMainClose(EventRecord&) {
  if (StudioApp* studio = GetStudioApp(); studio && !studio->IsClosing())
    studio->ExitStudio(false);
}

void OnCloseClicked(EventRecord&) {
  if (StudioApp* studio = GetStudioApp())
    studio->CloseApplication();
}

void OnSaveListCellClicked(EventRecord& event) {
  StudioApp* studio = GetStudioApp();
  const Var& args = event.GetArgs();
  Ref<Object> source = args.GetElementObject(u"SourceElement");
  // Only a click in column 3, the path, opens the dialog.
  if (!studio || !source || !source->IsKindOf(u"Grid") || args.GetElementInt32(u"Col", 0) != 3)
    return;
  Grid* grid = static_cast<Grid*>(source.Get());
  int32_t row = args.GetElementInt32(u"Row", 0);
  std::vector<StudioApp::SaveEntry>& list = studio->GetSaveList();
  // The row must have an entry behind it; outside the save form the list is empty and the click
  // does nothing.
  if (row < 1 || size_t(row) > list.size())
    return;
  String path = list[size_t(row - 1)].path;
  Ref<Element> form = grid->GetForm(false);
  if (!StudioApp::ShowSaveDialog(path, form.Get()))
    return;
  // Changes the studio's own list, which AskWhichToSave reads back after the form's answer.
  list[size_t(row - 1)].path = path;
  grid->SetCellText(StudioApp::DisplayPath(path), row, 3);
}
