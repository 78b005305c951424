// Owners of operating-system handles: the base Handle, events and mutexes.
//
// A Handle owns one waitable object and closes it with itself. On this system
// the raw handle is a file descriptor that poll() can wait on (an eventfd, the
// done event of a thread, a process descriptor), or -1 for none. Every wait of
// the runtime answers one of three values: 2 signalled, 0 time-out, 1 failure
// or an abandoned mutex.
//
// A failed creation of an event or a mutex is not reported: the object is left
// without a handle and every later operation on it fails quietly (a Wait
// answers 1). The wrappers add no locking of their own; Wait, Set, Reset and
// ReleaseMutex may be called from any thread.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstdint>

namespace plat {
class Event;
class Mutex;
class SharedMutex;
}  // namespace plat

// Answers of Handle::Wait.
enum HandleWaitResult : int {
  HANDLE_WAIT_TIMEOUT = 0,
  HANDLE_WAIT_FAILED = 1,  // also: a mutex acquired from an owner that died
  HANDLE_WAIT_SIGNALLED = 2,
};

// A wait without limit.
constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

class Handle : public Object {
  DT_OBJECT(Handle, Object)

public:
  Handle() = default;
  ~Handle() override;

  // Closes the handle unless there is none, then forgets it. Closing twice
  // closes once.
  virtual void Close();
  // Waits up to ms milliseconds (WAIT_FOREVER: without limit) for the handle
  // to become signalled; see HandleWaitResult. The base waits for the
  // descriptor to become readable.
  virtual int Wait(uint32_t ms);
  // The raw descriptor, -1 when there is none.
  int GetHandle() const { return m_handle; }

protected:
  // Takes the descriptor over (a descriptor held before is closed first).
  void SetHandle(int fd);

  int m_handle = -1;
};

// An unnamed event: manual reset (signalled until Reset) unless auto reset,
// when a Wait that sees it signalled clears it and releases only that waiter.
// Initially not signalled.
class SysEvent : public Handle {
  DT_OBJECT(SysEvent, Handle)

public:
  explicit SysEvent(bool autoReset = false);
  ~SysEvent() override;

  void Set();
  void Reset();
  bool IsAutoReset() const { return m_autoReset; }

  void Close() override;
  int Wait(uint32_t ms) override;

private:
  plat::Event* m_event = nullptr;
  bool m_autoReset;
};

// A mutex, recursive for its owner. Unnamed mutexes live in the process; a
// named one is shared by every process of the user that opens the same name
// (it is created by the first and opened by the others). Ownership is taken
// with Wait and given back with ReleaseMutex, once per successful Wait.
// A Wait that acquires the mutex from an owner (thread or process) that died
// holding it answers 1; the caller then owns it and must release it too.
class Mutex : public Handle {
  DT_OBJECT(Mutex, Handle)

public:
  // initiallyOwned: the creating thread owns it at once (for a named mutex
  // only when this call created it). name: null or empty for an unnamed one.
  explicit Mutex(bool initiallyOwned = false, const char16_t* name = nullptr);
  ~Mutex() override;

  // Gives one ownership back. False when the mutex is closed or the caller
  // does not own it.
  bool ReleaseMutex();
  // Whether the mutex exists (its creation did not fail).
  bool IsValid() const { return m_local || m_shared; }
  // For a named mutex: whether this object created it.
  bool WasCreated() const { return m_created; }

  void Close() override;
  int Wait(uint32_t ms) override;

private:
  plat::Mutex* m_local = nullptr;
  plat::SharedMutex* m_shared = nullptr;
  bool m_created = false;
};
