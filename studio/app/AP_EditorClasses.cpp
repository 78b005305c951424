// The studio registers the code-editing control's window classes at the
// entry point's editor step of start-up and releases them at its editor
// step of shut-down. Only programs that link this file (the studio) have
// the control: in the deployed runtime the line editor finds no such class.
#include "host/DT_HostSteps.h"
#include "system/DT_SysError.h"

#include "platform/codeedit/CodeEdit.h"
#include "platform/ui/Window.h"

namespace {

bool RegisterEditorClasses() {
  if (plat::RegisterCodeEditClass())
    return true;
  const uint32_t code = plat::GetLastWindowError();
  ReportErrorCodeText(u"RegisterClassW", code, String::FromUtf8(plat::WindowErrorText(code)));
  return false;
}

void ReleaseEditorClasses() { plat::UnregisterCodeEditClass(); }

}  // namespace

DT_STARTUP_STEP(Editor, "RegisterEditor", &RegisterEditorClasses);
DT_SHUTDOWN_STEP(Editor, "ReleaseEditor", &ReleaseEditorClasses);
