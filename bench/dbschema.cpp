// What it costs a connection to follow changes of the schema: the stamp it
// reads before each lookup of a table the application does not declare,
// against what that lookup sits in (a recordset opened over 100 rows of such
// a table) and what reading the schema again costs when the stamp moved
// (a file of 20 tables), all in one run.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <string>

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_DTSQL_Provider.h"
#include "db/DT_DB_Recordset.h"
#include "system/DT_Event.h"
#include "DbBenchRows.h"

namespace {

// 100 rows in t, and 19 more tables of a few columns and an index each.
const std::string& SchemaFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = dbbench::MakeRowsFile("schema", 100);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (int i = 1; i < 20; ++i) {
    std::string n = std::to_string(i);
    std::string sql = "CREATE TABLE t" + n + " (id integer primary key, name Text, qty int32, made datetime);" +
                      "CREATE INDEX byName" + n + " ON t" + n + " (name);";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return path;
}

Ref<Connection> Connect() {
  if (!EventsRunning()) {
    InitEvents();
    SetMainThreadId();
  }
  Ref<Connection> c(DT_NEW Connection());
  (void)c->SetDriver(u"DTSQL");
  (void)c->SetPath(String::FromUtf8(SchemaFile().c_str()));
  (void)c->SetConnectOptions(ConnectIgnoreConflicts);
  c->Open(nullptr);
  return c;
}

void BM_SchemaStamp(benchmark::State& state) {
  Ref<Connection> c = Connect();
  Provider* p = c->GetProvider();
  if (!p) return state.SkipWithError("open failed");
  for (auto _ : state) benchmark::DoNotOptimize(p->GetSchemaStamp());
}
BENCHMARK(BM_SchemaStamp)->Unit(benchmark::kMicrosecond);

// A recordset over a table that is not declared: its columns and key are
// looked up in the actual schema, behind one stamp read.
void BM_OpenRecordset100(benchmark::State& state) {
  Ref<Connection> c = Connect();
  if (!c->IsOpen()) return state.SkipWithError("open failed");
  for (auto _ : state) {
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t;");
    benchmark::DoNotOptimize(rs->GetStoreCount());
  }
}
BENCHMARK(BM_OpenRecordset100)->Unit(benchmark::kMicrosecond);

// A one-row query with and without the stamp read after it: a stamp read
// alone (its own read lock) against one read while a recordset's query holds
// its lock (ExecuteRows), which is what the lookups of a load then use.
enum StampRun { QueryOnly, QueryThenStamp, RowsOnly, RowsThenStamp };
void BM_StampAfterQuery(benchmark::State& state) {
  Ref<Connection> c = Connect();
  Provider* p = c->GetProvider();
  if (!p) return state.SkipWithError("open failed");
  const auto run = StampRun(state.range(0));
  for (auto _ : state) {
    Var header, result;
    RowBlock rows;
    if (run == QueryOnly || run == QueryThenStamp)
      p->Execute(u"SELECT * FROM t LIMIT 1;", &result, 0, 0, false);
    else
      p->ExecuteRows(u"SELECT * FROM t LIMIT 1;", header, rows, nullptr);
    if (run == QueryThenStamp || run == RowsThenStamp) benchmark::DoNotOptimize(p->GetSchemaStamp());
  }
}
BENCHMARK(BM_StampAfterQuery)->Unit(benchmark::kMicrosecond)->ArgName("run")->DenseRange(QueryOnly, RowsThenStamp);

void BM_ReadSchema20(benchmark::State& state) {
  Ref<Connection> c = Connect();
  Provider* p = c->GetProvider();
  if (!p) return state.SkipWithError("open failed");
  for (auto _ : state) {
    SchemaInfo schema;
    p->ReadSchema(schema, NoReport());
    benchmark::DoNotOptimize(schema.arrTables->GetCount());
  }
}
BENCHMARK(BM_ReadSchema20)->Unit(benchmark::kMicrosecond);

}  // namespace
