// HiveHeader: attaching and searching one hive image.
#include "repository/DT_HiveHeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/DT_Status.h"

// The embedded image (mrv_resources).
extern "C" const uint8_t mrv_builtin_hive_data[];
// The address one past the image's last byte; only the distance from the start symbol tells the
// size.
extern "C" const uint8_t mrv_builtin_hive_end[];

namespace {

// Hive files larger than this are refused rather than read.
constexpr long kMaxHiveFileSize = 1L << 30;

std::u16string ToU16(const String& text) {
  return std::u16string(text.GetWChars(), static_cast<size_t>(text.Length()));
}

// The reason, the hive's name and the byte offset go into the formatted message as named values.
void RecordCorrupt(const String& where, const std::string& what, uint32_t offset) {
  String reason = String::FromUtf8(what.c_str());
  String text = FormatErrorMessage(u"DT_ERR_HIVE_CORRUPT", {{u"hive", where}, {u"err", reason}, {u"offset", offset}});
  Status::SetErrorAt(u"DT_ERR_HIVE_CORRUPT", text, 1, 0, __FILE__, __LINE__);
}

}  // namespace

HiveKey HiveKeyFromGuid(const NodeGuid& id) {
  HiveKey key;
  id.GetBytes(key.guid);
  key.instance = id.instance;
  return key;
}

NodeGuid GuidFromHiveKey(const HiveKey& key) {
  NodeGuid id;
  id.SetBytes(key.guid);
  id.instance = key.instance;
  return id;
}

const uint8_t* GetBuiltinHiveData(size_t* size) {
  *size = static_cast<size_t>(mrv_builtin_hive_end - mrv_builtin_hive_data);
  return mrv_builtin_hive_data;
}

// The size is compared with the distance left to the end, not added to the address, so a huge size
// cannot wrap around. With 100 bytes left after the address, a size of 100 is BuiltIn and 101 is
// Check.
HiveTrust GetHiveTrust(const void* bytes, size_t size) {
  // Compared as addresses: the built-in image is one object of the program.
  auto at = reinterpret_cast<uintptr_t>(bytes), start = reinterpret_cast<uintptr_t>(mrv_builtin_hive_data);
  auto end = reinterpret_cast<uintptr_t>(mrv_builtin_hive_end);
  bool inside = bytes && at >= start && at <= end && size <= end - at;
  return inside ? HiveTrust::BuiltIn : HiveTrust::Check;
}

HiveHeader::HiveHeader() = default;
HiveHeader::~HiveHeader() = default;

// Only a Corrupt image sets the status. NotAHive answers false silently, and LoadFile tells the
// two apart by that difference.
bool HiveHeader::Accept(const uint8_t* image, size_t size, const String& where) {
  switch (m_image.Attach(image, size, GetHiveTrust(image, size))) {
  case HiveImage::Accepted:
    return true;
  case HiveImage::NotAHive:
    return false;
  case HiveImage::Corrupt:
    RecordCorrupt(where, m_image.GetError(), m_image.GetErrorOffset());
    return false;
  }
  return false;
}

bool HiveHeader::Attach(const void* image, size_t size) {
  m_mode = ModeNone;
  if (!image || !Accept(static_cast<const uint8_t*>(image), size, String(u"(memory)")))
    return false;
  m_mode = ModeMemory;
  return true;
}

bool HiveHeader::LoadBuiltin() {
  size_t size = 0;
  const uint8_t* data = GetBuiltinHiveData(&size);
  return Attach(data, size);
}

bool HiveHeader::LoadFile(const String& path) {
  // An older error left in the status would make the IsOK test below skip its "not a hive"
  // message.
  Status::ClearError();
  m_mode = ModeNone;
  StringA name = path.ToUtf8();
  FILE* file = std::fopen(name.GetChars(), "rb");
  if (!file)
    DT_FAIL_ERRNO(false, DT_ERR_FILE_OPEN, {u"err", String::FromUtf8(std::strerror(errno))}, {u"file", path});
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0)
    size = std::ftell(file);
  // The size must be known and within the limit before the buffer is allocated, and the file must
  // be rewound after the seek to its end.
  if (size < 0 || size > kMaxHiveFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    DT_FAIL(false, DT_ERR_FILE_READ, {u"err", u"not a readable hive file"}, {u"file", path});
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file reads 0 of 0 bytes, so it passes the short-read test and is then refused by
  // Accept as too small for a header.
  size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (read != bytes.size())
    DT_FAIL(false, DT_ERR_FILE_READ, {u"err", u"short read"}, {u"file", path});
  // The buffer moves into the member before Accept because the image keeps a pointer into it and
  // would dangle if it pointed at the local vector.
  m_file = std::move(bytes);
  if (!Accept(m_file.data(), m_file.size(), path)) {
    if (Status::IsOK())
      DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u"not a hive"}, {u"file", path});
    // A refused image has been detached by then, so nothing points into the buffer any more.
    m_file.clear();
    return false;
  }
  m_path = path;
  m_mode = ModeFile;
  return true;
}

uint32_t HiveHeader::FindById(const NodeGuid& id) const {
  return m_image.FindById(HiveKeyFromGuid(id));
}

uint32_t HiveHeader::FindByName(const String& name, const NodeGuid* scope, const String& type) const {
  HiveKey key;
  if (scope)
    key = HiveKeyFromGuid(*scope);
  // A null scope stays null, which lifts the restriction to a subtree.
  return m_image.FindByName(ToU16(name), scope ? &key : nullptr, ToU16(type));
}
