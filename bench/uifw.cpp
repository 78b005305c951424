// The user interface's foundations against their baselines, in one run:
//  - a layout pass over a 1,000-element tree against a bare walk that applies
//    precomputed rectangles to the same tree (goal: within 25 times);
//  - loading a compiled 512 x 512 24-bit bitmap against decoding the same
//    bytes with the drawing layer directly (goal: at least 0.7 times as fast).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gfx/Image.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Adjust.h"
#include "ui/DT_UI_Image.h"

namespace {

class Box : public Element {
  DT_OBJECT(Box, Element)

public:
  plat::Rect rect{};
  bool SetRect(const plat::Rect& r) override {
    rect = r;
    return true;
  }
  bool ResizeFromRect(const plat::Rect& r) override {
    rect = r;
    return true;
  }
  double GetChildPadding() override { return 2; }
};

// Ten columns of ten rows of ten boxes: 1,111 elements, sizes in px and %.
Ref<Box> MakeTree() {
  Ref<Box> root(DT_NEW Box());
  root->Width().Parse(u"800");
  root->SetElementFlags(0x41, 0xFF);  // a row
  for (int c = 0; c < 10; ++c) {
    Ref<Box> column(DT_NEW Box());
    column->Width().Parse(u"10%");
    root->ChildInsert(column.Get(), nullptr, false);
    for (int r = 0; r < 10; ++r) {
      Ref<Box> row(DT_NEW Box());
      row->SetElementFlags(0x41, 0xFF);
      column->ChildInsert(row.Get(), nullptr, false);
      for (int k = 0; k < 10; ++k) {
        Ref<Box> leaf(DT_NEW Box());
        leaf->Width().Parse(k % 2 ? u"7" : u"10%");
        leaf->Height().Parse(u"12");
        row->ChildInsert(leaf.Get(), nullptr, false);
      }
    }
  }
  return root;
}

void Collect(Element* e, std::vector<Element*>& out) {
  out.push_back(e);
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    Collect(e->GetChild(i), out);
}

void BM_LayoutPass(benchmark::State& state) {
  Ref<Box> root = MakeTree();
  AdjustContext ctx;
  for (auto _ : state) {
    root->Adjust(&ctx);
    benchmark::DoNotOptimize(root->rect);
  }
  state.counters["elements"] = double(ctx.nodeCount);
}
BENCHMARK(BM_LayoutPass);

void ApplyWalk(Element* e, const std::vector<plat::Rect>& rects, size_t& i) {
  e->SetRect(rects[i++]);
  for (int32_t k = 0; k < e->GetChildCount(); ++k)
    ApplyWalk(e->GetChild(k), rects, i);
}

void BM_BareApplyWalk(benchmark::State& state) {
  Ref<Box> root = MakeTree();
  root->Adjust(nullptr);
  std::vector<Element*> all;
  Collect(root.Get(), all);
  std::vector<plat::Rect> rects;
  for (Element* e : all)
    rects.push_back(static_cast<Box*>(e)->rect);
  for (auto _ : state) {
    size_t i = 0;
    ApplyWalk(root.Get(), rects, i);
    benchmark::DoNotOptimize(root->rect);
  }
}
BENCHMARK(BM_BareApplyWalk);

std::vector<uint8_t> CompiledBitmap() {
  const int w = 512, h = 512;
  const uint32_t row = w * 3, pixels = row * h;
  std::vector<uint8_t> file(54 + pixels);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  file[26] = 1;
  file[28] = 24;
  for (uint32_t i = 0; i < pixels; ++i)
    file[54 + i] = uint8_t(i * 7);
  std::vector<uint8_t> out;
  BuildCompiledBitmap(file.data(), file.size(), out);
  return out;
}

void BM_LoadCompiledBitmap(benchmark::State& state) {
  std::vector<uint8_t> data = CompiledBitmap();
  for (auto _ : state) {
    Ref<Image> image(DT_NEW Image());
    image->LoadCompiled(data.data(), data.size());
    benchmark::DoNotOptimize(image->GetBitmap());
  }
}
BENCHMARK(BM_LoadCompiledBitmap);

void BM_PlatformBitmapFromDib(benchmark::State& state) {
  std::vector<uint8_t> data = CompiledBitmap();
  const uint8_t* payload = data.data() + CompiledImageHeaderSize;
  for (auto _ : state) {
    auto bmp = plat::BitmapFromDib(payload, 40, payload + 40, data.size() - CompiledImageHeaderSize - 40);
    benchmark::DoNotOptimize(bmp);
  }
}
BENCHMARK(BM_PlatformBitmapFromDib);

}  // namespace
