// The debugger link and its message batches.
#include "host/DT_DebugHandler.h"

#include "core/DT_Fatal.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptDebugger.h"
#include "script/DT_ScriptEngine.h"
#include "values/DT_Buffer.h"

#include "platform/net/PeerOwner.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Runs the application's end of a debugging session as a state machine, fed by batches from the
// queue or socket and by events from the script engine. Incoming messages either change the state
// at once or become work queued for the main thread. Answers gather in m_batch under the link's
// mutex; Flush swaps that batch out and passes it to the sender, which has its own thread and its
// own mutex. Init must set the transport before the session request is flushed, and Detach undoes
// the hooks and listeners that Init installed.
constexpr int32_t kDebugPort = 50000;

// Constant-initialised, so it is null before any dynamic initialiser runs and cannot overwrite a
// factory installed by one. While it is null, StateConnecting ends in StateAborted.
DebugSocketFactory g_socketFactory = nullptr;

// The link that queue messages reach (one per process).
std::mutex g_linkMutex;
// Not counted, so this pointer does not keep the link alive. Detach clears it under g_linkMutex.
DebugHandler* g_link = nullptr;

void QueueHook(const Var& value, uint32_t sourcePid) {
  Ref<DebugHandler> link;
  {
    // The lock covers only the copy into a counted reference. Handling a message can abort the
    // link, and Detach then locks g_linkMutex again; the mutex is not recursive, so calling the
    // link with it held would deadlock.
    std::lock_guard<std::mutex> lock(g_linkMutex);
    link = g_link;
  }
  if (link) link->OnQueueMessage(value, sourcePid);
}

// An id as the debugger writes it: UInt32, where -1 and -2 name the frame's
// variables and this.
int32_t IdValue(const Var& request) {
  Ref<VarArray> fields = request.AsArray();
  int32_t index = fields ? fields->FindName(u"JSObjId") : -1;
  if (index < 0) return 0;
  const Var& id = fields->GetValue(index);
  // The cast turns the unsigned form back into the special ids: 0xFFFFFFFF becomes -1 and
  // 0xFFFFFFFE becomes -2. A request without the field has already answered 0.
  return id.GetType() == VarTypeUInt32 ? int32_t(id.GetUInt32()) : id.GetInt32();
}

void OutputHook(void* userData, const char16_t* text, int byteCount) {
  // The user data is the plain flusher pointer given in Init, so the hooks must be cleared before
  // the flusher is released.
  static_cast<DebugOutputFlusher*>(userData)->Append(text, byteCount);
}

// A module's identity as the engine names it: the GUID text in its one
// form; malformed text gives the zero identity, which names no module.
String NormalizeGuid(const Var& value) {
  NodeGuid guid;
  guid.Parse(value.GetStringW());
  return guid.ToString();
}

// The result points into the array, so the caller must keep the array alive while using it. A
// missing or short array gives null.
const Var* Element(const Ref<VarArray>& array, int32_t index) {
  return array && index < array->GetValueCount() ? &array->GetValue(index) : nullptr;
}

}  // namespace

void SetDebugSocketFactory(DebugSocketFactory factory) { g_socketFactory = factory; }

// --- The link ---------------------------------------------------------------------------------

DebugHandler::DebugHandler(App* app) : m_app(app) {}

// Events are cut off first, then Detach sends what is pending while the sender still exists, and
// only then is the sender stopped and released.
DebugHandler::~DebugHandler() {
  EventListener::DetachAll();
  Detach(true);
  if (m_flusher) {
    m_flusher->Stop(2000);
    m_flusher = nullptr;
  }
}

// m_waitMode is set before the steps that can fail, so a false result has two meanings: with
// IsActive false no debugger was asked for, with IsActive true the link failed and the logic stays
// held.
bool DebugHandler::Init() {
  Status::ClearError();
  String mode = GetCommandLineArg(u"_debug_mode");
  if (mode.IsEmpty() || !mode.EqualsNoCase(u"clientwait")) return false;
  m_waitMode = 1;
  String pid = GetCommandLineArg(u"_debug_pid");
  if (!pid.IsEmpty()) {
    // A process id takes precedence: _debug_address is read only when _debug_pid is empty.
    m_ipc = true;
    m_studioPid = Var::VarFromString(pid).GetInt32();
    DebugStream().PrintLineF(u"Attempting to connect to debugger using IPC @ %d", m_studioPid);
  } else {
    m_address = GetCommandLineArg(u"_debug_address");
    DebugStream().PrintLineF(u"Attempting to connect to debugger using TCP/IP @ %s", m_address.GetWChars());
  }

  if (!m_flusher) {
    // The sender exists before the script debugger is installed, so output written from here on is
    // already collected; it leaves only after StartOutput.
    m_flusher = Ref<DebugOutputFlusher>(DT_NEW DebugOutputFlusher());
    (void)m_flusher->Start();
    SetDebugStreamHook(OutputHook, m_flusher.Get());
    SetConsoleStreamHook(OutputHook, m_flusher.Get());
    m_hooked = true;
  }

  if (!InstallScriptDebugger()) {
    // Without the agent the logic would stay held for ever: the error is
    // shown and the application ends.
    String text;
    text.Format(u"The script debugger could not be started:\n%s\n\nApplication shutting down.",
                Status::GetErrorText().GetWChars());
    Status::ClearError();
    ShowMessageBox(text, MbkError, MbkOk);
    RequestExit(1, false);
    return false;
  }
  m_engine = GetScriptDebugger();
  if (ScriptEngine* engine = GetScriptEngine()) engine->AddListener(this, u"", false);

  if (Var::VarFromString(GetCommandLineArg(u"_debug_step")).GetBool()) {
    m_step = true;
    m_engine->SetStepMode(StepInto);
  }
  if (m_ipc && !plat::net::ProcessBelongsTo(m_studioPid, uint32_t(geteuid()))) {
    // Only this user's queue carries messages, and only from the named
    // process; a process of another user is no debugger of this one.
    DebugStream().PrintLineF(u"The debugger process %d is refused: it does not belong to this user", m_studioPid);
    SetState(StateAborted);
    return false;
  }
  if (m_ipc) {
    // The destination is set before the link is published to the queue hook, so an answer to the
    // first message already has somewhere to go.
    m_flusher->SetTransport(m_studioPid, nullptr);
    std::lock_guard<std::mutex> lock(g_linkMutex);
    g_link = this;
    // The hooks are read, changed in one field and written back, which keeps the other hooks in
    // the set.
    IPCHooks hooks = GetIPCHooks();
    hooks.debugLink = QueueHook;
    SetIPCHooks(hooks);
  }
  // The queue needs no connection, so the session request is made at once. A socket link enters
  // StateRequested only when its Connected event arrives.
  SetState(m_ipc ? StateRequested : StateConnecting);
  Flush();
  return true;
}

void DebugHandler::SetState(int32_t state) {
  switch (state) {
    case StateConnecting: {
      // Set before Connect, because the socket's threads may deliver Connected before Connect
      // returns; a later assignment would overwrite StateRequested.
      m_state = StateConnecting;
      if (!g_socketFactory) {
        DebugStream().PrintLine(u"No socket transport for the debugger link");
        SetState(StateAborted);
        return;
      }
      m_socket = g_socketFactory();
      // The sender gets the socket before it connects, so a request batched by the Connected event
      // is not sent without a transport.
      if (m_socket && m_flusher) m_flusher->SetTransport(-1, m_socket.Get());
      if (!m_socket || !m_socket->Connect(m_address, kDebugPort, this)) {
        DebugStream().PrintLineF(u"The debugger link cannot connect to %s: %s", m_address.GetWChars(),
                                 Status::GetErrorText().GetWChars());
        SetState(StateAborted);
      }
      return;
    }
    case StateRequested: {
      Var& request = m_batch[u"DebugSessionRequest"];
      Ref<NodeId> node = GetApplicationNode();
      request[u"AppId"].SetString(node ? node->GetGuid().ToString() : String());
      request[u"Name"].SetString(m_app ? m_app->GetAppName() : String());
      m_state = StateRequested;
      return;
    }
    case StateAborted:
      // A failed link can report more than once, for example DebugAbort followed by Disconnected.
      // Only the first report detaches and posts StopApp.
      if (m_state == StateAborted) return;
      m_state = StateAborted;
      // With false, Detach neither sends pending batches on this thread nor closes the socket. The
      // link's mutex is usually held here, and a send would make other threads wait for it.
      Detach(false);
      PostToMainThread(u"StopApp");
      return;
    case StateAppSent: {
      Ref<Buffer> buffer(DT_NEW Buffer());
      if (Ref<NodeId> node = GetApplicationNode()) node->SerializeOut(*buffer);
      // Without an application node the blob is empty, but the DebugApp message still goes out as
      // the reply to DebugAppTransfer.
      m_batch[u"DebugApp"].SetBlob(buffer.Get());
      m_state = StateAppSent;
      return;
    }
    case StateStarted:
      m_state = StateStarted;
      // Releases the output kept since Init, before the application is asked to start on the main
      // thread.
      if (m_flusher) m_flusher->StartOutput();
      PostToMainThread(u"StartApp");
      return;
    case StateBreak: {
      m_state = StateBreak;
      if (!m_engine) return;
      // Indexing alone adds the name to the batch; this message has no value to carry.
      m_batch[u"DebugBreak"];
      m_engine->GetCallStack(m_batch[u"DebugCallStack"]);
      ScriptEngine* engine = GetScriptEngine();
      if (engine && m_engine->GetBreakReason() == BreakError && engine->IsErrorPending()) {
        Ref<ScriptErrorRecord> record = engine->GetErrorRecord();
        Var& error = m_batch[u"DebugError"];
        // An earlier break may have left an error in a batch that was not flushed yet, so its
        // fields are dropped before new ones are written.
        error.SetUninit();
        error[u"Desc"].SetString(record->description);
        error[u"Num"].SetInt32(record->errorNumber);
        error[u"Flags"].SetUInt32(record->reportFlags);
        error[u"Mod"].SetString(record->fileName);
        error[u"Line"].SetInt32(record->line);
        error[u"Col"].SetInt32(record->column);
      }
      // Requests held for a break are answered after the call stack and in the same batch.
      RunWaitingRequests();
      return;
    }
    default:
      m_state = state;
      return;
  }
}

// Can be called repeatedly, since each part checks its own member or flag before undoing anything.
// An abort calls it with false, and a later call with true then finishes the sending and closes
// the socket.
void DebugHandler::Detach(bool closeSocket) {
  if (m_engine) {
    m_engine->Stop();
    if (ScriptEngine* engine = GetScriptEngine()) engine->RemoveListener(this, u"");
    m_engine = nullptr;
  }
  if (m_hooked) {
    SetDebugStreamHook(nullptr, nullptr);
    SetConsoleStreamHook(nullptr, nullptr);
    m_hooked = false;
  }
  {
    std::lock_guard<std::mutex> lock(g_linkMutex);
    // If another link has been published since, its pointer and hook are left in place.
    if (g_link == this) {
      g_link = nullptr;
      IPCHooks hooks = GetIPCHooks();
      hooks.debugLink = nullptr;
      SetIPCHooks(hooks);
    }
  }
  // Must come before Close, as batches still queued for a socket could not leave afterwards. It
  // also runs for the queue transport, which has no socket.
  if (closeSocket && m_flusher) m_flusher->SendPending();
  if (closeSocket && m_socket) {
    m_socket->Close();
    m_socket = nullptr;
  }
}

void DebugHandler::PostToMainThread(const char16_t* text) {
  Var args;
  args.SetString(text);
  EventRecord record(nullptr, String(u"MainThreadPost"), args, 0);
  // The link is added as listener to its own event, so the text comes back through OnEvent under
  // the name MainThreadPost.
  record.AddListener(this);
  PostEvent(record, false);
}

void DebugHandler::OnMainThread(std::function<void(DebugHandler*)> work) {
  Ref<ScriptDebugger> engine = m_engine;
  if (!engine) return;
  // The queued work holds a counted reference, so the link stays alive until the work has run or
  // been discarded.
  Ref<DebugHandler> self(this);
  engine->RunOnMainThread([self, work] {
    {
      std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
      // The link may have been aborted between queueing and running. This check also lets the work
      // use m_engine without testing it for null.
      if (self->m_state == StateAborted || !self->m_engine) return;
      work(self.Get());
    }
    // Outside the inner scope, so the link's mutex is released before the batch is handed over.
    self->Flush();
  });
}

void DebugHandler::OnQueueMessage(const Var& batch, uint32_t sourcePid) {
  if (int32_t(sourcePid) != m_studioPid) {
    DebugStream().PrintLineF(u"Debugger message from process %u ignored", sourcePid);
    return;
  }
  HandleIncoming(batch);
}

void DebugHandler::HandleIncoming(const Var& batch) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    HandleMessages(batch);
  }
  // One flush after the whole batch, so answers written directly during handling leave together
  // and after the lock is released.
  Flush();
}

void DebugHandler::HandleMessages(const Var& batch) {
  Ref<VarArray> messages = batch.AsArray();
  // A continue ends the break once the whole batch is read: what the batch
  // sets after it (break points, a step mode) is queued before the break
  // ends, and runs while the script is still held.
  bool resume = false;
  for (int32_t i = 0; messages && i < messages->GetValueCount(); ++i) {
    // Once aborted, the rest of the batch is dropped, including a continue read earlier, because
    // the return skips the resume below.
    if (m_state == StateAborted) return;
    const String& name = messages->GetName(i);
    const Var& value = messages->GetValue(i);
    Ref<VarArray> list = value.AsArray();
    if (name.EqualsNoCase(u"DebugBreakClearAll")) {
      OnMainThread([](DebugHandler* self) { self->m_engine->ClearAllBreakPoints(); });
    } else if (name.EqualsNoCase(u"DebugBreakClearMod")) {
      for (int32_t k = 0; list && k < list->GetValueCount(); ++k) {
        // Converted now and captured by value, since the received batch may be gone when the work
        // runs.
        String guid = NormalizeGuid(list->GetValue(k));
        OnMainThread([guid](DebugHandler* self) { self->m_engine->ClearModuleBreakPoints(guid); });
      }
    } else if (name.EqualsNoCase(u"DebugBreakSet")) {
      for (int32_t k = 0; list && k < list->GetValueCount(); ++k) {
        Ref<VarArray> point = list->GetValue(k).AsArray();
        const Var* guidValue = Element(point, 0);
        const Var* lineValue = Element(point, 1);
        // An entry needs both GUID and line. A short one is skipped and the remaining entries are
        // still set.
        if (!guidValue || !lineValue) continue;
        String guid = NormalizeGuid(*guidValue);
        int32_t line = lineValue->GetInt32();
        OnMainThread([guid, line](DebugHandler* self) { self->m_engine->AddBreakPoint(guid, line); });
      }
    } else if (name.EqualsNoCase(u"DebugAbort")) {
      SetState(StateAborted);
    } else if (name.EqualsNoCase(u"DebugAppTransfer")) {
      SetState(StateAppSent);
    } else if (name.EqualsNoCase(u"DebugStart")) {
      m_sessionId = value.IsArray() ? value.GetElementInt32(u"SessionId", -1) : -1;
      // Rearms the start break, which the next fix-up after StateStarted uses up in OnBreakFixup.
      m_breakOnStart = true;
      SetState(StateStarted);
    } else if (name.EqualsNoCase(u"DebugContinue")) {
      if (value.IsArray() && value.HasElement(u"SSO")) {
        int32_t code = value.GetElementInt32(u"SSO", 0);
        // The code is a character number: 110 ('n') steps into, 111 ('o') steps over, and every
        // other value steps out. Without an SSO field no step mode is set and the script just runs
        // on.
        int32_t mode = code == 'n' ? StepInto : code == 'o' ? StepOver : StepOut;
        OnMainThread([mode](DebugHandler* self) { self->m_engine->SetStepMode(mode); });
      }
      resume = true;
    } else if (name.EqualsNoCase(u"DebugPropertyRequest")) {
      // The requests of one message are answered together, in one batch.
      std::vector<std::pair<int32_t, int32_t>> now;
      for (int32_t k = 0; list && k < list->GetValueCount(); ++k) {
        int32_t id = 0, count = -1;
        if (OnPropertyRequest(list->GetValue(k), id, count)) now.emplace_back(id, count);
      }
      if (!now.empty()) {
        OnMainThread([now](DebugHandler* self) {
          // The ids -1 and -2 are resolved here, when the work runs, so they refer to the frame on
          // top at that moment and not at the time of the request.
          for (const auto& [id, count] : now) self->AnswerPropertyRequest(id, count);
        });
      }
    } else if (name.EqualsNoCase(u"DebugExecImmediate")) {
      // Passed on directly; the result is collected when the EvalComplete event arrives.
      if (m_engine && value.IsArray()) m_engine->RequestEvaluation(value);
    } else if (name.EqualsNoCase(u"DebugPause")) {
      if (m_engine) m_engine->RequestPause();
    }
  }
  // The state is tested again because an abort in the last message leaves the loop normally,
  // without reaching the check at its top.
  if (resume && m_engine && m_state != StateAborted) m_engine->Resume(0);
}

bool DebugHandler::OnPropertyRequest(const Var& request, int32_t& id, int32_t& count) {
  if (!request.IsArray()) return false;
  id = IdValue(request);
  count = request.GetElementInt32(u"Count", -1);
  if (!request.GetElementBool(u"Wait", false)) return true;
  Var copy;
  copy[u"JSObjId"].SetUInt32(uint32_t(id));
  copy[u"Count"].SetInt32(count);
  // The kept copy no longer waits. If Wait stayed true, RunWaitingRequests would put the request
  // back at every break and it would never be answered.
  copy[u"Wait"].SetBool(false);
  m_waiting.ElementAt(m_waiting.GetValueCount()) = copy;
  return false;
}

void DebugHandler::AnswerPropertyRequest(int32_t id, int32_t count) {
  if (!m_engine) return;
  if (id == -1) id = m_engine->GetTopFrameCallObject();
  else if (id == -2) id = m_engine->GetTopFrameThis();
  // After the lookup, -1 means the frame has no such object; nothing is added to the batch.
  if (id == -1) return;
  String key;
  // Eight hex digits, so id 26 becomes the key 0000001a.
  key.Format(u"%08x", uint32_t(id));
  Var& properties = m_batch[u"DebugProperties"];
  if (!properties.IsArray()) properties.Coerce(VarTypeArray);
  // Within one outgoing batch the first answer for an id stands. A second request for it adds
  // nothing, even with another count.
  if (properties.HasElement(key.GetWChars())) return;
  m_engine->GetVariables(properties[key.GetWChars()], id, 0, count);
}

void DebugHandler::RunWaitingRequests() {
  Var waiting;
  // The list is moved out first, so m_waiting is empty while the requests run and new ones can be
  // kept without disturbing this loop.
  waiting.Swap(m_waiting);
  Ref<VarArray> list = waiting.AsArray();
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
    int32_t id = 0, count = -1;
    if (OnPropertyRequest(list->GetValue(i), id, count)) AnswerPropertyRequest(id, count);
  }
}

void DebugHandler::OnBreakFixup(const Var& fixup) {
  Var& list = m_batch[u"DebugBreakFixup"];
  list.ElementAt(list.GetValueCount()) = fixup;
  // Only StateStarted (6) and StateBreak (7) pass. A fix-up in StateAppSent (5) is just reported
  // and leaves the start break armed for a later one.
  if (m_breakOnStart && m_state >= StateStarted) {
    if (m_engine) m_engine->SetStepMode(StepInto);
    m_batch[u"BreakOnStart"].SetBool(true);
    m_breakOnStart = false;
  }
}

void DebugHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"MainThreadPost")) {
    String text = record.GetArgs().GetStringW();
    if (text.EqualsNoCase(u"StartApp")) {
      // Runs without the link's mutex, so received batches can be handled while the application
      // starts. A repeated DebugStart does not start it twice.
      if (m_app && !m_app->IsStarted()) m_app->Start();
    } else if (text.EqualsNoCase(u"StopApp")) {
      RequestExit(1, false);
    }
    Flush();
    return;
  }
  if (name.EqualsNoCase(u"DataReceived")) {
    Var args = record.GetArgs();
    // Handled before the lock below because HandleIncoming locks and flushes itself. Arguments
    // that are no array give an empty batch, which contains no messages.
    HandleIncoming(args.IsArray() ? args[u"Data"] : Var());
    return;
  }
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  if (name.EqualsNoCase(u"Connected")) {
    SetState(StateRequested);
  } else if (name.EqualsNoCase(u"TransferError") || name.EqualsNoCase(u"Disconnected")) {
    SetState(StateAborted);
  } else if (name.EqualsNoCase(u"Break")) {
    SetState(StateBreak);
  } else if (name.EqualsNoCase(u"EvalComplete")) {
    if (m_engine) {
      m_batch[u"DebugExecImmediateRes"].CopyFrom(m_engine->GetEvaluationResult());
      // An evaluation can change variables, so the frame's variables and this are sent again along
      // with its result.
      AnswerPropertyRequest(-1, -1);
      AnswerPropertyRequest(-2, -1);
    }
  } else if (name.EqualsNoCase(u"BreakFixup")) {
    OnBreakFixup(record.GetArgs());
  } else {
    return;
  }
  // Released by hand so that Flush hands over the batch without this thread still holding the
  // link's mutex.
  lock.unlock();
  Flush();
}

void DebugHandler::Flush() {
  Var batch;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_batch.GetValueCount() == 0) return;
    // The swap leaves m_batch empty under the lock, so messages added from now on belong to the
    // next batch.
    batch.Swap(m_batch);
  }
  if (m_flusher) m_flusher->Queue(batch);
}

// --- The sender -----------------------------------------------------------------------------------

void DebugOutputFlusher::SetTransport(int32_t pid, DebugSocket* socket) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pid = pid;
  m_socket = socket;
}

void DebugOutputFlusher::StartOutput() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_output = true;
}

void DebugOutputFlusher::Queue(Var& batch) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outgoing.emplace_back();
    // Takes the contents by swapping, which leaves the caller's batch empty and avoids a copy.
    m_outgoing.back().Swap(batch);
  }
  m_wake.notify_all();
}

void DebugOutputFlusher::Append(const char16_t* text, int byteCount) {
  if (!text || byteCount <= 0) return;
  // The count is in bytes and a UTF-16 unit has two, so 10 bytes give 5 units. The conversion is
  // done before the lock to keep it short.
  StringA utf8 = String(text, byteCount / 2).ToUtf8();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffer.append(utf8.GetChars(), size_t(utf8.Length()));
}

void DebugOutputFlusher::Run(Ref<SysEvent>) {
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!IsStopRequested()) {
    // The 50 ms limit lets the loop notice a stop request or due output even when no batch arrives
    // to wake it.
    m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_outgoing.empty(); });
    SendQueued(lock);
    if (std::chrono::steady_clock::now() >= due) {
      SendOutput(lock);
      // Counted from the end of the send, so a slow send does not cause another one right after
      // it.
      due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
    }
  }
  // Batches queued just before the stop get one last attempt; buffered output is not sent here.
  SendQueued(lock);
}

void DebugOutputFlusher::SendPending() {
  std::unique_lock<std::mutex> lock(m_mutex);
  SendQueued(lock);
  SendOutput(lock);
}

void DebugOutputFlusher::SendQueued(std::unique_lock<std::mutex>& lock) {
  while (!m_outgoing.empty()) {
    Var batch;
    batch.Swap(m_outgoing.front());
    m_outgoing.pop_front();
    // Send locks this same mutex to read the transport, and its debug line comes back through
    // Append, which locks it too. Holding it here would deadlock.
    lock.unlock();
    const bool sent = Send(batch);
    lock.lock();
    if (!sent) {
      // Kept first in line for the next round: the debugger waits for
      // what it says, in order.
      m_outgoing.emplace_front();
      m_outgoing.front().Swap(batch);
      return;
    }
  }
}

void DebugOutputFlusher::SendOutput(std::unique_lock<std::mutex>& lock) {
  // Before the session starts, and while a socket is not connected, the
  // output is kept.
  if (m_buffer.empty() || !m_output) return;
  if (m_socket && !m_socket->IsConnected()) return;
  std::string text;
  // Taking the whole text at once lets Append keep filling the buffer while this part is being
  // sent.
  text.swap(m_buffer);
  Ref<Buffer> bytes(DT_NEW Buffer());
  bytes->Write(text.data(), int(text.size()));
  Var batch;
  batch[u"DebugOut"].SetBlob(bytes.Get());
  lock.unlock();
  const bool sent = Send(batch);
  lock.lock();
  if (!sent)
    m_buffer.insert(0, text);  // ahead of what was written meanwhile
}

// A batch the debugger's queue did not take (it stayed locked or full for
// the whole wait of the post, which says so on the debug stream) answers
// false and is tried again by the caller; one that can never go (too large)
// is not. Sends over the socket are not
// retried: a socket that fails ends the link with its own event.
bool DebugOutputFlusher::Send(const Var& batch) {
  // The counted copy keeps the socket alive during Post even if the transport is changed
  // meanwhile.
  Ref<DebugSocket> socket;
  int32_t pid;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    socket = m_socket;
    pid = m_pid;
  }
  bool sent = true;
  // Keeps errors raised by the send apart from the thread's current status. The error text must be
  // read before the matching Pop.
  Status::Push();
  if (socket) (void)socket->Post(batch);
  else if (pid != -1) {
    const IPCQueue::PostOutcome outcome = IPCQueue::TryPost(batch, uint32_t(pid), 0);
    // Only Busy asks for another try. A refused batch counts as sent, otherwise it would stay
    // first in line and block everything behind it.
    sent = outcome != IPCQueue::PostOutcome::Busy;
    if (outcome == IPCQueue::PostOutcome::Refused)
      DebugStream().PrintLineF(u"Debugger link: a message for process %d was not sent (%s)", pid,
                               Status::GetErrorText().GetWChars());
  }
  Status::Pop();
  return sent;
}

// --- The application's side --------------------------------------------------------------------

void App::StartDebugHandler() {
  if (m_debugHandler) return;
  Ref<DebugHandler> link(DT_NEW DebugHandler(this));
  // A link that failed after debugging was requested is still kept: it holds the logic back and
  // receives the StopApp it may have posted to itself.
  if (!link->Init() && !link->IsActive()) return;
  m_debugHandler = link;
}

bool App::MayStartLogic() {
  Ref<DebugHandler> link;
  m_debugHandler.CastTo(link);
  // Without a link nothing holds the logic.
  return !link || link->MayStartLogic();
}

void App::ReleaseDebugHandler() {
  Ref<DebugHandler> link;
  m_debugHandler.CastTo(link);
  // Cleared before Detach, so the application no longer refers to the link while it is taken down;
  // the local reference keeps it alive until then.
  m_debugHandler = nullptr;
  if (link) link->Detach(true);
}
