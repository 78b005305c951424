// MD5 message digest (RFC 1321).
//
// One object serves one digest: Update as often as needed, then one of the
// finishing calls. Every text form of a digest in the system is 32 lower-case
// hexadecimal digits unless a caller passes its own digit alphabet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include "platform/kernel/Md5.h"

class MD5 : public Object {
  DT_OBJECT(MD5, Object)

public:
  static constexpr size_t DigestSize = 16;

  MD5();

  // Adds count bytes to the digest. Calls after a finishing call are ignored.
  void Update(const void* bytes, size_t count);

  // Finishes the computation (padding and length) and writes the 16 digest
  // bytes. Further calls return the same digest.
  void Final(uint8_t out[DigestSize]);

  // Finishes and writes the digest as 32 hexadecimal digits plus a terminator
  // into out (33 characters). The alphabet gives the 16 digit characters;
  // null means "0123456789abcdef".
  void GetHexDigest(char out[2 * DigestSize + 1], const char* alphabet = nullptr);

  // Writes 16 raw digest bytes as hexadecimal digits (33 characters with the terminator).
  static void ToHex(const uint8_t digest[DigestSize], char out[2 * DigestSize + 1],
                    const char* alphabet = nullptr);

  // One-call digest of a block.
  static void Digest(const void* bytes, size_t count, uint8_t out[DigestSize]);

  // The digest as 32 hexadecimal digits of the alphabet (lower case when null).
  String GetHexDigest(const char* alphabet = nullptr);

private:
  plat::Md5 m_md5;
};
