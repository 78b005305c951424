// MD5 per RFC 1321: four rounds of sixteen steps over 64-byte blocks, the
// message padded with 0x80, zeros and the bit length as a little-endian
// 64-bit number.
#include "platform/kernel/Md5.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint32_t kSine[64] = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
  0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
  0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
  0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
  0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
  0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[64] = {
  7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
  5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n must lie in 1 to 31, since a shift by 32 is undefined for a 32-bit value; the entries of
// kShift run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

Md5::Md5() {
  m_state[0] = 0x67452301;
  m_state[1] = 0xefcdab89;
  m_state[2] = 0x98badcfe;
  m_state[3] = 0x10325476;
}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Built byte by byte, so neither the host's byte order nor the block's alignment matters:
    // Update passes pointers straight into the caller's buffer.
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
           uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
  }
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // The odd factor makes each round read all sixteen words once, in another order: i = 16, 17,
      // 18 give words 1, 6, 11.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // Needs the old a and b, so it is worked out before the four variables shift along.
    uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void Md5::Update(const void* bytes, size_t count) {
  if (m_finished || count == 0)
    return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // The bytes waiting in m_pending are not counted separately; this must be read before m_count
  // grows.
  size_t have = size_t(m_count & 63);
  m_count += count;
  if (have) {
    size_t take = 64 - have;
    if (take > count)
      take = count;
    memcpy(m_pending + have, in, take);
    in += take;
    count -= take;
    if (have + take < 64)
      return;
    Transform(m_pending);
  }
  while (count >= 64) {
    Transform(in);
    in += 64;
    count -= 64;
  }
  // The tail goes to the front of m_pending, matching m_count & 63. With 10 bytes waiting and 70
  // added, 54 complete the block and 16 stay; the count is 80, and 80 & 63 is 16.
  if (count)
    memcpy(m_pending, in, count);
}

void Md5::Final(uint8_t out[kDigestSize]) {
  if (!m_finished) {
    // Taken before the padding, because Update adds the padding to m_count too.
    uint64_t bits = m_count * 8;
    size_t have = size_t(m_count & 63);
    uint8_t pad[72] = {0x80};
    // Leaves exactly 8 bytes of a block for the length: have = 55 pads 1 byte, while have = 56
    // pads 64 and runs into a second block.
    size_t padLen = (have < 56) ? 56 - have : 120 - have;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
      length[i] = uint8_t(bits >> (8 * i));
    Update(pad, padLen);
    Update(length, 8);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j)
        m_digest[4 * i + j] = uint8_t(m_state[i] >> (8 * j));
    }
    // Set only after the padding and length went through Update, which ignores its input once this
    // is true.
    m_finished = true;
  }
  memcpy(out, m_digest, kDigestSize);
}

void Md5::Digest(const void* bytes, size_t count, uint8_t out[kDigestSize]) {
  Md5 md5;
  md5.Update(bytes, count);
  md5.Final(out);
}

// out is written only on success. A failed fstat and a path that is not a regular file both answer
// EINVAL.
int DigestFile(const char* path, uint8_t out[Md5::kDigestSize]) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return EINVAL;
  }
  Md5 md5;
  static constexpr size_t kChunk = 65536;
  uint8_t* chunk = new uint8_t[kChunk];
  int result = 0;
  for (;;) {
    ssize_t n = read(fd, chunk, kChunk);
    if (n < 0 && errno == EINTR)
      continue;
    // errno is saved here, before close can change it.
    if (n < 0)
      result = errno;
    if (n <= 0)
      break;
    md5.Update(chunk, size_t(n));
  }
  delete[] chunk;
  close(fd);
  if (result == 0)
    md5.Final(out);
  return result;
}

}  // namespace plat
