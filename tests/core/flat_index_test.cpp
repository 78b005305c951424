// The flat hash index: adding, finding and erasing, also when every key
// lands in one probe run, checked against std::map after each step.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "core/DT_FlatIndex.h"

namespace {

struct SameHash {  // every key shares one home slot
  size_t operator()(int) const { return 7; }
};
struct SpreadHash {
  size_t operator()(int k) const { return size_t(k); }
};
struct IntEqual {
  bool operator()(int a, int b) const { return a == b; }
};

template <class Index>
void ExpectSame(Index& index, const std::map<int, std::string>& model, int keyRange) {
  ASSERT_EQ(index.Size(), model.size());
  for (int k = 0; k < keyRange; ++k) {
    const std::string* found = index.Find(k);
    auto it = model.find(k);
    if (it == model.end()) {
      EXPECT_EQ(found, nullptr) << "key " << k;
    } else {
      ASSERT_NE(found, nullptr) << "key " << k;
      EXPECT_EQ(*found, it->second) << "key " << k;
    }
  }
}

// Hands out memory full of garbage, or all zero when asked for it zeroed
// (and counts those): a slot table taken zeroed must not be written first,
// and one taken otherwise must be.
struct AllocatorCounts {
  static inline size_t zeroed = 0;
};
template <class T>
struct GarbageAllocator {
  using value_type = T;
  GarbageAllocator() = default;
  template <class U>
  GarbageAllocator(const GarbageAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(std::memset(::operator new(n * sizeof(T)), 0xA5, n * sizeof(T))); }
  void deallocate(T* p, size_t) { ::operator delete(p); }
  template <class U>
  bool operator==(const GarbageAllocator<U>&) const { return true; }
};
template <class T>
struct ZeroingAllocator : GarbageAllocator<T> {
  using GarbageAllocator<T>::GarbageAllocator;
  template <class U>
  struct rebind {
    using other = ZeroingAllocator<U>;
  };
  T* allocate_zeroed(size_t n) {
    ++AllocatorCounts::zeroed;
    return static_cast<T*>(std::memset(::operator new(n * sizeof(T)), 0, n * sizeof(T)));
  }
};

template <class Hash, template <class> class Allocator = std::allocator>
void RandomWalk(unsigned seed) {
  FlatIndex<int, std::string, Hash, IntEqual, Allocator> index;
  std::map<int, std::string> model;
  std::mt19937 rng(seed);
  const int keyRange = 200;
  for (int step = 0; step < 3000; ++step) {
    int key = int(rng() % keyRange);
    if (rng() % 3 == 0) {
      EXPECT_EQ(index.Erase(key), model.erase(key) == 1);
    } else {
      bool added = false;
      std::string& value = index.FindOrAdd(key, &added);
      EXPECT_EQ(added, model.count(key) == 0);
      value = "v" + std::to_string(step);
      model[key] = value;
    }
    if (step % 97 == 0) ExpectSame(index, model, keyRange);
    const char* broken = index.CheckConsistency();
    ASSERT_EQ(broken, nullptr) << broken << " after step " << step;
  }
  ExpectSame(index, model, keyRange);
}

TEST(FlatIndex, AgreesWithAnOrderedMapUnderAddsAndErases) { RandomWalk<SpreadHash>(1); }

// One long probe run: erasing from its middle must shift the rest back, or
// the keys behind the hole could no longer be found.
TEST(FlatIndex, ErasingInsideOneProbeRunKeepsTheRestReachable) { RandomWalk<SameHash>(2); }

// The slot table comes from the allocator: zeroed when it can answer so,
// else written empty (garbage from the allocator must never read as a slot).
TEST(FlatIndex, SlotTablesFromEitherKindOfAllocatorStartEmpty) {
  RandomWalk<SpreadHash, GarbageAllocator>(3);
  RandomWalk<SameHash, GarbageAllocator>(4);
  size_t before = AllocatorCounts::zeroed;
  RandomWalk<SpreadHash, ZeroingAllocator>(5);
  EXPECT_GT(AllocatorCounts::zeroed, before);  // every growth of the table
  FlatIndex<int, std::string, SpreadHash, IntEqual, ZeroingAllocator> index;
  index.Reserve(100000);
  EXPECT_EQ(index.Find(7), nullptr);
  index.FindOrAdd(7) = "seven";
  ASSERT_NE(index.Find(7), nullptr);
  EXPECT_EQ(index.CheckConsistency(), nullptr);
}

TEST(FlatIndex, ErasingMovesTheLastEntryAndKeepsItsValue) {
  FlatIndex<int, std::string, SpreadHash, IntEqual> index;
  for (int k = 0; k < 5; ++k) index.FindOrAdd(k) = std::to_string(k * 10);
  EXPECT_TRUE(index.Erase(1));
  EXPECT_FALSE(index.Erase(1));
  ASSERT_NE(index.Find(4), nullptr);
  EXPECT_EQ(*index.Find(4), "40");
  EXPECT_EQ(index.Find(1), nullptr);
  EXPECT_EQ(index.Size(), 4u);
}

TEST(FlatIndex, ReserveKeepsWhatIsHeld) {
  FlatIndex<int, std::string, SpreadHash, IntEqual> index;
  index.FindOrAdd(3) = "three";
  index.Reserve(10000);
  ASSERT_NE(index.Find(3), nullptr);
  EXPECT_EQ(*index.Find(3), "three");
  EXPECT_EQ(index.Find(4), nullptr);
}

}  // namespace
