// The rows the database benchmarks load and write: 100,000 rows of six
// columns, inserted by a bound statement in one transaction.
#pragma once

#include <sqlite3.h>

#include "BenchFolder.h"

#include <string>
#include <unistd.h>

namespace dbbench {

constexpr int kRows = 100000;
constexpr const char* kCreate =
    "CREATE TABLE t (id integer primary key, name Text, qty int32, price double, made datetime, note Text);";

inline void InsertRows(sqlite3* db, int rows = kRows) {
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (name, qty, price, made, note) VALUES (?, ?, ?, ?, ?);", -1, &insert, nullptr);
  for (int i = 0; i < rows; ++i) {
    std::string name = "customer " + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i % 100);
    sqlite3_bind_double(insert, 3, i * 0.25);
    sqlite3_bind_text(insert, 4, "2004-03-07 17:04:09", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, "a short note", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
}

// A fresh file in the run's own folder holding the rows (kRows unless told).
inline std::string MakeRowsFile(const char* tag, int rows = kRows) {
  std::string path = benchfs::Folder() + "/" + tag + "_" + std::to_string(rows) + ".kvd";
  unlink(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
  InsertRows(db, rows);
  sqlite3_close(db);
  return path;
}

// The baseline read: every cell as text, nothing kept.
inline size_t ReadAllAsText(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM t;", -1, &stmt, nullptr);
  size_t bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    for (int c = 0; c < 6; ++c) {
      sqlite3_column_text(stmt, c);
      bytes += size_t(sqlite3_column_bytes(stmt, c));
    }
  sqlite3_finalize(stmt);
  return bytes;
}

}  // namespace dbbench
