// Reading the parser's attribute values: each value's length and, in the
// same pass, its units as bytes while they fit Latin-1.
//
// The parser hands an element's values over as terminated UTF-16 texts
// without their lengths. A packed attribute block (AttributeSet_XML) keeps
// them as bytes when every unit fits one, so the builder reads each value
// once, finding its end and narrowing it at the same time, and the block
// copies the narrowed values in one go.
#pragma once

#include <cstddef>
#include <cstdint>

// The values of one element's attributes as bytes, back to back, in the
// order they were scanned. `fits` is cleared when a value did not fit in
// `bytes` (the caller then gives the values as units); `wide` is set when a
// unit lies beyond Latin-1 (the bytes are then of no use).
struct NarrowValues {
  static constexpr size_t kBytes = 4096;
  uint8_t bytes[kBytes];
  size_t used = 0;
  bool fits = true;
  bool wide = false;
  void Clear() { used = 0, fits = true, wide = false; }
};

// Reads a terminated value: answers its length in units and appends its
// units to `out` as bytes. The read never passes the page the terminator
// lies in (see the source).
uint32_t ScanValue(const char16_t* value, NarrowValues& out);

// A text of at most kMaxUnits units, kept with its terminator and padded
// with zeros, for IsShortText.
struct ShortText {
  static constexpr size_t kMaxUnits = 7;
  char16_t units[kMaxUnits + 1] = {};
  uint32_t length = 0;
  // False, and nothing kept, for a longer text.
  bool Keep(const char16_t* text, size_t count);
};

// Whether the terminated text is exactly `known`, read as ScanValue reads.
bool IsShortText(const char16_t* text, const ShortText& known);
