// Saving bitmaps as PNG, JPEG (through gdk-pixbuf) or BMP (written here),
// always replacing the target whole (platform/kernel/ReplaceFile.h).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/kernel/ReplaceFile.h"

namespace plat {

namespace {

// Encodes a bitmap into a byte buffer in memory and only then hands it to WriteFileReplacing, so a
// failed encoding returns before the target is touched. SaveBitmap picks the encoder: BMP is laid
// out byte by byte, low byte first, while PNG and JPEG go through a GdkPixbuf. Both encoders pass
// each pixel through Channels to get plain colour values.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Un-premultiplied R, G, B (and A) of a pixel.
void Channels(Pixel p, bool alpha, uint8_t out[4]) {
  uint32_t a = alpha ? p >> 24 : 255;
  // Rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. Zero alpha yields 0
  // rather than a division by zero, and the cap holds a colour larger than its alpha at 255.
  auto un = [a](uint32_t c) { return uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  out[0] = un((p >> 16) & 0xFF);
  out[1] = un((p >> 8) & 0xFF);
  out[2] = un(p & 0xFF);
  out[3] = uint8_t(a);
}

// 24-bit bottom-up rows for opaque bitmaps, 32-bit with alpha otherwise.
void EncodeBmp(const Bitmap& b, std::vector<uint8_t>& v) {
  bool alpha = b.HasAlpha();
  uint32_t bpp = alpha ? 32 : 24;
  // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 15 bytes, stored as 16.
  uint32_t stride = ((bpp * uint32_t(b.Width()) + 31) / 32) * 4;
  uint32_t image = stride * uint32_t(b.Height());
  v.reserve(54 + image);
  v.push_back('B');
  v.push_back('M');
  Put32(v, 54 + image);
  Put32(v, 0);
  // Pixels start after the 14-byte file header and the 40-byte info header.
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, uint32_t(b.Width()));
  Put32(v, uint32_t(b.Height()));
  Put16(v, 1);
  Put16(v, bpp);
  Put32(v, 0);  // no compression
  Put32(v, image);
  Put32(v, 3780);  // 96 pixels per inch
  Put32(v, 3780);
  Put32(v, 0);
  Put32(v, 0);
  // A positive height in the header means the last row comes first.
  for (int32_t y = b.Height() - 1; y >= 0; --y) {
    size_t start = v.size();
    const Pixel* row = b.Row(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      uint8_t c[4];
      Channels(row[x], alpha, c);
      v.push_back(c[2]);
      v.push_back(c[1]);
      v.push_back(c[0]);
      if (alpha) v.push_back(c[3]);
    }
    while (v.size() - start < stride) v.push_back(0);
  }
}

bool EncodePixbuf(const Bitmap& b, const char* type, int quality, std::vector<uint8_t>& v) {
  bool alpha = b.HasAlpha() && std::strcmp(type, "png") == 0;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, b.Width(), b.Height());
  if (!pb) {
    SetLastGfxError("out of memory for an image");
    return false;
  }
  guchar* px = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  int ch = alpha ? 4 : 3;
  for (int32_t y = 0; y < b.Height(); ++y) {
    guchar* d = px + size_t(y) * size_t(stride);
    const Pixel* row = b.Row(y);
    for (int32_t x = 0; x < b.Width(); ++x, d += ch) {
      uint8_t c[4];
      // Takes the bitmap's own alpha, not the output's: a JPEG's colours must be un-premultiplied
      // too, though its fourth byte is then not copied.
      Channels(row[x], b.HasAlpha(), c);
      std::memcpy(d, c, size_t(ch));
    }
  }
  gchar* buf = nullptr;
  gsize len = 0;
  GError* err = nullptr;
  // Only JPEG uses this; 0 becomes "1" and 250 becomes "100".
  std::string q = std::to_string(std::clamp(quality, 1, 100));
  gboolean ok = std::strcmp(type, "jpeg") == 0
                    ? gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, &err, "quality", q.c_str(), nullptr)
                    : gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, &err, nullptr);
  // Released before the result is checked, so both outcomes free it.
  g_object_unref(pb);
  if (!ok) {
    SetLastGfxError(err ? err->message : "image could not be encoded");
    if (err) g_error_free(err);
    return false;
  }
  v.assign(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + len);
  g_free(buf);
  return true;
}

}  // namespace

bool SaveBitmap(const Bitmap& bmp, const std::string& path, SaveFormat format, int quality) {
  std::vector<uint8_t> data;
  switch (format) {
    case SaveFormat::Bmp: EncodeBmp(bmp, data); break;
    case SaveFormat::Png: if (!EncodePixbuf(bmp, "png", quality, data)) return false; break;
    case SaveFormat::Jpeg: if (!EncodePixbuf(bmp, "jpeg", quality, data)) return false; break;
  }
  // A nonzero result is an errno value, worded by strerror.
  if (int e = WriteFileReplacing(path, data.data(), data.size())) {
    SetLastGfxError((std::string("cannot write the image file: ") + std::strerror(e)).c_str());
    return false;
  }
  return true;
}

}  // namespace plat
