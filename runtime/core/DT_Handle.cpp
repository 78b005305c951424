// Handles, events and mutexes over the platform kernel.
#include "core/DT_Handle.h"

#include "platform/kernel/Kernel.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

// Closes, waits on and signals kernel objects for the runtime's wrappers. A plain Handle closes
// its own descriptor, while an event's descriptor belongs to its plat::Event and a mutex holds a
// process-local or a shared kernel object instead of a descriptor. Wait answers go up
// untranslated, so the two sets of values must agree at compile time.
static_assert(int(HANDLE_WAIT_TIMEOUT) == int(plat::WaitTimeout) && int(HANDLE_WAIT_FAILED) == int(plat::WaitAbandoned) &&
                  int(HANDLE_WAIT_SIGNALLED) == int(plat::WaitSignalled),
              "the runtime's wait answers are the kernel's");
static_assert(WAIT_FOREVER == plat::Infinite, "one value means a wait without limit");

// --- Handle -------------------------------------------------------------------

Handle::~Handle() {
  Handle::Close();
}

void Handle::Close() {
  if (m_handle < 0)
    return;
  close(m_handle);
  m_handle = -1;
}

void Handle::SetHandle(int fd) {
  Handle::Close();
  m_handle = fd;
}

int Handle::Wait(uint32_t ms) {
  if (m_handle < 0)
    return HANDLE_WAIT_FAILED;
  plat::WaitItem item;
  item.fd = m_handle;
  return plat::WaitMany(&item, 1, false, ms, nullptr);
}

// --- SysEvent -----------------------------------------------------------------

SysEvent::SysEvent(bool autoReset) : m_autoReset(autoReset) {
  m_event = new plat::Event(!autoReset, false);
  if (!m_event->Valid()) {
    delete m_event;
    // With a null event, Set and Reset do nothing and Wait answers 1.
    m_event = nullptr;
    return;
  }
  // The descriptor stays the Event's: Close below lets the Event close it.
  m_handle = m_event->Fd();
}

SysEvent::~SysEvent() {
  SysEvent::Close();
}

void SysEvent::Close() {
  // The Event owns this descriptor; left in place, the number would be closed a second time by
  // ~Handle, which runs after ~SysEvent.
  m_handle = -1;
  delete m_event;
  m_event = nullptr;
}

void SysEvent::Set() {
  if (m_event)
    m_event->Set();
}

void SysEvent::Reset() {
  if (m_event)
    m_event->Reset();
}

int SysEvent::Wait(uint32_t ms) {
  return m_event ? int(m_event->Wait(ms)) : int(HANDLE_WAIT_FAILED);
}

// --- Mutex --------------------------------------------------------------------

Mutex::Mutex(bool initiallyOwned, const char16_t* name) {
  if (name && *name) {
    StringA utf8 = String(name).ToUtf8();
    m_shared = plat::SharedMutex::Open(utf8.GetChars(), &m_created);
    // A mutex that already existed under this name is not locked here, even with initiallyOwned;
    // the caller has to Wait for it.
    if (m_shared && initiallyOwned && m_created)
      m_shared->Lock();
    // Also taken when Open gave null: both pointers stay null and Wait answers 1, with no fallback
    // to an unnamed mutex.
    return;
  }
  m_local = new plat::Mutex;
  if (initiallyOwned)
    m_local->Lock();
}

Mutex::~Mutex() {
  Mutex::Close();
}

void Mutex::Close() {
  delete m_local;
  m_local = nullptr;
  delete m_shared;
  m_shared = nullptr;
}

int Mutex::Wait(uint32_t ms) {
  if (m_local)
    return m_local->Lock(ms);
  if (m_shared)
    return m_shared->Lock(ms);
  return HANDLE_WAIT_FAILED;
}

bool Mutex::ReleaseMutex() {
  if (m_local) {
    // A caller that is not the owner gets false before Unlock is reached.
    if (!m_local->OwnedByCaller())
      return false;
    m_local->Unlock();
    return true;
  }
  return m_shared && m_shared->Unlock();
}
