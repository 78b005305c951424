// Status records, the unhandled-error prompt and the error-message formatter.
//
// Locking: every record and the list are guarded by one recursive status
// mutex, made on first use. One exception: a record's error text is written
// only by the thread that owns the record (every setter works on the calling
// thread's own record, and no reader of other threads' records touches the
// error text), so the owner may read its own error text without the mutex.
// IsOK and ClearError take that fast path when the calling thread already has
// a record; the mutex still orders the record's creation and the list. Every
// native member a script calls clears and checks the record, so the fast path
// finds the record through a word of initial-exec thread-local storage (a
// register-relative load), not the thread slot; the word carries the epoch of
// the records it was taken in, and Term starts a new epoch, so a word left
// from before a Term is never followed. Nothing that can wait on the user or on another
// subsystem (the message box, the status window, the repository lookup) runs
// while it is held, so a thread that shows the unhandled-error prompt never
// stalls the status calls of other threads.
#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <mutex>
#include <new>

// The built-in error list, generated from resources/errors.xml.
extern const char16_t* const g_mrvErrorIds[];
extern const char16_t* const g_mrvErrorTexts[];
extern const unsigned g_mrvErrorCount;

namespace status_detail {
// Raised by Term: records of earlier epochs are gone. A thread writes its own
// word under the status mutex.
uint32_t g_epoch = 1;
constinit thread_local Status* t_ownRecord __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local uint32_t t_ownEpoch __attribute__((tls_model("initial-exec"))) = 0;
}  // namespace status_detail

using status_detail::t_ownEpoch;
using status_detail::t_ownRecord;

namespace {

std::mutex g_createLock;                   // guards making and destroying the two below
std::atomic<plat::Mutex*> g_statusMutex{nullptr};
std::atomic<plat::TlsSlot*> g_slot{nullptr};
Status* g_head = nullptr;                  // under the status mutex
std::atomic<NodeTextLookup> g_lookup{nullptr};
std::atomic<BuiltinNameResolver> g_builtinNames{nullptr};

void RecordExit(void* record);

plat::Mutex& StatusMutex() {
  plat::Mutex* m = g_statusMutex.load(std::memory_order_acquire);
  if (m) return *m;
  std::lock_guard<std::mutex> guard(g_createLock);
  m = g_statusMutex.load(std::memory_order_relaxed);
  if (!m) {
    m = new plat::Mutex();
    g_statusMutex.store(m, std::memory_order_release);
  }
  return *m;
}

plat::TlsSlot& Slot() {
  plat::TlsSlot* s = g_slot.load(std::memory_order_acquire);
  if (s) return *s;
  std::lock_guard<std::mutex> guard(g_createLock);
  s = g_slot.load(std::memory_order_relaxed);
  if (!s) {
    // A thread that ends without ThreadExit still gives its record back.
    s = new plat::TlsSlot(&RecordExit);
    g_slot.store(s, std::memory_order_release);
  }
  return *s;
}

class StatusLock {
public:
  StatusLock() : m_mutex(StatusMutex()) { m_mutex.Lock(); }
  ~StatusLock() { m_mutex.Unlock(); }
  StatusLock(const StatusLock&) = delete;
  StatusLock& operator=(const StatusLock&) = delete;

private:
  plat::Mutex& m_mutex;
};

bool LookupBuiltin(const char16_t* name, String& text) {
  for (unsigned i = 0; i < g_mrvErrorCount; ++i) {
    if (CompareNoCase(g_mrvErrorIds[i], name) == 0) {
      text = g_mrvErrorTexts[i];
      return true;
    }
  }
  return false;
}

bool LookupNodeText(const char16_t* type, const char16_t* name, String& text) {
  NodeTextLookup lookup = g_lookup.load(std::memory_order_acquire);
  if (lookup && lookup(type, name, text)) return true;
  return LookupBuiltin(name, text);
}

// Replaces each placeholder by its argument. Re-expansion of a value holding
// "{" stops at a fixed depth, so values that name themselves end.
constexpr int kMaxExpandDepth = 8;

String Expand(const String& text, const ErrArg* args, size_t count, int depth) {
  const char16_t* p = text.GetWChars();
  String out;
  while (*p) {
    const char16_t* open = p;
    while (*p && *p != u'{') ++p;
    out.Append(open, int(p - open));
    if (!*p) break;
    ++p;  // past "{"
    const char16_t* nameStart = p;
    while (*p && *p != u'=' && *p != u'}') ++p;
    String name(nameStart, int(p - nameStart));
    String format(u"%s");
    if (*p == u'=') {
      const char16_t* fmtStart = ++p;
      while (*p && *p != u'}') ++p;
      format = String(fmtStart, int(p - fmtStart));
    }
    if (!*p) break;  // an unterminated placeholder is dropped
    ++p;             // past "}"
    BuiltinNameResolver builtin = g_builtinNames.load(std::memory_order_acquire);
    String value;
    if (builtin && builtin(name, format, value) && !value.IsEmpty()) {
      int brace;
      if (depth < kMaxExpandDepth && value.FindChar(u'{', 0, &brace)) value = Expand(value, args, count, depth + 1);
      out.Append(value);
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      if (!args[i].name || CompareText(args[i].name, name.GetWChars()) != 0) continue;
      String value = FormatValueText(format.GetWChars(), args[i].value);
      if (value.IsEmpty()) continue;
      int brace;
      if (depth < kMaxExpandDepth && value.FindChar(u'{', 0, &brace)) value = Expand(value, args, count, depth + 1);
      out.Append(value);
      break;
    }
  }
  return out;
}

}  // namespace

// --- Formatter ----------------------------------------------------------------------

void SetNodeTextLookup(NodeTextLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

void SetBuiltinNameResolver(BuiltinNameResolver resolver) { g_builtinNames.store(resolver, std::memory_order_release); }

String GetNamedNodeText(const char16_t* name) {
  String text;
  if (!LookupNodeText(nullptr, name, text)) return String();
  return text;
}

String FormatErrorMessage(const char16_t* id, const ErrArg* args, size_t count) {
  String text;
  if (!id || !LookupNodeText(u"Error", id, text)) return String(u"(error text not found)");
  return Expand(text, args, count, 0);
}

String FormatErrorMessage(const char16_t* id, std::initializer_list<ErrArg> args) {
  return FormatErrorMessage(id, args.begin(), args.size());
}

// --- Records --------------------------------------------------------------------------

namespace {

void RecordExit(void* record) {
  if (!record) return;
  // Re-store so Get inside ThreadExit finds the record (the key is cleared
  // before its destructor runs).
  Slot().Set(record);
  Status::ThreadExit();
}

}  // namespace

Status* Status::GetLocked() {
  plat::TlsSlot& slot = Slot();
  auto* record = static_cast<Status*>(slot.Get());
  if (!record) {
    void* memory = MemAlloc(sizeof(Status), "DT_Status", __LINE__);
    record = new (memory) Status();
    record->m_threadId = plat::CurrentThreadId();
    record->m_next = g_head;
    g_head = record;
    slot.Set(record);
  }
  t_ownRecord = record;
  t_ownEpoch = __atomic_load_n(&status_detail::g_epoch, __ATOMIC_RELAXED);
  return record;
}

Status* Status::Get() {
  StatusLock lock;
  return GetLocked();
}

void Status::FreeRecord(void* record) {
  auto* s = static_cast<Status*>(record);
  s->~Status();
  MemFree(s);
}

void Status::SetError(const char16_t* id, const String& text, int32_t value) {
  SetErrorAt(id, text, value, 0, nullptr, 0);
}

void Status::SetErrorAt(const char16_t* id, const String& text, int32_t value, int sysErrno, const char* file,
                        int line) {
  StatusLock lock;
  State& st = GetLocked()->m_state;
  st.errorText = text;
  st.errorId = id;
  st.errorValue = value;
  st.sysErrno = sysErrno;
  st.file = file;
  st.line = line;
}

bool Status::IsOKLocked() {
  StatusLock lock;
  return GetLocked()->m_state.errorText.IsEmpty();
}

void Status::ClearPending(bool silent) {
  String pending;
  {
    StatusLock lock;
    State& st = GetLocked()->m_state;
    if (st.errorText.IsEmpty()) return;
    pending = st.errorText;
    st.errorText.Empty();
  }
  if (silent) return;
  const AppHostHooks& hooks = GetAppHostHooks();
  if (hooks.isExiting && hooks.isExiting()) return;
  // Shown with the status mutex released: other threads go on recording.
  String text;
  text.Format(u"Morvane has encountered an unhandled error:\n%s\nIt is recommended that the application be shutdown "
              u"and the problem resolved before continuing.\nShutdown now?",
              pending.GetWChars());
  if (ShowMessageBox(text, MbkError, MbkYesNo) == MbaYes && hooks.requestExit) hooks.requestExit(1, false);
}

String Status::GetErrorText() {
  StatusLock lock;
  return GetLocked()->m_state.errorText;
}

String Status::GetErrorId() {
  StatusLock lock;
  return GetLocked()->m_state.errorId;
}

int32_t Status::GetErrorValue() {
  StatusLock lock;
  return GetLocked()->m_state.errorValue;
}

int Status::GetErrorErrno() {
  StatusLock lock;
  return GetLocked()->m_state.sysErrno;
}

String Status::GetErrorMessage() {
  StatusLock lock;
  State& st = GetLocked()->m_state;
  String text;
  text.Format(u"Message ID: %s\n\n%s", st.errorId.GetWChars(), st.errorText.GetWChars());
  return text;
}

void Status::Push() {
  StatusLock lock;
  Status* s = GetLocked();
  if (s->m_saveDepth < kSaveDepth) s->m_saved[s->m_saveDepth] = s->m_state;
  s->m_saveDepth++;
  s->m_state.errorText.Empty();
}

void Status::Pop() {
  StatusLock lock;
  Status* s = GetLocked();
  if (s->m_saveDepth <= 0) return;
  int was = s->m_saveDepth--;
  if (was >= 1 && was <= kSaveDepth) s->m_state = s->m_saved[was - 1];
}

void Status::SetProgress(const char16_t* text, int32_t position, int32_t range) {
  bool changed = false;
  {
    StatusLock lock;
    State& st = GetLocked()->m_state;
    if (st.progressDepth < 0 || st.progressDepth >= kProgressDepth) return;
    Progress& entry = st.progress[st.progressDepth];
    if (text && entry.text != text) {
      entry.text = text;
      changed = true;
    }
    if (position != -1 && entry.position != position) {
      entry.position = position;
      changed = true;
    }
    if (range != -1 && entry.range != range) {
      entry.range = range;
      changed = true;
    }
  }
  if (auto notify = GetAppHostHooks().notifyStatusWindow) notify(changed);
}

void Status::BeginProgress() {
  StatusLock lock;
  GetLocked()->m_state.progressDepth++;
}

void Status::EndProgress() {
  StatusLock lock;
  GetLocked()->m_state.progressDepth--;
}

void Status::SetWaiting(bool waiting) {
  {
    StatusLock lock;
    State& st = GetLocked()->m_state;
    st.waiting = waiting;
    st.waitingTick = plat::TickCount();
  }
  if (auto notify = GetAppHostHooks().notifyStatusWindow) notify(true);
}

int Status::GetBusyThreads(BusyThreadInfo* out, int maxCount, uint32_t minBusyMs) {
  StatusLock lock;
  int n = 0;
  uint32_t now = plat::TickCount();
  for (Status* s = g_head; s && n < maxCount; s = s->m_next) {
    State& st = s->m_state;
    uint32_t busy = 0;
    if (!st.waiting) {
      if (st.waitingTick == 0) st.waitingTick = now;
      busy = now - st.waitingTick;
    }
    if (busy < minBusyMs) continue;
    if (st.progressDepth < 0 || st.progressDepth >= kProgressDepth) continue;
    const Progress& entry = st.progress[st.progressDepth];
    if (entry.text.IsEmpty()) continue;
    out[n].busyMs = busy;
    out[n].text = entry.text;
    out[n].position = entry.position;
    out[n].range = entry.range;
    ++n;
  }
  return n;
}

uint32_t Status::GetThreadId() {
  StatusLock lock;
  return GetLocked()->m_threadId;
}

void Status::ThreadExit() {
  plat::TlsSlot* slot = g_slot.load(std::memory_order_acquire);
  if (!slot) return;
  StatusLock lock;
  auto* record = static_cast<Status*>(slot->Get());
  if (!record) return;
  for (Status** link = &g_head; *link; link = &(*link)->m_next) {
    if (*link == record) {
      *link = record->m_next;
      break;
    }
  }
  slot->Set(nullptr);
  t_ownRecord = nullptr;
  t_ownEpoch = 0;
  FreeRecord(record);
}

void Status::Term() {
  plat::Mutex* mutex;
  plat::TlsSlot* slot;
  {
    std::lock_guard<std::mutex> guard(g_createLock);
    mutex = g_statusMutex.exchange(nullptr);
    slot = g_slot.exchange(nullptr);
    __atomic_fetch_add(&status_detail::g_epoch, 1, __ATOMIC_RELAXED);
  }
  if (mutex) mutex->Lock();
  Status* s = g_head;
  g_head = nullptr;
  while (s) {
    Status* next = s->m_next;
    FreeRecord(s);
    s = next;
  }
  if (slot) {
    slot->Set(nullptr);
    delete slot;
  }
  if (mutex) {
    mutex->Unlock();
    delete mutex;
  }
}
