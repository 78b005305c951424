// Version numbers and the ELF version note. The reader trusts nothing in the
// file: the header's table offsets, entry sizes and counts, each segment's or
// section's extent and each note's name and descriptor sizes are checked
// against the file (in 64-bit arithmetic that cannot wrap) before use.
#include "platform/deploy/Version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ByteReader.h"

namespace plat::deploy {

namespace {

constexpr char kNoteName[8] = {'M', 'o', 'r', 'v', 'a', 'n', 'e', 0};
constexpr uint32_t kNoteType = 1;
constexpr uint32_t kPtNote = 4;
constexpr uint32_t kShtNote = 7;
// Larger note areas than this are not ours to read.
constexpr uint64_t kMaxNoteArea = 1 << 20;

// Rounds up to a multiple of four, as note names and descriptors are padded: 5 gives 8, 8 stays 8.
// The sizes passed in are 32-bit values, so the sum cannot wrap.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Walks the notes of [offset, offset + size) for ours.
bool FindNoteIn(ByteSource& source, uint64_t offset, uint64_t size, uint64_t* descriptor) {
  if (size > kMaxNoteArea || offset > source.Size() || size > source.Size() - offset)
    return false;
  std::vector<uint8_t> area(size);
  if (size && !source.ReadAt(offset, area.data(), size))
    return false;
  ByteReader in(area.data(), area.size());
  uint64_t at = 0;
  while (in.Has(at, 12)) {
    uint64_t nameSize = in.U32At(at), descSize = in.U32At(at + 4);
    uint32_t type = in.U32At(at + 8);
    uint64_t name = at + 12, desc = name + Align4(nameSize), next = desc + Align4(descSize);
    // Checked before the name is compared, so the memcmp below stays inside the area. For a note
    // at 0 with 8-byte name and descriptor, name is 12, desc 20 and next 28.
    if (next > area.size())
      return false;
    if (nameSize == sizeof kNoteName && type == kNoteType && descSize == 8 &&
        std::memcmp(area.data() + name, kNoteName, sizeof kNoteName) == 0) {
      *descriptor = offset + desc;
      return true;
    }
    // next lies at least 12 bytes further on, so the walk ends even when both sizes are 0.
    at = next;
  }
  return false;
}

}  // namespace

bool VersionNumber::operator==(const VersionNumber& other) const {
  return std::memcmp(part, other.part, sizeof part) == 0;
}

bool VersionNumber::Less(const VersionNumber& other) const {
  for (int i = 0; i < 4; ++i) {
    if (part[i] != other.part[i])
      return part[i] < other.part[i];
  }
  return false;
}

std::string VersionNumber::ToText() const {
  char text[64];
  snprintf(text, sizeof text, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
  return text;
}

std::string VersionNumber::ToFileText() const {
  char text[64];
  snprintf(text, sizeof text, "%d_%d_%d_%d", part[0], part[1], part[2], part[3]);
  return text;
}

// Takes one part off the front and moves *text past its dot, or to null after the last part; from
// then on it returns 0. With "3.14" the calls give 3, 14, 0, 0.
int32_t NextVersionNumber(const char** text) {
  if (!text || !*text)
    return 0;
  const char* start = *text;
  const char* dot = std::strchr(start, '.');
  size_t length = dot ? size_t(dot - start) : std::strlen(start);
  *text = dot ? dot + 1 : nullptr;
  if (length > 19)
    length = 19;
  // Unsigned arithmetic keeps an overlong part defined, since it wraps: 4294967297 gives 1.
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i)
    value = value * 10u + uint32_t(int32_t(static_cast<unsigned char>(start[i])) - '0');
  return int32_t(value);
}

VersionNumber ParseVersion(const char* text) {
  VersionNumber version;
  // Only the local pointer advances. Absent parts become 0, and text after the fourth part is
  // ignored.
  for (int i = 0; i < 4; ++i)
    version.part[i] = NextVersionNumber(&text);
  return version;
}

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t size) {
  if (offset > m_size || size > m_size - offset)
    return false;
  std::memcpy(out, m_data + offset, size);
  return true;
}

FileSource::FileSource(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  // Only regular files are accepted, because the size from fstat is the bound for every later
  // read.
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    m_fd = fd;
    m_size = uint64_t(st.st_size);
  }
}

FileSource::~FileSource() {
  if (m_fd >= 0)
    close(m_fd);
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t size) {
  if (m_fd < 0 || offset > m_size || size > m_size - offset)
    return false;
  uint8_t* p = static_cast<uint8_t*>(out);
  while (size) {
    // pread may deliver less than asked, hence the loop. It returns 0 if the file has shrunk since
    // it was opened, and the read then fails instead of leaving a partly filled buffer.
    ssize_t n = pread(m_fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
  return true;
}

bool FindVersionNote(ByteSource& source, uint64_t* descriptorOffset) {
  uint8_t header[64];
  if (!source.ReadAt(0, header, sizeof header))
    return false;
  // ELF, 64-bit, little-endian.
  if (std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
    return false;
  uint64_t phoff = LoadLe64(header + 32), shoff = LoadLe64(header + 40);
  // The entry sizes are used as strides, so entries larger than the 56 and 64 bytes read below
  // still work. Those minimums also keep the divisions from dividing by zero.
  uint64_t phentsize = LoadLe16(header + 54), phnum = LoadLe16(header + 56);
  uint64_t shentsize = LoadLe16(header + 58), shnum = LoadLe16(header + 60);
  uint64_t fileSize = source.Size();
  // The note segments first: every linked program and library has them.
  if (phentsize >= 56 && phoff <= fileSize && phnum <= (fileSize - phoff) / phentsize) {
    for (uint64_t i = 0; i < phnum; ++i) {
      uint8_t entry[56];
      if (!source.ReadAt(phoff + i * phentsize, entry, sizeof entry))
        break;
      // A segment without our note does not end the search: files often carry several, such as one
      // for a build ID.
      if (LoadLe32(entry) == kPtNote && FindNoteIn(source, LoadLe64(entry + 8), LoadLe64(entry + 32), descriptorOffset))
        return true;
    }
  }
  // Then the note sections, for objects without a program header table.
  if (shentsize >= 64 && shoff <= fileSize && shnum <= (fileSize - shoff) / shentsize) {
    for (uint64_t i = 0; i < shnum; ++i) {
      uint8_t entry[64];
      if (!source.ReadAt(shoff + i * shentsize, entry, sizeof entry))
        break;
      if (LoadLe32(entry + 4) == kShtNote && FindNoteIn(source, LoadLe64(entry + 24), LoadLe64(entry + 32), descriptorOffset))
        return true;
    }
  }
  return false;
}

VersionNumber ReadVersionNote(ByteSource& source) {
  VersionNumber version;
  uint64_t at = 0;
  uint8_t desc[8];
  if (!FindVersionNote(source, &at) || !source.ReadAt(at, desc, sizeof desc))
    return version;
  // Each part is a little-endian 16-bit number, so bytes 02 00 01 00 begin version 2.1.
  for (int i = 0; i < 4; ++i)
    version.part[i] = LoadLe16(desc + 2 * i);
  return version;
}

VersionNumber GetFileVersion(const std::string& path) {
  FileSource source(path);
  if (!source.IsOpen())
    return VersionNumber();
  return ReadVersionNote(source);
}

// Overwrites eight bytes in place and never adds a note; ENOENT means there is none. The file's
// content changes, so an MD5 companion must be written after this call, or FindRuntimeLibrary will
// pass the library over.
int WriteVersionNote(const std::string& path, const VersionNumber& version) {
  uint64_t at = 0;
  {
    FileSource source(path);
    if (!source.IsOpen())
      return errno ? errno : EINVAL;
    if (!FindVersionNote(source, &at))
      return ENOENT;
  }
  uint8_t desc[8];
  for (int i = 0; i < 4; ++i) {
    // Every part is checked before the file is opened for writing, so a value outside 0 to 65535
    // leaves it unchanged.
    if (version.part[i] < 0 || version.part[i] > 0xFFFF)
      return EINVAL;
    desc[2 * i] = uint8_t(version.part[i]);
    desc[2 * i + 1] = uint8_t(version.part[i] >> 8);
  }
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  // A short write counts as a failure too; EIO stands in when errno is 0.
  int result = pwrite(fd, desc, sizeof desc, off_t(at)) == ssize_t(sizeof desc) ? 0 : (errno ? errno : EIO);
  close(fd);
  return result;
}

}  // namespace plat::deploy
