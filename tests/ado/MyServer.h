// A throw-away MariaDB server for tests: a data folder made with
// mariadb-install-db in a private folder, the server on a socket of its own
// with networking off, root reached without a password over that socket
// only; stopped and deleted by the destructor. As root the server runs as
// the mysql user.
#pragma once

#include <sys/types.h>

#include <string>

class MyServer {
public:
  MyServer() = default;
  ~MyServer();
  MyServer(const MyServer&) = delete;
  MyServer& operator=(const MyServer&) = delete;

  // False with a reason in *why when the server cannot be started.
  bool Start(std::string* why);
  // The socket, which the ODBC driver takes as SOCKET.
  std::string Socket() const { return m_dir + "/sock"; }
  // Runs the statements with the command-line client (as root, in the
  // database when one is named): rows as lines, columns joined by "|";
  // "" on failure.
  std::string Sql(const std::string& database, const std::string& sql) const;

private:
  bool Ping() const;

  std::string m_dir;
  pid_t m_pid = -1;
};
