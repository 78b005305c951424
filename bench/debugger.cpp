// What the script debugger costs. A 1,000,000-iteration loop runs:
//  - through the engine's own API (the bare engine),
//  - through the runtime without a debugger (goal: at least 0.9x the bare
//    engine: nothing of the debugger exists until a link asks for it),
//  - through the runtime with the debugger agent installed and a break point
//    in a function the loop never calls (goal: at least 0.25x the run without).
// The benchmarks run in that order: the agent, once installed, stays.
#include <benchmark/benchmark.h>

#include <jsapi.h>
#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>

#include "script/DT_ScriptDebugger.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "HiveBuild.h"

namespace {

const char kLibrary[] =
    "<?xml version=\"1.0\"?><TypeInfo GUID=\"33371CD4F96C431A8258636098371276\">"
    "<Namespace Name=\"rep\"><Interface Name=\"RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"sys\"><Interface Name=\"ScriptObject\" Base=\"rep-RepositoryNode\"/></Namespace>"
    "</TypeInfo>";

const char kModule[] = "B0000000000000000000000000000001";
const char kLoop[] =
    "function never() {\n"
    "  return 1;\n"
    "}\n"
    "var s = 0; for (var i = 0; i < 1000000; i++) { s += i % 7; } s;\n";

void Setup() {
  static bool done = [] {
    InitEvents();
    SetMainThreadId();
    std::string error;
    InitTypeInfoFromTree(ReadHiveXml(kLibrary, "bench", &error));
    InitScriptEngine();
    return true;
  }();
  (void)done;
}

void RunLoop(benchmark::State& state) {
  for (auto _ : state) {
    Var result;
    GetScriptEngine()->Evaluate(String::FromUtf8(kLoop), kModule, 0, &result);
    benchmark::DoNotOptimize(result.GetInt32());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_LoopBareEngine(benchmark::State& state) {
  Setup();
  JSContext* cx = GetScriptEngine()->GetContext();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  // The same UTF-16 text the runtime compiles.
  String text = String::FromUtf8(kLoop);
  for (auto _ : state) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(kModule, 0);
    JS::SourceText<char16_t> source;
    JS::RootedValue rval(cx);
    if (!source.init(cx, text.GetWChars(), size_t(text.Length()), JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx, options, source, &rval))
      state.SkipWithError("the loop failed");
    benchmark::DoNotOptimize(rval.isInt32());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_LoopWithoutDebugger(benchmark::State& state) {
  Setup();
  if (GetScriptDebugger())
    state.SkipWithError("the debugger is already installed");
  RunLoop(state);
}

void BM_LoopWithDebuggerAndABreakPoint(benchmark::State& state) {
  Setup();
  if (!GetScriptDebugger()) {
    InstallScriptDebugger();
    GetScriptDebugger()->AddBreakPoint(String::FromUtf8(kModule), 1);
  }
  RunLoop(state);
}

}  // namespace

BENCHMARK(BM_LoopBareEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithoutDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithDebuggerAndABreakPoint)->Unit(benchmark::kMillisecond);
