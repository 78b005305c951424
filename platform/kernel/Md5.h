// The MD5 message digest (RFC 1321) over plain bytes, for code below the
// runtime (the package loaders and the runtime-library locator) and for the
// runtime's own MD5 object, which wraps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

class Md5 {
public:
  static constexpr size_t kDigestSize = 16;

  Md5();
  // Adds bytes; calls after Final are ignored.
  void Update(const void* bytes, size_t count);
  // Pads, appends the length and writes the digest; later calls answer the same.
  void Final(uint8_t out[kDigestSize]);

  static void Digest(const void* bytes, size_t count, uint8_t out[kDigestSize]);

private:
  void Transform(const uint8_t block[64]);

  uint32_t m_state[4];
  uint64_t m_count = 0;  // bytes added so far
  uint8_t m_pending[64];
  bool m_finished = false;
  uint8_t m_digest[kDigestSize];
};

// The digest of a whole regular file (UTF-8 path); 0 or an errno value.
int DigestFile(const char* path, uint8_t out[Md5::kDigestSize]);

}  // namespace plat
