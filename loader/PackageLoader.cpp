// The package loader: the program a deployment package starts with. The
// compiler copies it and appends the application's resources (the package
// format is in platform/deploy/Package.h); run, it reads them back from its
// own file, checks them, finds or unpacks the runtime library and hands the
// application to the library's Entrypoint.
//
// Nothing in the package is trusted before it is checked: the table and
// every entry against the file size, each inflation against the sizes the
// launch record gives (it stops there), each digest against the record,
// before the bytes are used. Any failure ends the program with a message on
// standard error and exit code 1; the application never runs.
//
// A bound runtime is written once into the runtime cache as
// "mrv-<target>-<version>.so" with its ".md5": under a temporary name, mode
// 0600, renamed into place. A later run that finds it there with the right
// digest leaves it alone.
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "platform/deploy/LaunchRecord.h"
#include "platform/deploy/Locator.h"
#include "platform/deploy/Package.h"
#include "platform/deploy/ScrambleKey.h"
#include "platform/kernel/ByteReader.h"
#include "platform/kernel/Md5.h"
#include "platform/kernel/ReplaceFile.h"

using namespace plat::deploy;

namespace {

[[noreturn]] void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("morvane loader: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  _exit(1);
}

// The bytes of one resource.
std::vector<uint8_t> ReadResource(ByteSource& self, const ResourceEntry& entry) {
  std::vector<uint8_t> bytes(entry.size);
  if (entry.size && !self.ReadAt(entry.offset, bytes.data(), bytes.size()))
    Fail("resource %u cannot be read", entry.id);
  return bytes;
}

// One zlib stream of exactly `size` bytes. Inflation stops one byte past
// that size, so a stream that holds more is caught without unpacking it; a
// size that deflate could not reach from the stream's bytes is refused
// before anything is allocated.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in, uint64_t size, const char* what) {
  if (in.size() >= UINT32_MAX || size >= UINT32_MAX || size > uint64_t(in.size()) * 1032 + 64)
    Fail("the %s does not unpack to the size the package records", what);
  std::vector<uint8_t> out(size + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    Fail("cannot unpack the %s", what);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int result = inflate(&z, Z_FINISH);
  bool exact = result == Z_STREAM_END && z.total_out == size && z.avail_in == 0;
  inflateEnd(&z);
  if (!exact)
    Fail("the %s does not unpack to the size the package records", what);
  out.resize(size);
  return out;
}

bool SameDigest(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, 16) == 0; }

// The runtime carried in the package, in the cache: reused when it is there
// with the recorded digest, else written there once.
std::string UnpackRuntime(ByteSource& self, const std::vector<ResourceEntry>& entries, const uint8_t* record,
                          bool compressed) {
  char target[kRecTargetSize + 1], version[kRecVersionSize + 1];
  ReadRecordText(record, kRecTarget, kRecTargetSize, target);
  ReadRecordText(record, kRecVersion, kRecVersionSize, version);
  for (const char* c = target; *c; ++c) {
    if (*c == '/' || *c == '.')
      Fail("the package names a bad target");
  }
  std::string folder = GetRuntimeCacheFolder();
  if (!IsPrivateFolder(folder))
    Fail("the runtime cache %s may be written by other users", folder.c_str());
  std::string path = folder + "/mrv-" + target + "-" + ParseVersion(version).ToFileText() + ".so";
  const uint8_t* digest = record + kRecRuntimeDigest;
  uint8_t companion[16], actual[16];
  if (ReadCompanionDigest(path, companion) && SameDigest(companion, digest) &&
      plat::DigestFile(path.c_str(), actual) == 0 && SameDigest(actual, digest))
    return path;
  const ResourceEntry* entry = FindResource(entries, kRtRcData, kResRuntime);
  if (!entry)
    Fail("the package lacks its runtime library");
  uint32_t size = plat::LoadLe32(record + kRecRuntimeSize);
  std::vector<uint8_t> library = ReadResource(self, *entry);
  if (compressed)
    library = Inflate(library, size, "runtime library");
  else if (library.size() != size)
    Fail("the runtime library does not have the size the package records");
  plat::Md5::Digest(library.data(), library.size(), actual);
  if (!SameDigest(actual, digest))
    Fail("the runtime library is damaged (digest mismatch)");
  if (int error = plat::WriteFileReplacing(path, library.data(), library.size(), 0600))
    Fail("cannot write %s: %s", path.c_str(), strerror(error));
  if (int error = WriteCompanionDigest(path, digest, 0600))
    Fail("cannot write %s.md5: %s", path.c_str(), strerror(error));
  return path;
}

}  // namespace

int main() {
  plat::IgnoreFileSizeSignal();
  FileSource self("/proc/self/exe");
  if (!self.IsOpen())
    Fail("cannot read the package");
  std::vector<ResourceEntry> entries;
  uint64_t programSize = 0;
  const char* why = "";
  TableResult table = ReadResourceTable(self, &entries, &programSize, &why);
  if (table == TableResult::NoTable)
    Fail("the package carries no application");
  if (table == TableResult::Damaged)
    Fail("the package is damaged: %s", why);

  const ResourceEntry* recordEntry = FindResource(entries, kRtRcData, kResLaunchRecord);
  if (!recordEntry || recordEntry->size != kLaunchRecordSize)
    Fail("the package lacks its launch record");
  std::vector<uint8_t> record = ReadResource(self, *recordEntry);
  uint32_t flags = plat::LoadLe32(record.data() + kRecFlags);
  bool compressed = flags & kRecFlagCompressed;

  const ResourceEntry* appEntry = FindResource(entries, kRtRcData, kResApplication);
  if (!appEntry)
    Fail("the package lacks its application");
  uint32_t appSize = plat::LoadLe32(record.data() + kRecAppSize);
  std::vector<uint8_t> hive = ReadResource(self, *appEntry);
  if (compressed)
    hive = Inflate(hive, appSize, "application");
  else if (hive.size() != appSize)
    Fail("the application does not have the size the package records");
  if (flags & kRecFlagScrambled)
    Scramble(hive.data(), hive.size(), 0);
  uint8_t digest[16];
  plat::Md5::Digest(hive.data(), hive.size(), digest);
  if (!SameDigest(digest, record.data() + kRecAppDigest))
    Fail("the application is damaged (digest mismatch)");

  std::string library;
  if (flags & kRecFlagRuntimeBound) {
    library = UnpackRuntime(self, entries, record.data(), compressed);
  } else {
    char target[kRecTargetSize + 1], version[kRecVersionSize + 1], policy[kRecPolicySize + 1];
    ReadRecordText(record.data(), kRecTarget, kRecTargetSize, target);
    ReadRecordText(record.data(), kRecVersion, kRecVersionSize, version);
    ReadRecordText(record.data(), kRecPolicy, kRecPolicySize, policy);
    if (!FindRuntimeLibrary(target, version, policy, record.data() + kRecRuntimeDigest, &library))
      Fail("no runtime library %s for target %s (policy %s) was found", version, target, policy);
  }
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module)
    Fail("cannot load %s: %s", library.c_str(), dlerror());
  using EntrypointFn = int32_t (*)(const void*, const char*, bool, const void*);
  using GetReturnCodeFn = int32_t (*)();
  auto entrypoint = reinterpret_cast<EntrypointFn>(dlsym(module, "Entrypoint"));
  auto getReturnCode = reinterpret_cast<GetReturnCodeFn>(dlsym(module, "GetReturnCode"));
  if (!entrypoint || !getReturnCode)
    Fail("%s is not a runtime library", library.c_str());
  entrypoint(hive.data(), nullptr, true, record.data());
  int code = getReturnCode();
  fflush(nullptr);
  // The runtime has shut its heap down: nothing of it may run again, so the
  // process ends here without static destructors.
  _exit(code);
}
