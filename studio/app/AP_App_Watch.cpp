// The open applications' files against the disk. Another program (another
// studio, an editor) may write an application's file while it is open here.
// When the main window comes to the front again, each such change is told
// once: an application without edits here may be read again from the file;
// one with edits keeps them (nothing here is changed or closed), and their
// save asks before it overwrites the other program's work.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"

#include "core/DT_Fatal.h"
#include "host/DT_Timer.h"
#include "platform/kernel/ReadFile.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Path.h"
#include "ui/DT_UI_Form.h"

#include <string>
#include <vector>

namespace {

// The look that follows an activation runs once the activation is over (the
// click that brought the window up has been handled and the window has the
// keyboard): a box shown from inside it would not get the keyboard.
class FileCheckAfterActivation : public Object, public EventListener {
  DT_OBJECT(FileCheckAfterActivation, Object)

public:
  ~FileCheckAfterActivation() override {
    if (m_timer >= 0)
      RemoveTimer(m_timer);
    DetachAll();
  }
  void Schedule() {
    if (m_timer < 0)
      m_timer = AddTimer(0, 0, this, 0);
  }
  void OnEvent(EventRecord&) override {
    if (m_timer >= 0)
      RemoveTimer(m_timer);
    m_timer = -1;
    if (StudioApp* studio = GetStudioApp())
      studio->CheckFilesOnDisk();
  }

private:
  int32_t m_timer = -1;
};

}  // namespace

void StudioApp::ScheduleFileCheck() {
  if (!m_fileCheck)
    m_fileCheck = DT_NEW FileCheckAfterActivation();
  static_cast<FileCheckAfterActivation*>(m_fileCheck.Get())->Schedule();
}

void StudioApp::CheckFilesOnDisk() {
  if (m_checkingFiles || m_closing)
    return;
  m_checkingFiles = true;
  // Each box lets other events run: the list is taken by path first, and
  // each application found again by it.
  std::vector<String> paths;
  for (const OpenApp& app : m_openApps)
    if (app.appNode && !app.appNode->GetPath().IsEmpty())
      paths.push_back(app.appNode->GetPath());
  for (const String& path : paths) {
    OpenApp* app = nullptr;
    for (OpenApp& open : m_openApps)
      if (open.appNode && open.appNode->GetPath() == path)
        app = &open;
    std::string native;
    int64_t time = -1;
    uint64_t bytes = 0;
    // A file that is gone or was never read here has nothing to compare:
    // the next save writes it.
    if (!app || app->fileTime < 0 || !ToNativePath(path, &native) ||
        !plat::RegularFileStamp(native.c_str(), time, bytes))
      continue;
    if ((time == app->fileTime && bytes == app->fileBytes) || (time == app->toldTime && bytes == app->toldBytes))
      continue;
    app->toldTime = time;
    app->toldBytes = bytes;
    String text;
    if (app->appNode->IsModified() || !app->appNode->IsInDesign()) {
      text.Format(u"The file\n%s\nwas changed by another program after it was opened here.\n\n"
                  u"The application stays as it is here, with your changes. Saving it will ask before it "
                  u"overwrites the other program's changes.",
                  path.GetWChars());
      PlatformMessageBox(text, u"Morvane Warning", MbkWarning, MbkOk, GetMainForm().Get());
      continue;
    }
    text.Format(u"The file\n%s\nwas changed by another program after it was opened here.\n\n"
                u"Read it again? No keeps the application as it is here; saving it will ask before it "
                u"overwrites the other program's changes.",
                path.GetWChars());
    if (AskQuestion(text, MbkYesNo) != MbaYes)
      continue;
    // Found again: the box let other events run.
    Ref<NodeId> root;
    for (OpenApp& open : m_openApps)
      if (open.appNode && open.appNode->GetPath() == path && !open.appNode->IsModified() &&
          open.appNode->IsInDesign())
        root = open.root;
    if (!root)
      continue;
    RemoveApplication(root.Get());
    LoadApplicationFile(path);
  }
  m_checkingFiles = false;
}

void OnMainActivate(EventRecord& event) {
  StudioApp* studio = GetStudioApp();
  if (studio && event.GetArgs().GetElementBool(u"Gained", false))
    studio->ScheduleFileCheck();
}
