#include "system/DT_TextFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_SysError.h"
#include "system/DT_SysFile.h"
#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

namespace {

// A text holds at most INT_MAX units; UTF-8 never has fewer bytes than units.
constexpr size_t kMaxTextBytes = size_t(INT_MAX) / 2;

bool IsAscii(const char* bytes, size_t count) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    high |= word;
  }
  for (; i < count; ++i)
    high |= uint8_t(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

bool LoadFileAsText(const String& path, String& text) {
  text.Empty();
  StringA native = path.ToUtf8();
  std::vector<char> bytes;
  int err = plat::ReadRegularFile(native.GetChars(), kMaxTextBytes, bytes);
  if (err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG)
    DT_FAIL(false, DT_ERR_FILE_NOT_FOUND, {u"file", path});
  if (err != 0) {
    String reason = err == plat::kNotRegularFile ? String(u"not a regular file") : SystemMessageText(ErrnoToSystemCode(err));
    DT_FAIL(false, DT_ERR_FILE_READ, {u"err", reason}, {u"file", path});
  }
  size_t used = strnlen(bytes.data(), bytes.size());
  // Plain ASCII (the common case) reads the same as UTF-8 and as Latin-1:
  // widened directly, without the decoder's passes.
  text = IsAscii(bytes.data(), used) ? String(bytes.data(), int(used)) : String::FromFileText(bytes.data(), int(used));
  return true;
}

bool SaveTextAsFile(const String& path, const String& text) {
  if (!SysFile::CreateDirectories(path, false, true))
    return false;
  StringA bytes = text.ToUtf8();
  int err = plat::WriteFileReplacing(path.ToUtf8().GetChars(), bytes.GetChars(), size_t(bytes.Length()));
  if (err != 0)
    DT_FAIL(false, DT_ERR_FILE_WRITE, {u"err", SystemMessageText(ErrnoToSystemCode(err))}, {u"file", path});
  return true;
}
