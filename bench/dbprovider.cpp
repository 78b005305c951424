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
#include "DbBenchRows.h"

namespace {

using dbbench::kRows;

const std::string& BenchFile() {
  static std::string path = dbbench::MakeRowsFile("provider");
  return path;
}

void BM_RawColumnText(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(BenchFile().c_str(), &db);
  for (auto _ : state) benchmark::DoNotOptimize(dbbench::ReadAllAsText(db));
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
    Var result;
    p->Execute(u"SELECT * FROM t;", &result, 0, 0, false);
    benchmark::DoNotOptimize(result.GetValueCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ProviderExecute)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
