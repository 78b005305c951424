// 1,000 settings saved in one batch against prepared inserts in one
// transaction on a fresh file, in the same run. Goal: at least 0.05x (a save
// goes through a recordset and its commit).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "BenchFolder.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"

namespace {

constexpr int kSaves = 1000;

// The lambda runs on the first call alone, so XDG_CONFIG_HOME is overwritten once for the whole
// process; later calls just return a copy of the path.
std::string Folder() {
  static std::string dir = [] {
    std::string d = benchfs::Folder();
    setenv("XDG_CONFIG_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

void BM_RawInserts(benchmark::State& state) {
  std::string path = Folder() + "/raw.kvd";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE property (propid integer primary key, user Text, name Text, value Text);",
                 nullptr, nullptr, nullptr);
    // The file and its table are made with the clock stopped; from here on, preparing, inserting,
    // committing and closing all count.
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO property (name, value) VALUES (?, ?);", -1, &insert, nullptr);
    for (int i = 0; i < kSaves; ++i) {
      std::string name = "~cmn\\setting" + std::to_string(i);
      // The name dies at the end of each turn, so SQLITE_TRANSIENT makes SQLite take its own copy;
      // the literal bound below lives as long as the program and needs none.
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, "value", -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    // Finalized before the close: with a statement still open, sqlite3_close returns SQLITE_BUSY
    // and leaves the connection open.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_RawInserts)->Unit(benchmark::kMillisecond);

void BM_SettingsSaves(benchmark::State& state) {
  if (!EventsRunning()) {
    InitEvents();
    SetMainThreadId();
  }
  Repository::Init();
  std::string path = Folder() + "/morvane/_settings.kvd";
  for (auto _ : state) {
    state.PauseTiming();
    // Closed before the unlink, so that an iteration does not go on with the file of the one
    // before; whatever has to be set up again for the new file falls inside the timed part.
    Settings::Close();
    unlink(path.c_str());
    state.ResumeTiming();
    Settings::BeginBatch();
    for (int i = 0; i < kSaves; ++i)
      Settings::Save(nullptr, String::FromUtf8(("setting" + std::to_string(i)).c_str()), Var::VarFromString(u"value"));
    Settings::EndBatch();
  }
  Settings::Close();
  Repository::Term();
  state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_SettingsSaves)->Unit(benchmark::kMillisecond);

}  // namespace
