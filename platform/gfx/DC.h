// Device contexts: where drawing goes (a bitmap in memory, a window's back
// buffer, or printed pages) and the state it is drawn with.
//
// Coordinates are logical pixels; the viewport origin maps logical (0, 0) to
// a device pixel. The integer rules of raster drawing hold exactly on bitmap
// devices (antialiasing is off for every primitive but text):
//  - FillRect covers the columns left..right-1 and rows top..bottom-1.
//  - MoveTo/LineTo paint the start point and not the end point.
//  - Rectangle and Ellipse outline with the pen and fill the inside with the
//    brush; both stay within {left, top, right, bottom} exclusive, for a one
//    pixel pen the outline covers the outermost columns and rows.
//  - Polygons fill the pixels whose centres lie inside.
//
// State: pen, brush, font, text and background colours, background mode,
// raster op, text alignment, viewport origin and clip region form one record.
// Save() pushes a copy on a stack and Restore() pops it (DCSaver does both
// for a scope). The selected bitmap is not part of the saved state.
//
// A DC belongs to one thread. Calls on a DC whose device is missing (a memory
// DC without a bitmap, a printer DC outside a page) do nothing and answer false.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

namespace plat {

enum class BkMode : uint8_t { Transparent = 1, Opaque = 2 };

// Raster operations of lines and fills: the result from the pen (or brush)
// colour P and the destination D, bit by bit. The numbers are the stored ones.
enum class Rop2 : uint8_t {
  Black = 1, NotMergePen, MaskNotPen, NotCopyPen, MaskPenNot, Not, XorPen, NotMaskPen,
  MaskPen, NotXorPen, Nop, MergeNotPen, CopyPen, MergePenNot, MergePen, White,
};

// Raster operations of blits (source S, pattern/brush P, destination D).
enum Rop3 : uint32_t {
  RopSrcCopy = 0x00CC0020,
  RopSrcPaint = 0x00EE0086,    // S | D
  RopSrcAnd = 0x008800C6,      // S & D
  RopSrcInvert = 0x00660046,   // S ^ D
  RopSrcErase = 0x00440328,    // S & ~D
  RopNotSrcCopy = 0x00330008,  // ~S
  RopNotSrcErase = 0x001100A6, // ~(S | D)
  RopMergeCopy = 0x00C000CA,   // P & S
  RopMergePaint = 0x00BB0226,  // ~S | D
  RopPatCopy = 0x00F00021,     // P
  RopPatPaint = 0x00FB0A09,    // P | ~S | D
  RopPatInvert = 0x005A0049,   // P ^ D
  RopDstInvert = 0x00550009,   // ~D
  RopBlackness = 0x00000042,
  RopWhiteness = 0x00FF0062,
};

// Text alignment of TextOut: the reference point is the left, right or centre
// and the top, bottom or baseline of the text; UpdateCP moves the current
// position instead of using (x, y).
enum TextAlign : uint32_t {
  TaLeft = 0, TaUpdateCP = 1, TaRight = 2, TaCenter = 6,
  TaTop = 0, TaBottom = 8, TaBaseline = 24,
};

// Options of ExtTextOut.
enum TextOutOptions : uint32_t { EtoOpaque = 0x2, EtoClipped = 0x4 };

// Format flags of DrawText. With DtExpandTabs tabs expand to the next
// multiple of eight columns; DtTabStop puts the tab size in bits 8-15 of the
// format instead (those bits then are not flags). DtInternal,
// DtModifyString, DtRtlReading and DtNoFullWidthCharBreak are accepted and
// have no effect: text runs left to right.
enum DrawTextFormat : uint32_t {
  DtTop = 0x0, DtLeft = 0x0, DtCenter = 0x1, DtRight = 0x2, DtVCenter = 0x4, DtBottom = 0x8,
  DtWordBreak = 0x10, DtSingleLine = 0x20, DtExpandTabs = 0x40, DtTabStop = 0x80,
  DtNoClip = 0x100, DtExternalLeading = 0x200, DtCalcRect = 0x400, DtNoPrefix = 0x800,
  DtInternal = 0x1000, DtEditControl = 0x2000, DtPathEllipsis = 0x4000, DtEndEllipsis = 0x8000,
  DtModifyString = 0x10000, DtRtlReading = 0x20000, DtWordEllipsis = 0x40000,
  DtNoFullWidthCharBreak = 0x80000, DtHidePrefix = 0x100000, DtPrefixOnly = 0x200000,
};

// Edges of DrawEdge: an outer and an inner border, each raised or sunken.
enum EdgeType : uint32_t {
  BdrRaisedOuter = 0x1, BdrSunkenOuter = 0x2, BdrRaisedInner = 0x4, BdrSunkenInner = 0x8,
  EdgeRaised = BdrRaisedOuter | BdrRaisedInner,
  EdgeSunken = BdrSunkenOuter | BdrSunkenInner,
  EdgeEtched = BdrSunkenOuter | BdrRaisedInner,
  EdgeBump = BdrRaisedOuter | BdrSunkenInner,
};
enum EdgeFlags : uint32_t {
  BfLeft = 0x1, BfTop = 0x2, BfRight = 0x4, BfBottom = 0x8, BfRect = 0xF,
  BfMiddle = 0x800, BfSoft = 0x1000, BfAdjust = 0x2000, BfFlat = 0x4000, BfMono = 0x8000,
};

// Device capabilities.
enum class DeviceCap : uint8_t {
  LogPixelsX, LogPixelsY,     // pixels per inch
  HorzRes, VertRes,           // printable (or bitmap) area in pixels
  HorzSize, VertSize,         // printable area in millimetres
  PhysicalWidth, PhysicalHeight,     // whole page in pixels (printers; else as HorzRes/VertRes)
  PhysicalOffsetX, PhysicalOffsetY,  // unprintable margin at the left and top in pixels
  BitsPixel, Planes,
  Technology,                 // 1 raster display, 2 raster printer (see DeviceTechnology)
};
enum DeviceTechnology : int32_t { TechRasterDisplay = 1, TechRasterPrinter = 2 };

// Direction of GradientFill.
enum class GradientDirection : uint8_t { Horizontal, Vertical };  // colour changes along x, along y

class DC;

// Saves a DC's state for a scope and restores it on exit.
class DCSaver {
public:
  explicit DCSaver(DC& dc);
  ~DCSaver();
  DCSaver(const DCSaver&) = delete;
  DCSaver& operator=(const DCSaver&) = delete;
private:
  DC& m_dc;
  int m_level;
};

class DC {
public:
  // A memory context compatible with the screen, with no bitmap selected yet.
  static std::unique_ptr<DC> CreateMemory();
  // A context that draws into a bitmap someone else owns (a window's back
  // buffer); null for a null bitmap.
  static std::unique_ptr<DC> ForBitmap(std::shared_ptr<Bitmap> target);

  ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  // --- target -------------------------------------------------------------
  // Selects the bitmap to draw into and answers the previous one. Resets the
  // clip region to the whole bitmap.
  std::shared_ptr<Bitmap> SelectBitmap(std::shared_ptr<Bitmap> bitmap);
  const std::shared_ptr<Bitmap>& SelectedBitmap() const;
  // A bitmap compatible with this context: opaque, black, width x height.
  std::shared_ptr<Bitmap> CreateCompatibleBitmap(int32_t width, int32_t height) const;
  int32_t DeviceCaps(DeviceCap cap) const;
  bool IsPrinter() const;

  // --- state --------------------------------------------------------------
  // Save answers the new depth (1 for the first save). Restore(-1) pops one
  // level, Restore(n > 0) returns to the state saved at depth n; false when
  // there is no such level.
  int Save();
  bool Restore(int level = -1);
  int SaveDepth() const;

  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  const Pen& CurrentPen() const;
  const Brush& CurrentBrush() const;
  const Font& CurrentFont() const;

  Color SetTextColor(Color c);
  Color TextColor() const;
  Color SetBkColor(Color c);
  Color BkColor() const;
  BkMode SetBkMode(BkMode m);
  BkMode GetBkMode() const;
  Rop2 SetRop2(Rop2 op);
  Rop2 GetRop2() const;
  uint32_t SetTextAlign(uint32_t align);
  uint32_t GetTextAlign() const;

  // Logical (0, 0) lands on device pixel origin.
  Point SetViewportOrg(Point origin);
  Point ViewportOrg() const;
  Point OffsetViewportOrg(int32_t dx, int32_t dy);

  // --- clipping (logical coordinates, answers the new region's kind) --------
  // Replaces the clip region by a copy of region (given in device pixels, as
  // the graphics system does); nullptr removes clipping.
  Region::Complexity SelectClipRegion(const Region* region);
  Region::Complexity IntersectClipRect(const Rect& r);
  Region::Complexity ExcludeClipRect(const Rect& r);
  Region::Complexity OffsetClipRegion(int32_t dx, int32_t dy);
  // The clip region in device pixels (the whole device when there is none).
  Region ClipRegion() const;
  // Whether a clip region was selected (as opposed to the whole device).
  bool HasClipRegion() const;
  // Bounds of the visible area in logical coordinates.
  Rect ClipBox() const;
  bool PtVisible(Point p) const;
  bool RectVisible(const Rect& r) const;

  // --- primitives (logical coordinates) ------------------------------------
  bool FillRect(const Rect& r, const Brush& brush);
  bool FillRect(const Rect& r, Color c) { return FillRect(r, Brush::Solid(c)); }
  // A one-pixel frame of the brush just inside r.
  bool FrameRect(const Rect& r, const Brush& brush);
  // Inverts every colour bit inside r.
  bool InvertRect(const Rect& r);
  bool FillRegion(const Region& rgn, const Brush& brush);  // region in logical coordinates
  bool FrameRegion(const Region& rgn, const Brush& brush, int32_t w, int32_t h);
  bool Rectangle(const Rect& r);
  bool RoundRect(const Rect& r, int32_t cornerW, int32_t cornerH);
  bool Ellipse(const Rect& r);
  bool Polygon(const Point* points, size_t count);
  bool Polygon(const std::vector<Point>& pts) { return Polygon(pts.data(), pts.size()); }
  // Lines through the points in turn (each end point not painted but the
  // next segment starts there).
  bool Polyline(const Point* points, size_t count);
  bool Polyline(const std::vector<Point>& pts) { return Polyline(pts.data(), pts.size()); }
  // Several polylines, counts[i] points each, painted as Polyline paints
  // each in turn. On a bitmap with a solid pen and the copy raster op, the
  // pixels of all of them are painted in one fill, so thousands of short
  // lines cost what their pixels cost.
  bool PolyPolyline(const Point* points, const uint32_t* counts, size_t polylines);
  Point MoveTo(Point p);
  Point CurrentPosition() const;
  bool LineTo(Point p);
  // Answers the colour set (the nearest the device has), ColorInvalid outside.
  Color SetPixel(Point p, Color c);
  Color GetPixel(Point p) const;
  // Dotted frame of alternating pixels drawn by inverting; drawing it twice
  // removes it.
  bool DrawFocusRect(const Rect& r);
  // Three-dimensional border with the system colours; with BfAdjust r shrinks
  // by the width drawn.
  bool DrawEdge(Rect& r, uint32_t edge, uint32_t flags);
  // Colour from `from` to `to` along the direction; with banded, in steps of
  // at most 8 pixels (as a display with few colours shows it), else one
  // colour per pixel line.
  bool GradientFill(const Rect& r, Color from, Color to, GradientDirection dir, bool banded = false);

  // --- blits (logical coordinates of both contexts) --------------------------
  bool BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy,
              uint32_t rop = RopSrcCopy);
  // Nearest-pixel scaling; a negative width or height mirrors.
  bool StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint32_t rop = RopSrcCopy);
  // Source over destination with the source's per-pixel alpha (when
  // useSourceAlpha) and a constant alpha 0-255 applied on top.
  bool AlphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint8_t constantAlpha, bool useSourceAlpha);
  // Copies every source pixel but those of the transparent colour.
  bool TransparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC& src, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, Color transparent);
  // Draws a bitmap without a second context (bitmap pixels 0..w, 0..h).
  bool DrawBitmap(const Bitmap& bmp, const Rect& dst, const Rect& srcRect, bool useSourceAlpha = true);

  // --- text ------------------------------------------------------------------
  bool TextOut(int32_t x, int32_t y, std::u16string_view text);
  // With EtoOpaque the rectangle is filled with the background colour first;
  // with EtoClipped the text is clipped to it.
  bool ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* r, std::u16string_view text);
  // Draws (or with DtCalcRect measures) text in r by the format flags.
  // Answers the height of the text drawn (0 on failure); with DtCalcRect r
  // receives the extent (its right and bottom grow or shrink to the text).
  int32_t DrawText(std::u16string_view text, Rect& r, uint32_t format);
  Size GetTextExtent(std::u16string_view text) const;
  // Extent of the text and, per UTF-16 unit, the x position after it (the
  // caret position after unit i is positions[i]). With maxExtent >= 0, fit
  // receives how many units fit in maxExtent.
  Size GetTextExtentEx(std::u16string_view text, int32_t maxExtent, int32_t* fit,
                       std::vector<int32_t>* positions) const;
  TextMetrics GetTextMetrics() const;

  struct Impl;
  Impl* GetImpl() const { return m_impl.get(); }

private:
  friend std::unique_ptr<DC> CreatePrinterDC(std::string_view printerName);
  explicit DC(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat
