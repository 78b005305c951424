// File digests over plain descriptors.
#include "values/DT_FileDigest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DT_Mem.h"
#include "core/DT_String.h"
#include "core/DT_Util.h"
#include "values/DT_MD5.h"

namespace {

// Computes the MD5 of a regular file by feeding it chunk by chunk through a scratch block, and
// compares it with a digest the caller holds or one read from a companion file. OpenForReading and
// ReadFully retry calls that a signal interrupted, and ReadFully also gathers short reads, so a
// count below the request means end of file or failure.
int OpenForReading(const char16_t* path) {
  if (!path || !*path)
    return -1;
  StringA name = String(path).ToUtf8();
  int fd;
  do {
    fd = open(name.GetChars(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads exactly count bytes unless the file ends or fails first.
size_t ReadFully(int fd, uint8_t* p, size_t count) {
  size_t have = 0;
  while (have < count) {
    ssize_t n = read(fd, p + have, count - have);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    have += size_t(n);
  }
  return have;
}

}  // namespace

bool ComputeFileMD5(const char16_t* path, uint8_t digest[16], uint8_t* scratch, uint32_t scratchSize) {
  int fd = OpenForReading(path);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !scratch || scratchSize == 0) {
    close(fd);
    return false;
  }
  MD5 md5;
  uint64_t remaining = uint64_t(st.st_size);
  // A 150000-byte file with a 65535-byte block goes in as 65535, 65535 and 18930 bytes. The size
  // is fixed beforehand: a file that shrinks meanwhile fails, and bytes appended later are left
  // out. An empty file skips the loop and gets the digest of no data.
  while (remaining) {
    size_t chunk = remaining < scratchSize ? size_t(remaining) : size_t(scratchSize);
    if (ReadFully(fd, scratch, chunk) != chunk) {
      close(fd);
      return false;
    }
    md5.Update(scratch, chunk);
    remaining -= chunk;
  }
  close(fd);
  md5.Final(digest);
  return true;
}

bool ReadMD5File(const char16_t* path, uint8_t digest[16]) {
  String companion(path ? path : u"");
  companion += u".md5";
  int fd = OpenForReading(companion.GetWChars());
  if (fd < 0)
    return false;
  // The companion holds raw digest bytes, not hex text; the local copy keeps the caller's digest
  // untouched when the file is too short.
  uint8_t bytes[16];
  bool ok = ReadFully(fd, bytes, 16) == 16;
  close(fd);
  if (ok)
    memcpy(digest, bytes, 16);
  return ok;
}

bool DigestFile(const char16_t* path, uint8_t digest[16]) {
  constexpr uint32_t kScratch = 65535;
  auto* scratch = static_cast<uint8_t*>(MemAllocNoFile(kScratch));
  bool ok = ComputeFileMD5(path, digest, scratch, kScratch);
  MemFree(scratch);
  return ok;
}

bool MD5DigestsEqual(const uint8_t a[16], const uint8_t b[16]) { return MemCompare(a, b, 16) == 0; }

bool FileMatchesDigest(const char16_t* path, const uint8_t digest[16]) {
  uint8_t actual[16];
  return DigestFile(path, actual) && MD5DigestsEqual(actual, digest);
}
