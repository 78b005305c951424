// The script engine host over the embedded JavaScript engine.
#include "script/DT_ScriptEngine.h"

#include <jsapi.h>
#include <js/CompilationAndEvaluation.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Initialization.h>
#include <js/MemoryCallbacks.h>
#include <js/Object.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Warnings.h>

#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "repository/DT_NativeMember.h"
#include <atomic>

#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptDebugger.h"
#include "script/DT_ScriptHelperThreads.h"
#include "script/DT_ScriptModule.h"
#include "script/DT_ScriptSelfHosted.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/Watches.h"
#include "core/DT_Status.h"
#include "script/DT_ScriptObject.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

#include <algorithm>

namespace {

// The specified heap limit is 8 MiB for an engine whose objects take far
// less room than this one's: 64 MiB here holds what 8 MiB held there.
constexpr uint32_t kHeapLimit = 0x4000000;
// Collection pacing: heap growth in bytes and time in milliseconds.
constexpr uint32_t kCollectBytes = 0x100000;
constexpr uint32_t kCollectMs = 10000;

Ref<ScriptEngine>& Singleton() {
  static Ref<ScriptEngine> engine;
  return engine;
}

bool g_engineLibraryUp = false;

void ShutDownEngineLibrary() {
  TermScriptEngine();
  JS_ShutDown();
  StopScriptHelperThreads();
}

// The engine library's start asks once for the time the process was created.
// Left to itself it learns it by starting a thread, reading that thread's and
// the process's start times from /proc and joining it: a thread start, two
// files read and a wait, in every run, for a figure nothing here reads (the
// engine keeps it for its own timing records). The engine takes the time its
// library was loaded instead, a few milliseconds after the process began,
// when its restart variable is set; it is set only for the call and taken away
// again, so the environment scripts and child processes see is the one the
// process was given. The environment is changed only while no other thread
// runs that could read it (the runtime starts the engine before any thread of
// its own); otherwise the engine learns the time its own way.
constexpr char kEngineRestartVariable[] = "MOZ_APP_RESTART";

bool InitEngineLibrary() {
  const char* given = getenv(kEngineRestartVariable);
  const bool setHere = (!given || !*given) && plat::OnlyThreadOfProcess();
  if (setHere) setenv(kEngineRestartVariable, "1", 1);
  const bool ok = JS_Init();
  if (setHere) {
    if (given)
      setenv(kEngineRestartVariable, "", 1);
    else
      unsetenv(kEngineRestartVariable);
  }
  return ok;
}

uint32_t TickMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

// The global object's class when no runtime object stands behind it.
const JSClass kPlainGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};

void TraceRoots(JSTracer* trc, void*) {
  ScriptObjectsTraceRoots(trc);
  ScriptValueTraceRoots(trc);
}
void UpdateWeak(JSTracer* trc, void*) { ScriptObjectsUpdateWeak(trc); }

void WarningReporter(JSContext*, JSErrorReport*) {
  // Warnings are not errors of the application: nothing is recorded.
}

String FromUtf8Chars(const char* text) { return text ? String::FromUtf8(text) : String(); }

// A stop request (SIGINT, SIGTERM) ends running script: the engine calls
// OnInterrupt at its next check (loops, calls, regular expression
// backtracking), which answers false while a stop stands, and the script
// ends without an exception anyone could catch.
std::atomic<JSContext*> g_interruptContext{nullptr};
std::atomic<bool> g_stopRequested{false};

// Memory. The engine bounds its own heap only where it allocates there
// directly: what the nursery promotes is not checked, so a script that keeps
// making objects near the limit collects after every few allocations and
// barely moves. And the element storage of arrays, long string texts and
// array buffers come from the C heap, which the engine counts only to pace
// its collections. Two checks end such a script with the engine's
// out-of-memory error, long before the system runs out (where the engine
// would end the process): after each full collection, OnCollected finds the
// engine's heap still within an eighth of its limit; every kMemoryCheckMs,
// the memory watch finds the process past one of its bounds. Either raises
// g_outOfMemory and asks for an interrupt check.
//
// The bounds are set when the engine starts, from the configured bound and
// the limits the process runs under: half of what the machine's or the
// control group's memory leaves; under an address-space or data limit, a
// thirty-second of the limit (at least 64 MiB) stays free. So the engine
// still has room to collect and report once a script is stopped. Under an address-space or data limit, a reserve of address space
// stands by as well: when an allocation of the engine fails, the reserve is
// given back at once, so the collection that follows never runs out.
std::atomic<bool> g_outOfMemory{false};
constexpr uint32_t kMemoryCheckMs = 20;
constexpr uint64_t kMinHeapLimit = 16u << 20;
constexpr size_t kReserveBytes = 32u << 20;

struct MemoryBounds {
  uint64_t heap = UINT64_MAX;          // process heap in use
  uint64_t addressSpace = UINT64_MAX;  // address space
  uint64_t data = UINT64_MAX;          // private writable data
  uint32_t engineHeap = kHeapLimit;    // the engine's own heap
};

MemoryBounds g_bounds;

uint64_t MemoryBoundFromEnvironment() {
  constexpr uint64_t kDefaultMiB = 2048;
  const char* text = getenv("MORVANE_SCRIPT_MEMORY_MB");
  char* end = nullptr;
  unsigned long long mib = text ? strtoull(text, &end, 10) : 0;
  if (!text || end == text || *end != 0 || mib == 0 || mib > (1ull << 32)) mib = kDefaultMiB;
  return mib << 20;
}

// A bound below a limit of the address space or the data: a thirty-second
// of the limit, and at least kLimitMargin, stays free (besides the reserve).
// The margin is taken from the limit, not from what is left at start: the
// engine takes much of its address space after it has started.
constexpr uint64_t kLimitMargin = 64u << 20;
uint64_t BelowLimit(uint64_t limit, uint64_t used) {
  if (limit == UINT64_MAX) return UINT64_MAX;
  uint64_t margin = limit / 32 > kLimitMargin ? limit / 32 : kLimitMargin;
  return limit > used + margin ? limit - margin : used;
}

MemoryBounds ComputeMemoryBounds() {
  MemoryBounds b;
  plat::MemoryUse use;
  const bool known = plat::ReadMemoryUse(use);
  const plat::MemoryLimits limits = plat::ReadMemoryLimits();
  b.heap = ScriptEngine::GetMemoryBound();
  if (known && limits.resident != UINT64_MAX) {
    uint64_t room = limits.resident > use.anonResident ? (limits.resident - use.anonResident) / 2 : 0;
    if (room < b.heap) b.heap = room;
  }
  if (known) {
    b.addressSpace = BelowLimit(limits.addressSpace, use.addressSpace);
    b.data = BelowLimit(limits.data, use.data);
  }
  // The engine's heap takes at most half of the smallest room.
  uint64_t room = b.heap;
  if (b.addressSpace != UINT64_MAX && b.addressSpace - use.addressSpace < room) room = b.addressSpace - use.addressSpace;
  if (b.data != UINT64_MAX && b.data - use.data < room) room = b.data - use.data;
  uint64_t engine = room / 2;
  if (engine > kHeapLimit) engine = kHeapLimit;
  if (engine < kMinHeapLimit) engine = kMinHeapLimit;
  b.engineHeap = uint32_t(engine);
  return b;
}

// The reserve: mapped (not touched) while a limit stands, unmapped by the
// first failed allocation, mapped again once the process is back below its
// bounds.
std::atomic<void*> g_reserve{nullptr};

void TakeReserve() {
  if (g_reserve.load() || (g_bounds.addressSpace == UINT64_MAX && g_bounds.data == UINT64_MAX)) return;
  void* p = mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  void* expected = nullptr;
  if (!g_reserve.compare_exchange_strong(expected, p)) munmap(p, kReserveBytes);
}

void GiveReserveBack() {
  if (void* p = g_reserve.exchange(nullptr)) munmap(p, kReserveBytes);
}

// Which bound the last out-of-memory error was raised at, and its size.
enum class BoundReached : int { EngineHeap, Memory, AddressSpace, Data };
std::atomic<int> g_boundReached{int(BoundReached::EngineHeap)};
std::atomic<uint64_t> g_boundReachedBytes{0};

void NoteBoundReached(BoundReached which, uint64_t bytes) {
  g_boundReachedBytes.store(bytes);
  g_boundReached.store(int(which));
}

void RaiseOutOfMemory() {
  g_outOfMemory.store(true);
  if (JSContext* cx = g_interruptContext.load())
    JS_RequestInterruptCallback(cx);
}

// Called on any thread by the engine when a large allocation failed, before
// it tries again. The error itself is the engine's (when the retry fails) or
// the watch's (the process is past its bound by then): raising it here too
// would reach a script that has just caught the first one.
void OnLargeAllocationFailure() { GiveReserveBack(); }

// Set when the script got an out-of-memory error other than the watch's (the
// engine's own, or a collection's): the watch takes the use it reads next as
// the point the error was raised at, so the script that catches the error is
// not hit by a second one at once.
std::atomic<bool> g_raisedElsewhere{false};

void OnEngineOutOfMemory(JSContext*, void*) {
  NoteBoundReached(BoundReached::EngineHeap, ScriptEngine::GetHeapLimit());
  g_raisedElsewhere.store(true);
  GiveReserveBack();
}

void OnCollected(JSContext* cx, JSGCStatus status, JS::GCReason, void*) {
  if (status != JSGC_END) return;
  uint64_t engineBytes = JS_GetGCParameter(cx, JSGC_BYTES);
  if (engineBytes * 8 > uint64_t(ScriptEngine::GetHeapLimit()) * 7) {
    NoteBoundReached(BoundReached::EngineHeap, ScriptEngine::GetHeapLimit());
    g_raisedElsewhere.store(true);
    RaiseOutOfMemory();
  }
}

// One measure against its bound. Once raised, the error is raised again only
// when the use has grown by another eighth of the bound, so that a script
// that caught it can let go of what it holds (freed at the next collection)
// without a second error, while one that goes on allocating is stopped again.
struct Watched {
  uint64_t bound;
  uint64_t raisedAt = 0;
  // True when the error is to be raised for this reading; when it was just
  // raised elsewhere, the reading only becomes the point it was raised at.
  bool Over(uint64_t used, bool raisedElsewhere) {
    if (bound == UINT64_MAX || used <= bound) {
      raisedAt = 0;
      return false;
    }
    if (raisedAt != 0 && used <= raisedAt + bound / 8) return false;
    raisedAt = used;
    return !raisedElsewhere;
  }
};

// The memory watch: one reading every kMemoryCheckMs on the process's watch
// thread, from the engine's start to its shut-down.
struct MemoryWatch {
  Watched heap{UINT64_MAX}, space{UINT64_MAX}, data{UINT64_MAX};
};

bool CheckMemory(void* arg) {
  MemoryWatch& watch = *static_cast<MemoryWatch*>(arg);
  plat::MemoryUse use;
  if (!plat::ReadMemoryUse(use)) return true;
#if defined(__SANITIZE_ADDRESS__)
  use.anonResident = plat::HeapBytesInUse();
#endif
  const bool elsewhere = g_raisedElsewhere.exchange(false);
  const bool overHeap = watch.heap.Over(use.anonResident, elsewhere);
  const bool overSpace = watch.space.Over(use.addressSpace, elsewhere);
  const bool overData = watch.data.Over(use.data, elsewhere);
  if (overHeap || overSpace || overData) {
    if (overHeap)
      NoteBoundReached(BoundReached::Memory, watch.heap.bound);
    else if (overSpace)
      NoteBoundReached(BoundReached::AddressSpace, watch.space.bound);
    else
      NoteBoundReached(BoundReached::Data, watch.data.bound);
    RaiseOutOfMemory();
  }
  else if (!watch.heap.raisedAt && !watch.space.raisedAt && !watch.data.raisedAt && !elsewhere)
    TakeReserve();
  return true;
}

bool OnInterrupt(JSContext* cx) {
  if (g_outOfMemory.exchange(false)) {
    // Thrown as a pending exception, so the script ends the way any
    // allocation failure ends it, and the report names the error.
    JS_ReportOutOfMemory(cx);
    return false;
  }
  return !g_stopRequested.load();
}

}  // namespace

void RequestScriptStop() {
  g_stopRequested.store(true);
  if (JSContext* cx = g_interruptContext.load())
    JS_RequestInterruptCallback(cx);
}

void ClearScriptStop() { g_stopRequested.store(false); }

bool IsScriptStopRequested() { return g_stopRequested.load(); }

struct ScriptEngine::Private {
  JS::PersistentRootedObject plainGlobal;
  MemoryWatch memory;
  plat::WatchId memoryWatch = 0;
};

void ScriptErrorRecord::Clear() {
  description = String();
  shortDescription = String();
  name = String();
  moduleName = String();
  fileName = String();
  sourceLine = String();
  line = column = errorNumber = number = 0;
  reportFlags = 0;
}

ScriptEngine::ScriptEngine() { m_private = new Private(); }

ScriptEngine::~ScriptEngine() {
  Shutdown();
  delete m_private;
}

uint32_t ScriptEngine::GetHeapLimit() { return g_bounds.engineHeap; }

namespace {
// The engine's heap limit as the engine started (the room running script has).
uint32_t g_startHeapLimit = kHeapLimit;
}  // namespace

uint32_t ScriptEngine::GetCompileHeapLimit() {
  // The engine's limit is a 32-bit count of bytes.
  const uint64_t room = std::min<uint64_t>(g_bounds.heap / 2, 0xFFF00000u);
  return uint32_t(std::max<uint64_t>(room, g_bounds.engineHeap));
}

void ScriptEngine::BeginCompileHeap() {
  if (!m_context) return;
  g_bounds.engineHeap = GetCompileHeapLimit();
  JS_SetGCParameter(m_context, JSGC_MAX_BYTES, g_bounds.engineHeap);
}

void ScriptEngine::EndCompileHeap() {
  if (!m_context) return;
  const uint64_t held = JS_GetGCParameter(m_context, JSGC_BYTES);
  const uint64_t limit = std::min<uint64_t>(held + g_startHeapLimit, GetCompileHeapLimit());
  g_bounds.engineHeap = uint32_t(std::max<uint64_t>(limit, g_startHeapLimit));
  JS_SetGCParameter(m_context, JSGC_MAX_BYTES, g_bounds.engineHeap);
}

String ScriptEngine::DescribeMemoryBoundReached() {
  const int mib = int(std::min<uint64_t>(g_boundReachedBytes.load() >> 20, INT32_MAX));
  String text;
  switch (BoundReached(g_boundReached.load())) {
    case BoundReached::Memory:
      if (g_boundReachedBytes.load() == GetMemoryBound())
        text.Format(u"the memory bound of %d MiB that MORVANE_SCRIPT_MEMORY_MB sets", mib);
      else
        text.Format(u"the memory bound of %d MiB, half of what the process's memory limit leaves", mib);
      break;
    case BoundReached::AddressSpace:
      text.Format(u"the process's address-space limit (%d MiB usable)", mib);
      break;
    case BoundReached::Data:
      text.Format(u"the process's data limit (%d MiB usable)", mib);
      break;
    case BoundReached::EngineHeap:
      text.Format(u"the script heap's bound of %d MiB", mib);
      break;
  }
  return text;
}

uint64_t ScriptEngine::GetMemoryBound() {
  static const uint64_t bound = MemoryBoundFromEnvironment();
  return bound;
}

bool ScriptEngine::Start() {
  Status::ClearError();
  if (m_context) return true;
  if (!g_engineLibraryUp) {
    if (!InitEngineLibrary()) DT_FAIL(false, DT_ERR_JS_INIT);
    // Before the first context. When the pool's first thread cannot be
    // started, the context starts the engine's own threads as it always did.
    StartScriptHelperThreads();
    g_engineLibraryUp = true;
    // The engine library is shut down once, at process exit, after any
    // engine still running; its own static locks need that order.
    atexit(ShutDownEngineLibrary);
  }
  g_bounds = ComputeMemoryBounds();
  const uint32_t heapLimit = g_bounds.engineHeap;
  g_startHeapLimit = heapLimit;
  m_context = JS_NewContext(heapLimit);
  if (!m_context) DT_FAIL(false, DT_ERR_JS_INIT);
  JS_SetGCParameter(m_context, JSGC_MAX_BYTES, heapLimit);
  JS_SetNativeStackQuota(m_context, 1024 * 1024);
  if (!InitSelfHostedCodeKept(m_context)) {
    // A kept copy of the self-hosted code was refused: parse it afresh.
    JS_DestroyContext(m_context);
    m_context = JS_NewContext(heapLimit);
    if (!m_context) DT_FAIL(false, DT_ERR_JS_INIT);
    JS_SetGCParameter(m_context, JSGC_MAX_BYTES, heapLimit);
    JS_SetNativeStackQuota(m_context, 1024 * 1024);
    if (!JS::InitSelfHostedCode(m_context)) {
      JS_DestroyContext(m_context);
      m_context = nullptr;
      DT_FAIL(false, DT_ERR_JS_INIT);
    }
  }
  g_outOfMemory.store(false);
  g_raisedElsewhere.store(false);
  TakeReserve();
  static bool largeFailureHooked = false;  // once per process, by the engine's rule
  if (!largeFailureHooked) {
    JS::SetProcessLargeAllocationFailureCallback(OnLargeAllocationFailure);
    largeFailureHooked = true;
  }
  JS::SetOutOfMemoryCallback(m_context, OnEngineOutOfMemory, nullptr);
  InstallTypedAccess(m_context);
  m_private->memory = MemoryWatch{{g_bounds.heap}, {g_bounds.addressSpace}, {g_bounds.data}};
  m_private->memoryWatch = plat::WatchEvery(kMemoryCheckMs, CheckMemory, &m_private->memory);
  if (!m_private->memoryWatch) {
    JS_DestroyContext(m_context);
    m_context = nullptr;
    DT_FAIL(false, DT_ERR_JS_INIT);
  }
  JS::SetWarningReporter(m_context, WarningReporter);
  JS_AddExtraGCRootsTracer(m_context, TraceRoots, nullptr);
  JS_AddWeakPointerZonesCallback(m_context, UpdateWeak, nullptr);
  JS_AddInterruptCallback(m_context, OnInterrupt);
  JS_SetGCCallback(m_context, OnCollected, nullptr);
  g_interruptContext.store(m_context);
  m_started = true;

  // The root object: an instance of runtime-root that is a ScriptRoot
  // becomes the global object; otherwise a plain global stands in.
  Ref<Object> root = CreateInstanceByType(nullptr, u"runtime-root", Var(), nullptr);
  Status::ClearError();
  Ref<ScriptObject> rootObject;
  if (root && root->IsKindOf(u"ScriptRoot")) root.CastTo(rootObject);
  if (rootObject) {
    if (!rootObject->InitScript(nullptr, nullptr, String(), InitGlobal | InitNewObject) || !m_root) {
      if (Status::IsOK()) DT_SET_ERROR(DT_ERR_JS_GLOBAL_INIT);
      String id = Status::GetErrorId(), text = Status::GetErrorText();
      Shutdown();
      Status::SetError(id.GetWChars(), text, 1);
      return false;
    }
    LinkGlobalInstance();
    MarkCollected();
    return true;
  }
  JS::RealmOptions options;
  JS::RootedObject global(m_context, JS_NewGlobalObject(m_context, &kPlainGlobalClass, nullptr,
                                                        JS::FireOnNewGlobalHook, options));
  if (!global) {
    Shutdown();
    DT_FAIL(false, DT_ERR_JS_INIT);
  }
  m_private->plainGlobal.init(m_context, global);
  JSAutoRealm ar(m_context, global);
  if (!JS::InitRealmStandardClasses(m_context)) {
    Shutdown();
    DT_FAIL(false, DT_ERR_JS_GLOBAL_INIT);
  }
  MarkCollected();
  return true;
}

bool ScriptEngine::InitGlobalObject(ScriptObject* root) {
  m_root = root;
  JSObject* obj = root->GetEngineObject();
  if (!obj) DT_FAIL(false, DT_ERR_JS_GLOBAL_INIT);
  JS::RootedObject global(m_context, obj);
  // A global class that lists the standard classes it has not made yet makes
  // them when they are first named (ours: an application uses a few of them);
  // any other global gets them all now.
  if (JS::GetClass(global)->getNewEnumerate() == JS_NewEnumerateStandardClasses) return true;
  JSAutoRealm ar(m_context, global);
  if (!JS::InitRealmStandardClasses(m_context)) DT_FAIL(false, DT_ERR_JS_GLOBAL_INIT);
  return true;
}

// Scripts use the members and instances of the root's "global" instance as
// plain names (shutdown(0), cout.printLine(...)): the instance joins the
// prototype chain of the global object, behind the root type's own members.
void ScriptEngine::LinkGlobalInstance() {
  JS::RootedObject global(m_context, m_root->GetEngineObject());
  JSAutoRealm ar(m_context, global);
  JS::RootedValue instance(m_context);
  JS::RootedObject proto(m_context);
  if (!JS_GetProperty(m_context, global, "global", &instance) || !instance.isObject() ||
      !JS_GetPrototype(m_context, global, &proto) || !proto) {
    JS_ClearPendingException(m_context);
    return;
  }
  JS::RootedObject target(m_context, &instance.toObject());
  if (!JS_SetPrototype(m_context, proto, target)) JS_ClearPendingException(m_context);
}

Ref<ScriptObject> ScriptEngine::GetRootObject() const { return m_root; }

JSObject* ScriptEngine::GetGlobal() const {
  if (m_root) return m_root->GetEngineObject();
  if (m_private->plainGlobal.initialized()) return m_private->plainGlobal.get();
  return nullptr;
}

void ScriptEngine::Shutdown() {
  if (m_shutDown || !m_started) return;
  m_shutDown = true;
  // The debugger agent's global and hooks go before anything it watches.
  TermScriptDebugger();
  m_modules.clear();
  if (m_root) {
    m_root->ReleaseScriptObject(false);
    m_root.Release();
  }
  if (m_private->plainGlobal.initialized()) m_private->plainGlobal.reset();
  ScriptValueRootsEngineGone();
  ScriptObjectsShutdown();
  ScriptValueShutdown();
  if (m_context) {
    m_collecting = true;
    JS_GC(m_context);
    m_collecting = false;
  }
  m_error.Release();
  plat::EndWatch(m_private->memoryWatch);
  m_private->memoryWatch = 0;
  GiveReserveBack();
  if (m_context) {
    JS_SetGCCallback(m_context, nullptr, nullptr);
    JS_RemoveExtraGCRootsTracer(m_context, TraceRoots, nullptr);
    JS_RemoveWeakPointerZonesCallback(m_context, UpdateWeak);
    if (g_interruptContext.load() == m_context) g_interruptContext.store(nullptr);
    JS_DestroyContext(m_context);
    m_context = nullptr;
  }
  ScriptObjectsEngineGone();
  // The engine library stays initialised: it cannot be started twice in one
  // process, and a later engine reuses it.
}

// The engine's start marks once its root and global instance are bound
// (over a megabyte of prototypes and records), the application's start
// again: otherwise the first native call or idle pass of every application
// collected a heap with nothing to free in it.
void ScriptEngine::MarkCollected() {
  m_lastCollectTick = TickMs();
  m_lastCollectBytes = MemGetUsedBytes();
}

void ScriptEngine::MaybeCollectGarbage(bool force) {
  if (!m_context || m_collecting || m_compileCount > 0) return;
  // Growth only: a heap that shrank since the last collection (objects
  // released after it) has made no garbage, though the difference read
  // without a sign would look like gigabytes of it.
  size_t bytes = MemGetUsedBytes();
  uint32_t now = TickMs();
  bool collect = force || (bytes > m_lastCollectBytes && bytes - m_lastCollectBytes > kCollectBytes) ||
                 (uint32_t)(now - m_lastCollectTick) >= kCollectMs;
  if (!collect) return;
  m_collecting = true;
  JS_GC(m_context);
  m_collecting = false;
  ++m_collections;
  MarkCollected();
}

void ScriptEngine::CollectCompacting() {
  if (!m_context || m_collecting) return;
  m_collecting = true;
  JS::PrepareForFullGC(m_context);
  JS::NonIncrementalGC(m_context, JS::GCOptions::Shrink, JS::GCReason::API);
  m_collecting = false;
  ++m_collections;
}

void ScriptEngine::RegisterModule(Module* module) {
  if (m_shutDown) return;
  m_modules.push_back(module);
}

void ScriptEngine::UnregisterModule(Module* module) {
  for (size_t i = 0; i < m_modules.size();) {
    if (m_modules[i] == module) m_modules.erase(m_modules.begin() + (long)i);
    else ++i;
  }
}

Ref<Module> ScriptEngine::FindModule(const String& guidText) {
  if (guidText.IsEmpty()) return nullptr;
  for (Module* module : m_modules) {
    if (module->GetIdentity().EqualsNoCase(guidText)) return module;
  }
  return nullptr;
}

bool ScriptEngine::Evaluate(const String& text, const char* fileName, int line, Var* result, ScriptObject* scope) {
  Status::ClearError();
  if (!m_context) return false;
  JSContext* cx = m_context;
  JS::RootedObject global(cx, GetGlobal());
  if (!global) return false;
  JSAutoRealm ar(cx, global);
  ClearErrorRecord();
  JS::CompileOptions options(cx);
  options.setFileAndLine(fileName, line);
  JS::SourceText<char16_t> source;
  if (!source.init(cx, text.GetWChars(), (size_t)text.Length(), JS::SourceOwnership::Borrowed)) return false;
  JS::RootedValue rval(cx);
  bool ok;
  JSObject* scopeObj = scope ? (scope->GetEngineObject() ? scope->GetEngineObject() : scope->GetParentEngineObject())
                              : nullptr;
  std::vector<JSObject*> objects = ScopeChainOf(cx, scopeObj, global);
  if (!objects.empty()) {
    JS::RootedObjectVector chain(cx);
    if (!chain.append(objects.data(), objects.size())) return false;
    ok = JS::Evaluate(cx, chain, options, source, &rval);
  } else {
    ok = JS::Evaluate(cx, options, source, &rval);
  }
  if (!ok) {
    ReportPendingException(true);
    return false;
  }
  if (result) ValToVar(cx, rval.address(), *result);
  return true;
}

Ref<ScriptErrorRecord> ScriptEngine::GetErrorRecord() {
  if (!m_error) m_error = DT_NEW ScriptErrorRecord();
  return m_error;
}

void ScriptEngine::ClearErrorRecord() {
  GetErrorRecord()->Clear();
  m_errorPending = false;
  if (ScriptDebugger* debugger = GetScriptDebugger()) debugger->ForgetUnwindBreak();
}

void ScriptEngine::RecordError(const String& message, const String& fileName, int32_t line,
                               const String& sourceLine, int32_t column, int32_t errorNumber, uint32_t flags) {
  Ref<ScriptErrorRecord> record = GetErrorRecord();
  if (errorNumber != kScriptRuntimeErrorNumber) record->Clear();
  Ref<Module> module = FindModule(fileName);
  record->description = message;
  record->moduleName = module ? module->GetName() : String();
  record->fileName = fileName;
  record->line = line;
  record->sourceLine = sourceLine;
  record->column = column;
  record->errorNumber = errorNumber;
  record->reportFlags = flags;
  m_errorPending = true;
}

void ScriptEngine::ReportError(const String& message, const String& fileName, int32_t line,
                               const String& sourceLine, int32_t column, int32_t errorNumber, uint32_t flags) {
  if (m_reporting) return;
  m_reporting = true;
  RecordError(message, fileName, line, sourceLine, column, errorNumber, flags);
  if (m_recordOnly) {
    m_reporting = false;
    return;
  }
  // A debugger holds the script at the error first; when the application
  // is ending meanwhile, the report is dropped.
  if (ScriptDebugger* debugger = GetScriptDebugger(); debugger && !debugger->OnScriptError()) {
    m_reporting = false;
    return;
  }
  FireEvent(u"FatalScriptError", Var(), EVENT_OWN_HANDLER | EVENT_SYNC, true);
  m_reporting = false;
}

void ScriptEngine::ReportPendingException(bool uncaught) {
  JSContext* cx = m_context;
  if (!cx || !JS_IsExceptionPending(cx)) return;
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) return;
  JS::ErrorReportBuilder builder(cx);
  if (!builder.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
    JS_ClearPendingException(cx);
    return;
  }
  JSErrorReport* report = builder.report();
  String message = FromUtf8Chars(builder.toStringResult().c_str());
  if (report && report->message()) message = FromUtf8Chars(report->message().c_str());
  String file, sourceLine;
  int32_t line = 0, column = 0, number = 0;
  if (report) {
    file = FromUtf8Chars(report->filename);
    line = (int32_t)report->lineno;
    column = (int32_t)report->column;
    number = (int32_t)report->errorNumber;
    if (report->linebuf()) sourceLine = String(report->linebuf(), (int)report->linebufLength());
    // Columns are the offending token's offset from the line start. A
    // compile error's report (the one with the source line) counts so; an
    // error thrown while running counts from 1.
    else if (column > 0) --column;
  }
  ReportError(message, file, line, sourceLine, column, number, uncaught ? kScriptReportException : 0);
}

void ScriptEngine::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"FatalScriptError")) return;
  if (m_errorPending && !m_noBreakOnError) ShowScriptErrorDialog();
}

void ScriptEngine::ShowScriptErrorDialog() {
  if (!m_errorPending) return;
  Ref<ScriptErrorRecord> record = GetErrorRecord();
  String module = record->moduleName;
  if (module.IsEmpty()) module = u"(unknown)";
  const char16_t* title =
      (record->reportFlags & kScriptReportException) ? u"Uncaught Exception Error" : u"Script Error";
  String text;
  text.Format(u"%s\n\n%s (%d)\nModule:\t%s\nLine:\t%d\n\nClick Yes to close application.\nClick No to continue "
              u"(errors may persist).",
              title, record->description.GetWChars(), record->errorNumber, module.GetWChars(), record->line);
  int answer = ShowMessageBox(text, MbkError, MbkYesNo);
  if (answer == MbaYes) {
    if (GetAppHostHooks().requestExit) GetAppHostHooks().requestExit(1, false);
    m_noBreakOnError = true;
  }
}

bool InitScriptEngine() {
  Singleton() = DT_NEW ScriptEngine();
  return Singleton()->Start();
}

void TermScriptEngine() {
  Ref<ScriptEngine> engine = Singleton();
  if (!engine) return;
  engine->Shutdown();
  Singleton().Release();
}

ScriptEngine* GetScriptEngine() { return Singleton().Get(); }

const char16_t* VarTypeDisplayName(int32_t tag) {
  switch (tag) {
    case VarTypeUninit: return u"Void";
    case VarTypeNull: return u"Null";
    case VarTypeStringA:
    case VarTypeStringW: return u"String";
    case VarTypeInt32: return u"Int";
    case VarTypeDouble: return u"Double";
    case VarTypeBool: return u"Boolean";
    default: return u"<Unknown>";
  }
}

// --- Wait step -----------------------------------------------------------------------------

namespace {
ScriptWaitStep g_waitStep = nullptr;
}

ScriptWaitStep SetScriptWaitStep(ScriptWaitStep step) {
  ScriptWaitStep previous = g_waitStep;
  g_waitStep = step;
  return previous;
}

bool RunScriptWaitStep() { return g_waitStep && g_waitStep(); }

// --- sys-MorvaneError ---------------------------------------------------------------------

namespace {

Ref<ScriptErrorRecord> CurrentRecord() {
  ScriptEngine* engine = GetScriptEngine();
  return engine ? engine->GetErrorRecord() : Ref<ScriptErrorRecord>(DT_NEW ScriptErrorRecord());
}
void Error_GetDescription(void*, Var& out) { out.SetStringW(CurrentRecord()->description); }
void Error_GetShort(void*, Var& out) { out.SetStringW(CurrentRecord()->shortDescription); }
void Error_GetName(void*, Var& out) { out.SetStringW(CurrentRecord()->name); }
void Error_GetNumber(void*, Var& out) { out.SetInt32(CurrentRecord()->number); }
Object* Error_New(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW MorvaneError(); }

}  // namespace

DT_NATIVE_BEGIN(MorvaneError)
  DT_NATIVE(u"sys-MorvaneError", u"~ctor", Error_New);
  DT_NATIVE(u"sys-MorvaneError", u"description-~get", Error_GetDescription);
  DT_NATIVE(u"sys-MorvaneError", u"shortDescription-~get", Error_GetShort);
  DT_NATIVE(u"sys-MorvaneError", u"name-~get", Error_GetName);
  DT_NATIVE(u"sys-MorvaneError", u"number-~get", Error_GetNumber);
DT_NATIVE_END(MorvaneError)
