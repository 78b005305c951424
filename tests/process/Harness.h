// Runs application documents with the morvane program, in the foreground or
// in the background, and reads what they wrote.
#pragma once

#include <string>
#include <vector>

namespace harness {

// A fresh folder for one test.
std::string TempDir();
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text);
std::string ReadFile(const std::string& path);

// An application document: its name, GUID and extra attributes of the
// app-Application element, its child elements and the script module.
std::string AppXml(const std::string& name, const std::string& guid, const std::string& attributes,
                   const std::string& children, const std::string& script);

struct Result {
  int code = -1;  // exit code; 128 + signal when killed
  std::string out, err;
};

// Runs morvane with the arguments (and environment entries NAME=value)
// until it ends or timeoutMs passes (then it is killed).
Result RunMorvane(const std::vector<std::string>& args, const std::string& input = "",
           const std::vector<std::string>& env = {}, int timeoutMs = 20000);

// The same for another program (a deployment package, say).
Result RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                  const std::vector<std::string>& env = {}, int timeoutMs = 20000);

// A morvane process in the background: its standard input stays open until
// CloseInput; its output goes to files.
class Background {
public:
  Background(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  Background(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  int Pid() const { return m_pid; }
  void Send(const std::string& text);
  void CloseInput();
  // Waits until stdout holds text; false on time-out.
  // The bounds are for output that never comes, generous for a loaded machine.
  bool WaitForOutput(const std::string& text, int timeoutMs = 60000);
  // Waits for the end; the result, or code -1 on time-out (then killed).
  Result Wait(int timeoutMs = 60000);
  // What it wrote so far, CR LF line ends read as LF.
  std::string Out() const;
  std::string Err() const;

private:
  int m_pid = -1;
  int m_input = -1;
  std::string m_outPath, m_errPath;
  bool m_done = false;
  Result m_result;
};

}  // namespace harness
