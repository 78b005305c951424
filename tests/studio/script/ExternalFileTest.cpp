// A script module whose text lives in an external file: loading, the load
// and save questions answered both ways, the save of the application, the
// change of the reference, and byte-exact round trips.
#include "ScriptStudio.h"
#include "Shell.h"

#include <cstdio>
#include <sys/stat.h>

#include <sstream>

#include "repository/DT_NodeId.h"
#include "values/DT_Var.h"

namespace {

using namespace scripttest;
namespace fs = std::filesystem;

// Works on real files in the test's folder and on message boxes answered in advance. A test puts
// script files on disk, opens the application with the path for its external script, and then asks
// the script node to load, save or change its reference. The button for the next question goes
// into answers beforehand, and each text shown collects in boxes, so a test can check both that a
// question came and that none did. Edits reach the file in two ways: through the script cache once
// the file is loaded, or through the node's inline text before that.
class ExternalFile : public ScriptStudio {
protected:
  // Binary mode keeps CRLF line ends and zero bytes as given, which the byte-exact tests rely on.
  // An existing file is emptied first, and parent folders are made on the way.
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) { return ReadText(Path(name)); }
  ScriptNode* External() { return Script(u"external"); }
  bool SaveApp() { return studio->SaveApplication(false, true); }
  // The attribute is written first and the ValueChanged record follows, so the node's handler
  // already finds the new path. OnEvent is called directly and not through the queue, so the
  // result can be checked as soon as this returns.
  void SetPath(ScriptNode* script, const std::string& path) {
    script->GetNode()->GetAttributes()->SetString(String(u"path"), String::FromUtf8(path.c_str()));
    Var args;
    args[u"name"].SetString(String(u"path"));
    EventRecord record(nullptr, String(u"ValueChanged"), args, 0);
    script->OnEvent(record);
  }
  // The byte offsets where two files differ (cmp -l).
  std::vector<long> Differences(const std::string& a, const std::string& b) {
    // cmp -l prints one line per differing byte: its offset, counted from 1, and both byte values
    // in octal. Only the offset matters, so the values are read as plain words. Equal files print
    // nothing and give an empty list; an error message is no number and ends the reading.
    std::vector<long> offsets;
    std::istringstream lines(testshell::ShellOutput("cmp -l '" + a + "' '" + b + "' 2>&1"));
    long offset = 0;
    std::string x, y;
    while (lines >> offset >> x >> y)
      offsets.push_back(offset);
    return offsets;
  }
};

TEST_F(ExternalFile, ARelativePathIsTakenFromTheApplicationsFolder) {
  Put("lib/util.js", "function util() {}\n");
  Open("lib/util.js");
  ScriptNode* script = External();
  ASSERT_TRUE(script);
  EXPECT_EQ(U(script->GetExternalPath()), Path("lib/util.js"));
  // Opening the application reads no script file; PrepareText does that below.
  EXPECT_FALSE(script->IsCached()) << "read on first use";
  ASSERT_TRUE(script->PrepareText(true));
  EXPECT_TRUE(script->IsCached());
  EXPECT_EQ(U(script->GetScriptText()), "function util() {}\n");
  EXPECT_TRUE(script->FindFunction(String(u"util")));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ExternalFile, AMissingFileIsSilentUnlessReportedThenTheQuestionDecides) {
  // Each answer gets a freshly opened application, because Yes changes the reference itself.
  for (int answer : {plat::IdNo, plat::IdYes}) {
    SCOPED_TRACE(answer == plat::IdYes ? "Yes" : "No");
    Open("lib/missing.js");
    ScriptNode* script = External();
    boxes.clear();
    EXPECT_FALSE(script->PrepareText(false));
    EXPECT_TRUE(boxes.empty());
    answers = {answer};
    // Yes clears the reference, so the script is an inline one again and the call succeeds. No
    // keeps the path, and the call fails because there is still no text to show.
    EXPECT_EQ(script->PrepareText(true), answer == plat::IdYes);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 only tries the very start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(boxes[0].rfind("While trying to load the file:\n" + Path("lib/missing.js") + "\n\nThe following error occurred:\n", 0), 0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("not be current.  It is recommended that the reference to this file be\ncleared."), std::string::npos);
    EXPECT_EQ(script->HasExternalFile(), answer == plat::IdNo);
    EXPECT_EQ(U(script->GetAttr(u"path")), answer == plat::IdNo ? "lib/missing.js" : "");
    app = nullptr;
    studio = nullptr;
  }
}

TEST_F(ExternalFile, FilesThatCannotBeShownWholeAreRefusedInTheLoadQuestion) {
  // The length is given because a plain literal would end at the zero byte and leave only "ab".
  Put("lib/zero.js", std::string("ab\0cd", 5));
  Put("lib/big.js", "x");
  // truncate grows the one-byte file to 104857600 bytes without writing them, so the size limit is
  // tested quickly.
  ASSERT_EQ(truncate(Path("lib/big.js").c_str(), off_t(100) << 20), 0);
  fs::create_directories(Path("lib/folder.js"));
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"lib/zero.js", "zero byte"},
      {"lib/big.js", "too big"},
      {"lib/folder.js", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Open(c.path);
    boxes.clear();
    answers = {plat::IdNo};
    EXPECT_FALSE(External()->PrepareText(true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.error), std::string::npos) << boxes[0];
    app = nullptr;
    studio = nullptr;
  }
  EXPECT_EQ(fs::file_size(Path("lib/zero.js")), 5u) << "never saved cut short";
}

TEST_F(ExternalFile, TheApplicationsSaveWritesANewFileAndFromThenOnItIsCached) {
  Open("lib/new/util.js");
  ScriptNode* script = External();
  // The path names a file that does not exist, so the text waits in the node until the
  // application's save writes it out.
  script->GetNode()->SetText(String(u"function made() {}"));
  EXPECT_TRUE(script->IsModified()) << "no file yet";
  ASSERT_TRUE(SaveApp());
  EXPECT_EQ(Get("lib/new/util.js"), "function made() {}") << "its folders made";
  EXPECT_TRUE(script->IsCached());
  EXPECT_TRUE(script->GetNode()->GetText().IsEmpty()) << "the text lives in the file";
  EXPECT_EQ(Get("scriptapp.xml").find("function made"), std::string::npos);
}

TEST_F(ExternalFile, ARefusedSaveStopsTheApplicationsSave) {
  // A regular file stands where the path needs a folder, so blocker/util.js cannot be created, not
  // even by a user whom file permissions do not stop.
  Put("blocker", "a file where a folder should be");
  for (int answer : {plat::IdNo, plat::IdYes}) {
    SCOPED_TRACE(answer == plat::IdYes ? "Yes" : "No");
    Open("blocker/util.js");
    ScriptNode* script = External();
    script->GetNode()->SetText(String(u"function kept() {}"));
    struct stat before;
    ASSERT_EQ(stat(appFile.c_str(), &before), 0);
    boxes.clear();
    answers = {answer};
    // With No the whole save fails. With Yes the reference is dropped and the save goes on,
    // carrying the script inside the application file.
    EXPECT_EQ(SaveApp(), answer == plat::IdYes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("While trying to save the file:\n" + Path("blocker/util.js") + "\nUsed by application file: " +
                                 appFile + "\n\nThe following error occurred:\n",
                             0),
              0u)
        << boxes[0];
    struct stat after;
    ASSERT_EQ(stat(appFile.c_str(), &after), 0);
    if (answer == plat::IdNo) {
      // Two checks for two ways of writing: a rewrite in place would move the write time, and a
      // new file renamed over the old one would have another inode.
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the application file is untouched";
      EXPECT_EQ(after.st_ino, before.st_ino);
    } else {
      EXPECT_EQ(U(script->GetAttr(u"path")), "") << "the reference is cleared";
      EXPECT_NE(Get("scriptapp.xml").find("function kept"), std::string::npos) << "the text went inline";
    }
    app = nullptr;
    studio = nullptr;
  }
}

TEST_F(ExternalFile, AnEditOnOneLineChangesOnlyThatLine) {
  // Characters of two, three and four bytes in UTF-8, with CRLF line ends. Any conversion on the
  // way through the cache that is not exact would show up as further differing bytes.
  const std::string original = "// caf\xC3\xA9\r\nvar price = '\xE2\x82\xAC 5';\r\nvar face = '\xF0\x9F\x98\x80';\r\n";
  Put("lib/utf8.js", original);
  // A second copy that the application never refers to, kept as the reference for the comparison.
  Put("expected.js", original);
  Open("lib/utf8.js");
  ScriptNode* script = External();
  ASSERT_TRUE(script->PrepareText(true));
  String text = script->GetScriptText();
  EXPECT_EQ(U(text), original);
  // Only the digit changes, 5 to 6, so the saved file must differ in exactly one byte.
  text.ReplaceAll(u"\u20AC 5", u"\u20AC 6");
  ScriptCacheSetText(script->GetExternalPath(), text, true);
  ASSERT_TRUE(SaveApp());
  std::vector<long> offsets = Differences(Path("expected.js"), Path("lib/utf8.js"));
  ASSERT_EQ(offsets.size(), 1u);
  // find counts from 0 and cmp from 1, hence the added one. The price line begins at byte 11 and
  // the face line at 33; the changed digit is byte 28, between the two.
  long second = long(original.find("var price")) + 1, third = long(original.find("var face")) + 1;
  EXPECT_GT(offsets[0], second);
  EXPECT_LT(offsets[0], third);
}

TEST_F(ExternalFile, ALatin1FileShowsItsCharacters) {
  // A lone E9 byte is not valid UTF-8, so the file has to be read as Latin-1, where it is an e
  // with an acute accent. The text then gives C3 A9 when converted to UTF-8.
  Put("lib/latin.js", "// caf\xE9");
  Open("lib/latin.js");
  ASSERT_TRUE(External()->PrepareText(true));
  EXPECT_EQ(U(External()->GetScriptText()), "// caf\xC3\xA9");
}

TEST_F(ExternalFile, ChangesOfTheReference) {
  Put("lib/a.js", "function a() {}");
  Put("lib/b.js", "function b() {}");
  // With an empty path the script starts as an inline one without text.
  Open("");
  ScriptNode* script = External();
  ASSERT_FALSE(script->HasExternalFile());

  // Set on an empty inline script: the file loads without a question.
  SetPath(script, "lib/a.js");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(script->IsCached());
  EXPECT_EQ(U(script->GetScriptText()), "function a() {}");

  // Changed while cached: the old file is saved first, then the new one loads.
  ScriptCacheSetText(script->GetExternalPath(), String(u"function a2() {}"), true);
  // The edit of a.js exists only in the cache at this point, so it would be lost if the entry were
  // released before being written.
  SetPath(script, "lib/b.js");
  EXPECT_EQ(Get("lib/a.js"), "function a2() {}");
  EXPECT_EQ(U(script->GetScriptText()), "function b() {}");
  EXPECT_FALSE(ScriptCacheContains(String::FromUtf8(Path("lib/a.js").c_str()))) << "the old entry is released";

  // Cleared: the text goes inline and the entry is released.
  SetPath(script, "");
  EXPECT_FALSE(script->HasExternalFile());
  // The inline text is what b.js held, and the next steps start from it.
  EXPECT_EQ(U(script->GetNode()->GetText()), "function b() {}");
  EXPECT_FALSE(ScriptCacheContains(String::FromUtf8(Path("lib/b.js").c_str())));

  // Set over an inline script: asked; No keeps the inline text for the next save.
  answers = {plat::IdNo};
  SetPath(script, "lib/a.js");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "You are about to set an external file reference which would overwrite\nyour current script with the "
                      "contents of the external file.\n\nLoad the external file and lose your changes?");
  EXPECT_FALSE(script->IsCached());
  EXPECT_EQ(U(script->GetScriptText()), "function b() {}");

  // Changed while never loaded: asked; Yes loads the new file, not the old one.
  boxes.clear();
  answers = {plat::IdYes};
  SetPath(script, "lib/b.js");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("You are about to change an external file reference", 0), 0u);
  EXPECT_EQ(U(script->GetScriptText()), "function b() {}");
  // The text of b.js equals the inline text from before, so it is this check that shows the file
  // was really loaded.
  EXPECT_TRUE(script->IsCached());

  // A path to a file that does not exist yet keeps the text for the next save.
  SetPath(script, "");
  // Clearing the path has just put the text inline again; with no c.js to load, it stays there
  // until the save creates the file.
  SetPath(script, "lib/c.js");
  EXPECT_FALSE(script->IsCached());
  EXPECT_EQ(U(script->GetScriptText()), "function b() {}");
  ASSERT_TRUE(SaveApp());
  EXPECT_EQ(Get("lib/c.js"), "function b() {}");
}

TEST_F(ExternalFile, AFailedSaveDuringAChangePutsTheReferenceBack) {
  Put("lib/a.js", "function a() {}");
  Open("lib/a.js");
  ScriptNode* script = External();
  ASSERT_TRUE(script->PrepareText(true));
  ScriptCacheSetText(script->GetExternalPath(), String(u"function a2() {}"), true);
  // The folder becomes a regular file while the edit is still in the cache, so writing a.js back
  // must fail.
  fs::remove_all(Path("lib"));
  Put("lib", "a file where the folder was");  // the old file cannot be written back
  // No refuses to give up the old file, so the change to other/b.js is undone and the edit stays
  // unsaved.
  answers = {plat::IdNo};
  SetPath(script, "other/b.js");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("While trying to save the file:\n" + Path("lib/a.js"), 0), 0u) << boxes[0];
  EXPECT_EQ(U(script->GetAttr(u"path")), Path("lib/a.js")) << "the reference goes back (expanded)";
  EXPECT_EQ(U(script->GetExternalPath()), Path("lib/a.js"));
  EXPECT_TRUE(script->IsModified());
}

}  // namespace
