// The inside of a device context, shared by the drawing layer's binding
// files (never included outside platform/gfx).
//
// Invariants:
//  - state.clip is in device pixels; clipRects is state.clip (or the whole
//    device when hasClip is false) cut to the device bounds, and clipBox the
//    box around them, valid while clipValid is true. Every change of clip,
//    bitmap or page clears clipValid.
//  - Every primitive is cut to clipBox before it is scan-converted or handed
//    to cairo: its cost follows what can show, never its full size, and
//    cairo never sees a coordinate beyond the device.
//  - cr (when not null) draws onto the current target with an identity
//    transform in device pixels (printers: scaled from printer pixels to PDF
//    points); crClipValid says its clip equals clipRects.
//  - A raster target is the selected bitmap; a vector target is a printer
//    page. Raster primitives write pixels directly, vector ones go to cairo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/DC.h"
#include "platform/gfx/Scan.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace plat {

struct GfxState {
  Pen pen;
  Brush brush = WhiteBrush;
  Font font;
  Color text = ColorBlack;
  Color bk = ColorWhite;
  BkMode bkMode = BkMode::Opaque;
  Rop2 rop = Rop2::CopyPen;
  uint32_t align = TaLeft | TaTop;
  Point org;
  bool hasClip = false;
  Region clip;
};

struct PrintJob;
struct PrintJobDeleter {
  void operator()(PrintJob* job) const;  // in Printer.cpp
};

struct DC::Impl {
  enum class Kind { Memory, Bitmap, Printer };
  Kind kind = Kind::Memory;
  std::shared_ptr<Bitmap> bitmap;
  GfxState st;
  std::vector<GfxState> saved;
  Point cp;  // current position, logical
  int32_t styleAt = 0;  // position in a styled pen's pattern, restarted by MoveTo

  std::vector<Rect> clipRects;
  Rect clipBox;
  bool clipValid = false;
  cairo_t* cr = nullptr;
  bool crClipValid = false;

  // Printers: the page in printer pixels and its unprintable margins.
  std::unique_ptr<PrintJob, PrintJobDeleter> job;
  Size page;
  Point pageOffset;
  int32_t dpi = 96;

  ~Impl();

  bool IsVector() const { return kind == Kind::Printer; }
  // Whether there is somewhere to draw (a bitmap, or a printer page open).
  bool HasTarget() const;
  // Device size in pixels (0 x 0 without a target).
  Size DeviceSize() const;
  int32_t Dpi() const;
  // Visible area in device pixels.
  const std::vector<Rect>& Clip();
  // The box around the visible area (empty when nothing shows).
  const Rect& ClipBox() {
    Clip();
    return clipBox;
  }
  // The rows a shape must be scanned over for what shows, with `margin`
  // rows more on each side.
  scan::Rows VisibleRows(int32_t margin);
  void InvalidateClip() {
    clipValid = false;
    crClipValid = false;
  }
  // cairo over the target with the clip applied, or null.
  cairo_t* Cairo();
  void DropCairo();

  Point ToDevice(Point p) const { return {p.x + st.org.x, p.y + st.org.y}; }
  Rect ToDevice(const Rect& r) const { return r.Offset(st.org); }

  // Paints device rectangles in a colour with a raster op, inside the clip.
  void PaintRects(const Rect* rects, size_t n, Color c, Rop2 rop);
  // Fills device rectangles with a brush (solid or hatched).
  void FillRectsBrush(const Rect* rects, size_t n, const Brush& b);
  void PaintSpans(const std::vector<scan::Span>& spans, Color c, Rop2 rop);
  void FillSpansBrush(const std::vector<scan::Span>& spans, const Brush& b);
  // The pixels of a pen line from a to b (device coordinates, b left out),
  // with the pen's style pattern starting at styleStart; answers the pattern
  // position after the line. Only the steps that can show are visited.
  // With gather, the pixels of a line without gaps are added to it as
  // rectangles instead of being painted.
  int32_t PaintPenLine(Point a, Point b, const Pen& pen, int32_t styleStart, std::vector<Rect>* gather = nullptr);
};

// Fills the current cairo path with a hatch brush's pattern, keeping the path.
void FillPathWithHatch(cairo_t* cr, const Brush& b);

// Strokes the current cairo path with a pen (printers), the dash pattern
// starting dashOffset pixels in.
void StrokeWithPen(cairo_t* cr, const Pen& pen, double dashOffset = 0);

// Sets the cairo source colour for a colour value.
void SetSourceColor(cairo_t* cr, Color c);

}  // namespace plat
