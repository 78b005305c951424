// The launch library of the device ("rapilaunch_ce.dll", found on the
// device as librapilaunch_ce.so): three functions the studio calls through
// CeRapiInvoke to run a program on the device and watch it.
//
//   RAPILaunch     in: program path, then its arguments (UTF-16, each
//                  ending in a zero unit)      out: {process value, 0}
//   RAPIIsRunning  in: process value    out: {1 while it runs, else 0, 0}
//   RAPIKill       in: process value    out: none
//
// The program starts as every device program does (CeCreateProcess: inside
// the device folder, which is its current folder). Only processes this
// library started are watched or killed; another value fails with code 87.
// Input blocks are freed here; output blocks come from malloc.
#include "platform/device/Rapi.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex g_lock;
std::set<uint32_t> g_launched;

// Both values of an output block.
RAPI_HRESULT Answer(uint32_t first, uint32_t* outputSize, uint8_t** output) {
  uint32_t* block = static_cast<uint32_t*>(malloc(2 * sizeof(uint32_t)));
  if (!block)
    return RAPI_E_FAIL;
  block[0] = first;
  block[1] = 0;
  *output = reinterpret_cast<uint8_t*>(block);
  *outputSize = 2 * sizeof(uint32_t);
  return 0;
}

// The process of a four-byte input block (which is freed): false when this
// library did not launch it; *fd is a descriptor of it, -1 when it is gone.
bool OpenLaunched(uint32_t inputSize, uint8_t* input, int* fd) {
  uint32_t pid = 0;
  if (inputSize == sizeof pid && input)
    memcpy(&pid, input, sizeof pid);
  free(input);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_launched.count(pid))
      return false;
  }
  *fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
  return true;
}

// The UTF-16 text from at (a whole number of units, ending in a zero unit
// before end); false when there is none.
bool TextAt(const uint8_t* input, size_t size, size_t* at, std::u16string* text) {
  text->clear();
  for (size_t i = *at; i + 1 < size; i += 2) {
    char16_t unit;
    memcpy(&unit, input + i, 2);
    if (unit == 0) {
      *at = i + 2;
      return true;
    }
    text->push_back(unit);
  }
  return false;
}

}  // namespace

extern "C" {

RAPI_HRESULT RAPILaunch(uint32_t inputSize, uint8_t* input, uint32_t* outputSize, uint8_t** output, void*) {
  std::u16string path, line;
  size_t at = 0;
  bool read = input && TextAt(input, inputSize, &at, &path) && TextAt(input, inputSize, &at, &line);
  free(input);
  if (!read || path.empty())
    return RAPI_E_FAIL;
  // The command line holds the arguments only; the device's process
  // functions take the program first.
  std::u16string full = u"\"" + path + u"\" " + line;
  RAPI_PROCESS_INFORMATION info{};
  if (!CeCreateProcess(path.c_str(), full.c_str(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info))
    return RAPI_E_FAIL;
  CeCloseHandle(info.hProcess);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_launched.insert(info.dwProcessId);
  }
  return Answer(info.dwProcessId, outputSize, output);
}

RAPI_HRESULT RAPIIsRunning(uint32_t inputSize, uint8_t* input, uint32_t* outputSize, uint8_t** output, void*) {
  int fd = -1;
  if (!OpenLaunched(inputSize, input, &fd))
    return RAPI_E_FAIL;
  bool running = false;
  if (fd >= 0) {
    // Readable once the process has ended.
    pollfd ready{fd, POLLIN, 0};
    running = poll(&ready, 1, 0) == 0;
    close(fd);
  }
  return Answer(running ? 1 : 0, outputSize, output);
}

RAPI_HRESULT RAPIKill(uint32_t inputSize, uint8_t* input, uint32_t* outputSize, uint8_t** output, void*) {
  int fd = -1;
  if (!OpenLaunched(inputSize, input, &fd))
    return RAPI_E_FAIL;
  if (fd >= 0) {
    syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    close(fd);
  }
  return Answer(0, outputSize, output);
}

}  // extern "C"
