// Whole-process start-up and shut-down: a fresh process that starts the
// runtime on the sample application, handles "Init" (by requesting the exit)
// and shuts down, against a process that does nothing (/bin/true) and against
// a process that starts the bare script engine and runs an empty script.
//
// The benchmark program runs itself as the child: "bench_startup --child <doc>"
// runs the runtime and exits with its exit code; "bench_startup --engine"
// starts and ends the bare engine.
#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string g_self;

// __FILE__ is relative to the build folder, which holds bench/bench_startup.
std::string SampleDocument() {
  std::string here = __FILE__;
  if (here[0] != '/')
    here = g_self.substr(0, g_self.rfind('/')) + "/../" + here;
  return here.substr(0, here.rfind('/')) + "/../examples/tally/tally.xml";
}

// Starts the program and waits for it; answers its exit status.
int RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ProcessTrue(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(RunProcess({"/bin/true"}));
}
BENCHMARK(BM_ProcessTrue)->Unit(benchmark::kMillisecond);

void BM_SampleStartInitShutdown(benchmark::State& state) {
  const std::string doc = SampleDocument();
  for (auto _ : state) {
    if (RunProcess({g_self, "--child", doc}) != 0) {
      state.SkipWithError("the sample did not start and end cleanly");
      break;
    }
  }
}
BENCHMARK(BM_SampleStartInitShutdown)->Unit(benchmark::kMillisecond);

void BM_BareEngineEmptyScript(benchmark::State& state) {
  for (auto _ : state) {
    if (RunProcess({g_self, "--engine"}) != 0) {
      state.SkipWithError("the bare engine did not start and end cleanly");
      break;
    }
  }
}
BENCHMARK(BM_BareEngineEmptyScript)->Unit(benchmark::kMillisecond);

// The engine alone: the events, the repository and type information it needs,
// one empty script, then down again.
int RunBareEngine() {
  InitEvents();
  SetMainThreadId();
  Repository::Init();
  RegisterHiveStores(nullptr, 0);
  bool ok = InitTypeInfo() && InitScriptEngine() && GetScriptEngine()->Evaluate(u"", "empty", 1, nullptr);
  TermScriptEngine();
  TermTypeInfo();
  Repository::Term();
  TermEvents();
  fflush(nullptr);
  _exit(ok ? 0 : 1);
}

struct ExitAtInit : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override { RequestExit(0, true); }
};

int RunChild(const char* document) {
  static ExitAtInit handler;
  RegisterNativeEventHandler(nullptr, nullptr, u"Init", &handler);
  std::string file = std::string("_file=") + document;
  const char* argv[] = {"bench_startup", file.c_str()};
  SetCommandLineArguments(2, argv);
  Entrypoint(nullptr, nullptr, false, nullptr);
  int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--child") == 0)
    return RunChild(argv[2]);
  if (argc == 2 && strcmp(argv[1], "--engine") == 0)
    return RunBareEngine();
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  g_self = n > 0 ? std::string(path, size_t(n)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
