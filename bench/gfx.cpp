// The drawing layer against cairo and pango doing the same work directly:
// filling and blitting an 800 x 600 back buffer, and drawing 10,000 short
// text runs. The goal is to stay within 1.5 times of the direct calls.
// Outlines far larger than the buffer cost what shows of them.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/DC.h"

using namespace plat;

namespace {

// Surfaces, fonts, pens and texts are made before each timed loop, so the loops measure drawing
// alone. The fill, blit and text benchmarks come in pairs that use the same positions and sizes,
// and a change to one side must be made to the other or their ratio means nothing. The outline
// benchmark is compared with itself at several sizes, and the two ink benchmarks with each other.
constexpr int W = 800, H = 600;

// Same fonts as the tests, whatever the machine has installed.
struct FontsEnvironment {
  // Runs during static initialisation, so the variable is set before any benchmark asks for a
  // font. The final 0 keeps a FONTCONFIG_FILE that the environment already has.
  FontsEnvironment() { setenv("FONTCONFIG_FILE", MORVANE_TEST_DATA "/fonts/fonts.conf", 0); }
} g_fonts;

void BM_Layer_FillBackBuffer(benchmark::State& state) {
  auto buffer = Bitmap::Create(W, H);
  auto dc = DC::ForBitmap(buffer);
  Color c = 0;
  for (auto _ : state) {
    dc->FillRect({0, 0, W, H}, c);
    // The remainders scatter the squares yet keep them whole inside the buffer: x ends at 699 +
    // 100 = 799 at most and y at 599. Square 20 lands at 740 % 700 = 40 and 1060 % 500 = 60.
    for (int i = 0; i < 100; ++i) dc->FillRect(Rect::FromSize((i * 37) % 700, (i * 53) % 500, 100, 100), c ^ 0xFFFFFF);
    c += 0x010101;
    benchmark::DoNotOptimize(buffer->Bits());
  }
}
BENCHMARK(BM_Layer_FillBackBuffer);

void BM_Cairo_FillBackBuffer(benchmark::State& state) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  double v = 0;
  for (auto _ : state) {
    cairo_set_source_rgb(cr, v, v, v);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1 - v, 1 - v, 1 - v);
    for (int i = 0; i < 100; ++i) {
      cairo_rectangle(cr, (i * 37) % 700, (i * 53) % 500, 100, 100);
      cairo_fill(cr);
    }
    // A step of 0.004 is about one level of 255, and restarting above 0.9 keeps both v and 1 - v
    // within cairo's range of 0 to 1.
    v = v > 0.9 ? 0 : v + 0.004;
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_Cairo_FillBackBuffer);

void BM_Layer_BlitBackBuffer(benchmark::State& state) {
  auto buffer = Bitmap::Create(W, H);
  auto window = DC::ForBitmap(buffer);
  auto mem = DC::CreateMemory();
  mem->SelectBitmap(Bitmap::Create(W, H));
  mem->FillRect({0, 0, W, H}, 0x336699);
  for (auto _ : state) {
    window->BitBlt(0, 0, W, H, mem.get(), 0, 0);
    benchmark::DoNotOptimize(buffer->Bits());
  }
}
BENCHMARK(BM_Layer_BlitBackBuffer);

void BM_Cairo_BlitBackBuffer(benchmark::State& state) {
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* fill = cairo_create(src);
  // The colour of the layer's 0x336699, whose low byte is red: 0x99 is 153, and 153 / 255 = 0.6.
  cairo_set_source_rgb(fill, 0.6, 0.4, 0.2);
  cairo_paint(fill);
  cairo_destroy(fill);
  cairo_t* cr = cairo_create(dst);
  // SOURCE replaces the destination pixels as a plain copy does; the default operator would blend
  // by the source's alpha.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (auto _ : state) {
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(dst));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(src);
  cairo_surface_destroy(dst);
}
BENCHMARK(BM_Cairo_BlitBackBuffer);

constexpr int Runs = 10000;

void BM_Layer_TextRuns(benchmark::State& state) {
  auto buffer = Bitmap::Create(W, H);
  auto dc = DC::ForBitmap(buffer);
  dc->SelectFont(Font::FromPoints(u"Verdana", 8));
  dc->SetBkMode(BkMode::Transparent);
  std::u16string labels[10];
  for (int i = 0; i < 10; ++i) labels[i] = u"Item " + std::u16string(1, char16_t(u'0' + i)) + u"0";
  for (auto _ : state) {
    // The text starts inside the buffer, at x up to 759 and y up to 589, but runs near the right
    // edge are cut off there. Only ten different labels occur, so text 13 is "Item 30" again.
    for (int i = 0; i < Runs; ++i) dc->TextOut((i * 71) % 760, (i * 13) % 590, labels[i % 10]);
    benchmark::DoNotOptimize(buffer->Bits());
  }
  state.SetItemsProcessed(state.iterations() * Runs);
}
BENCHMARK(BM_Layer_TextRuns)->Unit(benchmark::kMillisecond);

void BM_Cairo_TextRuns(benchmark::State& state) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // At 96 dots per inch the layer's 8 points are 10.67 pixels, hence 11px here.
  PangoFontDescription* desc = pango_font_description_from_string("Verdana 11px");
  pango_layout_set_font_description(layout, desc);
  std::string labels[10];
  for (int i = 0; i < 10; ++i) labels[i] = "Item " + std::to_string(i) + "0";
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (auto _ : state) {
    for (int i = 0; i < Runs; ++i) {
      // One layout serves all runs, but setting its text discards the previous shaping, so each
      // run is laid out anew.
      pango_layout_set_text(layout, labels[i % 10].c_str(), -1);
      cairo_move_to(cr, (i * 71) % 760, (i * 13) % 590);
      pango_cairo_show_layout(cr, layout);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  state.SetItemsProcessed(state.iterations() * Runs);
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_Cairo_TextRuns)->Unit(benchmark::kMillisecond);

// Outlines whose size is the argument, crossing the back buffer: a
// rectangle, a dashed diagonal, a 3-pixel line and an ellipse. The cost
// should stay flat as the size grows past the buffer.
void BM_Layer_OutlinesOfGrowingSize(benchmark::State& state) {
  auto buffer = Bitmap::Create(W, H);
  auto dc = DC::ForBitmap(buffer);
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    dc->SelectPen(Pen::Solid(0));
    dc->SelectBrush(NullBrush);
    dc->Rectangle({10, 10, n, H - 10});
    // Centred on the buffer's top left corner. At n = 1000 the arc just reaches the far corner, as
    // 800² + 600² = 1000²; at the larger sizes the whole buffer lies inside it and no outline
    // shows.
    dc->Ellipse({-n, -n, n, n});
    dc->SelectPen(Pen{PenStyle::Dash, 1, 0});
    dc->MoveTo({-n, -n});
    // Only the stretch from (0, 0) to (600, 600) shows, though the dashes run over the line's full
    // length.
    dc->LineTo({n, n});
    dc->SelectPen(Pen::Solid(0xFF, 3));
    dc->MoveTo({-n, H / 2});
    dc->LineTo({n, H / 2 + 7});
    benchmark::DoNotOptimize(buffer->Bits());
  }
}
BENCHMARK(BM_Layer_OutlinesOfGrowingSize)->Arg(1000)->Arg(100000)->Arg(99999999)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A signature pad's worth of ink: 65,535 short segments of a 2-pixel pen
// zig-zagging over 300 x 150 pixels, line by line and as polylines at once.
std::vector<Point> InkPoints() {
  std::vector<Point> points;
  // Points stay within x 10 to 289 and y 10 to 139, clear of the bitmap's edges. Each step goes 7
  // right and 13 down; y wraps every 10 points and x every 40, so the same 40 points repeat and
  // the ink is drawn over itself.
  for (int i = 0; i < 65535; ++i) points.push_back({10 + (i * 7) % 280, 10 + (i * 13) % 130});
  return points;
}

void BM_Layer_InkLineByLine(benchmark::State& state) {
  auto buffer = Bitmap::Create(300, 150);
  auto dc = DC::ForBitmap(buffer);
  dc->SelectPen(Pen::Solid(0, 2));
  const std::vector<Point> points = InkPoints();
  for (auto _ : state) {
    // Each LineTo starts where the last one ended, so without this a new pass would begin with a
    // line from the final point.
    dc->MoveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i) dc->LineTo(points[i]);
  }
}
BENCHMARK(BM_Layer_InkLineByLine)->Unit(benchmark::kMillisecond);

void BM_Layer_InkPolyPolyline(benchmark::State& state) {
  auto buffer = Bitmap::Create(300, 150);
  auto dc = DC::ForBitmap(buffer);
  dc->SelectPen(Pen::Solid(0, 2));
  const std::vector<Point> points = InkPoints();
  const uint32_t count = uint32_t(points.size());
  // The counts are an array with one entry per polyline; here a single entry covers all the
  // points.
  for (auto _ : state) dc->PolyPolyline(points.data(), &count, 1);
}
BENCHMARK(BM_Layer_InkPolyPolyline)->Unit(benchmark::kMillisecond);

}  // namespace
