/*
 * Ties a file extension to a program for the current user by writing two files, a MIME package and
 * a desktop entry, and one line in mimeapps.list. NameOf reduces the extension to a name from
 * which the MIME type and both paths are derived, so registering and unregistering find the same
 * files without keeping a record. RegisterFileType writes both files before it sets the default;
 * UnregisterFileType removes the files and then the default. Both end by refreshing the MIME
 * database, whose outcome doesn't affect the result.
 */
#include "platform/shell/FileTypes.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Process.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/shell/Xdg.h"

namespace plat {
namespace {

// The extension's usable characters, lower case.
std::string NameOf(const std::string& extension) {
  std::string name;
  // Other characters are dropped, not replaced, so ".C++" gives "c++" and "a.b" gives the same
  // name as "ab".
  for (char c : extension) {
    if (c >= 'A' && c <= 'Z')
      name += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-')
      name += c;
  }
  return name;
}

std::string XmlText(const std::string& text) {
  std::string out;
  // Scans once, so the '&' of an entity just added isn't escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string MimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }

// Sets (or with an empty value removes) the key in the [Default
// Applications] group of mimeapps.list, keeping every other line.
int SetDefaultApplication(const std::string& key, const std::string& value) {
  std::ifstream in(MimeAppsPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  in.close();
  const std::string group = "[Default Applications]";
  // lines.size() stands for "group not found". insertAt follows the last non-empty line of the
  // group, so a new entry goes before the blank line that parts it from the next group: with the
  // group at 0, an entry at 1 and a blank at 2, it ends at 2.
  size_t groupAt = lines.size(), insertAt = lines.size();
  bool done = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == group) {
      groupAt = i;
      insertAt = i + 1;
      continue;
    }
    if (groupAt == lines.size())
      continue;
    if (!lines[i].empty() && lines[i][0] == '[')
      break;
    if (!lines[i].empty())
      insertAt = i + 1;
    if (lines[i].rfind(key + "=", 0) == 0) {
      // After an erase the indexes no longer fit the lines, which is why the loop ends at once.
      if (value.empty())
        lines.erase(lines.begin() + long(i));
      else
        lines[i] = key + "=" + value;
      done = true;
      break;
    }
  }
  // Nothing to remove: the file is neither rewritten nor created.
  if (!done && value.empty())
    return 0;
  if (!done) {
    if (groupAt == lines.size()) {
      lines.push_back(group);
      insertAt = lines.size();
    }
    lines.insert(lines.begin() + long(insertAt), key + "=" + value);
  }
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  if (int err = MakeParentFolders(MimeAppsPath()))
    return err;
  return WriteFileReplacing(MimeAppsPath(), text.data(), text.size(), 0600);
}

// Rebuilds the user's MIME database when the tool is there; its absence or
// failure changes nothing we wrote.
void UpdateMimeDatabase() {
  SpawnSpec spec;
  spec.program = "update-mime-database";
  spec.argv = {spec.program, XdgDataHome() + "/mime"};
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  spec.stdinFd = spec.stdoutFd = spec.stderrFd = devnull;
  ChildProcess child;
  if (child.Start(spec))
    child.Wait(10000);
  if (devnull >= 0)
    close(devnull);
}

}  // namespace

std::string FileTypeMimeType(const std::string& extension) {
  std::string name = NameOf(extension);
  return name.empty() ? std::string() : "application/x-morvane-" + name;
}
std::string FileTypePackagePath(const std::string& extension) {
  std::string name = NameOf(extension);
  return name.empty() ? std::string() : XdgDataHome() + "/mime/packages/morvane-" + name + ".xml";
}
std::string FileTypeEntryPath(const std::string& extension) {
  std::string name = NameOf(extension);
  return name.empty() ? std::string() : XdgDataHome() + "/applications/morvane-" + name + ".desktop";
}

int RegisterFileType(const std::string& extension, const std::string& description, const std::string& program) {
  std::string name = NameOf(extension);
  if (name.empty())
    return EINVAL;
  std::string type = FileTypeMimeType(extension);
  std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + type + "\">\n"
      "    <comment>" + XmlText(description) + "</comment>\n"
      "    <glob pattern=\"*." + name + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // The program is quoted for Exec first and the whole value is escaped after that, so one
  // backslash in the program's path ends up as four. %f is added after the quoting, which would
  // turn it into %%f.
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeEntryValue(description.empty() ? name : description) +
                      "\nExec=" + EscapeEntryValue(QuoteExecArgument(program) + " %f") + "\nMimeType=" + type +
                      ";\nNoDisplay=true\n";
  for (const std::string& path : {FileTypePackagePath(extension), FileTypeEntryPath(extension)})
    if (int err = MakeParentFolders(path))
      return err;
  if (int err = WriteFileReplacing(FileTypePackagePath(extension), package.data(), package.size(), 0644))
    return err;
  if (int err = WriteFileReplacing(FileTypeEntryPath(extension), entry.data(), entry.size(), 0644))
    return err;
  // Set after both files are written, so that the default names a desktop entry that already
  // exists.
  if (int err = SetDefaultApplication(type, "morvane-" + name + ".desktop"))
    return err;
  UpdateMimeDatabase();
  return 0;
}

int UnregisterFileType(const std::string& extension) {
  std::string name = NameOf(extension);
  if (name.empty())
    return 0;
  // A missing file is accepted, so a registration that broke off halfway can still be taken away.
  for (const std::string& path : {FileTypePackagePath(extension), FileTypeEntryPath(extension)})
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
      return errno;
  if (int err = SetDefaultApplication(FileTypeMimeType(extension), std::string()))
    return err;
  UpdateMimeDatabase();
  return 0;
}

}  // namespace plat
