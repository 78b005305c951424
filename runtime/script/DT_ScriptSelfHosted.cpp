// The kept copy of the engine's self-hosted code.
//
// The copy is only good for the engine library that wrote it, so its name
// carries that library's identity (size, modification time and inode of the
// loaded file): another engine build looks for another name. It lives in the
// runtime cache, a folder no other user may write, is written through a
// replacement (never seen half-written) with mode 0600, and its bytes stay
// alive until the engine library shuts down, as the engine requires. The file
// is the MD5 digest of the engine's bytes followed by them: a copy whose
// digest does not match (damaged on disk) never reaches the engine; it is
// parsed afresh and written again.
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
#include <vector>

#include "platform/deploy/Locator.h"
#include "platform/kernel/Md5.h"
#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

namespace {

constexpr size_t kMaxKeptSize = 64 << 20;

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

// The bytes handed to the engine; they must outlive it.
std::vector<char>& Kept() {
  static std::vector<char>* bytes = new std::vector<char>();
  return *bytes;
}

bool Keep(JSContext*, JS::SelfHostedCache cache) {
  // A copy that cannot be kept costs the next start a parse, nothing more.
  if (Path().empty())
    return true;
  plat::ReplacingFile file;
  uint8_t digest[plat::Md5::kDigestSize];
  plat::Md5::Digest(cache.data(), cache.size(), digest);
  if (file.Open(Path(), 0600) == 0 && file.Write(digest, sizeof digest) == 0 &&
      file.Write(cache.data(), cache.size()) == 0)
    file.Commit();
  return true;
}

// Whether the kept file's digest matches the bytes after it.
bool Intact(const std::vector<char>& file) {
  if (file.size() <= plat::Md5::kDigestSize)
    return false;
  uint8_t digest[plat::Md5::kDigestSize];
  plat::Md5::Digest(file.data() + sizeof digest, file.size() - sizeof digest, digest);
  return memcmp(digest, file.data(), sizeof digest) == 0;
}

}  // namespace

bool InitSelfHostedCodeKept(JSContext* cx) {
  JS::SetProcessBuildIdOp(&BuildId);
  Path() = KeptPath();
  std::vector<char>& bytes = Kept();
  if (bytes.empty() && !Path().empty() && plat::ReadRegularFile(Path().c_str(), kMaxKeptSize, bytes) != 0)
    bytes.clear();
  if (!bytes.empty() && !Intact(bytes))
    bytes.clear();
  if (bytes.empty())
    return JS::InitSelfHostedCode(cx, nullptr, &Keep);
  JS::SelfHostedCache cache(reinterpret_cast<const uint8_t*>(bytes.data()) + plat::Md5::kDigestSize,
                            bytes.size() - plat::Md5::kDigestSize);
  if (JS::InitSelfHostedCode(cx, cache, nullptr))
    return true;
  unlink(Path().c_str());
  return false;
}
