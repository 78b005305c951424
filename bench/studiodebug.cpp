// What the studio's debugger client costs over the bare link, in one run:
//  - 100 step-overs of a real debugged application over the inter-process
//    queue, driven through the application node (its Continue, the batch it
//    writes and traces, the session's steps on each stop) against the same
//    batches posted and awaited by a bare queue peer (goal: at least 0.7x);
//  - the Variables grid filled for a frame whose scope holds 5,000 properties
//    against writing the same rows into the grid directly (goal: 0.3x).
// This program hosts a small runtime application of its own, so that the
// node's batches leave through the application's queue as the studio's do;
// the application's "IPC" events reach both drivers through one native
// handler, as the studio relays them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/run/AP_DebugPanels.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"

namespace {

constexpr int kSteps = 100;
constexpr int kProperties = 5000;

std::string g_folder;

// The debugged application: a long loop at the top level, stepped over line
// by line from its first statement.
const char kLoopApp[] =
    "<?xml version=\"1.0\"?>\n"
    "<app-Application Name=\"BenchLoop\" GUID=\"B1000000000000000000000000000001\" Target=\"WIN32\" "
    "runMode=\"console\" runtimeVersion=\"1.0.0.33\">\n"
    "<app-ScriptModule Name=\"Main\" GUID=\"B1000000000000000000000000000002\"><![CDATA[\n"
    "var s = 0;\n"
    "for (var i = 0; i < 1000000; i++) {\n"
    "    s += i;\n"
    "}\n"
    "shutdown(0);\n"
    "]]></app-ScriptModule>\n"
    "</app-Application>\n";

// This program's own application: nothing but its queue.
const char kHostApp[] =
    "<?xml version=\"1.0\"?>\n"
    "<app-Application Name=\"BenchHost\" GUID=\"B1000000000000000000000000000003\" Target=\"WIN32\" "
    "runMode=\"console\" multipleInstancePolicy=\"Ignore\">\n"
    "<app-ScriptModule Name=\"Main\" GUID=\"B1000000000000000000000000000004\"><![CDATA[\n"
    "var idle = 1;\n"
    "]]></app-ScriptModule>\n"
    "</app-Application>\n";

// The batches the application sent, as the relay hands them over.
struct Relay : NativeEventHandlerFn {
  std::deque<std::pair<uint32_t, Var>> batches;
  AppNode* node = nullptr;
  int stops = 0;
  void Handle(EventRecord& event, Object*, Object*) override {
    const Var& args = event.GetArgs();
    uint32_t source = uint32_t(args.GetElementInt32(u"sourceProcessId", 0));
    Var data = const_cast<Var&>(args).ElementByName(u"data");
    if (node) {
      node->OnIpcBatch(source, data);
      if (data.HasElement(u"DebugCallStack"))
        ++stops;
    }
    else
      batches.emplace_back(source, data);
  }
};
Relay g_relay;

// Runs the event queue until the test holds (the relay runs on this thread).
template <class Test>
bool Pump(Test test) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!test()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    DispatchQueuedEvents();
    std::this_thread::yield();
  }
  return true;
}

// The next batch of the application holding that message.
bool AwaitBatch(uint32_t pid, const char16_t* name) {
  return Pump([&] {
    while (!g_relay.batches.empty()) {
      auto [source, batch] = g_relay.batches.front();
      g_relay.batches.pop_front();
      if (source == pid && batch.HasElement(name))
        return true;
    }
    return false;
  });
}

// The debugged application started held on its first line, once it has
// asked for its session.
bool StartLoop(benchmark::State& state, debugtest::Child& child) {
  g_relay.batches.clear();
  std::string app = g_folder + "/loop.xml";
  child = debugtest::Spawn({MORVANE_LOADER, "_file=" + app, "_debug_mode=clientwait",
                            "_debug_pid=" + std::to_string(getpid()), "_debug_step=1"});
  if (child.pid > 0 && AwaitBatch(uint32_t(child.pid), u"DebugSessionRequest"))
    return true;
  state.SkipWithError("no session request");
  debugtest::Finish(child, 1);
  return false;
}

// What the node sends for a step over, written by hand.
Var StepOverBatch() {
  Var batch;
  batch[u"DebugContinue"][u"SSO"].SetInt32('o');
  Var& request = batch[u"DebugPropertyRequest"][0];
  request[u"JSObjId"].SetInt32(-1);
  request[u"Wait"].SetBool(true);
  request[u"Depth"].SetInt32(-1);
  return batch;
}

void BM_StepOverBareQueuePeer(benchmark::State& state) {
  g_relay.node = nullptr;
  debugtest::Child child;
  if (!StartLoop(state, child))
    return;
  uint32_t pid = uint32_t(child.pid);
  Var start;
  Var& request = start[u"DebugPropertyRequest"][0];
  request[u"JSObjId"].SetInt32(-1);
  request[u"Wait"].SetBool(true);
  request[u"Depth"].SetInt32(-1);
  start[u"DebugStart"][u"SessionId"].SetInt32(1);
  IPCQueue::Post(start, pid, 1);
  bool ok = AwaitBatch(pid, u"DebugCallStack");
  Var step = StepOverBatch();
  for (auto _ : state) {
    for (int i = 0; ok && i < kSteps; ++i) {
      IPCQueue::Post(step, pid, 1);
      ok = AwaitBatch(pid, u"DebugCallStack");
    }
  }
  if (!ok)
    state.SkipWithError("the application stopped answering");
  Var abort;
  abort[u"DebugAbort"].GetArray();
  IPCQueue::Post(abort, pid, 1);
  debugtest::Finish(child, 20);
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_StepOverBareQueuePeer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StepOverThroughTheNode(benchmark::State& state) {
  Ref<AppNode> node(DT_NEW AppNode());
  debugtest::Child child;
  if (!StartLoop(state, child))
    return;
  uint32_t pid = uint32_t(child.pid);
  g_relay.node = node.Get();
  node->Go(nullptr, false, int32_t(pid));
  bool ok = Pump([&] { return node->IsDebugPaused(); });
  for (auto _ : state) {
    for (int i = 0; ok && i < kSteps; ++i) {
      int stops = g_relay.stops;
      node->Continue(2);
      ok = Pump([&] { return g_relay.stops > stops && node->IsDebugPaused(); });
    }
  }
  if (!ok)
    state.SkipWithError("the application stopped answering");
  node->Stop();
  debugtest::Finish(child, 20);
  g_relay.node = nullptr;
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_StepOverThroughTheNode)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- The Variables grid ------------------------------------------------------------

struct GridGround {
  Ref<CommonForm> form;
  Ref<Grid> grid;
  GridGround() {
    InitColorSchemes();
    SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
    StartOpenForms();
    plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
    form = DT_NEW CommonForm();
    form->InitFromAttributes(nullptr, nullptr);
    form->Width().SetPixels(600);
    form->Height().SetPixels(400);
    grid = DT_NEW Grid();
    grid->Width().SetPixels(600);
    grid->Height().SetPixels(400);
    form->ChildInsert(grid.Get(), nullptr, true);
    Var result;
    form->Open(result, false, nullptr, String());
    grid->SetOptions(GridColLabels | GridVScroll | GridTreeLines, 0xFFFFFFFFu);
    DispatchQueuedEvents();
  }
};

std::unique_ptr<GridGround> g_ground;

GridGround& Ground() {
  if (!g_ground)
    g_ground = std::make_unique<GridGround>();
  return *g_ground;
}

// A stopped frame whose scope holds 5,000 properties of every plain kind.
void FillSession(AppSession& session) {
  Var& frame = session.m_callStack[0];
  frame[0].SetStringW(u"B1000000000000000000000000000002");
  frame[1].SetStringW(u"work");
  frame[2].SetInt32(3);
  frame[3].SetStringW(u"BenchLoop");
  frame[4].SetUInt32(1);
  frame[5].SetUInt32(2);
  frame[6].SetUInt32(7);
  Var list;
  for (int32_t i = 0; i < kProperties; ++i) {
    Var& entry = list[i];
    entry[0].SetInt32(0);
    String name;
    name.Format(u"property%d", i);
    entry[1].SetStringW(name);
    if (i % 3 == 0)
      entry[2].SetStringW(name + u" text");
    else if (i % 3 == 1)
      entry[2].SetInt32(i);
    else
      entry[2].SetDouble(i * 0.5);
  }
  session.m_properties[ObjectKey(1)] = list;
  session.m_selectedFrame = 0;
}

void BM_VariablesGridFromTheNode(benchmark::State& state) {
  GridGround& ground = Ground();
  Ref<AppNode> node(DT_NEW AppNode());
  FillSession(node->Session());
  for (auto _ : state)
    node->FillVariablesInto(ground.grid.Get());
  state.counters["rows"] = double(ground.grid->GetRowCount() - 1);
  state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_VariablesGridFromTheNode)->Unit(benchmark::kMillisecond);

void BM_VariablesGridDirect(benchmark::State& state) {
  GridGround& ground = Ground();
  Ref<AppNode> node(DT_NEW AppNode());
  AppSession& session = node->Session();
  FillSession(session);
  ExpandedObjects expanded{{1, true}};
  std::vector<VariableRow> rows;
  int64_t request = -1;
  BuildVariableRows(session.m_properties, expanded, 1, rows, &request);
  Grid* grid = ground.grid.Get();
  for (auto _ : state) {
    grid->Clear(true);
    for (size_t i = 0; i < rows.size(); ++i) {
      int32_t row = int32_t(i) + 1;
      grid->SetCellText(rows[i].name, row, 1);
      grid->SetCellText(rows[i].type, row, 2);
      grid->SetCellText(rows[i].value, row, 3);
    }
    grid->FitColumn(2, Unit());
  }
  state.counters["rows"] = double(grid->GetRowCount() - 1);
  state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_VariablesGridDirect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/mrv-bench-studiodebug-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  g_folder = pattern;
  std::ofstream(g_folder + "/loop.xml") << kLoopApp;
  std::ofstream(g_folder + "/host.xml") << kHostApp;
  std::string file = "_file=" + g_folder + "/host.xml";
  const char* args[] = {argv[0], file.c_str()};
  SetCommandLineArguments(2, args);
  if (!InitRuntime(nullptr, nullptr) || !GetPlatformApp()) {
    std::fprintf(stderr, "the host application did not start: %s\n", Status::GetErrorText().ToUtf8().GetChars());
    return 1;
  }
  GetPlatformApp()->OpenIPC();
  RegisterNativeEventHandler(nullptr, nullptr, u"IPC", &g_relay);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ground)
    g_ground->form->Destroy();
  g_ground = nullptr;
  g_relay.batches.clear();
  ShutdownRuntime();
  std::filesystem::remove_all(g_folder);
  // As the runtime's programs end: no static destructors after shut-down.
  std::fflush(nullptr);
  _exit(0);
}
