/*
 * Fills a script object with what can be learned about one path, here or on the device. The parts
 * of the name come from the text alone, so they are set even for a path that does not exist. One
 * attribute lookup then decides how far to go: a missing path or a folder stops there, and only a
 * file is opened for its time and size.
 */
#include "system/DT_FileInfo.h"

#include <sys/stat.h>

#include "core/DT_Status.h"
#include "system/DT_Path.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysFile.h"
#include "values/DT_Var.h"

namespace {

// The attribute bits of a path: directory 0x10, read-only 0x1; all bits set
// when the path does not exist.
constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
constexpr uint32_t kDirectoryBit = 0x10, kReadOnlyBit = 0x1;

uint32_t Attributes(const String& path, bool onDevice) {
  if (onDevice) {
    auto attributes = RAPI_CALL(CeGetFileAttributes);
    return attributes ? attributes(path.GetWChars()) : kNoAttributes;
  }
  struct stat st;
  // stat follows links, so a link to a folder gets the directory bit and a link whose target is
  // gone counts as not existing.
  if (stat(path.ToUtf8().GetChars(), &st) != 0)
    return kNoAttributes;
  uint32_t bits = S_ISDIR(st.st_mode) ? kDirectoryBit : 0;
  // Mode 0444 has no write bit for anyone and is read-only; 0644 is not, even when the caller is
  // not the owner.
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
    bits |= kReadOnlyBit;
  return bits;
}

}  // namespace

bool GetFileInfo(const String& path, Var& info, bool onDevice) {
  if (onDevice) {
    RapiDisconnect();
    if (!RapiConnect(nullptr, true))
      return false;
  }
  info.SetUninit();
  info.Coerce(VarTypeJSObj);  // a plain script object
  Path parts(path);
  info[u"name"].SetStringW(parts.GetBaseName());
  info[u"dir"].SetStringW(parts.GetDirectory());
  info[u"drive"].SetStringW(onDevice ? parts.GetDrive() : String());
  info[u"ext"].SetStringW(parts.GetExtension());
  uint32_t bits = Attributes(path, onDevice);
  if (bits == kNoAttributes) {
    // A missing path is an answer rather than a failure, so no error from the lookup may stay in
    // the status.
    Status::ClearError(true);
    info[u"exists"].SetBool(false);
    return true;
  }
  info[u"exists"].SetBool(true);
  info[u"isDir"].SetBool((bits & kDirectoryBit) != 0);
  info[u"isReadOnly"].SetBool((bits & kReadOnlyBit) != 0);
  if (bits & kDirectoryBit)
    return true;
  Ref<SysFile> file = DT_NEW SysFile();
  if (!file->Open(path, uint32_t(SYSFILE_READ | SYSFILE_OPEN_EXISTING) | (onDevice ? uint32_t(SYSFILE_DEVICE) : 0u))) {
    Status::ClearError(true);
    info[u"isLocked"].SetBool(true);
    return true;
  }
  info[u"modified"].SetDateTime(file->GetFileTime().GetSeconds());
  // A double holds byte counts exactly up to 2^53.
  info[u"size"].SetDouble(double(file->GetSize64()));
  file->Close();
  return true;
}
