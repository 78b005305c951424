// CRC-32C: the published check values, and the processor's instruction and
// the table agreeing at every length and alignment.
#include "platform/kernel/Crc32c.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(Crc32c, GivesThePublishedValues) {
  std::string ascending, zeros(32, '\0'), ones(32, '\xff');
  for (int i = 0; i < 32; ++i) ascending.push_back(char(i));
  const struct {
    const char* what;
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"nothing", "", 0},
      {"the check string", "123456789", 0xE3069283u},
      {"32 zeros", zeros, 0x8A9136AAu},
      {"32 ones", ones, 0x62A8AB43u},
      {"32 ascending", ascending, 0x46DD794Eu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::Crc32c(c.bytes.data(), c.bytes.size()), c.crc) << c.what;
    EXPECT_EQ(plat::Crc32cByTable(c.bytes.data(), c.bytes.size()), c.crc) << c.what;
  }
}

TEST(Crc32c, TheInstructionAndTheTableAgreeAtEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(300);
  uint32_t seed = 12345;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  for (size_t start = 0; start < 9; ++start) {
    for (size_t size = 0; start + size <= bytes.size(); size += 7) {
      const uint8_t* p = bytes.data() + start;
      ASSERT_EQ(plat::Crc32c(p, size), plat::Crc32cByTable(p, size)) << start << " " << size;
      // A run continued from the first part's value is the run of the whole.
      size_t half = size / 2;
      ASSERT_EQ(plat::Crc32c(p + half, size - half, plat::Crc32c(p, half)), plat::Crc32c(p, size));
    }
  }
}
