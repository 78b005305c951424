// sys-Process over the platform's child processes and the device library.
#include "host/DT_Process.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_HostSteps.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysError.h"
#include "types/DT_Macro.h"
#include "values/DT_Var.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// These texts only label the failed call in an error report; nothing here parses or runs them.
const char16_t kPipeOutFunc[] = u"CreatePipe(&hOutputRead,&m_hSTDOUT_Write, &sa, 0)";
const char16_t kPipeInFunc[] = u"CreatePipe(&m_hSTDIN_Read, &hInputWrite, &sa, 0)";
const char16_t kDupErrFunc[] =
    u"DuplicateHandle(GetCurrentProcess(),m_hSTDOUT_Write, GetCurrentProcess(), &m_hSTDERR_Write,0, TRUE, "
    u"DUPLICATE_SAME_ACCESS)";
const char16_t kDeviceCreateFunc[] =
    u"DTLB_CeCreateProcess(DT_T2CW((String)path), DT_T2CW(strCmdLine), NULL, NULL, fInherit, 0, NULL, NULL, NULL, "
    u"&m_pi)";
const char16_t kCreateFunc[] =
    u"CreateProcess((String)path, strCmdLine, NULL, NULL, fInherit, m_fCaptureOutput ? CREATE_NO_WINDOW : 0, NULL, "
    u"pszRunDir, &si, &m_pi)";

// Resetting the variable makes a second call harmless, which the error paths and Stop rely on. A
// copy of the number held in another variable is not reset.
void CloseFd(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

std::string Utf8(const String& text) {
  StringA utf8 = text.ToUtf8();
  return std::string(utf8.GetChars(), size_t(utf8.Length()));
}

// How many bytes at the end of data begin a UTF-8 sequence that the next
// read completes.
size_t IncompleteTail(const std::string& data) {
  size_t n = data.size();
  // An unfinished sequence has at most three bytes. Data ending in E2 82 meets the lead byte at
  // back = 2, and its length 3 exceeds 2, so 2 bytes are held. With E2 82 AC the lead is at back =
  // 3 and nothing is held.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(data[n - back]);
    if ((c & 0xC0) == 0x80)
      continue;  // a continuation byte: look further back
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// --- Watcher and pump ------------------------------------------------------------

void ProcessWatcher::Run(Ref<SysEvent> stopEvent) {
  Process* p = m_owner;
  p->FireEvent(u"ProcessStarted", Var());
  // A device program is not waited for: its terminated event follows the started event at once,
  // with the exit code 0 that Start stored.
  if (!p->m_deviceCE) {
    struct pollfd fds[2] = {{stopEvent->GetHandle(), POLLIN, 0}, {p->m_child.WaitFd(), POLLIN, 0}};
    int r;
    do {
      // Without the retry, a signal that interrupts poll would be taken for the end of the
      // process.
      r = poll(fds, 2, -1);
    } while (r < 0 && errno == EINTR);
    p->m_exitCode = p->m_child.ExitCode();
    // Output written before the end reaches the script before the end does.
    if (p->m_exitCode != plat::StillActive && p->m_pump)
      p->m_pump->Wait(2000);
  }
  Var args;
  args[u"ReturnCode"].SetInt32(int32_t(p->m_exitCode.load()));
  p->FireEvent(u"ProcessTerminated", args);
}

// Drains the pipe without blocking, by asking for no more than the bytes already counted. True
// means the caller should poll again, false that the pipe ended or failed. Undecoded bytes stay in
// pending for the next call.
bool ProcessPump::PumpOutput(std::string& pending) {
  for (;;) {
    int available = plat::PipeBytesAvailable(m_fd);
    if (available < 0)
      return false;
    if (available == 0) {
      // Nothing waiting: either more will come, or the writers are gone.
      struct pollfd p = {m_fd, POLLIN, 0};
      // The bytes are counted a second time because a writer may write and close between the first
      // count and this poll. Its last output would otherwise be lost.
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && plat::PipeBytesAvailable(m_fd) == 0)
        return false;
      return true;
    }
    std::string chunk(size_t(available), '\0');
    ssize_t n = read(m_fd, chunk.data(), chunk.size());
    // A read of 0 is the end of the pipe. Only an interrupted read counts as still open.
    if (n <= 0)
      return n < 0 && errno == EINTR;
    pending.append(chunk.data(), size_t(n));
    // Cutting a character in two would garble both events. With "ab" followed by E2 82, "ab" is
    // fired and two bytes wait; if only those two bytes are pending, no event is fired.
    size_t hold = IncompleteTail(pending);
    if (pending.size() > hold) {
      Var args;
      args[u"Text"].SetStringW(String::FromUtf8(pending.data(), int(pending.size() - hold)));
      m_owner->FireEvent(u"ProcessOutput", args);
      pending.erase(0, pending.size() - hold);
    }
  }
}

void ProcessPump::Run(Ref<SysEvent> stopEvent) {
  std::string pending;
  bool open = true;
  while (open) {
    struct pollfd fds[2] = {{stopEvent->GetHandle(), POLLIN, 0}, {m_fd, POLLIN, 0}};
    int r = poll(fds, 2, 200);
    if (r < 0 && errno == EINTR)
      continue;
    // A failed poll counts as a stop request. Either way the pipe is drained once more before the
    // loop ends, so output already written is still delivered.
    bool stop = r < 0 || (fds[0].revents & POLLIN);
    open = PumpOutput(pending);
    if (stop)
      break;
  }
  // No further read can complete these bytes, so they are fired as they are rather than dropped.
  if (!pending.empty()) {
    Var args;
    args[u"Text"].SetStringW(String::FromUtf8(pending.data(), int(pending.size())));
    m_owner->FireEvent(u"ProcessOutput", args);
  }
}

// --- Process ------------------------------------------------------------------------

Process::Process() = default;

// The worker threads hold a plain pointer to this object, so they have to be stopped before its
// members go.
Process::~Process() { Stop(0); }

// A device program never counts as running, so Stop neither waits for it nor kills it.
bool Process::IsRunning() {
  if (m_deviceCE)
    return false;
  return m_child.Started() && m_child.ExitCode() == plat::StillActive;
}

// Can be used alone to end the output events while the process and its watcher go on. The read end
// stays open until ClosePipes.
void Process::StopOutputPump() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_pump) {
    m_pump->Stop(5000);
    m_pump = nullptr;
  }
}

void Process::ClosePipes() {
  CloseFd(m_stdoutRead);
  CloseFd(m_stdinWrite);
  CloseFd(m_stdinRead);
}

void Process::Stop(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The process is ended before the watcher is stopped, so that the watcher
  // reports how it ended (1 when it had to be killed), not "still active".
  if (IsRunning() && m_child.Wait(ms) != plat::WaitSignalled)
    m_child.Terminate(1);
  // The watcher goes before the pump because it may be waiting on m_pump. It also polls the
  // child's descriptor, so the child is released only at the end.
  if (m_watcher) {
    m_watcher->Stop(5000);
    m_watcher = nullptr;
  }
  StopOutputPump();
  // The pump reads through its own copy of the descriptor number, so the pipe is closed only after
  // the pump has been stopped.
  ClosePipes();
  // Only the handle is closed; no call is made to end the program on the device.
  if (m_deviceProcess >= 0) {
    if (auto close = RAPI_CALL(CeCloseHandle))
      close(m_deviceProcess);
    Status::ClearError(true);
    m_deviceProcess = -1;
  }
  m_child.Release();
}

// Nothing here waits for the child or terminates it. The pipe descriptors stay in their members
// until the next Stop, which Start and the destructor also run.
void Process::Detach() {
  if (m_pump) {
    m_pump->Stop(5000);
    m_pump = nullptr;
  }
  if (m_watcher) {
    m_watcher->Stop(5000);
    m_watcher = nullptr;
  }
  m_child.Release();
  m_deviceProcess = -1;
}

bool Process::Start(const String& path, const String& cmdLine, const String& dir, bool deviceCE) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A process still running from an earlier start is killed without any waiting time, and its
  // threads and pipes are cleared before the members are reused.
  Stop(0);
  Status::ClearError(true);
  String quoted = path;
  // Adds only the quotes that are missing: a b.exe becomes "a b.exe", and an empty path becomes a
  // pair of quotes. The joined line serves the debug trace and the device call; a local start uses
  // path and cmdLine separately.
  if (quoted.IsEmpty() || quoted.GetAt(0) != u'"')
    quoted = String(u"\"") + quoted;
  if (quoted.Length() < 2 || quoted.GetAt(quoted.Length() - 1) != u'"')
    quoted += u"\"";
  String commandLine = quoted + u" " + cmdLine;
  DebugStream().PrintLine(commandLine.GetWChars());
  m_deviceCE = deviceCE;

  int outFds[2] = {-1, -1}, inFds[2] = {-1, -1}, errFd = -1;
  if (m_captureOutput) {
    if (!plat::MakePipe(outFds)) {
      ReportLastError(kPipeOutFunc, deviceCE);
      return false;
    }
    // The read end belongs to the object from here, so after a later failure the next Stop closes
    // it. The write ends stay local and must be closed on each way out.
    m_stdoutRead = outFds[0];
    if (!plat::MakePipe(inFds)) {
      CloseFd(outFds[1]);
      ReportLastError(kPipeInFunc, deviceCE);
      return false;
    }
    m_stdinRead = inFds[0];
    m_stdinWrite = inFds[1];
    // Standard error shares the output pipe, so both streams arrive mixed in "ProcessOutput". The
    // pipe ends only when both write descriptors are closed.
    errFd = plat::DuplicateFd(outFds[1]);
    if (errFd < 0) {
      CloseFd(outFds[1]);
      ReportLastError(kDupErrFunc, deviceCE);
      return false;
    }
  }

  if (deviceCE) {
    // The local pipe is not passed to the device program. With its write ends closed, a pump
    // started below finds the end of the pipe at once and fires nothing.
    CloseFd(outFds[1]);
    CloseFd(errFd);
    RapiConnect(nullptr, true);
    if (!Status::IsOK())
      return false;
    auto create = RAPI_CALL(CeCreateProcess);
    RAPI_PROCESS_INFORMATION info{};
    String program = path;
    // Each quote becomes a blank and the outer blanks are trimmed, so the program name is passed
    // bare while commandLine keeps its quotes.
    program.ReplaceChar(u'"', u' ');
    program.Trim();
    if (!create || !create(program.GetWChars(), commandLine.GetWChars(), nullptr, nullptr, m_captureOutput ? 1 : 0,
                           0, nullptr, nullptr, nullptr, &info)) {
      // When the failed call left no error to report, file-not-found is set instead, so that the
      // caller does not see false with a clean status.
      if (create && !ReportLastError(kDeviceCreateFunc, true) && Status::IsOK())
        ReportErrorCode(kDeviceCreateFunc, SYSERR_FILE_NOT_FOUND);
      return false;
    }
    m_deviceProcess = info.hProcess;
  } else {
    // The program is the path itself (quotes and blanks in it are part of
    // its name), the arguments are split from cmdLine alone.
    plat::SpawnSpec spec;
    spec.program = plat::UnquoteProgramPath(Utf8(path));
    spec.argv = plat::ProgramArgv(spec.program, Utf8(cmdLine));
    String runDir = dir;
    runDir.ReplaceChar(u'\\', u'/');
    spec.dir = Utf8(runDir);
    spec.stdinFd = inFds[0];
    spec.emptyInput = m_emptyInput;
    spec.stdoutFd = outFds[1];
    spec.stderrFd = errFd;
    bool started = m_child.Start(spec);
    // The closes below can change errno, so the reason for a failed start is saved here and put
    // back before it is reported.
    int err = errno;
    // The child holds its own copies; the parent's write ends must go for
    // the output pipe to end when the child does.
    CloseFd(outFds[1]);
    CloseFd(errFd);
    CloseFd(m_stdinRead);
    if (!started) {
      errno = err;
      ReportLastError(kCreateFunc);
      return false;
    }
  }
  // Reset before the watcher starts, since a later reset could overwrite the code of a process
  // that ends quickly. Until the watcher stores a result, the exit code reads 0.
  m_exitCode = 0;
  // The pump first: the watcher waits for it once the process has ended.
  if (m_captureOutput) {
    m_pump = Ref<ProcessPump>(DT_NEW ProcessPump(this, m_stdoutRead));
    m_pump->Start();
  }
  m_watcher = Ref<ProcessWatcher>(DT_NEW ProcessWatcher(this));
  m_watcher->Start();
  return Status::IsOK();
}

// --- Script members -----------------------------------------------------------------

namespace {

// The pointer arrives as an Object, so it is cast back to that type first; going straight from
// void* to Process would skip any base-class offset.
Process* Self(void* self) { return static_cast<Process*>(static_cast<Object*>(self)); }

// A named argument the script gave (absent ones are left Uninit).
const Var* Given(Var& args, const char16_t* name) {
  // The result points into args and is valid only as long as that array is left unchanged.
  if (!args.IsArray() || !args.HasElement(name))
    return nullptr;
  const Var& v = args.ElementByNameChecked(name);
  return v.GetType() == VarTypeUninit ? nullptr : &v;
}

Object* ProcessCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Process(); }

bool ProcessInit(void* self, AttributeSet* attributes, NodeId*) {
  if (attributes) {
    Self(self)->m_captureOutput = attributes->GetBool(u"captureOutput", false);
    Self(self)->m_deviceCE = attributes->GetBool(u"deviceCE", false);
  }
  return true;
}

// Arguments given here overwrite the properties and stay for later starts; omitted ones keep the
// property's value. Start's result is not passed to the script, so a failure shows only in the
// status.
void StartM(void* self, Var& named, Var&, Var&) {
  Process* p = Self(self);
  if (const Var* v = Given(named, u"captureOutput"))
    p->m_captureOutput = v->GetBool();
  if (const Var* v = Given(named, u"path"))
    p->m_path = v->GetStringW();
  if (const Var* v = Given(named, u"cmdLine"))
    p->m_cmdLine = v->GetStringW();
  if (const Var* v = Given(named, u"deviceCE"))
    p->m_deviceCE = v->GetBool();
  if (const Var* v = Given(named, u"dir"))
    p->m_dir = v->GetStringW();
  String dir = p->m_dir;
  // The default directory is worked out for this call alone and not stored, so the dir property
  // still reads empty.
  if (dir.IsEmpty()) {
    MacroContext context;
    // The context holds only a plain pointer, so this reference keeps the node alive during the
    // expansion.
    Ref<NodeId> node = p->GetNode();
    context.scope = node.Get();
    dir = MacroExpander().Expand(u"{w4.appdir}", &context);
  }
  p->Start(p->m_path, p->m_cmdLine, dir, p->m_deviceCE);
}

void StopM(void* self, Var& named, Var&, Var&) {
  const Var* timeout = Given(named, u"timeout");
  // Without a timeout the wait is 0, so a local process that is still running is killed at once.
  Self(self)->Stop(timeout ? timeout->GetUInt32() : 0);
}
void DetachM(void* self, Var&, Var&, Var&) { Self(self)->Detach(); }

void GetPath(void* self, Var& out) { out.SetStringW(Self(self)->m_path); }
// A new path is only stored and takes effect at the next start; the same holds for cmdLine and
// dir.
void PutPath(void* self, const Var& in) { Self(self)->m_path = in.GetStringW(); }
void GetCmdLine(void* self, Var& out) { out.SetStringW(Self(self)->m_cmdLine); }
void PutCmdLine(void* self, const Var& in) { Self(self)->m_cmdLine = in.GetStringW(); }
void GetDir(void* self, Var& out) { out.SetStringW(Self(self)->m_dir); }
void PutDir(void* self, const Var& in) { Self(self)->m_dir = in.GetStringW(); }
void GetDeviceCE(void* self, Var& out) { out.SetBool(Self(self)->m_deviceCE); }
void PutDeviceCE(void* self, const Var& in) { Self(self)->m_deviceCE = in.GetBool(); }
void GetCapture(void* self, Var& out) { out.SetBool(Self(self)->m_captureOutput); }
void PutCapture(void* self, const Var& in) { Self(self)->m_captureOutput = in.GetBool(); }
void GetIsRunning(void* self, Var& out) { out.SetBool(Self(self)->IsRunning()); }
void GetExitCodeP(void* self, Var& out) { out.SetInt32(Self(self)->GetExitCode()); }

}  // namespace

// A property is registered as its name plus "-~get" or "-~put". isRunning and exitCode have no put
// entry, as their values come from the process.
DT_NATIVE_BEGIN(SysProcess)
  DT_NATIVE(u"sys-Process", u"~ctor", ProcessCtor);
  DT_NATIVE(u"sys-Process", u"~init", ProcessInit);
  DT_NATIVE(u"sys-Process", u"start", StartM);
  DT_NATIVE(u"sys-Process", u"stop", StopM);
  DT_NATIVE(u"sys-Process", u"detach", DetachM);
  DT_NATIVE(u"sys-Process", u"path-~get", GetPath);
  DT_NATIVE(u"sys-Process", u"path-~put", PutPath);
  DT_NATIVE(u"sys-Process", u"cmdLine-~get", GetCmdLine);
  DT_NATIVE(u"sys-Process", u"cmdLine-~put", PutCmdLine);
  DT_NATIVE(u"sys-Process", u"dir-~get", GetDir);
  DT_NATIVE(u"sys-Process", u"dir-~put", PutDir);
  DT_NATIVE(u"sys-Process", u"deviceCE-~get", GetDeviceCE);
  DT_NATIVE(u"sys-Process", u"deviceCE-~put", PutDeviceCE);
  DT_NATIVE(u"sys-Process", u"captureOutput-~get", GetCapture);
  DT_NATIVE(u"sys-Process", u"captureOutput-~put", PutCapture);
  DT_NATIVE(u"sys-Process", u"isRunning-~get", GetIsRunning);
  DT_NATIVE(u"sys-Process", u"exitCode-~get", GetExitCodeP);
DT_NATIVE_END(SysProcess)

// The device connection ends with the runtime, before values do.
DT_SHUTDOWN_STEP(Device, "RapiTerm", &RapiTerm);
