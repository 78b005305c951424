// Copy and paste in the project tree as a user does them, on an application
// whose author keeps notes in the file: the pasted form is saved with its
// comments and processing instruction where they stood in the form copied,
// and Ctrl+Z then Ctrl+S give back the file as it was read, byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

// The text without the attributes a paste gives afresh.
std::string WithoutIdentities(const std::string& text) {
  static const std::regex kFresh(" (GUID|Name)=\"[^\"]*\"");
  return std::regex_replace(text, kFresh, "");
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class CopyPaste : public studiotest::UserSession {
protected:
  CopyPaste() : UserSession("copypaste") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/tree/data/notes.xml", "notes.mvx"); }
};

TEST_F(CopyPaste, APastedFormIsSavedWithItsCommentsAndUndoGivesTheFileBack) {
  if (IsSkipped())
    return;
  const std::string read = ReadAll(document);
  // The form as the file holds it: its comment, the element, its end.
  const size_t from = read.find("    <!-- The entry form -->");
  const size_t to = read.find("    </ui-Form>\r\n", from);
  ASSERT_NE(to, std::string::npos);
  const std::string form = WithoutIdentities(read.substr(from, to + 16 - from));
  ASSERT_EQ(Count(WithoutIdentities(read), form), 1u);

  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(Click("frmMain", "tvDoc[frmEntry \"Entry\"]")) << ReadAll(rects);
  Xdo({"key", "--clearmodifiers", "ctrl+c"});
  Xdo({"key", "--clearmodifiers", "ctrl+v"});
  ASSERT_FALSE(Await("frmMain", "tvDoc[frmEntry1 \"Entry\"]").Empty()) << ReadAll(rects);
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  ASSERT_TRUE(uitest::Await([&] { return ReadAll(document).find("frmEntry1") != std::string::npos; }, 60))
      << ReadAll(document);
  const std::string pasted = ReadAll(document);
  // The copy stands right after the form, line for line the same, and
  // nothing else changed.
  std::string expected = WithoutIdentities(read);
  expected.insert(expected.find(form) + form.size(), form);
  EXPECT_EQ(WithoutIdentities(pasted), expected);

  Xdo({"key", "--clearmodifiers", "ctrl+z"});
  ASSERT_TRUE(Gone("frmMain", "tvDoc[frmEntry1 \"Entry\"]")) << ReadAll(rects);
  Xdo({"key", "--clearmodifiers", "ctrl+s"});
  EXPECT_TRUE(uitest::Await([&] { return ReadAll(document) == read; }, 60)) << ReadAll(document);
  EXPECT_FALSE(UnexpectedBox());
}

}  // namespace
