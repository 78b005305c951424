// Where the forms are shown, decided at start-up: each case runs the whole
// entry point on a document in a child process (start-up and shut-down
// happen once per process) on the headless display, and looks at the HALs
// and the emulator's frame form between the start-up steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Startup.h"

#include "platform/kernel/Kernel.h"
#include "platform/ui/Window.h"

namespace {

std::string WriteTemp(const std::string& text) {
  char tmpl[] = "/tmp/mrv_uistart_XXXXXX";
  std::string path = std::string(mkdtemp(tmpl)) + "/app.xml";
  std::ofstream(path) << text;
  return path;
}

// A document of the target, naming the device GUID given (none when null);
// the device itself is a node of the document.
std::string Document(const char* target, const char* deviceGuid) {
  std::string device = deviceGuid ? std::string(" deviceGUID=\"") + deviceGuid + "\"" : "";
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Handheld\" GUID=\"6A1B2C3D4E5F40718293A4B5C6D7E801\" Target=\"" +
         std::string(target) + "\"" + device +
         ">\n"
         "  <DeviceDefinition Name=\"Pocket\" GUID=\"6A1B2C3D4E5F40718293A4B5C6D7E8F0\"/>\n"
         "</app-Application>\n";
}

const char* kDevice = "6A1B2C3D4E5F40718293A4B5C6D7E8F0";

int PrintBox(const char* text, const char*, uint32_t, void*) {
  fprintf(stderr, "BOX: %s\n", text);
  return 0;
}

int RunWith(const std::string& path, void (*observe)(const char*)) {
  setenv("MORVANE_DISPLAY", "headless", 1);
  plat::SetMessageBoxHook(&PrintBox, nullptr);
  SetStartupStepObserver(observe);
  SetCommandLineText(String::FromUtf8(("prog _file=" + path).c_str()));
  return Entrypoint(nullptr, nullptr, false, nullptr);
}

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// What start-up chose, printed once it is done; the run then ends at once.
void ReportAfterStartUp(const char* step) {
  if (std::string(step) == "Banner") {
    Ref<HAL> ui = GetUIHAL(), platform = GetPlatformHAL();
    Ref<CommonForm> frame = GetEmulatorFrameForm();
    fprintf(stderr, "ui=%s same=%d desktop=%d frame=%d\n", ui ? "yes" : "no", ui && ui == platform,
            ui && ui->IsDesktop(), bool(frame));
    if (frame) {
      Ref<NodeId> node = frame->GetNode();
      Ref<NodeId> emulator = Repository::FindById(ParseNodeGuid(u"F62DFD7BBAB047cdBE3ADC7FF1A1987C"));
      plat::HWND window = frame->GetNativeWindow();
      fprintf(stderr, "caption=%s name=%s main=%d size=%d open=%d shown=%d onPlatform=%d emulatorElement=%d\n",
              Utf8(frame->GetCaption()).c_str(), Utf8(frame->GetName()).c_str(),
              bool(frame->GetFormFlags() & FormIsMain), frame->GetSizeMode(), frame->IsOpen(),
              window && plat::IsWindowVisible(window), frame->GetHAL() == platform,
              bool(frame->FindElement(u"Emulator")));
      fprintf(stderr, "node=%s emulator=%s %s parent=%d\n", Utf8(node->GetGuid().ToString()).c_str(),
              emulator ? Utf8(emulator->GetType()).c_str() : "none",
              emulator ? Utf8(emulator->GetAttribute(u"deviceGUID", u"")).c_str() : "",
              emulator && emulator->GetParent()->GetGuid() == node->GetGuid());
    }
    RequestExit(0, true);
  }
  // After the user interface's shut-down nothing of it is left.
  if (std::string(step) == "ShutdownTypeInfo")
    fprintf(stderr, "after: ui=%d platform=%d frame=%d\n", bool(GetUIHAL()), bool(GetPlatformHAL()),
            bool(GetEmulatorFrameForm()));
}

TEST(UiStartupDeathTest, ADesktopTargetInAnyLetterCaseRunsOnThePlatformHALWithoutAFrameForm) {
  for (const char* target : {"WIN32", "win32", "Win32"}) {
    SCOPED_TRACE(target);
    std::string path = WriteTemp(Document(target, kDevice));
    EXPECT_EXIT(_exit(RunWith(path, &ReportAfterStartUp)), testing::ExitedWithCode(0),
                "ui=yes same=1 desktop=1 frame=0\n(.|\n)*after: ui=0 platform=0 frame=0\n");
  }
}

// The frame form is on the desktop; its emulator's device is the UI HAL.
TEST(UiStartupDeathTest, ADeviceApplicationGetsTheOpenFrameFormAndTheEmulatedDeviceAsItsUIHAL) {
  std::string path = WriteTemp(Document("PPC", kDevice));
  EXPECT_EXIT(_exit(RunWith(path, &ReportAfterStartUp)), testing::ExitedWithCode(0),
              "ui=yes same=0 desktop=0 frame=1\n"
              "caption=Morvane PDA Simulator - Handheld name=_frmEmulator main=1 size=3 open=1 shown=1 "
              "onPlatform=1 emulatorElement=1\n"
              "node=B516C0CA4FAF45928E5831CB16E15037 emulator=ui-DeviceEmulator " +
                  std::string(kDevice) + " parent=1\n(.|\n)*after: ui=0 platform=0 frame=0\n");
}

// A quit posted before the user interface starts: the frame form is made
// but never shown.
void QuitBeforeUserInterface(const char* step) {
  if (std::string(step) == "UserInterface")
    RequestExit(0, true);
  ReportAfterStartUp(step);
}

TEST(UiStartupDeathTest, ADeviceApplicationStartedWithAQuitPostedMakesTheFrameFormWithoutShowingIt) {
  std::string path = WriteTemp(Document("PPC", kDevice));
  EXPECT_EXIT(_exit(RunWith(path, &QuitBeforeUserInterface)), testing::ExitedWithCode(0),
              "frame=1\ncaption=Morvane PDA Simulator - Handheld name=_frmEmulator main=1 size=3 open=0 shown=0 ");
}

TEST(UiStartupDeathTest, ADeviceThatIsMissingOrUnknownEndsStartUpWithPlatformBadAndExitCodeOne) {
  const char* const devices[] = {nullptr, "", "not a guid", "6A1B2C3D4E5F40718293A4B5C6D7E8FF"};
  for (const char* device : devices) {
    SCOPED_TRACE(device ? device : "(none)");
    std::string path = WriteTemp(Document("PPC", device));
    EXPECT_EXIT(_exit(RunWith(path, &ReportAfterStartUp)), testing::ExitedWithCode(1),
                "BOX: .*Invalid Application device specified; cannot continue.(.|\n)*"
                "after: ui=0 platform=0 frame=0\n");
  }
}

}  // namespace
