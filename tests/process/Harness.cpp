/*
 * Starts programs for the tests and turns how they ended and what they printed into a Result. A
 * foreground run goes through RunProgram to testshell::Run, which feeds the input and collects the
 * output. A background run forks in Spawn, with a pipe as standard input and two files as output,
 * which Out and Err read afresh on each call. Both take their environment from Environment and
 * report the same codes: the exit code, 128 plus the signal, or -1 on time-out. Once
 * Background::Wait has collected the process, m_done keeps its pid from being signalled or waited
 * for again.
 */
#include "Harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "../Shell.h"
#include "../StackDump.h"

extern char** environ;

namespace harness {

namespace {

// The pointers borrow from strings, which must outlive them and stay unchanged. execve finds the
// end of the list by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The environment of a program the tests run: the test's own, headless,
// with the entries given (NAME=value) in place of inherited ones.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  auto overridden = [&](const char* entry) {
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      // Comparing up to and including the equals sign keeps PATH=x from replacing PATHS=y.
      if (eq != std::string::npos && strncmp(entry, e.c_str(), eq + 1) == 0)
        return true;
    }
    return false;
  };
  std::vector<std::string> envp;
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e))
      envp.push_back(*e);
  }
  envp.push_back("MORVANE_DISPLAY=headless");
  envp.push_back("MORVANE_DEVICE_POLL_MS=50");  // the device wait's step, shortened
  envp.insert(envp.end(), env.begin(), env.end());
  return envp;
}

int Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          int in, int out, int err) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  // Both lists are built before the fork, so the child allocates nothing: a lock held by another
  // thread at that moment would stay locked in it.
  std::vector<std::string> envp = Environment(env);
  auto av = Pointers(argv);
  auto ev = Pointers(envp);
  pid_t pid = fork();
  if (pid == 0) {
    // The descriptors come in marked close-on-exec. The copies made by dup2 are not, so just these
    // three reach the program.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(av[0], av.data(), ev.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test program, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  return pid;
}

int Code(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

// Waits for pid up to timeoutMs; -1 on time-out.
int WaitPid(int pid, int timeoutMs) {
  int status = 0;
  return testshell::WaitChild(pid, timeoutMs / 1000.0, &status) ? Code(status) : -1;
}

// Scripts end printed lines with CR LF; the tests compare plain lines.
std::string PlainLines(std::string text) {
  // Each search starts from the front again, so CR CR LF loses both CRs. A CR without LF stays.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
    text.erase(at, 1);
  return text;
}

}  // namespace

std::string TempDir() {
  char tmpl[] = "/tmp/mrv_proc_XXXXXX";
  return mkdtemp(tmpl);
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  // The temporary stream closes at the end of this statement, so the file is complete when its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string AppXml(const std::string& name, const std::string& guid, const std::string& attributes,
                   const std::string& children, const std::string& script) {
  // CDATA lets the script hold < and & as they are, but it must not contain ]]>. The other parts
  // are inserted unescaped.
  return "<?xml version=\"1.0\"?>\n<app-Application Name=\"" + name + "\" GUID=\"" + guid +
         "\" Target=\"WIN32\" " + attributes + ">\n" + children +
         "<app-ScriptModule Name=\"Main\"><![CDATA[\n" + script + "\n]]></app-ScriptModule>\n</app-Application>\n";
}

Result RunMorvane(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env,
           int timeoutMs) {
  return RunProgram(MORVANE_LOADER, args, input, env, timeoutMs);
}

Result RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& env, int timeoutMs) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  testshell::RunOptions options;
  options.seconds = timeoutMs / 1000.0;
  options.captureError = true;
  options.input = input;  // then closed: an empty input reads as its end
  options.environment = Environment(env);
  options.onTimeOut = [](pid_t pid) { testwait::PrintStacksOf(pid, "the program outlived its bound"); };
  const testshell::ShellResult run = testshell::Run(argv, options);
  Result result;
  if (!run.started)
    result.code = 127;  // as a shell reports a program it cannot start
  else if (run.timedOut)
    result.code = -1;
  else if (run.signal)
    result.code = 128 + run.signal;
  else
    result.code = run.code;
  result.out = PlainLines(run.output);
  result.err = PlainLines(run.error);
  return result;
}

Background::Background(const std::vector<std::string>& args, const std::vector<std::string>& env)
    : Background(MORVANE_LOADER, args, env) {}

Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  std::string dir = TempDir();
  m_outPath = dir + "/out";
  m_errPath = dir + "/err";
  int fds[2];
  // Close-on-exec keeps the write end out of the children; one that held it would never see its
  // input end.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return;
  int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_pid = Spawn(program, args, env, fds[0], out, err);
  close(fds[0]);
  close(out);
  close(err);
  m_input = fds[1];
}

Background::~Background() {
  // The test for a positive pid matters: kill with -1 would signal every process the user may
  // signal.
  if (!m_done && m_pid > 0) {
    kill(m_pid, SIGKILL);
    WaitPid(m_pid, 5000);
  }
  CloseInput();
  // The folder of the captured output is the run's own: it goes with it.
  if (!m_outPath.empty()) {
    unlink(m_outPath.c_str());
    unlink(m_errPath.c_str());
    rmdir(m_outPath.substr(0, m_outPath.rfind('/')).c_str());
  }
}

void Background::Send(const std::string& text) {
  // Writing to a program that has ended then fails instead of killing the test program. The
  // setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  if (m_input >= 0)
    (void)!write(m_input, text.data(), text.size());
}

void Background::CloseInput() {
  if (m_input >= 0)
    close(m_input);
  m_input = -1;
}

// Searches everything printed since the start, so text from earlier matches at once. An ended
// program is not noticed: the wait runs to its bound.
bool Background::WaitForOutput(const std::string& text, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Out().find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Result Background::Wait(int timeoutMs) {
  if (!m_done) {
    m_result.code = WaitPid(m_pid, timeoutMs);
    if (m_result.code == -1) {
      // The stacks must be printed before the kill, while the process still has them. The code
      // stays -1.
      testwait::PrintStacksOf(m_pid, "the program outlived its bound");
      kill(m_pid, SIGKILL);
      WaitPid(m_pid, 5000);
    }
    m_done = true;
  }
  m_result.out = Out();
  m_result.err = Err();
  return m_result;
}

std::string Background::Out() const { return PlainLines(ReadFile(m_outPath)); }
std::string Background::Err() const { return PlainLines(ReadFile(m_errPath)); }

}  // namespace harness
