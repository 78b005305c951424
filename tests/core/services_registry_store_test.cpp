// The file-backed registry store: values, keys, enumeration, and a store
// that survives a writer killed mid-write.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "TestWait.h"

#include "Shell.h"
namespace {

using namespace plat::reg;

class ServicesRegistryStore : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mrv-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    setenv("MORVANE_REGISTRY_USER", (m_dir + "/user/registry.dat").c_str(), 1);
    setenv("MORVANE_REGISTRY_MACHINE", (m_dir + "/etc/registry.dat").c_str(), 1);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(testshell::System(cmd.c_str()), 0);
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string m_dir;
};

Value Make(uint32_t type, std::vector<uint8_t> data) {
  Value v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

TEST_F(ServicesRegistryStore, ValuesOfEveryTypeRoundTrip) {
  Key* key = nullptr;
  ASSERT_EQ(OpenKey(Root::CurrentUser, u"Software\\Morvane\\Test", true, &key), 0);
  const std::pair<std::u16string, Value> values[] = {
      {u"sz", Make(TypeSz, {'h', 0, 'i', 0, 0, 0})},
      {u"expand", Make(TypeExpandSz, {'%', 0, 'X', 0, '%', 0, 0, 0})},
      {u"binary", Make(TypeBinary, {0, 1, 0xFF, '\n', ' ', '%'})},
      {u"dword", Make(TypeDword, {1, 2, 3, 4})},
      {u"dwordbe", Make(TypeDwordBigEndian, {4, 3, 2, 1})},
      {u"multi", Make(TypeMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
      {u"qword", Make(TypeQword, {1, 2, 3, 4, 5, 6, 7, 8})},
      {u"", Make(TypeSz, {'d', 0, 0, 0})},                 // the default value
      {u"with space %\u00e9\u4e2d", Make(TypeNone, {})},  // escaped name, no data
  };
  for (const auto& [name, v] : values)
    ASSERT_EQ(SetValue(key, name, v), 0);

  for (const auto& [name, v] : values) {
    Value got;
    ASSERT_EQ(GetValue(key, name, &got), 0);
    EXPECT_EQ(got.type, v.type);
    EXPECT_EQ(got.data, v.data);
  }
  // Names compare without regard to case.
  Value got;
  ASSERT_EQ(GetValue(key, u"DWORD", &got), 0);
  EXPECT_EQ(got.type, (uint32_t)TypeDword);

  // Enumeration gives the values in the order they were created.
  for (uint32_t i = 0; i < std::size(values); i++) {
    std::u16string name;
    ASSERT_EQ(EnumValue(key, i, &name, &got), 0);
    EXPECT_EQ(name, values[i].first);
  }
  std::u16string name;
  EXPECT_EQ(EnumValue(key, (uint32_t)std::size(values), &name, &got), ENODATA);

  // Overwriting keeps one value; deleting removes it.
  ASSERT_EQ(SetValue(key, u"Dword", Make(TypeDword, {9, 9, 9, 9})), 0);
  ASSERT_EQ(GetValue(key, u"dword", &got), 0);
  EXPECT_EQ(got.data, (std::vector<uint8_t>{9, 9, 9, 9}));
  ASSERT_EQ(DeleteValue(key, u"dword"), 0);
  EXPECT_EQ(GetValue(key, u"dword", &got), ENOENT);
  EXPECT_EQ(DeleteValue(key, u"dword"), ENOENT);
  CloseKey(key);

  // The file lives where the environment says, and nothing else was written.
  EXPECT_EQ(StoreFile(Root::CurrentUser), m_dir + "/user/registry.dat");
  EXPECT_FALSE(ReadFile(m_dir + "/user/registry.dat").empty());
  EXPECT_TRUE(ReadFile(m_dir + "/etc/registry.dat").empty());
}

TEST_F(ServicesRegistryStore, KeysOpenEnumerateAndDelete) {
  Key* key = nullptr;
  EXPECT_EQ(OpenKey(Root::LocalMachine, u"Software\\Missing", false, &key), ENOENT);
  EXPECT_EQ(key, nullptr);

  ASSERT_EQ(OpenKey(Root::LocalMachine, u"Software\\Vendor\\A", true, &key), 0);
  CloseKey(key);
  ASSERT_EQ(OpenKey(Root::LocalMachine, u"software/vendor/B", true, &key), 0);
  CloseKey(key);

  Key* vendor = nullptr;
  ASSERT_EQ(OpenKey(Root::LocalMachine, u"SOFTWARE\\VENDOR", false, &vendor), 0);
  uint32_t count = 0;
  ASSERT_EQ(QuerySubKeyCount(vendor, &count), 0);
  EXPECT_EQ(count, 2u);
  std::u16string name;
  ASSERT_EQ(EnumSubKey(vendor, 0, &name), 0);
  EXPECT_EQ(name, u"A");
  ASSERT_EQ(EnumSubKey(vendor, 1, &name), 0);
  EXPECT_EQ(name, u"B");
  EXPECT_EQ(EnumSubKey(vendor, 2, &name), ENODATA);

  Key* sub = nullptr;
  ASSERT_EQ(OpenSubKey(vendor, u"A", false, &sub), 0);
  EXPECT_EQ(sub->GetPath(), u"SOFTWARE\\VENDOR\\A");
  ASSERT_EQ(SetValue(sub, u"x", Make(TypeDword, {1, 0, 0, 0})), 0);

  // A key with subkeys cannot be deleted; a leaf goes with its values.
  EXPECT_EQ(DeleteKey(Root::LocalMachine, u"Software\\Vendor"), ENOTEMPTY);
  EXPECT_EQ(DeleteKey(Root::LocalMachine, u"Software\\Vendor\\A"), 0);
  EXPECT_EQ(DeleteKey(Root::LocalMachine, u"Software\\Vendor\\A"), ENOENT);
  Value v;
  EXPECT_EQ(GetValue(sub, u"x", &v), ENOENT);  // the open key was removed
  ASSERT_EQ(QuerySubKeyCount(vendor, &count), 0);
  EXPECT_EQ(count, 1u);
  CloseKey(sub);
  CloseKey(vendor);

  // Machine roots share the machine file but not their trees.
  ASSERT_EQ(OpenKey(Root::ClassesRoot, u"Software", false, &key), ENOENT);
  ASSERT_EQ(OpenKey(Root::ClassesRoot, u"Morvane.Thing", true, &key), 0);
  CloseKey(key);
  EXPECT_EQ(OpenKey(Root::LocalMachine, u"Morvane.Thing", false, &key), ENOENT);
  EXPECT_EQ(DeleteKey(Root::LocalMachine, u""), EINVAL);
}

TEST_F(ServicesRegistryStore, DamagedStoreIsNeverOverwritten) {
  std::string file = StoreFile(Root::CurrentUser);
  Key* key = nullptr;
  ASSERT_EQ(OpenKey(Root::CurrentUser, u"K", true, &key), 0);
  ASSERT_EQ(SetValue(key, u"v", Make(TypeDword, {1, 0, 0, 0})), 0);
  std::string good = ReadFile(file);

  const char* damaged[] = {
      "MORVANE-REGISTRY 1\nK HKCU K\nV v 4 0100",          // cut before the last line break
      "MORVANE-REGISTRY 1\nK HKXX K\n",                     // unknown root
      "MORVANE-REGISTRY 1\nK HKCU K\nV v 4 01z0\n",         // bad hex
      "MORVANE-REGISTRY 1\nV v 4 0100\n",                   // value before any key
      "MORVANE-REGISTRY 1\nK HKCU K\nV v 4 01\nV V 4 02\n", // duplicate value
      "MORVANE-REGISTRY 1\nK HKCU %c3%28\n",                // malformed UTF-8
      "MORVANE-REGISTRY 1\nK HKCU %4\n",                    // cut escape
      "garbage\n",
  };
  for (const char* text : damaged) {
    {
      std::ofstream f(file, std::ios::binary | std::ios::trunc);
      f << text;
    }
    Value v;
    EXPECT_EQ(GetValue(key, u"v", &v), EIO) << text;
    EXPECT_EQ(SetValue(key, u"v", Make(TypeDword, {2, 0, 0, 0})), EIO) << text;
    EXPECT_EQ(ReadFile(file), text);
  }
  CloseKey(key);
}

// A child rewrites the store as fast as it can and is killed at an arbitrary
// moment. Every time, the file must parse and hold one complete generation:
// the counter and the blob written together must agree.
TEST_F(ServicesRegistryStore, WriterKilledMidWriteLeavesStoreIntact) {
  Key* key = nullptr;
  ASSERT_EQ(OpenKey(Root::CurrentUser, u"Crash", true, &key), 0);
  for (int round = 0; round < 8; round++) {  // wait-by-time: each round kills the writer at another moment
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (uint32_t gen = 1;; gen++) {
        std::vector<uint8_t> blob(200000, (uint8_t)(gen & 0xFF));
        Value counter = Make(TypeDword, {(uint8_t)gen, (uint8_t)(gen >> 8), (uint8_t)(gen >> 16), 0});
        // One change per generation: the blob carries the counter in its first bytes.
        blob[0] = counter.data[0];
        blob[1] = counter.data[1];
        blob[2] = counter.data[2];
        if (SetValue(key, u"blob", Make(TypeBinary, blob)) != 0)
          _exit(3);
      }
    }
    usleep(20000 + round * 7000);
    kill(pid, SIGKILL);
    int status = 0;
    testshell::EndChild(pid, &status);
    ASSERT_TRUE(WIFSIGNALED(status));

    Value v;
    int rc = GetValue(key, u"blob", &v);
    if (rc == ENOENT)
      continue;  // killed before the first rename
    ASSERT_EQ(rc, 0) << "round " << round;
    ASSERT_EQ(v.data.size(), 200000u);
    uint8_t fill = v.data[0];
    for (size_t i = 3; i < v.data.size(); i++)
      ASSERT_EQ(v.data[i], fill) << "torn value in round " << round;
  }
  // A later writer reuses the temporary file that a killed one left.
  ASSERT_EQ(SetValue(key, u"after", Make(TypeDword, {1, 0, 0, 0})), 0);
  EXPECT_EQ(ReadFile(StoreFile(Root::CurrentUser)).rfind("MORVANE-REGISTRY 1\n", 0), 0u);
  CloseKey(key);
}

}  // namespace
