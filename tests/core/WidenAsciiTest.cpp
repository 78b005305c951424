// Widening ASCII into units: long runs go through the wide-vector paths
// (written around the caches from an aligned unit on), short ones unit by
// unit; every path stops at the same byte and writes the same units.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/DT_String.h"

namespace {

// The output block, `shift` bytes past a 32-byte boundary.
char16_t* Placed(std::vector<char16_t>& block, size_t shift) {
  return reinterpret_cast<char16_t*>((reinterpret_cast<uintptr_t>(block.data()) + 31) / 32 * 32 + shift);
}

TEST(WidenAscii, StopsAtTheFirstZeroOrNonAsciiByteWhateverItsPlaceAndTheOutputsAlignment) {
  const size_t kLong = 200 * 1024;  // longer than a run that is written around the caches
  const size_t kShort = 100;
  const size_t stops[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 63, 64, 4095, 4096, kLong - 33, kLong - 17, kLong - 1};
  const unsigned char stopBytes[] = {0x00, 0x80, 0xFF};
  for (size_t length : {kLong, kShort}) {
    // Every byte plain ASCII, so a run stops exactly where a stop byte is put.
    std::vector<char> bytes(length);
    std::vector<char16_t> wide(length);
    for (size_t i = 0; i < length; ++i) {
      bytes[i] = char(0x20 + i % 0x5F);
      wide[i] = char16_t(0x20 + i % 0x5F);
    }
    std::vector<char16_t> block(length + 32);
    for (size_t shift : {0, 2, 14, 16, 30}) {
      char16_t* out = Placed(block, shift);
      for (size_t stop : stops) {
        if (stop >= length)
          continue;
        for (unsigned char stopByte : stopBytes) {
          SCOPED_TRACE(testing::Message() << "length " << length << " shift " << shift << " stop " << stop
                                          << " byte " << int(stopByte));
          std::fill(block.begin(), block.end(), u'#');
          char saved = bytes[stop];
          bytes[stop] = char(stopByte);
          ASSERT_EQ(WidenAscii(bytes.data(), length, out), stop);
          bytes[stop] = saved;
          EXPECT_EQ(std::memcmp(out, wide.data(), stop * sizeof(char16_t)), 0);
          EXPECT_EQ(out[stop], u'#') << "written past the stop";
        }
      }
      ASSERT_EQ(WidenAscii(bytes.data(), length, out), length);
      EXPECT_EQ(std::memcmp(out, wide.data(), length * sizeof(char16_t)), 0);
    }
  }
}

}  // namespace
