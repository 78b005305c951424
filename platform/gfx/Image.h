// Images: decoding picture files (BMP including RLE, GIF, JPEG, PNG, ICO)
// into 32-bit bitmaps, building bitmaps from device-independent bitmap
// records, drawing them, and saving bitmaps as PNG, BMP or JPEG.
//
// Every decoder reads the image's size before it decodes and refuses images
// larger than MaxBitmapSide per side or MaxBitmapPixels in all, so a hostile
// file cannot exhaust memory. Damaged files fail with LastGfxError set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Bitmap.h"

namespace plat {

enum class ImageFormat : uint8_t { Unknown, Bmp, Gif, Jpeg, Png, Ico };

// The format recognised from the first bytes of the data.
ImageFormat SniffImageFormat(const void* data, size_t size);

// For icons, the entry whose size is nearest wantW x wantH is decoded (the
// first of equally near ones); a wanted side of 0 or less does not count.
// Bitmaps with alpha come out with HasAlpha() true.
std::shared_ptr<Bitmap> LoadImageFile(const std::string& path, int32_t wantW = -1, int32_t wantH = -1);
std::shared_ptr<Bitmap> LoadImageData(const void* data, size_t size, int32_t wantW = -1, int32_t wantH = -1);

// The pixel size of an image file without decoding it; false when it is not
// a readable image.
bool ImageFileSize(const std::string& path, Size& size);

// A bitmap from a device-independent bitmap record: a 40-byte (or longer)
// info header, the colour table, then the pixel rows (1, 4, 8, 16, 24 or 32
// bits per pixel; bottom-up or top-down; RLE4 and RLE8). bitsSize bounds the
// pixel bytes read.
std::shared_ptr<Bitmap> BitmapFromDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize);
// An icon image as stored in an .ico file (info header with doubled height,
// colour table, colour rows, then the 1-bit mask rows) to a bitmap with alpha.
std::shared_ptr<Bitmap> BitmapFromIconImage(const void* data, size_t size);

enum class SaveFormat : uint8_t { Png, Bmp, Jpeg };
// Writes to a temporary file beside path and renames it into place.
// quality (1-100) is used by JPEG only.
bool SaveBitmap(const Bitmap& bmp, const std::string& path, SaveFormat format, int quality = 90);

class DC;

// Draws the bitmap into dst, stretched to its size.
bool DrawImageStretched(DC& dc, const Bitmap& bmp, const Rect& dst);
// Repeats the bitmap from dst's top left corner until dst is covered.
bool DrawImageTiled(DC& dc, const Bitmap& bmp, const Rect& dst);
// Draws the bitmap at (x, y) in the disabled look: its dark pixels become an
// embossed shadow (highlight offset by one pixel, then shadow), light pixels
// and transparent ones disappear.
bool DrawImageDisabled(DC& dc, const Bitmap& bmp, int32_t x, int32_t y);
// Draws the bitmap at (x, y) at its own size with the pixels of the key
// colour left out (the background of an overlay picture shows through).
bool DrawImageKeyed(DC& dc, const Bitmap& bmp, int32_t x, int32_t y, Color key);

}  // namespace plat
