// The kept copy of the engine's self-hosted code.
//
// The copy is only good for the engine library that wrote it, so its name
// carries that library's identity (size, modification time and inode of the
// loaded file): another engine build looks for another name. It lives in the
// runtime cache, a folder no other user may write, is written through a
// replacement (never seen half-written) with mode 0600, and its bytes stay
// alive until the engine library shuts down, as the engine requires. The file
// is a header (a four-byte mark and the CRC-32C of the engine's bytes, little
// endian) followed by them: a copy whose mark or check does not match
// (damaged on disk, or written in an earlier form) never reaches the engine;
// it is parsed afresh and written again. Every start checks the copy, so the
// check is the cheap one: it guards against damage, and the folder is private.
#include "script/DT_ScriptSelfHosted.h"

#include <js/BuildId.h>
#include <js/Initialization.h>
#include <jsapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/deploy/Locator.h"
#include "platform/kernel/Crc32c.h"
#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

namespace {

constexpr size_t kMaxKeptSize = 64 << 20;
// The mark names the check: "mvs1" copies, checked with zlib's CRC-32, fail
// it and are written again once.
constexpr char kMark[4] = {'m', 'v', 's', '2'};
constexpr size_t kHeaderSize = 8;

uint32_t Check(const char* data, size_t size) { return plat::Crc32c(data, size); }

void Header(const char* data, size_t size, uint8_t out[kHeaderSize]) {
  memcpy(out, kMark, sizeof kMark);
  uint32_t check = Check(data, size);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(check >> (8 * i));
}

// The loaded engine library's identity: its file's size, modification time
// and inode; empty when it cannot be told.
std::string EngineIdentity() {
  std::string file;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && strstr(info->dlpi_name, "libmozjs")) {
          *static_cast<std::string*>(out) = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &file);
  struct stat st;
  if (file.empty() || stat(file.c_str(), &st) != 0)
    return std::string();
  char text[96];
  snprintf(text, sizeof text, "%llx-%llx-%llx", (unsigned long long)st.st_size, (unsigned long long)st.st_mtime,
           (unsigned long long)st.st_ino);
  return text;
}

// The engine stamps what it writes with this id and refuses a copy that
// carries another.
bool BuildId(JS::BuildIdCharVector* id) {
  static const std::string identity = "morvane-" + EngineIdentity();
  return id->append(identity.data(), identity.size());
}

// The kept copy's path for the loaded engine library; empty when the library
// cannot be identified or the cache is not private.
std::string KeptPath() {
  std::string identity = EngineIdentity();
  if (identity.empty())
    return std::string();
  std::string folder = plat::deploy::GetRuntimeCacheFolder();
  if (!plat::deploy::IsPrivateFolder(folder))
    return std::string();
  return folder + "/selfhosted-" + identity + ".bin";
}

std::string& Path() {
  static std::string path;
  return path;
}

// The kept file, mapped: its bytes are handed to the engine and must outlive
// it. Mapped rather than read, the copy costs no memory of the process's own
// and no copy of its bytes; it is only ever replaced whole (see Keep).
plat::MappedFile& Kept() {
  static plat::MappedFile* file = new plat::MappedFile();
  return *file;
}

bool Keep(JSContext*, JS::SelfHostedCache cache) {
  // A copy that cannot be kept costs the next start a parse, nothing more.
  if (Path().empty())
    return true;
  if (cache.size() > kMaxKeptSize - kHeaderSize)
    return true;
  plat::ReplacingFile file;
  uint8_t header[kHeaderSize];
  Header(reinterpret_cast<const char*>(cache.data()), cache.size(), header);
  if (file.Open(Path(), 0600) == 0 && file.Write(header, sizeof header) == 0 &&
      file.Write(cache.data(), cache.size()) == 0)
    file.Commit();
  return true;
}

// Whether the kept file's header matches the bytes after it.
bool Intact(const char* file, size_t size) {
  if (size <= kHeaderSize)
    return false;
  uint8_t header[kHeaderSize];
  Header(file + kHeaderSize, size - kHeaderSize, header);
  return memcmp(header, file, kHeaderSize) == 0;
}

}  // namespace

bool InitSelfHostedCodeKept(JSContext* cx) {
  JS::SetProcessBuildIdOp(&BuildId);
  Path() = KeptPath();
  plat::MappedFile& kept = Kept();
  if (!kept.Data() && !Path().empty() && kept.Open(Path().c_str(), kMaxKeptSize) != 0)
    kept.Close();
  if (kept.Data() && !Intact(kept.Data(), kept.Size()))
    kept.Close();
  if (!kept.Data())
    return JS::InitSelfHostedCode(cx, nullptr, &Keep);
  JS::SelfHostedCache cache(reinterpret_cast<const uint8_t*>(kept.Data()) + kHeaderSize, kept.Size() - kHeaderSize);
  if (JS::InitSelfHostedCode(cx, cache, nullptr))
    return true;
  unlink(Path().c_str());
  return false;
}
