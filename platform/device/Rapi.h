// The remote API of the connected device, as the runtime calls it: a shared
// library found as "rapi.dll" (librapi.so), whose functions are looked up by
// name. This build's library simulates the device.
//
// The device is a folder (the "DeviceRoot" value under the product key
// HKEY_LOCAL_MACHINE\Software\Kelvarn Software\Morvane, or the environment
// variable MORVANE_DEVICE_ROOT, which wins). The device is attached while that
// folder exists. Device paths ("\Windows\x.txt", "/x") resolve inside it and
// never outside; device processes run on this machine with the device folder
// as their current folder.
//
// Texts are UTF-16; handles are descriptors (-1 is the invalid handle).
// Results follow the remote API: functions answering a truth value answer 0
// on failure and leave the reason for CeGetLastError (system codes: 2 file
// not found, 3 path not found, 5 access denied, 80 exists, ...); HRESULTs are
// negative on failure.
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t RAPI_HRESULT;
typedef intptr_t RAPI_HANDLE;  // a descriptor; -1 invalid

constexpr RAPI_HANDLE RAPI_INVALID_HANDLE = -1;
constexpr uint32_t RAPI_INVALID_ATTRIBUTES = 0xFFFFFFFFu;
constexpr RAPI_HRESULT RAPI_E_FAIL = int32_t(0x80004005u);
// The device went away (the system code 1167, "device not connected").
constexpr RAPI_HRESULT RAPI_E_NOT_CONNECTED = int32_t(0x8007048Fu);

// Access, creation and move-method values of the file functions.
constexpr uint32_t RAPI_GENERIC_READ = 0x80000000u;
constexpr uint32_t RAPI_GENERIC_WRITE = 0x40000000u;
constexpr uint32_t RAPI_CREATE_NEW = 1, RAPI_CREATE_ALWAYS = 2, RAPI_OPEN_EXISTING = 3, RAPI_OPEN_ALWAYS = 4,
                   RAPI_TRUNCATE_EXISTING = 5;
constexpr uint32_t RAPI_FILE_BEGIN = 0, RAPI_FILE_CURRENT = 1, RAPI_FILE_END = 2;
constexpr uint32_t RAPI_ATTRIBUTE_DIRECTORY = 0x10, RAPI_ATTRIBUTE_NORMAL = 0x80;

// The asynchronous initialisation record: cbSize 12; the event (a
// descriptor, readable once the initialisation ended) and its result.
struct RAPIINIT {
  uint32_t cbSize;
  int32_t heRapiInit;
  RAPI_HRESULT hrRapiInit;
};

// File times: 100-nanosecond intervals since 1 January 1601, UTC.
struct RAPI_FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct RAPI_FIND_DATA {
  uint32_t dwFileAttributes;
  RAPI_FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
  uint32_t nFileSizeHigh, nFileSizeLow;
  uint32_t dwOID;
  char16_t cFileName[260];
};

struct RAPI_PROCESS_INFORMATION {
  RAPI_HANDLE hProcess;
  RAPI_HANDLE hThread;
  uint32_t dwProcessId;
  uint32_t dwThreadId;
};

RAPI_HRESULT CeRapiInit();
RAPI_HRESULT CeRapiInitEx(RAPIINIT* init);
RAPI_HRESULT CeRapiUninit();
RAPI_HRESULT CeRapiGetError();
uint32_t CeGetLastError();

RAPI_HANDLE CeCreateFile(const char16_t* name, uint32_t access, uint32_t share, void* security, uint32_t creation,
                         uint32_t flags, RAPI_HANDLE templateFile);
int CeCloseHandle(RAPI_HANDLE handle);
int CeReadFile(RAPI_HANDLE file, void* buffer, uint32_t bytes, uint32_t* read, void* overlapped);
int CeWriteFile(RAPI_HANDLE file, const void* buffer, uint32_t bytes, uint32_t* written, void* overlapped);
uint32_t CeGetFileSize(RAPI_HANDLE file, uint32_t* high);
uint32_t CeSetFilePointer(RAPI_HANDLE file, int32_t low, int32_t* high, uint32_t method);
uint32_t CeGetFileAttributes(const char16_t* name);
int CeGetFileTime(RAPI_HANDLE file, RAPI_FILETIME* created, RAPI_FILETIME* accessed, RAPI_FILETIME* written);
int CeSetFileTime(RAPI_HANDLE file, const RAPI_FILETIME* created, const RAPI_FILETIME* accessed,
                  const RAPI_FILETIME* written);
int CeCreateDirectory(const char16_t* name, void* security);
int CeRemoveDirectory(const char16_t* name);
int CeDeleteFile(const char16_t* name);
RAPI_HANDLE CeFindFirstFile(const char16_t* pattern, RAPI_FIND_DATA* data);
int CeFindNextFile(RAPI_HANDLE find, RAPI_FIND_DATA* data);
int CeFindClose(RAPI_HANDLE find);
int CeCreateProcess(const char16_t* application, const char16_t* commandLine, void* processSecurity,
                    void* threadSecurity, int inherit, uint32_t flags, void* environment, const char16_t* dir,
                    void* startup, RAPI_PROCESS_INFORMATION* info);
// Writes the folder's device path into buffer (size characters); answers
// its length, 0 on failure. Ids: 2 programs, 16 desktop; others fail.
int CeGetSpecialFolderPath(int folder, uint32_t size, char16_t* buffer);
// A shortcut file holding "<length>#<target>".
int CeSHCreateShortcut(const char16_t* shortcut, const char16_t* target);

// A function of a library on the device, as the device calls it: the input
// block (from malloc) is the function's to free, the output block it makes
// with malloc is the caller's to free.
typedef RAPI_HRESULT (*RAPI_EXTENSION)(uint32_t inputSize, uint8_t* input, uint32_t* outputSize,
                                       uint8_t** output, void* stream);
// Calls the function of the device library (a device path; "x.dll" is the
// device's "libx.so" or "x.so" in that folder). The input block (from malloc)
// is freed by the call in every case; the output block is the caller's to
// free. Negative on failure, with the reason for CeGetLastError (126 the
// library cannot be loaded, 127 it has no such function). Streams are not
// offered: *stream is set to null.
RAPI_HRESULT CeRapiInvoke(const char16_t* dll, const char16_t* function, uint32_t inputSize, uint8_t* input,
                          uint32_t* outputSize, uint8_t** output, void** stream, uint32_t reserved);

}  // extern "C"
