// Service run mode: installing and removing the application as a systemd
// unit, and running under the service manager.
//
// _service_install writes "<escaped name>.service" (Type=notify; ExecStart:
// this executable, the documents and hives of this run made absolute, the
// application's id and _runmode=service) into the system unit folder when
// run as root, else the user's ($XDG_CONFIG_HOME/systemd/user;
// MORVANE_SYSTEMD_DIR overrides both), links it into the default target's
// wants folder so that it starts automatically, and reloads the manager where
// one runs. _service_uninstall removes both again, and refuses while the
// service runs. Run mode "Service" needs the manager's INVOCATION_ID: it
// reports READY=1, runs the loop until SIGTERM sets the service stop event,
// then reports STOPPING=1.
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_Log.h"
#include "repository/DT_NodeId.h"
#include "system/DT_SysError.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/kernel/ServiceManager.h"
#include "platform/ui/Display.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char16_t kInstallManagerFunc[] = u"\"hscm = ::OpenSCManager(NULL, NULL, SC_MANAGER_CREATE_SERVICE)\"";
const char16_t kModuleFunc[] = u"\"GetModuleFileName(NULL, szPath, _MAX_PATH)\"";
const char16_t kCreateFunc[] = u"CreateService";
const char16_t kRemoveManagerFunc[] = u"\"hscm = ::OpenSCManager(NULL, NULL, SC_MANAGER_CONNECT)\"";
const char16_t kOpenFunc[] = u"OpenService";
const char16_t kQueryFunc[] = u"\"QueryServiceStatus(hsvc, &ss)\"";
const char16_t kDispatcherFunc[] = u"::StartServiceCtrlDispatcher";


const char16_t kManualStartText[] =
    u"There was an error attempting to start your application as service.\n"
    u"It is most likely that you are attempting to launch your application\n"
    u"manually instead of using the system control panel after you have installed\n"
    u"your application as a service (using the _service_install command line argument).\n\n"
    u"Alternatively, you can override your application run mode with the command\n"
    u"line arguments _runmode=console or _runmode=desktop.  If you are attempting\n"
    u"to debug your application using Morvane Studio you can set these options using\n"
    u"the debug command line setting in the Application settings dialog.\n"
    u"The application will now shutdown.  Error details below:\n\n";

std::atomic<bool> g_runningAsService{false};
std::atomic<SysEvent*> g_serviceStop{nullptr};

void OnServiceSignal(int) {
  if (SysEvent* event = g_serviceStop.load())
    event->Set();
}

std::string Utf8(const String& text) {
  StringA utf8 = text.ToUtf8();
  return std::string(utf8.GetChars(), size_t(utf8.Length()));
}

// The boxes of the service commands come before the application has shown
// anything, so its display is not open yet: opened here (as the environment
// names it), the box shows on screen over every window rather than only on
// the error stream. Under the service manager every box still goes to the
// error stream, and the box falls back to it when no display can be opened.
void ShowServiceBox(const String& text, const String& caption, uint32_t icon) {
  if (!plat::StartedByServiceManager())
    plat::OpenDisplay();
  plat::ShowMessageBox(nullptr, Utf8(text).c_str(), Utf8(caption).c_str(),
                       icon | plat::MbOk | plat::MbTopmost | plat::MbSetForeground);
}

}  // namespace

// The unit name of an application: systemd's escaping of the name.
std::string ServiceUnitName(const String& appName) {
  static const char hex[] = "0123456789abcdef";
  std::string name = Utf8(appName), out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                 (c == '.' && i > 0);
    if (c == '/') {
      out += '-';
    } else if (plain) {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + ".service";
}

// One word of ExecStart, quoted so that systemd takes it as it stands.
std::string ServiceCommandWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"')
      out += '\\';
    if (c == '%')
      out += '%';
    if (c == '$')
      out += '$';
    out += c;
  }
  return out + "\"";
}

namespace {

std::string UnitFolder(bool* system) {
  *system = getuid() == 0;
  if (const char* dir = getenv("MORVANE_SYSTEMD_DIR"))
    return dir;
  if (*system)
    return "/etc/systemd/system";
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string base = config && *config == '/' ? config : std::string(getenv("HOME") ? getenv("HOME") : "") + "/.config";
  return base + "/systemd/user";
}

std::string Absolute(const String& path) {
  std::string p = Utf8(path);
  char* real = realpath(p.c_str(), nullptr);
  if (!real)
    return p;
  std::string out = real;
  free(real);
  return out;
}

// systemctl [--user] args..., without a shell; its exit code, -1 when it
// could not run.
int Systemctl(bool system, const std::vector<std::string>& args) {
  plat::SpawnSpec spec;
  spec.program = "systemctl";
  spec.argv.push_back("systemctl");
  if (!system)
    spec.argv.push_back("--user");
  for (const std::string& a : args)
    spec.argv.push_back(a);
  plat::ChildProcess child;
  if (!child.Start(spec))
    return -1;
  child.Wait(30000);
  uint32_t code = child.ExitCode();
  if (code == plat::StillActive)
    child.Terminate(1);
  return int(code);
}

void FailWith(const char16_t* func, uint32_t code) { ReportErrorCode(func, code); }

}  // namespace

bool IsRunningAsService() { return g_runningAsService; }

bool PlatformApp::InstallService() {
  bool system = false;
  std::string folder = UnitFolder(&system);
  std::string unit = ServiceUnitName(GetAppName());
  if (!plat::MakeFolders(folder)) {
    FailWith(kInstallManagerFunc, ErrnoToSystemCode(errno));
    return false;
  }
  String exe = GetExecutablePath();
  if (exe.IsEmpty()) {
    FailWith(kModuleFunc, SYSERR_FILE_NOT_FOUND);
    return false;
  }
  std::string command = ServiceCommandWord(Utf8(exe));
  for (const char16_t* kind : {u"_file", u"_hive"}) {
    int index = 0;
    while (index < GetCommandLineTokenCount()) {
      String value = GetCommandLineArg(kind, &index);
      if (!value.IsEmpty())
        command += " " + ServiceCommandWord(Utf8(String(kind)) + "=" + Absolute(value));
    }
  }
  Ref<NodeId> node = GetNode();
  if (node)
    command += " " + ServiceCommandWord("_appid=" + Utf8(node->GetGuid().ToString()));
  command += " " + ServiceCommandWord("_runmode=service");
  std::string description = Utf8(GetAppName());
  for (char& c : description)
    if (c == '\n' || c == '\r')
      c = ' ';
  const char* target = system ? "multi-user.target" : "default.target";
  std::string text = "[Unit]\nDescription=" + description +
                     "\n\n[Service]\nType=notify\nExecStart=" + command +
                     "\n\n[Install]\nWantedBy=" + target + "\n";
  std::string path = folder + "/" + unit;
  if (int err = plat::WriteFileReplacing(path, text.data(), text.size(), 0644)) {
    FailWith(kCreateFunc, ErrnoToSystemCode(err));
    return false;
  }
  // Automatic start: the unit is wanted by the default target.
  std::string wants = folder + "/" + target + ".wants";
  if (!plat::MakeFolders(wants) || !plat::ReplaceLink(wants + "/" + unit, path)) {
    FailWith(kCreateFunc, ErrnoToSystemCode(errno));
    return false;
  }
  if (plat::ServiceManagerRunning())
    Systemctl(system, {"daemon-reload"});
  return true;
}

bool PlatformApp::UninstallService() {
  bool system = false;
  std::string folder = UnitFolder(&system);
  std::string unit = ServiceUnitName(GetAppName());
  if (access(folder.c_str(), F_OK) != 0) {
    if (errno == ENOENT)
      return true;  // nothing was ever installed
    FailWith(kRemoveManagerFunc, ErrnoToSystemCode(errno));
    return false;
  }
  if (plat::ServiceManagerRunning()) {
    int active = Systemctl(system, {"is-active", "--quiet", unit});
    if (active < 0) {
      FailWith(kQueryFunc, ErrnoToSystemCode(errno));
      return false;
    }
    // A running service stays installed, and that is a failure.
    if (active == 0) {
      FailWith(u"DeleteService", SYSERR_SERVICE_ALREADY_RUNNING);
      return false;
    }
  }
  const char* target = system ? "multi-user.target" : "default.target";
  std::string link = folder + "/" + target + ".wants/" + unit;
  if (unlink(link.c_str()) != 0 && errno != ENOENT) {
    FailWith(kOpenFunc, ErrnoToSystemCode(errno));
    return false;
  }
  std::string path = folder + "/" + unit;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    FailWith(kOpenFunc, ErrnoToSystemCode(errno));
    return false;
  }
  if (plat::ServiceManagerRunning())
    Systemctl(system, {"daemon-reload"});
  return true;
}

bool PlatformApp::RunService() {
  m_serviceStop = Ref<SysEvent>(DT_NEW SysEvent(false));
  g_serviceStop = m_serviceStop.Get();
  struct sigaction action = {}, oldTerm, oldInt;
  action.sa_handler = &OnServiceSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &oldTerm);
  sigaction(SIGINT, &action, &oldInt);
  g_runningAsService = true;
  plat::SetServiceNotificationMode(true);
  bool ok = plat::NotifyServiceManager("READY=1");
  if (!ok) {
    FailWith(kDispatcherFunc, ErrnoToSystemCode(errno));
  } else {
    WatchStopEvent(m_serviceStop.Get());
    RunLoop();
    plat::NotifyServiceManager("STOPPING=1");
    EndStopWatch();
  }
  plat::SetServiceNotificationMode(false);
  g_runningAsService = false;
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  g_serviceStop = nullptr;
  return ok;
}

bool PlatformApp::HandleServiceCommand() {
  const bool quiet = HasCommandLineSwitch(u"_service_quiet");
  const String name = GetAppName();
  String title;
  bool handled = false, ok = false;
  if (HasCommandLineSwitch(u"_service_install")) {
    title.Format(u"%s service installation", name.GetWChars());
    handled = true;
    ok = InstallService();
  } else if (HasCommandLineSwitch(u"_service_uninstall")) {
    title.Format(u"%s service uninstall", name.GetWChars());
    handled = true;
    ok = UninstallService();
  } else if (GetRunMode().EqualsNoCase(u"Service")) {
    title = name;
    if (!plat::StartedByServiceManager()) {
      String text = String(kManualStartText) + SystemMessageText(SYSERR_NO_SERVICE_CONTROLLER);
      ShowServiceBox(text, name + u" Error", plat::MbIconError);
      return false;
    }
    if (RunService())
      return false;
    handled = true;
  }
  if (!handled)
    return true;
  if (ok && !quiet) {
    String text;
    text.Format(u"%s was successful!", title.GetWChars());
    ShowServiceBox(text, title, plat::MbIconInformation);
  } else if (!ok) {
    // The failure is in the status; the run still ends normally.
    if (!quiet)
      ShowServiceBox(Status::GetErrorMessage(), title, plat::MbIconError);
  }
  return false;
}
