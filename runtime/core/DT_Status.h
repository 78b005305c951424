// The per-thread status record and the error convention.
//
// The runtime reports failures without exceptions. A failing operation
// records an error id, a message formatted from the error list and a value in
// the calling thread's record and returns its failure result (false, null, 0);
// callers test Status::IsOK() after the call; an operation that can fail
// begins by clearing the record. An error is pending exactly while the error
// text is not empty.
//
//   bool File::Open(...) {
//     Status::ClearError();
//     ...
//     DT_FAIL_IF(fd < 0, false, DT_ERR_FILE_OPEN, {u"file", path}, {u"err", reason});
//     return true;
//   }
//
// The record also carries a 10-entry progress stack and a waiting flag, from
// which the status window tells which threads are busy and on what, and a
// 5-deep save stack. One status mutex (recursive) guards every record and the
// global list of records.
#pragma once

#include "core/DT_String.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// One named argument of an error message: a text, an integer or a real.
struct ErrArg {
  const char16_t* name;
  FormatValue value;

  ErrArg(const char16_t* n, const char16_t* text) : name(n), value{FormatValue::Text, 0, 0, text} {}
  ErrArg(const char16_t* n, const String& text) : name(n), value{FormatValue::Text, 0, 0, text.GetWChars()} {}
  template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  ErrArg(const char16_t* n, I number) : name(n), value{FormatValue::Int, (long long)number, 0, nullptr} {}
  ErrArg(const char16_t* n, double number) : name(n), value{FormatValue::Real, 0, number, nullptr} {}
};

// The message for an error id: its template from the error list with every
// placeholder ("{name}" or "{name=format}", format "%s" when none) replaced by
// the built-in value of that name (see SetBuiltinNameResolver), else the
// first argument of that name (case-sensitive), formatted with the
// placeholder's format. A placeholder without an argument becomes empty. An
// id the list lacks gives "(error text not found)".
String FormatErrorMessage(const char16_t* id, std::initializer_list<ErrArg> args = {});
String FormatErrorMessage(const char16_t* id, const ErrArg* args, size_t count);

// The repository answers text lookups once it runs (it also holds the
// application's own Error nodes); until then, and for what it does not hold,
// the built-in error list answers. type is "Error", or null for any type.
using NodeTextLookup = bool (*)(const char16_t* type, const char16_t* name, String& text);
void SetNodeTextLookup(NodeTextLookup lookup);
// The text of the first node named name; empty when there is none.
String GetNamedNodeText(const char16_t* name);

// Message templates may use the built-in names of configured texts
// ({app.Name}, {appdir}, date parts such as {YearNum}); the layer that knows
// them installs the resolver at start-up. It answers false (or an empty
// value) for a name that is not built in; the caller's arguments then apply.
using BuiltinNameResolver = bool (*)(const String& name, const String& format, String& out);
void SetBuiltinNameResolver(BuiltinNameResolver resolver);

// One busy thread as the status window lists it.
struct BusyThreadInfo {
  uint32_t busyMs = 0;
  String text;
  int32_t position = 0;
  int32_t range = 0;
};

class Status;
namespace status_detail {
// The calling thread's own record, as IsOK and ClearError find it without the
// status mutex (see DT_Status.cpp): valid while its epoch is the current one.
// Two plain words rather than one structure: the undefined-behaviour checker
// takes a member access on an initial-exec thread-local for one through a
// null pointer.
extern constinit thread_local Status* t_ownRecord __attribute__((tls_model("initial-exec")));
extern constinit thread_local uint32_t t_ownEpoch __attribute__((tls_model("initial-exec")));
extern uint32_t g_epoch;  // read and raised atomically
}  // namespace status_detail

class Status {
public:
  static constexpr int kProgressDepth = 10;
  static constexpr int kSaveDepth = 5;

  // The calling thread's record, made on first use.
  static Status* Get();

  static void SetError(const char16_t* id, const String& text, int32_t value = 1);
  // The one place every error is recorded (a breakpoint here sees them all):
  // also keeps the system error code (0 for none) and the source position.
  static void SetErrorAt(const char16_t* id, const String& text, int32_t value, int sysErrno, const char* file,
                         int line);
  static bool IsOK() {
    if (const Status* own = OwnRecordOrNull()) return own->m_state.errorText.IsEmpty();
    return IsOKLocked();
  }
  // Empties the error text (id and value stay). Not silent and an error
  // pending: asks the user whether to shut down, unless the application is
  // already exiting.
  static void ClearError(bool silent = true) {
    // Nothing pending: nothing to empty and nothing to ask.
    if (const Status* own = OwnRecordOrNull(); own && own->m_state.errorText.IsEmpty()) return;
    ClearPending(silent);
  }
  static String GetErrorText();
  static String GetErrorId();
  static int32_t GetErrorValue();
  static int GetErrorErrno();
  // "Message ID: <id>\n\n<text>"
  static String GetErrorMessage();

  static void Push();
  static void Pop();

  // A null text or -1 keeps that part of the current progress entry.
  static void SetProgress(const char16_t* text, int32_t position = -1, int32_t range = -1);
  static void BeginProgress();
  static void EndProgress();
  static void SetWaiting(bool waiting);
  static int GetBusyThreads(BusyThreadInfo* out, int maxCount, uint32_t minBusyMs);

  static uint32_t GetThreadId();
  // The calling thread's record leaves the list and is freed.
  static void ThreadExit();
  // Frees every record and the status mutex (shutdown).
  static void Term();

private:
  struct Progress {
    String text;
    int32_t position = 0;
    int32_t range = 100;
  };
  struct State {
    String errorText;
    Progress progress[kProgressDepth];
    int32_t progressDepth = 0;
    String errorId;
    int32_t errorValue = 0;
    bool waiting = false;
    uint32_t waitingTick = 0;
    int sysErrno = 0;
    const char* file = nullptr;
    int line = 0;
  };

  Status() = default;
  static Status* GetLocked();
  // The calling thread's record when it has one, without the mutex; null
  // before its first use.
  static Status* OwnRecordOrNull() {
    return status_detail::t_ownEpoch == __atomic_load_n(&status_detail::g_epoch, __ATOMIC_RELAXED)
               ? status_detail::t_ownRecord
               : nullptr;
  }
  static bool IsOKLocked();
  static void ClearPending(bool silent);
  static void FreeRecord(void* record);

  Status* m_next = nullptr;
  uint32_t m_threadId = 0;
  State m_state;
  State m_saved[kSaveDepth];
  int32_t m_saveDepth = 0;
};

// One-line error exits: record the error (with its arguments) and return.
#define DT_SET_ERROR(id, ...) \
  Status::SetErrorAt(u"" #id, FormatErrorMessage(u"" #id, {__VA_ARGS__}), 1, 0, __FILE__, __LINE__)
#define DT_FAIL(ret, id, ...)     \
  do {                            \
    DT_SET_ERROR(id, __VA_ARGS__); \
    return ret;                   \
  } while (0)
#define DT_FAIL_IF(cond, ret, id, ...) \
  do {                                 \
    if (cond) DT_FAIL(ret, id, __VA_ARGS__); \
  } while (0)
// The same, keeping errno of the failed system call.
#define DT_FAIL_ERRNO(ret, id, ...)                                                                       \
  do {                                                                                                    \
    int dtSavedErrno_ = errno;                                                                            \
    Status::SetErrorAt(u"" #id, FormatErrorMessage(u"" #id, {__VA_ARGS__}), 1, dtSavedErrno_, __FILE__, \
                       __LINE__);                                                                         \
    return ret;                                                                                           \
  } while (0)
