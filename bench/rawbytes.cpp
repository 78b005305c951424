// receiveBinary: a received message of 1 MiB made into the array of numbers
// that the script gets, against the engine building the same array from the
// same buffer natively (all at once, and element by element), and against
// the same array made the general way, as a Var array of numbers.
#include <benchmark/benchmark.h>

#include <jsapi.h>
#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <vector>

#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptValue.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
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

// What receiveBinary does with the message it takes from the queue (it
// hands the message's buffer to SetScriptByteArray), then the conversion to
// the script's value that the binding makes of the result.
void BM_ReceiveBinaryToScript(benchmark::State& state) {
  JSContext* cx = Engine();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    Ref<Buffer> message = DT_NEW Buffer(0);
    message->Write(0, bytes.data(), kBytes);
    Var array;
    SetScriptByteArray(array, message);
    JS::RootedValue value(cx);
    VarToVal(cx, array, value.address());
    benchmark::DoNotOptimize(value.isObject());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The same array as a Var array of numbers, the form other natives give
// arrays in, made and converted.
void BM_VarArrayToScript(benchmark::State& state) {
  JSContext* cx = Engine();
  JS::RootedObject global(cx, GetScriptEngine()->GetGlobal());
  JSAutoRealm ar(cx, global);
  const std::vector<uint8_t> bytes = Message();
  for (auto _ : state) {
    Var array;
    array.Coerce(VarTypeArray);
    Ref<VarArray> block = array.AsArray();
    block->Reserve(kBytes);
    for (int32_t i = 0; i < kBytes; ++i) block->Append().SetInt32(bytes[size_t(i)]);
    JS::RootedValue value(cx);
    VarToVal(cx, array, value.address());
    benchmark::DoNotOptimize(value.isObject());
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
BENCHMARK(BM_VarArrayToScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeArrayFromBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeArraySetElements)->Unit(benchmark::kMillisecond);
