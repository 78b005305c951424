// Script binding costs: a native property getter reached through the type
// information against a bare engine native doing the same work, and the
// conversion of a 10,000-element array value to a script value and back.
#include <benchmark/benchmark.h>

#include <jsapi.h>
#include <js/PropertyAndElement.h>

#include <vector>

#include "repository/DT_NativeMember.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptValue.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "HiveBuild.h"

namespace {

class BenchCounter : public ScriptObject {
  DT_OBJECT(BenchCounter, ScriptObject)
  DT_SCRIPT_TYPE("bench-Counter", ScriptObject)

public:
  int32_t value = 3;
};

void Counter_GetValue(void* self, Var& out) { out.SetInt32(static_cast<BenchCounter*>(self)->value); }

BenchCounter g_bare;  // the object the bare native reads

bool BareGetter(JSContext*, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setInt32(g_bare.value);
  return true;
}

const char kLibrary[] =
    "<?xml version=\"1.0\"?><TypeInfo GUID=\"33371CD4F96C431A8258636098371276\">"
    "<Namespace Name=\"rep\"><Interface Name=\"RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"sys\"><Interface Name=\"ScriptObject\" Base=\"rep-RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"bench\"><Interface Name=\"Counter\" Base=\"sys-ScriptObject\">"
    "<Property Name=\"value\" Type=\"Int32\" ReadOnly=\"1\"/></Interface></Namespace></TypeInfo>";

struct Engine {
  Engine() {
    InitEvents();
    SetMainThreadId();
    std::string error;
    InitTypeInfoFromTree(ReadHiveXml(kLibrary, "bench", &error));
    InitScriptEngine();
    counter = DT_NEW BenchCounter();
    Var value;
    value.SetObject(counter.Get());
    SetScriptGlobal(u"c", value);
    JSContext* cx = GetScriptEngine()->GetContext();
    JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
    JSAutoRealm ar(cx, global);
    JS::RootedObject bare(cx, JS_NewPlainObject(cx));
    JS_DefineProperty(cx, bare, "value", BareGetter, nullptr, JSPROP_ENUMERATE);
    JS_DefineProperty(cx, global, "bare", bare, JSPROP_ENUMERATE);
  }
  Ref<BenchCounter> counter;
};

// Made once and never destroyed: the engine host shuts down at process exit
// on its own, and the bench's objects must not outlive it.
Engine& GetEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

constexpr int kReads = 100000;

void RunReads(benchmark::State& state, const char* script) {
  GetEngine();
  for (auto _ : state) {
    Var result;
    GetScriptEngine()->Evaluate(String(script), "bench", 1, &result);
    benchmark::DoNotOptimize(result.GetInt32());
  }
  state.SetItemsProcessed(state.iterations() * kReads);
}

void BM_NativeGetterThroughBinding(benchmark::State& state) {
  RunReads(state, "var s = 0; for (var i = 0; i < 100000; i++) s += c.value; s");
}

void BM_BareEngineGetter(benchmark::State& state) {
  RunReads(state, "var s = 0; for (var i = 0; i < 100000; i++) s += bare.value; s");
}

void BM_ArrayToScriptAndBack(benchmark::State& state) {
  GetEngine();
  Var array;
  array.Coerce(VarTypeArray);
  Ref<VarArray> block = array.AsArray();
  block->Reserve(10000);
  for (int i = 0; i < 10000; ++i) block->Append(String()).SetInt32(i);
  for (auto _ : state) {
    Var back;
    ScriptValueRoundTrip(array, back);
    benchmark::DoNotOptimize(back.GetValueCount());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

// Binding many objects without a name under one parent: each takes the
// first free "__unnamed<n>" of the parent. Per sibling the time should stay
// flat as the count grows (it grew with the count when every n from 1 was
// tried).
void BM_UnnamedSiblings(benchmark::State& state) {
  GetEngine();
  JSObject* global = GetScriptEngine()->GetGlobal();
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ref<BenchCounter> parent = DT_NEW BenchCounter();
    parent->InitScript(global, nullptr, String(u"unnamedParent"), InitNewObject | InitNamed);
    std::vector<Ref<BenchCounter>> children(count);
    for (auto& child : children) child = DT_NEW BenchCounter();
    state.ResumeTiming();
    for (auto& child : children) child->InitScript(parent->GetEngineObject(), nullptr, String(), InitNewObject | InitNamed);
    state.PauseTiming();
    for (auto& child : children) child->ReleaseScriptObject(false);
    parent->ReleaseScriptObject(true);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

DT_NATIVE_BEGIN(BenchCounter)
  DT_NATIVE(u"bench-Counter", u"value-~get", Counter_GetValue);
DT_NATIVE_END(BenchCounter)

BENCHMARK(BM_NativeGetterThroughBinding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEngineGetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayToScriptAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnnamedSiblings)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
