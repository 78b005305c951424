// Deployment, measured in one run against its baselines:
//  - a package started to "Init" and exit, against morvane running the same
//    hive file (goal: the package at least 0.8x as fast);
//  - the compiler's compression of a 10 MB hive file, against compress2 of
//    the same bytes in memory (goal: at least 0.7x);
//  - the cold start of a console application (start, "Init", exit: the whole
//    process), against python3 -c 'print(1)' (goal: at most 1.0x the time).
// The fixtures (a private install folder, runtime cache and the package) are
// made once, in a temporary folder, by running the packager as a user would.
#include "core/DT_Status.h"
#include "host/DT_Compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace {

// The paths all lie under dir, which is removed at exit. The entries of env are "NAME=value"
// strings that Run adds to the inherited environment.
struct Fixture {
  std::string dir, package, hive, document;
  std::vector<std::string> env;
};

// Starts a program, waits for it and returns its exit code; -1 means that it could not be started
// or did not exit by itself, for example when a signal ended it. The pointer arrays borrow the
// callers' strings, which outlive the call.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (char** e = environ; *e; ++e)
    envp.push_back(*e);
  // Put in front of the inherited entries, which stay in the list: a lookup that takes the first
  // match, as getenv does, then finds the fixture's value and not the user's.
  for (const std::string& e : env)
    envp.insert(envp.begin(), const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input is opened read-only (0) and output write-only (1) on /dev/null. Standard error is left
  // alone, so a child's messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  pid_t pid;
  // The p variant searches PATH for a bare name such as "python3"; a name with a slash, like the
  // package's path, is used as it is. Failure comes back as the return value, not in errno.
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a process started next reads it whole.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The first caller pays for the whole set-up, which is why the benchmarks call this before their
// timed loop. A step that fails aborts the program, so no benchmark runs on half a fixture.
const Fixture& GetFixture() {
  static Fixture f = [] {
    Fixture f;
    char tmpl[] = "/tmp/mrv_bench_deploy_XXXXXX";
    f.dir = mkdtemp(tmpl);
    // Static because the atexit handler captures nothing. It is constructed before the handler is
    // registered, so at exit the handler runs before the string is destroyed.
    static std::string removal = "rm -rf '" + f.dir + "'";
    atexit([] { (void)!system(removal.c_str()); });
    std::string bin = MORVANE_DEPLOY_BIN;
    // The quotes close before /ldr-* and /mrv-*, since the shell would not expand the patterns
    // inside them. The two targets match the MORVANE_HOME and XDG_CACHE_HOME values set below.
    std::string setup = "mkdir -p '" + f.dir + "/home/bin' && mkdir -p -m 700 '" + f.dir + "/xdg/morvane/runtime' && cp '" +
                        bin + "'/ldr-* '" + f.dir + "/home/bin/' && cp '" + bin + "'/mrv-* '" + f.dir +
                        "/xdg/morvane/runtime/'";
    if (system(setup.c_str()) != 0)
      abort();
    f.env = {"MORVANE_HOME=" + f.dir + "/home", "XDG_CACHE_HOME=" + f.dir + "/xdg",
             "MORVANE_REGISTRY_MACHINE=" + f.dir + "/machine.dat", "MORVANE_DISPLAY=headless"};
    f.document = f.dir + "/quick.xml";
    Write(f.document,
          "<?xml version=\"1.0\"?>\n<app-Application Name=\"Quick\" GUID=\"B0B00000000000000000000000000001\" "
          "Target=\"WIN32\" runMode=\"console\">\n"
          "    <app-Deployment Name=\"Pack\"/>\n"
          "    <app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() { shutdown(0); }\n]]></app-ScriptModule>\n"
          "</app-Application>\n");
    std::string builder = f.dir + "/builder.xml";
    // The builder application compiles app into out and exits with 1 if the compiler left an error
    // text, which is how a failed build reaches the check on Run below.
    Write(builder,
          "<?xml version=\"1.0\"?>\n<app-Application Name=\"Builder\" GUID=\"B0B00000000000000000000000000002\" "
          "Target=\"WIN32\" runMode=\"console\">\n<app-ScriptModule Name=\"Main\"><![CDATA[\n"
          "var c = new sys.Compiler();\n"
          "function onInit() { c.applicationPath = getCmdLineArgVal('app'); c.outputPath = getCmdLineArgVal('out');\n"
          "  c.onCompileFinished = function() { shutdown(c.errorText ? 1 : 0); }; c.start(); }\n"
          "]]></app-ScriptModule>\n</app-Application>\n");
    f.package = f.dir + "/quick";
    f.hive = f.dir + "/quick.hive";
    // The order matters: the second command extracts the hive from the package the first one has
    // just built, and || skips it when the build failed.
    if (Run({MORVANE_LOADER, "_file=" + builder, "app=" + f.document, "out=" + f.package}, f.env) != 0 ||
        Run({"python3", MORVANE_READ_PACKAGE, f.package, "--hive", f.hive}) != 0)
      abort();
    return f;
  }();
  return f;
}

void BM_PackageStartToInitAndExit(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(Run({f.package}, f.env));
}
BENCHMARK(BM_PackageStartToInitAndExit)->Unit(benchmark::kMillisecond);

void BM_MorvaneHiveStartToInitAndExit(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(Run({MORVANE_LOADER, f.hive}, f.env));
}
BENCHMARK(BM_MorvaneHiveStartToInitAndExit)->Unit(benchmark::kMillisecond);

// Starts from the XML document, where the hive benchmark above starts from the compiled form of
// the same application.
void BM_ConsoleAppColdStart(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(Run({MORVANE_LOADER, f.document}, f.env));
}
BENCHMARK(BM_ConsoleAppColdStart)->Unit(benchmark::kMillisecond);

void BM_Python3Print(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Run({"python3", "-c", "print(1)"}));
}
BENCHMARK(BM_Python3Print)->Unit(benchmark::kMillisecond);

// 10 MB of hive-like bytes: a compiled hive repeated.
const std::string& TenMegabytes() {
  static std::string bytes = [] {
    std::ifstream in(GetFixture().hive, std::ios::binary);
    std::string hive(std::istreambuf_iterator<char>(in), {});
    std::string out;
    // The size so far is appended after each copy, so the copies are not followed by the same
    // bytes: with a hive of 5,000 bytes the first is followed by "0", the second by "5001". The
    // digits also make the loop end if the hive is empty. The resize then cuts the text to exactly
    // 10,485,760 bytes.
    while (out.size() < 10 * 1024 * 1024)
      out += hive + std::to_string(out.size());
    out.resize(10 * 1024 * 1024);
    Write(GetFixture().dir + "/ten.hive", out);
    return out;
  }();
  return bytes;
}

void BM_CompilerCompressTenMegabytes(benchmark::State& state) {
  // Called for its side effect: it writes ten.hive, the file CompressFile reads. Doing it here
  // keeps that work out of the timed loop.
  TenMegabytes();
  String source = String::FromUtf8((GetFixture().dir + "/ten.hive").c_str());
  String destination = String::FromUtf8((GetFixture().dir + "/ten.z").c_str());
  for (auto _ : state) {
    if (!CompressFile(source, destination))
      state.SkipWithError("compression failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_CompilerCompressTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_Compress2TenMegabytes(benchmark::State& state) {
  const std::string& bytes = TenMegabytes();
  // compressBound gives the worst case, so the output fits even if the bytes do not shrink; the
  // one buffer serves all iterations.
  std::vector<Bytef> out(compressBound(uLong(bytes.size())));
  for (auto _ : state) {
    // Goes in as the buffer's capacity and comes out as the compressed size, so it must be set
    // anew each time; otherwise the next call would be offered only the space the last result
    // took.
    uLongf length = uLongf(out.size());
    compress2(out.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
              Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_Compress2TenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace
