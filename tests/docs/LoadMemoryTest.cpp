// Where a loaded application's per-element storage lives: blocks of one size
// in large regions, lists that grow without moving their entries, and the
// store's large arrays; a load and an unload give every block back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "repository/DT_LargeArray.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "platform/kernel/Pages.h"
#include "platform/kernel/PagesAhead.h"
#include "EventTest.h"

namespace {

TEST(BlockSlab, BlocksAreDistinctReusedAfterFreeAndEmptyRegionsAreGivenBack) {
  if (BlockSlab::kBlocksFromHeap) GTEST_SKIP() << "the address sanitizer's build takes blocks from the heap";
  // 4 KB blocks: about five hundred to a region, so 1,600 span four regions.
  BlockSlab slab(4096);
  std::vector<char*> blocks;
  for (int i = 0; i < 1600; ++i) {
    auto* b = static_cast<char*>(slab.Alloc());
    std::memset(b, i & 0xFF, 4096);  // the whole block is writable
    blocks.push_back(b);
  }
  EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (int i = 0; i < 1600; ++i) ASSERT_EQ(uint8_t(blocks[i][4095]), uint8_t(i & 0xFF)) << i;
  EXPECT_EQ(slab.GetCounts().blocksInUse, 1600u);
  EXPECT_EQ(slab.GetCounts().regions, 4u);
  EXPECT_EQ(slab.CheckConsistency(), nullptr);

  // Every other block freed and as many asked for again: the room the frees
  // left in the full regions is used before any new region is made.
  for (size_t i = 0; i < blocks.size(); i += 2) slab.Free(blocks[i]);
  EXPECT_EQ(slab.GetCounts().blocksInUse, 800u);
  EXPECT_EQ(slab.CheckConsistency(), nullptr);
  for (size_t i = 0; i < blocks.size(); i += 2) blocks[i] = static_cast<char*>(slab.Alloc());
  EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), blocks.size());
  EXPECT_EQ(slab.GetCounts().regions, 4u);
  EXPECT_EQ(slab.CheckConsistency(), nullptr);

  // Everything freed: the slab keeps its current region and one spare; the
  // others are kept for any slab's next region, up to the budget.
  size_t keptBefore = BlockSlab::KeptRegionCount();
  for (char* b : blocks) slab.Free(b);
  slab.Free(nullptr);
  EXPECT_EQ(slab.GetCounts().blocksInUse, 0u);
  EXPECT_EQ(slab.GetCounts().regions, 2u);
  EXPECT_EQ(slab.CheckConsistency(), nullptr);
  size_t kept = BlockSlab::KeptRegionCount();
  EXPECT_EQ(kept, std::min(keptBefore + 2, BlockSlab::kKeptRegionBytes / BlockSlab::kRegionBytes));

  // A region taken again is a kept one; one given back beyond the budget is
  // unmapped.
  std::vector<void*> taken;
  for (size_t i = 0; i < kept; ++i) taken.push_back(BlockSlab::TakeRegion());
  EXPECT_EQ(BlockSlab::KeptRegionCount(), 0u);
  void* fresh = BlockSlab::TakeRegion();
  std::memset(fresh, 1, BlockSlab::kRegionBytes);
  taken.push_back(fresh);
  while (taken.size() < BlockSlab::kKeptRegionBytes / BlockSlab::kRegionBytes + 3) taken.push_back(BlockSlab::TakeRegion());
  for (void* r : taken) BlockSlab::GiveRegion(r);
  EXPECT_EQ(BlockSlab::KeptRegionCount(), BlockSlab::kKeptRegionBytes / BlockSlab::kRegionBytes);
}

TEST(BlockSlab, GiveBackUnusedUnmapsTheKeptSpareAndEmptyRegionsAndKeepsBlocksInUse) {
  if (BlockSlab::kBlocksFromHeap) GTEST_SKIP() << "the address sanitizer's build takes blocks from the heap";
  BlockSlab emptied(4096), holding(4096);
  std::vector<void*> blocks;
  for (int i = 0; i < 1600; ++i) blocks.push_back(emptied.Alloc());  // four regions
  auto* kept = static_cast<char*>(holding.Alloc());
  std::memset(kept, 0x5A, 4096);
  for (void* b : blocks) emptied.Free(b);
  ASSERT_EQ(emptied.GetCounts().regions, 2u);  // the empty current region and the spare
  size_t keptBefore = BlockSlab::KeptRegionCount();
  ASSERT_GT(keptBefore, 0u);
  size_t usedBefore = MemGetUsedBytes();

  EXPECT_GE(BlockSlab::GiveBackUnused(), keptBefore + 2);
  EXPECT_EQ(BlockSlab::KeptRegionCount(), 0u);
  EXPECT_EQ(emptied.GetCounts().regions, 0u);
  EXPECT_EQ(emptied.CheckConsistency(), nullptr);
  EXPECT_LE(MemGetUsedBytes(), usedBefore - 2 * BlockSlab::kRegionBytes);
  // A region with a block in use stays, and so does the block.
  EXPECT_EQ(holding.GetCounts().regions, 1u);
  EXPECT_EQ(holding.GetCounts().blocksInUse, 1u);
  EXPECT_EQ(uint8_t(kept[0]), 0x5A);
  EXPECT_EQ(uint8_t(kept[4095]), 0x5A);
  EXPECT_EQ(holding.CheckConsistency(), nullptr);

  // The emptied slab starts over, and a second call finds nothing to give.
  auto* again = static_cast<char*>(emptied.Alloc());
  std::memset(again, 1, 4096);
  EXPECT_EQ(emptied.GetCounts().regions, 1u);
  emptied.Free(again);
  holding.Free(kept);
  EXPECT_GE(BlockSlab::GiveBackUnused(), 2u);  // the two slabs' current regions, now empty
  EXPECT_EQ(emptied.GetCounts().regions, 0u);
  EXPECT_EQ(holding.GetCounts().regions, 0u);
  EXPECT_EQ(BlockSlab::GiveBackUnused(), 0u);
}

// A parser's buffer region: the last one given back is kept for the next
// request of its size; another size, one beyond the budget and
// GiveBackUnused give it back.
TEST(BlockSlab, TheLastBufferRegionIsKeptForTheNextRequestOfItsSize) {
  BlockSlab::GiveBackUnused();
  ASSERT_EQ(BlockSlab::KeptBufferBytes(), 0u);
  const size_t size = 2 * plat::kHugePageBytes, other = 3 * plat::kHugePageBytes;
  auto* first = static_cast<char*>(BlockSlab::TakeBufferRegion(size));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x5A, size);  // every byte writable
  BlockSlab::GiveBufferRegion(first, size);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), size);

  auto* again = static_cast<char*>(BlockSlab::TakeBufferRegion(size));
  EXPECT_EQ(again, first);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), 0u);
  EXPECT_EQ(uint8_t(again[size - 1]), 0x5A);  // kept as it was, not mapped anew
  BlockSlab::GiveBufferRegion(again, size);

  // Another size: the kept one goes, a new one is mapped.
  auto* larger = static_cast<char*>(BlockSlab::TakeBufferRegion(other));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), 0u);
  std::memset(larger, 1, other);
  // Two given back: the last one is kept.
  auto* second = static_cast<char*>(BlockSlab::TakeBufferRegion(size));
  ASSERT_NE(second, nullptr);
  BlockSlab::GiveBufferRegion(second, size);
  BlockSlab::GiveBufferRegion(larger, other);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), other);

  // Beyond the budget a region is not kept; a region of the budget's size
  // is.
  const size_t huge = BlockSlab::kKeptRegionBytes + plat::kHugePageBytes;
  void* beyond = BlockSlab::TakeBufferRegion(huge);
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), 0u);  // taking another size gave the kept one back
  BlockSlab::GiveBufferRegion(beyond, huge);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), 0u);
  void* budget = BlockSlab::TakeBufferRegion(BlockSlab::kKeptRegionBytes);
  ASSERT_NE(budget, nullptr);
  BlockSlab::GiveBufferRegion(budget, BlockSlab::kKeptRegionBytes);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), BlockSlab::kKeptRegionBytes);

  EXPECT_GE(BlockSlab::GiveBackUnused(), 1u);
  EXPECT_EQ(BlockSlab::KeptBufferBytes(), 0u);
}

// Counts constructions and destructions, and remembers its index.
struct Counted {
  static inline int live = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
  size_t index = 0;
  char pad[40] = {};
};

// Threads take blocks from runs of their own, free each other's, and end:
// every block is distinct and intact, and once the threads have ended the
// counts are exactly the blocks still held.
TEST(BlockSlab, ThreadsHandOutBlocksFromRunsAndGiveTheRestBackWhenTheyEnd) {
  if (BlockSlab::kBlocksFromHeap) GTEST_SKIP() << "the address sanitizer's build takes blocks from the heap";
  static BlockSlab* const slab = new BlockSlab(64, true);  // a slab with runs is never destroyed
  constexpr int kThreads = 4, kEach = 1000;
  std::vector<std::vector<char*>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&held, t] {
      for (int i = 0; i < kEach; ++i) {
        auto* b = static_cast<char*>(slab->Alloc());
        std::memset(b, t + 1, 64);
        held[t].push_back(b);
        // Every third block is freed at once and may come back to this
        // thread or another.
        if (i % 3 == 0) {
          slab->Free(held[t].back());
          held[t].pop_back();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<char*> all;
  size_t count = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (char* b : held[t]) {
      ASSERT_EQ(b[0], char(t + 1));
      ASSERT_EQ(b[63], char(t + 1));
      all.insert(b);
    }
    count += held[t].size();
  }
  EXPECT_EQ(all.size(), count);
  EXPECT_EQ(slab->GetCounts().blocksInUse, count);
  EXPECT_EQ(slab->CheckConsistency(), nullptr);

  // This thread's own run counts only as its blocks are handed out.
  void* mine = slab->Alloc();
  EXPECT_EQ(slab->GetCounts().blocksInUse, count + 1);
  for (int t = 0; t < kThreads; ++t)
    for (char* b : held[t]) slab->Free(b);
  slab->Free(mine);
  EXPECT_EQ(slab->GetCounts().blocksInUse, 0u);
  BlockSlab::GiveBackThreadRuns();
  EXPECT_EQ(slab->GetCounts().blocksInUse, 0u);
  EXPECT_EQ(slab->CheckConsistency(), nullptr);
}

TEST(ChunkedList, EntriesKeepTheirPlaceAndOrderAcrossEveryChunkBoundary) {
  {
    ChunkedList<Counted> list;
    EXPECT_TRUE(list.empty());
    const size_t count = 200000;  // past the two small chunks and several large ones
    std::vector<std::pair<size_t, Counted*>> watched;
    for (size_t i = 0; i < count; ++i) {
      Counted& c = list.emplace_back();
      c.index = i;
      if (i == 0 || i == 63 || i == 64 || i == 1087 || i == 1088 || i % 40000 == 0) watched.push_back({i, &c});
    }
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(Counted::live, int(count));
    for (auto [i, at] : watched) {
      EXPECT_EQ(&list[i], at) << i;
      EXPECT_EQ(at->index, i);
    }
    for (size_t i = 0; i < count; i += 997) ASSERT_EQ(list[i].index, i);
    size_t next = 0;
    bool inOrder = true;
    list.ForEach([&](Counted& c) { inOrder = inOrder && c.index == next++; });
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, count);
    EXPECT_EQ(list.front().index, 0u);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(LargeArrays, OnlyArraysOfAMegabyteOrMoreAreRegionsAndAllAreCounted) {
  size_t before = LargeArrayBytesInUse();
  void* small = LargeArrayAlloc(kLargeArrayBytes - 1);
  EXPECT_EQ(LargeArrayBytesInUse(), before);
  void* large = LargeArrayAlloc(3 << 20);
  EXPECT_EQ(LargeArrayBytesInUse(), before + (4 << 20));  // whole huge pages
  std::memset(large, 0x5A, 3 << 20);
  LargeArrayFree(large, 3 << 20);
  LargeArrayFree(small, kLargeArrayBytes - 1);
  EXPECT_EQ(LargeArrayBytesInUse(), before);
}

// Whatever the array's size, and whether its memory is fresh from the
// system or a region an earlier array left dirty.
TEST(LargeArrays, ZeroedArraysAreZeroWhereverTheirMemoryComesFrom) {
  void* dirty = LargeArrayAlloc(BlockSlab::kRegionBytes);
  std::memset(dirty, 0xEE, BlockSlab::kRegionBytes);
  LargeArrayFree(dirty, BlockSlab::kRegionBytes);  // kept, and taken again below
  for (size_t bytes : {size_t(100), kLargeArrayBytes - 8, kLargeArrayBytes, BlockSlab::kRegionBytes, size_t(3) << 20,
                       size_t(9) << 20}) {
    auto* p = static_cast<unsigned char*>(LargeArrayAllocZeroed(bytes));
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; i += 509) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero + (p[bytes - 1] != 0), 0u) << bytes;
    std::memset(p, 0x77, bytes);
    LargeArrayFree(p, bytes);
  }
}

// When no region is kept, one comes filled from the page filler's thread,
// which makes a few more ahead; giving back what is unused unmaps those too.
TEST(BlockSlab, RegionsTakenWhenNoneIsKeptComeFromTheFillerAndItsReadyOnesAreGivenBack) {
  BlockSlab::GiveBackUnused();
  ASSERT_EQ(BlockSlab::KeptRegionCount(), 0u);
  std::vector<char*> taken;
  for (int i = 0; i < 6; ++i) {
    auto* r = static_cast<char*>(BlockSlab::TakeRegion());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % BlockSlab::kRegionBytes, 0u);
    EXPECT_EQ(r[0] | r[BlockSlab::kRegionBytes / 2] | r[BlockSlab::kRegionBytes - 1], 0) << i;
    std::memset(r, i + 1, BlockSlab::kRegionBytes);
    taken.push_back(r);
  }
  EXPECT_EQ(std::set<char*>(taken.begin(), taken.end()).size(), taken.size());
  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (BlockSlab::Filler().ReadyCount() < BlockSlab::kReadyRegions && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(BlockSlab::Filler().ReadyCount(), BlockSlab::kReadyRegions);
  for (char* r : taken) BlockSlab::GiveRegion(r);
  EXPECT_EQ(BlockSlab::KeptRegionCount(), taken.size());
  EXPECT_GE(BlockSlab::GiveBackUnused(), taken.size() + BlockSlab::kReadyRegions);
  EXPECT_EQ(BlockSlab::KeptRegionCount(), 0u);
  EXPECT_EQ(BlockSlab::Filler().ReadyCount(), 0u);
}

using LargeLoad = DocRepositoryTest;

// Enough elements that the nodes span several slab regions and both indexes
// keep their arrays as large arrays (the identity index holds the named half:
// the plain elements are given their identities as the walk asks for them).
TEST_F(LargeLoad, EveryElementIsFoundByIdentityAndNameAndTheUnloadGivesEveryBlockBack) {
  const int count = 80000;
  std::string text = "<?xml version=\"1.0\"?>\r\n<app-Application Name=\"App\">\r\n";
  for (int i = 0; i < count; ++i) {
    if (i % 2) text += "    <app-Folder Name=\"F" + std::to_string(i) + "\"/>\r\n";
    else text += "    <app-Folder/>\r\n";
  }
  text += "</app-Application>\r\n";
  size_t slabBefore = BlockSlab::AllBytesInUse();
  size_t arraysBefore = LargeArrayBytesInUse();
  size_t heapBefore = MemGetUsedBytes();

  Ref<NodeId> root = Repository::TakeXmlDocument(Parse(text.c_str()), 7, nullptr, nullptr);
  ASSERT_TRUE(root) << Status::GetErrorText().ToUtf8().GetChars();
  EXPECT_GE(BlockSlab::AllBytesInUse() - slabBefore, size_t(count) * sizeof(Node));
  EXPECT_GT(LargeArrayBytesInUse(), arraysBefore);
  // The nodes count in the runtime's memory figure (what memoryInUse answers).
  EXPECT_GE(MemGetUsedBytes() - heapBefore, size_t(count) * sizeof(Node));

  std::set<std::string> ids;
  int seen = 0;
  for (Node* n = static_cast<NodeId_XML*>(root.Get())->GetNode()->FirstChild(); n; n = n->NextSibling(), ++seen) {
    String idText = n->GetString(u"GUID", u"");
    NodeGuid id;
    id.Parse(idText);
    ASSERT_FALSE(id.IsNull()) << seen;
    ids.insert(idText.ToUtf8().GetChars());
    Ref<NodeId> found = Repository::FindById(id);
    ASSERT_TRUE(found) << seen;
    ASSERT_EQ(static_cast<NodeId_XML*>(found.Get())->GetNode(), n) << seen;
    if (seen % 2) {
      Ref<NodeId> named = Repository::FindByName(String::FromUtf8(("F" + std::to_string(seen)).c_str()), u"app-Folder");
      ASSERT_TRUE(named) << seen;
      ASSERT_EQ(static_cast<NodeId_XML*>(named.Get())->GetNode(), n) << seen;
    }
  }
  EXPECT_EQ(seen, count);
  EXPECT_EQ(ids.size(), size_t(count));

  root.Release();
  Repository::Term();
  EXPECT_EQ(BlockSlab::AllBytesInUse(), slabBefore);
  EXPECT_EQ(LargeArrayBytesInUse(), arraysBefore);
  Repository::Init();
}

}  // namespace
