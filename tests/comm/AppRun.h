// Running the morvane program and the Python peer as child processes, with
// their output captured, for the socket tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace commtest {

struct Child {
  int pid = -1;
  int out = -1;  // standard output and error together
  std::string early;  // what was read before Finish
};
// Reads the child's output until a line "ready" (at most seconds).
bool WaitReady(Child& child, int seconds = 60);
// Reads the child's output (into early) until the text shows at or after
// *from (at most seconds), and moves *from past it.
bool WaitOutput(Child& child, const std::string& text, size_t* from, int seconds = 60);

// Starts the program with the arguments (no shell).
Child Spawn(const std::vector<std::string>& argv);
// Waits at most seconds for the child (then kills it); its exit code (-1 when
// killed) and everything it wrote.
int Finish(Child& child, std::string* output, int seconds = 180);

// A loopback port nobody uses at the moment, for TCP and UDP.
int FreePort(bool udp);

// Runs an application document of tests/comm/apps with the arguments.
struct AppResult {
  int code = -1;
  std::string output;
  std::vector<std::string> lines;  // output lines, without "PATH " lines
  std::vector<std::string> paths;  // what "PATH " lines named
};
Child StartApp(const std::string& document, const std::vector<std::string>& args);
AppResult FinishApp(Child& child, int seconds = 180);
AppResult RunApp(const std::string& document, const std::vector<std::string>& args, int seconds = 180);

// Starts the peer; a listening peer is waited for until it listens.
Child StartPeer(const std::string& role, int port, const std::string& scenario, const std::string& extra = "");

// On the main thread: delivers queued events until done() holds (false after
// 10 s).
bool PumpEventsUntil(const std::function<bool()>& done);

std::string ReadFile(const std::string& path);
// The lines, each followed by a line feed (for comparisons that show a diff).
std::string JoinLines(const std::vector<std::string>& lines);
std::string Pattern(size_t n, int seed);
std::string MakeTempDir();
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace commtest
