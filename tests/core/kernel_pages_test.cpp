// Aligned regions straight from the system: each is aligned, zeroed and
// writable, apart from every other, and gone once given back, whether it came
// from the room below the last region or from a larger mapping trimmed.
#include "platform/kernel/Pages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// True when no page of [p, p + size) is mapped.
bool Unmapped(const void* p, size_t size) {
  for (size_t at = 0; at < size; at += kPage) {
    unsigned char one;
    if (mincore(const_cast<char*>(static_cast<const char*>(p)) + at, kPage, &one) == 0 || errno != ENOMEM)
      return false;
  }
  return true;
}

struct Region {
  char* start;
  size_t size;
};

void ExpectSound(const Region& r, size_t align, const std::vector<Region>& others) {
  ASSERT_NE(r.start, nullptr);
  EXPECT_EQ(Address(r.start) % align, 0u) << r.size << " aligned to " << align;
  EXPECT_EQ(r.start[0], 0);
  EXPECT_EQ(r.start[r.size - 1], 0);
  r.start[0] = 1;
  r.start[r.size - 1] = 2;
  for (const Region& o : others) {
    const bool apart = Address(r.start) + r.size <= Address(o.start) || Address(o.start) + o.size <= Address(r.start);
    EXPECT_TRUE(apart) << "regions overlap";
  }
}

TEST(MapRegion, RegionsInARowAreAlignedZeroedAndApartAndGoneWhenGivenBack) {
  struct Case {
    size_t size;
    size_t align;
    bool filled;
  } cases[] = {
      {kPage, kPage, false},
      {16 * kPage, 16 * kPage, false},
      {3 * 16 * kPage, 16 * kPage, false},
      {plat::kHugePageBytes, plat::kHugePageBytes, false},
      {plat::kHugePageBytes, plat::kHugePageBytes, true},
      {3 * plat::kHugePageBytes, plat::kHugePageBytes, true},
      {plat::kHugePageBytes / 2, plat::kHugePageBytes, false},  // aligned beyond its size
  };
  for (const Case& c : cases) {
    std::vector<Region> regions;
    for (int i = 0; i < 6; ++i) {
      Region r{static_cast<char*>(plat::MapRegion(c.size, c.align, c.filled)), c.size};
      ExpectSound(r, c.align, regions);
      regions.push_back(r);
    }
    // Every region still holds what was written to it.
    for (const Region& r : regions) {
      EXPECT_EQ(r.start[0], 1);
      EXPECT_EQ(r.start[r.size - 1], 2);
    }
    for (const Region& r : regions) plat::UnmapRegion(r.start, r.size);
    for (const Region& r : regions) EXPECT_TRUE(Unmapped(r.start, r.size)) << c.size << " / " << c.align;
  }
}

// The room right below the last region is where the next one is asked for
// first. A mapping someone else placed there, or an address there that would
// not be aligned, is left alone: the region comes from elsewhere, aligned.
TEST(MapRegion, TheRoomBelowTheLastRegionTakenOrMisalignedIsLeftAlone) {
  const size_t align = plat::kHugePageBytes;
  char* last = static_cast<char*>(plat::MapRegion(align, align, false));
  ASSERT_NE(last, nullptr);
  // Someone else's page just below it, holding its own bytes.
  void* want = last - kPage;
  auto* other = static_cast<char*>(
      mmap(want, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
  ASSERT_EQ(other, want);
  std::memset(other, 0x5a, kPage);
  std::vector<Region> regions{{last, align}, {other, kPage}};
  for (int i = 0; i < 4; ++i) {
    Region r{static_cast<char*>(plat::MapRegion(align, align, false)), align};
    ExpectSound(r, align, regions);
    regions.push_back(r);
  }
  for (size_t i = 0; i < kPage; ++i) ASSERT_EQ(static_cast<unsigned char>(other[i]), 0x5a) << i;
  // A region whose size is not a multiple of the alignment: the room below
  // the last one rounded down to the alignment.
  for (int i = 0; i < 3; ++i) {
    Region r{static_cast<char*>(plat::MapRegion(align + kPage, align, false)), align + kPage};
    ExpectSound(r, align, regions);
    regions.push_back(r);
  }
  munmap(other, kPage);
  regions.erase(regions.begin() + 1);
  for (const Region& r : regions) plat::UnmapRegion(r.start, r.size);
  for (const Region& r : regions) EXPECT_TRUE(Unmapped(r.start, r.size));
}

}  // namespace
