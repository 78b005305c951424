// Recordsets against bare engine loops on fresh files with the same
// synchronous setting, in the same run:
//  - loading 100,000 rows of 6 columns through openRecordset against a
//    prepare/step/column_text loop (goal: at least 0.7 times as fast), and the
//    same load with every cell read through a field afterwards;
//  - committing new rows (10^3 to 10^6), filled before timing, inside a bulk
//    insert against a bound insert loop in one transaction, size by size
//    (goal: at least 0.7 times as fast at every size);
//  - filling new rows one field write after another while someone listens
//    for "FieldChanged" (which carries the row's position), 1,000 rows
//    against 32,000 (goal: the time per write the same whatever the count).
// The load also reports the heap bytes the recordset holds per cell.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <map>
#include <string>
#include <unistd.h>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "system/DT_Event.h"
#include "BenchFolder.h"
#include "DbBenchRows.h"

namespace {

using dbbench::kCreate;
using dbbench::kRows;

// In the run's own folder: removed with it when the program ends.
std::string FreshFile(const char* tag) {
  std::string p = benchfs::Folder() + "/rs_" + std::string(tag) + ".kvd";
  unlink(p.c_str());
  return p;
}

// One file per row count, made once.
const std::string& LoadFile(int rows = kRows) {
  static std::map<int, std::string> paths;
  std::string& path = paths[rows];
  if (path.empty()) path = dbbench::MakeRowsFile("rsload", rows);
  return path;
}

Ref<Connection> Connect(const std::string& path) {
  if (!EventsRunning()) {
    InitEvents();
    SetMainThreadId();
  }
  Ref<Connection> c(DT_NEW Connection());
  (void)c->SetDriver(u"DTSQL");
  (void)c->SetPath(String::FromUtf8(path.c_str()));
  (void)c->SetConnectOptions(ConnectCreateDatabase | ConnectIgnoreConflicts);
  c->Open(nullptr);
  return c;
}

// A fresh file with the table t, a recordset over it and an iterator that
// shows new rows.
struct EmptyTable {
  explicit EmptyTable(const char* tag) : path(FreshFile(tag)), c(Connect(path)) {
    c->Execute(String::FromUtf8(kCreate));
    rs = c->OpenRecordset(u"SELECT * FROM t;");
    it = rs->OpenIterator(-1, RecordsetShowNew);
  }
  // The caller has let go of the recordset and the iterator.
  void Close() {
    it.Release();
    rs.Release();
    c->Close();
    unlink(path.c_str());
  }
  std::string path;
  Ref<Connection> c;
  Ref<Recordset> rs;
  Ref<RecordsetIterator> it;
};

// The argument is the row count: 10^4, 10^5 and 10^6 show how the load grows
// against the raw loop's growth.
void BM_RawLoad(benchmark::State& state) {
  int rows = int(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open(LoadFile(rows).c_str(), &db);
  for (auto _ : state) benchmark::DoNotOptimize(dbbench::ReadAllAsText(db));
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RawLoad)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(kRows)->Arg(1000000);

// The recordset is released inside the timed part: a load is only over once
// its memory can be used again.
void BM_RecordsetLoad(benchmark::State& state) {
  int rows = int(state.range(0));
  Ref<Connection> c = Connect(LoadFile(rows));
  double bytesPerCell = 0;
  for (auto _ : state) {
    size_t before = MemGetUsedBytes();
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
    bytesPerCell = double(MemGetUsedBytes() - before) / (double(rows) * 6);
    benchmark::DoNotOptimize(rs->GetStoreCount());
  }
  state.counters["heap_bytes_per_cell"] = bytesPerCell;
  state.SetItemsProcessed(state.iterations() * rows);
  c->Close();
}
BENCHMARK(BM_RecordsetLoad)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(kRows)->Arg(1000000);

// The load followed by reading every cell as a script reads it (a field's
// value in its column's type): the rows' values made on first read included.
void BM_RecordsetLoadAndRead(benchmark::State& state) {
  Ref<Connection> c = Connect(LoadFile());
  for (auto _ : state) {
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
    Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
    Ref<Field> fields[6];
    for (int32_t f = 0; f < 6; ++f) fields[f] = it->GetField(f);
    for (int32_t r = 1; r < rs->GetStoreCount(); ++r) {
      it->SetCurrentRow(r);
      for (Ref<Field>& f : fields) benchmark::DoNotOptimize(f->GetValue());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  c->Close();
}
BENCHMARK(BM_RecordsetLoadAndRead)->Unit(benchmark::kMillisecond);

void BM_RawInsert(benchmark::State& state) {
  const int rows = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = FreshFile("rawins");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    dbbench::InsertRows(db, rows);
    state.PauseTiming();
    sqlite3_close(db);
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
// The sizes the bulk commit and its peer are measured at: 1 to 100 rows show
// the part of each that does not grow with the rows.
void CommitSizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  for (int rows : {1, 10, 100, 1000, 10000, kRows, 1000000}) b->Arg(rows);
}
// The bulk commit's peer at each size the commit is measured at.
BENCHMARK(BM_RawInsert)->Apply(CommitSizes);

// Each iteration commits a recordset of its own, its rows made while the
// clock is stopped; as many iterations as --benchmark_min_time asks for, so
// one process's figure is not one or two commits.
void BM_RecordsetCommit(benchmark::State& state) {
  const int rows = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTable table("commit");
    Ref<Connection> c = table.c;
    Ref<Recordset> rs = table.rs;
    Ref<RecordsetIterator> it = table.it;
    Ref<Field> name = it->GetField(1), qty = it->GetField(2), price = it->GetField(3), made = it->GetField(4),
               note = it->GetField(5);
    for (int i = 0; i < rows; ++i) {
      it->MoveNew();
      name->SetValue(Var::VarFromString(String::FromUtf8(("customer " + std::to_string(i)).c_str())));
      qty->SetValue(Var::VarFromInt32(i % 100));
      Var p;
      p.SetDouble(i * 0.25);
      price->SetValue(p);
      made->SetValue(Var::VarFromString(u"2004-03-07 17:04:09"));
      note->SetValue(Var::VarFromString(u"a short note"));
    }
    c->SetBulkInsert(true);
    state.ResumeTiming();
    rs->Commit();
    state.PauseTiming();
    if (!Status::IsOK()) state.SkipWithError("commit failed");
    c->SetBulkInsert(false);
    it.Release();
    rs.Release();
    table.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RecordsetCommit)->Apply(CommitSizes);

class FieldChangedCount : public EventListener {
public:
  void OnEvent(EventRecord&) override { ++count; }
  int count = 0;
};

// A script filling a table: a new row, then a write of its field, with a
// form or a grid listening to the iterator. Reported per write.
void BM_FieldWritesWithListener(benchmark::State& state) {
  const int rows = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTable table("fill");
    Ref<Recordset> rs = table.rs;
    Ref<RecordsetIterator> it = table.it;
    FieldChangedCount listener;
    it->AddListener(&listener, u"FieldChanged", true);
    Ref<Field> qty = it->GetField(2);
    state.ResumeTiming();
    for (int i = 0; i < rows; ++i) {
      it->MoveNew();
      qty->SetValue(Var::VarFromInt32(i % 100));
    }
    state.PauseTiming();
    if (!rs->IsDirty()) state.SkipWithError("nothing written");
    it->RemoveListener(&listener, u"FieldChanged");
    it.Release();
    rs.Release();
    table.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FieldWritesWithListener)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
