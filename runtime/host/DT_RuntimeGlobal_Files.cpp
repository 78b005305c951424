// The global object's file and registry members: finding, inspecting,
// reading, writing, streaming, deleting and renaming files, here or on the
// connected device, and the registry's keys and values.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DT_Status.h"
#include "host/DT_ScriptStream.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_FileInfo.h"
#include "system/DT_FindFiles.h"
#include "system/DT_Rapi.h"
#include "system/DT_Registry.h"
#include "system/DT_SysError.h"
#include "system/DT_SysFile.h"
#include "system/DT_TextFile.h"
#include "values/DT_Var.h"

namespace {

// --- Files -----------------------------------------------------------------------

void FindFilesM(void*, Var& named, Var&, Var& result) {
  bool onDevice = named.GetElementBool(u"deviceCE", false);
  bool recurse = named.GetElementBool(u"useSubdirs", false);
  String dir = named.GetElementStringW(u"dir", u".");
  String filter = named.GetElementStringW(u"filter", u"*.*");
  result.SetArrayCopy(nullptr);
  FindFiles(filter, dir, recurse, result, onDevice);
}

void GetFileInfoM(void*, Var& named, Var&, Var& result) {
  GetFileInfo(named.GetElementStringW(u"path", u""), result, named.GetElementBool(u"deviceCE", false));
}

void LoadFileAsTextM(void*, Var& named, Var&, Var& result) {
  String text;
  if (LoadFileAsText(named.GetElementStringW(u"path", u""), text))
    result.SetStringW(std::move(text));
}

void SaveTextAsFileM(void*, Var& named, Var&, Var&) {
  SaveTextAsFile(named.GetElementStringW(u"path", u""), named.GetElementStringW(u"text", u""));
}

// The file opened or created (never cut short) with the mode's access; a
// file that begins with the UTF-16 byte-order mark reads and writes UTF-16
// text.
void OpenFileAsStreamM(void*, Var& named, Var&, Var& result) {
  String mode = named.GetElementStringW(u"mode", u"readwrite");
  uint32_t flags = 0;
  if (mode.CompareNoCase(u"read") == 0)
    flags = SYSFILE_READ;
  else if (mode.CompareNoCase(u"write") == 0)
    flags = SYSFILE_WRITE;
  else if (mode.CompareNoCase(u"readwrite") == 0)
    flags = SYSFILE_READ | SYSFILE_WRITE;
  Ref<SysFile> file = DT_NEW SysFile();
  if (!file->Open(named.GetElementStringW(u"path", u""), flags))
    return;
  uint8_t mark[2];
  if ((flags & SYSFILE_READ) && file->Read(mark, 2) == 2) {
    file->Seek(0, SeekFromStart);
    if (mark[0] == 0xFF && mark[1] == 0xFE) {
      file->SetInputMode((file->GetInputMode() & ~StreamTextModeMask) | StreamTextUtf16);
      file->SetOutputMode((file->GetOutputMode() & ~StreamTextModeMask) | StreamTextUtf16);
    }
  }
  Status::ClearError();
  Ref<ScriptStream> stream = DT_NEW ScriptStream();
  stream->SetOutput(file.Get(), file.Get());
  stream->SetInput(file.Get(), file.Get());
  stream->SetSeek(file.Get(), file.Get());
  result.SetObject(stream.Get());
}

// Runs the device function on the path after a synchronous connection; a
// failure is reported under the function's name.
template <typename Fn>
void OnDevice(Fn fn, const char16_t* func, const String& path) {
  if (!RapiConnect(nullptr, true) || !fn)
    return;
  if (!fn(path.GetWChars()))
    ReportLastError(func, true);
}

void DeleteFileM(void*, Var& named, Var&, Var&) {
  String path = named.GetElementStringW(u"path", u"");
  if (named.GetElementBool(u"deviceCE", false)) {
    OnDevice(RAPI_CALL(CeDeleteFile), u"CeDeleteFile", path);
    return;
  }
  // A folder is not a file: unlink would refuse it too, but with another reason.
  struct stat st;
  if (lstat(path.ToUtf8().GetChars(), &st) == 0 && S_ISDIR(st.st_mode)) {
    ReportErrorCode(u"DeleteFileW", SYSERR_ACCESS_DENIED);
    return;
  }
  if (unlink(path.ToUtf8().GetChars()) != 0)
    ReportLastError(u"DeleteFileW");
}

void DeleteFolderM(void*, Var& named, Var&, Var&) {
  String path = named.GetElementStringW(u"dir", u"");
  if (named.GetElementBool(u"deviceCE", false)) {
    OnDevice(RAPI_CALL(CeRemoveDirectory), u"CeRemoveDirectory", path);
    return;
  }
  if (rmdir(path.ToUtf8().GetChars()) != 0)
    ReportLastError(u"RemoveDirectoryW");
}

// A file moved to another file system: copied beside its new name under a
// temporary name, given its new name only if that is still free, then the
// original removed. On any failure the original stays and nothing is left
// at the destination.
int MoveAcrossFileSystems(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0)
    return errno;
  if (!S_ISREG(st.st_mode))
    return EXDEV;  // folders and special files do not move between file systems
  std::string temp = to + ".~" + std::to_string(getpid()) + ".move";
  std::error_code ec;
  if (!std::filesystem::copy_file(from, temp, std::filesystem::copy_options::none, ec))
    return ec.value() ? ec.value() : EIO;
  chmod(temp.c_str(), st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, temp.c_str(), times, 0);
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return err;
  }
  if (unlink(from.c_str()) != 0) {
    int err = errno;
    unlink(to.c_str());
    return err;
  }
  return 0;
}

// Never replaces an existing destination (code 183).
void RenameFileM(void*, Var& named, Var&, Var&) {
  std::string from = named.GetElementStringW(u"pathFrom", u"").ToUtf8().GetChars();
  std::string to = named.GetElementStringW(u"pathTo", u"").ToUtf8().GetChars();
  int err = 0;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if (err == EINVAL) {  // a file system without the no-replace rename
      struct stat st;
      err = lstat(to.c_str(), &st) == 0 ? EEXIST : (rename(from.c_str(), to.c_str()) == 0 ? 0 : errno);
    }
    if (err == EXDEV)
      err = MoveAcrossFileSystems(from, to);
  }
  if (err == EEXIST)
    ReportErrorCode(u"renameFile", SYSERR_ALREADY_EXISTS);
  else if (err != 0)
    ReportErrorCode(u"renameFile", ErrnoToSystemCode(err));
}

// --- Registry --------------------------------------------------------------------

void GetRegistryValueM(void*, Var& named, Var&, Var& result) {
  Var fallback;
  if (named.HasElement(u"defaultValue"))
    fallback.CopyFrom(named.ElementByNameChecked(u"defaultValue"));
  RegistryKey key = RegistryKey::Open(named.GetElementStringW(u"keyName", u""), true);
  // A key that cannot be opened (a path that does not start with a root
  // name among them) holds no value: the default.
  if (!key.IsOpen()) {
    result = fallback;
    return;
  }
  key.GetValue(named.GetElementStringW(u"valueName", u""), fallback, result);
}

void SetRegistryValueM(void*, Var& named, Var&, Var&) {
  RegistryKey key = RegistryKey::Open(named.GetElementStringW(u"keyName", u""), true);
  if (!key.IsOpen())
    return;
  Var value;
  if (named.HasElement(u"value"))
    value.CopyFrom(named.ElementByNameChecked(u"value"));
  key.SetValue(named.GetElementStringW(u"valueName", u""), value);
}

void GetRegistrySubKeyCountM(void*, Var& named, Var&, Var& result) {
  RegistryKey key = RegistryKey::Open(named.GetElementStringW(u"keyName", u""), true);
  if (key.IsOpen())
    result.SetInt32(key.GetSubKeyCount());
}

void GetRegistrySubKeyNameM(void*, Var& named, Var&, Var& result) {
  RegistryKey key = RegistryKey::Open(named.GetElementStringW(u"keyName", u""), true);
  if (!key.IsOpen())
    return;
  String name;
  RegistryKey sub = key.EnumSubKey(named.GetElementInt32(u"index", 0), name);
  if (sub.IsOpen())
    result.SetStringW(name);
}

void DeleteRegistryKeyM(void*, Var& named, Var&, Var&) {
  RegistryKey::DeleteKey(named.GetElementStringW(u"keyName", u""));
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalFiles)
  DT_NATIVE(u"runtime-global", u"findFiles", FindFilesM);
  DT_NATIVE(u"runtime-global", u"getFileInfo", GetFileInfoM);
  DT_NATIVE(u"runtime-global", u"loadFileAsText", LoadFileAsTextM);
  DT_NATIVE(u"runtime-global", u"saveTextAsFile", SaveTextAsFileM);
  DT_NATIVE(u"runtime-global", u"openFileAsStream", OpenFileAsStreamM);
  DT_NATIVE(u"runtime-global", u"deleteFile", DeleteFileM);
  DT_NATIVE(u"runtime-global", u"deleteFolder", DeleteFolderM);
  DT_NATIVE(u"runtime-global", u"renameFile", RenameFileM);
  DT_NATIVE(u"runtime-global", u"getRegistryValue", GetRegistryValueM);
  DT_NATIVE(u"runtime-global", u"setRegistryValue", SetRegistryValueM);
  DT_NATIVE(u"runtime-global", u"getRegistrySubKeyCount", GetRegistrySubKeyCountM);
  DT_NATIVE(u"runtime-global", u"getRegistrySubKeyName", GetRegistrySubKeyNameM);
  DT_NATIVE(u"runtime-global", u"deleteRegistryKey", DeleteRegistryKeyM);
DT_NATIVE_END(RuntimeGlobalFiles)
