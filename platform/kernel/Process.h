// Child processes: started without a shell, waited on through a pidfd.
//
// A command line in the Windows form ("prog" arg "arg with blanks") is split
// into argv by the Windows rules (SplitCommandLine). The child gets standard
// input, output and error from the descriptors given (or the parent's own)
// and no other descriptor: everything above 2 is closed in the child.
//
// Exit codes: the child's own; killed by signal N, 128 + N; still running,
// StillActive. A process ended by Terminate reports the code given to it.
#pragma once

#include "platform/kernel/Kernel.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t StillActive = 259;

// Splits a command line by the Windows rules: blanks separate arguments
// outside quotes; 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part; 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; inside quotes "" is a literal quote.
// The first argument (the program) ends at its closing quote or the first
// blank, backslashes kept.
std::vector<std::string> SplitCommandLine(const std::string& cmdLine);

// The argv of a program started with an argument text: the program as
// argv[0], exactly as given, then the arguments split by the rules above
// (the program's own rule does not apply to them).
std::vector<std::string> ProgramArgv(const std::string& program, const std::string& arguments);

// The program of a path as callers give it for a command line: quotes
// around the whole path are the command line's and go; any other quote or
// blank is part of the name.
std::string UnquoteProgramPath(const std::string& path);

// The inverse for one argument (or the tail of one) after the program: the
// text as it stands when it holds no blank, tab or quote, is not empty and
// always is false; else in quotes, each quote escaped and the backslashes
// before a quote (or before the closing one) doubled by the same rules, so
// SplitCommandLine gives the text back.
std::string QuoteCommandLineArgument(const std::string& arg, bool always = false);

// A pipe whose two ends are close-on-exec; false with errno on failure.
bool MakePipe(int fds[2]);

// A close-on-exec duplicate of fd; -1 with errno on failure.
int DuplicateFd(int fd);

// Bytes waiting in a pipe, without reading them; -1 when it cannot be asked.
int PipeBytesAvailable(int fd);

struct SpawnSpec {
  std::string program;              // looked up in PATH when it has no '/'
  std::vector<std::string> argv;    // argv[0] included
  std::string dir;                  // current folder, empty: the parent's
  int stdinFd = -1, stdoutFd = -1, stderrFd = -1;  // -1: the parent's own
  bool emptyInput = false;          // without stdinFd: input at its end from the start (/dev/null)
};

class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();  // closes the pidfd; the process runs on
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False with errno set when the program cannot be started (ENOENT for a
  // missing program, the folder's error for a bad dir).
  bool Start(const SpawnSpec& spec);
  bool Started() const { return m_pid > 0; }
  int Pid() const { return m_pid; }
  // Readable once the process has ended.
  int WaitFd() const { return m_pidfd; }
  // The exit code (StillActive while it runs); reaps the child once ended.
  // ExitCode and Terminate may be called from different threads.
  uint32_t ExitCode();
  WaitResult Wait(uint32_t ms);
  // Kills the process and records code as its exit code.
  bool Terminate(uint32_t code);
  // Forgets the process without ending it.
  void Release();

private:
  uint32_t ExitCodeLocked();
  std::mutex m_lock;
  int m_pid = -1;
  int m_pidfd = -1;
  bool m_reaped = false;
  bool m_killed = false;
  uint32_t m_killCode = 0;
  uint32_t m_exitCode = StillActive;
};

}  // namespace plat
