// The desktop's bar-code scanner: the maker's scanner library, chosen by the
// application's manufacturer, read on a thread of its own while reading is
// enabled; each label is raised as "GotScan" {ScanText}.
//
// Drivers: "INTERMEC" (any case) reaches "itcscan.dll" (libitcscan.so) by
// its fixed name; "SYMBOL" and "COMPAQ" name "ScnAPI32.dll", of which no
// function is bound, so that scanner never opens; any other name has no
// driver and moves through the states without reading anything.
//
// States: closed (0) -> Open -> open (1) -> StartReading -> reading (2);
// reading -> StopReading -> open; any -> Close -> closed. A step moves the
// state only when it leaves no failure pending.
//
// Threads: the reader is made on the first start of reading and lives until
// Close, which stops it before the library's handle is closed. Stopping and
// starting reading only reset and set the read-enabled event; the reader
// waits on it without a time-out, and each read waits at most 1000 ms.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_HAL.h"

class Thread;
class SysEvent;

class DeviceScanner : public Scanner {
  DT_OBJECT(DeviceScanner, Scanner)
  DT_SCRIPT_TYPE("comm-Scanner", Scanner)

public:
  enum State : int32_t { Closed = 0, Opened = 1, Reading = 2 };
  enum class Driver { None, Intermec, Symbol };

  explicit DeviceScanner(const String& manufacturer);
  ~DeviceScanner() override;

  // The scanner operations: failures of Enable go to the debug stream and
  // are cleared; SoftTrigger and GetHandle leave theirs pending.
  int32_t GetState() override { return m_state; }
  void SetReady(bool on) override { Enable(on); }
  void SetTrigger(bool on) override { SoftTrigger(on); }
  bool IsSupportedDevice() override { return m_driver != Driver::None; }
  void Enable(bool on);
  void SoftTrigger(bool on);
  int32_t GetHandle();

  void Open();
  void Close();
  void StartReading();
  void StopReading();

  Driver GetDriver() const { return m_driver; }
  // The reader, once reading has started (for tests: one per scanner).
  const Thread* GetReader() const { return m_reader.Get(); }
  // The reader's body (reader thread).
  void ReadLoop(SysEvent* stopEvent);

private:
  int32_t m_state = Closed;
  String m_manufacturer;
  Driver m_driver = Driver::None;
  int32_t m_intermecHandle = 0;
  Ref<Thread> m_reader;
  Ref<SysEvent> m_readEnabled;
};

// The text of a result code of the Intermec library ("Unknown" for others).
const char16_t* IntermecResultText(uint32_t code);
