#include "system/DT_TextFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "system/DT_SysError.h"
#include "system/DT_SysFile.h"
#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

namespace {

// A text holds at most INT_MAX units; UTF-8 never has fewer bytes than units.
constexpr size_t kMaxTextBytes = size_t(INT_MAX) / 2;

// The piece read at a time: large enough that the system calls do not
// count, small enough to stay in the processor's cache while it is widened.
constexpr size_t kPieceBytes = 256 * 1024;

// Reads the file as plain ASCII, piece by piece, widening each piece into
// the text as it comes: the text's block is sized once by the file's size,
// and no copy of the whole file is held. Answers false, with `reader` still
// open, at the first byte that is not ASCII (the caller then decodes the
// whole file); true at the end or at a zero byte, which ends the text.
bool ReadAsciiText(plat::RegularFileReader& reader, char* piece, String& text, int& err) {
  err = 0;
  size_t capacity = size_t(reader.SizeHint());
  char16_t* units = text.GetWriteBuffer(int(capacity));
  size_t used = 0;
  for (;;) {
    ptrdiff_t n = reader.Read(piece, kPieceBytes, &err);
    if (n < 0) {
      text.Empty();
      return true;
    }
    if (n == 0)
      break;
    if (used + size_t(n) > capacity) {  // the file grew since it was opened
      capacity = used + size_t(n) + capacity / 2;
      if (capacity > kMaxTextBytes)
        capacity = kMaxTextBytes;
      if (used > 0)
        text.SetWrittenLength(int(used));  // what is written so far is kept
      units = text.GetWriteBuffer(int(capacity));
    }
    size_t ascii = WidenAscii(piece, size_t(n), units + used);
    used += ascii;
    if (ascii < size_t(n)) {
      if (piece[ascii] != 0) {
        text.Empty();
        return false;
      }
      break;
    }
  }
  text.SetWrittenLength(int(used));
  return true;
}

// Records the failure of a read that answered errno-style `err`.
bool FailRead(const String& path, int err) {
  if (err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG)
    DT_FAIL(false, DT_ERR_FILE_NOT_FOUND, {u"file", path});
  String reason = err == plat::kNotRegularFile ? String(u"not a regular file") : SystemMessageText(ErrnoToSystemCode(err));
  DT_FAIL(false, DT_ERR_FILE_READ, {u"err", reason}, {u"file", path});
}

}  // namespace

bool LoadFileAsText(const String& path, String& text) {
  text.Empty();
  StringA native = path.ToUtf8();
  plat::RegularFileReader reader;
  int err = reader.Open(native.GetChars(), kMaxTextBytes);
  if (err == 0) {
    // Plain ASCII (the common case) reads the same as UTF-8 and as Latin-1:
    // widened as it is read. Any other text is decoded as a whole, since one
    // malformed sequence anywhere makes the whole file Latin-1.
    std::unique_ptr<char, void (*)(void*)> piece(static_cast<char*>(DT_ALLOC(kPieceBytes)), MemFree);
    if (!ReadAsciiText(reader, piece.get(), text, err)) {
      std::vector<char> bytes;
      // The text up to the piece that stopped the ASCII read is read again.
      err = reader.Restart();
      if (err == 0)
        err = reader.ReadRest(bytes);
      if (err == 0) {
        size_t used = strnlen(bytes.data(), bytes.size());
        text = String::FromFileText(bytes.data(), int(used));
      }
    }
  }
  if (err != 0) {
    text.Empty();
    return FailRead(path, err);
  }
  return true;
}

bool LoadFileAsTextChecked(const String& path, String& text) {
  text.Empty();
  StringA native = path.ToUtf8();
  std::vector<char> bytes;
  int err = plat::ReadRegularFile(native.GetChars(), size_t(kMaxCheckedTextBytes), bytes);
  if (err == EFBIG) {
    Ref<SysFile> file = new SysFile();
    double size = file->Open(path, SYSFILE_READ) ? double(file->GetSize64()) : double(kMaxCheckedTextBytes + 1);
    Status::ClearError(true);
    DT_FAIL(false, DT_ERR_FILE_TOO_BIG, {u"file", path}, {u"len", size}, {u"max", double(kMaxCheckedTextBytes)});
  }
  if (err != 0)
    return FailRead(path, err);
  if (memchr(bytes.data(), 0, bytes.size()))
    DT_FAIL(false, DT_ERR_FILE_READ, {u"err", String(u"the file holds a zero byte")}, {u"file", path});
  text = String::FromFileText(bytes.data(), int(bytes.size()));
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
