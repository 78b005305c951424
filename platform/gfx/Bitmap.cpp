/*
 * Creates, edits and copies the pixel memory that drawing contexts paint into. Create goes through
 * CreateFilled, which checks the size, allocates and fills the array, and reports failure by a
 * null pointer plus the last graphics error. The pixel accessors check bounds and then work on the
 * array directly. NativeSurface lays a cairo surface over the same array without copying it, so
 * the array must outlive the surface.
 */
#include "platform/gfx/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

std::shared_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height, bool withAlpha) {
  return CreateFilled(width, height, withAlpha, withAlpha ? 0u : 0xFF000000u);
}

std::shared_ptr<Bitmap> Bitmap::CreateFilled(int32_t width, int32_t height, bool withAlpha, uint32_t fill) {
  if (width <= 0 || height <= 0) {
    SetLastGfxError("bitmap size must be positive");
    return nullptr;
  }
  // The product is taken in 64 bits. 8192 x 8192 is exactly the pixel limit and passes; 16384 x
  // 16384 passes both side checks but fails this one.
  if (width > MaxBitmapSide || height > MaxBitmapSide || int64_t(width) * height > MaxBitmapPixels) {
    SetLastGfxError("bitmap is larger than the drawing layer allows");
    return nullptr;
  }
  size_t count = size_t(width) * size_t(height);
  // The array starts uninitialised, so the fill below must cover every pixel.
  std::unique_ptr<Pixel[]> bits(new (std::nothrow) Pixel[count]);
  if (!bits) {
    SetLastGfxError("out of memory for a bitmap");
    return nullptr;
  }
  std::fill_n(bits.get(), count, fill);
  return std::shared_ptr<Bitmap>(new Bitmap(width, height, withAlpha, std::move(bits)));
}

Bitmap::Bitmap(int32_t w, int32_t h, bool alpha, std::unique_ptr<Pixel[]> bits)
    : m_width(w), m_height(h), m_alpha(alpha), m_bits(std::move(bits)) {}

Bitmap::~Bitmap() {
  // Members are destroyed after this body, so the surface is finished while the pixels it borrows
  // still exist.
  if (m_surface) {
    cairo_surface_t* s = static_cast<cairo_surface_t*>(m_surface);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
}

void Bitmap::SetHasAlpha(bool alpha) {
  m_alpha = alpha;
  if (!alpha) {
    size_t count = size_t(m_width) * size_t(m_height);
    // Colour bytes stay as they were premultiplied: 0x80400000 becomes 0xFF400000, as if drawn
    // over black.
    for (size_t i = 0; i < count; ++i) m_bits[i] |= 0xFF000000u;
  }
}

Pixel Bitmap::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return Row(y)[x];
}

Color Bitmap::GetColor(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return ColorInvalid;
  Pixel p = Row(y)[x];
  uint32_t a = p >> 24;
  if (a == 0xFF || !m_alpha) return ColorFromPixel(p);
  if (a == 0) return ColorBlack;
  // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. The cap
  // handles a colour byte larger than its alpha.
  auto un = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return Rgb(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

void Bitmap::SetPixel(int32_t x, int32_t y, Pixel p) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  Row(y)[x] = p;
}

void Bitmap::Fill(Pixel p) { std::fill_n(m_bits.get(), size_t(m_width) * size_t(m_height), p); }

std::shared_ptr<Bitmap> Bitmap::Clone() const {
  std::shared_ptr<Bitmap> b = Create(m_width, m_height, m_alpha);
  // Both bitmaps have the same stride, so one copy moves all rows.
  if (b) std::memcpy(b->Bits(), Bits(), size_t(Stride()) * size_t(m_height));
  return b;
}

void* Bitmap::NativeSurface() const {
  if (!m_surface) {
    // cairo's ARGB32 stride for any width is width * 4, which is ours.
    m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_bits.get()),
                                                    CAIRO_FORMAT_ARGB32, m_width, m_height, Stride());
  }
  return m_surface;
}

}  // namespace plat
