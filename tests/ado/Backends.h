// The databases the data-access tests run against: an SQLite file through
// SQLite's ODBC driver, and throw-away PostgreSQL and MariaDB servers (one of
// each per test program, started on first use), each with its own
// command-line tool as a second reader and writer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "MyServer.h"
#include "PgServer.h"
#include "Shell.h"

namespace {

inline std::string XmlAttr(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}

// One database to test against, and a second writer for it.
struct Backend {
  virtual ~Backend() = default;
  virtual std::string Link() = 0;
  virtual std::string Tool(const std::string& sql) = 0;  // output, rows as a|b lines
  virtual const char* Name() = 0;
};

struct SqliteBackend : Backend {
  SqliteBackend() {
    char pattern[] = "/tmp/morvane-adodb-XXXXXX";
    dir = mkdtemp(pattern);
    file = dir + "/shop.db";
  }
  ~SqliteBackend() override { testshell::ShellOutput("rm -rf '" + dir + "'"); }
  std::string Link() override {
    return "Provider=MSDASQL.1;Extended Properties=\"DRIVER=SQLite3;Database=" + file + "\"";
  }
  std::string Tool(const std::string& sql) override {
    std::ofstream(file + ".sql") << sql;
    return testshell::ShellOutput("sqlite3 '" + file + "' < '" + file + ".sql' 2>&1");
  }
  const char* Name() override { return "SQLite"; }
  std::string dir, file;
};

// The one server of its kind that every test of the program shares, started
// at its first use; null, with why it could not start, when it did not.
template <class Server>
Server* SharedServer(std::string* why) {
  static std::unique_ptr<Server> server;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    server = std::make_unique<Server>();
    if (!server->Start(&failure)) server.reset();
  }
  *why = failure;
  return server.get();
}

struct PostgresBackend : Backend {
  PostgresBackend() {
    server = SharedServer<PgServer>(&why);
    if (server) {
      // Every test gets a database of its own.
      static int n = 0;
      database = "shop" + std::to_string(getpid()) + "_" + std::to_string(++n);
      server->Psql("postgres", "CREATE DATABASE " + database);
    }
  }
  ~PostgresBackend() override {
    if (server) server->Psql("postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
  }
  std::string Link() override {
    return "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=" + server->SocketDir() +
           ";Database=" + database + ";UID=" + server->User() + "\"";
  }
  std::string Tool(const std::string& sql) override { return server->Psql(database, sql); }
  const char* Name() override { return "PostgreSQL"; }
  PgServer* server = nullptr;
  std::string why, database;
};

// MySQL's dialect needs "MySQL" in the link: the driver's name carries it.
struct MariaDbBackend : Backend {
  // The database is made by the first open (the provider creates a missing catalog).
  MariaDbBackend() {
    server = SharedServer<MyServer>(&why);
    static int n = 0;
    database = "Shop_" + std::to_string(getpid()) + "_" + std::to_string(++n);
  }
  ~MariaDbBackend() override {
    if (server) server->Sql("", "DROP DATABASE IF EXISTS `" + database + "`");
  }
  std::string Link() override { return LinkAs("root", ""); }
  std::string LinkAs(const std::string& user, const std::string& password) {
    return "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MariaDB MySQL};SOCKET=" + server->Socket() +
           ";Database=" + database + ";UID=" + user + (password.empty() ? "" : ";PWD=" + password) + "\"";
  }
  std::string Tool(const std::string& sql) override { return server->Sql(database, sql); }
  const char* Name() override { return "MariaDB"; }
  MyServer* server = nullptr;
  std::string why, database;
};

// The backend of the name ("SQLite", "PostgreSQL", "MariaDB"); a server that
// cannot start leaves *why and answers null.
inline std::unique_ptr<Backend> MakeBackend(const std::string& name, std::string* why) {
  if (name == "SQLite") return std::make_unique<SqliteBackend>();
  if (name == "MariaDB") {
    auto my = std::make_unique<MariaDbBackend>();
    if (!my->server) {
      *why = my->why;
      return nullptr;
    }
    return my;
  }
  auto pg = std::make_unique<PostgresBackend>();
  if (!pg->server) {
    *why = pg->why;
    return nullptr;
  }
  return pg;
}

}  // namespace
