// A bounded reader of XPM images as completion lists show them: the text
// of an XPM file (its C array form or just the quoted strings), read as
// the quoted strings in order: "width height colours chars-per-pixel", the
// colour lines ("<chars> c #RRGGBB", "None" for transparent, a few names),
// then one string per row. Every count and length is checked before use.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Bitmap.h"

namespace plat::codeedit {

constexpr int32_t MaxXpmSide = 256;
constexpr int32_t MaxXpmColours = 1024;

// The image (with alpha), or null with the reason in *error.
std::shared_ptr<Bitmap> ReadXpm(std::string_view text, std::string* error);

}  // namespace plat::codeedit
