// Four-part version numbers and the version note that runtime libraries and
// loaders carry.
//
// A version is major.minor.build.revision, each a signed 32-bit part; one
// version is lower than another when, at the first part that differs, its
// part is the smaller. 0.0.0.0 means "no version".
//
// The version note is an ELF note named "Morvane" of type 1 whose descriptor
// is four little-endian u16 (major, minor, build, revision). The reader walks
// the note segments and note sections of an ELF64 little-endian file through
// a bounded source: every offset and size is checked against the file before
// it is read; a file without the note (or not ELF at all) has version 0.0.0.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::deploy {

struct VersionNumber {
  int32_t part[4] = {0, 0, 0, 0};

  bool IsZero() const { return !part[0] && !part[1] && !part[2] && !part[3]; }
  bool operator==(const VersionNumber& other) const;
  bool operator!=(const VersionNumber& other) const { return !(*this == other); }
  // Lower than other: the first part that differs is the smaller (signed).
  bool Less(const VersionNumber& other) const;

  // "a.b.c.d" and "a_b_c_d".
  std::string ToText() const;
  std::string ToFileText() const;
};

// The next "."-separated component of a version text: the text up to the
// next "." cut to 19 characters, every character counted as a digit (its code
// minus '0') modulo 2^32; *text moves past the "." or becomes null at the end.
// A null text gives 0.
int32_t NextVersionNumber(const char** text);
// Four components of a version text ("2.1" is 2.1.0.0; null is 0.0.0.0).
VersionNumber ParseVersion(const char* text);

// Where bytes of a file come from: true when `size` bytes at `offset` were
// read into out, false when they do not lie inside or cannot be read.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  virtual bool ReadAt(uint64_t offset, void* out, size_t size) = 0;
};

class MemorySource : public ByteSource {
public:
  MemorySource(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, void* out, size_t size) override;

private:
  const uint8_t* m_data;
  size_t m_size;
};

// A regular file opened for reading (the descriptor is closed with the source).
class FileSource : public ByteSource {
public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool IsOpen() const { return m_fd >= 0; }
  int Descriptor() const { return m_fd; }
  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, void* out, size_t size) override;

private:
  int m_fd = -1;
  uint64_t m_size = 0;
};

// The file offset of the version note's 8-byte descriptor, or false.
bool FindVersionNote(ByteSource& source, uint64_t* descriptorOffset);
// The version the note carries; 0.0.0.0 without one.
VersionNumber ReadVersionNote(ByteSource& source);
VersionNumber GetFileVersion(const std::string& path);
// Rewrites the note of the file in place (parts must lie in 0..65535);
// 0 or an errno value (ENOENT: no note).
int WriteVersionNote(const std::string& path, const VersionNumber& version);

}  // namespace plat::deploy
