// UTF-8 and UTF-16: the one conversion every layer uses for text that crosses
// to the system, the display, files, libraries and stores.
//
// Each conversion names what becomes of input that has no exact form on the
// other side (an unpaired surrogate when encoding; a byte that starts no
// well-formed sequence when decoding: a stray continuation byte, an overlong
// form, a surrogate, a value above U+10FFFF or a sequence cut short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class Utf8Bad {
  // Encoding: an unpaired surrogate becomes U+FFFD. Decoding: each byte that
  // starts no well-formed sequence becomes U+FFFD.
  Replace,
  // Decoding only: each byte that starts no well-formed sequence is widened as
  // Latin-1 (0xE9 is U+00E9), so 8-bit text written before it was UTF-8 reads
  // back as it was written. Encoding treats it as Replace.
  Latin1,
  // The conversion fails at the first such input (the answer is false and the
  // output holds what came before it).
  Refuse,
  // An unpaired surrogate is written as its own three bytes and read back as
  // the same unit, so any UTF-16 text round-trips; other bad input fails as
  // with Refuse.
  Keep,
};

// The most bytes one UTF-16 unit can need (a pair of two units needs four).
constexpr size_t kUtf8BytesPerUnit = 3;

// Encodes `count` units into `out`, which has room for `cap` bytes; stops
// before a character that does not fit. Answers the bytes written; `used`
// (when given) receives the units consumed, `ok` false when Refuse met an
// unpaired surrogate.
size_t EncodeUtf8(const char16_t* in, size_t count, char* out, size_t cap, Utf8Bad bad, size_t* used = nullptr,
                  bool* ok = nullptr);

// Decodes `count` bytes into `out`, which must have room for `count` units
// (no input makes more units than bytes). Answers the units written; `ok`
// (when given) false when Refuse or Keep met bad input.
size_t DecodeUtf8(const char* in, size_t count, char16_t* out, Utf8Bad bad, bool* ok = nullptr);

// Whole texts. `unitToByte` (when given) receives, for every unit, the offset
// of the bytes it became, and one more entry: the total.
bool ToUtf8(std::u16string_view in, std::string& out, Utf8Bad bad = Utf8Bad::Replace,
            std::vector<int32_t>* unitToByte = nullptr);
std::string ToUtf8(std::u16string_view in, Utf8Bad bad = Utf8Bad::Replace);
bool FromUtf8(std::string_view in, std::u16string& out, Utf8Bad bad = Utf8Bad::Replace);
std::u16string FromUtf8(std::string_view in, Utf8Bad bad = Utf8Bad::Replace);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const char* in, size_t count);
inline bool IsValidUtf8(std::string_view in) { return IsValidUtf8(in.data(), in.size()); }

}  // namespace plat
