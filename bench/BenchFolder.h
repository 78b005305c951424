// A folder of this benchmark run's own (mkdtemp under /tmp), made on first use
// and removed with everything in it when the program ends: two runs at once
// never write over each other's files, and none is left behind. Only the
// process that made it removes it, so a child a benchmark forks, ending,
// leaves it alone.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace benchfs {

class RunFolder {
public:
  RunFolder() : m_owner(getpid()) {
    char pattern[] = "/tmp/mrv-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("benchmark folder: mkdtemp");
      std::exit(2);
    }
    m_path = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (getpid() == m_owner)
      std::filesystem::remove_all(m_path, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& Path() const { return m_path; }

private:
  pid_t m_owner;
  std::string m_path;
};

// The program's one folder.
inline const std::string& Folder() {
  static RunFolder folder;
  return folder.Path();
}

}  // namespace benchfs
