// Device-independent bitmap records (the body of .bmp files, compiled
// bitmaps and icon images) to 32-bit bitmaps.
//
// Every count, offset and size in the record is checked against the bytes
// given before use; a record that does not add up fails with LastGfxError.
#include <cstring>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/kernel/ByteReader.h"

namespace plat {

namespace {

bool Fail(const char* why) {
  SetLastGfxError(why);
  return false;
}

enum Compression : uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

struct DibHeader {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive here
  bool topDown = false;
  uint16_t bpp = 0;
  uint32_t compression = BiRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::vector<Pixel> palette;
};

bool ParseHeader(const uint8_t* info, size_t infoSize, DibHeader& h, bool iconHeight) {
  ByteReader r(info, infoSize);
  if (infoSize < 12) return Fail("bitmap header is truncated");
  uint32_t hsize = r.U32At(0);
  if (hsize > infoSize) return Fail("bitmap header is truncated");
  bool core = hsize == 12;
  if (!core && hsize < 40) return Fail("bitmap header has an unknown size");
  int32_t height;
  uint16_t planes;
  if (core) {
    h.width = r.U16At(4);
    height = int16_t(r.U16At(6));
    planes = r.U16At(8);
    h.bpp = r.U16At(10);
  } else {
    h.width = r.I32At(4);
    height = r.I32At(8);
    planes = r.U16At(12);
    h.bpp = r.U16At(14);
    h.compression = r.U32At(16);
  }
  if (planes != 1) return Fail("bitmap has more than one plane");
  if (iconHeight) {
    // An icon image's height counts the colour rows and the mask rows.
    if (height <= 0 || height % 2 != 0) return Fail("icon image has a bad height");
    height /= 2;
  }
  h.topDown = height < 0;
  if (height == INT32_MIN) return Fail("bitmap height is out of range");
  h.height = h.topDown ? -height : height;
  if (h.width <= 0 || h.height <= 0) return Fail("bitmap has no pixels");
  if (h.width > MaxBitmapSide || h.height > MaxBitmapSide || int64_t(h.width) * h.height > MaxBitmapPixels)
    return Fail("image is larger than the drawing layer allows");
  switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Fail("bitmap has an unsupported bit depth");
  }
  switch (h.compression) {
    case BiRgb: break;
    case BiRle8: if (h.bpp != 8 || h.topDown) return Fail("bad RLE8 bitmap"); break;
    case BiRle4: if (h.bpp != 4 || h.topDown) return Fail("bad RLE4 bitmap"); break;
    case BiBitfields:
    case BiAlphaBitfields: if (h.bpp != 16 && h.bpp != 32) return Fail("bad bit-field bitmap"); break;
    default: return Fail("bitmap compression is not supported");
  }
  size_t after = hsize;
  if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
    size_t n = h.compression == BiAlphaBitfields ? 4 : 3;
    // Version 4 and 5 headers hold the masks; a plain header is followed by them.
    size_t m;
    if (hsize >= 40 + 4 * n) {
      m = 40;
    } else {
      if (infoSize < hsize + 4 * n) return Fail("bitmap masks are truncated");
      m = hsize;
      after += 4 * n;
    }
    for (size_t i = 0; i < n; ++i) h.masks[i] = r.U32At(m + 4 * i);
  } else if (h.bpp == 16) {
    h.masks[0] = 0x7C00;
    h.masks[1] = 0x03E0;
    h.masks[2] = 0x001F;
  } else if (h.bpp == 32 || h.bpp == 24) {
    h.masks[0] = 0x00FF0000;
    h.masks[1] = 0x0000FF00;
    h.masks[2] = 0x000000FF;
  }
  if (!core && hsize >= 56 && (h.compression == BiBitfields || h.compression == BiAlphaBitfields))
    h.masks[3] = r.U32At(52);
  if (h.bpp <= 8) {
    uint32_t used = core ? 0 : r.U32At(32);
    uint32_t maxColors = 1u << h.bpp;
    uint32_t count = used == 0 ? maxColors : used;
    if (count > maxColors) return Fail("bitmap colour table is too large");
    size_t entry = core ? 3 : 4;
    if (infoSize < after || (infoSize - after) / entry < count) return Fail("bitmap colour table is truncated");
    h.palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      size_t e = after + i * entry;
      h.palette[i] = 0xFF000000u | (uint32_t(r.U8At(e + 2)) << 16) | (uint32_t(r.U8At(e + 1)) << 8) | r.U8At(e);
    }
  }
  // A read past the record's end answered 0 and marked the reader.
  return r.Ok() || Fail("bitmap header is truncated");
}

// Scales a masked channel value to 8 bits.
uint32_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t m = mask >> shift;
  uint32_t x = (v & mask) >> shift;
  return m == 0xFF ? x : uint32_t((uint64_t(x) * 255 + m / 2) / m);
}

Pixel PaletteAt(const DibHeader& h, uint32_t i) { return i < h.palette.size() ? h.palette[i] : 0xFF000000u; }

// Unpacks the uncompressed rows; row r of the bitmap is stored at row
// (topDown ? r : height - 1 - r) of the record.
bool DecodeRows(const DibHeader& h, const uint8_t* bits, size_t bitsSize, Bitmap& out, bool& anyAlpha) {
  uint64_t stride = ((uint64_t(h.bpp) * uint64_t(h.width) + 31) / 32) * 4;
  if (stride * uint64_t(h.height) > bitsSize) return Fail("bitmap pixels are truncated");
  bool useAlpha = h.masks[3] != 0;
  for (int32_t r = 0; r < h.height; ++r) {
    const uint8_t* row = bits + stride * uint64_t(h.topDown ? r : h.height - 1 - r);
    Pixel* dst = out.Row(r);
    for (int32_t x = 0; x < h.width; ++x) {
      Pixel p;
      switch (h.bpp) {
        case 1: p = PaletteAt(h, (row[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: p = PaletteAt(h, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF); break;
        case 8: p = PaletteAt(h, row[x]); break;
        case 24: p = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x]; break;
        default: {
          uint32_t v = h.bpp == 16 ? LoadLe16(row + 2 * x) : LoadLe32(row + 4 * x);
          uint32_t a = useAlpha ? Channel(v, h.masks[3]) : 255;
          uint32_t rr = Channel(v, h.masks[0]), gg = Channel(v, h.masks[1]), bb = Channel(v, h.masks[2]);
          if (a != 255) {
            anyAlpha = true;
            rr = rr * a / 255;
            gg = gg * a / 255;
            bb = bb * a / 255;
          }
          p = (a << 24) | (rr << 16) | (gg << 8) | bb;
        }
      }
      dst[x] = p;
    }
  }
  return true;
}

// Run-length encoded rows (bottom-up). Pixels the runs never reach stay
// transparent.
bool DecodeRle(const DibHeader& h, const uint8_t* bits, size_t n, Bitmap& out, bool& anyAlpha) {
  bool four = h.compression == BiRle4;
  int32_t x = 0, y = 0;  // y counts rows from the bottom
  size_t i = 0;
  out.Fill(0);
  anyAlpha = true;
  auto put = [&](uint32_t index) {
    if (x < h.width && y < h.height) out.Row(h.height - 1 - y)[x] = PaletteAt(h, index);
    ++x;
  };
  while (i + 1 < n) {
    uint8_t count = bits[i], value = bits[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? (value & 0xF) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // move
      if (i + 1 >= n) return Fail("RLE bitmap is truncated");
      x += bits[i];
      y += bits[i + 1];
      i += 2;
    } else {  // a literal run of `value` pixels, padded to 16 bits
      size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (i + bytes > n) return Fail("RLE bitmap is truncated");
      for (int k = 0; k < value; ++k) put(four ? ((k & 1) ? (bits[i + k / 2] & 0xF) : (bits[i + k / 2] >> 4)) : bits[i + k]);
      i += (bytes + 1) & ~size_t(1);
    }
    if (y > h.height) return true;  // runs past the top are ignored
  }
  return true;  // a missing end marker ends the bitmap
}

}  // namespace

std::shared_ptr<Bitmap> BitmapFromDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize) {
  DibHeader h;
  if (!info || !ParseHeader(static_cast<const uint8_t*>(info), infoSize, h, false)) return nullptr;
  if (!bits) {
    SetLastGfxError("bitmap has no pixels");
    return nullptr;
  }
  std::shared_ptr<Bitmap> out = Bitmap::Create(h.width, h.height, false);
  if (!out) return nullptr;
  bool anyAlpha = false;
  const auto* b = static_cast<const uint8_t*>(bits);
  bool ok = (h.compression == BiRle4 || h.compression == BiRle8) ? DecodeRle(h, b, bitsSize, *out, anyAlpha)
                                                                  : DecodeRows(h, b, bitsSize, *out, anyAlpha);
  if (!ok) return nullptr;
  if (anyAlpha) out->SetHasAlpha(true);
  return out;
}

std::shared_ptr<Bitmap> BitmapFromIconImage(const void* data, size_t size) {
  DibHeader h;
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || !ParseHeader(p, size, h, true)) return nullptr;
  if (h.compression != BiRgb) {
    SetLastGfxError("icon image is compressed");
    return nullptr;
  }
  size_t hsize = LoadLe32(p);  // ParseHeader checked it
  size_t colors = hsize + h.palette.size() * 4;
  uint64_t xorStride = ((uint64_t(h.bpp) * uint64_t(h.width) + 31) / 32) * 4;
  uint64_t andStride = ((uint64_t(h.width) + 31) / 32) * 4;
  uint64_t xorBytes = xorStride * uint64_t(h.height);
  if (colors > size || xorBytes > size - colors) {
    SetLastGfxError("icon image is truncated");
    return nullptr;
  }
  std::shared_ptr<Bitmap> out = Bitmap::Create(h.width, h.height, true);
  if (!out) return nullptr;
  // 32-bit icons carry alpha; the others use the mask (set bits are transparent).
  DibHeader colour = h;
  colour.masks[3] = h.bpp == 32 ? 0xFF000000u : 0;
  bool anyAlpha = false;
  if (!DecodeRows(colour, p + colors, size_t(xorBytes), *out, anyAlpha)) return nullptr;
  bool useMask = true;
  if (h.bpp == 32) {
    // An icon whose alpha bytes are all zero never set them: it is opaque
    // where its mask says so. Any other alpha is the icon's own.
    bool allZero = true;
    for (int32_t r = 0; r < h.height && allZero; ++r)
      for (int32_t x = 0; x < h.width; ++x)
        if (out->Row(r)[x] >> 24) {
          allZero = false;
          break;
        }
    if (allZero) {
      colour.masks[3] = 0;
      if (!DecodeRows(colour, p + colors, size_t(xorBytes), *out, anyAlpha)) return nullptr;
    } else {
      useMask = !anyAlpha;
    }
  }
  const uint8_t* mask = p + colors + xorBytes;
  uint64_t maskBytes = andStride * uint64_t(h.height);
  if (useMask && size - colors - xorBytes >= maskBytes) {
    for (int32_t r = 0; r < h.height; ++r) {
      const uint8_t* row = mask + andStride * uint64_t(h.height - 1 - r);
      Pixel* dst = out->Row(r);
      for (int32_t x = 0; x < h.width; ++x) {
        if ((row[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
      }
    }
  }
  return out;
}

}  // namespace plat
