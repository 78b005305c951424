// Forms on screen against their baselines, in one run:
//  - a 100-element form from Open to its first presented frame, against a bare
//    window of the same size painting 100 filled rectangles (both on a private
//    X server); the goal is at most 10x;
//  - a full repaint of that 800x600 form, against cairo filling the
//    background and the same 100 rectangles into an ARGB32 surface; the goal
//    is at most 1.5x.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "UiBench.h"
#include "XServer.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kTiles = 100;

plat::Rect TileRect(int i) { return plat::Rect{(i % 10) * 80, (i / 10) * 60, (i % 10) * 80 + 70, (i / 10) * 60 + 50}; }
using uibench::TileColor;

uitest::XServer g_server;

bool StartOnce(bool x11) {
  uibench::StartFramework();
  if (x11)
    return g_server.Start() && plat::OpenDisplayOfKind(plat::DisplayKind::X11);
  return plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
}

Ref<CommonForm> MakeForm() { return uibench::TileForm(nullptr, 800, 600, kTiles, TileRect, ElementCustomAdjust); }

void Drain() {
  uibench::Drain();
  plat::FlushDisplay();
}

void BM_FormOpenToFirstFrame(benchmark::State& state) {
  if (!StartOnce(true)) {
    state.SkipWithError("no X server");
    return;
  }
  uibench::TimeOpenToFirstFrame(state, MakeForm);
  plat::CloseDisplay();
  g_server.Stop();
}
BENCHMARK(BM_FormOpenToFirstFrame)->Unit(benchmark::kMillisecond);

void PaintRects(plat::DC& dc) {
  dc.FillRect(plat::Rect{0, 0, 800, 600}, plat::Color(0xF0F0F0));
  for (int i = 0; i < kTiles; ++i)
    dc.FillRect(TileRect(i), plat::Color(TileColor(i)));
}

void BM_BareWindowFirstFrame(benchmark::State& state) {
  if (!StartOnce(true)) {
    state.SkipWithError("no X server");
    return;
  }
  uibench::RegisterPaintingClass<PaintRects>("BenchRects");
  for (auto _ : state) {
    plat::HWND h = plat::CreateWindowEx(0, "BenchRects", u"Bench", plat::WS_POPUP | plat::WS_CAPTION | plat::WS_VISIBLE,
                                        0, 0, 802, 622, nullptr, 0, nullptr);
    Drain();
    state.PauseTiming();
    plat::DestroyWindow(h);
    Drain();
    state.ResumeTiming();
  }
  plat::CloseDisplay();
  g_server.Stop();
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FormFullRepaint(benchmark::State& state) {
  StartOnce(false);
  Ref<CommonForm> form = MakeForm();
  Var result;
  form->Open(result, false, nullptr, String());
  Drain();
  uibench::RepaintWhole(state, *form, 800, 600);
  form->Destroy();
  plat::CloseDisplay();
}
BENCHMARK(BM_FormFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_CairoRectsBaseline(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_rectangle(cr, 0, 0, 800, 600);
    cairo_fill(cr);
    for (int i = 0; i < kTiles; ++i) {
      plat::Rect r = TileRect(i);
      ColorRef c = TileColor(i);
      cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
      cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
      cairo_fill(cr);
    }
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoRectsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
