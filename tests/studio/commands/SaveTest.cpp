// Saving an open application: the file is replaced only by a complete text,
// and a save that cannot be written is shown and answered false, the
// application keeping its mark and its file.
#include "StudioDoc.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "repository/DT_Attribute.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"

namespace {

using studiotest::boxes;
using studiotest::Utf8;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class Save : public studiotest::NodeEdit {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-studio-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    NodeEdit::SetUp();
    source = Utf8(app->GetDocumentPath());
    // An edit the user made: the application's description.
    app->GetAttributes()->SetString(u"Description", u"Paint swatches, édition 2");
    studio.OpenApplication(app.Get(), true);
  }
  void TearDown() override {
    NodeEdit::TearDown();
    std::filesystem::remove_all(folder);
  }

  std::string folder, source;
  StudioApp studio;
};

TEST_F(Save, AChangedApplicationIsWrittenAsTheCheckedInTextAndLosesItsMark) {
  std::string target = folder + "/swatches.xml";
  ASSERT_TRUE(studio.WriteApplication(0, String::FromUtf8(target.c_str())));
  EXPECT_EQ(ReadAll(target), ReadAll(MORVANE_TEST_DATA "/studio/commands/data/swatches_saved.xml"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(studio.GetOpenApps()[0].appNode->IsModified());
  EXPECT_EQ(Utf8(studio.GetOpenApps()[0].appNode->GetPath()), target);
  EXPECT_EQ(Utf8(app->GetDocumentPath()), target);
  // Saving again writes its own file: nothing changed, nothing written.
  std::filesystem::remove(target);
  EXPECT_TRUE(studio.SaveApplication(false, false));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(studio.SaveApplication(false, true));
  EXPECT_EQ(ReadAll(target), ReadAll(MORVANE_TEST_DATA "/studio/commands/data/swatches_saved.xml"));
}

TEST_F(Save, AFileThatCannotBeWrittenIsShownAndKeepsTheOldFileAndTheMark) {
  std::string old = folder + "/old.xml";
  std::ofstream(old) << "the old text";
  struct Case {
    const char* what;
    std::string target;
  };
  std::vector<Case> cases = {
      // The folder named is a plain file.
      {"folder is a file", old + "/swatches.xml"},
      // The target is a folder: it stays one.
      {"target is a folder", folder},
  };
  if (geteuid() != 0) {
    std::filesystem::create_directories(folder + "/locked");
    std::ofstream(folder + "/locked/swatches.xml") << "the old text";
    std::filesystem::permissions(folder + "/locked", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    cases.push_back({"read-only folder", folder + "/locked/swatches.xml"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    EXPECT_FALSE(studio.WriteApplication(0, String::FromUtf8(c.target.c_str())));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.target), std::string::npos) << boxes[0];
    EXPECT_TRUE(studio.GetOpenApps()[0].appNode->IsModified());
    EXPECT_EQ(Utf8(studio.GetOpenApps()[0].appNode->GetPath()), source);
    EXPECT_EQ(Utf8(app->GetDocumentPath()), source);
  }
  EXPECT_EQ(ReadAll(old), "the old text");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  if (geteuid() != 0) {
    EXPECT_EQ(ReadAll(folder + "/locked/swatches.xml"), "the old text");
    std::filesystem::permissions(folder + "/locked", std::filesystem::perms::owner_all);
  }
  // Nothing was left beside the files either.
  for (auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "config" || name == "old.xml" || name == "locked") << name;
  }
}

}  // namespace
