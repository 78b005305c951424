// Drawing bitmaps stretched, tiled and in the disabled look.
#include "platform/gfx/DC.h"
#include "platform/gfx/Image.h"

namespace plat {

bool DrawImageStretched(DC& dc, const Bitmap& bmp, const Rect& dst) {
  return dc.DrawBitmap(bmp, dst, {0, 0, bmp.Width(), bmp.Height()});
}

bool DrawImageTiled(DC& dc, const Bitmap& bmp, const Rect& dst) {
  if (dst.IsEmpty()) return true;
  DCSaver saver(dc);
  dc.IntersectClipRect(dst);
  for (int32_t y = dst.top; y < dst.bottom; y += bmp.Height()) {
    for (int32_t x = dst.left; x < dst.right; x += bmp.Width()) {
      if (!dc.DrawBitmap(bmp, Rect::FromSize(x, y, bmp.Width(), bmp.Height()), {0, 0, bmp.Width(), bmp.Height()}))
        return false;
    }
  }
  return true;
}

bool DrawImageDisabled(DC& dc, const Bitmap& bmp, int32_t x, int32_t y) {
  // The picture's shape: visible pixels darker than mid-grey. The shape is
  // drawn in the highlight colour one pixel down and right, then in the
  // shadow colour in place, which gives the engraved look of disabled
  // controls.
  std::shared_ptr<Bitmap> look = Bitmap::Create(bmp.Width() + 1, bmp.Height() + 1, true);
  if (!look) return false;
  Pixel hi = PixelFromColor(SysColor(SysColorBtnHighlight));
  Pixel sh = PixelFromColor(SysColor(SysColorBtnShadow));
  auto dark = [&](int32_t px, int32_t py) {
    Pixel p = bmp.GetPixel(px, py);
    uint32_t a = p >> 24;
    if (a < 128) return false;
    uint32_t lum = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
    return lum * 255 < 128 * a;  // compare the un-premultiplied luminance
  };
  for (int32_t py = 0; py < bmp.Height(); ++py)
    for (int32_t px = 0; px < bmp.Width(); ++px)
      if (dark(px, py)) look->SetPixel(px + 1, py + 1, hi);
  for (int32_t py = 0; py < bmp.Height(); ++py)
    for (int32_t px = 0; px < bmp.Width(); ++px)
      if (dark(px, py)) look->SetPixel(px, py, sh);
  return dc.DrawBitmap(*look, Rect::FromSize(x, y, look->Width(), look->Height()),
                       {0, 0, look->Width(), look->Height()}, true);
}

bool DrawImageKeyed(DC& dc, const Bitmap& bmp, int32_t x, int32_t y, Color key) {
  std::shared_ptr<Bitmap> look = Bitmap::Create(bmp.Width(), bmp.Height(), true);
  if (!look) return false;
  const Pixel keyed = PixelFromColor(key);
  for (int32_t py = 0; py < bmp.Height(); ++py)
    for (int32_t px = 0; px < bmp.Width(); ++px)
      if (Pixel p = bmp.GetPixel(px, py); p != keyed) look->SetPixel(px, py, p);
  return dc.DrawBitmap(*look, Rect::FromSize(x, y, look->Width(), look->Height()),
                       {0, 0, look->Width(), look->Height()}, true);
}

}  // namespace plat
