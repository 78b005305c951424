// The design rules of the type library as the studio reads it (the tree
// form): which types design, name their children, insert with which prefix,
// and hold which children.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "types/DT_TypeLookup.h"
#include "HiveBuild.h"

namespace {

// Copies the converted bytes into a std::string, so the result does not depend on how long the
// value returned by ToUtf8 lives.
std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

// Loads the studio's type library into the global type info before each test and drops it
// afterwards, so lookups by name work only between SetUp and TearDown.
class StudioTypeLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    std::ifstream file(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto root = ReadHiveXml(text.str(), "typelib.xml", &error);
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so
    // TermTypeInfo is also called after a load that failed here.
    ASSERT_TRUE(root) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(root));
  }
  void TearDown() override { TermTypeInfo(); }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. An unknown name
  // therefore fails the test and still returns a null Ref, which the loops below assert on before
  // using it.
  Ref<InterfaceTI> Iface(const char16_t* name) {
    Ref<InterfaceTI> found = FindInterfaceTI(nullptr, name);
    EXPECT_TRUE(found) << Utf8(String(name));
    return found;
  }
};

TEST_F(StudioTypeLibrary, FlagsAndPrefixes) {
  // One row per type, with the flags in the order the loop checks them. The ui-Form row reads: can
  // be designed, not context exclusive, opens a name scope for its children, does not scope their
  // names by type, prefix "frm".
  struct Case {
    const char16_t* type;
    bool canDesign, contextExclusive, nameScope, byType;
    const char16_t* prefix;
  } cases[] = {
      {u"app-Application", true, true, true, false, u""},
      {u"ui-Form", true, false, true, false, u"frm"},
      {u"db-Database", true, false, true, false, u"db"},
      {u"db-Table", false, false, true, true, u"tbl"},
      {u"app-ScriptModule", true, false, false, false, u"mod"},
      {u"app-Deployment", true, false, false, false, u"depl"},
      {u"ui-PushButton", false, false, false, false, u"pb"},
      {u"ui-ProgressBar", false, false, false, false, u"pbar"},
      {u"ui-Group", false, false, false, false, u"grp"},
      {u"ui-TreeView", false, false, false, false, u"tv"},
      {u"ui-Element", false, false, false, false, u""},
  };
  for (const Case& c : cases) {
    Ref<InterfaceTI> ti = Iface(c.type);
    ASSERT_TRUE(ti);
    std::string name = Utf8(String(c.type));
    // These are EXPECTs so that one run reports each flag that differs in a row; the type name in
    // the message tells the rows apart.
    EXPECT_EQ(ti->CanDesign(), c.canDesign) << name;
    EXPECT_EQ(ti->IsContextExclusive(), c.contextExclusive) << name;
    EXPECT_EQ(ti->HasChildNameScope(), c.nameScope) << name;
    EXPECT_EQ(ti->IsChildNameByTypeScope(), c.byType) << name;
    EXPECT_EQ(Utf8(ti->GetPrefix()), Utf8(String(c.prefix))) << name;
  }
}

TEST_F(StudioTypeLibrary, ContainmentAndDesignChildren) {
  // The pairs have a direction: the first type is asked whether it may hold the second. Rows
  // expecting false matter as much as the others, since a rule that became too wide would show
  // only there.
  struct Case {
    const char16_t* parent;
    const char16_t* child;
    bool contain;
  } cases[] = {
      {u"app-Application", u"ui-Form", true},
      {u"app-Application", u"db-Database", true},
      {u"app-Application", u"app-Folder", true},
      {u"app-Application", u"ui-PushButton", false},  // elements go on forms
      {u"app-Folder", u"sys-Timer", true},
      {u"app-Folder", u"ui-EntryField", false},
      {u"ui-Form", u"ui-EntryField", true},  // through ui-FormElement
      {u"ui-Form", u"ui-Grid", true},
      {u"ui-Form", u"ui-Form", false},
      {u"ui-Form", u"app-ScriptModule", true},  // a type with events holds its script
      {u"ui-ParentWindow", u"ui-PushButton", true},
      {u"ui-Group", u"ui-GroupTab", true},
      {u"ui-Group", u"ui-TreeView", true},
      {u"ui-Group", u"ui-Form", false},
      {u"ui-Grid", u"ui-GridColumn", true},
      {u"ui-Grid", u"ui-PushButton", false},
      {u"ui-ComboBox", u"ui-ComboBoxValue", true},
      {u"app-WinCall", u"app-Parameter", true},
      {u"app-DataStructure", u"app-Property", true},
      {u"db-Database", u"db-Table", true},
      {u"db-Table", u"db-Column", true},
      {u"db-Table", u"db-Table", false},
      {u"sys-Timer", u"app-ScriptModule", true},
      {u"db-Column", u"app-ScriptModule", false},  // no events, no script
  };
  for (const Case& c : cases) {
    Ref<InterfaceTI> parent = Iface(c.parent), child = Iface(c.child);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(parent->CanContain(child.Get()), c.contain) << Utf8(String(c.parent)) << " > " << Utf8(String(c.child));
  }
  // Both parents asked here are types that can be designed. ui-Form can be designed too, yet
  // db-Database refuses it, so being a design type does not by itself make a type an acceptable
  // child. The temporary Refs live until the end of the full expression, which keeps the raw
  // pointer from Get valid during the call.
  EXPECT_TRUE(Iface(u"ui-Form")->CanDesignChild(Iface(u"ui-CheckBox").Get()));
  EXPECT_FALSE(Iface(u"ui-Form")->CanDesignChild(Iface(u"db-Table").Get()));
  EXPECT_TRUE(Iface(u"db-Database")->CanDesignChild(Iface(u"db-IndexColumn").Get()));
  EXPECT_FALSE(Iface(u"db-Database")->CanDesignChild(Iface(u"ui-Form").Get()));
}

}  // namespace
