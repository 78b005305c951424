// The script debugger agent's host side: the agent's global, its natives, the
// break loop and the request queue.
//
// States of the main thread as the agent sees it:
//
//   running --hook--> in the agent --__pause--> held (m_inBreak)
//      ^                   |                       |  work, evaluations
//      +-------------------+<---- action 0 or 1 ---+
//
// Invariants: the queue and m_inBreak change only under the mutex; a held
// break leaves only through a queued action (or a stop of the process or of
// the link); queued work runs on the main thread, never inside the agent's
// own script; every call into the agent runs in the agent's realm.
#include "script/DT_ScriptDebugger.h"

#include <jsapi.h>
#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Debug.h>
#include <js/GCVector.h>
#include <js/Promise.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Wrapper.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"

// The agent's script is linked into the program as bytes between these two symbols. Installation
// takes its length as the difference of their addresses, so the text needs no terminating zero,
// and lends it to the engine without a copy.
extern "C" const char mrv_debug_agent_js[];
extern "C" const char mrv_debug_agent_js_end[];

namespace {

// Texts of variables and results are cut to this many characters.
constexpr int32_t kMaxText = 2048;

// Holds the installed debugger counted, from the end of a successful installation to
// TermScriptDebugger. A null reference means that no debugger is installed.
Ref<ScriptDebugger>& Singleton() {
  static Ref<ScriptDebugger> agent;
  return agent;
}

const JSClass kAgentGlobalClass = {
    "DebuggerAgent", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// The Debugger keeps the debuggee's promise jobs apart from its own through
// the context's job queue, which the engine host does not otherwise use: this
// one holds the jobs, and runs them only when the Debugger asks.
using JobVector = JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>;

class AgentJobQueue final : public JS::JobQueue {
public:
  explicit AgentJobQueue(JSContext* cx) : m_jobs(cx) {}

  JSObject* getIncumbentGlobal(JSContext* cx) override { return JS::CurrentGlobalOrNull(cx); }
  bool enqueuePromiseJob(JSContext*, JS::HandleObject, JS::HandleObject job, JS::HandleObject,
                         JS::HandleObject) override {
    return m_jobs.append(job);
  }
  // Jobs run first in, first out. A job leaves the list before it is called, so a nested run
  // cannot start it again, and jobs it adds still run in this same call. An exception is dropped
  // so that the remaining jobs get their turn.
  void runJobs(JSContext* cx) override {
    JS::RootedObject job(cx);
    JS::RootedValue rval(cx);
    while (!m_jobs.empty()) {
      job = m_jobs[0];
      m_jobs.erase(m_jobs.begin());
      JSAutoRealm ar(cx, job);
      if (!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &rval))
        JS_ClearPendingException(cx);
    }
  }
  bool empty() const override { return m_jobs.empty(); }

private:
  // Lends the queue an empty list for as long as this object lives; the destructor swaps the
  // earlier jobs back in. Whatever is still in the lent list at that point lands in m_saved and
  // goes away with it.
  class Saved final : public SavedJobQueue {
  public:
    Saved(JSContext* cx, AgentJobQueue* queue) : m_queue(queue), m_saved(cx) { std::swap(m_saved.get(), queue->m_jobs.get()); }
    ~Saved() override { std::swap(m_saved.get(), m_queue->m_jobs.get()); }

  private:
    AgentJobQueue* m_queue;
    JS::PersistentRooted<JobVector> m_saved;
  };
  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override {
    return js::UniquePtr<SavedJobQueue>(js_new<Saved>(cx, this));
  }

  JS::PersistentRooted<JobVector> m_jobs;
};

// One break point as the host asked for it, with what the agent reported back: actual stays -1 and
// placed false until __placed is called for it. The agent names an entry by its position in the
// list, so an index holds good only until entries are erased.
struct ListedBreakPoint {
  String guid;
  int32_t requested = 0;
  int32_t actual = -1;
  bool placed = false;
};

// One queued item; kind tells which field counts. Work uses the function, Action the number (0
// goes on, 1 ends the script), and Evaluate the value, an array with the elements FrameId and
// code.
struct Request {
  enum Kind { Work, Action, Evaluate } kind = Work;
  std::function<void()> work;
  int32_t action = 0;
  Var value;
};

bool IsExiting() {
  const AppHostHooks& hooks = GetAppHostHooks();
  return hooks.isExiting && hooks.isExiting();
}

// Null when the engine cannot allocate the string, so callers test the result before they use it.
JSString* NewString(JSContext* cx, const String& text) {
  return JS_NewUCStringCopyN(cx, text.GetWChars(), (size_t)text.Length());
}

// Gives an empty string both for empty text and when the conversion fails. Converting an object
// can run script code, its toString for instance, so this may raise an exception of its own.
String ToText(JSContext* cx, JS::HandleValue value) {
  JS::RootedString str(cx, JS::ToString(cx, value));
  if (!str) return String();
  String out;
  size_t length = JS_GetStringLength(str);
  std::vector<char16_t> chars(length);
  // A zero length skips the copy, since the data pointer of an empty vector may be null.
  if (length && !JS_CopyStringChars(cx, mozilla::Range<char16_t>(chars.data(), length), str)) return String();
  return String(chars.data(), (int)length);
}

}  // namespace

// State shared by the natives, the break loop and the request methods. The mutex guards queue,
// inBreak, stopped and posted, which other threads reach through the request methods; wake is
// notified when a request is queued or the debugger is stopped.
struct ScriptDebugger::Private {
  std::unique_ptr<AgentJobQueue> jobs;
  JS::PersistentRootedObject global;
  JS::PersistentRootedObject agent;
  JSContext* cx = nullptr;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Request> queue;
  bool inBreak = false;
  bool stopped = false;
  // True while a DebuggerWork event is on its way. Three requests made before the next drain
  // therefore post one event, not three; DrainWork resets it.
  bool posted = false;

  // Main thread only.
  int32_t agentDepth = 0;
  std::vector<ListedBreakPoint> breakPoints;
  int32_t pendingStep = -1;
  std::atomic<bool> pauseRequested{false};

  // Calls a function of the agent. False (with the agent's exception written
  // to the debug stream) when it threw.
  bool Call(const char* name, const JS::HandleValueArray& args, JS::MutableHandleValue rval) {
    // The agent object is set late in the installation and dropped by TermScriptDebugger; outside
    // that span a call does nothing and answers false.
    if (!agent) return false;
    JSAutoRealm ar(cx, global);
    ++agentDepth;
    bool ok = JS_CallFunctionName(cx, agent, name, args, rval);
    --agentDepth;
    if (!ok) {
      JS::RootedValue exception(cx);
      if (JS_GetPendingException(cx, &exception)) {
        JS_ClearPendingException(cx);
        DebugStream().PrintLineF(u"Debugger agent: %s failed: %s", String(name).GetWChars(),
                                 ToText(cx, exception).GetWChars());
      }
      // Turning the exception into text may itself have thrown, so the context is cleared once
      // more; otherwise that second exception would stay pending in the code that called the
      // agent.
      JS_ClearPendingException(cx);
    }
    return ok;
  }
};

// --- Natives of the agent's global ---------------------------------------------------------

namespace {

ScriptDebugger* Self() { return Singleton().Get(); }

// Holds the script inside this native until the debugger answers, then hands the agent Break's
// result: 0 to go on, 1 to end the script. A missing or non-integer argument counts as BreakPoint,
// and without a debugger the answer is 0.
bool Native_Pause(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  int32_t reason = BreakPoint;
  if (args.length() > 0 && args[0].isInt32()) reason = args[0].toInt32();
  ScriptDebugger* self = Self();
  args.rval().setInt32(self ? self->Break(reason) : 0);
  return true;
}

// __pauseOnError(message, url, line, column): the agent's unwind hook found
// an exception no frame catches.
bool Native_PauseOnError(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JS::RootedValue message(cx, args.get(0)), url(cx, args.get(1));
  int32_t line = args.get(2).isInt32() ? args.get(2).toInt32() : 0;
  int32_t column = args.get(3).isInt32() ? args.get(3).toInt32() : 0;
  ScriptDebugger* self = Self();
  args.rval().setInt32(self ? self->BreakOnUncaught(ToText(cx, message), ToText(cx, url), line, column) : 0);
  return true;
}

// Returns an array of [index, requested line, placed] for the break points whose guid equals the
// given url, ignoring case. The index counts in the whole list: with points A:10, B:5 and A:20,
// asking for A gives indexes 0 and 2, which __placed then takes back.
bool Native_ListedBreakpoints(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JS::RootedValue urlValue(cx, args.get(0));
  String url = ToText(cx, urlValue);
  JS::RootedObject list(cx, JS::NewArrayObject(cx, 0));
  if (!list) return false;
  ScriptDebugger* self = Self();
  if (self) {
    std::vector<ListedBreakPoint>& points = self->GetPrivate()->breakPoints;
    uint32_t n = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!points[i].guid.EqualsNoCase(url)) continue;
      JS::RootedObject pair(cx, JS::NewArrayObject(cx, 3));
      if (!pair || !JS_DefineElement(cx, pair, 0, (int32_t)i, JSPROP_ENUMERATE) ||
          !JS_DefineElement(cx, pair, 1, points[i].requested, JSPROP_ENUMERATE) ||
          !JS_DefineElement(cx, pair, 2, points[i].placed ? JS::TrueHandleValue : JS::FalseHandleValue,
                            JSPROP_ENUMERATE) ||
          !JS_DefineElement(cx, list, n++, pair, JSPROP_ENUMERATE))
        return false;
    }
  }
  args.rval().setObject(*list);
  return true;
}

bool Native_Placed(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  ScriptDebugger* self = Self();
  if (!self || !args.get(0).isInt32() || !args.get(1).isInt32()) return true;
  std::vector<ListedBreakPoint>& points = self->GetPrivate()->breakPoints;
  int32_t index = args[0].toInt32();
  if (index < 0 || (size_t)index >= points.size()) return true;
  ListedBreakPoint& point = points[(size_t)index];
  point.placed = true;
  point.actual = args[1].toInt32();
  if (point.actual == point.requested) return true;
  ScriptEngine* engine = GetScriptEngine();
  if (!engine) return true;
  // The values are copied out before the event is fired and the list entry is not touched
  // afterwards, so a handler may add or clear break points, which can move or erase the entry.
  Var fixup;
  fixup[0].SetString(point.guid);
  fixup[1].SetInt32(point.requested);
  fixup[2].SetInt32(point.actual);
  engine->FireEvent(u"BreakFixup", fixup, EVENT_SYNC, true);
  return true;
}

// The runtime object bound to a debuggee object (seen through a wrapper).
ScriptObject* BoundObject(JSContext* cx, JS::HandleValue value) {
  if (!value.isObject()) return nullptr;
  // The agent has a compartment of its own, so a debuggee object reaches it as a cross-compartment
  // wrapper. The lookup needs the engine object behind the wrapper.
  JSObject* target = js::UncheckedUnwrap(&value.toObject());
  return FindScriptObject(cx, target);
}

// Answers the type name in parentheses for an object bound to a runtime object, and null for other
// values, so that the agent can tell the two apart.
bool Native_Describe(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  ScriptObject* object = BoundObject(cx, args.get(0));
  if (!object) {
    args.rval().setNull();
    return true;
  }
  String text = String(u"(") + object->GetScriptTypeName() + u")";
  JSString* str = NewString(cx, text);
  if (!str) return false;
  args.rval().setString(str);
  return true;
}

// Builds a dotted path by putting each parent's name in front: a button in a panel in app gives
// "app.panel.button". The script name wins over the plain name, and unnamed objects are skipped.
// The walk ends at the first parent that is not bound, or after 4096 steps should the chain loop;
// an unbound value gives an empty path.
bool Native_NamePath(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  String path;
  ScriptObject* object = BoundObject(cx, args.get(0));
  // From the object outward; each bound object with a name contributes it.
  for (int guard = 0; object && guard < 4096; ++guard) {
    String name = object->GetScriptName().IsEmpty() ? object->GetName() : object->GetScriptName();
    if (!name.IsEmpty()) path = path.IsEmpty() ? name : name + u"." + path;
    object = FindScriptObject(cx, object->GetParentEngineObject());
  }
  JSString* str = NewString(cx, path);
  if (!str) return false;
  args.rval().setString(str);
  return true;
}

const JSFunctionSpec kAgentNatives[] = {
    JS_FN("__pause", Native_Pause, 1, 0),
    JS_FN("__pauseOnError", Native_PauseOnError, 4, 0),
    JS_FN("__listedBreakpoints", Native_ListedBreakpoints, 1, 0),
    JS_FN("__placed", Native_Placed, 2, 0),
    JS_FN("__describe", Native_Describe, 1, 0),
    JS_FN("__namePath", Native_NamePath, 1, 0),
    JS_FS_END,
};

// Queued work runs at the engine's interrupt checks while script runs.
// Never while the agent's own script runs.
bool OnInterrupt(JSContext* cx) {
  ScriptDebugger* self = Self();
  // A hook enters the agent's script without going through Private::Call, so agentDepth can be 0
  // there; comparing the current global catches that case. Returning true in the end matters,
  // because false would make the engine stop the running script.
  if (self && JS::CurrentGlobalOrNull(cx) != self->GetPrivate()->global.get()) self->DrainWork();
  return true;
}

}  // namespace

// --- ScriptDebugger ---------------------------------------------------------------------------

ScriptDebugger::ScriptDebugger() { m_private = new Private(); }

// Listening ends before the private state is freed, since OnEvent leads to DrainWork, which uses
// that state.
ScriptDebugger::~ScriptDebugger() {
  EventListener::DetachAll();
  delete m_private;
}

bool ScriptDebugger::IsAtBreak() const {
  std::lock_guard<std::mutex> lock(m_private->mutex);
  return m_private->inBreak;
}

// Runs the work at once on the main thread when neither the agent nor a break is active. Otherwise
// the work is queued, and a held break picks it up from its own loop. Outside a break it is
// announced twice: an interrupt request reaches a script that is running, an event reaches an idle
// main loop. Whichever comes first drains the queue, and the other finds it empty.
void ScriptDebugger::RunOnMainThread(std::function<void()> work) {
  Private* p = m_private;
  if (IsMainThread() && p->agentDepth == 0 && !IsAtBreak()) {
    work();
    return;
  }
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    Request request;
    request.work = std::move(work);
    p->queue.push_back(std::move(request));
    if (!p->inBreak && !p->posted) post = p->posted = true;
  }
  p->wake.notify_all();
  if (!post) return;
  if (p->cx) JS_RequestInterruptCallback(p->cx);
  EventRecord record(nullptr, String(u"DebuggerWork"), Var(), 0);
  record.AddListener(this);
  PostEvent(record, false);
}

// Queues the answer to a break and is ignored when none is held. Only 1 ends the script; other
// values are taken as 0, to go on.
void ScriptDebugger::Resume(int32_t action) {
  Private* p = m_private;
  std::lock_guard<std::mutex> lock(p->mutex);
  if (!p->inBreak) return;
  Request request;
  request.kind = Request::Action;
  request.action = action == 1 ? 1 : 0;
  p->queue.push_back(std::move(request));
  p->wake.notify_all();
}

// Ignored outside a break, because a frame to evaluate in exists only while the script is held.
// The result is announced later by the EvalComplete event.
void ScriptDebugger::RequestEvaluation(const Var& value) {
  Private* p = m_private;
  std::lock_guard<std::mutex> lock(p->mutex);
  if (!p->inBreak) return;
  Request request;
  request.kind = Request::Evaluate;
  request.value.CopyFrom(value);
  p->queue.push_back(std::move(request));
  p->wake.notify_all();
}

// Does not hold the script itself: it sets the step mode on the main thread, and the break follows
// when the agent next calls __pause.
void ScriptDebugger::RequestPause() {
  RunOnMainThread([this] { SetStepMode(StepInto); });
}

// Final for this debugger, as nothing here resets the flag. A held break ends with result 1 once
// its queue is empty, and later calls of Break return 0 at once.
void ScriptDebugger::Stop() {
  Private* p = m_private;
  std::lock_guard<std::mutex> lock(p->mutex);
  p->stopped = true;
  p->wake.notify_all();
}

void ScriptDebugger::OnEvent(EventRecord& record) {
  if (record.GetName().EqualsNoCase(u"DebuggerWork")) DrainWork();
}

// Takes one request at a time and runs it with the mutex released, because the work may itself
// call RunOnMainThread or Break, which lock it. The state is checked again on each pass, so the
// loop leaves the queue alone once a break is held.
void ScriptDebugger::DrainWork() {
  Private* p = m_private;
  if (!IsMainThread() || p->agentDepth > 0) return;
  for (;;) {
    Request request;
    {
      std::lock_guard<std::mutex> lock(p->mutex);
      p->posted = false;
      if (p->inBreak || p->queue.empty()) return;
      request = std::move(p->queue.front());
      p->queue.pop_front();
    }
    // Actions and evaluations belong to a break that has ended.
    if (request.kind == Request::Work && request.work) request.work();
  }
}

// Holds the main thread until an action arrives. Returns 0 when the script goes on and 1 when it
// must end.
int32_t ScriptDebugger::Break(int32_t reason) {
  Private* p = m_private;
  ScriptEngine* engine = GetScriptEngine();
  if (!engine || IsExiting()) return IsExiting() ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    // Breaks do not nest. Work or an evaluation run from the loop below may itself reach a break
    // point, and it then simply goes on with 0.
    if (p->stopped || p->inBreak) return 0;
    p->inBreak = true;
    // What came before the break was meant for the running script.
    std::deque<Request> kept;
    // An action left over from the last break would release this one at once. If Resume was called
    // twice during one break, for example, the second call is still queued when the first has
    // ended it.
    for (Request& r : p->queue)
      if (r.kind == Request::Work) kept.push_back(std::move(r));
    p->queue.swap(kept);
  }
  // The Break event and the wait for the debugger's command run scripts that may release the debugger.
  KeepAlive<ScriptDebugger> keep(this);
  // Set before the event so that a Break handler can already read the reason.
  m_breakReason = reason;
  engine->FireEvent(u"Break", Var(), EVENT_SYNC, true);

  int32_t result = 0;
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(p->mutex);
      // A new request or Stop wakes the wait at once; the 100 ms limit is there for
      // IsScriptStopRequested, which may turn true without a notification. Requests still queued
      // are served before either kind of stop takes effect.
      while (p->queue.empty() && !p->stopped && !IsScriptStopRequested())
        p->wake.wait_for(lock, std::chrono::milliseconds(100));
      if (p->queue.empty()) {
        // The link went away or the process is stopping: the script ends.
        result = 1;
        break;
      }
      request = std::move(p->queue.front());
      p->queue.pop_front();
    }
    if (request.kind == Request::Work) {
      if (request.work) request.work();
      continue;
    }
    if (request.kind == Request::Evaluate) {
      int32_t frameId = request.value.IsArray() ? request.value.GetElementInt32(u"FrameId", -1) : -1;
      String code = request.value.IsArray() ? request.value.GetElementString(u"code", u"") : String();
      // An error in the evaluated expression must not ask for a break of its own, so breaking on
      // errors is off meanwhile and the earlier setting is restored afterwards. The error record
      // is cleared on both sides, which also drops the error a BreakError break was reporting.
      bool noBreak = engine->GetNoBreakOnError();
      engine->SetNoBreakOnError(true);
      engine->ClearErrorRecord();
      m_evalResult.SetUninit();
      JSContext* cx = p->cx;
      {
        // The agent's realm is entered for this block alone, so it has been left again when the
        // EvalComplete handlers run.
        JSAutoRealm ar(cx, p->global);
        JS::RootedValueArray<2> args(cx);
        args[0].setInt32(frameId);
        JSString* str = NewString(cx, code);
        if (str) args[1].setString(str);
        JS::RootedValue rval(cx);
        if (str && p->Call("evaluate", args, &rval)) ValToVar(cx, rval.address(), m_evalResult, kMaxText);
        // EvalComplete carries no data; the result stays in m_evalResult. A result that is not an
        // array, after a failed call for instance, becomes an array with an err element, so there
        // is always one to read.
        if (!m_evalResult.IsArray()) m_evalResult[u"err"].SetString(u"The expression could not be evaluated");
      }
      engine->ClearErrorRecord();
      engine->SetNoBreakOnError(noBreak);
      engine->FireEvent(u"EvalComplete", Var(), EVENT_SYNC, true);
      continue;
    }
    if (request.action == 1) {
      if (GetAppHostHooks().requestExit) GetAppHostHooks().requestExit(1, false);
      result = 1;
    }
    break;
  }
  // The break's object identities end with it.
  if (p->cx) {
    // The context is null here if TermScriptDebugger ran while the script was held; the KeepAlive
    // above keeps the private state valid even then.
    JS::RootedValue rval(p->cx);
    p->Call("forget", JS::HandleValueArray::empty(), &rval);
  }
  // Work that arrived after the action (a batch's break points) runs as soon
  // as the script goes on.
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->inBreak = false;
    // RunOnMainThread posts nothing while a break is held, since the loop serves the queue. What
    // is left over has to be announced here, or it would wait for some later request.
    if (!p->queue.empty() && !p->posted) post = p->posted = true;
  }
  if (post) {
    if (p->cx) JS_RequestInterruptCallback(p->cx);
    EventRecord record(nullptr, String(u"DebuggerWork"), Var(), 0);
    record.AddListener(this);
    PostEvent(record, false);
  }
  m_breakReason = BreakNone;
  return result;
}

int32_t ScriptDebugger::BreakOnUncaught(const String& message, const String& fileName, int32_t line,
                                        int32_t column) {
  ScriptEngine* engine = GetScriptEngine();
  if (!engine || engine->GetNoBreakOnError()) return 0;
  // Recorded before the break, so that the error can be read while the script is held.
  engine->RecordError(message, fileName, line, String(), column, 0, kScriptReportException);
  int32_t result = Break(BreakError);
  // The same exception is expected to reach OnScriptError afterwards; the flag makes that call
  // skip its break, so one uncaught error holds the script once and not twice.
  m_unwindBreak = true;
  return result;
}

// Returns false only when the host is exiting after the break; the pending exception is cleared
// first, so nothing is left to report. When breaking on errors is off it answers true without a
// break.
bool ScriptDebugger::OnScriptError() {
  ScriptEngine* engine = GetScriptEngine();
  if (!engine || engine->GetNoBreakOnError()) return true;
  if (m_unwindBreak) m_unwindBreak = false;
  else Break(BreakError);
  if (IsExiting()) {
    if (m_private->cx) JS_ClearPendingException(m_private->cx);
    return false;
  }
  return true;
}

// The entry is added before the agent is called, because the agent can read the list back through
// __listedBreakpoints during that call. The same guid and line given twice make two entries.
void ScriptDebugger::AddBreakPoint(const String& guidText, int32_t line) {
  Private* p = m_private;
  // After the engine shut down, nothing is left to change.
  if (!p->cx) return;
  ListedBreakPoint point;
  point.guid = guidText;
  point.requested = line;
  p->breakPoints.push_back(point);
  JS::RootedValue rval(p->cx);
  p->Call("placeAll", JS::HandleValueArray::empty(), &rval);
}

void ScriptDebugger::ClearModuleBreakPoints(const String& guidText) {
  Private* p = m_private;
  if (!p->cx) return;
  std::vector<ListedBreakPoint>& points = p->breakPoints;
  for (size_t i = 0; i < points.size();) {
    // Erasing moves the next entry into place i, so i advances only when nothing was erased. With
    // A, B, A and A cleared, B moves to index 0 and is checked there.
    if (points[i].guid.EqualsNoCase(guidText)) points.erase(points.begin() + (long)i);
    else ++i;
  }
  JSContext* cx = p->cx;
  // The string is made inside the agent's realm because the agent's global has its own zone, and
  // strings cannot be passed directly between zones.
  JSAutoRealm ar(cx, p->global);
  JS::RootedValueArray<1> args(cx);
  JSString* str = NewString(cx, guidText);
  if (!str) return;
  args[0].setString(str);
  JS::RootedValue rval(cx);
  p->Call("clearModule", args, &rval);
}

void ScriptDebugger::ClearAllBreakPoints() {
  Private* p = m_private;
  if (!p->cx) return;
  p->breakPoints.clear();
  JS::RootedValue rval(p->cx);
  p->Call("clearAll", JS::HandleValueArray::empty(), &rval);
}

void ScriptDebugger::SetStepMode(int32_t mode) {
  Private* p = m_private;
  if (!p->cx) return;
  JS::RootedValueArray<1> args(p->cx);
  // Modes outside 0 to 3 are sent as 0; 7, for example, becomes 0.
  args[0].setInt32(mode < 0 || mode > 3 ? 0 : mode);
  JS::RootedValue rval(p->cx);
  p->Call("setStepMode", args, &rval);
}

// The result is an array in every case, and an empty one when the engine is gone or the agent's
// call fails, so callers can walk it without a check.
void ScriptDebugger::GetCallStack(Var& out) {
  Private* p = m_private;
  out.SetUninit();
  out.Coerce(VarTypeArray);
  if (!p->cx) return;
  JSContext* cx = p->cx;
  JSAutoRealm ar(cx, p->global);
  JS::RootedValue rval(cx);
  if (p->Call("callStack", JS::HandleValueArray::empty(), &rval)) ValToVar(cx, rval.address(), out, kMaxText);
  if (!out.IsArray()) out.Coerce(VarTypeArray);
  // Line numbers and ids travel as Int32 and UInt32.
  Ref<VarArray> frames = out.AsArray();
  for (int32_t i = 0; frames && i < frames->GetValueCount(); ++i) {
    Var& frame = frames->GetValue(i);
    if (!frame.IsArray()) continue;
    frame[2].Coerce(VarTypeInt32);
    for (int32_t k = 4; k <= 6; ++k) frame[k].SetUInt32((uint32_t)frame[k].GetInt32());
  }
}

// Fills out with the entries the agent returns for the id and answers how many there are; 0 also
// stands for failure. A negative first is taken as 0, while count is passed on unchanged for the
// agent to interpret.
int32_t ScriptDebugger::GetVariables(Var& out, int32_t id, int32_t first, int32_t count) {
  Private* p = m_private;
  out.SetUninit();
  out.Coerce(VarTypeArray);
  if (!p->cx) return 0;
  JSContext* cx = p->cx;
  JSAutoRealm ar(cx, p->global);
  JS::RootedValueArray<3> args(cx);
  args[0].setInt32(id);
  args[1].setInt32(first < 0 ? 0 : first);
  args[2].setInt32(count);
  JS::RootedValue rval(cx);
  if (p->Call("variables", args, &rval)) ValToVar(cx, rval.address(), out, kMaxText);
  if (!out.IsArray()) out.Coerce(VarTypeArray);
  Ref<VarArray> items = out.AsArray();
  int32_t n = items ? items->GetValueCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    Var& item = items->GetValue(i);
    if (!item.IsArray()) continue;
    item[0].SetUInt32((uint32_t)item[0].GetInt32());
    // The id in the fourth element is converted only if it exists, since indexing a Var creates
    // missing elements (BreakFixup's arguments are built that way) and would lengthen the item.
    if (item.GetValueCount() > 3) item[3].SetUInt32((uint32_t)item[3].GetInt32());
  }
  return n;
}

namespace {
// Asks the agent for a pair of ids and picks one by index: 0 for the call object, 1 for this.
// Anything else than an integer there, a failed call or a missing context gives -1.
int32_t TopId(ScriptDebugger::Private* p, int index) {
  JSContext* cx = p->cx;
  if (!cx) return -1;
  JSAutoRealm ar(cx, p->global);
  JS::RootedValue rval(cx);
  if (!p->Call("topIds", JS::HandleValueArray::empty(), &rval) || !rval.isObject()) return -1;
  JS::RootedObject pair(cx, &rval.toObject());
  JS::RootedValue v(cx);
  if (!JS_GetElement(cx, pair, (uint32_t)index, &v) || !v.isInt32()) return -1;
  return v.toInt32();
}
}  // namespace

int32_t ScriptDebugger::GetTopFrameCallObject() { return TopId(m_private, 0); }
int32_t ScriptDebugger::GetTopFrameThis() { return TopId(m_private, 1); }

// --- Installation ----------------------------------------------------------------------------

bool InstallScriptDebugger() {
  Status::ClearError();
  // A second installation succeeds without doing anything.
  if (Singleton()) return true;
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = engine ? engine->GetContext() : nullptr;
  JSObject* appGlobal = engine ? engine->GetGlobal() : nullptr;
  if (!cx || !appGlobal) DT_FAIL(false, DT_ERR_JSD_INIT);

  Ref<ScriptDebugger> agent(DT_NEW ScriptDebugger());
  ScriptDebugger::Private* p = agent->GetPrivate();
  p->cx = cx;
  p->jobs = std::make_unique<AgentJobQueue>(cx);
  JS::SetJobQueue(cx, p->jobs.get());
  JS::RealmOptions options;
  // The Debugger cannot watch code in its own compartment, so the agent gets a separate one. It is
  // also hidden from debuggers, which keeps the agent from being debugged itself.
  options.creationOptions().setNewCompartmentAndZone().setInvisibleToDebugger(true);
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kAgentGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
  if (!global) {
    JS_ClearPendingException(cx);
    DT_FAIL(false, DT_ERR_JSD_INIT);
  }
  p->global.init(cx, global);
  bool ok;
  JS::RootedValue rval(cx);
  {
    JSAutoRealm ar(cx, global);
    JS::RootedValue debuggee(cx, JS::ObjectValue(*appGlobal));
    // The chain stops at the first failure and its order counts: the application's global must be
    // wrapped for the agent's compartment before it can be stored as a property there, and the
    // natives must exist before the script is evaluated.
    ok = JS::InitRealmStandardClasses(cx) && JS_DefineDebuggerObject(cx, global) && JS_WrapValue(cx, &debuggee) &&
         JS_DefineProperty(cx, global, "__debuggee", debuggee, JSPROP_READONLY | JSPROP_PERMANENT) &&
         JS_DefineFunctions(cx, global, kAgentNatives);
    if (ok) {
      JS::CompileOptions compile(cx);
      compile.setFileAndLine("debug_agent.js", 1);
      JS::SourceText<mozilla::Utf8Unit> source;
      size_t length = (size_t)(mrv_debug_agent_js_end - mrv_debug_agent_js);
      // The script's last value has to be an object: it becomes the agent whose functions
      // Private::Call looks up by name.
      ok = source.init(cx, mrv_debug_agent_js, length, JS::SourceOwnership::Borrowed) &&
           JS::Evaluate(cx, compile, source, &rval) && rval.isObject();
    }
    if (!ok) {
      JS::RootedValue exception(cx);
      if (JS_GetPendingException(cx, &exception)) {
        JS_ClearPendingException(cx);
        DebugStream().PrintLineF(u"Debugger agent: %s", ToText(cx, exception).GetWChars());
      }
    }
  }
  if (!ok) {
    JS_ClearPendingException(cx);
    p->global.reset();
    JS::SetJobQueue(cx, nullptr);
    p->jobs.reset();
    DT_FAIL(false, DT_ERR_JSD_INIT);
  }
  p->agent.init(cx, &rval.toObject());
  JS_AddInterruptCallback(cx, OnInterrupt);
  // Published last. Until now Self() was null, so a native called while the script was being
  // evaluated found no debugger and gave its neutral answer.
  Singleton() = agent;
  return true;
}

ScriptDebugger* GetScriptDebugger() { return Singleton().Get(); }

// The order counts. The local reference keeps the debugger alive to the end, Stop releases a held
// break and refuses new ones, and the agent's shutdown needs its global and context, so these go
// only afterwards.
void TermScriptDebugger() {
  Ref<ScriptDebugger> agent = Singleton();
  if (!agent) return;
  ScriptDebugger::Private* p = agent->GetPrivate();
  agent->Stop();
  if (p->agent) {
    JS::RootedValue rval(p->cx);
    p->Call("shutdown", JS::HandleValueArray::empty(), &rval);
  }
  p->agent.reset();
  p->global.reset();
  // The context must let go of the job queue before the queue is destroyed, as it holds a plain
  // pointer to it.
  if (p->cx) JS::SetJobQueue(p->cx, nullptr);
  p->jobs.reset();
  // A null context marks the debugger as shut down for those who still hold it: the break point,
  // stepping and inspection methods then return early.
  p->cx = nullptr;
  Singleton().Release();
}
