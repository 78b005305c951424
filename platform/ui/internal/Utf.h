// UTF-8 and UTF-16 conversion for text that crosses to the display and the
// system (titles, clipboard, message boxes). Invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace plat::ui {

std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

}  // namespace plat::ui
