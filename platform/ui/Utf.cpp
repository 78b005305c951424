/*
 * Converts between UTF-8 and UTF-16 for the window code, replacing malformed input rather than
 * refusing it.
 */
#include "platform/ui/internal/Utf.h"

#include "platform/kernel/Utf8.h"

namespace plat::ui {

std::string ToUtf8(std::u16string_view s) { return plat::ToUtf8(s, Utf8Bad::Replace); }

std::u16string FromUtf8(std::string_view s) { return plat::FromUtf8(s, Utf8Bad::Replace); }

}  // namespace plat::ui
