// Shared helpers of the database tests: scratch folders, the sqlite3 tool as
// a second reader and writer, and running application documents with the
// morvane program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Shell.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"

namespace dbtest {

inline std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// A new empty folder under /tmp.
inline std::string ScratchDir() {
  char tmpl[] = "/tmp/mrv_db_XXXXXX";
  return mkdtemp(tmpl);
}

inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  testshell::ShellResult run = testshell::RunShell(command);
  if (status)
    *status = run.code;
  return run.output;
}

// Runs the SQL with the sqlite3 tool on the file; its standard output.
inline std::string Cli(const std::string& file, const std::string& sql) {
  std::string path = file + ".sql";
  std::ofstream(path) << sql;
  return RunCommand("sqlite3 '" + file + "' < '" + path + "' 2>&1");
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Recordsets fire events: the event system runs for the tests that use them.
inline void EnsureEvents() {
  if (EventsRunning()) return;
  InitEvents();
  SetMainThreadId();
}

}  // namespace dbtest
