// The three stream interfaces: every byte stream of the system (buffers,
// files, sockets, the standard output streams) is written, read and positioned
// through them.
//
// A class that is a stream derives from the interfaces it implements. The
// output and input parts each carry a mode word:
//   bits 0-1  byte order of 2- and 4-byte integers: 0 network order (big
//             endian), any other value native order;
//   bits 2-3  text mode of the string writers and of line reading: 0 8-bit
//             text (UTF-8 when it leaves the process), any other value UTF-16
//             little-endian.
// The interface constructors set native order and 8-bit text; each stream
// class chooses its own (a buffer uses network order and UTF-16).
// Floating-point values are always written in machine order.
#pragma once

#include <cstdarg>
#include <cstdint>

enum StreamMode : uint32_t {
  StreamByteOrderMask = 0x3,
  StreamNetworkOrder = 0x0,
  StreamNativeOrder = 0x1,
  StreamTextModeMask = 0xC,
  StreamText8Bit = 0x0,
  StreamTextUtf16 = 0x4,
};

class OutputStream {
public:
  OutputStream() = default;
  virtual ~OutputStream() = default;

  // Writes bytes; answers how many were written.
  virtual int Write(const void* data, int bytes) = 0;
  virtual bool CanWrite() { return true; }

  // Writes the text (length -1 = up to its terminator) and CR LF: the text as
  // 8-bit text or UTF-16 by the text mode, the line end as two bytes or two
  // UTF-16 units. Answers twice the text's length.
  virtual int PrintLine(const char16_t* text, int length = -1);

  // Typed writers: each returns the stream itself.
  virtual OutputStream& Write16Bytes(const void* value);
  virtual OutputStream& WriteUInt32(const uint32_t& value);
  virtual OutputStream& WriteInt32(const int32_t& value);
  virtual OutputStream& WriteUInt16(const uint16_t& value);
  virtual OutputStream& WriteInt16(const int16_t& value);
  virtual OutputStream& WriteBool(const bool& value);
  virtual OutputStream& WriteUInt8(const uint8_t& value);
  virtual OutputStream& WriteInt8(const int8_t& value);
  virtual OutputStream& WriteDouble(const double& value);
  virtual OutputStream& WriteFloat(const float& value);

  // The text without a line end, by the text mode. Answers the bytes written.
  virtual int WriteString(const char16_t* text);

  // Hooks around every write made by the operations above, and around lines.
  virtual void BeforeWrite(const void* data, int bytes) {}
  virtual void AfterWrite(const void* data, int bytes) {}
  virtual void BeforeLine(const char16_t* text, int bytes) {}
  virtual void AfterLine(const char16_t* text, int bytes) {}

  // Writes count characters of text: unchanged in UTF-16 mode, as 8-bit text
  // otherwise. Answers the bytes written. Every unit counts, zeros included.
  virtual int Print(const char16_t* text, int count);
  // Writes the characters of a zero-terminated text as UTF-16 bytes whatever
  // the text mode.
  int WriteUtf16(const char16_t* text);
  // Formats (String::Format rules, at most 2000 characters) and writes with
  // WriteString, or with PrintLine.
  int PrintF(const char16_t* format, ...);
  int PrintLineF(const char16_t* format, ...);

  uint32_t GetOutputMode() const { return m_outMode; }
  void SetOutputMode(uint32_t mode) { m_outMode = mode; }
  bool OutputIsNative() const { return (m_outMode & StreamByteOrderMask) != 0; }
  bool OutputIsUtf16() const { return (m_outMode & StreamTextModeMask) != 0; }

protected:
  // Write with the before- and after-write hooks.
  int HookedWrite(const void* data, int bytes);

private:
  uint32_t m_outMode = StreamNativeOrder | StreamText8Bit;
};

class InputStream {
public:
  InputStream() = default;
  virtual ~InputStream() = default;

  // Reads up to bytes; answers how many were read (0 at the end).
  virtual int Read(void* data, int bytes) = 0;
  virtual bool CanRead() { return true; }

  // Typed readers: each returns the stream itself. A value that arrives in
  // parts is gathered; a stream that ends first leaves the destination
  // unchanged.
  virtual InputStream& ReadUInt32(uint32_t& value);
  virtual InputStream& ReadInt32(int32_t& value);
  virtual InputStream& ReadUInt16(uint16_t& value);
  virtual InputStream& ReadInt16(int16_t& value);
  virtual InputStream& ReadBool(bool& value);
  virtual InputStream& ReadDouble(double& value);
  virtual InputStream& ReadFloat(float& value);
  virtual InputStream& ReadUInt8(uint8_t& value);
  virtual InputStream& ReadInt8(int8_t& value);

  uint32_t GetInputMode() const { return m_inMode; }
  void SetInputMode(uint32_t mode) { m_inMode = mode; }
  bool InputIsNative() const { return (m_inMode & StreamByteOrderMask) != 0; }
  bool InputIsUtf16() const { return (m_inMode & StreamTextModeMask) != 0; }

private:
  uint32_t m_inMode = StreamNativeOrder | StreamText8Bit;
};

enum SeekOrigin : int {
  SeekFromStart = 0,
  SeekFromEnd = 1,      // the new position is size minus offset (file streams of the C library add it)
  SeekFromCurrent = 2,
};

class SeekStream {
public:
  SeekStream() = default;
  virtual ~SeekStream() = default;

  virtual int GetPosition() = 0;
  // Answers the new position.
  virtual int Seek(int offset, int origin) = 0;
  // Remembers the position, seeks to offset 0 from the end, takes that as the
  // size and seeks back.
  virtual int GetSize();
};
