// The device launcher: one run per session. It launches the program through
// the device's launch library, asks every second whether it still runs
// (a stop request ends the wait at once) and kills it when the studio stops
// the thread while it runs.
#include "studio/run/AP_DeviceRun.h"

#include <cstdlib>
#include <cstring>

#include "core/DT_Status.h"
#include "platform/device/Rapi.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysError.h"
#include "core/DT_Handle.h"

const char16_t kDeviceBinFolder[] = u"\\Program Files\\Kelvarn Software\\Morvane\\bin";
const char16_t kDeviceStartMenuFolder[] = u"\\Windows\\Start Menu";

namespace {

// A zero-initialised block of that size, or null.
uint8_t* NewBlock(size_t size) { return static_cast<uint8_t*>(calloc(size ? size : 1, 1)); }

uint8_t* ProcessBlock(uint32_t process) {
  uint8_t* block = NewBlock(sizeof process);
  if (block)
    memcpy(block, &process, sizeof process);
  return block;
}

}  // namespace

bool DeviceLaunchThread::Invoke(const char16_t* function, uint8_t* input, uint32_t inputSize, uint32_t* first) {
  String library = String(kDeviceBinFolder) + u"\\rapilaunch_ce.dll";
  Status::ClearError(true);
  auto invoke = RAPI_CALL(CeRapiInvoke);
  uint32_t outputSize = 0;
  uint8_t* output = nullptr;
  int32_t result = RAPI_E_FAIL;
  if (invoke)
    result = invoke(library.GetWChars(), function, inputSize, input, &outputSize, &output, nullptr, 0);
  else
    free(input);
  if (result < 0) {
    auto lastError = RAPI_CALL(CeGetLastError);
    ReportErrorCode(u"CeRapiInvoke", lastError ? lastError() : 0);
    String text = Status::GetErrorText();
    Status::ClearError(true);
    Var args;
    args[u"ReturnCode"].SetInt32(result);
    args[u"ErrorText"].SetStringW(text);
    m_events.FireEvent(u"RAPILaunchFailed", args);
    free(output);
    return false;
  }
  // The output block: two 32-bit values, then text from byte 8.
  *first = 0;
  if (output && outputSize >= sizeof(uint32_t))
    memcpy(first, output, sizeof(uint32_t));
  free(output);
  return true;
}

void DeviceLaunchThread::Run(Ref<SysEvent> stopEvent) {
  // The launch block: the path and the command line, each with its zero.
  const uint32_t size = uint32_t(2 * (m_exePath.Length() + m_commandLine.Length()) + 4);
  uint8_t* block = NewBlock(size);
  if (block) {
    memcpy(block, m_exePath.GetWChars(), 2 * size_t(m_exePath.Length()));
    memcpy(block + 2 * (m_exePath.Length() + 1), m_commandLine.GetWChars(), 2 * size_t(m_commandLine.Length()));
  }
  uint32_t process = 0;
  if (!Invoke(u"RAPILaunch", block, size, &process))
    return;
  m_process = process;
  bool running = false;
  for (;;) {
    uint32_t answer = 0;
    running = Invoke(u"RAPIIsRunning", ProcessBlock(m_process), 4, &answer) && answer == 1;
    if (!running || IsStopRequested())
      break;
    stopEvent->Wait(1000);
  }
  Var args;
  if (running) {
    uint32_t unused = 0;
    Invoke(u"RAPIKill", ProcessBlock(m_process), 4, &unused);
    args[u"ReturnCode"].SetInt32(1);
    args[u"ErrorText"].SetStringW(u"Process terminated abnormally");
  } else {
    args[u"ReturnCode"].SetInt32(0);
  }
  m_events.FireEvent(u"ProcessTerminated", args);
}
