// A studio started from the build tree without MORVANE_HOME takes the build's
// home, where it finds the runtime libraries and loaders as an installed one
// finds its own; a MORVANE_HOME that is set stays, even one holding nothing.
// (This test program runs from the build tree as the studio does.)
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/deploy/Locator.h"

namespace {

// MORVANE_HOME as a test sets it, restored afterwards.
class HomeVariable {
public:
  explicit HomeVariable(const char* value) {
    if (const char* old = getenv("MORVANE_HOME"))
      m_old = old, m_had = true;
    if (value)
      setenv("MORVANE_HOME", value, 1);
    else
      unsetenv("MORVANE_HOME");
  }
  ~HomeVariable() {
    if (m_had)
      setenv("MORVANE_HOME", m_old.c_str(), 1);
    else
      unsetenv("MORVANE_HOME");
  }

private:
  std::string m_old;
  bool m_had = false;
};

std::string Canonical(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

TEST(BuildTreeHome, WithoutHomeTheBuildsRuntimeAndLoadersAreFound) {
  HomeVariable home(nullptr);
  std::string bin = Canonical(MORVANE_DEPLOY_BIN);
  // Before the studio's lookup, nothing is installed where this program runs.
  EXPECT_TRUE(plat::deploy::GetLoaderPath("WIN32", std::string(), false).empty());
  ASSERT_TRUE(plat::deploy::UseBuildTreeHome());
  EXPECT_EQ(Canonical(getenv("MORVANE_HOME")), Canonical(std::string(MORVANE_DEPLOY_BIN) + "/.."));
  EXPECT_EQ(Canonical(plat::deploy::GetInstallBinFolder()), bin);
  EXPECT_EQ(Canonical(plat::deploy::GetSamplesFolder()), Canonical(std::string(MORVANE_DEPLOY_BIN) + "/../Samples"));
  std::string runtime;
  ASSERT_TRUE(plat::deploy::FindRuntimeLibrary("WIN32", nullptr, "latest", nullptr, &runtime));
  EXPECT_EQ(Canonical(std::filesystem::path(runtime).parent_path().string()), bin);
  std::string loader = plat::deploy::GetLoaderPath("WIN32", std::string(), false);
  ASSERT_FALSE(loader.empty());
  EXPECT_EQ(Canonical(std::filesystem::path(loader).parent_path().string()), bin);
}

TEST(BuildTreeHome, AHomeThatIsSetStaysEvenWithoutRuntimes) {
  std::string empty = testing::TempDir() + "/empty_morvane_home";
  std::filesystem::create_directories(empty + "/bin");
  HomeVariable home(empty.c_str());
  EXPECT_FALSE(plat::deploy::UseBuildTreeHome());
  EXPECT_EQ(plat::deploy::GetInstallFolder(), empty);
  EXPECT_TRUE(plat::deploy::GetLoaderPath("WIN32", std::string(), false).empty());
  std::filesystem::remove_all(empty);
}
