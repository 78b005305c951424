// RegistryKey: paths and roots, values of every type through Vars, subkeys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/DT_Status.h"
#include "system/DT_Registry.h"
#include "values/DT_Var.h"

#include "Shell.h"
namespace {

// Drives RegistryKey against a store made of two throwaway files. SetUp makes a new directory,
// points both registry variables at files inside it and clears the status; TearDown clears the
// status again and deletes the directory, so a test finds just the keys it made itself. The tests
// write through Open, SetValue and SetString, read back through GetValue, GetString and the subkey
// calls, and look at Status to see what a failure recorded. One test takes the raw plat::reg key
// out of its RegistryKey to check the stored types and to plant types by hand, then puts it back.
class ServicesRegistry : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mrv-regkey-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    // Both variables must be set before a test opens its first key, because they decide which
    // files the store uses.
    setenv("MORVANE_REGISTRY_USER", (m_dir + "/user.dat").c_str(), 1);
    setenv("MORVANE_REGISTRY_MACHINE", (m_dir + "/machine.dat").c_str(), 1);
    // The status outlasts a single test, so an error left by an earlier one would break the IsOK
    // checks.
    Status::ClearError(true);
  }
  void TearDown() override {
    Status::ClearError(true);
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(testshell::System(cmd.c_str()), 0);
  }
  std::string m_dir;
};

// Builds an array Var by appending each value under an empty name; the array reached through a is
// the one arr holds. Texts are accepted as well as numbers, and an empty list gives an array with
// no elements, which SetValue must refuse.
Var Numbers(std::initializer_list<Var> values) {
  Var arr;
  arr.Coerce(VarTypeArray);
  Ref<VarArray> a = arr.GetArray();
  for (const Var& v : values)
    a->Append(String(), v);
  return arr;
}

TEST_F(ServicesRegistry, RootsAndPaths) {
  struct Case {
    const char16_t* path;
    bool isRoot;
    plat::reg::Root root;
    const char16_t* sub;
  } cases[] = {
      {u"HKEY_CURRENT_USER\\Software\\Vendor", true, plat::reg::Root::CurrentUser, u"Software\\Vendor"},
      {u"hkey_local_machine\\ A \\B", true, plat::reg::Root::LocalMachine, u"A\\B"},
      {u"HKEY_CLASSES_ROOT", true, plat::reg::Root::ClassesRoot, u""},
      {u"HKEY_USERS\\x", true, plat::reg::Root::Users, u"x"},
      {u"HKEY_CURRENT_CONFIG\\x", true, plat::reg::Root::CurrentConfig, u"x"},
      {u"HKLM\\Software", false, plat::reg::Root::LocalMachine, u""},
      {u"Software\\Vendor", false, plat::reg::Root::LocalMachine, u""},
  };
  for (const Case& c : cases) {
    plat::reg::Root root;
    String sub;
    EXPECT_EQ(RegistryKey::SplitRoot(c.path, &root, sub), c.isRoot);
    // The outputs are compared only when a root was found; for the other rows the test makes no
    // claim about them.
    if (c.isRoot) {
      EXPECT_EQ(root, c.root);
      EXPECT_EQ(sub, c.sub);
    }
  }
  // An abbreviation is no root: from an empty key it opens nothing.
  RegistryKey none = RegistryKey::Open(u"HKLM\\Software", true);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(RegistryKey::Open(u"HKEY_CURRENT_USER\\Missing", false).IsOpen());
  EXPECT_TRUE(Status::IsOK());  // opening without create records nothing
}

TEST_F(ServicesRegistry, ValuesOfEveryType) {
  RegistryKey key = RegistryKey::Open(u"HKEY_CURRENT_USER\\Software\\Morvane\\Test", true);
  ASSERT_TRUE(key.IsOpen());
  // Expansion takes its values from the process environment, so this must be set before "expand"
  // is read back.
  setenv("MRV_TEST_DIR", "/var/tmp", 1);

  ASSERT_TRUE(key.SetValue(u"text", Var::VarFromString(u"50")));
  // Stored unexpanded as TypeExpandSz and expanded by GetValue: the set variable becomes /var/tmp,
  // while the unknown name and the lone percent sign of "50%" stay as written.
  ASSERT_TRUE(key.SetValue(u"expand", Var::VarFromString(u"%MRV_TEST_DIR%/x %NOT_SET_MRV% 50%")));
  ASSERT_TRUE(key.SetValue(u"narrow", Var::VarFromChars("abc")));
  // A DWORD carries no sign, so -2 comes back as the UInt32 4294967294, which is 2^32 - 2.
  ASSERT_TRUE(key.SetValue(u"int", Var::VarFromInt32(-2)));
  ASSERT_TRUE(key.SetValue(u"uint", Var::VarFromUInt32(0xFFFFFFF0u)));
  Var real;
  real.SetDouble(2.7);
  ASSERT_TRUE(key.SetValue(u"real", real));
  // An array of numbers becomes TypeBinary with one byte for each element, so 0x1FF is cut to
  // 0xFF. An array of texts, as in the next call, becomes TypeMultiSz.
  ASSERT_TRUE(key.SetValue(u"bytes", Numbers({Var::VarFromInt32(1), Var::VarFromInt32(0x1FF), Var::VarFromUInt32(3)})));
  ASSERT_TRUE(key.SetValue(u"multi", Numbers({Var::VarFromString(u"a"), Var::VarFromString(u"bc")})));

  struct Expect {
    const char16_t* name;
    int32_t type;
    const char16_t* text;
  } expects[] = {
      {u"text", VarTypeStringW, u"50"},
      {u"expand", VarTypeStringW, u"/var/tmp/x %NOT_SET_MRV% 50%"},
      {u"narrow", VarTypeStringW, u"abc"},
      {u"int", VarTypeUInt32, u"4294967294"},
      {u"uint", VarTypeUInt32, u"4294967280"},
  };
  for (const Expect& e : expects) {
    Var out;
    key.GetValue(e.name, Var(), out);
    EXPECT_EQ(out.GetType(), e.type) << (const char*)String(e.name).ToUtf8().GetChars();
    // GetStringW writes a number as decimal text, so a single text column serves both the strings
    // and the DWORDs.
    EXPECT_EQ(out.GetStringW(), e.text);
  }
  // A Double is stored as the DWORD of its integer conversion.
  Var out;
  key.GetValue(u"real", Var(), out);
  EXPECT_EQ(out.GetType(), VarTypeUInt32);
  // The expected number comes from the Var's own conversion, so the test does not fix how 2.7 is
  // rounded.
  EXPECT_EQ(out.GetUInt32(), (uint32_t)real.GetInt32());

  key.GetValue(u"bytes", Var(), out);
  ASSERT_TRUE(out.IsArray());
  ASSERT_EQ(out.GetValueCount(), 3);
  EXPECT_EQ(out[0].GetType(), VarTypeInt32);
  EXPECT_EQ(out[0].GetInt32(), 1);
  EXPECT_EQ(out[1].GetInt32(), 0xFF);  // the low byte
  EXPECT_EQ(out[2].GetInt32(), 3);

  key.GetValue(u"multi", Var(), out);
  ASSERT_TRUE(out.IsArray());
  ASSERT_EQ(out.GetValueCount(), 2);
  EXPECT_EQ(out[0].GetStringW(), u"a");
  EXPECT_EQ(out[1].GetStringW(), u"bc");

  // Which registry types were stored.
  plat::reg::Key* raw = key.Detach();
  // From Detach until Attach below, the test holds the key through raw and key must not be used.
  struct TypeCase {
    const char16_t* name;
    uint32_t type;
  } types[] = {{u"text", plat::reg::TypeSz},       {u"expand", plat::reg::TypeExpandSz},
               {u"int", plat::reg::TypeDword},     {u"real", plat::reg::TypeDword},
               {u"bytes", plat::reg::TypeBinary},  {u"multi", plat::reg::TypeMultiSz}};
  for (const TypeCase& t : types) {
    plat::reg::Value v;
    ASSERT_EQ(plat::reg::GetValue(raw, t.name, &v), 0);
    EXPECT_EQ(v.type, t.type);
  }
  // A big-endian DWORD and a QWORD read as their numbers; unknown types leave out alone.
  plat::reg::Value be;
  be.type = plat::reg::TypeDwordBigEndian;
  // The highest byte comes first: 0, 0, 1, 2 reads as 0x0102, or 258. Read in the DWORD's usual
  // order it would be 0x02010000.
  be.data = {0, 0, 1, 2};
  ASSERT_EQ(plat::reg::SetValue(raw, u"be", be), 0);
  plat::reg::Value q;
  q.type = plat::reg::TypeQword;
  q.data = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(plat::reg::SetValue(raw, u"qword", q), 0);
  plat::reg::Value link;
  link.type = plat::reg::TypeLink;
  link.data = {1, 0};
  ASSERT_EQ(plat::reg::SetValue(raw, u"link", link), 0);
  key.Attach(raw);
  key.GetValue(u"be", Var(), out);
  EXPECT_EQ(out.GetUInt32(), 0x0102u);
  key.GetValue(u"qword", Var(), out);
  EXPECT_EQ(out.GetInt64(), 1);
  // The output starts with a known text because GetValue writes neither a value nor the default
  // for a type it cannot convert.
  Var kept = Var::VarFromString(u"kept");
  key.GetValue(u"link", Var(), kept);
  EXPECT_EQ(kept.GetStringW(), u"kept");

  // Defaults for what is not there or not a text.
  key.GetValue(u"missing", Var::VarFromInt32(5), out);
  EXPECT_EQ(out.GetInt32(), 5);
  // The value exists but is a DWORD. GetString does not turn it into text; it returns the default,
  // just as for a missing value.
  EXPECT_EQ(key.GetString(u"int", u"dflt"), u"dflt");
  EXPECT_EQ(key.GetString(u"text", u"dflt"), u"50");
  EXPECT_EQ(key.GetString(u"missing", u"dflt"), u"dflt");
  RegistryKey closed;
  EXPECT_EQ(closed.GetString(u"text", u"dflt"), u"dflt");
  EXPECT_FALSE(closed.SetString(u"x", u"y"));

  // Values without a registry form.
  for (const Var& bad : {Var(), Numbers({}), Numbers({Var::VarFromInt32(1), Var::VarFromString(u"a")}),
                         Var::VarFromBool(true)}) {
    // Cleared on each pass, so the error checked below belongs to this value. The mixed array is
    // refused because it fits neither the binary nor the multi-string form.
    Status::ClearError(true);
    EXPECT_FALSE(key.SetValue(u"bad", bad));
    EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_INVALID_ARG");
    EXPECT_EQ(Status::GetErrorText(), u"Invalid argument");
  }
  // Getting the default back shows that none of the refused values left an entry behind.
  key.GetValue(u"bad", Var::VarFromInt32(-1), out);
  EXPECT_EQ(out.GetInt32(), -1);
}

TEST_F(ServicesRegistry, SubkeysEnumeratedAndDeleted) {
  RegistryKey base = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Morvane", true);
  ASSERT_TRUE(base.IsOpen());
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
    RegistryKey sub = base.OpenSubKey(name, true);
    ASSERT_TRUE(sub.IsOpen());
    // Each subkey stores its own name, so the loop below can check that EnumSubKey returns a key
    // and a name that belong together, whatever their order.
    ASSERT_TRUE(sub.SetString(u"Name", name));
  }
  ASSERT_EQ(base.GetSubKeyCount(), 3);
  for (int i = 0; i < 3; i++) {
    String name;
    RegistryKey sub = base.EnumSubKey(i, name);
    ASSERT_TRUE(sub.IsOpen());
    EXPECT_EQ(sub.GetString(u"Name", u""), name);
  }
  String name;
  // Index 3 is one past the last of three subkeys. Unlike Open without create, this failure is
  // recorded in the status.
  EXPECT_FALSE(base.EnumSubKey(3, name).IsOpen());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  EXPECT_TRUE(Status::GetErrorText().Find(u"RegEnumKeyExW"));
  Status::ClearError(true);

  // A key with subkeys is not deleted; leaves are.
  EXPECT_FALSE(RegistryKey::DeleteKey(u"HKEY_LOCAL_MACHINE\\Software\\Morvane"));
  EXPECT_TRUE(Status::GetErrorText().Find(u"RegDeleteKey"));
  Status::ClearError(true);
  EXPECT_TRUE(RegistryKey::DeleteKey(u"HKEY_LOCAL_MACHINE\\Software\\Morvane\\Beta"));
  // base was opened before the deletion and still sees it: three subkeys less Beta leaves two.
  EXPECT_EQ(base.GetSubKeyCount(), 2);
  EXPECT_FALSE(RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Morvane\\Beta", false).IsOpen());
  EXPECT_FALSE(RegistryKey::DeleteKey(u"HKEY_LOCAL_MACHINE\\Software\\Morvane\\Beta"));
  Status::ClearError(true);

  // Ownership moves.
  RegistryKey moved = std::move(base);
  // The moved-from key must be closed, so that only moved releases the handle.
  EXPECT_FALSE(base.IsOpen());
  EXPECT_EQ(moved.GetSubKeyCount(), 2);
  EXPECT_EQ(RegistryKey().GetSubKeyCount(), 0);
}

TEST_F(ServicesRegistry, UnwritableStoreReportsTheFailure) {
  // The machine store's folder is a file: creating keys fails and says why.
  std::string blocker = m_dir + "/blocker";
  // A regular file stands where the store path needs a directory, so the store file cannot be
  // created beneath it.
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  setenv("MORVANE_REGISTRY_MACHINE", (blocker + "/machine.dat").c_str(), 1);
  RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software", true);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  EXPECT_TRUE(Status::GetErrorText().Find(u"RegCreateKeyExW"));
}

}  // namespace
