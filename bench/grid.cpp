// The grid against bare drawing, in one run on the headless display:
//  - a grid bound to 100,000 rows of a database file, scrolled one page per
//    step and repainted whole (800x600), against a bare platform window of
//    that size drawing the same visible cell texts and grid lines through the
//    drawing layer; the goal is at least half as fast. Each bound cell read
//    moves the grid's own iterator: the counter "queued" adds up the events
//    left in the event queue after each repaint (the goal is none).
//  - opening a form whose grid is bound to those 100,000 rows, to its first
//    painted frame, with columns made from the fields and with declared
//    columns, against loading the same recordset alone (open, count its
//    records, read the first page); the goal is at most 1.5 times as long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DbBenchRows.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace {

bool g_started = false;

void StartOnce() {
  if (g_started)
    return;
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  StartOpenForms();
  plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
  g_started = true;
}

const std::string& RowsFile() {
  static std::string path = dbbench::MakeRowsFile("grid");
  return path;
}

Ref<Connection> Connect() {
  Ref<Connection> c(DT_NEW Connection());
  (void)c->SetDriver(u"DTSQL");
  (void)c->SetPath(String::FromUtf8(RowsFile().c_str()));
  (void)c->SetConnectOptions(ConnectIgnoreConflicts);
  c->Open(nullptr);
  return c;
}

void Drain() {
  plat::MSG m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE))
    plat::DispatchMessage(m);
}

constexpr int kColWidth = 120, kRowPitch = 16;

// The recordset alone: opened, its records counted, the first page's cells
// read as text.
void BM_RecordsetLoadAlone(benchmark::State& state) {
  StartOnce();
  Ref<Connection> c = Connect();
  for (auto _ : state) {
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
    Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
    const int32_t n = it->GetRecordCount();
    size_t chars = 0;
    for (int32_t r = 1; r <= std::min(n, 600 / kRowPitch); ++r) {
      it->MoveAbsolute(r, true);
      for (int32_t f = 0; f < it->GetFieldCount(); ++f)
        if (Ref<Field> field = it->GetField(f))
          chars += size_t(GridValueText(field->GetValue()).Length());
    }
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_RecordsetLoadAlone)->Unit(benchmark::kMillisecond);

// A form with a grid bound to the same recordset, from the recordset's
// opening to the first painted frame; declared columns when the argument
// is 1 (one per field, named by its data source).
void BM_GridOpenBoundToFirstFrame(benchmark::State& state) {
  StartOnce();
  Ref<Connection> c = Connect();
  const bool declared = state.range(0) == 1;
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(800, 600));
  plat::Region all(plat::Rect{0, 0, 800, 600});
  for (auto _ : state) {
    Ref<CommonForm> form(DT_NEW CommonForm());
    form->InitFromAttributes(nullptr, nullptr);
    form->Width().SetPixels(800);
    form->Height().SetPixels(600);
    Ref<Grid> grid(DT_NEW Grid());
    grid->Width().SetPixels(800);
    grid->Height().SetPixels(600);
    form->ChildInsert(grid.Get(), nullptr, true);
    grid->SetOptions(ParseGridOptions(String(u"DataSet")), 0xFFFFFFFFu);
    if (declared)
      for (const char16_t* name : {u"t.id", u"t.name", u"t.qty", u"t.price", u"t.made", u"t.note"}) {
        Ref<GridColumn> column(DT_NEW GridColumn());
        grid->ChildInsert(column.Get(), nullptr, true);
        grid->SetColumnDataSource(column->GetColumnIndex(), String(name));
      }
    Var result;
    form->Open(result, false, nullptr, String());
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
    Var it;
    it.SetObject(rs->OpenIterator(-1, RecordsetShowNew).Get());
    grid->SetValue(it);
    Drain();
    DispatchQueuedEvents();
    form->PaintHost(dc.get(), all);
    state.PauseTiming();
    state.counters["columns"] = double(grid->GetColCount() - 1);
    state.counters["rows"] = double(grid->GetRowCount());
    form->Destroy();
    Drain();
    DispatchQueuedEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridOpenBoundToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GridScrollPageBound(benchmark::State& state) {
  StartOnce();
  Ref<Connection> c = Connect();
  Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->InitFromAttributes(nullptr, nullptr);
  form->Width().SetPixels(800);
  form->Height().SetPixels(600);
  Ref<Grid> grid(DT_NEW Grid());
  grid->Width().SetPixels(800);
  grid->Height().SetPixels(600);
  form->ChildInsert(grid.Get(), nullptr, true);
  Var result;
  form->Open(result, false, nullptr, String());
  Drain();
  DispatchQueuedEvents();
  grid->SetOptions(GridColLabels | GridVScroll | GridHGridLines | GridVGridLines, 0xFFFFFFFFu);
  Var it;
  it.SetObject(rs->OpenIterator(-1, RecordsetShowNew).Get());
  grid->SetValue(it);
  for (int32_t col = 0; col < grid->GetColCount(); ++col)
    grid->SetColWidth(col, Unit::FromPixels(kColWidth));
  Drain();
  DispatchQueuedEvents();
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(800, 600));
  plat::Region all(plat::Rect{0, 0, 800, 600});
  // Each step moves the scroll bar a page as a user's page click does; the
  // grid scrolls when the bar's event reaches it, and what it reads while
  // repainting must leave nothing behind in the queue.
  Scrollbar* bar = grid->GetVScrollBar();
  size_t left = 0;
  for (auto _ : state) {
    const int32_t next = bar->GetPosition() + grid->PageSize(false, true);
    bar->SetPosition(next > bar->GetRangeMax() ? bar->GetRangeMin() : next);
    DispatchQueuedEvents();
    form->PaintHost(dc.get(), all);
    left += GetQueuedEventCount();
  }
  state.counters["queued"] = double(left);
  state.counters["topRow"] = double(grid->GetTopRow());
  form->Destroy();
  Drain();
  DispatchQueuedEvents();
}
BENCHMARK(BM_GridScrollPageBound)->Unit(benchmark::kMicrosecond);

// The same page drawn by hand: the visible texts of the six columns (read
// once, as a cache would hold them), the grid lines and the background.
void BM_BareWindowCellsBaseline(benchmark::State& state) {
  StartOnce();
  Ref<Connection> c = Connect();
  Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
  Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
  const int32_t rows = 600 / kRowPitch, cols = 6;
  std::vector<std::vector<std::u16string>> pages;
  for (int32_t p = 0; p < 64; ++p) {
    std::vector<std::u16string> texts;
    for (int32_t r = 0; r < rows; ++r) {
      it->MoveAbsolute(1 + p * rows + r, true);
      for (int32_t f = 0; f < cols; ++f) {
        Ref<Field> field = it->GetField(f);
        const String s = field ? GridValueText(field->GetValue()) : String();
        texts.emplace_back(s.GetWChars(), size_t(s.Length()));
      }
    }
    pages.push_back(std::move(texts));
  }
  Ref<Font> font(DT_NEW Font());
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(800, 600));
  dc->SelectFont(font->GetPlatformFont());
  dc->SetBkMode(plat::BkMode::Transparent);
  size_t page = 0;
  for (auto _ : state) {
    const std::vector<std::u16string>& texts = pages[page++ % pages.size()];
    dc->FillRect(plat::Rect{0, 0, 800, 600}, plat::Color(0xFFFFFF));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t f = 0; f < cols; ++f) {
        plat::Rect cell{1 + f * (kColWidth + 1), r * kRowPitch, (f + 1) * (kColWidth + 1), (r + 1) * kRowPitch - 1};
        dc->DrawText(texts[size_t(r * cols + f)], cell, plat::DtSingleLine | plat::DtVCenter | plat::DtNoPrefix);
      }
    for (int32_t r = 1; r <= rows; ++r)
      dc->FillRect(plat::Rect{0, r * kRowPitch - 1, 800, r * kRowPitch}, plat::Color(0xC8D0D4));
    for (int32_t f = 1; f <= cols; ++f)
      dc->FillRect(plat::Rect{f * (kColWidth + 1) - 1, 0, f * (kColWidth + 1), 600}, plat::Color(0xC8D0D4));
  }
}
BENCHMARK(BM_BareWindowCellsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
