// Buffer: storage rules, the stream parts, and the buffer text form.
#include "values/DT_Buffer.h"

#include <algorithm>

#include <zlib.h>

#include <cstring>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "values/DT_MD5.h"

#define BUFFER_ASSERT(cond, message) \
  do { \
    if (!(cond)) [[unlikely]] \
      AssertFailed(u"" message, u"" #cond, u"DT_Buffer", __LINE__); \
  } while (0)

namespace {

// Largest buffer the stream and text-form paths will grow to.
constexpr int64_t kMaxBufferSize = int64_t(1) << 30;

// The six characters appended to the encoded text before digesting it; every
// writer and reader of the text form uses the same ones.
constexpr char kDigestConstant[] = "mRvB9x";
constexpr char kPrefix[] = "~mrv1.0:";
constexpr int kPrefixLength = 8;
constexpr int kDigestDigits = 32;

// zlib's worst expansion ratio for deflated data is a little over 1032:1; a
// stored size beyond that cannot be the size of the compressed data given.
constexpr int64_t kMaxInflateRatio = 1040;

inline char UuChar(uint32_t v) { return v ? char(32 + v) : '`'; }
inline uint32_t UuValue(char c) { return c == '`' ? 0 : uint32_t(uint8_t(c) - 32) & 63; }

}  // namespace

// --- Storage -------------------------------------------------------------------

Buffer::Buffer(int32_t capacity) {
  BUFFER_ASSERT(capacity >= 0, "Buffer capacity must not be negative");
  SetOutputMode(StreamNetworkOrder | StreamTextUtf16);
  SetInputMode(StreamNetworkOrder | StreamTextUtf16);
  if (capacity > 0) {
    m_data = static_cast<uint8_t*>(MemAlloc(size_t(capacity), __FILE__, __LINE__));
    m_BufSize = capacity;
  }
}

Buffer* Buffer::CopyFrom(const Buffer& other) {
  Buffer* b = DT_NEW Buffer(other.m_UsedSize);
  if (other.m_UsedSize)
    memcpy(b->m_data, other.m_data, size_t(other.m_UsedSize));
  b->m_UsedSize = other.m_UsedSize;
  return b;
}

Buffer::~Buffer() { FreeData(); }

void Buffer::FreeData() {
  if (m_BufSize != -1)
    MemFree(m_data);
  m_data = nullptr;
  m_BufSize = 0;
  m_UsedSize = 0;
  m_position = 0;
}

void Buffer::Associate(void* memory, int32_t usedSize) {
  FreeData();
  m_data = static_cast<uint8_t*>(memory);
  m_BufSize = -1;
  m_UsedSize = usedSize;
  m_position = 0;
}

void Buffer::Resize(int32_t size, bool keepContent) {
  BUFFER_ASSERT(size > 0, "Buffer size must be positive");
  BUFFER_ASSERT(m_BufSize != -1, "Buffer is fixed and cannot be resized, see Buffer::Associate");
  if (size > m_BufSize) {
    auto* block = static_cast<uint8_t*>(MemAlloc(size_t(size), __FILE__, __LINE__));
    if (keepContent && m_UsedSize)
      memcpy(block, m_data, size_t(m_UsedSize));
    MemFree(m_data);
    m_data = block;
    m_BufSize = size;
  }
  if (!keepContent)
    m_UsedSize = 0;
}

void Buffer::WriteAt(int32_t index, const void* bytes, int32_t count) {
  BUFFER_ASSERT(index >= 0 && count >= 0, "Buffer write outside the buffer");
  int64_t end = int64_t(index) + count;
  if (m_BufSize == -1)
    BUFFER_ASSERT(end <= m_UsedSize, "Buffer is fixed and cannot be grown, see Buffer::Associate");
  else
    BUFFER_ASSERT(m_BufSize >= end, "m_BufSize >= (count + idx)");
  // A write beyond the used bytes leaves no stale heap bytes in the gap.
  if (index > m_UsedSize && m_BufSize != -1)
    memset(m_data + m_UsedSize, 0, size_t(index - m_UsedSize));
  if (count)
    memmove(m_data + index, bytes, size_t(count));
  if (end > m_UsedSize)
    m_UsedSize = int32_t(end);
}

bool Buffer::Write(int32_t index, const void* bytes, int32_t count) {
  BUFFER_ASSERT(index >= 0 && count >= 0, "Buffer write outside the buffer");
  int64_t end = int64_t(index) + count;
  int64_t capacity = m_BufSize == -1 ? m_UsedSize : m_BufSize;
  if (end > capacity) {
    BUFFER_ASSERT(m_BufSize != -1, "Buffer is fixed and cannot be grown, see Buffer::Associate");
    if (end * 2 > kMaxBufferSize) {
      DT_SET_ERROR(DT_ERR_INVALID_ARG);
      return false;
    }
    Resize(int32_t(end * 2), index > 0);
  }
  WriteAt(index, bytes, count);
  return true;
}

void Buffer::SetUsedSize(int32_t size) {
  BUFFER_ASSERT(size >= 0 && (size <= m_BufSize || (m_BufSize == -1 && size <= m_UsedSize)),
                "size <= m_BufSize || (m_BufSize == -1 && size <= m_UsedSize)");
  m_UsedSize = size;
  if (m_position > size)
    m_position = size;
}

// --- Stream parts -----------------------------------------------------------------

int Buffer::Write(const void* data, int bytes) {
  if (bytes <= 0)
    return 0;
  Status::ClearError();
  if (m_position < 0 || !Write(m_position, data, bytes))
    return 0;
  m_position += bytes;
  return bytes;
}

int Buffer::Read(void* data, int bytes) {
  Status::ClearError();
  if (bytes <= 0 || m_position < 0 || m_position >= m_UsedSize)
    return 0;
  int available = m_UsedSize - m_position;
  int n = bytes < available ? bytes : available;
  memcpy(data, m_data + m_position, size_t(n));
  m_position += n;
  return n;
}

int Buffer::Seek(int offset, int origin) {
  switch (origin) {
    case SeekFromStart:
      m_position = offset;
      break;
    case SeekFromEnd:
      m_position = m_UsedSize - offset;
      break;
    case SeekFromCurrent:
      m_position += offset;
      break;
    default:
      break;
  }
  return m_position;
}

bool Buffer::ReadFrom(InputStream& in) {
  FreeData();
  uint8_t raw[4];
  if (in.Read(raw, 4) != 4) {
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return false;
  }
  uint32_t count = in.InputIsNative() ? (uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 |
                                         uint32_t(raw[3]) << 24)
                                      : (uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 |
                                         uint32_t(raw[3]));
  if (count > uint32_t(kMaxBufferSize)) {
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return false;
  }
  // Grow with what actually arrives, so that an announced count larger than
  // the stream never reserves memory for bytes that do not exist.
  int32_t total = int32_t(count), have = 0;
  while (have < total) {
    int32_t chunk = total - have < 65536 ? total - have : 65536;
    if (have + chunk > m_BufSize) {
      int64_t doubled = int64_t(m_BufSize) * 2;
      int64_t size = doubled < have + chunk ? have + chunk : (doubled < total ? doubled : total);
      Resize(int32_t(size), true);
    }
    int n = in.Read(m_data + have, chunk);
    if (n != chunk) {
      FreeData();
      DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
      return false;
    }
    have += n;
    m_UsedSize = have;
  }
  return true;
}

bool Buffer::WriteTo(OutputStream& out) const {
  out.WriteInt32(m_UsedSize);
  if (!m_UsedSize)
    return true;
  return out.Write(m_data, m_UsedSize) == m_UsedSize;
}

void ArmourDigest(const char* encoded, int32_t length, char hex[33]) {
  MD5 md5;
  md5.Update(encoded, size_t(length));
  md5.Update(kDigestConstant, 6);
  md5.GetHexDigest(hex);
}

// --- Uuencoding ----------------------------------------------------------------------

void UuEncode(const uint8_t* data, int32_t size, StringA& out) {
  out.Empty();
  int32_t lines = (size + 44) / 45;
  bool closing = size % 45 == 0;  // also for empty data: one zero-length line
  int64_t length = lines + 4 * int64_t((size + 2) / 3) + (closing ? 1 : 0);
  char* text = static_cast<char*>(MemAlloc(size_t(length) + 1, __FILE__, __LINE__));
  char* p = text;
  for (int32_t at = 0; at < size; at += 45) {
    int32_t n = size - at < 45 ? size - at : 45;
    *p++ = char(32 + n);
    for (int32_t i = 0; i < n; i += 3) {
      uint32_t b0 = data[at + i];
      uint32_t b1 = i + 1 < n ? data[at + i + 1] : 0;
      uint32_t b2 = i + 2 < n ? data[at + i + 2] : 0;
      uint32_t bits = b0 << 16 | b1 << 8 | b2;
      *p++ = UuChar(bits >> 18 & 63);
      *p++ = UuChar(bits >> 12 & 63);
      *p++ = UuChar(bits >> 6 & 63);
      *p++ = UuChar(bits & 63);
    }
  }
  if (closing)
    *p++ = '`';
  *p = 0;
  out.Assign(text, int(p - text));
  MemFree(text);
}

bool UuDecode(const char* text, int32_t length, Buffer& out) {
  // Every 4 characters give at most 3 bytes: an upper bound for the output.
  int64_t bound = int64_t(length) / 4 * 3 + 3;
  out.FreeData();
  if (bound > kMaxBufferSize)
    return false;
  out.Resize(int32_t(bound), false);
  uint8_t* dst = out.GetData();
  int32_t at = 0, size = 0;
  for (;;) {
    if (at >= length)
      return false;
    uint32_t n = UuValue(text[at++]);
    if (n > 45)
      return false;
    int32_t groups = int32_t(n + 2) / 3;
    if (int64_t(at) + int64_t(groups) * 4 > length)
      return false;
    uint8_t line[45 + 2];
    for (int32_t g = 0; g < groups; ++g) {
      uint32_t bits = UuValue(text[at]) << 18 | UuValue(text[at + 1]) << 12 | UuValue(text[at + 2]) << 6 |
                      UuValue(text[at + 3]);
      at += 4;
      line[3 * g] = uint8_t(bits >> 16);
      line[3 * g + 1] = uint8_t(bits >> 8);
      line[3 * g + 2] = uint8_t(bits);
    }
    memcpy(dst + size, line, n);
    size += int32_t(n);
    if (n < 45)
      break;
  }
  out.SetUsedSize(size);
  return true;
}

// --- The text form ----------------------------------------------------------------------

void Buffer::ToArmouredText(StringA& out) const {
  Status::ClearError();
  int32_t used = m_UsedSize;
  // The used size plus a thousandth plus 16 bytes is what the one-call
  // compressor has always been given; compressBound is used when larger so
  // that incompressible data never fails.
  uLong room = uLong(used) + uLong((used + 500) / 1000) + 16;
  if (compressBound(uLong(used)) > room)
    room = compressBound(uLong(used));
  auto* work = static_cast<uint8_t*>(MemAlloc(size_t(room) + 4, __FILE__, __LINE__));
  work[0] = uint8_t(uint32_t(used) >> 24);
  work[1] = uint8_t(uint32_t(used) >> 16);
  work[2] = uint8_t(uint32_t(used) >> 8);
  work[3] = uint8_t(used);
  uLongf compressed = room;
  static const uint8_t kNothing = 0;
  if (compress(work + 4, &compressed, used ? m_data : &kNothing, uLong(used)) != Z_OK) {
    MemFree(work);
    DT_SET_ERROR(DT_ERR_COMPRESS);
    return;
  }
  StringA encoded;
  UuEncode(work, int32_t(compressed + 4), encoded);
  MemFree(work);
  char hex[33];
  ArmourDigest(encoded.GetChars(), encoded.Length(), hex);
  StringA result(kPrefix);
  result += hex;
  result += encoded;
  out = result;
}

void Buffer::FromArmouredText(const StringA& text, int64_t maxSize, const char16_t* what) {
  FromArmouredText(text.GetChars(), text.Length(), maxSize, what);
}

namespace {

// The size the encoded body declares (its first 4 decoded bytes, in the
// first line's first two groups); false when the body is too short for it.
bool DeclaredSize(const char* encoded, int32_t length, uint32_t* size) {
  if (length < 9 || UuValue(encoded[0]) < 4)
    return false;
  const uint32_t a = UuValue(encoded[1]) << 18 | UuValue(encoded[2]) << 12 | UuValue(encoded[3]) << 6 |
                     UuValue(encoded[4]);
  const uint32_t b = UuValue(encoded[5]) << 18 | UuValue(encoded[6]) << 12 | UuValue(encoded[7]) << 6 |
                     UuValue(encoded[8]);
  *size = (a << 8) | (b >> 16);
  return true;
}

// The longest encoded body data of at most `size` bytes gives: the 4-byte
// size and zlib's worst case, uuencoded (a length character per 45 bytes,
// 4 characters per 3, and a closing line).
int64_t LongestEncoding(int64_t size) {
  const int64_t raw = 4 + int64_t(compressBound(uLong(size)));
  return (raw + 44) / 45 + 4 * ((raw + 2) / 3) + 1;
}

}  // namespace

void Buffer::FromArmouredText(const char* text, int32_t length, int64_t maxSize, const char16_t* what) {
  Status::ClearError();
  FreeData();
  if (!text || length <= 0)
    return;
  if (length < kPrefixLength + kDigestDigits || memcmp(text, kPrefix, kPrefixLength) != 0) {
    DT_SET_ERROR(DT_ERR_NOT_BUFF);
    return;
  }
  const char* stored = text + kPrefixLength;
  const char* encoded = stored + kDigestDigits;
  int32_t encodedLength = length - kPrefixLength - kDigestDigits;
  maxSize = std::min(maxSize, kMaxBufferSize);
  // The reader's format bounds what it takes: a declared size past it is
  // refused before any work, and so is a text longer than such data gives.
  uint32_t declared = 0;
  if (DeclaredSize(encoded, encodedLength, &declared) && int64_t(declared) > maxSize) {
    DT_SET_ERROR(DT_ERR_BUFF_TOO_BIG, {u"len", double(declared)}, {u"what", what}, {u"max", double(maxSize)});
    return;
  }
  if (encodedLength > LongestEncoding(maxSize)) {
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return;
  }
  char hex[33];
  ArmourDigest(encoded, encodedLength, hex);
  for (int i = 0; i < kDigestDigits; ++i) {
    char c = stored[i];
    if (c >= 'A' && c <= 'F')
      c = char(c + 32);
    if (c != hex[i]) {
      DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
      return;
    }
  }
  Ref<Buffer> work = DT_NEW Buffer(0);
  if (!UuDecode(encoded, encodedLength, *work) || work->GetUsedSize() < 4) {
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return;
  }
  const uint8_t* w = work->GetData();
  uint32_t size = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | uint32_t(w[3]);
  int64_t compressedLength = work->GetUsedSize() - 4;
  if (int64_t(size) > maxSize || int64_t(size) > compressedLength * kMaxInflateRatio + 64) {
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return;
  }
  if (size == 0) {
    // The data must still be a valid empty stream.
    uint8_t none;
    uLongf outLength = 0;
    int rc = uncompress(&none, &outLength, w + 4, uLong(compressedLength));
    if (rc != Z_OK)
      DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return;
  }
  Resize(int32_t(size), false);
  uLongf outLength = size;
  int rc = uncompress(m_data, &outLength, w + 4, uLong(compressedLength));
  if (rc != Z_OK || outLength != size) {
    FreeData();
    DT_SET_ERROR(DT_ERR_BUFF_CORRUPT);
    return;
  }
  m_UsedSize = int32_t(size);
}
