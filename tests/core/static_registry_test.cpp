// The registry by name that provider factories, node handlers and new-object
// wizards fill while static objects are initialised.
#include <gtest/gtest.h>

#include "core/DT_StaticRegistry.h"

namespace {

TEST(StaticRegistry, FindsANameInAnyLetterCaseAndNothingElse) {
  StaticRegistry<int> registry("test registry");
  ASSERT_TRUE(registry.Add(u"ui-Grid", 1));
  ASSERT_TRUE(registry.Add(u"db-Database", 2));
  // The stored values are nonzero because Find answers 0, the empty int, for an unknown name. A
  // mere beginning such as "ui-Gri" is unknown too.
  EXPECT_EQ(registry.Find(u"UI-GRID"), 1);
  EXPECT_EQ(registry.Find(u"db-database"), 2);
  EXPECT_EQ(registry.Find(u"ui-Gri"), 0);
  EXPECT_EQ(registry.Find(u""), 0);
}

// Names that differ only in letter case are the same name, so the refused call must change neither
// the value nor the number of rows.
TEST(StaticRegistry, ASecondRegistrationOfANameIsRefusedAndTheFirstStays) {
  StaticRegistry<int> registry("test registry");
  ASSERT_TRUE(registry.Add(u"DTSQL", 1));
  EXPECT_FALSE(registry.Add(u"dtsql", 2));
  EXPECT_EQ(registry.Find(u"DTSQL"), 1);
  ASSERT_EQ(registry.Rows().size(), 1u);
}

TEST(StaticRegistryDeathTest, AddOnceStopsTheProgramNamingTheRegistryAndTheName) {
  StaticRegistry<int> registry("node handler factory");
  registry.AddOnce(u"ui-Form", 1);
  // The message carries the spelling of the second call, not the one already stored.
  EXPECT_DEATH(registry.AddOnce(u"UI-FORM", 2), "node handler factory: \"UI-FORM\" is registered twice");
}

}  // namespace
