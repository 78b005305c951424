// A throw-away MariaDB server for tests: a data folder made with
// mariadb-install-db in a private folder, the server on a socket of its own
// with networking off, root reached without a password over that socket
// only; stopped and deleted by the destructor. As root the server runs as
// the mysql user.
//
// In network mode the server also listens on 127.0.0.1 at a port that was
// free when it started, and a user with a password may log in over it (root
// stays on the socket).
#pragma once

#include <sys/types.h>

#include <string>

class MyServer {
public:
  MyServer() = default;
  explicit MyServer(bool network) : m_network(network) {}
  ~MyServer();
  MyServer(const MyServer&) = delete;
  MyServer& operator=(const MyServer&) = delete;

  // False with a reason in *why when the server cannot be started.
  bool Start(std::string* why);
  // The socket, which the ODBC driver takes as SOCKET.
  std::string Socket() const { return m_dir + "/sock"; }
  // Network mode: the port, and the user and password of the TCP login.
  int Port() const { return m_port; }
  static const char* NetUser() { return "wizard"; }
  static const char* NetPassword() { return "pw;{x}'\""; }
  // Runs the statements with the command-line client (as root, in the
  // database when one is named): rows as lines, columns joined by "|";
  // "" on failure.
  std::string Sql(const std::string& database, const std::string& sql) const;

private:
  bool Ping() const;

  std::string m_dir;
  pid_t m_pid = -1;
  bool m_network = false;
  int m_port = 0;
};
