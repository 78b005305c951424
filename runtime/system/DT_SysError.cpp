// System error codes and texts, and the last-error reporter.
#include "system/DT_SysError.h"

#include <cerrno>
#include <cstring>

#include "core/DT_Status.h"
#include "system/DT_Library.h"
#include "platform/automation/AutoObject.h"

namespace {

// Searched in both directions: by err in ErrnoToSystemCode, and by code in SetLastSystemError and
// SystemMessageText. Where a code has several rows their order matters: code 5 turns back into
// EACCES because that row precedes EPERM and EISDIR.
struct CodeMap {
  int err;
  uint32_t code;
};

// The first row for a code gives its text.
constexpr CodeMap Codes[] = {
    {ENOENT, SYSERR_FILE_NOT_FOUND},
    {ENOTDIR, SYSERR_PATH_NOT_FOUND},
    {EMFILE, SYSERR_TOO_MANY_OPEN_FILES},
    {ENFILE, SYSERR_TOO_MANY_OPEN_FILES},
    {EACCES, SYSERR_ACCESS_DENIED},
    {EPERM, SYSERR_ACCESS_DENIED},
    {EISDIR, SYSERR_ACCESS_DENIED},
    {EBADF, SYSERR_INVALID_HANDLE},
    {ENOMEM, SYSERR_NOT_ENOUGH_MEMORY},
    {EROFS, SYSERR_WRITE_PROTECT},
    {EWOULDBLOCK, SYSERR_SHARING_VIOLATION},
    {EDQUOT, SYSERR_HANDLE_DISK_FULL},
    {ENOTSUP, SYSERR_NOT_SUPPORTED},
    {EINVAL, SYSERR_INVALID_PARAMETER},
    {EPIPE, SYSERR_BROKEN_PIPE},
    {ENOSPC, SYSERR_DISK_FULL},
    {ENOTEMPTY, SYSERR_DIR_NOT_EMPTY},
    {EBUSY, SYSERR_BUSY},
    {EEXIST, SYSERR_ALREADY_EXISTS},
    {ENAMETOOLONG, SYSERR_FILENAME_TOO_LONG},
    {ENODATA, SYSERR_NO_MORE_ITEMS},
    {EIO, SYSERR_IO_DEVICE},
    {ENODEV, SYSERR_DEVICE_NOT_CONNECTED},
};

// Codes that have no errno of their own.
struct CodeText {
  uint32_t code;
  const char16_t* text;
};
// These codes have no row in Codes, so SystemMessageText finds their text here and
// SetLastSystemError has to carry them through t_carriedCode.
constexpr CodeText Texts[] = {
    {SYSERR_NO_MORE_FILES, u"There are no more files."},
    {SYSERR_FILE_EXISTS, u"The file exists."},
    {SYSERR_SERVICE_ALREADY_RUNNING, u"An instance of the service is already running."},
    {SYSERR_NO_SERVICE_CONTROLLER, u"The service process could not connect to the service controller."},
};

}  // namespace

uint32_t ErrnoToSystemCode(int err) {
  if (err == 0)
    return 0;
  for (const CodeMap& m : Codes)
    if (m.err == err)
      return m.code;
  // The bit keeps unmapped errno values apart from system codes: ESRCH, which is 3 on Linux,
  // becomes 0x20000003 and is not mistaken for 3, path not found.
  return SYSERR_ERRNO_BIT | (uint32_t)err;
}

namespace {

// A code without an errno of its own travels as this errno value, with the
// code itself kept per thread.
constexpr int CodeCarrier = EBADSLT;
// Per thread like errno itself. It is read only while errno holds CodeCarrier, so an old value
// left here has no effect once errno changes.
thread_local uint32_t t_carriedCode = 0;

}  // namespace

uint32_t GetLastSystemError() {
  int err = errno;
  if (err == CodeCarrier)
    return t_carriedCode;
  return ErrnoToSystemCode(err);
}

// The inverse of ErrnoToSystemCode, so that GetLastSystemError on the same thread returns the code
// that was set.
void SetLastSystemError(uint32_t code) {
  if (code == 0) {
    errno = 0;
    return;
  }
  if (code & SYSERR_ERRNO_BIT) {
    errno = (int)(code & ~SYSERR_ERRNO_BIT);
    return;
  }
  // Code 4 sets EMFILE, the first of its two rows, and reads back as 4. Code 18 has no row and
  // goes on to the carrier below.
  for (const CodeMap& m : Codes) {
    if (m.code == code) {
      errno = m.err;
      return;
    }
  }
  t_carriedCode = code;
  errno = CodeCarrier;
}

String SystemMessageText(uint32_t code) {
  // Stays -1 when the code has no errno, which selects the Texts table instead of strerror_r.
  int err = -1;
  if (code & SYSERR_ERRNO_BIT) {
    err = (int)(code & ~SYSERR_ERRNO_BIT);
  } else {
    for (const CodeMap& m : Codes) {
      if (m.code == code) {
        err = m.err;
        break;
      }
    }
  }
  String text;
  if (err > 0) {
    char buf[256];
    // The GNU strerror_r answers a pointer that may or may not be buf.
    const char* msg = strerror_r(err, buf, sizeof buf);
    // The C library's text for a number it does not know is dropped, so that such codes get the
    // uniform "system error" text below.
    if (msg && strncmp(msg, "Unknown error", 13) != 0)
      text = String::FromUtf8(msg);
  } else {
    for (const CodeText& t : Texts)
      if (t.code == code)
        text = t.text;
  }
  text.ReplaceAll(u"\r", u"");
  text.ReplaceAll(u"\n", u"");
  // Reached for a code in neither table: 1234 gives "system error #1234".
  if (text.IsEmpty())
    text.Format(u"system error #%d", (int)code);
  return text;
}

void ReportErrorCode(const char16_t* func, uint32_t code) { ReportErrorCodeText(func, code, String()); }

void ReportErrorCodeText(const char16_t* func, uint32_t code, const String& text) {
  // Code 0 takes the fixed text even when the caller supplies one; otherwise the caller's text
  // goes before the system's.
  String err = code == 0 ? String(u"(unknown error)") : text.IsEmpty() ? SystemMessageText(code) : text;
  // SystemMessageText already returns a single line; this is for text supplied by the caller.
  err.ReplaceAll(u"\r", u"");
  err.ReplaceAll(u"\n", u"");
  // Only a code with bit 29 yields an errno number here; for the mapped codes 0 is passed on.
  int keepErrno = (code & SYSERR_ERRNO_BIT) ? (int)(code & ~SYSERR_ERRNO_BIT) : 0;
  Status::SetErrorAt(u"DT_ERR_WIN32_GENERAL",
                     FormatErrorMessage(u"DT_ERR_WIN32_GENERAL",
                                        {{u"func", func}, {u"err", err}, {u"errno", (int32_t)code}}),
                     1, keepErrno, __FILE__, __LINE__);
}

// The description stays empty when no automation error is pending. The message receives hr as
// unsigned, so -1 appears there as 4294967295, while the status gets the signed value.
void ReportComMethodFailed(const char16_t* method, int32_t hr) {
  plat::AutoErrorInfo info;
  String desc;
  if (plat::TakeAutoErrorInfo(&info))
    desc = String(info.description.c_str(), (int)info.description.size());
  Status::SetError(u"DT_ERR_COM_METHOD_FAILED",
                   FormatErrorMessage(u"DT_ERR_COM_METHOD_FAILED",
                                      {{u"method", method}, {u"hr", (uint32_t)hr}, {u"desc", desc}}),
                   hr);
}

namespace {

// The device's error functions, bound on first use and kept.
using RapiGetErrorFn = int32_t (*)();
using CeGetLastErrorFn = uint32_t (*)();
// Both pointers stay null until a lookup succeeds, so while the library is missing each device
// call looks for it again.
RapiGetErrorFn g_rapiGetError = nullptr;
CeGetLastErrorFn g_ceGetLastError = nullptr;

}  // namespace

// On the device the connection's own error comes first: a negative CeRapiGetError is reported as a
// failed remote call, and only otherwise is the device's last error read. False can also mean that
// the loader's error is in the status, so device callers check Status::IsOK as well.
bool ReportLastError(const char16_t* func, bool onDevice) {
  uint32_t code;
  if (onDevice) {
    // Clears older errors, so that the status check after the first lookup sees only what the
    // loader recorded.
    Status::ClearError(true);
    if (!g_rapiGetError)
      g_rapiGetError = reinterpret_cast<RapiGetErrorFn>(LoadDllFunction(u"rapi.dll", u"CeRapiGetError"));
    if (g_rapiGetError) {
      int32_t hr = g_rapiGetError();
      if (hr < 0) {
        ReportComMethodFailed(func, hr);
        return true;
      }
      Status::ClearError(true);
    }
    if (!Status::IsOK())
      return false;  // the device library is missing: its error stays
    if (!g_ceGetLastError)
      g_ceGetLastError = reinterpret_cast<CeGetLastErrorFn>(LoadDllFunction(u"rapi.dll", u"CeGetLastError"));
    if (!g_ceGetLastError)
      return false;
    code = g_ceGetLastError();
  } else {
    code = GetLastSystemError();
  }
  if (code == SYSERR_SUCCESS || code == SYSERR_NO_MORE_FILES)
    return false;
  ReportErrorCode(func, code);
  return true;
}
