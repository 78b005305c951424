// receiveBinary: a received message of 1 MiB made into the array of numbers
// that the script gets, against the engine building the same array from the
// same buffer natively.
#include <benchmark/benchmark.h>

#include <jsapi.h>
#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <vector>

#include "comm/DT_Sock_SimpleClient.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "HiveBuild.h"

namespace {

constexpr int32_t kBytes = 1 << 20;

const char kLibrary[] =
    "<?xml version=\"1.0\"?><TypeInfo GUID=\"33371CD4F96C431A8258636098371277\">"
    "<Namespace Name=\"rep\"><Interface Name=\"RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"sys\"><Interface Name=\"ScriptObject\" Base=\"rep-RepositoryNode\"/></Namespace>"
    "</TypeInfo>";

// Made once and never destroyed: the engine host shuts down at process exit.
JSContext* Engine() {
  static JSContext* cx = [] {
    InitEvents();
    SetMainThreadId();
    std::string error;
    InitTypeInfoFromTree(ReadHiveXml(kLibrary, "bench", &error));
    InitScriptEngine();
    return GetScriptEngine()->GetContext();
  }();
  return cx;
}

std::vector<uint8_t> Message() {
  std::vector<uint8_t> bytes(kBytes);
  for (int32_t i = 0; i < kBytes; ++i) bytes[size_t(i)] = uint8_t(i * 7 + 3);
  return bytes;
}

// What receiveBinary does with the message, then the conversion to the
// script's value that the binding makes of the result.
void BM_ReceiveBinaryToScript(benchmark::State& state) {
  JSContext* cx = Engine();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    Var array;
    SimpleSocketClient::BytesToArray(bytes.data(), kBytes, array);
    JS::RootedValue value(cx);
    VarToVal(cx, array, value.address());
    benchmark::DoNotOptimize(value.isObject());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// receiveBinary's own part: the array value of the message.
void BM_ReceiveBinaryValue(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    Var array;
    SimpleSocketClient::BytesToArray(bytes.data(), kBytes, array);
    benchmark::DoNotOptimize(array.GetValueCount());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The engine alone: one value per byte, then the array made of them at once.
void BM_NativeArrayFromBuffer(benchmark::State& state) {
  JSContext* cx = Engine();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    JS::RootedValueVector values(cx);
    if (!values.reserve(kBytes))
      state.SkipWithError("out of memory");
    for (int32_t i = 0; i < kBytes; ++i) values.infallibleAppend(JS::Int32Value(bytes[size_t(i)]));
    JS::RootedObject array(cx, JS::NewArrayObject(cx, JS::HandleValueArray(values)));
    benchmark::DoNotOptimize(array.get());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The engine alone, element by element, as a native fills an array it grows.
void BM_NativeArraySetElements(benchmark::State& state) {
  JSContext* cx = Engine();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    JS::RootedObject array(cx, JS::NewArrayObject(cx, 0));
    for (int32_t i = 0; i < kBytes; ++i) JS_SetElement(cx, array, uint32_t(i), int32_t(bytes[size_t(i)]));
    benchmark::DoNotOptimize(array.get());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

}  // namespace

BENCHMARK(BM_ReceiveBinaryToScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveBinaryValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeArrayFromBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeArraySetElements)->Unit(benchmark::kMillisecond);
