/*
 * Runs a private PostgreSQL cluster through initdb, pg_ctl and psql. Start finds the programs,
 * makes the folder and the cluster, then starts it; Psql and the destructor reuse the bin folder,
 * data folder and user it recorded. One folder holds data, log and socket, so deleting it removes
 * everything.
 */
#include "PgServer.h"

#include <unistd.h>

#include <filesystem>

#include "ServerProcess.h"

using serverproc::Identity;
using serverproc::Run;

namespace {

// The newest versioned bin folder of the server packages (not on PATH in Debian).
std::string FindBin() {
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", std::filesystem::directory_options::skip_permission_denied)) {
    std::string bin = entry.path().string() + "/bin";
    // A version without a runnable initdb, such as a client-only install, is passed over.
    if (access((bin + "/initdb").c_str(), X_OK) == 0 && bin > best)
      best = bin;
  }
  return best;
}

Identity ServerIdentity() { return serverproc::ServerIdentity("postgres"); }

}  // namespace

bool PgServer::Start(std::string* why) {
  m_bin = FindBin();
  if (m_bin.empty()) {
    *why = "no PostgreSQL server is installed (package postgresql)";
    return false;
  }
  Identity id = ServerIdentity();
  if (id.name.empty()) {
    *why = "no user to run the server as";
    return false;
  }
  m_user = id.name;
  m_dir = serverproc::MakeFolder("morvane-pg", id);
  if (m_dir.empty()) {
    *why = "no temporary folder for the server's user";
    return false;
  }
  std::string out;
  if (Run({m_bin + "/initdb", "-D", m_dir + "/data", "-U", m_user, "-A", "trust", "-E", "UTF8", "--no-sync",
           "--locale=C.UTF-8"},
          id, &out) != 0) {
    *why = "initdb failed: " + out;
    return false;
  }
  // pg_ctl hands these options to a shell, so the quotes leave listen_addresses empty and only the
  // socket in m_dir remains.
  std::string options = "-k " + m_dir + " -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                        "-c full_page_writes=off";
  if (Run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-o", options, "-l", m_dir + "/log", "-w", "-t", "30", "start"},
          id, &out) != 0) {
    *why = "pg_ctl start failed: " + out;
    return false;
  }
  // Set only once pg_ctl has seen the server ready, so the destructor never stops one that did not
  // start.
  m_started = true;
  return true;
}

PgServer::~PgServer() {
  if (m_started) {
    Identity id = ServerIdentity();
    std::string out;
    // Immediate mode skips the final checkpoint; the data is deleted next anyway.
    Run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, id, &out);
  }
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
}

std::string PgServer::Psql(const std::string& database, const std::string& sql) const {
  Identity id = ServerIdentity();
  std::string out;
  // A host that begins with a slash is taken as a socket folder. Unaligned, tuples-only output
  // gives bare rows with "|" between columns.
  if (Run({m_bin + "/psql", "-h", m_dir, "-U", m_user, "-d", database, "-X", "-A", "-t", "-q", "-v",
           "ON_ERROR_STOP=1", "-c", sql},
          id, &out) != 0)
    return "";
  return out;
}
