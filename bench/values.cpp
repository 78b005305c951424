// Value layer costs: conversions, the binary form against a plain copy of the
// same bytes, and the map against std::map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/DT_Map.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

namespace {

// Each round converts a fresh Var, because Coerce changes v in place and a reused one would
// already hold text. The counter makes the number differ from round to round, so later rounds
// convert longer numbers than the first ones.
void BM_Int32ToString(benchmark::State& state) {
  int32_t n = 0;
  for (auto _ : state) {
    Var v = Var::VarFromInt32(n++);
    v.Coerce(VarTypeStringW);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Int32ToString);

void BM_StringToInt32(benchmark::State& state) {
  Var text = Var::VarFromWChars(u"-1234567");
  for (auto _ : state)
    benchmark::DoNotOptimize(text.GetInt32());
}
BENCHMARK(BM_StringToInt32);

void BM_DoubleToString(benchmark::State& state) {
  double d = 0.1;
  for (auto _ : state) {
    Var v;
    v.SetDouble(d);
    // The step keeps a fraction in most values: 0.1, 1.35, 2.6, 3.85 and so on.
    d += 1.25;
    v.Coerce(VarTypeStringW);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_DoubleToString);

// A record-like graph: an array of rows, each a JSObj of named fields.
Var SampleGraph(int rows) {
  Var v;
  for (int r = 0; r < rows; ++r) {
    // row is a reference into v, so the writes below fill the array itself. Row 3, for example,
    // gets id 3, amount 4.5 and active false.
    Var& row = v.ElementAt(r);
    row.Coerce(VarTypeJSObj);
    row.ElementByName(u"id").SetInt32(r);
    row.ElementByName(u"name").SetStringW(u"customer name text");
    row.ElementByName(u"amount").SetDouble(r * 1.5);
    row.ElementByName(u"active").SetBool(r % 2 == 0);
  }
  return v;
}

void BM_SerializeEncode(benchmark::State& state) {
  Var v = SampleGraph(int(state.range(0)));
  Ref<Buffer> b = DT_NEW Buffer(0);
  int64_t bytes = 0;
  for (auto _ : state) {
    // Both calls come before Serialize so that the buffer holds one encoding only. GetUsedSize is
    // added to the total each round and must not count earlier rounds again.
    b->Seek(0, SeekFromStart);
    b->SetUsedSize(0);
    v.Serialize(*b);
    bytes += b->GetUsedSize();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SerializeEncode)->Arg(1000)->Arg(20000);

void BM_SerializeDecode(benchmark::State& state) {
  Var v = SampleGraph(int(state.range(0)));
  Ref<Buffer> b = DT_NEW Buffer(0);
  v.Serialize(*b);
  int64_t bytes = 0;
  for (auto _ : state) {
    // Each decoding has to start at the first byte, also in the first round, which follows the
    // Serialize above.
    b->Seek(0, SeekFromStart);
    Var back;
    back.Deserialize(*b);
    benchmark::DoNotOptimize(back);
    bytes += b->GetUsedSize();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SerializeDecode)->Arg(1000)->Arg(20000);

// The floor for the two above: copying the same encoded bytes.
void BM_SerializeMemcpyBaseline(benchmark::State& state) {
  Var v = SampleGraph(int(state.range(0)));
  Ref<Buffer> b = DT_NEW Buffer(0);
  v.Serialize(*b);
  // Sized and allocated before the loop, so the timed part is the copy of exactly the encoded
  // bytes.
  std::vector<uint8_t> dst(size_t(b->GetUsedSize()));
  int64_t bytes = 0;
  for (auto _ : state) {
    memcpy(dst.data(), b->GetData(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    bytes += int64_t(dst.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SerializeMemcpyBaseline)->Arg(1000)->Arg(20000);

// Copying a graph whose rows all refer back to the root.
void BM_CopyGraphWithReferences(benchmark::State& state) {
  Var v = SampleGraph(int(state.range(0)));
  // Gives each row a fifth field that points to the array holding the row, which makes the graph
  // cyclic.
  for (int32_t r = 0; r < v.GetValueCount(); ++r)
    v.ElementAt(r).ElementByName(u"root").SetJSObjRef(v.AsArray().Get());
  for (auto _ : state) {
    Var copy(v);
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyGraphWithReferences)->Arg(1000)->Arg(20000);

std::vector<int32_t> RandomKeys(size_t n) {
  // The fixed seed gives both map benchmarks the same keys in the same order, so their times can
  // be compared.
  std::mt19937 rng(42);
  std::vector<int32_t> keys(n);
  for (auto& k : keys)
    k = int32_t(rng());
  return keys;
}

void BM_MapInsertFind(benchmark::State& state) {
  std::vector<int32_t> keys = RandomKeys(size_t(state.range(0)));
  for (auto _ : state) {
    // The map lives for one round, so its teardown is timed along with the inserts and lookups.
    Map<int32_t, int32_t> m;
    for (int32_t k : keys)
      m.Insert(k, k);
    int64_t found = 0;
    for (int32_t k : keys)
      found += m.FindNode(k) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsertFind)->Arg(10000);

void BM_StdMapInsertFind(benchmark::State& state) {
  std::vector<int32_t> keys = RandomKeys(size_t(state.range(0)));
  for (auto _ : state) {
    std::map<int32_t, int32_t> m;
    for (int32_t k : keys)
      m.emplace(k, k);
    // Counting the hits uses the result of each lookup, so the compiler can't drop the loop.
    int64_t found = 0;
    for (int32_t k : keys)
      found += m.find(k) != m.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsertFind)->Arg(10000);

void BM_TextMapFind(benchmark::State& state) {
  Map<String, int32_t> m;
  std::vector<String> names;
  for (int i = 0; i < 1000; ++i) {
    String s;
    // 7919 shares no factor with 1000, so the 1,000 names are distinct but come in scattered
    // order: 0, 919, 838 and so on.
    s.Format(u"Field_%d", i * 7919 % 1000);
    names.push_back(s);
    m.Insert(s, i);
  }
  size_t i = 0;
  // The index wraps around the names, so each lookup finds its key.
  for (auto _ : state)
    benchmark::DoNotOptimize(m.FindNode(names[i++ % names.size()]));
}
BENCHMARK(BM_TextMapFind);

}  // namespace
