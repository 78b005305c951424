// Writing open applications back to their files.
//
// The document is written to memory first and then replaces the file in one
// step, so a failed save leaves the old file whole; the failure is shown and
// answered to the caller, and the application keeps its mark and its path.
#include "studio/AP_App.h"
#include "studio/AP_AppNode.h"

#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Path.h"
#include "values/DT_Buffer.h"

#include "platform/kernel/ReplaceFile.h"

#include <cstring>

bool StudioApp::WriteApplication(int32_t index, const String& path) {
  Status::ClearError(true);
  if (index < 0 || size_t(index) >= m_openApps.size())
    return false;
  OpenApp& app = m_openApps[size_t(index)];
  String target = path.IsEmpty() ? app.path : path;
  std::string native;
  if (target.IsEmpty() || !ToNativePath(target, &native)) {
    if (Status::IsOK())
      Status::SetError(u"DT_ERR_FILE_OPEN", String(u"The application has no file to be written to."), 1);
    TakeStatusError(true);
    return false;
  }
  // The script modules store their editors and write their external files
  // first; one whose file could not be written, and whose reference the user
  // kept, refuses the save.
  if (app.appNode) {
    app.appNode->ClearFlags(AppNode::kSaveRefused);
    app.appNode->Events().FireEvent(String(u"SaveChanges"), Var(), 0, true);
    if (app.appNode->GetFlags() & AppNode::kSaveRefused)
      return false;
  }
  Ref<Buffer> text(DT_NEW Buffer(0));
  // 8-bit text, as every application file is read back.
  text->SetOutputMode(StreamNativeOrder | StreamText8Bit);
  app.root->WriteXml(*text);
  if (!Status::IsOK()) {
    TakeStatusError(true);
    return false;
  }
  if (int err = plat::WriteFileReplacing(native, text->GetData(), size_t(text->GetUsedSize()))) {
    Status::SetError(u"DT_ERR_FILE_WRITE",
                     String(u"Unable to write the file ") + target + u": " + String::FromUtf8(strerror(err)), 1);
    TakeStatusError(true);
    return false;
  }
  app.path = target;
  app.root->SetDocumentPath(target);
  AddRecentFile(target);
  app.modified = false;
  if (index == m_currentApp)
    UpdateCaption();
  return true;
}

bool StudioApp::SaveApplication(bool force) {
  if (m_currentApp < 0 || size_t(m_currentApp) >= m_openApps.size())
    return true;
  const OpenApp& app = m_openApps[size_t(m_currentApp)];
  if (force || app.modified) {
    if (!WriteApplication(m_currentApp, app.path))
      return false;
  }
  UpdateCaption();
  return true;
}
