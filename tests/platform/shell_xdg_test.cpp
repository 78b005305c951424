// The user's named folders: user-dirs.dirs when it names them, else the
// usual folder below the home folder.
#include <gtest/gtest.h>

#include "platform/shell/Xdg.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class UserDirs : public testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place; afterwards it holds the
    // folder's real path.
    char pattern[] = "/tmp/mrv-xdg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directories(root + "/config");
    // Both variables point into the temporary folder, so the results don't depend on the home or
    // settings of whoever runs the test.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the next lookup.
  void Write(const std::string& text) { std::ofstream(root + "/config/user-dirs.dirs") << text; }
  std::string root;
};

TEST_F(UserDirs, DocumentsAndDesktopComeFromUserDirsElseBelowHome) {
  struct Case {
    const char* file;  // user-dirs.dirs, or nullptr for none
    // Expected paths are relative to root; "/Dokumente" also shows that the trailing slash in the
    // file is dropped.
    std::string documents, desktop;
  } cases[] = {
      {nullptr, "/Documents", "/Desktop"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/Dokumente",
       "/Schreibtisch"},
      {"# only the desktop\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "/Documents", "/Bureau"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/Documents", "/Desktop"},  // not absolute: ignored
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\n", "/Documents", "/Desktop"},    // unterminated: ignored
  };
  for (const Case& c : cases) {
    // Keeps one case's entries from reaching the next; removing a file that isn't there is no
    // error.
    std::filesystem::remove(root + "/config/user-dirs.dirs");
    if (c.file)
      Write(c.file);
    EXPECT_EQ(plat::XdgDocumentsDir(), root + c.documents) << (c.file ? c.file : "(none)");
    EXPECT_EQ(plat::XdgDesktopDir(), root + c.desktop) << (c.file ? c.file : "(none)");
  }
  // An absolute path outside the home folder is taken as it stands, space included, so root is not
  // prepended here.
  Write("XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n");
  EXPECT_EQ(plat::XdgDocumentsDir(), "/srv/shared docs");
}

}  // namespace
