// The script file cache over real files: one entry per file however it is
// written, changes made by other programs told apart from the cache's own
// writes, the reload question, vanished files and folders, and the folder
// watcher's life. Events are awaited on the event queue with a generous bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "studio/script/AP_ScriptCache.h"
#include "system/DT_Event.h"

namespace {

namespace fs = std::filesystem;

// Message boxes end up here instead of on the screen: SetUp installs AnswerBox as the hook, which
// logs caption and text joined by a bar and returns answer as the button pressed. Both variables
// are shared by all tests in the file, so SetUp resets them each time.
std::vector<std::string> questions;
int answer = plat::IdYes;
int AnswerBox(const char* text, const char* caption, uint32_t, void*) {
  questions.push_back(std::string(caption) + "|" + text);
  return answer;
}

// An editor of one file: records the events of its cache entry.
struct Editor : EventListener {
  // Names in order of arrival, repeats included, so a test can check that an event came exactly
  // once.
  std::vector<std::string> seen;
  void OnEvent(EventRecord& record) override { seen.push_back(record.GetName().ToUtf8().GetChars()); }
  bool Saw(const char* name) const { return std::find(seen.begin(), seen.end(), name) != seen.end(); }
};

// Linux keeps one numbered folder per thread of the process here. The names "." and ".." are
// skipped, so the result is the number of threads, or 0 if the folder cannot be opened.
int TaskCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Gives each test its own temporary folder and a new cache. Events reach an Editor only while the
// test delivers them, which Await does, so a test that waits for an outside change has to go
// through it.
class ScriptCache : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv_cache_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    InitEvents();
    SetMainThreadId();
    plat::SetMessageBoxHook(AnswerBox, nullptr);
    questions.clear();
    answer = plat::IdYes;
    Status::ClearError(true);
    // Counted before the cache exists, so any thread the cache starts later shows up as a
    // difference.
    baseTasks = TaskCount();
    InitScriptCache();
  }
  void TearDown() override {
    // The cache ends first, then the events it left in the queue are delivered, and only then is
    // the event system closed. The message box hook stays until after that, so a question raised
    // by a late event is still answered.
    TermScriptCache();
    DispatchQueuedEvents();
    TermEvents();
    plat::SetMessageBoxHook(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  String P(const std::string& name) const { return String::FromUtf8((dir + "/" + name).c_str()); }
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Delivers queued events until the condition holds (10 s at most).
  static bool Await(const std::function<bool()>& done) {
    // The condition is tested after each delivery and before the time limit, so a result that
    // arrives in the last round still counts. The wait between rounds is bounded, so the condition
    // is looked at again even when no event comes.
    uint32_t start = plat::TickCount();
    for (;;) {
      DispatchQueuedEvents();
      if (done())
        return true;
      if (plat::TickElapsed(start, plat::TickCount()) > 10000)
        return false;
      GetEventQueueHandle()->Wait(200);
    }
  }
  // Loads the file for an editor that takes one use of it.
  void Open(const std::string& name, Editor& editor) {
    // Loading and taking a use are separate steps: AddUser is what a later ReleaseUser balances,
    // and the entry goes with its last use.
    ASSERT_TRUE(ScriptCacheLoad(P(name), &editor, false)) << Status::GetErrorText().ToUtf8().GetChars();
    ScriptCacheAddUser(P(name));
  }
  std::string dir;
  int baseTasks = 0;
};

TEST_F(ScriptCache, OneEntryPerFileHoweverItIsWritten) {
  Put("lib/u.js", "var u;");
  Put("lib/U.js", "var U;");
  Editor a, b;
  Open("lib/u.js", a);
  // A second use through another spelling of the path. Both must count on the same entry, so two
  // releases are needed below before it disappears.
  ScriptCacheAddUser(P("./lib//u.js"));
  // The folder lib/x does not exist; the path is still recognised as lib/u.js.
  EXPECT_TRUE(ScriptCacheContains(P("lib/x/../u.js")));
  EXPECT_FALSE(ScriptCacheContains(P("lib/U.js"))) << "letter case names another file";
  EXPECT_EQ(ScriptCacheGetText(P("./lib//u.js")), String(u"var u;"));

  // A relative path is taken from the current folder.
  std::string was = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the check.
  fs::current_path(dir);
  EXPECT_TRUE(ScriptCacheContains(String(u"lib/u.js")));
  fs::current_path(was);

  ScriptCacheReleaseUser(P("lib/u.js"));
  EXPECT_TRUE(ScriptCacheContains(P("lib/u.js"))) << "one user is left";
  ScriptCacheReleaseUser(P("./lib//u.js"));
  EXPECT_FALSE(ScriptCacheContains(P("lib/u.js")));
  ScriptCacheReleaseUser(P("lib/u.js"));  // nothing left to release
}

TEST_F(ScriptCache, ItsOwnSaveRefreshesNothingAnOutsideWriteDoes) {
  Put("a.js", "aaaa");
  Put("b.js", "bbbb");
  Editor a, b;
  Open("a.js", a);
  Open("b.js", b);
  ScriptCacheSetText(P("a.js"), String(u"AAAA"), true);
  ASSERT_TRUE(ScriptCacheSave(P("a.js")));
  EXPECT_EQ(Get("a.js"), "AAAA");
  EXPECT_FALSE(ScriptCacheIsModified(P("a.js")));
  Put("b.js", "BBBB");  // the outside write, after the cache's own
  // Waiting for the event of b.js gives any event from the earlier save of a.js time to arrive.
  // Without that wait, the empty list below would prove nothing.
  ASSERT_TRUE(Await([&] { return b.Saw("ScriptRefresh"); }));
  EXPECT_TRUE(a.seen.empty()) << a.seen.front();
  EXPECT_TRUE(questions.empty());
}

TEST_F(ScriptCache, AWriteOfEqualSizeInTheSameSecondIsSeen) {
  struct Case {
    const char* what;
    bool replace;  // written beside and renamed over: a new file index
    long nsDelta;  // the write time set afterwards: the old one plus this
  } cases[] = {
      {"same second, other nanoseconds", false, 1},
      {"same time to the nanosecond, replaced", true, 0},
  };
  // Both texts are three bytes long, so the size never gives the change away. The first case
  // leaves only the nanoseconds to tell the files apart, the second only the file index.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("s.js", "one");
    Editor editor;
    Open("s.js", editor);
    struct stat before;
    ASSERT_EQ(stat((dir + "/s.js").c_str(), &before), 0);
    if (c.replace) {
      Put("s.tmp", "two");
      ASSERT_EQ(rename((dir + "/s.tmp").c_str(), (dir + "/s.js").c_str()), 0);
    } else {
      Put("s.js", "two");
    }
    timespec times[2] = {before.st_atim, before.st_mtim};
    // The remainder keeps the value in range: 999999999 plus 1 becomes 0, and the seconds stay as
    // they were.
    times[1].tv_nsec = (times[1].tv_nsec + c.nsDelta) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/s.js").c_str(), times, 0), 0);
    ASSERT_TRUE(Await([&] { return editor.Saw("ScriptRefresh"); }));
    // Drops the entry, so the next round loads the new s.js with its own time and index.
    ScriptCacheReleaseUser(P("s.js"));
  }
}

TEST_F(ScriptCache, UnsavedChangesAskBeforeReloading) {
  for (int reply : {plat::IdYes, plat::IdNo}) {
    SCOPED_TRACE(reply == plat::IdYes ? "Yes" : "No");
    Put("m.js", "old");
    // After No, m.js sends nothing that could be waited for. The marker is a second watched file,
    // changed later, whose refresh shows that the earlier change has been dealt with.
    Put("marker.js", "m");
    Editor editor, marker;
    Open("m.js", editor);
    Open("marker.js", marker);
    ScriptCacheSetText(P("m.js"), String(u"mine"), true);
    questions.clear();
    answer = reply;
    Put("m.js", "theirs");
    ASSERT_TRUE(Await([&] { return !questions.empty(); }));
    EXPECT_EQ(questions[0], "Morvane Warning|Morvane has detected that the following file has been modified by an "
                            "external application:\n" +
                                dir + "/m.js\n\nDo you wish to reload this file and lose your changes?");
    Put("marker.js", "n");  // its refresh comes after any reload of m.js
    ASSERT_TRUE(Await([&] { return marker.Saw("ScriptRefresh"); }));
    EXPECT_EQ(editor.Saw("ScriptReload"), reply == plat::IdYes);
    EXPECT_FALSE(editor.Saw("ScriptRefresh"));
    // True after Yes as well: this Editor only records ScriptReload and does not load the file
    // again, so the unsaved text is still in the entry.
    EXPECT_TRUE(ScriptCacheIsModified(P("m.js")));
    ScriptCacheReleaseUser(P("m.js"));
    ScriptCacheReleaseUser(P("marker.js"));
  }
}

TEST_F(ScriptCache, ADeletedFileIsMarkedModifiedAndTheNextSaveWritesItAgain) {
  Put("lib/deep/d.js", "keep me");
  Editor editor;
  Open("lib/deep/d.js", editor);
  // Two folder levels vanish with the file. The text is still in the cache, and marking it
  // modified is what gets it written again by the next save.
  fs::remove_all(dir + "/lib");
  ASSERT_TRUE(Await([&] { return editor.Saw("Changed"); }));
  EXPECT_TRUE(ScriptCacheIsModified(P("lib/deep/d.js")));
  ASSERT_TRUE(ScriptCacheSave(P("lib/deep/d.js")));
  EXPECT_EQ(Get("lib/deep/d.js"), "keep me") << "the folders are made again";
  EXPECT_FALSE(ScriptCacheIsModified(P("lib/deep/d.js")));
}

TEST_F(ScriptCache, AFileRenamedIntoTheFolderCounts) {
  Put("r.js", "before");
  Put("elsewhere/r.js", "after!");
  Editor editor;
  Open("r.js", editor);
  // Nothing is written to r.js itself; a finished file simply takes its name, as many editors do
  // when saving. Both texts are six bytes long, so the size does not reveal it.
  ASSERT_EQ(rename((dir + "/elsewhere/r.js").c_str(), (dir + "/r.js").c_str()), 0);
  ASSERT_TRUE(Await([&] { return editor.Saw("ScriptRefresh"); }));
}

TEST_F(ScriptCache, ARemovedFolderStopsOnlyItsOwnWatch) {
  Put("a/x.js", "x");
  Put("b/y.js", "y");
  Editor x, y;
  Open("a/x.js", x);
  Open("b/y.js", y);
  fs::remove_all(dir + "/a");
  ASSERT_TRUE(Await([&] { return x.Saw("Changed"); }));
  Put("b/y.js", "changed");
  ASSERT_TRUE(Await([&] { return y.Saw("ScriptRefresh"); })) << "the other folder is still watched";
}

TEST_F(ScriptCache, TheWatcherRunsOnlyWhileAFileIsCached) {
  Put("w.js", "w");
  Editor editor;
  Open("w.js", editor);
  // One thread more than before the cache was created: the watcher.
  EXPECT_EQ(TaskCount(), baseTasks + 1);
  ScriptCacheReleaseUser(P("w.js"));
  // Read straight after the release with no waiting, so the release of the last use may return
  // only once the watcher thread has ended.
  EXPECT_EQ(TaskCount(), baseTasks) << "no entry, no watcher";
}

TEST_F(ScriptCache, UnreadableFilesAreRefusedWithTheirError) {
  Put("zero.js", std::string("ab\0cd", 5));
  fs::create_directories(dir + "/folder.js");
  {
    std::ofstream big(dir + "/big.js");
  }
  // Grows the empty file to 104857600 bytes without writing them.
  ASSERT_EQ(truncate((dir + "/big.js").c_str(), off_t(100) << 20), 0);
  struct Case {
    const char* name;
    const char16_t* error;
  } cases[] = {
      {"missing.js", u"DT_ERR_FILE_NOT_FOUND"},
      {"folder.js", u"DT_ERR_FILE_READ"},
      {"zero.js", u"DT_ERR_FILE_READ"},
      {"big.js", u"DT_ERR_FILE_TOO_BIG"},
  };
  Editor editor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared in each round, so the identifier checked below comes from this load and not from the
    // one before.
    Status::ClearError(true);
    EXPECT_FALSE(ScriptCacheLoad(P(c.name), &editor, false));
    EXPECT_EQ(Status::GetErrorId(), c.error);
    // A refused load must leave no half-made entry behind.
    EXPECT_FALSE(ScriptCacheContains(P(c.name)));
  }
  Status::ClearError(true);
}

TEST_F(ScriptCache, TextMarksAndEvents) {
  Put("t.js", "text");
  Editor editor;
  Open("t.js", editor);
  ScriptCacheSetText(P("t.js"), String(u"text"), true);
  EXPECT_FALSE(ScriptCacheIsModified(P("t.js"))) << "an equal text changes nothing";
  // The last argument says whether a differing text marks the entry as modified. With false the
  // text is replaced and the entry still counts as saved.
  ScriptCacheSetText(P("t.js"), String(u"Text"), false);
  EXPECT_FALSE(ScriptCacheIsModified(P("t.js")));
  EXPECT_EQ(ScriptCacheGetText(P("t.js")), String(u"Text"));
  // Appending nothing is no change, so there is no mark.
  ScriptCacheAppend(P("t.js"), String());
  EXPECT_FALSE(ScriptCacheIsModified(P("t.js")));
  ScriptCacheMarkModified(P("t.js"));
  ScriptCacheMarkModified(P("t.js"));
  // No events are delivered by hand here, so the listener was called directly. The second mark
  // finds the entry already modified and stays silent.
  EXPECT_EQ(editor.seen, std::vector<std::string>{"Changed"}) << "at once, and once";
  ScriptCacheAppend(P("t.js"), String(u"!"));
  EXPECT_EQ(ScriptCacheGetText(P("t.js")), String(u"Text!"));
  // Appending to a file that is not cached is ignored and creates no entry.
  ScriptCacheAppend(P("none.js"), String(u"!"));
  EXPECT_FALSE(ScriptCacheContains(P("none.js")));
}

TEST_F(ScriptCache, FindFlags) {
  // Eight characters: "ABC" at 1 to 3, a space at 4 and "abc" at 5 to 7. Searching backwards, a
  // match has to end at or before the start position: from 8 the one at 5 fits, from 7 only the
  // one at 1, and from 3 none. A start of 8, the end of the text, is allowed; -1 and 9 are outside
  // and find nothing, like an empty pattern.
  Put("f.js", "xABC abc");
  Editor editor;
  Open("f.js", editor);
  struct Case {
    const char16_t* pattern;
    int32_t start;
    uint32_t flags;
    int32_t found;
  } cases[] = {
      {u"abc", 0, 0, 1},
      {u"abc", 0, kScriptFindMatchCase, 5},
      {u"ABC", 0, kScriptFindMatchCase, 1},
      {u"abc", 2, 0, 5},
      {u"abc", 8, kScriptFindBackwards, 5},
      {u"abc", 7, kScriptFindBackwards, 1},  // the later one ends after 7
      {u"abc", 8, kScriptFindBackwards | kScriptFindMatchCase, 5},
      {u"ABC", 3, kScriptFindBackwards | kScriptFindMatchCase, -1},
      {u"abc", 6, 0, -1},
      {u"", 0, 0, -1},
      {u"abc", -1, 0, -1},
      {u"abc", 9, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.pattern).ToUtf8().GetChars() + std::string(" from ") + std::to_string(c.start));
    EXPECT_EQ(ScriptCacheFind(P("f.js"), String(c.pattern), c.start, c.flags), c.found);
  }
  EXPECT_EQ(ScriptCacheFind(P("other.js"), String(u"abc"), 0, 0), -1);
}

// A plain TEST without the fixture, so InitScriptCache is not called for it. Saving reports
// success because there is nothing to write, which lets a caller go on without first asking
// whether a cache exists.
TEST(ScriptCacheAbsent, WithoutACacheNothingHappens) {
  EXPECT_FALSE(ScriptCacheExists());
  EXPECT_TRUE(ScriptCacheSave(String(u"/tmp/x.js")));
  EXPECT_EQ(ScriptCacheFind(String(u"/tmp/x.js"), String(u"x"), 0, 0), -1);
  EXPECT_FALSE(ScriptCacheIsModified(String(u"/tmp/x.js")));
  ScriptCacheAppend(String(u"/tmp/x.js"), String(u"x"));
  ScriptCacheMarkModified(String(u"/tmp/x.js"));
  ScriptCacheReleaseUser(String(u"/tmp/x.js"));
  EXPECT_FALSE(ScriptCacheContains(String(u"/tmp/x.js")));
}

}  // namespace
