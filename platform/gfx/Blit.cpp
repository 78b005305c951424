// Copying pixels between contexts: plain and raster-op blits, stretching,
// alpha blending and transparent-colour copies.
//
// On bitmap targets every blit samples the source by nearest pixel: the
// destination pixel i of a run of dw pixels takes source pixel
// floor((i + 0.5) * sw / dw). Source pixels outside the source bitmap leave
// the destination as it is. On printers the source is handed to cairo.
#include "platform/gfx/DCImpl.h"

#include <cairo.h>

#include <cstring>

#include "platform/gfx/RasterOps.h"

namespace plat {

namespace {

// Rop combines pixels through a raster-op table; the other two modes ignore that table and write
// by their own rule.
enum class BlitMode { Rop, Alpha, Transparent };

// What a blit does to each pixel. The defaults describe a plain source copy, so a caller sets just
// the fields its mode reads.
struct BlitParams {
  BlitMode mode = BlitMode::Rop;
  // One result bit for each combination of pattern, source and destination bits. 0xF0 yields the
  // pattern, 0xCC the source and 0xAA the destination; 0x33, the complement of 0xCC, yields the
  // inverted source.
  uint8_t table = 0xCC;       // Rop
  Pixel pattern = 0;          // Rop: the brush colour
  uint8_t constantAlpha = 255;
  bool sourceAlpha = false;
  Color key = 0;              // Transparent
};

// Source over destination, both premultiplied, source scaled by ca / 255.
inline Pixel Over(Pixel s, Pixel d, uint32_t ca) {
  auto ch = [](Pixel p, int shift) { return (p >> shift) & 0xFFu; };
  // Constant alpha scales the source alpha here and the colour channels below alike, which keeps
  // the source premultiplied.
  uint32_t sa = ch(s, 24) * ca / 255;
  uint32_t inv = 255 - sa;
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sc = ch(s, shift) * ca / 255;
    // Half-transparent red 0x80800000 over white with ca = 255: inv is 127, red becomes 128 + 127
    // = 255, green and blue 0 + 127, alpha 255, so the result is 0xFFFF7F7F.
    uint32_t v = sc + (ch(d, shift) * inv + 127) / 255;
    // The cap keeps a channel that passes 255 from carrying into the next byte.
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

// Copies the whole source into a new cairo image surface (printers keep the
// surfaces they are given until the page is written).
cairo_surface_t* SnapshotSurface(const Bitmap& src, const BlitParams& p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.Width(), src.Height());
  // A failed surface is still returned; the caller tests its status and destroys it.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  // cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < src.Height(); ++y) {
    auto* row = reinterpret_cast<Pixel*>(data + size_t(y) * size_t(stride));
    const Pixel* in = src.Row(y);
    for (int32_t x = 0; x < src.Width(); ++x) {
      Pixel px = in[x];
      // The transparent colour is turned into alpha: matching pixels become 0, which paints
      // nothing, and the others become opaque. The remaining branches force alpha to 0xFF unless
      // the caller asked for source alpha, so a stray alpha byte cannot make a plain copy
      // translucent.
      if (p.mode == BlitMode::Transparent) px = ColorFromPixel(px) == p.key ? 0 : (px | 0xFF000000u);
      else if (p.mode == BlitMode::Alpha && !p.sourceAlpha) px |= 0xFF000000u;
      else if (p.mode == BlitMode::Rop && p.table == 0x33) px = ~px | 0xFF000000u;
      else if (p.mode == BlitMode::Rop) px |= 0xFF000000u;
      row[x] = px;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Draws on a printer by handing cairo a prepared copy of the source, with the pixel rule already
// applied, and letting its transform do the scaling and mirroring. Of the raster operations with a
// source, 0x33 inverts it and the others come out as a plain copy.
bool BlitVector(DC::Impl& d, Rect dst, bool mirrorX, bool mirrorY, const Bitmap* src, Rect sr, const BlitParams& p) {
  cairo_t* g = d.Cairo();
  if (!g) return false;
  if (p.mode == BlitMode::Rop && !src) {
    // Source-less operations: whiteness, blackness and pattern copies.
    Color c = p.table == 0xFF ? ColorWhite : p.table == 0xF0 ? ColorFromPixel(p.pattern) : ColorBlack;
    // This test must come before the fill, because c has already fallen back to black for these
    // two tables.
    if (p.table == 0x55 || p.table == 0xAA) return true;  // destination-only operations mean nothing on paper
    d.PaintRects(&dst, 1, c, Rop2::CopyPen);
    return true;
  }
  if (!src) return false;
  cairo_surface_t* s = SnapshotSurface(*src, p);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    SetLastGfxError("out of memory for a printed image");
    return false;
  }
  cairo_save(g);
  cairo_new_path(g);
  // The clip confines the paint to dst; without it, source pixels outside sr would be painted too.
  cairo_rectangle(g, dst.left, dst.top, dst.Width(), dst.Height());
  cairo_clip(g);
  // A mirrored axis starts at the far edge and runs back with a negative scale. With dst 10 to 30
  // and a source 10 wide, x starts at 30 and scales by -2, so the first source column covers 28 to
  // 30.
  cairo_translate(g, mirrorX ? dst.right : dst.left, mirrorY ? dst.bottom : dst.top);
  cairo_scale(g, (mirrorX ? -1.0 : 1.0) * dst.Width() / sr.Width(), (mirrorY ? -1.0 : 1.0) * dst.Height() / sr.Height());
  // Shifting by the corner of sr puts that corner at the translated origin.
  cairo_set_source_surface(g, s, -sr.left, -sr.top);
  if (p.mode == BlitMode::Alpha) cairo_paint_with_alpha(g, p.constantAlpha / 255.0);
  else cairo_paint(g);
  cairo_restore(g);
  // Drops just this function's reference; cairo holds its own for as long as it needs the surface.
  cairo_surface_destroy(s);
  return true;
}

// dst and sr are normalised device rectangles; the mirror flags say whether
// the source runs backwards along x or y.
bool Blit(DC::Impl& d, Rect dst, bool mirrorX, bool mirrorY, const Bitmap* src, Rect sr, const BlitParams& p) {
  // An empty rectangle counts as success with nothing drawn. The test also keeps zero widths and
  // heights away from the divisions further on.
  if (dst.IsEmpty()) return true;
  if (src && sr.IsEmpty()) return true;
  if (d.IsVector()) return BlitVector(d, dst, mirrorX, mirrorY, src, sr, p);
  Bitmap* out = d.bitmap.get();
  if (!out) return false;
  // A target without alpha must keep every alpha byte at 0xFF, so copied and blended pixels get
  // theirs forced.
  bool forceOpaque = !out->HasAlpha();
  const std::vector<Rect>& clip = d.Clip();

  if (!src) {
    for (const Rect& c : clip) {
      Rect x = dst.Intersect(c);
      for (int32_t y = x.top; y < x.bottom; ++y) {
        Pixel* row = out->Row(y);
        // Source 0 is a placeholder: callers pass no source only when the table does not depend on
        // one.
        for (int32_t k = x.left; k < x.right; ++k) row[k] = rop::Apply3(p.table, p.pattern, 0, row[k]);
      }
    }
    return true;
  }

  bool unscaled = !mirrorX && !mirrorY && dst.Width() == sr.Width() && dst.Height() == sr.Height();
  // Copying within one bitmap may overwrite the source before it is read:
  // read from a snapshot of the source rectangle instead.
  std::shared_ptr<Bitmap> snapshot;
  // The whole bitmap is cloned rather than just sr, so source coordinates stay valid. Separate
  // rectangles of one bitmap need no copy.
  if (src == out && !dst.Intersect(sr).IsEmpty()) {
    snapshot = src->Clone();
    if (!snapshot) return false;
    src = snapshot.get();
  }

  int32_t dw = dst.Width(), dh = dst.Height(), sw = sr.Width(), sh = sr.Height();
  Rect srcBounds{0, 0, src->Width(), src->Height()};

  if (unscaled && p.mode == BlitMode::Rop && p.table == 0xCC) {
    // Moves the source bounds into destination coordinates to drop pixels that have no source.
    // With dst.left 10 and sr.left -5 the source starts at 15, so columns 10 to 14 stay untouched.
    Rect vis = dst.Intersect(srcBounds.Offset(dst.left - sr.left, dst.top - sr.top));
    for (const Rect& c : clip) {
      Rect x = vis.Intersect(c);
      if (x.IsEmpty()) continue;
      size_t bytes = size_t(x.Width()) * 4;
      for (int32_t y = x.top; y < x.bottom; ++y) {
        Pixel* to = out->Row(y) + x.left;
        // Maps a destination position back to its source: with dst.left 10 and sr.left 3, column
        // 12 reads source column 5.
        const Pixel* from = src->Row(y - dst.top + sr.top) + (x.left - dst.left + sr.left);
        // Only a source with alpha can bring in other alpha bytes, so an opaque one takes the
        // faster row copy.
        if (forceOpaque && src->HasAlpha()) {
          for (int32_t k = 0; k < x.Width(); ++k) to[k] = from[k] | 0xFF000000u;
        } else {
          std::memmove(to, from, bytes);
        }
      }
    }
    return true;
  }

  for (const Rect& c : clip) {
    Rect x = dst.Intersect(c);
    if (x.IsEmpty()) continue;
    // The source column of each visible destination column is worked out once and reused for every
    // row.
    std::vector<int32_t> cols(size_t(x.Width()));
    for (int32_t k = x.left; k < x.right; ++k) {
      int64_t i = k - dst.left;
      if (mirrorX) i = dw - 1 - i;
      // Doubling both sides keeps the half-pixel centre in integers. Stretching 2 pixels to 4
      // gives 2/8, 6/8, 10/8 and 14/8, hence columns 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3.
      // The index counts from dst.left, not from the clip, so clipping never shifts the sampling.
      cols[size_t(k - x.left)] = sr.left + int32_t((2 * i + 1) * sw / (2 * int64_t(dw)));
    }
    for (int32_t y = x.top; y < x.bottom; ++y) {
      int64_t j = y - dst.top;
      if (mirrorY) j = dh - 1 - j;
      int32_t syy = sr.top + int32_t((2 * j + 1) * sh / (2 * int64_t(dh)));
      if (syy < 0 || syy >= src->Height()) continue;
      const Pixel* from = src->Row(syy);
      Pixel* row = out->Row(y);
      for (int32_t k = x.left; k < x.right; ++k) {
        int32_t sxx = cols[size_t(k - x.left)];
        if (sxx < 0 || sxx >= src->Width()) continue;
        Pixel s = from[sxx];
        Pixel& t = row[k];
        switch (p.mode) {
          case BlitMode::Rop:
            t = p.table == 0xCC ? (forceOpaque ? s | 0xFF000000u : s) : rop::Apply3(p.table, p.pattern, s, t);
            break;
          case BlitMode::Alpha: {
            // Source alpha takes part only when the caller asks for it and the bitmap carries it;
            // otherwise the pixel is made opaque and constantAlpha alone sets the blend.
            Pixel v = Over(p.sourceAlpha && src->HasAlpha() ? s : (s | 0xFF000000u), t, p.constantAlpha);
            t = forceOpaque ? (v | 0xFF000000u) : v;
            break;
          }
          case BlitMode::Transparent:
            // The comparison ignores the source's alpha. Pixels of the key colour leave the target
            // as it is.
            if (ColorFromPixel(s) != p.key) t = s | 0xFF000000u;
            break;
        }
      }
    }
  }
  return true;
}

// Normalises a logical rectangle given by a corner and a signed size into a
// device rectangle and a mirror flag per axis.
Rect Normalise(const DC::Impl& d, int32_t x, int32_t y, int32_t w, int32_t h, bool& mx, bool& my) {
  // A negative size counts from the corner pixel backwards: x, x - 1, ...
  mx = w < 0;
  my = h < 0;
  // With x = 10 and w = -3 the rectangle runs from 8 to 11, right edge excluded, covering pixels
  // 8, 9 and 10.
  Rect r{mx ? x + w + 1 : x, my ? y + h + 1 : y, mx ? x + 1 : x + w, my ? y + 1 : y + h};
  return d.ToDevice(r);
}

// Null for a printer, which has no pixels to read back, and for a context with no bitmap selected.
// The pointer is borrowed, so the source context must keep its bitmap during the blit.
const Bitmap* SourceOf(const DC& src) {
  DC::Impl* s = src.GetImpl();
  if (s->IsVector()) return nullptr;
  return s->bitmap.get();
}

}  // namespace

bool DC::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy, uint32_t rop) {
  if (!m_impl->HasTarget()) return false;
  BlitParams p;
  p.table = rop::TableOf(rop);
  p.pattern = PixelFromColor(m_impl->st.brush.color);
  // Sizes that are not positive draw nothing and succeed; mirroring by negative sizes is left to
  // StretchBlt.
  if (w <= 0 || h <= 0) return true;
  Rect dst = m_impl->ToDevice(Rect::FromSize(x, y, w, h));
  // A source-less operation returns here before src is looked at, so src may be null for it.
  if (!rop::UsesSource(p.table)) return Blit(*m_impl, dst, false, false, nullptr, {}, p);
  if (!src) {
    SetLastGfxError("the raster operation needs a source");
    return false;
  }
  const Bitmap* sb = SourceOf(*src);
  if (!sb) {
    SetLastGfxError("the source context has no bitmap");
    return false;
  }
  // The source rectangle goes through the source context's own origin, not the target's.
  Rect sr = src->GetImpl()->ToDevice(Rect::FromSize(sx, sy, w, h));
  return Blit(*m_impl, dst, false, false, sb, sr, p);
}

bool DC::StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy, int32_t sw,
                    int32_t sh, uint32_t rop) {
  if (!m_impl->HasTarget()) return false;
  // A source bitmap is required here even when the raster operation would not read it.
  const Bitmap* sb = SourceOf(src);
  if (!sb) {
    SetLastGfxError("the source context has no bitmap");
    return false;
  }
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  BlitParams p;
  p.table = rop::TableOf(rop);
  p.pattern = PixelFromColor(m_impl->st.brush.color);
  bool mx, my, smx, smy;
  Rect dst = Normalise(*m_impl, x, y, w, h, mx, my);
  Rect sr = Normalise(*src.GetImpl(), sx, sy, sw, sh, smx, smy);
  // Two reversals on one axis cancel: w and sw both negative give an unmirrored copy.
  return Blit(*m_impl, dst, mx != smx, my != smy, sb, sr, p);
}

bool DC::AlphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy, int32_t sw,
                    int32_t sh, uint8_t constantAlpha, bool useSourceAlpha) {
  if (!m_impl->HasTarget()) return false;
  const Bitmap* sb = SourceOf(src);
  // Unlike BitBlt and StretchBlt, a zero or negative size is an error here, not an empty success.
  if (!sb || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
    SetLastGfxError("alpha blend needs a bitmap source and positive sizes");
    return false;
  }
  BlitParams p;
  p.mode = BlitMode::Alpha;
  p.constantAlpha = constantAlpha;
  p.sourceAlpha = useSourceAlpha;
  Rect dst = m_impl->ToDevice(Rect::FromSize(x, y, w, h));
  Rect sr = src.GetImpl()->ToDevice(Rect::FromSize(sx, sy, sw, sh));
  return Blit(*m_impl, dst, false, false, sb, sr, p);
}

bool DC::TransparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, Color transparent) {
  if (!m_impl->HasTarget()) return false;
  const Bitmap* sb = SourceOf(src);
  if (!sb || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
    SetLastGfxError("transparent blit needs a bitmap source and positive sizes");
    return false;
  }
  BlitParams p;
  p.mode = BlitMode::Transparent;
  // ColorFromPixel yields 24-bit values, so a key with anything in its top byte would never match.
  p.key = transparent & 0xFFFFFF;
  Rect dst = m_impl->ToDevice(Rect::FromSize(x, y, w, h));
  Rect sr = src.GetImpl()->ToDevice(Rect::FromSize(sx, sy, sw, sh));
  return Blit(*m_impl, dst, false, false, sb, sr, p);
}

bool DC::DrawBitmap(const Bitmap& bmp, const Rect& dstRect, const Rect& srcRect, bool useSourceAlpha) {
  if (!m_impl->HasTarget()) return false;
  if (dstRect.IsEmpty() || srcRect.IsEmpty()) return true;
  BlitParams p;
  // Without usable alpha the defaults stand and this is a plain copy, which can take the row-copy
  // path when sizes match.
  if (useSourceAlpha && bmp.HasAlpha()) {
    p.mode = BlitMode::Alpha;
    p.sourceAlpha = true;
  }
  // srcRect is already in bitmap pixels, so only the destination is shifted by the origin.
  return Blit(*m_impl, m_impl->ToDevice(dstRect), false, false, &bmp, srcRect, p);
}

}  // namespace plat
