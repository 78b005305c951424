// The control's UTF-8 stepping over the characters of its byte text, and
// the widening of runs of it to the UTF-16 that the drawing layer measures
// and draws (whole texts through platform/kernel/Utf8.h). A byte that does not begin a well-formed sequence
// counts as one character of its own (shown as U+FFFD), so no byte of the
// text is ever skipped or read twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::codeedit {

// Bytes of the character that starts at i (1 for a stray byte), 0 at the end.
size_t CharLength(std::string_view s, size_t i);
// The code point that starts at i (U+FFFD for a stray byte).
uint32_t CodePointAt(std::string_view s, size_t i);
// The start of the character before pos (pos itself at 0).
size_t PrevCharStart(std::string_view s, size_t pos);
// The start of the character holding pos, or pos when it starts one.
size_t CharStartAt(std::string_view s, size_t pos);
void AppendUtf8(std::string& out, uint32_t cp);

// The run as UTF-16. unitOfByte, when given, receives for every byte offset
// 0..size (inclusive) the UTF-16 offset of the character it belongs to.
std::u16string Widen(std::string_view run, std::vector<uint32_t>* unitOfByte = nullptr);
std::string Narrow(std::u16string_view text);

}  // namespace plat::codeedit
