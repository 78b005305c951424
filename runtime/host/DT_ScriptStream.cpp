// Script streams and the three process-wide text streams.
#include "host/DT_ScriptStream.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"

#include <vector>

// Gives scripts one object over up to three separate parts: an output, an input and a seekable
// position. A method whose part is missing returns without touching its result, so the script gets
// no value rather than an error. The debug, log and console streams attach only an output, shared
// by the whole process. The native functions at the end turn script arguments into plain values
// and forward to these methods.
ScriptStream::ScriptStream() : m_timeStamp(DateTime::Now()) {}

ScriptStream::~ScriptStream() = default;

// One object may fill several roles, as a file opened as a stream does, and is then passed both as
// the interface and as its owner. The process-wide streams pass a null owner.
void ScriptStream::SetOutput(OutputStream* output, Object* owner) {
  m_output = output;
  m_outputOwner = owner;
}

void ScriptStream::SetInput(InputStream* input, Object* owner) {
  m_input = input;
  m_inputOwner = owner;
}

void ScriptStream::SetSeek(SeekStream* seek, Object* owner) {
  m_seek = seek;
  m_seekOwner = owner;
}

void ScriptStream::Print(const Var& values, bool lineEnd) {
  if (!m_output)
    return;
  // Anything but an array counts as no values, so printLine without arguments still writes its
  // line end.
  const int32_t count = values.IsArray() ? values.GetValueCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0)
      m_output->WriteString(u" ");
    String text = values.AsArray()->GetValue(i).GetStringW();
    m_output->Print(text.GetWChars(), text.Length());
  }
  // The text writer is used for the line end too: lines printed by scripts
  // carry no time stamp and do not start a log rotation.
  if (lineEnd)
    m_output->WriteString(u"\r\n");
}

void ScriptStream::WriteByte(int32_t byte, Var& result) {
  if (!m_output)
    return;
  // Only the low eight bits are written: 256 writes 0 and -1 writes 255. The result is whatever
  // Write returns.
  uint8_t b = uint8_t(byte & 0xFF);
  result.SetInt32(m_output->Write(&b, 1));
}

void ScriptStream::ReadByte(Var& result) {
  if (!m_input)
    return;
  // An error left by earlier work would otherwise make the check after the read drop a good byte.
  Status::ClearError();
  uint8_t b = 0;
  // At the end of input the result stays unset, which keeps it apart from a byte of value 0.
  if (m_input->Read(&b, 1) == 1 && Status::IsOK())
    result.SetInt32(b);
}

void ScriptStream::ReadAll(Var& result) {
  if (!m_input || !m_seek)
    return;
  Status::ClearError();
  // The switch to 8-bit text outlasts the call, so a ReadLine that follows reads one byte per
  // character.
  m_input->SetInputMode((m_input->GetInputMode() & ~StreamTextModeMask) | StreamText8Bit);
  m_seek->Seek(0, 0);
  int length = m_seek->GetSize();
  if (length < 0)
    length = 0;
  // The extra byte holds the closing zero, so even an empty stream has a block to end.
  std::vector<char> block(size_t(length) + 1, 0);
  int got = 0;
  // One Read may bring less than was asked for; the loop goes on until the size is reached or a
  // read brings nothing.
  while (got < length) {
    int n = m_input->Read(block.data() + got, length - got);
    if (n <= 0)
      break;
    got += n;
  }
  block[size_t(got)] = 0;
  // The stream is left at its start, not at its end, whatever the position was before the call.
  m_seek->Seek(0, 0);
  if (!Status::IsOK())
    return;
  result.SetStringA(StringA(block.data()));
}

void ScriptStream::ReadBinary(uint32_t length, Var& result) {
  if (!m_input)
    return;
  Status::ClearError();
  // The block is sized by the request, not by what the stream holds. A short read gives a shorter
  // array, with one number from 0 to 255 for each byte.
  std::vector<uint8_t> block(length);
  int got = length ? m_input->Read(block.data(), int(length)) : 0;
  if (!Status::IsOK())
    return;
  Var array;
  (void)array.GetArray();  // an empty array when nothing was read
  for (int i = 0; i < got; ++i)
    array[i].SetInt32(block[size_t(i)]);
  result = array;
}

void ScriptStream::ReadLine(Var& result) {
  if (!m_input)
    return;
  // The mode is looked up once and decides both how characters are read and which string type is
  // returned.
  const bool wide = (m_input->GetInputMode() & StreamTextModeMask) == StreamTextUtf16;
  String line;
  StringA lineA;
  for (;;) {
    char16_t c = 0;
    if (wide) {
      uint8_t two[2];
      // A single byte left over at the end is dropped, since it makes no whole character.
      if (m_input->Read(two, 2) < 2)
        break;
      // Low byte first: 0x41 0x00 gives 0x0041, the letter A.
      c = char16_t(two[0] | (two[1] << 8));
    } else {
      uint8_t one;
      if (m_input->Read(&one, 1) < 1)
        break;
      c = one;
    }
    // The line feed is consumed but not stored. The end of input also ends a line, so an empty
    // text can mean either an empty line or no more data; isEOS tells them apart where the stream
    // can seek.
    if (c == 10)
      break;
    if (wide)
      line += c;
    else
      lineA += char(c);
  }
  if (wide) {
    // Just one carriage return before the end is removed, so "ab\r\n" gives "ab", while one inside
    // the line stays.
    if (line.Length() > 0 && line.GetAt(line.Length() - 1) == 13)
      line.Truncate(line.Length() - 1);
    result.SetStringW(line);
  } else {
    if (lineA.Length() > 0 && lineA.GetChars()[lineA.Length() - 1] == 13)
      lineA = StringA(lineA.GetChars(), lineA.Length() - 1);
    result.SetStringA(lineA);
  }
}

void ScriptStream::IsEOS(Var& result) {
  if (m_seek)
    result.SetBool(m_seek->GetPosition() >= m_seek->GetSize());
}

void ScriptStream::GetLength(Var& result) {
  if (m_seek)
    result.SetUInt32(uint32_t(m_seek->GetSize()));
}

void ScriptStream::GetPosition(Var& result) {
  if (m_seek)
    result.SetUInt32(uint32_t(m_seek->GetPosition()));
}

void ScriptStream::SetPosition(uint32_t position) {
  if (m_seek)
    m_seek->Seek(int(position), 0);
}

ScriptDOUT::ScriptDOUT() { SetOutput(&DebugStream(), nullptr); }
ScriptLOUT::ScriptLOUT() { SetOutput(&LogStream(), nullptr); }
ScriptCOUT::ScriptCOUT() { SetOutput(&ConsoleStream(), nullptr); }

namespace {

// The pointer goes through Object first because a direct cast from void* would be wrong if the two
// addresses differed.
ScriptStream* Self(void* self) { return static_cast<ScriptStream*>(static_cast<Object*>(self)); }

// Null when the argument is absent, and the callers then use 0. The pointer refers into args and
// must not outlive it.
const Var* NamedArg(Var& args, const char16_t* name) {
  return args.IsArray() && args.HasElement(name) ? &args.ElementByNameChecked(name) : nullptr;
}

void GetEOS(void* self, Var& out) { Self(self)->IsEOS(out); }
void GetLengthP(void* self, Var& out) { Self(self)->GetLength(out); }
void GetPositionP(void* self, Var& out) { Self(self)->GetPosition(out); }
void PutPositionP(void* self, const Var& in) { Self(self)->SetPosition(in.GetUInt32()); }
// The values to print are the unnamed arguments; named ones are ignored.
void PrintM(void* self, Var&, Var& further, Var&) { Self(self)->Print(further, false); }
void PrintLineM(void* self, Var&, Var& further, Var&) { Self(self)->Print(further, true); }
void WriteByteM(void* self, Var& named, Var&, Var& result) {
  const Var* b = NamedArg(named, u"byte");
  Self(self)->WriteByte(b ? b->GetInt32() : 0, result);
}
void ReadByteM(void* self, Var&, Var&, Var& result) { Self(self)->ReadByte(result); }
void ReadAllM(void* self, Var&, Var&, Var& result) { Self(self)->ReadAll(result); }
void ReadBinaryM(void* self, Var& named, Var&, Var& result) {
  const Var* length = NamedArg(named, u"length");
  Self(self)->ReadBinary(length ? length->GetUInt32() : 0, result);
}
void ReadLineM(void* self, Var&, Var&, Var& result) { Self(self)->ReadLine(result); }

// Constructor arguments are ignored, and each call makes a new wrapper around the same
// process-wide stream.
Object* DoutCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptDOUT(); }
Object* LoutCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptLOUT(); }
Object* CoutCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptCOUT(); }

}  // namespace

DT_NATIVE_BEGIN(SysScriptStream)
  DT_NATIVE(u"sys-ScriptStream", u"isEOS-~get", GetEOS);
  DT_NATIVE(u"sys-ScriptStream", u"length-~get", GetLengthP);
  DT_NATIVE(u"sys-ScriptStream", u"position-~get", GetPositionP);
  // Position is the one property here that scripts can also set.
  DT_NATIVE(u"sys-ScriptStream", u"position-~put", PutPositionP);
  DT_NATIVE(u"sys-ScriptStream", u"print", PrintM);
  DT_NATIVE(u"sys-ScriptStream", u"printLine", PrintLineM);
  DT_NATIVE(u"sys-ScriptStream", u"writeByte", WriteByteM);
  DT_NATIVE(u"sys-ScriptStream", u"readByte", ReadByteM);
  DT_NATIVE(u"sys-ScriptStream", u"readAll", ReadAllM);
  DT_NATIVE(u"sys-ScriptStream", u"readBinary", ReadBinaryM);
  DT_NATIVE(u"sys-ScriptStream", u"readLine", ReadLineM);
  DT_NATIVE(u"sys-dout", u"~ctor", DoutCtor);
  DT_NATIVE(u"sys-lout", u"~ctor", LoutCtor);
  DT_NATIVE(u"sys-cout", u"~ctor", CoutCtor);
DT_NATIVE_END(SysScriptStream)
