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
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

namespace {

// A text holds at most INT_MAX units; UTF-8 never has fewer bytes than units.
constexpr size_t kMaxTextBytes = size_t(INT_MAX) / 2;

// The piece read at a time: large enough that the system calls do not
// count, small enough to stay in the processor's cache while it is widened.
constexpr size_t kPieceBytes = 256 * 1024;

// From this size on, a helper thread reads and widens the second half of
// the file while this thread does the first: copying the bytes in and
// widening them out each cost about a pass over memory, and two processors
// make the two passes in half the time.
constexpr size_t kHalvesFrom = 4 * 1024 * 1024;

// A part of the file read as ASCII: bytes [from, to) widen into units
// [from, to) of the text's block. How the part ended:
enum class PartEnd {
  Whole,     // every byte was plain ASCII
  Short,     // the file ended first (it shrank since it was opened)
  Zero,      // at a zero byte, which ends the text
  NotAscii,  // at a byte above 0x7F: the file is decoded as a whole instead
  Failed,    // a read failed (err)
};

struct Part {
  const plat::RegularFileReader* reader;
  size_t from;
  size_t to;
  char16_t* units;
  char* piece;        // kPieceBytes of the reading thread's own
  size_t end = 0;     // past the last unit widened
  PartEnd how = PartEnd::Whole;
  int err = 0;
};

void ReadPart(Part& part) {
  size_t at = part.from;
  while (at < part.to) {
    size_t want = part.to - at < kPieceBytes ? part.to - at : kPieceBytes;
    ptrdiff_t n = part.reader->ReadAt(part.piece, want, at, &part.err);
    if (n <= 0) {
      part.how = n < 0 ? PartEnd::Failed : PartEnd::Short;
      break;
    }
    size_t ascii = WidenAscii(part.piece, size_t(n), part.units + at);
    at += ascii;
    if (ascii < size_t(n)) {
      part.how = part.piece[ascii] == 0 ? PartEnd::Zero : PartEnd::NotAscii;
      break;
    }
  }
  part.end = at;
}

uint32_t ReadPartOnHelper(void* part, plat::Event&) {
  ReadPart(*static_cast<Part*>(part));
  return 0;
}

using Piece = std::unique_ptr<char, void (*)(void*)>;

Piece NewPiece() { return Piece(static_cast<char*>(DT_ALLOC(kPieceBytes)), MemFree); }

// Reads the file as plain ASCII, widening each piece into the text as it
// comes: the text's block is sized once by the file's size, and no copy of
// the whole file is held. Answers false at the first byte that is not ASCII
// (the caller then decodes the whole file); true at the end or at a zero
// byte, which ends the text, and true with the text empty and `err` set
// when a read fails.
bool ReadAsciiText(plat::RegularFileReader& reader, char* piece, String& text, int& err) {
  err = 0;
  size_t capacity = size_t(reader.SizeHint());
  char16_t* units = text.GetWriteBuffer(int(capacity));
  // The size as opened is read in one part, or in two at once; the parts
  // only ever write their own units.
  size_t half = capacity >= kHalvesFrom ? capacity / 2 / 4096 * 4096 : capacity;
  Part first{&reader, 0, half, units, piece};
  Part second{&reader, half, capacity, units, piece};
  if (half < capacity) {
    Piece helperPiece = NewPiece();
    second.piece = helperPiece.get();
    plat::NativeThread helper;
    bool helped = helper.Start(&ReadPartOnHelper, &second);
    ReadPart(first);
    if (helped)
      helper.Join(plat::Infinite);
    else if (first.how == PartEnd::Whole)
      ReadPart(second);
    second.piece = piece;
  } else {
    ReadPart(first);
  }
  // The first part that did not end with its last byte decides.
  const Part& last = first.how != PartEnd::Whole ? first : second;
  switch (last.how) {
  case PartEnd::Failed:
    err = last.err;
    text.Empty();
    return true;
  case PartEnd::NotAscii:
    text.Empty();
    return false;
  case PartEnd::Zero:
  case PartEnd::Short:
    text.SetWrittenLength(int(last.end));
    return true;
  case PartEnd::Whole:
    break;
  }
  // The file may have grown since it was opened: the rest, piece by piece.
  size_t used = capacity;
  for (;;) {
    ptrdiff_t n = reader.ReadAt(piece, kPieceBytes, used, &err);
    if (n < 0) {
      text.Empty();
      return true;
    }
    if (n == 0)
      break;
    if (used + size_t(n) > capacity) {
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
    Piece piece = NewPiece();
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
  if (err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG)
    DT_FAIL(false, DT_ERR_FILE_NOT_FOUND, {u"file", path});
  if (err != 0) {
    text.Empty();
    String reason = err == plat::kNotRegularFile ? String(u"not a regular file") : SystemMessageText(ErrnoToSystemCode(err));
    DT_FAIL(false, DT_ERR_FILE_READ, {u"err", reason}, {u"file", path});
  }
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
