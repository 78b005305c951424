// Worker threads over the platform's native threads.
#include "system/DT_Thread.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "system/DT_SysError.h"

#include "platform/kernel/Kernel.h"

#include <cerrno>

Thread::Thread() : m_native(new plat::NativeThread) {}

Thread::~Thread() {
  // A counted object gets here with its worker ended or stopped by
  // FinalRelease. An uncounted one may still run Run, which must not outlive
  // the object: after the grace, wait for it without limit.
  Stop(kDestroyGraceMs);
  if (m_fate.load(std::memory_order_acquire) == kRunning && plat::CurrentThreadId() != m_threadId) {
    DebugStream().PrintLineF(u"Thread %u (%s) is being destroyed while it runs; waiting for it to end", m_threadId,
                             GetClassName());
    m_native->Join(plat::Infinite);
  }
  m_stopEvent.Release();
  Thread::Close();
  delete m_native;
}

void Thread::Close() {
  // The descriptor belongs to the native thread; only forget it.
  m_handle = -1;
}

void Thread::AddRef() {
  if (GetRefCount() < 0)
    return;
  m_refs.fetch_add(1, std::memory_order_relaxed);
  Object::AddRef();
}

void Thread::Release() {
  if (GetRefCount() < 0)
    return;
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    FinalRelease();
    return;
  }
  // Object's count only reaches 0 here after FinalRelease has run on another
  // thread (its own decrement comes last in it), so the worker is settled.
  Object::Release();
}

void Thread::FinalRelease() {
  bool onWorker = plat::CurrentThreadId() == m_threadId;
  if (m_fate.load(std::memory_order_acquire) == kRunning) {
    if (onWorker) {
      // The worker let go of the last reference itself: it cannot wait for
      // its own end, so it is asked to stop and frees the object on return.
      m_stopRequested.store(true, std::memory_order_release);
      if (m_stopEvent)
        m_stopEvent->Set();
      m_native->Detach();
    } else {
      Stop(kDestroyGraceMs);
    }
  }
  // After the exchange below the worker may free the object at any moment,
  // so the log line is made before it.
  String note;
  if (!onWorker && m_fate.load(std::memory_order_acquire) == kRunning)
    note.Format(u"Thread %u (%s) was released while it runs; it frees itself when it ends", m_threadId,
                GetClassName());
  if (m_fate.exchange(kOrphaned, std::memory_order_acq_rel) == kRunning) {
    if (!note.IsEmpty())
      DebugStream().PrintLine(note.GetWChars());
    return;  // Entry releases the object when Run returns
  }
  Object::Release();
}

bool Thread::Start() {
  Status::ClearError(true);
  if (m_stopEvent)
    return m_fate.load(std::memory_order_acquire) != kIdle;  // started (or tried) and not stopped
  if (m_fate.load(std::memory_order_acquire) == kRunning) {
    // A Run that Stop left behind still executes on this object; a second
    // one beside it would share the object's state unguarded.
    ReportErrorCode(u"CreateThread", SYSERR_BUSY);
    return false;
  }
  // A Run that has returned may still be finishing its thread: let it.
  m_native->Join(plat::Infinite);

  m_stopEvent = DT_NEW SysEvent(false);
  m_stopRequested.store(false, std::memory_order_release);
  if (m_stopEvent->GetHandle() < 0) {
    // Without a stop event the worker could never be stopped.
    ReportErrorCode(u"CreateThread", ErrnoToSystemCode(EMFILE));
    return false;
  }
  m_handoff = m_stopEvent.Get();
  m_handoff->AddRef();
  // Once the worker runs, another thread may let go of the owner's last
  // reference (a connection that ends at once is dropped by its server) while
  // this call still records the thread's id: hold one of our own until then.
  const bool counted = m_refs.load(std::memory_order_acquire) > 0;
  if (counted)
    AddRef();
  m_fate.store(kRunning, std::memory_order_release);
  const bool started = m_native->Start(&Thread::Entry, this);
  if (!started) {
    int err = errno;
    m_fate.store(kIdle, std::memory_order_release);
    m_handoff->Release();
    m_handoff = nullptr;
    ReportErrorCode(u"CreateThread", ErrnoToSystemCode(err));
  } else {
    m_threadId = m_native->ThreadId();
    m_handle = m_native->DoneFd();
  }
  if (counted)
    Release();
  return started;
}

bool Thread::Stop(uint32_t ms) {
  if (m_stopRequested.load(std::memory_order_acquire) || !m_stopEvent)
    return m_fate.load(std::memory_order_acquire) != kRunning;
  m_stopRequested.store(true, std::memory_order_release);
  m_stopEvent->Set();
  bool ended = false;
  if (plat::CurrentThreadId() != m_threadId) {
    int r = m_native->Join(ms);
    ended = r == HANDLE_WAIT_SIGNALLED;
    if (r == HANDLE_WAIT_TIMEOUT) {
      DebugStream().PrintLineF(u"Thread %u (%s) did not stop within %u ms; it is left to finish by itself",
                               m_threadId, GetClassName(), ms);
      m_native->Detach();
    }
  }
  m_stopEvent.Release();
  return ended;
}

void Thread::Run(Ref<SysEvent> stopEvent) {}

uint32_t Thread::Entry(void* arg, plat::Event&) {
  Thread* self = static_cast<Thread*>(arg);
  Status::Get();
  {
    // Adopt the reference Start took for this run: the event outlives a Stop
    // that releases the object's own reference.
    Ref<SysEvent> stop(self->m_handoff);
    self->m_handoff->Release();
    self->m_handoff = nullptr;
    self->Run(stop);
  }
  if (self->m_fate.exchange(kEnded, std::memory_order_acq_rel) == kOrphaned)
    self->Object::Release();  // the owner let go while Run executed
  Status::ThreadExit();
  return 0;
}
