// The SQLite provider's Execute of a 100,000-row, 6-column query into the
// query-result layout, against a bare prepare/step/column_text loop over the
// same file in the same run. Goal: the provider at least half as fast.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/DT_Status.h"
#include "db/DT_DB_DTSQL_Provider.h"

namespace {

// Both benchmarks read the one table that BenchFile builds on its first call. Each opens the file
// once, before its timed loop, so building and opening are not measured. Both count kRows items
// per iteration, so their items per second compare directly.
constexpr int kRows = 100000;

const std::string& BenchFile() {
  static std::string path = [] {
    std::string p = "/tmp/mrv_bench_db_" + std::to_string(getpid()) + ".kvd";
    // With a leftover file of this name, CREATE TABLE would fail and sqlite3_exec would stop
    // before BEGIN.
    unlink(p.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (id integer primary key, name Text, qty int32, price double, made datetime, "
                 "note Text); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (name, qty, price, made, note) VALUES (?, ?, ?, ?, ?);", -1, &insert,
                       nullptr);
    for (int i = 0; i < kRows; ++i) {
      std::string name = "customer " + std::to_string(i);
      // The binding outlives `name`, which dies with each pass, so SQLite keeps its own copy; the
      // literals below need none.
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      // For i = 250 the row gets qty 50 and price 62.5.
      sqlite3_bind_int(insert, 2, i % 100);
      sqlite3_bind_double(insert, 3, i * 0.25);
      sqlite3_bind_text(insert, 4, "2004-03-07 17:04:09", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 5, "a short note", -1, SQLITE_STATIC);
      sqlite3_step(insert);
      // A stepped statement must be reset before it takes new bindings.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void BM_RawColumnText(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(BenchFile().c_str(), &db);
  for (auto _ : state) {
    // Prepared in the timed loop because Execute is also handed SQL text each time.
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t;", -1, &stmt, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      for (int c = 0; c < 6; ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        // Asked after the text conversion, so it gives the text's length: qty 50 counts 2 bytes, a
        // NULL none.
        bytes += text ? size_t(sqlite3_column_bytes(stmt, c)) : 0;
      }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawColumnText)->Unit(benchmark::kMillisecond);

void BM_ProviderExecute(benchmark::State& state) {
  Ref<Provider_DTSQL> p(DT_NEW Provider_DTSQL());
  Var props;
  props[u"Path"].SetStringW(String::FromUtf8(BenchFile().c_str()));
  p->Open(nullptr, props, false, NoReport());
  if (!Status::IsOK()) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    // A new result each iteration, so its destruction is timed too.
    Var result;
    p->Execute(u"SELECT * FROM t;", &result, 0, 0, false);
    benchmark::DoNotOptimize(result.GetValueCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ProviderExecute)->Unit(benchmark::kMillisecond);

}  // namespace
