// Buffer: the runtime's growable block of bytes, which is also an input,
// output and seekable stream (network byte order for typed integers, UTF-16
// for printed text). Most serialised data of the system is built in and read
// from a Buffer.
//
// A buffer either owns its memory (from the runtime heap) or is laid over
// memory it does not own with Associate; such a fixed buffer cannot grow.
//
// Invariants:
//  - m_BufSize is the capacity of owned memory, or -1 for attached memory.
//  - 0 <= m_UsedSize <= capacity for owned memory.
//  - The position is not checked against the used size; reads copy only what
//    lies between the position and the used size.
//
// The buffer text form ("~mrv1.0:", a 32-digit digest and uuencoded zlib
// data) turns the bytes into printable 8-bit text that is checked when read.
#pragma once

#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_Stream.h"
#include "core/DT_String.h"

class Buffer : public Object, public OutputStream, public InputStream, public SeekStream {
  DT_OBJECT(Buffer, Object)

public:
  // Capacity 0 allocates nothing; a negative capacity is a programming error.
  explicit Buffer(int32_t capacity = 0);
  // A new owned buffer holding a copy of the other buffer's used bytes.
  static Buffer* CopyFrom(const Buffer& other);
  ~Buffer() override;

  uint8_t* GetData() const { return m_data; }
  int32_t GetBufSize() const { return m_BufSize; }
  int32_t GetUsedSize() const { return m_UsedSize; }
  bool IsFixed() const { return m_BufSize == -1; }

  // Frees owned memory (attached memory is only let go); everything becomes 0.
  void FreeData();
  // Attaches memory the buffer does not own: capacity -1, used size as given.
  void Associate(void* memory, int32_t usedSize);
  // Grows to size when larger than the capacity, copying the old bytes when
  // keepContent; without keepContent the used size becomes 0.
  void Resize(int32_t size, bool keepContent);
  // Copies without growing; the capacity must cover index + count.
  void WriteAt(int32_t index, const void* bytes, int32_t count);
  // Copies, growing to twice the needed end when the capacity is too small.
  // False (status DT_ERR_INVALID_ARG) when the end would exceed 1 GiB.
  bool Write(int32_t index, const void* bytes, int32_t count);
  void SetUsedSize(int32_t size);

  // Stream parts.
  int Write(const void* data, int bytes) override;
  int Read(void* data, int bytes) override;
  int GetPosition() override { return m_position; }
  int Tell() { return m_position; }
  int Seek(int offset, int origin) override;

  // Replaces the content with a 32-bit byte count followed by that many bytes.
  // A negative count, or fewer bytes than announced, records
  // DT_ERR_BUFF_CORRUPT and leaves the buffer empty.
  bool ReadFrom(InputStream& in);
  // Writes the used size with the typed writer, then the used bytes.
  bool WriteTo(OutputStream& out) const;

  // The text form. Errors: DT_ERR_COMPRESS; DT_ERR_NOT_BUFF (no prefix or too
  // short); DT_ERR_BUFF_CORRUPT (digest, encoding or compressed data wrong);
  // DT_ERR_BUFF_TOO_BIG (the text declares more than `maxSize` bytes, the
  // most the reader's format holds, `what` naming it). A text that declares
  // too much, or is longer than the most its format holds can encode to, is
  // refused before anything is decoded or allocated. After a reading error
  // the buffer is empty.
  static constexpr int64_t kMaxArmouredSize = int64_t(1) << 30;
  void ToArmouredText(StringA& out) const;
  void FromArmouredText(const StringA& text, int64_t maxSize = kMaxArmouredSize, const char16_t* what = u"buffer");
  void FromArmouredText(const char* text, int32_t length, int64_t maxSize = kMaxArmouredSize,
                        const char16_t* what = u"buffer");

private:
  uint8_t* m_data = nullptr;
  int32_t m_BufSize = 0;
  int32_t m_UsedSize = 0;
  int32_t m_position = 0;
};

// Uuencoding as the text form uses it: lines of up to 45 bytes, no line
// breaks, a backquote for the value 0, and a closing zero-length line when the
// data fills its last line exactly.
void UuEncode(const uint8_t* data, int32_t size, StringA& out);
// The digest the text form stores for an encoded body: 32 lower-case digits.
void ArmourDigest(const char* encoded, int32_t length, char hex[33]);
// Decodes into out (resized as needed); false when the text ends inside a
// line or a line is longer than 45 bytes.
bool UuDecode(const char* text, int32_t length, Buffer& out);
