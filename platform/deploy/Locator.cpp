// The runtime-library locator and the loader lookup.
#include "platform/deploy/Locator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Md5.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/registry/Registry.h"

namespace plat::deploy {

// Finds the folders where runtime libraries and loaders may lie and chooses a file from them.
// Directory listings supply candidates by name; digests and version notes then decide which is
// taken. Folder lookups go from a registry value to the environment or the reg module, and some
// end at the running program's own place. Nothing is kept between calls, so each lookup reads
// registry, environment and disk again. UseBuildTreeHome changes the environment, so it must run
// before the lookups meant to see its result.
const char16_t kProductKey[] = u"Software\\Kelvarn Software\\Morvane";

namespace {

constexpr size_t kMaxPath = 4096;

// A text value of the product key (opened for reading only); empty when the
// key, the value or its text is missing.
std::string ReadProductValue(const std::u16string& name) {
  reg::Key* key = nullptr;
  if (reg::OpenKey(reg::Root::LocalMachine, kProductKey, false, &key) != 0)
    return std::string();
  // The key is closed before the result is looked at, so a failed read releases it too.
  std::string out;
  int result = reg::GetText(key, name, &out);
  reg::CloseKey(key);
  if (result != 0)
    return std::string();
  // Backslashes become slashes because MakeFolders splits only at "/" and the callers append
  // "/name" to the result.
  std::replace(out.begin(), out.end(), '\\', '/');
  return out.size() < kMaxPath ? out : std::string();
}

std::string WithoutFinalSlash(std::string path) {
  // The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and those above it (mode 0700); stops at the first
// failure other than "exists".
void MakeFolders(const std::string& path) {
  // Starting at 1 skips the leading slash of an absolute path. For "/a/b", p = 2 makes "/a" and p
  // = 4 makes "/a/b".
  for (size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') {
      // EEXIST also comes back for a plain file of that name; GetRuntimeCacheFolder therefore
      // tests the folder afterwards instead of relying on this function.
      if (mkdir(path.substr(0, p).c_str(), 0700) != 0 && errno != EEXIST)
        return;
    }
  }
}

bool EqualsNoCase(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }

// The names of the folder's regular files that start with prefix and end with suffix, sorted.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The length test comes first: it keeps the subtraction below from wrapping and stops prefix
    // and suffix from sharing characters.
    if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    struct stat st;
    if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting makes the choice between files of equal version
  // repeatable, since the callers keep the first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsWritableFolder(const std::string& path, bool isFile) {
  std::string probe = isFile ? path : path + "/__mvxtest";
  if (!isFile) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & 0222))
      return false;
  }
  // O_NOFOLLOW makes the open fail when the probe name is a symbolic link, so O_TRUNC never
  // empties the link's target.
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string GetExecutableFolder() {
  char exe[kMaxPath];
  // readlink writes no terminator; the byte held back leaves room for the zero stored below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return ".";
  exe[n] = 0;
  std::string path(exe);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string GetRuntimeCacheFolder() {
  std::string folder = WithoutFinalSlash(ReadProductValue(u"RuntimeCache"));
  if (folder.empty()) {
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    // Only absolute paths count. If neither variable has one, folder stays empty and the
    // executable's folder is returned.
    if (cache && *cache == '/')
      folder = std::string(cache) + "/morvane/runtime";
    else if (home && *home == '/')
      folder = std::string(home) + "/.cache/morvane/runtime";
  }
  if (!folder.empty() && !IsFolder(folder))
    MakeFolders(folder);
  if (folder.empty() || !IsWritableFolder(folder, false))
    folder = GetExecutableFolder();
  return folder;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // The owner matters as well as the mode bits, because an owner can give himself write permission
  // at any time.
  if (st.st_uid != geteuid() && st.st_uid != 0)
    return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ReadCompanionDigest(const std::string& path, uint8_t digest[16]) {
  int fd = open((path + ".md5").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // The 17th byte exposes a file that is too long: an exact companion ends at 16, a longer one
  // reaches 17 and is refused.
  uint8_t bytes[17];
  size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, bytes + have, sizeof bytes - have);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    have += size_t(n);
    if (have == sizeof bytes)
      break;
  }
  close(fd);
  if (have != 16)
    return false;
  std::memcpy(digest, bytes, 16);
  return true;
}

int WriteCompanionDigest(const std::string& path, const uint8_t digest[16], unsigned mode) {
  return WriteFileReplacing(path + ".md5", digest, 16, mode);
}

// Keeps the highest version over all folders and compares it with the request only at the end.
// Among equal versions the first seen stays, so an earlier folder wins. Only "required" can end
// the search early, at an exact match. *out is written only on success.
bool FindRuntimeLibrary(const char* target, const char* version, const char* policy,
                        const uint8_t* expectedDigest, std::string* out) {
  VersionNumber requested = ParseVersion(version);
  bool required = EqualsNoCase(policy, "required"), latest = EqualsNoCase(policy, "latest");
  std::string prefix = std::string("mrv-") + (target && *target ? target : "WIN32") + "-";
  std::string best;
  VersionNumber bestVersion;
  bool exact = false;
  // The install's bin folder comes last: a fresh account, whose cache holds
  // nothing yet, still finds the runtime that was installed.
  const std::string folders[] = {std::string("."), GetRuntimeCacheFolder(), GetInstallBinFolder()};
  for (size_t pass = 0; pass < std::size(folders) && !exact; ++pass) {
    const std::string& folder = folders[pass];
    // When the install's bin folder is also the cache folder, the third pass is skipped, so its
    // libraries are not digested twice.
    if (folder.empty() || !IsPrivateFolder(folder) || (pass == 2 && folder == folders[1]))
      continue;
    for (const std::string& name : MatchingFiles(folder, prefix, ".so")) {
      std::string path = folder + "/" + name;
      uint8_t companion[16], actual[16];
      // The small companion is read first, so a library without one costs no digest of its whole
      // content.
      if (!ReadCompanionDigest(path, companion) || DigestFile(path.c_str(), actual) != 0 ||
          std::memcmp(companion, actual, 16) != 0)
        continue;
      VersionNumber found = GetFileVersion(path);
      // The expected digest binds only a library of the requested version; other versions
      // naturally have another digest and stay candidates.
      if (found == requested && expectedDigest && std::memcmp(companion, expectedDigest, 16) != 0)
        continue;
      if (best.empty() || (found != bestVersion && !found.Less(bestVersion))) {
        best = path;
        bestVersion = found;
      }
      if (found == requested && required) {
        best = path;
        bestVersion = found;
        exact = true;
        break;
      }
    }
  }
  if (best.empty())
    return false;
  if (!exact && !requested.IsZero()) {
    if (latest ? bestVersion.Less(requested) : bestVersion != requested)
      return false;
  }
  *out = best;
  return true;
}

std::string GetInstallFolder() {
  std::string folder = WithoutFinalSlash(ReadProductValue(u""));
  return folder.empty() ? WithoutFinalSlash(reg::InstallFolder()) : folder;
}

std::string GetInstallBinFolder() { return GetInstallFolder() + "/bin"; }

std::string BuildTreeHome() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return std::string();
  std::string build(exe, size_t(n));
  // The first cut drops the program's name, the second its folder: "/b/bin/studio" becomes "/b".
  for (int up = 0; up < 2 && build.rfind('/') != std::string::npos; up++)
    build.erase(build.rfind('/'));
  return !build.empty() && IsFolder(build + "/home") ? build + "/home" : std::string();
}

bool UseBuildTreeHome() {
  const char* home = getenv("MORVANE_HOME");
  if ((home && *home) || IsFolder(GetInstallFolder()))
    return false;
  std::string built = BuildTreeHome();
  // The overwrite flag of 1 is needed because MORVANE_HOME may be set but empty, which the test
  // above treats as not set.
  return !built.empty() && setenv("MORVANE_HOME", built.c_str(), 1) == 0;
}

std::string GetSamplesFolder() {
  std::string installed = GetInstallFolder() + "/Samples";
  if (IsFolder(installed))
    return installed;
  std::string built = BuildTreeHome();
  return !built.empty() && IsFolder(built + "/Samples") ? built + "/Samples" : installed;
}

std::string GetLoaderPath(const std::string& target, const std::string& version, bool console) {
  std::string name = target + (console ? "_CONSOLE" : "");
  std::string bin = GetInstallBinFolder();
  // The final "-" keeps the variants apart: "ldr-WIN32-" does not match
  // "ldr-WIN32_CONSOLE-1_0_0_0".
  if (version.empty())
    return FindNewestLoader(bin, "ldr-" + name + "-");
  // Parsing fills in absent parts, so version "1.2" looks for a name ending in "1_2_0_0".
  std::string path = bin + "/ldr-" + name + "-" + ParseVersion(version.c_str()).ToFileText();
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

std::string FindNewestLoader(const std::string& folder, const std::string& prefix) {
  std::string best;
  VersionNumber bestVersion;
  for (const std::string& name : MatchingFiles(folder, prefix, "")) {
    std::string path = folder + "/" + name;
    VersionNumber found = GetFileVersion(path);
    if (bestVersion.Less(found)) {
      best = path;
      bestVersion = found;
    }
  }
  return best;
}

}  // namespace plat::deploy
