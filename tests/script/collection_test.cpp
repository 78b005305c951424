// When the engine collects on its own: after a megabyte of heap growth since
// the last collection (or the mark a start leaves), and never because the
// heap shrank.
#include "ScriptTestEnv.h"

#include "core/DT_Mem.h"
#include "script/DT_ScriptHelperThreads.h"

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

}  // namespace

TEST_F(ScriptTest, OnlyAMegabyteOfGrowthSinceTheMarkAsksForACollection) {
  struct Case {
    const char* what;
    size_t heldAtMark;     // held when the mark is taken
    size_t heldAtCheck;    // held when the engine is asked
    bool collects;
  };
  const Case cases[] = {
      {"nothing changed", 0, 0, false},
      {"half a megabyte more", 0, kMegabyte / 2, false},
      {"two megabytes more", 0, 2 * kMegabyte, true},
      {"two megabytes fewer (released after the mark)", 2 * kMegabyte, 0, false},
  };
  for (const Case& c : cases) {
    void* atMark = c.heldAtMark ? DT_ALLOC(c.heldAtMark) : nullptr;
    Engine()->MarkCollected();
    if (atMark) MemFree(atMark);
    void* atCheck = c.heldAtCheck ? DT_ALLOC(c.heldAtCheck) : nullptr;
    uint32_t before = Engine()->GetCollectionCount();
    Engine()->MaybeCollectGarbage(false);
    EXPECT_EQ(Engine()->GetCollectionCount(), before + (c.collects ? 1 : 0)) << c.what;
    if (atCheck) MemFree(atCheck);
  }
}

TEST_F(ScriptTest, AForcedCollectionRunsWhateverTheHeapDid) {
  Engine()->MarkCollected();
  uint32_t before = Engine()->GetCollectionCount();
  Engine()->MaybeCollectGarbage(true);
  EXPECT_EQ(Engine()->GetCollectionCount(), before + 1);
}

// The engine hands its background work (sweeping, freeing, compacting
// updates) to the runtime's pool of helper threads. A collection waits for
// the background work of the one before it, so collections one after
// another over a heap that keeps changing only finish if every task handed
// out runs.
TEST_F(ScriptTest, CollectionsOneAfterAnotherFinishTheirBackgroundWork) {
  ASSERT_TRUE(TryEval("var kept = []; function churn(n) {"
                      "  for (var i = 0; i < n; ++i) {"
                      "    var o = {i: i, s: 'item ' + i, a: [i, i + 1]};"
                      "    if (i % 7 == 0) kept.push(o);"
                      "  }"
                      "  return kept.length; }"));
  for (int round = 0; round < 6; ++round) {
    Var length = Eval("churn(20000)");
    EXPECT_EQ(length.GetInt32(), (round + 1) * 2858);
    if (round % 2) Engine()->CollectCompacting();
    else Engine()->MaybeCollectGarbage(true);
  }
  EXPECT_GE(ScriptHelperThreadCount(), 1u);
  EXPECT_EQ(Eval("kept[kept.length - 1].s").GetString(), String(u"item 19999"));
}
