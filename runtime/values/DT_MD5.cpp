// The runtime's MD5 object over the platform's digest, with the text forms
// every digest in the system takes.
#include "values/DT_MD5.h"

#include <cstring>

namespace {

// Wraps the platform's MD5 state and turns finished digests into text. The hex calls that work on
// the object go through Final, so they end the computation, while ToHex and Digest are static and
// touch no object.
const char kLowerHex[] = "0123456789abcdef";

}  // namespace

MD5::MD5() = default;

void MD5::Update(const void* bytes, size_t count) { m_md5.Update(bytes, count); }

void MD5::Final(uint8_t out[DigestSize]) { m_md5.Final(out); }

void MD5::ToHex(const uint8_t digest[DigestSize], char out[2 * DigestSize + 1], const char* alphabet) {
  const char* digits = alphabet ? alphabet : kLowerHex;
  for (size_t i = 0; i < DigestSize; ++i) {
    // The high half of the byte comes first: 0xA7 gives "a7" in the default alphabet.
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  out[2 * DigestSize] = 0;
}

void MD5::GetHexDigest(char out[2 * DigestSize + 1], const char* alphabet) {
  uint8_t digest[DigestSize];
  Final(digest);
  ToHex(digest, out, alphabet);
}

void MD5::Digest(const void* bytes, size_t count, uint8_t out[DigestSize]) { plat::Md5::Digest(bytes, count, out); }

String MD5::GetHexDigest(const char* alphabet) {
  char hex[2 * DigestSize + 1];
  GetHexDigest(hex, alphabet);
  return String(hex);
}
