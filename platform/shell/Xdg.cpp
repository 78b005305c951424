/*
 * Finds the user's configuration, data, desktop and documents folders and provides the text and
 * folder helpers used in writing desktop entries. Folders come from the environment or, for
 * desktop and documents, from user-dirs.dirs, with defaults below the home folder. Nothing is
 * cached, so each call looks them up anew.
 */
#include "platform/shell/Xdg.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::string Home() {
  if (const char* home = getenv("HOME"); home && *home)
    return home;
  if (passwd* pw = getpwuid(getuid()))
    return pw->pw_dir;
  return "/";
}

// An absolute environment folder, else the fallback below the home folder.
std::string EnvFolder(const char* name, const char* fallback) {
  if (const char* value = getenv(name); value && value[0] == '/')
    return value;
  return Home() + "/" + fallback;
}

}  // namespace

std::string XdgConfigHome() { return EnvFolder("XDG_CONFIG_HOME", ".config"); }
std::string XdgDataHome() { return EnvFolder("XDG_DATA_HOME", ".local/share"); }

// user-dirs.dirs lines read XDG_DESKTOP_DIR="$HOME/Desktop": a quoted value
// that is absolute or starts with $HOME/.
namespace {

// One named folder of user-dirs.dirs ("XDG_DESKTOP_DIR"), else the fallback
// below the home folder.
std::string UserDir(const std::string& name, const char* fallback) {
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = name + "=\"";
  while (std::getline(in, line)) {
    // The key has to start the line, so commented-out lines don't match. The first match decides:
    // an unusable value there leads to the fallback.
    if (line.rfind(key, 0) != 0)
      continue;
    size_t end = line.find('"', key.size());
    if (end == std::string::npos)
      break;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0)
      value = Home() + value.substr(5);
    // The size test keeps a value of just "/" intact.
    while (value.size() > 1 && value.back() == '/')
      value.pop_back();
    if (!value.empty() && value[0] == '/')
      return value;
    break;
  }
  return Home() + "/" + fallback;
}

}  // namespace

std::string XdgDesktopDir() { return UserDir("XDG_DESKTOP_DIR", "Desktop"); }
std::string XdgDocumentsDir() { return UserDir("XDG_DOCUMENTS_DIR", "Documents"); }

// A raw line break would end the value and start a new line of the entry, so it is written as \n.
std::string EscapeEntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string QuoteExecArgument(const std::string& argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`=";
  // An empty argument needs the quotes too, or it would vanish from the command line.
  bool plain = !argument.empty() && argument.find_first_of(reserved) == std::string::npos;
  std::string out = plain ? "" : "\"";
  for (char c : argument) {
    // A '%' starts a field code such as %f, so a literal one is doubled, quoted or not: 50%
    // becomes 50%%.
    if (c == '%')
      out += "%%";
    else if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\'))
      out += std::string("\\") + c;
    else
      out += c;
  }
  if (!plain)
    out += '"';
  return out;
}

int MakeParentFolders(const std::string& path) {
  // Starts past a leading '/' and stops before the last component: "/a/b/f" creates "/a" and
  // "/a/b".
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      return errno;
  }
  return 0;
}

}  // namespace plat
