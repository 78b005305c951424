// System error texts: the failure of an operating-system call reaches the
// caller as DT_ERR_WIN32_GENERAL in the calling thread's status record, with
// the call's name (func), the system's message text (err) and the code (errno).
//
// Codes. The runtime speaks the system error codes its callers test for
// (2 file not found, 5 access denied, 18 no more files, 32 sharing violation,
// 183 already exists, ...). errno values of the C library map onto them; an
// errno without an equivalent keeps its number with bit 29 set, so that no
// two causes share a code.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

// System error codes the runtime tests by number.
enum SystemCode : uint32_t {
  SYSERR_SUCCESS = 0,
  SYSERR_FILE_NOT_FOUND = 2,
  SYSERR_PATH_NOT_FOUND = 3,
  SYSERR_TOO_MANY_OPEN_FILES = 4,
  SYSERR_ACCESS_DENIED = 5,
  SYSERR_INVALID_HANDLE = 6,
  SYSERR_NOT_ENOUGH_MEMORY = 8,
  SYSERR_NO_MORE_FILES = 18,
  SYSERR_WRITE_PROTECT = 19,
  SYSERR_SHARING_VIOLATION = 32,
  SYSERR_HANDLE_DISK_FULL = 39,
  SYSERR_NOT_SUPPORTED = 50,
  SYSERR_FILE_EXISTS = 80,
  SYSERR_INVALID_PARAMETER = 87,
  SYSERR_BROKEN_PIPE = 109,
  SYSERR_DISK_FULL = 112,
  SYSERR_DIR_NOT_EMPTY = 145,
  SYSERR_BUSY = 170,
  SYSERR_ALREADY_EXISTS = 183,
  SYSERR_FILENAME_TOO_LONG = 206,
  SYSERR_NO_MORE_ITEMS = 259,
  SYSERR_SERVICE_ALREADY_RUNNING = 1056,
  SYSERR_NO_SERVICE_CONTROLLER = 1063,
  SYSERR_IO_DEVICE = 1117,
  SYSERR_DEVICE_NOT_CONNECTED = 1167,
  SYSERR_ERRNO_BIT = 0x20000000,
};

// The system code for an errno value (0 for 0).
uint32_t ErrnoToSystemCode(int err);
// The calling thread's last error as a system code (from errno).
uint32_t GetLastSystemError();
// Sets errno so that GetLastSystemError answers the code (for our own
// stand-ins of system calls that fail without a C library call).
void SetLastSystemError(uint32_t code);

// The system's one-line text for a code, without line breaks; "system error
// #<code>" when there is none.
String SystemMessageText(uint32_t code);

// Records the failure of the call just made and answers true, or answers
// false when there is nothing to report: code 0 (no failure) and 18 (the end
// of an enumeration, which is not a failure). A missing file (code 2) is
// reported like any other failure, so that a caller testing the status after
// a failed open sees it. Call it only after a call that failed: errno is not
// cleared by calls that succeed. onDevice takes the error of the connected
// device instead.
bool ReportLastError(const char16_t* func, bool onDevice = false);
// Records DT_ERR_WIN32_GENERAL for the code, whatever it is ("(unknown
// error)" as the text of code 0).
void ReportErrorCode(const char16_t* func, uint32_t code);
// The same with the text a service of our own gives for its code (the
// window system's); an empty text falls back to the system's.
void ReportErrorCodeText(const char16_t* func, uint32_t code, const String& text);
// Records DT_ERR_COM_METHOD_FAILED for a remote call that answered the
// negative result hr, with the pending automation error description.
void ReportComMethodFailed(const char16_t* method, int32_t hr);
