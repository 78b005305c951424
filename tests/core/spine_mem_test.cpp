// The runtime heap: size classes, the byte counter, resizing and the rule
// that gives empty chunks back.
#include "core/DT_Mem.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

// Blocks carry one header word before the caller's pointer.
size_t CounterGrowth(size_t request) {
  size_t before = MemGetUsedBytes();
  void* p = MemAlloc(request, __FILE__, __LINE__);
  size_t grown = MemGetUsedBytes() - before;
  MemFree(p);
  EXPECT_EQ(MemGetUsedBytes(), before) << "request " << request;
  return grown;
}

TEST(SpineMem, RequestsLandInTheirSizeClass) {
  struct Case {
    size_t request, classSize;
  } cases[] = {{0, 16},  {16, 16}, {17, 32}, {32, 32},  {33, 48},  {48, 48},   {49, 64},
               {64, 64}, {65, 80}, {80, 80}, {81, 96},  {96, 96},  {97, 112}, {113, 128}, {128, 128}};
  for (const Case& c : cases) EXPECT_EQ(CounterGrowth(c.request), c.classSize) << "request " << c.request;
  // Above 128 bytes: what the C library reports for the whole allocation.
  size_t large = CounterGrowth(129);
  EXPECT_GE(large, 129 + sizeof(void*));
  EXPECT_LT(large, 129 + sizeof(void*) + 32);
}

TEST(SpineMem, ABlockTellsHowMuchItHolds) {
  struct Case {
    size_t request, holds;
  } cases[] = {{1, 16}, {17, 32}, {40, 48}, {60, 64}, {65, 80}, {100, 112}, {128, 128}};
  for (const Case& c : cases) {
    void* p = MemAlloc(c.request, __FILE__, __LINE__);
    EXPECT_EQ(MemBlockSize(p), c.holds) << "request " << c.request;
    MemFree(p);
  }
  // A large block holds at least what was asked, all of it usable.
  for (size_t request : {129, 5000}) {
    auto* p = static_cast<unsigned char*>(MemAlloc(request, __FILE__, __LINE__));
    size_t holds = MemBlockSize(p);
    EXPECT_GE(holds, request);
    EXPECT_LT(holds, request + 64);
    std::memset(p, 0x5A, holds);
    MemFree(p);
  }
}

TEST(SpineMem, BlocksAreAlignedAndUsable) {
  std::vector<void*> blocks;
  for (size_t n : {1, 16, 24, 100, 128, 129, 5000}) {
    auto* p = static_cast<unsigned char*>(MemAlloc(n, __FILE__, __LINE__));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, 0xAB, n);
    blocks.push_back(p);
  }
  for (void* p : blocks) MemFree(p);
  MemFree(nullptr);
  auto* z = static_cast<unsigned char*>(MemCalloc(10, 7, __FILE__, __LINE__));
  for (int i = 0; i < 70; ++i) EXPECT_EQ(z[i], 0);
  MemFree(z);
}

TEST(SpineMem, ResizeKeepsThePointerInsideAClassAndTheContentAcross) {
  auto* p = static_cast<unsigned char*>(MemAlloc(20, __FILE__, __LINE__));
  for (int i = 0; i < 20; ++i) p[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(MemRealloc(p, 30, __FILE__, __LINE__), p);

  auto* moved = static_cast<unsigned char*>(MemRealloc(p, 40, __FILE__, __LINE__));
  EXPECT_NE(moved, p);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(moved[i], i);

  auto* big = static_cast<unsigned char*>(MemAlloc(200, __FILE__, __LINE__));
  for (int i = 0; i < 200; ++i) big[i] = static_cast<unsigned char>(i);
  size_t before = MemGetUsedBytes();
  auto* small = static_cast<unsigned char*>(MemRealloc(big, 100, __FILE__, __LINE__));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(small[i], i);
  EXPECT_LT(MemGetUsedBytes(), before);  // now a 112-byte pool block

  auto* grown = static_cast<unsigned char*>(MemRealloc(small, 100000, __FILE__, __LINE__));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(grown[i], i);
  MemFree(grown);
  MemFree(moved);

  void* fresh = MemRealloc(nullptr, 10, __FILE__, __LINE__);
  EXPECT_NE(fresh, nullptr);
  MemFree(fresh);
}

// With the thread cache off every free reaches the pool, so the give-back
// rule can be watched: a chunk whose last block is freed goes back only when
// the pool's free blocks exceed a third of its used ones and more than one
// chunk's worth is in use.
TEST(SpineMem, EmptyChunkIsGivenBackOnlyWhenThePoolHasManyFreeBlocks) {
  MemSetThreadCaching(false);
  const int kClass = 7;  // 128-byte blocks
  MemPoolInfo info;
  ASSERT_TRUE(MemGetPoolInfo(kClass, info));
  const uint32_t perChunk = info.blocksPerChunk;
  ASSERT_GT(perChunk, 10u);

  // Use up every free block so the next ones come from fresh chunks, in order.
  std::vector<void*> filler;
  for (uint32_t i = info.blocksInUse; i < info.blocksTotal; ++i) filler.push_back(MemAlloc(120, __FILE__, __LINE__));
  const int kChunks = 8;
  std::vector<std::vector<void*>> chunks(kChunks);
  for (auto& blocks : chunks)
    for (uint32_t i = 0; i < perChunk; ++i) blocks.push_back(MemAlloc(120, __FILE__, __LINE__));

  int kept = 0, givenBack = 0;
  for (auto& blocks : chunks) {
    for (size_t i = 0; i + 1 < blocks.size(); ++i) MemFree(blocks[i]);
    MemPoolInfo before;
    ASSERT_TRUE(MemGetPoolInfo(kClass, before));
    MemFree(blocks.back());  // the chunk's last used block
    MemPoolInfo after;
    ASSERT_TRUE(MemGetPoolInfo(kClass, after));
    uint32_t inUse = before.blocksInUse - 1;
    uint32_t freeBlocks = before.blocksTotal - inUse;
    bool expectBack = freeBlocks > inUse / 3 && inUse > perChunk;
    EXPECT_EQ(after.chunks, expectBack ? before.chunks - 1 : before.chunks);
    EXPECT_EQ(after.blocksTotal, after.chunks * perChunk);
    (expectBack ? givenBack : kept)++;
  }
  // The first chunks freed are kept (few free blocks), later ones go back.
  EXPECT_GT(kept, 0);
  EXPECT_GT(givenBack, 0);

  // The pool still serves correctly after chunks went back.
  std::vector<void*> again;
  for (uint32_t i = 0; i < perChunk * 3; ++i) again.push_back(MemAlloc(128, __FILE__, __LINE__));
  for (void* p : again) MemFree(p);
  for (void* p : filler) MemFree(p);
  MemSetThreadCaching(true);
}

TEST(SpineMem, CounterIsExactAcrossThreads) {
  size_t before = MemGetUsedBytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> blocks;
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 300; ++i) blocks.push_back(MemAlloc(size_t((i * 7 + t) % 300), __FILE__, __LINE__));
        for (void* p : blocks) MemFree(p);
        blocks.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(MemGetUsedBytes(), before);
}

// The counter is a running total that live threads fold their shares into:
// a block another thread holds counts while that thread lives, and after it
// ends, and goes when it is freed.
TEST(SpineMem, AnotherLiveThreadsBlocksCountWhileItLivesAndAfter) {
  const size_t before = MemGetUsedBytes();
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  void* held = nullptr;
  size_t heldBytes = 0;
  std::thread other([&] {
    held = MemAlloc(100000, __FILE__, __LINE__);
    std::unique_lock<std::mutex> guard(lock);
    heldBytes = MemBlockSize(held) + sizeof(void*);
    step = 1;
    changed.notify_all();
    changed.wait(guard, [&] { return step == 2; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return step == 1; });
    EXPECT_EQ(MemGetUsedBytes(), before + heldBytes);
    step = 2;
    changed.notify_all();
  }
  other.join();
  EXPECT_EQ(MemGetUsedBytes(), before + heldBytes);
  MemFree(held);
  EXPECT_EQ(MemGetUsedBytes(), before);
}

TEST(SpineMem, BlocksFreedOnAnotherThreadReturnToThePools) {
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) blocks.push_back(MemAlloc(48, __FILE__, __LINE__));
  size_t held = MemGetUsedBytes();
  std::thread([&] {
    for (void* p : blocks) MemFree(p);
  }).join();
  EXPECT_EQ(MemGetUsedBytes(), held - 1000 * 48);  // 48 bytes is a class of its own
}

TEST(SpineMemDeathTest, AnyCallAfterTermIsFatal) {
  EXPECT_EXIT(
      {
        MemTerm();
        MemAlloc(10, __FILE__, __LINE__);
      },
      testing::ExitedWithCode(1), "General Failure");
  EXPECT_EXIT(
      {
        MemTerm();
        MemFree(nullptr);
      },
      testing::ExitedWithCode(1), "General Failure");
  EXPECT_EXIT(
      {
        MemTerm();
        MemRealloc(nullptr, 300, __FILE__, __LINE__);
      },
      testing::ExitedWithCode(1), "General Failure");
}

}  // namespace
