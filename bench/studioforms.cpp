// The form designer's size drag, headless: one step over 20 selected
// elements of a 200-element form (a layout pass keeping its values, then the
// new width of each element worked out and given to it), against a plain
// layout pass of the same form. The goal is a step of at least 0.5x the
// speed of the plain pass (at most twice its time).
#include <benchmark/benchmark.h>

#include <vector>

#include "UiBench.h"
#include "studio/AP_FormSizing.h"
#include "ui/DT_UI_Adjust.h"
#include "ui/DT_UI_Unit.h"

namespace {

constexpr int kElements = 200;
constexpr int kSelected = 20;

plat::Rect TileRect(int i) { return plat::Rect{(i % 20) * 40, (i / 20) * 30, (i % 20) * 40 + 36, (i / 20) * 30 + 26}; }

Ref<CommonForm> MakeForm() {
  uibench::StartHeadless();
  return uibench::TileForm(nullptr, 800, 600, kElements, TileRect, 0);
}

void BM_PlainLayout(benchmark::State& state) {
  Ref<CommonForm> form = MakeForm();
  for (auto _ : state) {
    AdjustContext layout;
    form->LayoutForm(&layout);
    benchmark::DoNotOptimize(layout.passCount);
  }
}
BENCHMARK(BM_PlainLayout)->Unit(benchmark::kMicrosecond);

// The elements without children (the tiles), wherever the form keeps them.
void CollectTiles(Element* e, std::vector<Element*>& out) {
  if (e->GetChildCount() == 0)
    out.push_back(e);
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    CollectTiles(e->GetChild(i), out);
}

void BM_SizeDragStep(benchmark::State& state) {
  Ref<CommonForm> form = MakeForm();
  std::vector<Element*> tiles;
  CollectTiles(form.Get(), tiles);
  if (tiles.size() < size_t(kElements)) {
    state.SkipWithError("the form lacks its tiles");
    return;
  }
  int32_t delta = 0;
  for (auto _ : state) {
    AdjustContext layout;
    form->LayoutForm(&layout);
    delta = (delta + 1) % 40;
    for (int i = 0; i < kSelected; ++i) {
      Element* e = tiles[size_t(i * (kElements / kSelected))];
      SizeMeasure m;
      m.current = 36;
      m.layout = layout.Value(e, AdjustW);
      m.parentPerc = layout.Value(form.Get(), AdjustPercW);
      m.parentAvail = layout.Value(form.Get(), AdjustAvailW);
      e->Width().Parse(SizeOneDimension(u"36px", 1, delta, m, true));
    }
  }
}
BENCHMARK(BM_SizeDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
