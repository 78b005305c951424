// Reading and writing the resource table of deployment packages, and reading
// icon files. Both readers take their offsets and sizes from files that may
// be damaged or planted: each is checked against the file size, in 64-bit
// arithmetic that cannot wrap, before it is used.
#include "platform/deploy/Package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/ByteReader.h"
#include "platform/kernel/ReplaceFile.h"

namespace plat::deploy {

// Reads the resources appended to a program file, rebuilds such a file with resources added or
// replaced, and turns an icon file into a group resource. Reading works backwards from the end:
// the trailer gives the table, the table gives the resources. PackageWriter holds a list of items
// that either point into the old file or carry bytes in memory; Open fills it, Put changes it, and
// Commit streams it out and opens the result. Open must succeed before Put, since it clears the
// items, and before Commit, which needs its path and program size.
TableResult ReadResourceTable(ByteSource& source, std::vector<ResourceEntry>* entries, uint64_t* programSize,
                              const char** why) {
  entries->clear();
  uint64_t fileSize = source.Size();
  *programSize = fileSize;
  *why = "";
  uint8_t trailer[kTrailerSize];
  if (fileSize < kTrailerSize || !source.ReadAt(fileSize - kTrailerSize, trailer, kTrailerSize) ||
      std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) != 0)
    return TableResult::NoTable;
  uint64_t tableOffset = LoadLe64(trailer + 8);
  uint64_t count = LoadLe32(trailer + 16);
  uint32_t format = LoadLe32(trailer + 20);
  uint64_t tableEnd = fileSize - kTrailerSize;
  if (format != kTableFormat) {
    *why = "unknown resource table format";
    return TableResult::Damaged;
  }
  // Dividing first bounds count, so the product cannot wrap and the table buffer is never larger
  // than the file. With a 1000-byte file, tableEnd is 976; a table at 912 must have exactly two
  // entries, as 912 + 64 = 976.
  if (tableOffset > tableEnd || count > (tableEnd - tableOffset) / kEntrySize ||
      tableOffset + count * kEntrySize != tableEnd) {
    *why = "resource table does not fit the file";
    return TableResult::Damaged;
  }
  std::vector<uint8_t> table(count * kEntrySize);
  if (count && !source.ReadAt(tableOffset, table.data(), table.size())) {
    *why = "resource table cannot be read";
    return TableResult::Damaged;
  }
  // The lowest resource offset marks the program's end, whatever order the entries have. With no
  // entries the program ends at the table.
  uint64_t first = tableOffset;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = table.data() + i * kEntrySize;
    ResourceEntry entry;
    entry.type = LoadLe32(p);
    entry.id = LoadLe32(p + 4);
    entry.language = LoadLe32(p + 8);
    entry.offset = LoadLe64(p + 16);
    entry.size = LoadLe64(p + 24);
    if (LoadLe32(p + 12) != 0) {
      *why = "resource entry is damaged";
      // Entries already accepted are dropped, so a damaged package never hands back part of a
      // table.
      entries->clear();
      return TableResult::Damaged;
    }
    if (entry.offset > tableOffset || entry.size > tableOffset - entry.offset) {
      *why = "resource lies past the end of the file";
      entries->clear();
      return TableResult::Damaged;
    }
    first = std::min(first, entry.offset);
    entries->push_back(entry);
  }
  *programSize = first;
  return TableResult::Ok;
}

// Language is ignored: the first entry in table order wins. The pointer refers into the vector and
// is valid only while that is unchanged.
const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, uint32_t type, uint32_t id) {
  for (const ResourceEntry& entry : entries) {
    if (entry.type == type && entry.id == id)
      return &entry;
  }
  return nullptr;
}

int PackageWriter::Open(const std::string& path) {
  m_path = path;
  m_items.clear();
  FileSource source(path);
  if (!source.IsOpen())
    return errno ? errno : EINVAL;
  std::vector<ResourceEntry> entries;
  const char* why = nullptr;
  // A file without a table passes: entries is empty and m_programSize is the whole file, so new
  // resources follow the complete program.
  if (ReadResourceTable(source, &entries, &m_programSize, &why) == TableResult::Damaged)
    return EINVAL;
  for (const ResourceEntry& entry : entries) {
    Item item;
    item.entry = entry;
    m_items.push_back(std::move(item));
  }
  return 0;
}

void PackageWriter::Put(uint32_t type, uint32_t id, uint32_t language, std::vector<uint8_t> data) {
  Item item;
  item.entry.type = type;
  item.entry.id = id;
  item.entry.language = language;
  item.entry.size = data.size();
  item.inMemory = true;
  item.data = std::move(data);
  // Replacing in place keeps the resource's position in the package. Here the language must match
  // too, unlike in FindResource.
  for (Item& old : m_items) {
    if (old.entry.type == type && old.entry.id == id && old.entry.language == language) {
      old = std::move(item);
      return;
    }
  }
  m_items.push_back(std::move(item));
}

int PackageWriter::Commit() {
  // The old file stays open while its replacement is written, because the program and untouched
  // items are copied from it.
  FileSource old(m_path);
  if (!old.IsOpen())
    return errno ? errno : EINVAL;
  ReplacingFile out;
  if (int error = out.Open(m_path, 0755))
    return error;
  // Copies [offset, offset + size) of the old file.
  std::vector<uint8_t> chunk(1 << 20);
  // Going through a 1 MiB buffer spares holding a whole program or runtime library in memory.
  auto copy = [&](uint64_t offset, uint64_t size) -> int {
    while (size) {
      size_t n = size_t(std::min<uint64_t>(size, chunk.size()));
      if (!old.ReadAt(offset, chunk.data(), n))
        return EIO;
      if (int error = out.Write(chunk.data(), n))
        return error;
      offset += n;
      size -= n;
    }
    return 0;
  };
  if (int error = copy(0, m_programSize))
    return error;
  // Tracks the offset in the new file. With a 1000-byte program and items of 200 and 50 bytes, the
  // items get offsets 1000 and 1200, the table 1250 and the trailer 1314; the file ends at 1338.
  uint64_t at = m_programSize;
  std::vector<uint8_t> table;
  for (const Item& item : m_items) {
    int error = item.inMemory ? out.Write(item.data.data(), item.data.size()) : copy(item.entry.offset, item.entry.size);
    if (error)
      return error;
    // Zero-filled because nothing below writes bytes 12 to 15, the reserved word that
    // ReadResourceTable requires to be 0.
    uint8_t entry[kEntrySize] = {};
    auto put32 = [&](size_t o, uint32_t v) {
      for (int i = 0; i < 4; ++i)
        entry[o + i] = uint8_t(v >> (8 * i));
    };
    auto put64 = [&](size_t o, uint64_t v) {
      for (int i = 0; i < 8; ++i)
        entry[o + i] = uint8_t(v >> (8 * i));
    };
    put32(0, item.entry.type);
    put32(4, item.entry.id);
    put32(8, item.entry.language);
    put64(16, at);
    put64(24, item.entry.size);
    table.insert(table.end(), entry, entry + kEntrySize);
    at += item.entry.size;
  }
  uint8_t trailer[kTrailerSize] = {};
  std::memcpy(trailer, kTrailerMagic, sizeof kTrailerMagic);
  for (int i = 0; i < 8; ++i)
    trailer[8 + i] = uint8_t(at >> (8 * i));
  uint32_t count = uint32_t(m_items.size());
  for (int i = 0; i < 4; ++i) {
    trailer[16 + i] = uint8_t(count >> (8 * i));
    trailer[20 + i] = uint8_t(kTableFormat >> (8 * i));
  }
  if (int error = out.Write(table.data(), table.size()))
    return error;
  if (int error = out.Write(trailer, sizeof trailer))
    return error;
  if (int error = out.Commit())
    return error;
  // The resources now lie in the new file, where the next commit finds them.
  return Open(m_path);
}

bool ReadIconFile(ByteSource& source, IconGroup* out, const char** why) {
  out->group.clear();
  out->images.clear();
  uint8_t header[6];
  if (!source.ReadAt(0, header, sizeof header)) {
    *why = "icon header cannot be read";
    return false;
  }
  uint32_t count = LoadLe16(header + 4);
  // The 16-bit count keeps this buffer below 1 MiB even when the file is much shorter than it
  // claims.
  std::vector<uint8_t> entries(size_t(count) * 16);
  if (count && !source.ReadAt(6, entries.data(), entries.size())) {
    *why = "icon entries lie past the end of the file";
    return false;
  }
  out->group = {0, 0, 1, 0, uint8_t(count), uint8_t(count >> 8)};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + 16 * i;
    IconImage image;
    image.size = LoadLe32(e + 8);
    image.offset = LoadLe32(e + 12);
    if (image.offset > source.Size() || image.size > source.Size() - image.offset) {
      *why = "icon image lies past the end of the file";
      out->group.clear();
      out->images.clear();
      return false;
    }
    // The first 12 bytes of both entry forms agree. Only the 4-byte file offset is replaced, by a
    // 2-byte resource number, which makes 14 bytes. Image i gets number 101 + i, so images[i] must
    // be stored under that id.
    out->group.insert(out->group.end(), e, e + 12);
    uint32_t number = kResIconFirst + i;
    out->group.push_back(uint8_t(number));
    out->group.push_back(uint8_t(number >> 8));
    out->images.push_back(image);
  }
  return true;
}

}  // namespace plat::deploy
