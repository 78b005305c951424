// MD5 against the test suite of RFC 1321, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "values/DT_MD5.h"

namespace {

struct Vector {
  const char* input;
  const char* digest;
};

const Vector kRfcVectors[] = {
  {"", "d41d8cd98f00b204e9800998ecf8427e"},
  {"a", "0cc175b9c0f1b6a831c399e269772661"},
  {"abc", "900150983cd24fb0d6963f7d28e17f72"},
  {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
  {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
   "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string HexOf(const std::string& data, size_t piece) {
  MD5 md5;
  for (size_t at = 0; at < data.size(); at += piece)
    md5.Update(data.data() + at, std::min(piece, data.size() - at));
  char hex[33];
  md5.GetHexDigest(hex);
  return hex;
}

TEST(ValuesMD5, RfcTestSuiteWholeAndInPieces) {
  for (const Vector& v : kRfcVectors) {
    for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(1000)})
      EXPECT_EQ(HexOf(v.input, piece), v.digest) << "input '" << v.input << "' piece " << piece;
  }
}

TEST(ValuesMD5, PaddingBoundaries) {
  // Lengths around the 56-byte padding limit and the block size must agree
  // between one update and byte-wise updates.
  for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 121}) {
    std::string data(n, 'x');
    EXPECT_EQ(HexOf(data, n ? n : 1), HexOf(data, 1)) << n;
  }
  // A known value across the boundary: 56 zero bytes.
  EXPECT_EQ(HexOf(std::string(56, '\0'), 56), "e3c4dd21a9171fd39d208efa09bf7883");
}

TEST(ValuesMD5, AlphabetAndRepeatedFinish) {
  MD5 md5;
  md5.Update("abc", 3);
  char upper[33];
  md5.GetHexDigest(upper, "0123456789ABCDEF");
  EXPECT_STREQ(upper, "900150983CD24FB0D6963F7D28E17F72");
  // A finished digest ignores further input and answers the same digest again.
  md5.Update("more", 4);
  char again[33];
  md5.GetHexDigest(again);
  EXPECT_STREQ(again, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
