// A splitter drag against its baseline, in one run: one step of a drag (the
// resize of the two sides, a layout pass and the repaint) on a 100-element
// form, against one layout pass plus one full repaint of the same form (the
// goal: within 1.3 times). Both on the headless display.
#include <benchmark/benchmark.h>

#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window_Split.h"

#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include "UiBench.h"

namespace {

constexpr int kTilesPerSide = 48;

class BenchTile : public Window {
public:
  explicit BenchTile(ColorRef c) { SetBkColor(c); }
};

Ref<ParentWindow> MakeColumn(const char16_t* width, int first) {
  Ref<ParentWindow> column(DT_NEW ParentWindow());
  column->Width().Parse(String(width));
  column->Height().Parse(String(u"100%"));
  column->InitFromAttributes(nullptr, nullptr);
  column->SetElementFlags(ElementSplitSizable, 0);
  for (int i = 0; i < kTilesPerSide; ++i) {
    Ref<BenchTile> t(DT_NEW BenchTile(ColorRef(((first + i) * 2654435761u) & 0xFFFFFF)));
    t->Width().Parse(String(u"100%"));
    t->Height().SetPixels(11);
    column->ChildInsert(t.Get(), nullptr, true);
  }
  return column;
}

// An 800 x 600 form: a row pane with a raised splitter between two columns
// of 48 tiles each (104 elements with the containers' client windows).
struct Scene {
  Ref<CommonForm> form;
  Ref<ParentWindow> pane;
  Scene() {
    form = Ref<CommonForm>(DT_NEW CommonForm());
    form->Width().SetPixels(800);
    form->Height().SetPixels(600);
    form->InitFromAttributes(nullptr, nullptr);
    pane = Ref<ParentWindow>(DT_NEW ParentWindow());
    pane->Width().Parse(String(u"100%"));
    pane->Height().Parse(String(u"100%"));
    pane->InitFromAttributes(nullptr, nullptr);
    pane->ApplyChildAlign(String(u"top"));
    pane->ApplySplitterStyle(String(u"raised"));
    form->ChildInsert(pane.Get(), nullptr, true);
    pane->ChildInsert(MakeColumn(u"300", 0).Get(), nullptr, true);
    pane->ChildInsert(MakeColumn(u"480", kTilesPerSide).Get(), nullptr, true);
    Var result;
    form->Open(result, false, nullptr, String());
    uibench::Drain();
  }
  ~Scene() { form->Destroy(); }
};

void BM_SplitterStep(benchmark::State& state) {
  uibench::StartHeadless();
  Scene scene;
  ClientWindow* client = scene.pane->GetClient();
  plat::Rect limits;
  client->GetClientRect(limits);
  SplitHit hit;
  if (!client->SplitHitTest(plat::Point{303, 100}, limits, hit)) {
    state.SkipWithError("no bar under the pointer");
    return;
  }
  SplitDragState drag;
  client->SplitDragBegin(drag, hit, limits);
  int step = 0;
  for (auto _ : state) {
    // Back and forth by 20 pixels: every step resizes both columns.
    const int32_t x = (step++ & 1) ? 303 : 323;
    client->SplitDragStep(drag, plat::Point{x, 100});
  }
  client->SplitDragEnd(drag);
}
BENCHMARK(BM_SplitterStep)->Unit(benchmark::kMicrosecond);

void BM_LayoutPassAndFullRepaint(benchmark::State& state) {
  uibench::StartHeadless();
  Scene scene;
  for (auto _ : state) {
    scene.form->LayoutForm(nullptr);
    scene.form->Invalidate();
    scene.form->UpdateNow();
  }
}
BENCHMARK(BM_LayoutPassAndFullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
