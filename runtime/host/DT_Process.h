// sys-Process: starts a program on this machine or on the connected device,
// optionally captures its standard output and error, and reports its start,
// its output and its end as events ("ProcessStarted", "ProcessOutput" {Text},
// "ProcessTerminated" {ReturnCode}) fired from worker threads and delivered
// on the main thread.
//
// States: idle (no process) -> Start -> running (a watcher, and with capture
// an output pump) -> the process ends: "ProcessTerminated"; the process stays
// held until Stop, Start or destruction. Detach -> idle while the process runs
// on. Stop -> idle; a process that did not end in the time given is killed and
// reports exit code 1.
//
// The lock serialises Start, Stop and StopOutputPump (re-entrant: Stop runs
// inside Start). The watcher and the pump touch only the child, the output
// pipe, the exit code and the event part.
#pragma once

#include "script/DT_ScriptObject.h"
#include "system/DT_Thread.h"

#include "platform/kernel/Process.h"

#include <atomic>
#include <mutex>

class Process;

class ProcessWatcher : public Thread {
  DT_OBJECT(ProcessWatcher, Thread)
public:
  explicit ProcessWatcher(Process* owner) : m_owner(owner) {}
protected:
  void Run(Ref<SysEvent> stopEvent) override;
private:
  Process* m_owner;
};

class ProcessPump : public Thread {
  DT_OBJECT(ProcessPump, Thread)
public:
  ProcessPump(Process* owner, int fd) : m_owner(owner), m_fd(fd) {}
protected:
  void Run(Ref<SysEvent> stopEvent) override;
private:
  // Reads what the pipe holds and fires it; false at the end of the pipe.
  bool PumpOutput(std::string& pending);
  Process* m_owner;
  int m_fd;
};

class Process : public ScriptObject {
  DT_OBJECT(Process, ScriptObject)
  DT_SCRIPT_TYPE("sys-Process", ScriptObject)

public:
  Process();
  ~Process() override;

  bool Start(const String& path, const String& cmdLine, const String& dir, bool deviceCE);
  void Stop(uint32_t ms);
  void Detach();
  bool IsRunning();
  void StopOutputPump();

  String m_path, m_dir, m_cmdLine;
  bool m_captureOutput = false;
  // Without captured output: the program's standard input is at its end from
  // the start instead of being this process's own.
  bool m_emptyInput = false;
  bool m_deviceCE = false;
  int32_t GetExitCode() const { return int32_t(m_exitCode.load()); }

private:
  friend class ProcessWatcher;
  friend class ProcessPump;
  void ClosePipes();

  std::recursive_mutex m_lock;
  Ref<ProcessWatcher> m_watcher;
  Ref<ProcessPump> m_pump;
  plat::ChildProcess m_child;
  intptr_t m_deviceProcess = -1;
  std::atomic<uint32_t> m_exitCode{0};
  int m_stdoutRead = -1, m_stdinWrite = -1, m_stdinRead = -1;
};
