// comm-SerialPort (see the header).
#include "comm/DT_SerialPort.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Status.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Registry.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The port layer's one message, after the name of the port that failed;
// every failure of the layer carries it. Names longer than kShownName bytes
// are shortened in the message.
constexpr const char* kCommsError = " A comms error has occured\n";
constexpr int kShownName = 64;
constexpr int kNameLimit = 259;        // bytes of a port name
constexpr int kReadChunk = 1024;       // bytes per "DataReceived" at most
constexpr uint32_t kIdleWaitMs = 1000; // the reader's longest wait
constexpr uint32_t kRetryMs = 20;      // pause before writing the rest
constexpr uint32_t kStallMs = 10000;   // a line that takes nothing this long fails the write
constexpr uint32_t kStopWaitMs = 5000;

// One operation of the port layer (an open with its configuration, a write,
// a close): only its first failure is recorded, so the first and usually
// most precise text stays.
struct Operation {
  explicit Operation(const StringA& port) : port(port) {}
  StringA port;  // as the object names it
  bool failed = false;

  void Fail(const StringA& err) {
    if (failed)
      return;
    failed = true;
    String text = String::FromUtf8(err.GetChars());
    Status::SetError(u"DT_ERR_SER_IO", FormatErrorMessage(u"DT_ERR_SER_IO", {{u"err", text}}), 1);
  }
  void Fail() { Fail(Message()); }
  // With the C library's text for the code.
  void FailSystem(int code) {
    StringA err = Message();
    err += " (Win32: ";
    err += code ? strerror(code) : "(unknown error)";
    err += ")";
    Fail(err);
  }
  StringA Message() const {
    StringA text = port.Length() > kShownName ? port.Left(kShownName) + "..." : port;
    text += kCommsError;
    return text;
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rates the port accepts.
bool IsKnownRate(int32_t baud) {
  static const int32_t rates[] = {110,   300,   600,   1200,  2400,  4800,   9600,  14400,
                                  19200, 38400, 56000, 57600, 115200, 128000, 256000};
  for (int32_t r : rates)
    if (r == baud)
      return true;
  return false;
}

// Decimal number with optional white space and sign before its digits; 0
// without digits. Saturates instead of overflowing.
int32_t LeadingNumber(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
    ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+')
    ++s;
  int64_t value = 0;
  for (; IsDigit(*s); ++s)
    if ((value = value * 10 + (*s - '0')) > INT32_MAX)
      value = INT32_MAX;
  return int32_t(negative ? -value : value);
}

}  // namespace

struct SerialPort::Record {
  plat::SerialLine line;
  StringA name;  // the port name it was opened with
};

// The object's output side: every byte goes to StreamWrite; text goes out
// one byte per character, the low byte of each UTF-16 unit.
class SerialPort::Output : public OutputStream {
public:
  explicit Output(SerialPort* port) : m_port(port) {}
  int Write(const void* data, int bytes) override { return m_port->StreamWrite(data, bytes); }
  int WriteString(const char16_t* text) override { return Print(text, TextLength(text)); }
  int Print(const char16_t* text, int count) override {
    const StringA bytes = WireText(String::FromUnits(text ? text : u"", text ? count : 0));
    return bytes.Length() ? HookedWrite(bytes.GetChars(), bytes.Length()) : 0;
  }
  int PrintLine(const char16_t* text, int length) override {
    if (!text)
      text = u"";
    StringA bytes = WireText(String::FromUnits(text, length < 0 ? TextLength(text) : length));
    bytes += "\r\n";
    HookedWrite(bytes.GetChars(), bytes.Length());
    return (bytes.Length() - 2) * 2;
  }

private:
  SerialPort* m_port;
};

// The reader: waits for input or its stop event, at most a second at a time.

class SerialReadThread : public Thread {
  DT_OBJECT(SerialReadThread, Thread)

public:
  explicit SerialReadThread(SerialPort* port) : m_port(port) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override {
    m_port->ReadLoop(stopEvent.Get());
    m_port->ReaderEnded();
  }

private:
  SerialPort* m_port;
};

StringA SerialDevicePath(const StringA& name) {
  const char* s = name.GetChars();
  const int length = name.Length();
  bool isCom = length > 3 && (s[0] == 'C' || s[0] == 'c') && (s[1] == 'O' || s[1] == 'o') &&
               (s[2] == 'M' || s[2] == 'm');
  for (int i = 3; isCom && i < length; ++i)
    isCom = IsDigit(s[i]);
  if (!isCom)
    return name;
  const int32_t number = LeadingNumber(s + 3);
  StringA valueName("COM");
  valueName += std::to_string(number).c_str();
  RegistryKey key =
      RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane\\SerialPorts", false);
  String mapped = key.GetString(String(valueName.GetChars()), String());
  if (!mapped.IsEmpty())
    return mapped.ToUtf8();
  if (number < 1)
    return StringA();
  return StringA(("/dev/ttyS" + std::to_string(number - 1)).c_str());
}

SerialPort::SerialPort() : m_output(std::make_unique<Output>(this)), m_readerHold(std::make_unique<WorkHold>(this)) {
  SetOutput(m_output.get(), nullptr);
}

SerialPort::~SerialPort() {
  Close();
  SetOutput(nullptr, nullptr);
}

bool SerialPort::InitFromAttributes(AttributeSet* attributes) {
  if (!attributes)
    return true;
  m_portName = StringA(attributes->GetString(u"PortName", String(u"COM1")));
  m_parity = StringA(attributes->GetString(u"Parity", String(u"n")));
  m_dataBits = attributes->GetInt32(u"DataBits", 8);
  m_stopBits = attributes->GetInt32(u"StopBits", 1);
  m_baud = attributes->GetInt32(u"Baud", 19200);
  if (attributes->GetBool(u"AutoStart", false))
    OpenWithSettings();
  return true;
}

namespace {

void ComSetBaud(plat::SerialLine& line, int32_t baud, Operation& op) {
  if (!IsKnownRate(baud))
    return op.Fail();
  if (line.SetBaud(baud) != 0)
    op.Fail();
}

void ComSetFormat(plat::SerialLine& line, int32_t parity, int32_t dataBits, int32_t stopBits, Operation& op) {
  if (parity < 0 || parity > 2 || (stopBits != 1 && stopBits != 2))
    return op.Fail();
  if (line.SetFormat(plat::SerialParity(parity), dataBits, stopBits) != 0)
    op.Fail();
}

void ComOpen(plat::SerialLine& line, const StringA& given, Operation& op) {
  if (given.Length() > kNameLimit)
    return op.FailSystem(ENAMETOOLONG);
  StringA name = given;
  int32_t rate = 0;
  const char* colon = strchr(name.GetChars(), ':');
  if (colon) {
    rate = LeadingNumber(colon + 1);
    name.Truncate(int(colon - name.GetChars()));
  } else if (name.Length() > 0 && IsDigit(name.GetChars()[0])) {
    // Every leading digit counts: "12" is COM12.
    int digits = 0;
    while (digits < name.Length() && IsDigit(name.GetChars()[digits]))
      ++digits;
    name = StringA("COM") + name.Left(digits);
  }
  const StringA path = SerialDevicePath(name);
  if (int rc = path.Length() ? line.Open(path.GetChars()) : ENOENT)
    return op.FailSystem(rc);
  if (rate != 0)
    ComSetBaud(line, rate, op);
  ComSetFormat(line, 0, 8, 1, op);
  if (!op.failed && line.SetDtr(true) != 0)
    op.Fail();
}

}  // namespace

void SerialPort::Open(const StringA& name, int32_t baud, const StringA& parity, int32_t dataBits,
                      int32_t stopBits) {
  if (m_record)
    Close();
  Status::ClearError();
  m_record = new Record;
  m_record->name = name;
  Operation op(name);
  plat::SerialLine& line = m_record->line;
  ComOpen(line, name, op);
  ComSetBaud(line, baud, op);
  if (parity.Length() == 0) {
    op.Fail();  // no parity given: the format is left as it is
  } else {
    const char p = parity.GetChars()[0];
    const int32_t code = (p == 'e' || p == 'E') ? 1 : (p == 'n' || p == 'N') ? 0 : 2;
    ComSetFormat(line, code, dataBits, stopBits, op);
  }
  // A line that never opened has nothing to read.
  if (!line.IsOpen())
    return;
  // Starting the reader clears the status: what the open recorded stays.
  m_reader = DT_NEW SerialReadThread(this);
  Status::Push();
  if (m_reader->Start()) {
    Status::Pop();
    m_readerHold->Started();
    return;
  }
  const String id = Status::GetErrorId(), text = Status::GetErrorText();
  Status::Pop();
  Status::SetError(id.GetWChars(), text, 1);
  m_reader.Release();
}

void SerialPort::ReaderEnded() { m_readerHold->Ended(); }

void SerialPort::Close() {
  if (m_reader) {
    m_reader->Stop(kStopWaitMs);
    m_reader.Release();
  }
  if (!m_record)
    return;
  Operation op(m_record->name);
  if (m_record->line.IsOpen()) {
    if (m_record->line.SetDtr(false) != 0)
      op.Fail();
    if (m_record->line.Close() != 0)
      op.Fail();
  }
  delete m_record;
  m_record = nullptr;
}

int SerialPort::StreamWrite(const void* bytes, int count) {
  if (count <= 0)
    return 0;
  if (!m_record) {
    OpenWithSettings();
    if (!Status::IsOK() || !m_record)
      return 0;
  }
  Operation op(m_record->name);
  plat::SerialLine& line = m_record->line;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  int total = 0;
  uint32_t stalled = 0;
  while (total < count) {
    size_t written = 0;
    if (int rc = line.IsOpen() ? line.Write(data + total, size_t(count - total), &written) : EBADF) {
      op.Fail();
      (void)rc;
      return 0;
    }
    total += int(written);
    if (total >= count)
      break;
    // The driver's queue is full: wait for it to drain, but not for ever.
    if (written > 0)
      stalled = 0;
    else if ((stalled += kRetryMs) >= kStallMs) {
      op.Fail();
      return 0;
    }
    plat::Sleep(kRetryMs);
  }
  return total;
}

void SerialPort::ReadLoop(SysEvent* stopEvent) {
  plat::SerialLine& line = m_record->line;
  uint8_t buffer[kReadChunk];
  for (;;) {
    const int woke = line.WaitInput(stopEvent->GetHandle(), int(kIdleWaitMs));
    if (woke == 2 || woke < 0)
      return;
    if (woke == 0)
      continue;
    size_t got = 0;
    if (line.Read(buffer, sizeof buffer, &got) != 0)
      Operation(m_record->name).Fail();  // stays in this thread's own status
    if (got == 0) {
      // Readable without bytes: the other end hung up. Look again later.
      if (stopEvent->Wait(kIdleWaitMs) != 0)
        return;
      continue;
    }
    Var args;
    args[u"Text"].SetStringA(StringA::FromBytes(reinterpret_cast<const char*>(buffer), int(got)));
    Var& raw = args[u"RawData"];
    (void)raw.GetArray();
    for (size_t i = 0; i < got; ++i)
      raw[int32_t(i)].SetUInt32(buffer[i]);
    FireEvent(u"DataReceived", args);
  }
}

void SerialPort::SetPortName(const StringA& name) {
  Close();
  m_portName = name;
}
void SerialPort::SetParity(const StringA& parity) {
  Close();
  m_parity = parity;
}
void SerialPort::SetBaud(int32_t baud) {
  Close();
  m_baud = baud;
}
void SerialPort::SetDataBits(int32_t bits) {
  Close();
  m_dataBits = bits;
}
void SerialPort::SetStopBits(int32_t bits) {
  Close();
  m_stopBits = bits;
}

// --- Script members ------------------------------------------------------------------

namespace {

SerialPort* Self(void* self) { return static_cast<SerialPort*>(static_cast<Object*>(self)); }
StringA Bytes(const Var& in) { return StringA(in.GetStringW()); }

Object* SerialCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SerialPort(); }
bool SerialInit(void* self, AttributeSet* attributes, NodeId*) { return Self(self)->InitFromAttributes(attributes); }
void GetPortNameM(void* self, Var& out) { out.SetStringA(Self(self)->GetPortName()); }
void PutPortNameM(void* self, const Var& in) { Self(self)->SetPortName(Bytes(in)); }
void GetParityM(void* self, Var& out) { out.SetStringA(Self(self)->GetParity()); }
void PutParityM(void* self, const Var& in) { Self(self)->SetParity(Bytes(in)); }
void GetBaudM(void* self, Var& out) { out.SetInt32(Self(self)->GetBaud()); }
void PutBaudM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetBaud(v);
}
void GetDataBitsM(void* self, Var& out) { out.SetInt32(Self(self)->GetDataBits()); }
void PutDataBitsM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetDataBits(v);
}
void GetStopBitsM(void* self, Var& out) { out.SetInt32(Self(self)->GetStopBits()); }
void PutStopBitsM(void* self, const Var& in) {
  if (int32_t v; ScriptInt32(in, v))
    Self(self)->SetStopBits(v);
}
void GetIsOpenM(void* self, Var& out) { out.SetBool(Self(self)->IsOpen()); }
void OpenM(void* self, Var&, Var&, Var&) { Self(self)->OpenWithSettings(); }
void CloseM(void* self, Var&, Var&, Var&) { Self(self)->Close(); }

}  // namespace

DT_NATIVE_BEGIN(CommSerialPort)
  DT_NATIVE(u"comm-SerialPort", u"~ctor", SerialCtor);
  DT_NATIVE(u"comm-SerialPort", u"~init", SerialInit);
  DT_NATIVE(u"comm-SerialPort", u"portName-~get", GetPortNameM);
  DT_NATIVE(u"comm-SerialPort", u"portName-~put", PutPortNameM);
  DT_NATIVE(u"comm-SerialPort", u"parity-~get", GetParityM);
  DT_NATIVE(u"comm-SerialPort", u"parity-~put", PutParityM);
  DT_NATIVE(u"comm-SerialPort", u"baud-~get", GetBaudM);
  DT_NATIVE(u"comm-SerialPort", u"baud-~put", PutBaudM);
  DT_NATIVE(u"comm-SerialPort", u"dataBits-~get", GetDataBitsM);
  DT_NATIVE(u"comm-SerialPort", u"dataBits-~put", PutDataBitsM);
  DT_NATIVE(u"comm-SerialPort", u"stopBits-~get", GetStopBitsM);
  DT_NATIVE(u"comm-SerialPort", u"stopBits-~put", PutStopBitsM);
  DT_NATIVE(u"comm-SerialPort", u"isOpen-~get", GetIsOpenM);
  DT_NATIVE(u"comm-SerialPort", u"open", OpenM);
  DT_NATIVE(u"comm-SerialPort", u"close", CloseM);
DT_NATIVE_END(CommSerialPort)
