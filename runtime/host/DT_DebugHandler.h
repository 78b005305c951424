// The debugger link: an application started with _debug_mode=clientwait holds
// its logic, asks a debugger for a session over the inter-process queue
// (_debug_pid) or reliable UDP (_debug_address), and from then on exchanges
// batches of named messages with it: break points, breaks with their call
// stack and script errors, steps, properties, evaluations, the debug output
// and the end of the session.
//
// States: 0 new, 1 connecting (UDP), 2 session requested, 4 aborted, 5 the
// application sent, 6 started, 7 at a break. The link's mutex (recursive: a
// fix-up fired while a received batch is being handled takes it again)
// guards the outgoing batch, the waiting property requests and every state
// change. Received batches arrive on the queue's receiver thread or the
// socket's threads; they never wait for the main thread: work for the script
// engine is queued to it through the debugger agent.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"
#include "values/DT_Var.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class App;
class ScriptDebugger;

// The socket under the UDP transport. The socket layer, which stands above
// the host, installs the factory while static objects are initialised.
class DebugSocket : public Object {
  DT_OBJECT(DebugSocket, Object)

public:
  // Connects to address:port with reliable UDP, never giving up; the
  // listener gets "Connected", "DataReceived" ("Data"), "TransferError" and
  // "Disconnected" at once on the socket's threads.
  virtual bool Connect(const String& address, int32_t port, EventListener* listener) = 0;
  virtual bool Post(const Var& batch) = 0;
  virtual bool IsConnected() = 0;
  virtual void Close() = 0;
};
using DebugSocketFactory = Ref<DebugSocket> (*)();
void SetDebugSocketFactory(DebugSocketFactory factory);

// The link's sender: every batch leaves from its thread, so no thread that
// holds the link's mutex (or a socket's, while it delivers a received batch)
// ever waits for a send. It also sends the debug output, in batches of its
// own ("DebugOut"), at most once a second, once the session has started;
// until then the output is kept.
class DebugOutputFlusher : public Thread {
  DT_OBJECT(DebugOutputFlusher, Thread)

public:
  static constexpr uint32_t kFlushMs = 1000;

  // Where batches go: the debugger's process (the queue) or the socket.
  void SetTransport(int32_t pid, DebugSocket* socket);
  // Debug output may go out from now on.
  void StartOutput();
  // Queues a batch for sending.
  void Queue(Var& batch);
  // Appends text (UTF-16, byteCount bytes) as UTF-8.
  void Append(const char16_t* text, int byteCount);
  // Sends what is queued and the pending output (on the calling thread).
  void SendPending();

protected:
  void Run(Ref<SysEvent> stopEvent) override;

private:
  // With the mutex held; it is released around each send.
  void SendQueued(std::unique_lock<std::mutex>& lock);
  void SendOutput(std::unique_lock<std::mutex>& lock);
  bool Send(const Var& batch);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Var> m_outgoing;
  std::string m_buffer;
  Ref<DebugSocket> m_socket;
  int32_t m_pid = -1;
  bool m_output = false;
};

class DebugHandler : public Object, public EventListener {
  DT_OBJECT(DebugHandler, Object)

public:
  enum State : int32_t {
    StateNew = 0,
    StateConnecting = 1,
    StateRequested = 2,
    StateAborted = 4,
    StateAppSent = 5,
    StateStarted = 6,
    StateBreak = 7,
  };

  explicit DebugHandler(App* app);
  ~DebugHandler() override;

  // Reads _debug_mode, _debug_pid, _debug_address and _debug_step and starts
  // the link. False when no link is wanted or it could not start.
  bool Init();
  bool IsActive() const { return m_waitMode != 0; }
  // False while the logic is held for the debugger.
  bool MayStartLogic() const { return m_waitMode != 1 && m_waitMode != 3; }
  // Handles a received batch, message by message, and sends the answers.
  void HandleIncoming(const Var& batch);
  // A message from the inter-process queue; only the debugger's process counts.
  void OnQueueMessage(const Var& batch, uint32_t sourcePid);
  // Hands the outgoing batch to the sender (never waits for a send).
  void Flush();
  // The state machine; the caller holds the link's mutex (Init excepted).
  void SetState(int32_t state);
  int32_t GetState() const { return m_state; }
  // The link lets go of the engine, the debug stream and (when asked) the socket.
  void Detach(bool closeSocket);

  void OnEvent(EventRecord& record) override;

private:
  void HandleMessages(const Var& batch);
  // Reads a request; one that waits for the next break is kept (false),
  // else its id and count are answered now (true).
  bool OnPropertyRequest(const Var& request, int32_t& id, int32_t& count);
  void AnswerPropertyRequest(int32_t id, int32_t count);
  void RunWaitingRequests();
  void OnBreakFixup(const Var& fixup);
  void PostToMainThread(const char16_t* text);
  // Runs on the main thread, with the link's mutex held, then flushes.
  void OnMainThread(std::function<void(DebugHandler*)> work);

  App* m_app;  // not counted: the application owns the link
  std::recursive_mutex m_mutex;
  int32_t m_state = StateNew;
  int32_t m_waitMode = 0;
  String m_address;
  int32_t m_studioPid = -1;
  Ref<DebugSocket> m_socket;
  int32_t m_sessionId = -1;
  bool m_breakOnStart = true;
  Ref<ScriptDebugger> m_engine;
  Var m_batch;
  Var m_waiting;
  bool m_step = false;
  bool m_ipc = false;
  bool m_hooked = false;
  Ref<DebugOutputFlusher> m_flusher;
};
