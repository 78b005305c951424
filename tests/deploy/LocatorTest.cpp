// The runtime-library locator and the loader lookup over real files: copies
// of a loader program whose version notes the test rewrites, with ".md5"
// companions, in a current folder and a cache folder named by the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/deploy/Locator.h"
#include "platform/deploy/Version.h"
#include "platform/kernel/Md5.h"
#include "platform/registry/Registry.h"

#include "Shell.h"
using namespace plat::deploy;

namespace {

// Each library and loader the tests make up is a byte copy of this program under another name with
// its version note rewritten, so what the locator picks depends on name, note, companion and
// folder, not on what the copy would do when run.
const std::string kSample = std::string(MORVANE_DEPLOY_BIN) + "/ldr-WIN32-1_0_0_33";

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that can't be opened yields an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Locator : public ::testing::Test {
protected:
  // The registry variable is set before SetCache, so the value lands in a file of this test's own
  // folder. The starting folder is remembered before the chdir, because TearDown has to go back to
  // it. The chdir makes "current" the folder that results show as "./".
  void SetUp() override {
    char tmpl[] = "/tmp/mrv_locator_XXXXXX";
    dir = mkdtemp(tmpl);
    current = dir + "/current";
    cache = dir + "/cache";
    mkdir(current.c_str(), 0700);
    mkdir(cache.c_str(), 0700);
    setenv("MORVANE_REGISTRY_MACHINE", (dir + "/machine.dat").c_str(), 1);
    SetCache(cache);
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    previous = here;
    ASSERT_EQ(chdir(current.c_str()), 0);
  }
  // The test leaves its folder before deleting it. The cache gets mode 0700 back first, since a
  // test that stopped half way may have left it at 0500, where an ordinary user could not delete
  // the files in it.
  void TearDown() override {
    ASSERT_EQ(chdir(previous.c_str()), 0);
    unsetenv("MORVANE_REGISTRY_MACHINE");
    chmod(cache.c_str(), 0700);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(testshell::System(command.c_str()), 0);
  }

  static void SetCache(const std::string& folder) {
    plat::reg::Key* key = nullptr;
    ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::LocalMachine, kProductKey, true, &key), 0);
    plat::reg::Value value;
    value.type = plat::reg::TypeSz;
    // Registry text is stored as UTF-16, low byte first, so "/t" becomes 2f 00 74 00. Widening
    // byte by byte is right for ASCII paths only.
    for (char c : folder) {
      value.data.push_back(uint8_t(c));
      value.data.push_back(0);
    }
    // The terminator is one UTF-16 unit, hence two zero bytes.
    value.data.push_back(0);
    value.data.push_back(0);
    ASSERT_EQ(plat::reg::SetValue(key, u"RuntimeCache", value), 0);
    plat::reg::CloseKey(key);
  }

  // A library of the version in the folder, with its true companion.
  static std::string Library(const std::string& folder, const std::string& version, const std::string& target = "WIN32") {
    std::string path = folder + "/mrv-" + target + "-" + ParseVersion(version.c_str()).ToFileText() + ".so";
    WriteBytes(path, ReadBytes(kSample));
    // The note goes in before the digest is taken, because it changes the file's bytes; the other
    // way round the companion would not match. The companion holds the 16 raw bytes, not hex
    // digits.
    EXPECT_EQ(WriteVersionNote(path, ParseVersion(version.c_str())), 0);
    uint8_t digest[16];
    EXPECT_EQ(plat::DigestFile(path.c_str(), digest), 0);
    WriteBytes(path + ".md5", std::string(reinterpret_cast<char*>(digest), 16));
    return path;
  }

  // A miss comes back as "(none)", so a table can list hits and misses as plain strings. Without a
  // digest argument null is passed, and no particular digest is expected.
  static std::string Find(const char* target, const char* version, const char* policy, const uint8_t* digest = nullptr) {
    std::string out;
    return FindRuntimeLibrary(target, version, policy, digest, &out) ? out : "(none)";
  }

  std::string dir, current, cache, previous;
};

TEST(Versions, TextsReadAsTheLoaderReadsThem) {
  const struct {
    const char* text;
    VersionNumber expected;
  } cases[] = {
      {"1.0.0.33", {{1, 0, 0, 33}}},
      {"2.1", {{2, 1, 0, 0}}},
      {"1.0.0.4294967295", {{1, 0, 0, -1}}},
      {"", {{0, 0, 0, 0}}},
      {nullptr, {{0, 0, 0, 0}}},
      // A component is cut to 19 characters before it is read.
      {"1.00000000000000000007", {{1, 0, 0, 0}}},
      {"1.0000000000000000007", {{1, 7, 0, 0}}},
  };
  // A null text is printed as "(null)", since streaming a null pointer is undefined.
  for (const auto& c : cases)
    EXPECT_EQ(ParseVersion(c.text), c.expected) << (c.text ? c.text : "(null)");
  EXPECT_TRUE(ParseVersion("1.65535.65535.65535").Less(ParseVersion("2.0.0.0")));
  EXPECT_FALSE(ParseVersion("1.0.0.33").Less(ParseVersion("1.0.0.33")));
  // Parts compare as signed numbers: 4294967295 was read as -1, which lies below 30.
  EXPECT_TRUE(ParseVersion("1.0.0.4294967295").Less(ParseVersion("1.0.0.30")));
}

TEST(Versions, TheBuildsProgramsCarryTheRuntimeVersionAndOtherFilesNone) {
  EXPECT_EQ(GetFileVersion(kSample), ParseVersion("1.0.0.33"));
  EXPECT_EQ(GetFileVersion(std::string(MORVANE_DEPLOY_BIN) + "/mrv-WIN32-1_0_0_33.so"), ParseVersion("1.0.0.33"));
  // A program without a note, a file that is no program and a missing file give the same zero
  // version, so a caller can't tell them apart by it.
  EXPECT_TRUE(GetFileVersion("/bin/sh").IsZero());
  EXPECT_TRUE(GetFileVersion(std::string(MORVANE_DEPLOY_BIN) + "/mrv-WIN32-1_0_0_33.so.md5").IsZero());
  EXPECT_TRUE(GetFileVersion("/nonexistent").IsZero());
}

TEST_F(Locator, ChoosesByPolicyAndVersionAmongTwoLibrariesInTheCache) {
  std::string v30 = Library(cache, "1.0.0.30"), v33 = Library(cache, "1.0.0.33");
  const struct {
    const char* policy;
    const char* version;
    std::string expected;
  } cases[] = {
      {"latest", nullptr, v33},
      {"Latest", "1.0.0.34", "(none)"},
      {"required", "1.0.0.30", v30},
      {"", "1.0.0.30", "(none)"},
      {"latest", "1.0.0.33", v33},
      {"latest", "1.0.0.4294967295", v33},
      {"required", "1.0.0.4294967295", "(none)"},
      {"", "1.0.0.4294967295", "(none)"},
      {"other", nullptr, v33},
      {"REQUIRED", "1.0.0.33", v33},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Find("WIN32", c.version, c.policy), c.expected) << c.policy << " " << (c.version ? c.version : "-");
  // No target means WIN32; another target has no libraries here.
  EXPECT_EQ(Find(nullptr, nullptr, "latest"), v33);
  EXPECT_EQ(Find("WIN32_CE", nullptr, "latest"), "(none)");
}

TEST_F(Locator, TheFirstPartThatDiffersDecides) {
  Library(cache, "1.65535.65535.65535");
  std::string v2 = Library(cache, "2.0.0.0");
  // The first part settles it, 1 against 2, although each later part of the other version is
  // larger, 65535 against 0.
  EXPECT_EQ(Find("WIN32", nullptr, "latest"), v2);
}

TEST_F(Locator, TheCurrentFolderWinsOverTheCacheForTheSameVersion) {
  Library(cache, "1.0.0.33");
  Library(current, "1.0.0.33");
  // Both copies have the same version, so only the path tells them apart: "./" is the current
  // folder, while a cache hit would start with the cache's full path.
  EXPECT_EQ(Find("WIN32", "1.0.0.33", "required"), "./mrv-WIN32-1_0_0_33.so");
  EXPECT_EQ(Find("WIN32", nullptr, "latest"), "./mrv-WIN32-1_0_0_33.so");
}

TEST_F(Locator, ALibraryWithAnUnusableCompanionIsNeverChosen) {
  std::string other = Library(current, "1.0.0.20");
  const struct {
    const char* what;
    std::string companion;
  } cases[] = {
      {"15 bytes", std::string(15, 'x')},
      {"17 bytes", std::string(17, 'x')},
      {"another file's digest", ReadBytes(other + ".md5")},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    // Library writes the file and its true companion afresh in each round, so a round's only
    // damage is the companion written next.
    std::string path = Library(cache, "1.0.0.33");
    WriteBytes(path + ".md5", c.companion);
    EXPECT_EQ(Find("WIN32", nullptr, "latest"), "./mrv-WIN32-1_0_0_20.so") << c.what;
    unlink((path + ".md5").c_str());
    EXPECT_EQ(Find("WIN32", nullptr, "latest"), "./mrv-WIN32-1_0_0_20.so") << "no companion";
  }
}

TEST_F(Locator, AnExpectedDigestSkipsOnlyALibraryOfTheRequestedVersion) {
  std::string v30 = Library(cache, "1.0.0.30"), v33 = Library(cache, "1.0.0.33");
  std::string right = ReadBytes(v30 + ".md5"), wrong(16, '\x5a');
  // The pointer reaches into the string it is given, so that string must outlive the call; a
  // temporary would only do within the same expression.
  auto digest = [](const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); };
  EXPECT_EQ(Find("WIN32", "1.0.0.30", "required", digest(right)), v30);
  EXPECT_EQ(Find("WIN32", "1.0.0.30", "required", digest(wrong)), "(none)");
  EXPECT_EQ(Find("WIN32", "1.0.0.30", "latest", digest(wrong)), v33);
}

TEST_F(Locator, AFolderOtherUsersMayWriteIsNotSearched) {
  Library(cache, "1.0.0.33");
  chmod(cache.c_str(), 0777);
  EXPECT_EQ(Find("WIN32", nullptr, "latest"), "(none)");
  chmod(cache.c_str(), 0700);
  // With the mode restored the same library is found, so the write permission alone caused the
  // miss.
  EXPECT_NE(Find("WIN32", nullptr, "latest"), "(none)");
}

TEST_F(Locator, TheCacheComesFromTheRegistryAndFallsBackToTheProgramsFolder) {
  EXPECT_EQ(GetRuntimeCacheFolder(), cache);
  // A folder nobody may write (also the superuser, by the write bits).
  chmod(cache.c_str(), 0500);
  EXPECT_EQ(GetRuntimeCacheFolder(), GetExecutableFolder());
  chmod(cache.c_str(), 0700);
  // A missing folder is made, private.
  std::string made = dir + "/made/deeper";
  SetCache(made);
  EXPECT_EQ(GetRuntimeCacheFolder(), made);
  struct stat st;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Locator, WithoutARegistryValueTheCacheIsTheUsersCacheFolder) {
  plat::reg::Key* key = nullptr;
  ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::LocalMachine, kProductKey, true, &key), 0);
  ASSERT_EQ(plat::reg::DeleteValue(key, u"RuntimeCache"), 0);
  plat::reg::CloseKey(key);
  std::string xdg = dir + "/xdg";
  const char* saved = getenv("XDG_CACHE_HOME");
  // The old value is copied before setenv, which may invalidate the pointer getenv returned.
  std::string keep = saved ? saved : "";
  setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  EXPECT_EQ(GetRuntimeCacheFolder(), xdg + "/morvane/runtime");
  if (saved)
    setenv("XDG_CACHE_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(Locator, TheNewestLoaderIsTakenAndAFixedVersionIsItsOwnFile) {
  std::string bin = dir + "/home/bin";
  ASSERT_EQ(testshell::System(("mkdir -p '" + bin + "'").c_str()), 0);
  setenv("MORVANE_HOME", (dir + "/home").c_str(), 1);
  for (const char* name : {"ldr-WIN32-1_0_0_30", "ldr-WIN32-1_0_0_33", "ldr-WIN32_CONSOLE-1_0_0_33"}) {
    std::string path = bin + "/" + name;
    WriteBytes(path, ReadBytes(kSample));
    std::string file = name;
    std::string version = file.substr(file.rfind('-') + 1);
    for (char& c : version)
      c = c == '_' ? '.' : c;
    ASSERT_EQ(WriteVersionNote(path, ParseVersion(version.c_str())), 0);
  }
  // A newer-looking file without a note is never taken.
  WriteBytes(bin + "/ldr-WIN32-9_0_0_0", "not a program");
  EXPECT_EQ(GetLoaderPath("WIN32", "", false), bin + "/ldr-WIN32-1_0_0_33");
  EXPECT_EQ(GetLoaderPath("WIN32", "1.0.0.30", false), bin + "/ldr-WIN32-1_0_0_30");
  // A fixed version that is absent gives an empty path, not the nearest version.
  EXPECT_EQ(GetLoaderPath("WIN32", "1.0.0.31", false), "");
  EXPECT_EQ(GetLoaderPath("WIN32", "", true), bin + "/ldr-WIN32_CONSOLE-1_0_0_33");
  EXPECT_EQ(GetLoaderPath("WIN32_CE", "", false), "");
  // The variable belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("MORVANE_HOME");
}

}  // namespace
