// The number attributes of a device emulator skin: "ScreenRect" (left, top,
// right, bottom) and "Scan1Origin".."Scan3Origin" (x, y), decimal integers
// separated by commas. They come from skin documents, so they are read
// bounded: a missing or empty part reads 0, a number stops at its first
// character that is no digit, and every value is held within
// +-kSkinCoordinateLimit (no picture is larger). A rectangle whose right or
// bottom lies before its left or top is made empty at its left and top.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "platform/gfx/Geometry.h"

constexpr int32_t kSkinCoordinateLimit = 1 << 20;

// Reads up to `count` comma-separated integers into out[0..count).
void ReadSkinNumbers(const String& text, int32_t* out, int32_t count);
plat::Rect ReadSkinRect(const String& text);
plat::Point ReadSkinPoint(const String& text);
