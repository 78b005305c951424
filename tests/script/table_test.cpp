// The script-object table: slot indices, reuse of freed slots, lookups of
// stale engine objects, and objects that survive compacting collections.
#include "ScriptTestEnv.h"

#include "core/DT_Status.h"
#include "script/DT_ScriptValue.h"

namespace {

// Binds a fresh counter as the global "name" and answers its slot index.
int32_t BindCounter(const char16_t* name, Ref<Counter>& out) {
  out = DT_NEW Counter();
  Var value;
  value.SetObject(out.Get());
  EXPECT_TRUE(SetScriptGlobal(name, value));
  return out->GetTableIndex();
}

}  // namespace

TEST_F(ScriptTest, SlotsAreEvenNonZeroAndFreedSlotsAreReusedMostRecentFirst) {
  std::vector<Ref<Counter>> counters(6);
  std::vector<int32_t> indices;
  const char16_t* names[] = {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5"};
  for (int i = 0; i < 6; ++i) indices.push_back(BindCounter(names[i], counters[i]));
  for (int i = 0; i < 6; ++i) {
    EXPECT_GT(indices[i], 0);
    if (i) EXPECT_EQ(indices[i], indices[i - 1] + 1);
  }
  int32_t used = ScriptObjectTableUsedCount();
  // Drop c1 first, then c3 (the engine no longer reaches them).
  Eval("delete globalThis.c1;");
  Engine()->MaybeCollectGarbage(true);
  Eval("delete globalThis.c3;");
  Engine()->MaybeCollectGarbage(true);
  EXPECT_EQ(counters[1]->GetTableIndex(), 0);
  EXPECT_EQ(counters[3]->GetTableIndex(), 0);
  EXPECT_FALSE(counters[1]->GetBindFlags() & ScriptFlagBound);
  EXPECT_EQ(ScriptObjectTableUsedCount(), used - 2);
  Ref<Counter> a, b;
  EXPECT_EQ(BindCounter(u"n1", a), indices[3]);
  EXPECT_EQ(BindCounter(u"n2", b), indices[1]);
  EXPECT_EQ(ScriptObjectTableUsedCount(), used);
}

TEST_F(ScriptTest, ObjectsSurviveCompactingCollections) {
  std::vector<Ref<Counter>> keep;
  for (int i = 0; i < 200; ++i) {
    Ref<Counter> counter;
    std::u16string name = u"k" + std::u16string(1, u'a' + (i % 26)) + std::u16string(1, u'a' + (i / 26));
    BindCounter(name.c_str(), counter);
    counter->value = i;
    keep.push_back(counter);
  }
  // Garbage between the survivors, so compaction moves them.
  Eval("var junk = []; for (var i = 0; i < 50000; i++) junk.push({i: i}); junk = null;");
  for (int round = 0; round < 3; ++round) {
    Engine()->CollectCompacting();
  }
  for (int i = 0; i < 200; i += 37) {
    std::string name = "k" + std::string(1, 'a' + (i % 26)) + std::string(1, 'a' + (i / 26));
    EXPECT_EQ(Eval((name + ".value").c_str()).GetInt32(), i);
    Var back = Eval(name.c_str());
    EXPECT_EQ(back.GetObject().Get(), keep[(size_t)i].Get());
  }
  EXPECT_EQ(Eval("kaa.add(1, 1)").GetInt32(), 2);
}

TEST_F(ScriptTest, ReleasedObjectIsFinalisedAndCanBeBoundAgain) {
  Ref<Counter> counter;
  BindCounter(u"c", counter);
  int32_t refs = counter->GetRefCount();
  Eval("delete globalThis.c;");
  Engine()->MaybeCollectGarbage(true);
  EXPECT_EQ(counter->GetRefCount(), refs - 1);  // the engine's reference is gone
  Ref<Counter> again = counter;
  Var value;
  value.SetObject(again.Get());
  ASSERT_TRUE(SetScriptGlobal(u"c2", value));
  EXPECT_NE(counter->GetTableIndex(), 0);
  EXPECT_EQ(Eval("c2.add(3, 4)").GetInt32(), 7);
}

// Children bound without a name take the first free "__unnamed<n>" of their
// parent; a name freed by unbinding a child or by a script's delete is the
// first one taken again, and a name a script defined itself is skipped.
TEST_F(ScriptTest, UnnamedChildrenTakeTheFirstFreeNameAgainAfterADelete) {
  Ref<Counter> parent = NewCounter(u"holder");
  auto bindUnnamed = [&]() {
    Ref<Counter> child = DT_NEW Counter();
    EXPECT_TRUE(child->InitScript(parent->GetEngineObject(), nullptr, String(), InitNewObject | InitNamed));
    return child;
  };
  std::vector<Ref<Counter>> children;
  for (int i = 0; i < 5; ++i) children.push_back(bindUnnamed());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Utf8(children[i]->GetScriptName()), "__unnamed" + std::to_string(i + 1));
  children[1]->ReleaseScriptObject(false);
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed2");
  Eval("delete holder.__unnamed4; holder.__unnamed6 = 'taken by a script';");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed4");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed7");
  Eval("delete holder.__unnamed3; delete holder.__unnamed1;");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed1");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed3");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed8");
  // Names that only look alike free nothing.
  Eval("holder.__unnamed08 = 1; delete holder.__unnamed08; holder.__unnamedX = 1; delete holder.__unnamedX;");
  EXPECT_EQ(Utf8(bindUnnamed()->GetScriptName()), "__unnamed9");
}

// A bound object that fails to take a name on a new parent (the name is taken
// there) lets go of its engine object: scripts still holding that engine
// object no longer reach the runtime object through it.
TEST_F(ScriptTest, AnObjectThatFailsToTakeANameNoLongerAnswersThroughItsEngineObject) {
  Ref<Counter> counter = NewCounter(u"c");
  counter->value = 5;
  ASSERT_EQ(Eval("c.value").GetInt32(), 5);
  Ref<Counter> holder = NewCounter(u"holder");
  Eval("holder.taken = 1;");
  EXPECT_FALSE(counter->InitScript(holder->GetEngineObject(), nullptr, String(u"taken"), InitNamed));
  Status::ClearError();
  EXPECT_EQ(counter->GetEngineObject(), nullptr);
  EXPECT_EQ(Utf8(Eval("String(c.value)").GetStringW()), "undefined");
  EXPECT_EQ(Eval("holder.taken").GetInt32(), 1);
}
