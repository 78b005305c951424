// Inserting 10,000 tree items (every third one a child of the root item
// before it) through the tree view, against making the same rows and parent
// links through the grid's row operations alone, in one run. The goal: the
// tree view at least half as fast (its key and row indexes on top). And the
// removal of a large subtree, which takes time in proportion to its size.
#include <benchmark/benchmark.h>

#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/ui/Display.h"

namespace {

constexpr int kItems = 10000;

void StartOnce() {
  static bool started = false;
  if (started)
    return;
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  started = true;
}

void BM_TreeViewInsert(benchmark::State& state) {
  StartOnce();
  for (auto _ : state) {
    Ref<TreeView> tree(DT_NEW TreeView());
    String lastRoot;
    for (int i = 0; i < kItems; ++i) {
      const String key = String().Format(u"k%d", i);
      const bool child = i % 3 == 0 && !lastRoot.IsEmpty();
      tree->InsertItem(child ? lastRoot.GetWChars() : nullptr, key.GetWChars(), key.GetWChars(), nullptr, nullptr,
                       Var(), nullptr, false, true, false);
      if (!child)
        lastRoot = key;
    }
    benchmark::DoNotOptimize(tree->GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TreeViewInsert)->Unit(benchmark::kMillisecond);

void BM_GridRowsAlone(benchmark::State& state) {
  StartOnce();
  for (auto _ : state) {
    Ref<Grid> grid(DT_NEW Grid());
    int32_t lastRoot = -1;
    for (int i = 0; i < kItems; ++i) {
      const String text = String().Format(u"k%d", i);
      const bool child = i % 3 == 0 && lastRoot != -1;
      const int32_t row = grid->GetRowCount();
      grid->SetCellText(text, row, 1);
      grid->SetRowParent(row, child ? lastRoot : -1);
      grid->SetRowHeight(row, Unit::FromPixels(17));
      if (!child)
        lastRoot = row;
    }
    benchmark::DoNotOptimize(grid->GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_GridRowsAlone)->Unit(benchmark::kMillisecond);

// Removing the item of an application's root with 20,000 items below it
// (ten under each of the root's 2,000 children, as the project tree of a
// large application holds them), the building of the tree not timed.
void BM_TreeViewRemoveLargeSubtree(benchmark::State& state) {
  StartOnce();
  constexpr int kGroups = 2000, kPerGroup = 9;
  for (auto _ : state) {
    state.PauseTiming();
    Ref<TreeView> tree(DT_NEW TreeView());
    tree->InsertItem(nullptr, u"root", u"root", nullptr, nullptr, Var(), nullptr, false, true, false);
    for (int g = 0; g < kGroups; ++g) {
      const String group = String().Format(u"g%d", g);
      tree->InsertItem(u"root", group.GetWChars(), group.GetWChars(), nullptr, nullptr, Var(), nullptr, false, true,
                       false);
      for (int i = 0; i < kPerGroup; ++i) {
        const String key = String().Format(u"g%d.%d", g, i);
        tree->InsertItem(group.GetWChars(), key.GetWChars(), key.GetWChars(), nullptr, nullptr, Var(), nullptr, false,
                         true, false);
      }
    }
    state.ResumeTiming();
    tree->RemoveItem(u"root");
    benchmark::DoNotOptimize(tree->GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * (1 + kGroups * (1 + kPerGroup)));
}
BENCHMARK(BM_TreeViewRemoveLargeSubtree)->Unit(benchmark::kMillisecond);

}  // namespace
