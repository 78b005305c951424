// Running the programs of a throw-away database server: as the server's own
// user when the tests run as root (the servers refuse root), output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace serverproc {

// Who the server runs as: uid and gid -1 mean the caller itself.
struct Identity {
  uid_t uid = uid_t(-1);
  gid_t gid = gid_t(-1);
  std::string name;  // empty: nobody to run as
};

// The caller when not root; as root, the service account (postgres, mysql).
Identity ServerIdentity(const char* serviceAccount);

// Runs argv (argv[0] a full path) as the identity with stdin from
// /dev/null, stdout and stderr captured into *out when given. Answers the
// exit status, -1 when it could not run.
int Run(const std::vector<std::string>& argv, const Identity& as, std::string* out);

// Starts argv as the identity in the background, output to logPath; the
// child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const Identity& as, const std::string& logPath);

// A private folder under /tmp owned by the identity, mode 0700; empty on failure.
std::string MakeFolder(const char* prefix, const Identity& owner);

}  // namespace serverproc
