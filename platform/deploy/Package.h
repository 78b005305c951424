// Deployment packages: a loader program followed by resources.
//
// Layout (all numbers little-endian):
//
//   [ loader's bytes ][ resource bytes ... ][ table ][ trailer ]
//
//   table:   one 32-byte entry per resource {type u32, id u32, language u32,
//            0 u32, offset u64 (from the start of the file), size u64}
//   trailer: 24 bytes {"MRVRSRC1", table offset u64, entry count u32,
//            format u32 = 1}; the trailer ends the file
//
// A file without a trailer is a bare program with no resources. The reader
// accepts a table only when it ends exactly where the trailer begins, every
// entry's reserved word is 0 and every resource lies between the start of
// the file and the table; anything else is a damaged package.
//
// The resources of a package (types as numbered in executables): RT_RCDATA
// 5000 the runtime library, 5001 the application hive, 5002 the launch
// record; RT_GROUP_ICON 100 and RT_ICON 101... the application's icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/deploy/Version.h"

namespace plat::deploy {

constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtRcData = 10;
constexpr uint32_t kRtGroupIcon = 14;

constexpr uint32_t kResRuntime = 5000;
constexpr uint32_t kResApplication = 5001;
constexpr uint32_t kResLaunchRecord = 5002;
constexpr uint32_t kResIconGroup = 100;
constexpr uint32_t kResIconFirst = 101;

constexpr size_t kEntrySize = 32;
constexpr size_t kTrailerSize = 24;
constexpr uint32_t kTableFormat = 1;
inline constexpr char kTrailerMagic[8] = {'M', 'R', 'V', 'R', 'S', 'R', 'C', '1'};

struct ResourceEntry {
  uint32_t type = 0;
  uint32_t id = 0;
  uint32_t language = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

enum class TableResult { Ok, NoTable, Damaged };

// Reads the table of the file behind source. NoTable: the file does not end
// in a trailer (entries empty, *programSize the file size). Damaged: a
// trailer whose table or entries do not fit the file; *why says how.
// *programSize is where the first resource (or the table) begins.
TableResult ReadResourceTable(ByteSource& source, std::vector<ResourceEntry>* entries, uint64_t* programSize,
                              const char** why);
const ResourceEntry* FindResource(const std::vector<ResourceEntry>& entries, uint32_t type, uint32_t id);

// Adds resources to a package file: Open reads its table (a bare program has
// none), Put adds or replaces one (type, id, language), Commit writes the
// program, the resources, the table and the trailer to a new file beside the
// package and renames it over the package. Results are errno values (EINVAL
// for a damaged table).
class PackageWriter {
public:
  int Open(const std::string& path);
  void Put(uint32_t type, uint32_t id, uint32_t language, std::vector<uint8_t> data);
  int Commit();

private:
  struct Item {
    ResourceEntry entry;        // offset and size in the old file when data is unused
    bool inMemory = false;
    std::vector<uint8_t> data;
  };
  std::string m_path;
  uint64_t m_programSize = 0;
  std::vector<Item> m_items;
};

// One image of an icon file and the icon-group resource made from the file.
struct IconImage {
  uint64_t offset = 0;
  uint32_t size = 0;
};
struct IconGroup {
  std::vector<uint8_t> group;       // {0, 1, count} + 14-byte entries numbered 101...
  std::vector<IconImage> images;    // where each image lies in the icon file
};

// Reads an icon file's header and entries: {reserved u16, type u16, count
// u16} then count 16-byte entries {width u8, height u8, colours u8, reserved
// u8, planes u16, bits u16, size u32, offset u32}. False (with *why) when the
// header or an entry does not lie inside, or an image lies outside the file.
bool ReadIconFile(ByteSource& source, IconGroup* out, const char** why);

}  // namespace plat::deploy
