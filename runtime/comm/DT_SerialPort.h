// comm-SerialPort: one serial port as a script stream. What scripts print or
// write goes out through the port, one byte per character (the low byte of
// each UTF-16 unit, as devices on a serial line expect); every chunk that
// arrives is raised as "DataReceived" {Text, RawData} by a reader thread.
//
// States: closed (no port record, no reader) -> Open -> open (a record; the
// reader runs when the device opened) -> Close -> closed. Changing any of the
// five settings closes the port; the next open or write reopens it. A failed
// open still leaves a record (isOpen answers true until close), but no
// reader runs on a line that never opened.
//
// Invariant: the reader is stopped before the record it reads is freed, and
// only the owning thread makes or frees records, so the reader never sees a
// freed record.
//
// Port names: "COMn" (n any number of digits) names the device in the
// registry value "COMn" under the product key's "SerialPorts", else
// /dev/ttyS(n-1); a name that starts with a digit means "COM" and its
// leading digits; any other name is a path. "name:rate" sets an initial
// rate. Only character devices open; names longer than 259 bytes are
// refused.
//
// While its reader runs, the port holds its engine object: a script that
// keeps no variable of it still hears what arrives. The reader's end (close,
// a new open, or a failed line) is heard on the main thread after the
// reader's last "DataReceived", and lets the engine object go.
#pragma once

#include "core/DT_String.h"
#include "host/DT_ScriptStream.h"
#include "script/DT_WorkHold.h"
#include "system/DT_Thread.h"

#include <memory>

namespace plat {
class SerialLine;
}

class SerialPort : public ScriptStream {
  DT_OBJECT(SerialPort, ScriptStream)
  DT_SCRIPT_TYPE("comm-SerialPort", ScriptStream)

public:
  SerialPort();
  ~SerialPort() override;

  bool InitFromAttributes(AttributeSet* attributes);

  void Open(const StringA& name, int32_t baud, const StringA& parity, int32_t dataBits, int32_t stopBits);
  void OpenWithSettings() { Open(m_portName, m_baud, m_parity, m_dataBits, m_stopBits); }
  void Close();
  bool IsOpen() const { return m_record != nullptr; }
  // Bytes written, or 0 with the failure in the status.
  int StreamWrite(const void* bytes, int count);

  const StringA& GetPortName() const { return m_portName; }
  const StringA& GetParity() const { return m_parity; }
  int32_t GetBaud() const { return m_baud; }
  int32_t GetDataBits() const { return m_dataBits; }
  int32_t GetStopBits() const { return m_stopBits; }
  // Each closes the port first.
  void SetPortName(const StringA& name);
  void SetParity(const StringA& parity);
  void SetBaud(int32_t baud);
  void SetDataBits(int32_t bits);
  void SetStopBits(int32_t bits);

  // The reader loop's body (reader thread).
  void ReadLoop(SysEvent* stopEvent);
  // The reader's last act (reader thread).
  void ReaderEnded();

private:
  class Output;
  struct Record;

  std::unique_ptr<Output> m_output;
  Record* m_record = nullptr;
  Ref<Thread> m_reader;
  std::unique_ptr<WorkHold> m_readerHold;
  StringA m_portName = "COM1";
  StringA m_parity = "n";
  int32_t m_dataBits = 8;
  int32_t m_stopBits = 1;
  int32_t m_baud = 19200;
};

// The device path a port name stands for (after any ":rate" was cut);
// empty when the name names none. For tests and the checks of Open.
StringA SerialDevicePath(const StringA& name);
