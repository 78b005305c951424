/*
 * Resolves folder ids to paths and creates shortcuts, either on this machine with XDG folders and
 * desktop entry files, or on a connected device through RAPI functions. Both public functions
 * branch on onDevice first, and the device helpers check that each remote function was found
 * before calling it. When a folder or file operation fails, the error is reported and the caller
 * gets an empty path or false.
 */
#include "host/DT_SpecialFolder.h"

#include <cerrno>
#include <sys/stat.h>

#include "core/DT_Status.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysError.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/shell/Xdg.h"

namespace {

constexpr int kDevicePrograms = 2, kDeviceDesktop = 16;

Path DeviceFolder(int32_t folder) {
  if (folder == SpecialFolderStartMenu)
    return Path(u"\\Windows\\Start Menu\\");
  int id = folder == SpecialFolderProgramFiles ? kDevicePrograms : kDeviceDesktop;
  auto get = RAPI_CALL(CeGetSpecialFolderPath);
  if (!get)
    return Path();
  char16_t buffer[260] = {};
  Status::ClearError(true);
  if (!get(id, 260, buffer)) {
    ReportLastError(u"CeGetSpecialFolderPath", true);
    return Path();
  }
  // The last element is forced to zero so that the String constructor finds an end even if the
  // call filled all 260 characters.
  buffer[259] = 0;
  return Path(String(buffer));
}

String FromNative(const std::string& text) { return String::FromUtf8(text.c_str(), int(text.size())); }

}  // namespace

Path GetSpecialFolderPath(int32_t folder, bool create, bool allUsers, bool onDevice) {
  if (onDevice)
    return DeviceFolder(folder);
  if (folder == SpecialFolderProgramFiles)
    return Path(u"/opt/");
  Status::ClearError(true);
  std::string path;
  if (folder == SpecialFolderDesktop && !allUsers)
    path = plat::XdgDesktopDir();
  else if (folder == SpecialFolderStartMenu)
    path = allUsers ? std::string("/usr/local/share/applications") : plat::XdgDataHome() + "/applications";
  if (path.empty()) {
    ReportErrorCode(u"SHGetSpecialFolderPathW", SYSERR_NOT_SUPPORTED);
    return Path();
  }
  if (create) {
    // The added slash turns the folder itself into a parent, so it is created along with the
    // folders above it.
    int err = plat::MakeParentFolders(path + "/");
    if (err != 0) {
      ReportErrorCode(u"SHGetSpecialFolderPathW", ErrnoToSystemCode(err));
      return Path();
    }
  }
  return Path(FromNative(path));
}

namespace {

bool DeviceShortcut(const Path& link, const Path& target) {
  // Each end is quoted only where a quote is absent. An empty target becomes a single quote after
  // the first test, and the length test then adds the second one.
  String quoted = target.GetString();
  if (quoted.IsEmpty() || quoted.GetAt(0) != u'"')
    quoted = u"\"" + quoted;
  if (quoted.Length() < 2 || quoted.GetAt(quoted.Length() - 1) != u'"')
    quoted += u"\"";
  if (!RapiConnect(nullptr, true))
    return false;
  auto attributes = RAPI_CALL(CeGetFileAttributes);
  auto remove = RAPI_CALL(CeDeleteFile);
  auto create = RAPI_CALL(CeSHCreateShortcut);
  if (!attributes || !remove || !create)
    return false;
  if (attributes(link.GetWChars()) != RAPI_INVALID_ATTRIBUTES && !remove(link.GetWChars())) {
    ReportLastError(u"CeDeleteFile", true);
    return false;
  }
  if (!create(link.GetWChars(), quoted.GetWChars())) {
    ReportLastError(u"CeSHCreateShortcut", true);
    return false;
  }
  return true;
}

}  // namespace

bool CreateShortcut(const Path& link, const Path& target, bool onDevice, const Path& workingDir) {
  if (onDevice)
    return DeviceShortcut(link, target);
  String entryPath = link.GetString();
  // "Tool.lnk" becomes "Tool" here and "Tool.desktop" below, while "Tool.desktop" passes both
  // tests unchanged.
  if (link.GetExtension().CompareNoCase(u".lnk") == 0)
    entryPath = entryPath.Left(entryPath.Length() - 4);
  if (Path(entryPath).GetExtension().CompareNoCase(u".desktop") != 0)
    entryPath += u".desktop";
  std::string native = entryPath.ToUtf8().GetChars();
  if (int err = plat::MakeParentFolders(native)) {
    ReportErrorCode(u"CreateDirectory", ErrnoToSystemCode(err));
    return false;
  }
  std::string name = link.GetBaseName().ToUtf8().GetChars();
  // The target is quoted as an Exec argument first and escaped as an entry value second, because a
  // reader of the entry undoes the two layers in the opposite order.
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + plat::EscapeEntryValue(name) + "\nExec=" +
                      plat::EscapeEntryValue(plat::QuoteExecArgument(target.GetString().ToUtf8().GetChars())) + "\n";
  if (!workingDir.IsEmpty())
    entry += "Path=" + plat::EscapeEntryValue(workingDir.GetString().ToUtf8().GetChars()) + "\n";
  if (int err = plat::WriteFileReplacing(native, entry.data(), entry.size(), 0755)) {
    ReportErrorCode(u"IPersistFile::Save", ErrnoToSystemCode(err));
    return false;
  }
  return true;
}
