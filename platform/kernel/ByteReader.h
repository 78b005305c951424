// Reading numbers out of bytes that came from outside: files, hives, images,
// wire formats. The one place where byte order is decoded.
//
// ByteReader is bounded: every read names an offset (or reads at the cursor)
// and is checked against the size first. A read that would cross the end
// answers 0, reads nothing, and marks the reader failed; the mark sticks, so
// a decoder reads a whole header and tests Ok() once. Offsets and sizes are
// checked without overflow (offset + width is never computed past the size).
//
// LoadLe16/LoadLe32/LoadLe64 and LoadBe16/LoadBe32 decode bytes the caller
// has already bounded; ByteReader uses them after its check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadLe64(const uint8_t* p) { return uint64_t(LoadLe32(p)) | (uint64_t(LoadLe32(p + 4)) << 32); }
inline uint16_t LoadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

class ByteReader {
public:
  ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

  size_t Size() const { return m_size; }
  size_t Offset() const { return m_offset; }
  size_t Remaining() const { return m_size - m_offset; }
  // False once any read or move went past the end.
  bool Ok() const { return m_ok; }

  // Whether `count` bytes at `offset` lie inside.
  bool Has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
  // The `count` bytes at `offset`, or null (and failed) when they do not lie inside.
  const uint8_t* Span(size_t offset, size_t count) {
    if (Has(offset, count))
      return m_data + offset;
    m_ok = false;
    return nullptr;
  }

  // Reads at an offset; the cursor does not move.
  uint8_t U8At(size_t offset) { return Check(offset, 1) ? m_data[offset] : 0; }
  uint16_t U16At(size_t offset) { return Check(offset, 2) ? LoadLe16(m_data + offset) : 0; }
  uint32_t U32At(size_t offset) { return Check(offset, 4) ? LoadLe32(m_data + offset) : 0; }
  uint64_t U64At(size_t offset) { return Check(offset, 8) ? LoadLe64(m_data + offset) : 0; }
  int16_t I16At(size_t offset) { return int16_t(U16At(offset)); }
  int32_t I32At(size_t offset) { return int32_t(U32At(offset)); }
  uint16_t U16BeAt(size_t offset) { return Check(offset, 2) ? LoadBe16(m_data + offset) : 0; }
  uint32_t U32BeAt(size_t offset) { return Check(offset, 4) ? LoadBe32(m_data + offset) : 0; }

  // Reads at the cursor and moves past what was read (not at all on failure).
  uint8_t ReadU8() { return Check(m_offset, 1) ? m_data[Advance(1)] : 0; }
  uint16_t ReadU16() { return Check(m_offset, 2) ? LoadLe16(m_data + Advance(2)) : 0; }
  uint32_t ReadU32() { return Check(m_offset, 4) ? LoadLe32(m_data + Advance(4)) : 0; }
  uint64_t ReadU64() { return Check(m_offset, 8) ? LoadLe64(m_data + Advance(8)) : 0; }
  int32_t ReadI32() { return int32_t(ReadU32()); }
  bool ReadBytes(void* out, size_t count) {
    const uint8_t* p = Span(m_offset, count);
    if (!p)
      return false;
    std::memcpy(out, p, count);
    m_offset += count;
    return true;
  }

  // Moves the cursor; a place past the end fails and leaves it where it was.
  bool Seek(size_t offset) {
    if (!Check(offset, 0))
      return false;
    m_offset = offset;
    return true;
  }
  bool Skip(size_t count) { return Check(m_offset, count) && Seek(m_offset + count); }

private:
  bool Check(size_t offset, size_t count) {
    if (Has(offset, count))
      return true;
    m_ok = false;
    return false;
  }
  // Moves the cursor over `width` checked bytes; answers where they start.
  size_t Advance(size_t width) {
    size_t at = m_offset;
    m_offset += width;
    return at;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_offset = 0;
  bool m_ok = true;
};

}  // namespace plat
