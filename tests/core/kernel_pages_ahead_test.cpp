// Fresh memory made ready on the page filler's thread: regions made ahead,
// regions filled while they are used, and a filler that is stopped or left
// behind by a fork.
#include "platform/kernel/Pages.h"
#include "platform/kernel/PagesAhead.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRegion = plat::kHugePageBytes;

// Waits (up to a minute) for what the filler's thread does in its own time.
template <class Done>
bool Eventually(Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Pages of [p, p + bytes) the system backs now.
size_t ResidentPages(void* p, size_t bytes) {
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in(bytes / page);
  if (mincore(p, bytes, in.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

bool AllZero(const char* p, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 4096)
    if (p[i] != 0) return false;
  return p[bytes - 1] == 0;
}

TEST(PageFiller, RegionsAreMadeAheadOnceAskedForAndGivenBack) {
  plat::PageFiller filler(kRegion, 3);
  EXPECT_FALSE(filler.IsRunning());  // nothing asked yet: no thread
  EXPECT_EQ(filler.ReadyCount(), 0u);

  // The first request waits for its region; the thread then makes one
  // ahead, and as many as were taken while more are taken, up to three.
  auto* first = static_cast<char*>(filler.TakeReady());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(filler.IsRunning());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kRegion, 0u);
  EXPECT_TRUE(AllZero(first, kRegion));
  std::memset(first, 0x3C, kRegion);
  ASSERT_TRUE(Eventually([&] { return filler.ReadyCount() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(filler.ReadyCount(), 1u);

  // Ready regions are distinct, filled, zero; taking them asks for more.
  std::vector<char*> taken{first};
  for (int i = 0; i < 5; ++i) {
    auto* r = static_cast<char*>(filler.TakeReady());
    ASSERT_NE(r, nullptr);
    for (char* t : taken) ASSERT_NE(r, t);
    EXPECT_TRUE(AllZero(r, kRegion));
    taken.push_back(r);
  }
  EXPECT_EQ(uint8_t(first[kRegion - 1]), 0x3C);  // regions taken stay their takers'
  ASSERT_TRUE(Eventually([&] { return filler.ReadyCount() == 3; }));
  EXPECT_EQ(filler.GiveBackReady(), 3u);
  EXPECT_EQ(filler.ReadyCount(), 0u);
  EXPECT_EQ(filler.GiveBackReady(), 0u);  // and none is made until asked again
  for (char* r : taken) plat::UnmapRegion(r, kRegion);
}

TEST(PageFiller, RegionsGivenToFillAreBackedWithoutChangingWhatTheyHold) {
  plat::PageFiller filler(kRegion, 1);
  const size_t bytes = 6 * kRegion;
  auto* region = static_cast<char*>(plat::MapRegion(bytes, kRegion, false));
  ASSERT_NE(region, nullptr);
  // Written before and while it is filled: the bytes stay.
  std::memset(region, 0x11, 4096);
  region[3 * kRegion + 17] = 0x22;
  filler.FillLater(region, bytes);
  region[bytes - 1] = 0x33;
  ASSERT_TRUE(Eventually([&] { return ResidentPages(region, bytes) == bytes / size_t(sysconf(_SC_PAGESIZE)); }));
  filler.Forget(region);
  EXPECT_EQ(region[0], 0x11);
  EXPECT_EQ(region[4095], 0x11);
  EXPECT_EQ(region[4096], 0);
  EXPECT_EQ(region[3 * kRegion + 17], 0x22);
  EXPECT_EQ(region[3 * kRegion + 18], 0);
  EXPECT_EQ(region[bytes - 1], 0x33);
  plat::UnmapRegion(region, bytes);
}

TEST(PageFiller, ARegionForgottenBeforeItIsFilledCanBeUnmappedAtOnce) {
  plat::PageFiller filler(kRegion, 1);
  // Several large regions queued and forgotten at once, some before their
  // first step, one perhaps during it: each is unmapped right after.
  for (int round = 0; round < 4; ++round) {
    std::vector<void*> regions;
    for (int i = 0; i < 3; ++i) {
      void* r = plat::MapRegion(16 * kRegion, kRegion, false);
      ASSERT_NE(r, nullptr);
      filler.FillLater(r, 16 * kRegion);
      regions.push_back(r);
    }
    for (void* r : regions) {
      filler.Forget(r);
      plat::UnmapRegion(r, 16 * kRegion);
    }
  }
  // The filler still works after.
  void* r = filler.TakeReady();
  ASSERT_NE(r, nullptr);
  plat::UnmapRegion(r, kRegion);
}

TEST(PageFiller, AStoppedFillerMakesNothingAheadAndFillsOnTheCallersThread) {
  plat::PageFiller filler(kRegion, 2);
  void* r = filler.TakeReady();
  ASSERT_NE(r, nullptr);
  plat::UnmapRegion(r, kRegion);
  filler.Stop();
  EXPECT_FALSE(filler.IsRunning());
  filler.GiveBackReady();
  for (int i = 0; i < 3; ++i) {
    auto* mine = static_cast<char*>(filler.TakeReady());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(ResidentPages(mine, kRegion), kRegion / size_t(sysconf(_SC_PAGESIZE)));  // filled before it is answered
    EXPECT_TRUE(AllZero(mine, kRegion));
    plat::UnmapRegion(mine, kRegion);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(filler.ReadyCount(), 0u);
  auto* region = static_cast<char*>(plat::MapRegion(2 * kRegion, kRegion, false));
  filler.FillLater(region, 2 * kRegion);
  EXPECT_EQ(ResidentPages(region, 2 * kRegion), 0u);  // nothing fills it now
  filler.Forget(region);
  plat::UnmapRegion(region, 2 * kRegion);
  filler.Stop();  // a second stop is harmless
}

// A forked child has no filler thread: it never waits for one, and fills
// its own regions.
TEST(PageFiller, AForkedChildNeverWaitsForTheParentsThread) {
  plat::PageFiller filler(kRegion, 2);
  void* r = filler.TakeReady();
  ASSERT_NE(r, nullptr);
  plat::UnmapRegion(r, kRegion);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = filler.IsRunning() ? 1 : 0;
    // The regions made before the fork (the child's copies) and then new
    // ones, filled here.
    for (int i = 0; i < 6; ++i) {
      auto* mine = static_cast<char*>(filler.TakeReady());
      if (!mine) {
        code |= 2;
        break;
      }
      std::memset(mine, 1, kRegion);
      plat::UnmapRegion(mine, kRegion);
    }
    void* region = plat::MapRegion(2 * kRegion, kRegion, false);
    filler.FillLater(region, 2 * kRegion);
    filler.Forget(region);
    plat::UnmapRegion(region, 2 * kRegion);
    if (filler.ReadyCount() != 0) code |= 4;
    _exit(code);
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(filler.IsRunning());  // the parent's filler goes on
  r = filler.TakeReady();
  ASSERT_NE(r, nullptr);
  plat::UnmapRegion(r, kRegion);
}

}  // namespace
