#include "PgServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The newest versioned bin folder of the server packages (not on PATH in Debian).
std::string FindBin() {
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", std::filesystem::directory_options::skip_permission_denied)) {
    std::string bin = entry.path().string() + "/bin";
    if (access((bin + "/initdb").c_str(), X_OK) == 0 && bin > best)
      best = bin;
  }
  return best;
}

// Runs argv as the user (uid, gid; -1 for the caller), output captured into
// *out when given. Answers the exit status, -1 when it could not run.
int Run(const std::vector<std::string>& argv, uid_t uid, gid_t gid, std::string* out) {
  int pipefd[2] = {-1, -1};
  if (pipe2(pipefd, O_CLOEXEC) != 0)
    return -1;
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (uid != uid_t(-1)) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        _exit(126);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out)
    *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Identity {
  uid_t uid = uid_t(-1);
  gid_t gid = gid_t(-1);
  std::string name;
};

Identity ServerIdentity() {
  Identity id;
  if (geteuid() != 0) {
    if (passwd* me = getpwuid(geteuid()))
      id.name = me->pw_name;
    return id;
  }
  passwd* pg = getpwnam("postgres");
  if (!pg)
    return id;
  id.uid = pg->pw_uid;
  id.gid = pg->pw_gid;
  id.name = "postgres";
  return id;
}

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
  char pattern[] = "/tmp/morvane-pg-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = "no temporary folder";
    return false;
  }
  m_dir = pattern;
  if (id.uid != uid_t(-1) && chown(m_dir.c_str(), id.uid, id.gid) != 0) {
    *why = "cannot hand the folder to the server's user";
    return false;
  }
  chmod(m_dir.c_str(), 0700);
  std::string out;
  if (Run({m_bin + "/initdb", "-D", m_dir + "/data", "-U", m_user, "-A", "trust", "-E", "UTF8", "--no-sync",
           "--locale=C.UTF-8"},
          id.uid, id.gid, &out) != 0) {
    *why = "initdb failed: " + out;
    return false;
  }
  std::string options = "-k " + m_dir + " -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                        "-c full_page_writes=off";
  if (Run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-o", options, "-l", m_dir + "/log", "-w", "-t", "30", "start"},
          id.uid, id.gid, &out) != 0) {
    *why = "pg_ctl start failed: " + out;
    return false;
  }
  m_started = true;
  return true;
}

PgServer::~PgServer() {
  if (m_started) {
    Identity id = ServerIdentity();
    std::string out;
    Run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, id.uid, id.gid, &out);
  }
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
}

std::string PgServer::Psql(const std::string& database, const std::string& sql) const {
  Identity id = ServerIdentity();
  std::string out;
  if (Run({m_bin + "/psql", "-h", m_dir, "-U", m_user, "-d", database, "-X", "-A", "-t", "-q", "-v",
           "ON_ERROR_STOP=1", "-c", sql},
          id.uid, id.gid, &out) != 0)
    return "";
  return out;
}
