// The stored form of a signature: a little-endian byte record of the signing
// area, the pen and baseline in use and the stroke entries, carried in the
// buffer text form ("~mrv1.0:...") so that it fits a text column.
//
//   header (12 bytes): u16 version (1), u16 width, u16 height, u8 pen,
//                      u8 baseline percent (255 = none), u16 reserved (0),
//                      u16 entry count
//   records until the count is used up, each a type byte and its payload:
//     1 start (u16 x, u16 y)        2 end        5 marker
//     3 run of n points  (u16 n, n x (u16 x, u16 y))
//     4 run of n offsets (u16 n, n x (i8 dx, i8 dy))
//
// The reader is all or nothing: a stream is decoded into a fresh Signature
// and handed over only when every count, run and length agrees with the
// decoded bytes, so a damaged stored value never replaces a signature with
// part of one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_String.h"

enum SignatureEntryType : uint32_t {
  SigStrokeStart = 1,  // (x, y) starts a stroke
  SigStrokeEnd = 2,    // ends it (0, 0)
  SigPoint = 3,        // continues to the point (x, y)
  SigOffset = 4,       // continues by (dx, dy) from the previous point
  SigMarker = 5,       // no meaning for drawing
};

struct SignatureEntry {
  uint32_t type;
  int16_t x;
  int16_t y;
  bool operator==(const SignatureEntry& o) const { return type == o.type && x == o.x && y == o.y; }
};

// The entry count is 16 bits wide: capture stops taking points here.
constexpr size_t kSignatureMaxEntries = 65535;
// The longest record: the 12-byte header and at most 7 bytes an entry (a
// run of one point: type, count, x, y). The text reader takes no more.
constexpr size_t kSignatureMaxBytes = 12 + 7 * kSignatureMaxEntries;
// A baseline byte of this value stores "no baseline".
constexpr uint8_t kSignatureNoBaseline = 255;
// Offsets at or beyond this distance are stored as absolute points.
constexpr int kSignatureOffsetLimit = 128;

// What a stream carries. `baseline` is the percentage, or -1 for none.
struct Signature {
  std::vector<SignatureEntry> entries;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t penThickness = 1;
  int32_t baseline = -1;
};

// The raw record (no text form). At most kSignatureMaxEntries entries (a
// caller's limit, asserted). Pen and baseline keep their low byte; a
// baseline of -1 writes 255.
void EncodeSignatureBytes(const Signature& sig, std::vector<uint8_t>& out);
// Decodes a raw record into `out`; false with DT_ERR_SIG_INVALID (and `out`
// untouched) for a wrong version, an unknown type byte, a run longer than
// the entries left, or bytes that end before the header or the count.
[[nodiscard]] bool DecodeSignatureBytes(const uint8_t* data, size_t size, Signature& out);

// The value of a signature pad: the empty text without entries, else the
// record in the buffer text form. False with the encoder's error.
[[nodiscard]] bool WriteSignatureText(const Signature& sig, StringA& out);
// Reads a non-empty value. False with the text form's error (DT_ERR_NOT_BUFF,
// DT_ERR_BUFF_CORRUPT, DT_ERR_BUFF_TOO_BIG past kSignatureMaxBytes, found
// before anything is decoded) or DT_ERR_SIG_INVALID; `out` is replaced only
// on success.
[[nodiscard]] bool ReadSignatureText(const StringA& text, Signature& out);
