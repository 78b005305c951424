// A throw-away PostgreSQL cluster for tests: made with initdb in a private
// folder, started with pg_ctl on a private socket (no TCP), trust
// authentication, fsync off; stopped and deleted by the destructor. As root
// the server runs as the postgres user, since initdb refuses root.
#pragma once

#include <string>

class PgServer {
public:
  PgServer() = default;
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // False with a reason in *why when the server cannot be started.
  bool Start(std::string* why);
  // The socket folder, which the ODBC driver takes as its Server.
  const std::string& SocketDir() const { return m_dir; }
  const std::string& User() const { return m_user; }
  // Runs psql -c sql against the database; its output, or "" on failure.
  std::string Psql(const std::string& database, const std::string& sql) const;

private:
  std::string m_bin;
  std::string m_dir;
  std::string m_user;
  bool m_started = false;
};
