// The process's memory from the kernel's running totals, and the limits it
// runs under.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// Compares the process's memory figures before and after mapping and then touching a block, and
// checks the reported limits against those set with setrlimit. The block is 64 MiB, large enough
// to stand out from whatever else the process allocates meanwhile.
constexpr size_t kBlock = size_t(64) << 20;

TEST(KernelMemory, TouchedMemoryCountsAsResidentAndMappedMemoryAsAddressSpace) {
  plat::MemoryUse before, mapped, touched;
  ASSERT_TRUE(plat::ReadMemoryUse(before));
  void* p = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  ASSERT_TRUE(plat::ReadMemoryUse(mapped));
  EXPECT_GE(mapped.addressSpace, before.addressSpace + kBlock);
  EXPECT_GE(mapped.data, before.data + kBlock);
  // Private anonymous pages get memory of their own only when first written, so this write moves
  // the block from mapped to resident.
  memset(p, 1, kBlock);
  ASSERT_TRUE(plat::ReadMemoryUse(touched));
  // Asks for 48 of the 64 MiB, leaving room for other pages to go out meanwhile.
  EXPECT_GE(touched.anonResident, mapped.anonResident + kBlock * 3 / 4);
  munmap(p, kBlock);
}

TEST(KernelMemory, LimitsAreTheSoftLimitsOrNone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  struct rlimit lowered = saved;
  // Only the soft limit is lowered, to 64 GiB. The hard limit stays, so the saved value can be put
  // back without privileges.
  lowered.rlim_cur = rlim_t(64) << 30;
  // setrlimit refuses a soft limit above the hard one.
  if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max)
    lowered.rlim_cur = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  EXPECT_EQ(plat::ReadMemoryLimits().addressSpace, uint64_t(lowered.rlim_cur));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_cur == RLIM_INFINITY)
    EXPECT_EQ(plat::ReadMemoryLimits().addressSpace, UINT64_MAX);
  // The machine's memory bounds what may be resident.
  EXPECT_GT(plat::ReadMemoryLimits().resident, uint64_t(0));
  EXPECT_LT(plat::ReadMemoryLimits().resident, UINT64_MAX);
}

}  // namespace
