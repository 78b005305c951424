// Node lookup in a 100,000-node hive, by identity and by name, against
// std::unordered_map lookups of the same keys in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>

#include "repository/DT_HiveImage.h"
#include "repository/DT_HiveTree.h"

namespace {

// One fixture is built at first use: a tree of nodes is turned into an image, and a view is
// attached to that image. The benchmarks share this fixture, so building it stays outside the
// timed loops. The lookup benchmarks step through shuffled lists of keys or names and wrap at the
// end. The hash maps are filled from the same lists before their timing starts.
constexpr int kNodes = 100000;

// The multiplier is odd, so different values of i give different first halves even after wrapping
// at 64 bits, and no two nodes share a key.
HiveKey KeyFor(uint32_t i) {
  HiveKey key;
  uint64_t mix = i * 0x9E3779B97F4A7C15ull;
  std::memcpy(key.guid, &mix, 8);
  mix ^= mix >> 29;
  std::memcpy(key.guid + 8, &mix, 8);
  return key;
}

std::u16string NameFor(uint32_t i) {
  std::string s = "node" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

struct Fixture {
  std::vector<uint8_t> image;
  HiveImage view;
  std::vector<HiveKey> keys;
  std::vector<std::u16string> names;
  HiveKey rootKey;

  Fixture() {
    // A root with 100 folders of 999 nodes each (100,000 nodes with the folders' root).
    auto root = HiveTreeNode::Create(u"Root", KeyFor(0));
    rootKey = KeyFor(0);
    uint32_t next = 1;
    // Number 0 belongs to the root, so counting starts at 1. Each pass uses up to 1000 numbers,
    // one for the folder and the rest for its items: folders fall on 1, 1001 and so on to 99001,
    // where the inner bound stops the items at 99999.
    while (next < kNodes) {
      auto folder = root->Append(HiveTreeNode::Create(u"Folder", KeyFor(next)));
      folder->SetAttribute(u"Name", NameFor(next));
      keys.push_back(KeyFor(next));
      names.push_back(NameFor(next));
      ++next;
      for (int k = 0; k < 999 && next < kNodes; ++k, ++next) {
        auto node = folder->Append(HiveTreeNode::Create(u"Item", KeyFor(next)));
        node->SetAttribute(u"Name", NameFor(next));
        keys.push_back(KeyFor(next));
        names.push_back(NameFor(next));
      }
    }
    HiveImageBuilder builder;
    builder.AddRoot(root, true);
    builder.Build(image, nullptr);
    view.Attach(image.data(), image.size());
    // The seeds are fixed, so runs are repeatable. The two lists are shuffled apart, and the same
    // index no longer means the same node in both.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    std::shuffle(names.begin(), names.end(), std::mt19937(8));
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Keys that KeyEqual finds equal must hash alike, or the map would miss them.
struct KeyHash {
  size_t operator()(const HiveKey& k) const {
    uint64_t a, b;
    std::memcpy(&a, k.guid, 8);
    std::memcpy(&b, k.guid + 8, 8);
    return std::hash<uint64_t>()(a ^ (b * 31) ^ k.instance);
  }
};
struct KeyEqual {
  bool operator()(const HiveKey& a, const HiveKey& b) const { return HiveCompareKeys(a, b) == 0; }
};

void BM_HiveFindById(benchmark::State& state) {
  Fixture& f = Shared();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.view.FindById(f.keys[i]));
    i = (i + 1) % f.keys.size();
  }
}
BENCHMARK(BM_HiveFindById);

void BM_UnorderedMapFindById(benchmark::State& state) {
  Fixture& f = Shared();
  std::unordered_map<HiveKey, uint32_t, KeyHash, KeyEqual> map;
  for (uint32_t i = 0; i < f.keys.size(); ++i)
    map.emplace(f.keys[i], i);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(f.keys[i]));
    i = (i + 1) % f.keys.size();
  }
}
BENCHMARK(BM_UnorderedMapFindById);

void BM_HiveFindByName(benchmark::State& state) {
  Fixture& f = Shared();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.view.FindByName(f.names[i], &f.rootKey, u""));
    i = (i + 1) % f.names.size();
  }
}
BENCHMARK(BM_HiveFindByName);

void BM_UnorderedMapFindByName(benchmark::State& state) {
  Fixture& f = Shared();
  std::unordered_map<std::u16string, uint32_t> map;
  for (uint32_t i = 0; i < f.names.size(); ++i)
    map.emplace(f.names[i], i);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(f.names[i]));
    i = (i + 1) % f.names.size();
  }
}
BENCHMARK(BM_UnorderedMapFindByName);

void BM_HiveAttach(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // A new view each pass means Attach never meets one already attached; making and destroying
    // the view is timed too.
    HiveImage view;
    benchmark::DoNotOptimize(view.Attach(f.image.data(), f.image.size()));
  }
}
BENCHMARK(BM_HiveAttach)->Unit(benchmark::kMillisecond);

}  // namespace
