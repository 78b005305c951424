// 32-bit bitmaps with direct pixel access.
//
// Rows are top-down, Stride() bytes apart (always Width() * 4). Each pixel is
// a Pixel: B, G, R, A bytes in memory, colour premultiplied by alpha. An
// opaque bitmap (HasAlpha() false) keeps every alpha byte at 0xFF: the drawing
// layer writes only opaque pixels into it. A bitmap with alpha starts fully
// transparent; a bitmap without starts black, as a screen-compatible bitmap.
//
// Bitmaps are shared through std::shared_ptr: a device context that draws
// into one holds a reference, so the pixels outlive the context's use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/GfxError.h"

namespace plat {

// Largest bitmap the layer makes or decodes: a side of 16384 pixels and 64
// million pixels in all, so that a hostile image cannot exhaust memory.
constexpr int32_t MaxBitmapSide = 16384;
constexpr int64_t MaxBitmapPixels = 64ll * 1024 * 1024;

class Bitmap {
public:
  // Null (with LastGfxError set) when a side is not positive or the size
  // passes the limits above, or memory runs out.
  static std::shared_ptr<Bitmap> Create(int32_t width, int32_t height, bool withAlpha = false);
  // The same, every pixel set to fill (written once: no clearing first).
  static std::shared_ptr<Bitmap> CreateFilled(int32_t width, int32_t height, bool withAlpha, uint32_t fill);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  Size GetSize() const { return {m_width, m_height}; }
  int32_t Stride() const { return m_width * 4; }
  bool HasAlpha() const { return m_alpha; }
  // Marks the bitmap as carrying alpha (after the caller wrote translucent
  // pixels through Bits()) or as opaque (every alpha byte is set to 0xFF).
  void SetHasAlpha(bool alpha);

  Pixel* Bits() { return m_bits.get(); }
  const Pixel* Bits() const { return m_bits.get(); }
  Pixel* Row(int32_t y) { return m_bits.get() + size_t(y) * size_t(m_width); }
  const Pixel* Row(int32_t y) const { return m_bits.get() + size_t(y) * size_t(m_width); }

  // Raw pixel; 0 outside the bitmap.
  Pixel GetPixel(int32_t x, int32_t y) const;
  // The colour at (x, y), un-premultiplied; ColorInvalid outside.
  Color GetColor(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Pixel p);
  void Fill(Pixel p);

  // A deep copy (null when memory runs out).
  std::shared_ptr<Bitmap> Clone() const;

  // For the layer's binding files: a native surface over the pixels, made on
  // first use and kept for the bitmap's life.
  void* NativeSurface() const;

private:
  Bitmap(int32_t w, int32_t h, bool alpha, std::unique_ptr<Pixel[]> bits);
  int32_t m_width;
  int32_t m_height;
  bool m_alpha;
  std::unique_ptr<Pixel[]> m_bits;
  mutable void* m_surface = nullptr;
};

}  // namespace plat
