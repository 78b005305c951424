/*
 * Drives a private MariaDB server through the installed command-line programs. Start builds up the
 * state the rest depends on: the folder, the data directory in it, the server as a child process
 * and, in network mode, a port and a login. Ping and Sql reach the server through the socket path
 * derived from that folder, so they need a Start that got that far. The destructor goes by what
 * was recorded, which lets it also clean up after a Start that gave up halfway.
 */
#include "MyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ServerProcess.h"

#include "Shell.h"
using serverproc::Identity;
using serverproc::Run;

namespace {

Identity ServerIdentity() { return serverproc::ServerIdentity("mysql"); }

// The first of the names that exists and can be run.
std::string FindProgram(std::initializer_list<const char*> paths) {
  // The order is a preference: where both names exist, the MariaDB one is taken.
  for (const char* p : paths)
    if (access(p, X_OK) == 0)
      return p;
  // An empty path tells Start that the program is missing.
  return std::string();
}

std::string Server() { return FindProgram({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"}); }
std::string Client() { return FindProgram({"/usr/bin/mariadb", "/usr/bin/mysql"}); }
std::string Admin() { return FindProgram({"/usr/bin/mariadb-admin", "/usr/bin/mysqladmin"}); }
std::string InstallDb() { return FindProgram({"/usr/bin/mariadb-install-db", "/usr/bin/mysql_install_db"}); }

// Settings that keep a test server small and quick (nothing is synced), and
// text in UTF-8 as a packaged server keeps it (the built-in default is Latin-1).
const std::vector<std::string> kQuick = {"--innodb-flush-log-at-trx-commit=0", "--innodb-doublewrite=0",
                                         "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=4M",
                                         "--skip-name-resolve", "--character-set-server=utf8mb4",
                                         "--collation-server=utf8mb4_unicode_ci"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on now (the kernel's pick for port 0).
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  // The socket is bound but never listens; getsockname reads back the port the kernel chose, in
  // network byte order. A failure leaves 0, which Start reports.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  // The port has to be given up here, or the server could not bind it.
  close(fd);
  return port;
}

// The text as a quoted SQL literal.
std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Backslash is itself an escape character in MySQL strings, so it is escaped as well as the
    // quote: it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

bool MyServer::Start(std::string* why) {
  if (Server().empty() || Client().empty() || Admin().empty() || InstallDb().empty()) {
    *why = "no MariaDB server is installed (package mariadb-server)";
    return false;
  }
  Identity id = ServerIdentity();
  if (id.name.empty()) {
    *why = "no user to run the server as";
    return false;
  }
  // Kept in the member before anything else is made, so that the destructor deletes the folder
  // whichever later step fails.
  m_dir = serverproc::MakeFolder("morvane-my", id);
  if (m_dir.empty()) {
    *why = "no temporary folder for the server's user";
    return false;
  }
  std::string out;
  // Temporary tables go to a folder of the server's own, not the shared /tmp.
  std::string tmp = m_dir + "/tmp";
  // The test process makes this folder, so it is handed to the server's user; with a uid of -1 no
  // owner is changed.
  if (mkdir(tmp.c_str(), 0700) != 0 || (id.uid != uid_t(-1) && chown(tmp.c_str(), id.uid, id.gid) != 0)) {
    *why = "no folder for the server's temporary files";
    return false;
  }
  // The tools accept --no-defaults only as the first option; it keeps the machine's own
  // configuration out. The "normal" method gives root an empty password, which the later
  // --user=root calls rely on.
  std::vector<std::string> install = {InstallDb(), "--no-defaults", "--datadir=" + m_dir + "/data",
                                      "--tmpdir=" + tmp, "--auth-root-authentication-method=normal",
                                      "--skip-test-db"};
  // The data directory is made with the same InnoDB and character set settings the server then
  // runs with.
  install.insert(install.end(), kQuick.begin(), kQuick.end());
  if (Run(install, id, &out) != 0) {
    *why = "mariadb-install-db failed: " + out;
    return false;
  }
  std::vector<std::string> server = {Server(), "--no-defaults", "--datadir=" + m_dir + "/data",
                                     "--tmpdir=" + tmp, "--socket=" + Socket(),
                                     "--pid-file=" + m_dir + "/pid",
                                     "--log-error=" + m_dir + "/log"};
  if (m_network) {
    m_port = FreeLoopbackPort();
    if (m_port == 0) {
      *why = "no free loopback port";
      return false;
    }
    server.push_back("--bind-address=127.0.0.1");
    server.push_back("--port=" + std::to_string(m_port));
  } else {
    server.push_back("--skip-networking");
  }
  server.insert(server.end(), kQuick.begin(), kQuick.end());
  // Spawned, not run to its end: the server stays a child of this process, which the waitpid calls
  // depend on.
  m_pid = serverproc::Spawn(server, id, m_dir + "/out");
  if (m_pid < 0) {
    *why = "the server could not be started";
    return false;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Ping()) {
    int status = 0;
    // With WNOHANG the call returns 0 while the server runs. Once it has ended it is reaped here,
    // and m_pid goes back to -1 so that the destructor does not wait for or signal a process that
    // is gone.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      *why = "the server ended: " + ReadFile(m_dir + "/log") + ReadFile(m_dir + "/out");
      return false;
    }
    // m_pid stays set on this path, so the destructor still stops the slow server.
    if (std::chrono::steady_clock::now() > until) {
      *why = "the server did not answer within a minute: " + ReadFile(m_dir + "/log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (m_network) {
    std::string account = Literal(NetUser()) + "@'127.0.0.1'";
    std::vector<std::string> grant = {Client(), "--no-defaults", "--socket=" + Socket(), "--user=root",
                                      "--execute=CREATE USER " + account + " IDENTIFIED BY " + Literal(NetPassword()) +
                                          "; GRANT ALL ON *.* TO " + account + ";"};
    if (Run(grant, id, &out) != 0) {
      *why = "the network user could not be made: " + out;
      return false;
    }
  }
  return true;
}

// Only the exit status counts; the output is dropped. The connect timeout keeps one try from
// holding up Start's polling loop.
bool MyServer::Ping() const {
  std::string out;
  return Run({Admin(), "--no-defaults", "--socket=" + Socket(), "--user=root", "--connect-timeout=2", "ping"},
             ServerIdentity(), &out) == 0;
}

MyServer::~MyServer() {
  if (m_pid > 0) {
    std::string out;
    // The result is not looked at: whether the server really ended is decided by the waitpid loop
    // below, which kills it after 30 seconds.
    Run({Admin(), "--no-defaults", "--socket=" + Socket(), "--user=root", "shutdown"}, ServerIdentity(), &out);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) != m_pid) {
      if (std::chrono::steady_clock::now() > until) {
        kill(m_pid, SIGKILL);
        testshell::EndChild(m_pid, &status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (!m_dir.empty()) {
    std::error_code ec;
    // The overload with an error code does not throw on a failed delete, which matters in a
    // destructor.
    std::filesystem::remove_all(m_dir, ec);
  }
}

std::string MyServer::Sql(const std::string& database, const std::string& sql) const {
  // The tool talks UTF-8 of four bytes a character, as the server keeps
  // text: left to choose, it picks the three-byte form from the locale, and
  // a character beyond 16 bits is written and read as "?".
  std::vector<std::string> argv = {Client(), "--no-defaults", "--default-character-set=utf8mb4", "--socket=" + Socket(),
                                   "--user=root", "--batch", "--skip-column-names", "--execute=" + sql};
  // The database is the client's positional argument; without it the statements run with no
  // default database.
  if (!database.empty())
    argv.push_back(database);
  std::string out;
  if (Run(argv, ServerIdentity(), &out) != 0)
    return "";
  // Batch mode puts tabs between columns and writes a tab inside a value as \t, so only separators
  // change: 1, tab, a becomes 1|a.
  for (char& c : out)
    if (c == '\t')
      c = '|';
  return out;
}
