// The desktop's bar-code scanner (see the header) and the global object's
// scannerHandle.
#include "ui/DT_UI_Scanner_Win32.h"

#include <cstring>

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Library.h"
#include "system/DT_Thread.h"
#include "ui/DT_UI_ScannerRead.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"

namespace {

// Drives a bar-code scanner through calls looked up at run time in the maker's library, and raises
// a GotScan event for each non-empty label. The scanner moves from closed to opened to reading and
// back, and a step called in the wrong state returns without acting. For Intermec a reader thread
// blocks in synchronous reads, gated by an event that enabling sets and disabling resets, so
// pausing keeps both the thread and the handle. Closing ends the thread before it gives the handle
// back.
constexpr const char16_t* kIntermecLibrary = u"itcscan.dll";
constexpr const char16_t* kSymbolLibrary = u"ScnAPI32.dll";
constexpr uint32_t kLabelSize = 2048;      // what the library may fill
constexpr uint32_t kReadTimeoutMs = 1000;  // each read's longest wait
// Five times the longest read: a read in progress can run into its time-out and the loop can get
// back to the stop event within this wait.
constexpr uint32_t kStopWaitMs = 5000;

using OpenFn = int32_t (*)(int32_t* handle, const char16_t* device);
using SyncReadFn = int32_t (*)(int32_t handle, ScanReadRequest* request);
using TriggerFn = int32_t (*)(int32_t handle, int32_t on);
using CloseFn = int32_t (*)(int32_t handle);

// A function of the Intermec library, found once and kept for the life of
// the process (the library stays loaded). Lookups that fail are tried again.
template <class Fn>
Fn IntermecFunction(const char16_t* name) {
  return reinterpret_cast<Fn>(LoadDllFunction(kIntermecLibrary, name));
}

// The cast keeps the bit pattern, so a negative result finds its row in the text table:
// -1050673148 becomes 0xC1600004, the time-out text.
void ReportScanError(int32_t result) {
  Status::SetError(u"DT_ERR_SCAN_GENERAL",
                   FormatErrorMessage(u"DT_ERR_SCAN_GENERAL", {{u"err", IntermecResultText(uint32_t(result))}}), 1);
}

// The match ignores case, and a name that fits neither maker gives None. Such a scanner still
// passes through the opened and reading states, but no library is called and its handle reads as
// 0.
DeviceScanner::Driver DriverOf(const String& manufacturer) {
  if (manufacturer.EqualsNoCase(u"INTERMEC"))
    return DeviceScanner::Driver::Intermec;
  if (manufacturer.EqualsNoCase(u"SYMBOL") || manufacturer.EqualsNoCase(u"COMPAQ"))
    return DeviceScanner::Driver::Symbol;
  return DeviceScanner::Driver::None;
}

}  // namespace

const char16_t* IntermecResultText(uint32_t code) {
  static const struct {
    uint32_t code;
    const char16_t* text;
  } table[] = {
      {0xC104001B, u"The requested data was too big for caller's buffer (note: size of data was returned)"},
      {0xC1040046, u"The method returned without data due to cancel-read request"},
      {0xC14E0000, u"invalid device type"},
      {0xC1600002, u"invalid port ID"},
      {0xC1600003, u"invalid attribute ID"},
      {0xC1600004, u"The operation timed out without completing"},
      {0xC1600005, u"An attempt to set a read-only attribute"},
      {0xC1600008, u"The device operation could not be completed because the interface is not currently attached to a "
                   u"device."},
      {0xC1600009, u"The call sequence convention has been violated on the interface, for example Initialize() was not "
                   u"called before other methods."},
      {0xC160000A, u"The value cannot be applied"},
      {0xC160000B, u"One of the calling parameters is invalid."},
      {0xC160000C, u"No more available port to add the device"},
  };
  for (const auto& row : table)
    if (row.code == code)
      return row.text;
  return u"Unknown";
}

// The Intermec reader: reads label after label while reading is enabled.
class ScannerReadThread : public Thread {
  DT_OBJECT(ScannerReadThread, Thread)

public:
  // The thread keeps a plain pointer, so the scanner has to stop it before going away; Close does
  // that, and the destructor calls Close.
  explicit ScannerReadThread(DeviceScanner* scanner) : m_scanner(scanner) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override { m_scanner->ReadLoop(stopEvent.Get()); }

private:
  DeviceScanner* m_scanner;
};

DeviceScanner::DeviceScanner(const String& manufacturer)
    : m_manufacturer(manufacturer), m_driver(DriverOf(manufacturer)) {}

// Close comes first because the reader thread waits on m_readEnabled; the event may go only once
// the thread has been told to stop.
DeviceScanner::~DeviceScanner() {
  Close();
  m_reader.Release();
  m_readEnabled.Release();
}

// Failures end here: the error text goes to the debug stream and the status is cleared, so a
// caller can't learn from the status that enabling failed.
void DeviceScanner::Enable(bool on) {
  Status::ClearError(true);
  if (on) {
    if (m_state == Reading)
      return;
    Open();
    // Needs no check of Open's outcome: after a failure the state is still Closed, StartReading
    // returns at once, and Open's error remains for the report below.
    StartReading();
  } else {
    StopReading();
  }
  if (!Status::IsOK()) {
    DebugStream().PrintLineF(u"Failed to make scanner ready, %s", Status::GetErrorText().GetWChars());
    Status::ClearError(true);
  }
}

void DeviceScanner::Open() {
  Status::ClearError(true);
  if (m_state != Closed)
    return;
  if (m_driver == Driver::Symbol) {
    // No function of the Symbol library is bound: opening stops at its first.
    ReportMissingDllFunction(kSymbolLibrary, u"SCAN_Open");
    return;
  }
  // With no driver this block is skipped and the state still becomes Opened.
  if (m_driver == Driver::Intermec && m_intermecHandle == 0) {
    OpenFn open = IntermecFunction<OpenFn>(u"ITCSCAN_Open");
    if (!open)
      return;
    int32_t handle = 0;
    const int32_t result = open(&handle, u"default");
    if (result < 0)
      return ReportScanError(result);
    m_intermecHandle = handle;
    // Must exist before the reader starts, since ReadLoop takes its handle once on entry. Each
    // fresh open makes a new event, and Close has dropped the old reader by then.
    m_readEnabled = DT_NEW SysEvent(false);
  }
  if (Status::IsOK())
    m_state = Opened;
}

void DeviceScanner::StartReading() {
  if (m_state != Opened)
    return;
  if (m_driver == Driver::Intermec) {
    // The thread outlives a pause, so enabling again only sets the event; a new thread is made
    // just for the first start after an open.
    if (!m_reader) {
      m_reader = DT_NEW ScannerReadThread(this);
      DebugStream().PrintLine(u"Starting scan thread...");
      m_reader->Start();
    }
    m_readEnabled->Set();
  }
  if (Status::IsOK())
    m_state = Reading;
}

void DeviceScanner::StopReading() {
  Status::ClearError(true);
  if (m_state != Reading)
    return;
  // Takes effect between reads: a read already under way finishes, and a label it returns is still
  // sent.
  if (m_driver == Driver::Intermec)
    m_readEnabled->Reset();
  if (Status::IsOK())
    m_state = Opened;
}

void DeviceScanner::Close() {
  Status::ClearError(true);
  if (m_state == Closed)
    return;
  if (m_driver == Driver::Intermec && m_intermecHandle != 0) {
    // The reader passes m_intermecHandle to the library, so it is stopped before the handle is
    // closed and zeroed.
    if (m_reader) {
      m_reader->Stop(kStopWaitMs);
      m_reader.Release();
    }
    if (CloseFn close = IntermecFunction<CloseFn>(u"ITCSCAN_Close"))
      close(m_intermecHandle);
    m_intermecHandle = 0;
  }
  if (Status::IsOK())
    m_state = Closed;
}

// Acts only while an Intermec scanner is reading; otherwise it returns with a clear status. Unlike
// Enable, it leaves a failure in the status for the caller.
void DeviceScanner::SoftTrigger(bool on) {
  Status::ClearError(true);
  if (m_state != Reading || m_driver != Driver::Intermec || m_intermecHandle == 0)
    return;
  TriggerFn trigger = IntermecFunction<TriggerFn>(u"ITCSCAN_SetTriggerScanner");
  if (!trigger)
    return;
  const int32_t result = trigger(m_intermecHandle, on ? 1 : 0);
  if (result < 0)
    ReportScanError(result);
}

// Asking for the handle opens a closed scanner as a side effect. The result is 0 when opening
// fails or the driver isn't Intermec.
int32_t DeviceScanner::GetHandle() {
  Status::ClearError(true);
  if (m_state == Closed)
    Open();
  if (!Status::IsOK())
    return 0;
  return m_driver == Driver::Intermec ? m_intermecHandle : 0;
}

// Runs on the reader thread until the stop event is signalled or the wait fails.
void DeviceScanner::ReadLoop(SysEvent* stopEvent) {
  const plat::WaitItem items[2] = {{stopEvent->GetHandle(), nullptr}, {m_readEnabled->GetHandle(), nullptr}};
  // One byte more than the library is told of: the label's end mark always
  // fits behind what it returned.
  uint8_t label[kLabelSize + 1];
  for (;;) {
    size_t which = 0;
    const plat::WaitResult woke = plat::WaitMany(items, 2, false, plat::Infinite, &which);
    // Index 0 is the stop event and 1 the enable event, so only a wake by index 1 goes on to read.
    if (woke != plat::WaitSignalled || which != 1)
      return;  // stopped (or the wait failed)
    std::memset(label, 0, sizeof label);
    ScanReadRequest request{};
    request.buffer = label;
    request.size = kLabelSize;
    request.returned = 0;
    request.timeoutMs = kReadTimeoutMs;
    Status::ClearError(true);
    SyncReadFn read = IntermecFunction<SyncReadFn>(u"ITCSCAN_SyncRead");
    if (!read) {
      // No read function: nothing can arrive; wait for the stop.
      if (stopEvent->Wait(kReadTimeoutMs) != 0)
        return;
      continue;
    }
    // A time-out counts as a failure too, so an idle scanner comes back to the wait about once a
    // second and notices a stop or a pause there. Nothing is reported.
    if (read(m_intermecHandle, &request) < 0)
      continue;
    // Limits the index to the buffer: a returned count of 3000 becomes 2048, the last of the 2049
    // bytes, and a count of 0 gives an empty text that raises no event.
    const uint32_t returned = request.returned < kLabelSize ? request.returned : kLabelSize;
    label[returned] = 0;
    StringA text(reinterpret_cast<const char*>(label));
    if (text.Length() == 0)
      continue;
    Var args;
    args[u"ScanText"].SetStringA(text);
    FireEvent(u"GotScan", args);
  }
}

// --- Type and global members ------------------------------------------------------

namespace {

Object* ScannerCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  String manufacturer;
  if (args.IsArray() && args.HasElement(u"manufacturer"))
    manufacturer = const_cast<Var&>(args).ElementByNameChecked(u"manufacturer").GetStringW();
  return DT_NEW DeviceScanner(manufacturer);
}

// The HAL's scanner's handle; no value when there is no scanner.
void ScannerHandleM(void*, Var& out) {
  // Each missing link, be it the HAL, its scanner or the right kind of scanner, leaves out
  // untouched.
  Ref<HAL> hal = GetUIHAL();
  Ref<Scanner> scanner = hal ? hal->GetScanner() : Ref<Scanner>();
  if (!scanner || !scanner->IsKindOf(u"DeviceScanner"))
    return;
  Ref<DeviceScanner> device;
  scanner.CastTo(device);
  // Reading the property can open the scanner. If that fails the script gets 0, which differs from
  // the missing value it gets without a scanner.
  if (device)
    out.SetUInt32(uint32_t(device->GetHandle()));
}

}  // namespace

DT_NATIVE_BEGIN(CommScanner)
  DT_NATIVE(u"comm-Scanner", u"~ctor", ScannerCtor);
  DT_NATIVE(u"runtime-global", u"scannerHandle-~get", ScannerHandleM);
DT_NATIVE_END(CommScanner)
