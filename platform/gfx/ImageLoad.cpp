// Decoding picture files. BMP and ICO are read by the layer's own record
// readers; GIF, JPEG and PNG go through gdk-pixbuf after their size has been
// read from the header and checked against the limits.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/kernel/ByteReader.h"

namespace plat {

namespace {

// Bounds whole-file reads only; a ReadFile call with a limit skips it, since its buffer cannot
// outgrow that limit.
constexpr size_t MaxImageFileBytes = 256u * 1024 * 1024;


// Each side is bounded before the product is formed: two unsigned 32-bit PNG sides could overflow
// w * h even in 64 bits. Zero and negative sides fail too.
bool WithinLimits(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= MaxBitmapSide && h <= MaxBitmapSide && w * h <= MaxBitmapPixels;
}

struct IconEntry {
  int32_t width, height;
  uint32_t bytes, offset;
};

// The icon directory's entries, each checked to lie inside the file.
bool IconEntries(const uint8_t* p, size_t n, std::vector<IconEntry>& out) {
  // Entries are appended to out, so callers pass an empty vector; after a failure it may hold the
  // entries that came before the bad one.
  ByteReader r(p, n);
  if (n < 6 || r.U16At(0) != 0 || (r.U16At(2) != 1 && r.U16At(2) != 2)) {
    SetLastGfxError("not an icon file");
    return false;
  }
  size_t count = r.U16At(4);
  // Dividing the remaining bytes avoids multiplying the count: a 38-byte file has room for (38 -
  // 6) / 16 = 2 entries, so a count of 3 fails. This also keeps the reads in the loop below within
  // the data.
  if (count == 0 || (n - 6) / 16 < count) {
    SetLastGfxError("icon directory is empty or truncated");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * i;
    uint8_t w = r.U8At(e), h = r.U8At(e + 1);
    // A side is stored in one byte, so 256 does not fit and is written as 0.
    IconEntry ie{w ? w : 256, h ? h : 256, r.U32At(e + 8), r.U32At(e + 12)};
    // The offset is tested first so that n - ie.offset cannot wrap around; adding offset and bytes
    // instead could overflow.
    if (ie.offset > n || ie.bytes > n - ie.offset || ie.bytes < 8) {
      SetLastGfxError("icon image lies outside the file");
      return false;
    }
    out.push_back(ie);
  }
  return true;
}

// The entry nearest the wanted size: |wantW - w| + |wantH - h|, a term
// counting 0 when that side is not wanted; the first of equals wins.
size_t ChooseIcon(const std::vector<IconEntry>& es, int32_t wantW, int32_t wantH) {
  size_t best = 0;
  int64_t bestScore = INT64_MAX;
  for (size_t i = 0; i < es.size(); ++i) {
    int64_t s = (wantW > 0 ? std::llabs(int64_t(wantW) - es[i].width) : 0) +
                (wantH > 0 ? std::llabs(int64_t(wantH) - es[i].height) : 0);
    if (s < bestScore) {
      best = i;
      bestScore = s;
      if (s == 0) break;
    }
  }
  return best;
}

// Reads the pixel size from a header without decoding; false when the
// header is damaged.
bool HeaderSize(const uint8_t* p, size_t n, ImageFormat f, int64_t& w, int64_t& h) {
  ByteReader r(p, n);
  switch (f) {
    case ImageFormat::Png:
      // The signature takes 8 bytes and the chunk length 4, so the chunk type is at 12 and the
      // big-endian sides follow at 16 and 20.
      if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
      w = r.U32BeAt(16);
      h = r.U32BeAt(20);
      return true;
    case ImageFormat::Gif:
      if (n < 10) return false;
      w = r.U16At(6);
      h = r.U16At(8);
      return true;
    case ImageFormat::Bmp:
      if (n < 26) return false;
      // A header size of 12 marks the old core header, whose sides are 16-bit; the longer headers
      // have 32-bit ones.
      if (r.U32At(14) == 12) {
        w = r.U16At(18);
        h = int16_t(r.U16At(20));
      } else {
        w = int32_t(r.U32At(18));
        h = int32_t(r.U32At(22));
      }
      // A negative height means rows stored top-down; only its magnitude is a size. In 64 bits
      // even the lowest 32-bit value can be negated.
      if (h < 0) h = -h;
      return true;
    case ImageFormat::Jpeg: {
      // Walk the marker segments to the first start-of-frame.
      size_t i = 2;
      while (i + 4 <= n) {
        if (p[i] != 0xFF) return false;
        uint8_t m = p[i + 1];
        // Extra 0xFF bytes may pad the space before a marker, so step one byte and look again.
        if (m == 0xFF) {
          ++i;
          continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
          i += 2;
          continue;
        }
        size_t len = r.U16BeAt(i + 2);
        // The length counts its own two bytes, so a smaller value is damage.
        if (len < 2) return false;
        // C4, C8 and CC lie in the frame range but do not start a frame.
        bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
          // From the marker: 2 bytes of marker, 2 of length, 1 of sample precision, then height
          // before width, ending at byte 9.
          if (i + 9 > n) return false;
          h = r.U16BeAt(i + 5);
          w = r.U16BeAt(i + 7);
          return true;
        }
        // A segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        i += 2 + len;
      }
      return false;
    }
    default: return false;
  }
}

std::shared_ptr<Bitmap> FromPixbuf(GdkPixbuf* pb) {
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  bool alpha = gdk_pixbuf_get_has_alpha(pb);
  if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) {
    SetLastGfxError("image has an unsupported pixel layout");
    return nullptr;
  }
  std::shared_ptr<Bitmap> out = Bitmap::Create(w, h, false);
  if (!out) return nullptr;
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  // The bitmap is marked as having alpha only if some pixel is not fully opaque; an alpha channel
  // of nothing but 255 leaves it opaque.
  bool translucent = false;
  for (int y = 0; y < h; ++y) {
    const guchar* s = px + size_t(y) * size_t(stride);
    Pixel* d = out->Row(y);
    for (int x = 0; x < w; ++x, s += channels) {
      uint32_t a = alpha ? s[3] : 255;
      if (a != 255) translucent = true;
      // Colours are stored premultiplied, while gdk-pixbuf delivers them straight: red 200 at
      // alpha 128 becomes 200 * 128 / 255 = 100.
      d[x] = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
    }
  }
  if (translucent) out->SetHasAlpha(true);
  return out;
}

struct LoaderGuard {
  bool tooLarge = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint w, gint h, gpointer user) {
  // A second check, for headers the size reader did not see through: ask
  // for a tiny picture and refuse the result.
  if (!WithinLimits(w, h)) {
    static_cast<LoaderGuard*>(user)->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

std::shared_ptr<Bitmap> DecodeWithPixbuf(const uint8_t* p, size_t n) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  LoaderGuard guard;
  // The signal fires during write or close, so guard must outlive both calls.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &guard);
  GError* err = nullptr;
  bool wrote = gdk_pixbuf_loader_write(loader, p, n, &err);
  // The loader must be closed before its last reference goes, even after a failed write. In that
  // case err is already set, and GLib does not allow a second error to be stored over it.
  bool closed = gdk_pixbuf_loader_close(loader, wrote ? &err : nullptr);
  std::shared_ptr<Bitmap> out;
  // Tested first, because the 1 x 1 decode may well have succeeded.
  if (guard.tooLarge) {
    SetLastGfxError("image is larger than the drawing layer allows");
  } else if (!wrote || !closed) {
    SetLastGfxError(err ? err->message : "image could not be decoded");
  } else if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) {
    out = FromPixbuf(pb);
  } else {
    SetLastGfxError("image could not be decoded");
  }
  if (err) g_error_free(err);
  g_object_unref(loader);
  return out;
}

// Reads the whole file, or its first `limit` bytes when a limit is given.
bool ReadFile(const std::string& path, std::vector<uint8_t>& data, size_t limit = 0) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    SetLastGfxError("image file cannot be opened");
    return false;
  }
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long len = ok ? std::ftell(f) : -1;
  if (len < 0 || (!limit && size_t(len) > MaxImageFileBytes)) {
    std::fclose(f);
    SetLastGfxError(len < 0 ? "image file cannot be read" : "image file is too large");
    return false;
  }
  std::rewind(f);
  // An empty file succeeds with no bytes; sniffing then finds no known format.
  data.resize(limit ? std::min(size_t(len), limit) : size_t(len));
  ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  std::fclose(f);
  if (!ok) SetLastGfxError("image file cannot be read");
  return ok;
}

}  // namespace

ImageFormat SniffImageFormat(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p) return ImageFormat::Unknown;
  if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
  if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return ImageFormat::Gif;
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFormat::Jpeg;
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return ImageFormat::Bmp;
  ByteReader r(p, n);
  // Tried last, as two zero bytes and a small type number are the weakest of these signatures.
  if (n >= 4 && r.U16At(0) == 0 && (r.U16At(2) == 1 || r.U16At(2) == 2)) return ImageFormat::Ico;
  return ImageFormat::Unknown;
}

std::shared_ptr<Bitmap> LoadImageData(const void* data, size_t n, int32_t wantW, int32_t wantH) {
  const auto* p = static_cast<const uint8_t*>(data);
  ByteReader r(p, n);
  ImageFormat f = SniffImageFormat(p, n);
  switch (f) {
    case ImageFormat::Unknown:
      SetLastGfxError("unknown image format");
      return nullptr;
    case ImageFormat::Ico: {
      std::vector<IconEntry> es;
      if (!IconEntries(p, n, es)) return nullptr;
      const IconEntry& e = es[ChooseIcon(es, wantW, wantH)];
      const uint8_t* img = p + e.offset;
      // An entry may hold a complete PNG file instead of an icon record. The recursion goes one
      // level deep, since the inner data is already known to be PNG.
      if (SniffImageFormat(img, e.bytes) == ImageFormat::Png) return LoadImageData(img, e.bytes);
      return BitmapFromIconImage(img, e.bytes);
    }
    case ImageFormat::Bmp: {
      // File header: "BM", file size, two reserved words, offset of the pixels.
      if (n < 14 + 12) {
        SetLastGfxError("bitmap file is truncated");
        return nullptr;
      }
      uint32_t bitsAt = r.U32At(10);
      if (r.U16At(6) != 0 || r.U16At(8) != 0 || bitsAt < 14 || bitsAt > n) {
        SetLastGfxError("bitmap file header is damaged");
        return nullptr;
      }
      // The info header and colour table fill the space from byte 14 to the pixels: with bitsAt 54
      // that is 40 bytes. The range check above keeps both subtractions from wrapping.
      return BitmapFromDib(p + 14, bitsAt - 14, p + bitsAt, n - bitsAt);
    }
    default: {
      int64_t w = 0, h = 0;
      if (!HeaderSize(p, n, f, w, h)) {
        SetLastGfxError("image header is damaged");
        return nullptr;
      }
      if (!WithinLimits(w, h)) {
        SetLastGfxError("image is larger than the drawing layer allows");
        return nullptr;
      }
      return DecodeWithPixbuf(p, n);
    }
  }
}

std::shared_ptr<Bitmap> LoadImageFile(const std::string& path, int32_t wantW, int32_t wantH) {
  std::vector<uint8_t> data;
  if (!ReadFile(path, data)) return nullptr;
  return LoadImageData(data.data(), data.size(), wantW, wantH);
}

bool ImageFileSize(const std::string& path, Size& size) {
  // The headers that tell the size lie in the first bytes (a JPEG's frame
  // header follows its metadata segments, which stay well below a megabyte).
  std::vector<uint8_t> data;
  if (!ReadFile(path, data, 1u << 20)) return false;
  ImageFormat f = SniffImageFormat(data.data(), data.size());
  int64_t w = 0, h = 0;
  if (f == ImageFormat::Ico) {
    std::vector<IconEntry> es;
    if (!IconEntries(data.data(), data.size(), es)) return false;
    // The first entry is also the one LoadImageFile picks when no size is wanted.
    w = es[0].width;
    h = es[0].height;
  } else if (!HeaderSize(data.data(), data.size(), f, w, h)) {
    SetLastGfxError("not a readable image");
    return false;
  }
  // PNG sides are unsigned 32-bit and may exceed int32_t. The drawing limits are not applied here,
  // so a size can be reported for an image that loading refuses.
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) {
    SetLastGfxError("image has no pixels");
    return false;
  }
  size = {int32_t(w), int32_t(h)};
  return true;
}

}  // namespace plat
