// Native library calls from a script against a registered native member
// doing the same work: int add(int, int), and a 24-byte structure passed by
// reference and read back, against a native member that fills the same
// structure as a script object. The goal is at least half the native
// member's speed. Most of what invoke costs beyond a plain sum is making its
// answer's two script objects; BM_NativeMemberAddAnswer answers the same
// shape from a native member for comparison.
#include <benchmark/benchmark.h>

#include "core/DT_Status.h"
#include "host/DT_WinCall.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptValue.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "HiveBuild.h"

namespace {

// Each benchmark evaluates a script that loops over one call and sums what comes back, reaching
// the work either through a WinCall object or through a BenchAdder. The first Run builds the
// single Engine, which loads the type library text, starts the script engine, adds the application
// document and publishes the globals nativeAdd, nativeFill and adder that the scripts use. That
// setup happens before the timed loop. The Adder_ functions become members of bench-Adder through
// the registration table at the end, and find their arguments by name.
class BenchAdder : public ScriptObject {
  DT_OBJECT(BenchAdder, ScriptObject)
  DT_SCRIPT_TYPE("bench-Adder", ScriptObject)
};

// Both names must match the Arg names in kLibrary, and 0 is the fallback passed for each. The sum
// is a plain int32 addition without an overflow check; the scripts go no higher than 9999 + 1.
void Adder_Add(void*, Var& named, Var&, Var& result) {
  result.SetInt32(named.GetElementInt32(u"a", 0) + named.GetElementInt32(u"b", 0));
}

// The same sum answered in invoke's shape, {result, args}: shows how much of
// invoke's time is making that answer's script objects.
void Adder_AddAnswer(void*, Var& named, Var&, Var& result) {
  int32_t a = named.GetElementInt32(u"a", 0), b = named.GetElementInt32(u"b", 0);
  // The result has to be an object before AsArray can hand out its elements. For a = 5 and b = 1
  // the finished answer is {result: 6, args: {a: 5, b: 1}}.
  result.Coerce(VarTypeJSObj);
  Ref<VarArray> answer = result.AsArray();
  answer->Append(u"result").SetInt32(a + b);
  // Append gives back a reference to the new element, so args is turned into an object in place,
  // inside the answer.
  Var& args = answer->Append(u"args");
  args.Coerce(VarTypeJSObj);
  args.AsArray()->Append(u"a").SetInt32(a);
  args.AsArray()->Append(u"b").SetInt32(b);
}

// What the library's nc_fill_s24 does, on a script object.
void Adder_Fill(void*, Var& named, Var&, Var& result) {
  Var s = named.ElementByName(u"s");
  // When s is no object, in stays null and get yields an empty Var for every field instead of
  // following a null reference.
  Ref<VarArray> in = s.IsArray() ? s.AsArray() : Ref<VarArray>();
  auto get = [&](const char16_t* name) {
    int32_t i = in ? in->FindName(name) : -1;
    return i >= 0 ? in->GetValue(i) : Var();
  };
  // The answer is a new object and s is left unchanged. Given {x: 5, y: 2, n: 3, tag: 'a'} it
  // becomes {x: 10, y: -2, n: 4, tag: "F"}; the incoming tag is not read.
  result.Coerce(VarTypeJSObj);
  Ref<VarArray> out = result.AsArray();
  out->Append(u"x").SetDouble(double(get(u"x").GetInt32()) * 2);  // the scripts pass whole numbers
  out->Append(u"y").SetDouble(-double(get(u"y").GetInt32()));
  out->Append(u"n").SetInt32(get(u"n").GetInt32() + 1);
  out->Append(u"tag").SetStringW(u"F");
}

// The namespace and interface names joined by a hyphen give the type names used elsewhere, so
// bench-Adder here must agree with DT_SCRIPT_TYPE and the DT_NATIVE entries. The method names must
// agree with those entries too.
const char kLibrary[] =
    "<?xml version=\"1.0\"?><TypeInfo GUID=\"33371CD4F96C431A8258636098371277\">"
    "<Namespace Name=\"rep\"><Interface Name=\"RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"sys\"><Interface Name=\"ScriptObject\" Base=\"rep-RepositoryNode\"/></Namespace>"
    "<Namespace Name=\"app\"><Interface Name=\"WinCall\" Base=\"sys-ScriptObject\">"
    "<Method Name=\"invoke\" VariableArgs=\"1\"/></Interface></Namespace>"
    "<Namespace Name=\"bench\"><Interface Name=\"Adder\" Base=\"sys-ScriptObject\">"
    "<Method Name=\"add\" Type=\"Int32\"><Arg Name=\"a\" Type=\"Int32\"/><Arg Name=\"b\" Type=\"Int32\"/></Method>"
    "<Method Name=\"addAnswer\"><Arg Name=\"a\" Type=\"Int32\"/><Arg Name=\"b\" Type=\"Int32\"/></Method>"
    "<Method Name=\"fill\"><Arg Name=\"s\"/></Method>"
    "</Interface></Namespace></TypeInfo>";

// Typedefs are referred to by Name, and s24Ref is what makes fill take S24 by reference. In S24, x
// lies at 0, y at 8, n at 16 and tag at 20, and the doubles' alignment rounds the size up to 24.
// The library path is pasted into the XML unescaped, so it must hold no character that XML
// reserves in an attribute.
std::string Document() {
  std::string lib = BENCH_NATIVE_LIB;
  return "<app-Application Name=\"Bench\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B01\">"
         "<app-TypeDefinition Name=\"int\" simpleType=\"Int32\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B02\"/>"
         "<app-TypeDefinition Name=\"double\" simpleType=\"Double\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B03\"/>"
         "<app-TypeDefinition Name=\"char\" simpleType=\"Char\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B04\"/>"
         "<app-TypeDefinition Name=\"void\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B05\"/>"
         "<app-TypeDefinition Name=\"s24Ref\" objectType=\"S24\" isRef=\"1\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B06\"/>"
         "<app-DataStructure Name=\"S24\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B07\">"
         "<app-Property name=\"x\" typedef=\"double\"/><app-Property name=\"y\" typedef=\"double\"/>"
         "<app-Property name=\"n\" typedef=\"int\"/><app-Property name=\"tag\" typedef=\"char\"/></app-DataStructure>"
         "<app-WinCall Name=\"add\" returnTypeDef=\"int\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B08\">"
         "<app-DllReference target=\"WIN32\" dllname=\"" + lib + "\" entrypoint=\"nc_add\"/>"
         "<app-Parameter name=\"a\" typedef=\"int\"/><app-Parameter name=\"b\" typedef=\"int\"/></app-WinCall>"
         "<app-WinCall Name=\"fill\" returnTypeDef=\"void\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4B09\">"
         "<app-DllReference target=\"WIN32\" dllname=\"" + lib + "\" entrypoint=\"nc_fill_s24\"/>"
         "<app-Parameter name=\"s\" typedef=\"s24Ref\"/></app-WinCall>"
         "</app-Application>";
}

struct Engine {
  // The order matters: the repository is started before the document is added, app is set before
  // Define searches it, and the script engine runs before any global is set.
  Engine() {
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    std::string error;
    InitTypeInfoFromTree(ReadHiveXml(kLibrary, "bench", &error));
    InitScriptEngine();
    // The leading :: selects the repository's class, because a plain Document here means the
    // function above that returns the XML text.
    Ref<::Document> doc = ::Document::Create();
    doc->SetXmlText(String::FromUtf8(Document().c_str()));
    app = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    Define(u"nativeAdd", u"add");
    Define(u"nativeFill", u"fill");
    adder = DT_NEW BenchAdder();
    Var value;
    value.SetObject(adder.Get());
    SetScriptGlobal(u"adder", value);
  }
  // Here name must be the Name of an app-WinCall element in Document(), and global is what the
  // scripts call it. The reference put in calls keeps the object for the engine's lifetime.
  void Define(const char16_t* global, const char16_t* name) {
    Ref<WinCall> call(DT_NEW WinCall());
    call->SetNode(app->FindByName(name, u"app-WinCall").Get());
    Var value;
    value.SetObject(call.Get());
    SetScriptGlobal(global, value);
    calls.push_back(call);
  }
  Ref<NodeId> app;
  Ref<BenchAdder> adder;
  std::vector<Ref<WinCall>> calls;
};

Engine& GetEngine() {
  static Engine* engine = new Engine();  // never destroyed: the engine host ends with the process
  return *engine;
}

// Used only to report items, so it must equal the literal 10000 in every script; changing one
// alone would falsify the rate.
constexpr int kCalls = 10000;

void Run(benchmark::State& state, const char* script) {
  GetEngine();
  for (auto _ : state) {
    Var result;
    // The script's last expression, s, becomes the result.
    GetScriptEngine()->Evaluate(String(script), "bench", 1, &result);
    if (!Status::IsOK()) {
      state.SkipWithError(Status::GetErrorText().ToUtf8().GetChars());
      return;
    }
    benchmark::DoNotOptimize(result.GetDouble());
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// The sum of i + 1 for i from 0 to 9999 is 50005000, which still fits an int32.
void BM_InvokeAdd(benchmark::State& state) {
  Run(state, "var s = 0; for (var i = 0; i < 10000; i++) s += nativeAdd.invoke(i, 1).result; s");
}
void BM_NativeMemberAdd(benchmark::State& state) {
  Run(state, "var s = 0; for (var i = 0; i < 10000; i++) s += adder.add(i, 1); s");
}
void BM_NativeMemberAddAnswer(benchmark::State& state) {
  Run(state, "var s = 0; for (var i = 0; i < 10000; i++) s += adder.addAnswer(i, 1).result; s");
}
void BM_InvokeStructByReference(benchmark::State& state) {
  Run(state,
      "var s = 0; for (var i = 0; i < 10000; i++) "
      "s += nativeFill.invoke({x: i, y: 2, n: 3, tag: 'a'}).args.s.n; s");
}
// Each call answers n = 3 + 1, so s ends at 40000. Building the argument object is part of the
// time here, as in the invoke variant.
void BM_NativeMemberFillsObject(benchmark::State& state) {
  Run(state, "var s = 0; for (var i = 0; i < 10000; i++) s += adder.fill({x: i, y: 2, n: 3, tag: 'a'}).n; s");
}

}  // namespace

DT_NATIVE_BEGIN(BenchAdder)
  DT_NATIVE(u"bench-Adder", u"add", Adder_Add);
  DT_NATIVE(u"bench-Adder", u"addAnswer", Adder_AddAnswer);
  DT_NATIVE(u"bench-Adder", u"fill", Adder_Fill);
DT_NATIVE_END(BenchAdder)

BENCHMARK(BM_InvokeAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMemberAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMemberAddAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvokeStructByReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMemberFillsObject)->Unit(benchmark::kMillisecond);
