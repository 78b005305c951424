// Folder change notifications: what signals a handle, draining, overflow and
// a folder that disappears. inotify queues a change while the system call
// that made it runs, so "nothing signalled" is checked with a zero-time wait
// right after the change.
#include "platform/kernel/ChangeNotify.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Makes real changes in a temporary folder and checks what a change handle reports about them. A
// typical test opens the handle first, then changes files and asks WaitOn for the state of the
// handle's descriptor. A signalled handle stays signalled until FindNextChangeNotification drains
// and re-arms it, or fails because the folder is gone. The fixture owns the folder and one handle.
// A test that closes that handle itself sets it back to null, because TearDown closes whatever is
// still there.
class ChangeNotify : public ::testing::Test {
public:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a literal.
    char pattern[] = "/tmp/mrv_notify_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
  }
  void TearDown() override {
    // The handle may be null here, after a test that closed it or never opened one. It is closed
    // before its folder is removed.
    FindCloseChangeNotification(handle);
    // With an error code remove_all reports a failure instead of throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  // Waits on this one descriptor; with ms at 0 it only asks for the present state. The index is
  // required by the call but not looked at, since there is a single item.
  WaitResult WaitOn(uint32_t ms) const {
    WaitItem item{handle->Fd(), nullptr};
    size_t index = 99;
    return WaitMany(&item, 1, false, ms, &index);
  }
  std::string dir;
  ChangeNotification* handle = nullptr;
};

struct Case {
  const char* what;
  uint32_t filter;
  // The fixture comes in as a parameter, so the table's lambdas need no captures to reach dir and
  // Write.
  std::function<void(ChangeNotify&)> change;
  bool signals;
};

TEST_F(ChangeNotify, EachFilterSignalsForItsOwnChangesOnly) {
  const Case cases[] = {
      {"create, name filter", kChangeFileName, [](ChangeNotify& t) { t.Write("new.js", "x"); }, true},
      {"delete, name filter", kChangeFileName, [](ChangeNotify& t) { unlink((t.dir + "/old.js").c_str()); }, true},
      {"rename inside, name filter", kChangeFileName,
       [](ChangeNotify& t) { rename((t.dir + "/old.js").c_str(), (t.dir + "/b.js").c_str()); }, true},
      {"write, name filter", kChangeFileName, [](ChangeNotify& t) { t.Write("old.js", "changed"); }, false},
      {"write, write filter", kChangeLastWrite, [](ChangeNotify& t) { t.Write("old.js", "changed"); }, true},
      {"times only, write filter", kChangeLastWrite,
       [](ChangeNotify& t) {
         // Sets access and modification time to 1000 seconds after the epoch without touching the
         // contents, so the signal can come only from the changed times.
         utimbuf times{1000, 1000};
         utime((t.dir + "/old.js").c_str(), &times);
       },
       true},
      {"rename inside, write filter", kChangeLastWrite,
       [](ChangeNotify& t) { rename((t.dir + "/old.js").c_str(), (t.dir + "/b.js").c_str()); }, false},
      {"file in a sub-folder, both", kChangeFileName | kChangeLastWrite,
       [](ChangeNotify& t) { std::ofstream(t.dir + "/sub/deep.js") << "x"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same folder, holding old.js and an empty sub. It is rebuilt
    // before the handle is opened, so that the preparation itself is not seen as a change.
    fs::remove_all(dir);
    fs::create_directories(dir + "/sub");
    Write("old.js", "old");
    handle = FindFirstChangeNotification(dir, false, c.filter);
    ASSERT_TRUE(handle);
    EXPECT_EQ(WaitOn(0), WaitTimeout) << "a new handle is not signalled";
    c.change(*this);
    EXPECT_EQ(WaitOn(c.signals ? 5000 : 0), c.signals ? WaitSignalled : WaitTimeout);
    FindCloseChangeNotification(handle);
    // A failed ASSERT in a later round ends the test, and TearDown would then close this handle a
    // second time if the pointer stayed.
    handle = nullptr;
  }
}

TEST_F(ChangeNotify, AMoveIntoTheFolderCounts) {
  // The source folder lies in /tmp as well, because rename works only within one file system.
  char other[] = "/tmp/mrv_notify_src_XXXXXX";
  ASSERT_TRUE(mkdtemp(other));
  // Written before the handle exists and outside the watched folder, so the rename is the only
  // thing that can signal.
  std::ofstream(std::string(other) + "/u.js") << "u";
  handle = FindFirstChangeNotification(dir, false, kChangeFileName | kChangeLastWrite);
  ASSERT_TRUE(handle);
  ASSERT_EQ(rename((std::string(other) + "/u.js").c_str(), (dir + "/u.js").c_str()), 0);
  EXPECT_EQ(WaitOn(5000), WaitSignalled);
  fs::remove_all(other);
}

TEST_F(ChangeNotify, NextDrainsEveryPendingChangeAndReArms) {
  handle = FindFirstChangeNotification(dir, false, kChangeFileName | kChangeLastWrite);
  ASSERT_TRUE(handle);
  // Five new files queue several events, none of them read until the re-arm below.
  for (int i = 0; i < 5; ++i)
    Write("f" + std::to_string(i), "x");
  ASSERT_EQ(WaitOn(5000), WaitSignalled);
  EXPECT_EQ(WaitOn(0), WaitSignalled) << "stays signalled until re-armed";
  ASSERT_TRUE(FindNextChangeNotification(handle));
  EXPECT_EQ(WaitOn(0), WaitTimeout) << "one re-arm stands for all the changes so far";
  // f0 already exists, so this is a write and not a new name; the write half of the filter is what
  // signals.
  Write("f0", "again");
  EXPECT_EQ(WaitOn(5000), WaitSignalled) << "re-armed";
  EXPECT_EQ(handle->Overflows(), 0u);
}

TEST_F(ChangeNotify, AnOverflowCountsAsAChange) {
  // Stays 0 when the limit cannot be read, which leads to the skip below.
  int limit = 0;
  if (FILE* f = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (fscanf(f, "%d", &limit) != 1)
      limit = 0;
    fclose(f);
  }
  if (limit <= 0 || limit > 100000)
    GTEST_SKIP() << "queue limit " << limit << " too large to overflow here";
  handle = FindFirstChangeNotification(dir, false, kChangeFileName);
  ASSERT_TRUE(handle);
  // Makes limit + 11 files without draining in between: with a limit of 16384 that is 16395
  // creations. Each has its own name because inotify merges identical neighbouring events, which
  // would keep the queue from filling.
  for (int i = 0; i <= limit + 10; ++i) {
    int fd = open((dir + "/n" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ASSERT_EQ(WaitOn(5000), WaitSignalled);
  ASSERT_TRUE(FindNextChangeNotification(handle));
  // The queue holds a single overflow record however many events were dropped, so eleven or more
  // lost creations still count as one.
  EXPECT_EQ(handle->Overflows(), 1u);
  EXPECT_EQ(WaitOn(0), WaitTimeout);
}

TEST_F(ChangeNotify, AVanishedFolderSignalsOnceThenTheHandleFails) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved away" : "deleted");
    fs::create_directories(dir + "/watched");
    // Both rounds watch the same path. The folder is made anew each time, since the round before
    // deleted it.
    std::string watched = dir + "/watched";
    handle = FindFirstChangeNotification(watched, false, kChangeFileName | kChangeLastWrite);
    ASSERT_TRUE(handle);
    if (moved)
      ASSERT_EQ(rename(watched.c_str(), (dir + "/elsewhere").c_str()), 0);
    else
      ASSERT_EQ(rmdir(watched.c_str()), 0);
    EXPECT_EQ(WaitOn(5000), WaitSignalled);
    // Cleared so that the ENOENT checked below must come from this call.
    errno = 0;
    // This call is where the loss is found: the wait before it still answers WaitSignalled, the
    // wait after it WaitAbandoned.
    EXPECT_FALSE(FindNextChangeNotification(handle));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(handle->Failed());
    EXPECT_EQ(WaitOn(5000), WaitAbandoned) << "a wait on the dead handle fails at once";
    EXPECT_FALSE(FindNextChangeNotification(handle));
    FindCloseChangeNotification(handle);
    handle = nullptr;
    // Only the second round leaves this folder behind; removing a path that does not exist is no
    // error.
    fs::remove_all(dir + "/elsewhere");
  }
}

TEST_F(ChangeNotify, ADeadHandleDoesNotStopTheOthers) {
  fs::create_directories(dir + "/a");
  fs::create_directories(dir + "/b");
  ChangeNotification* a = FindFirstChangeNotification(dir + "/a", false, kChangeFileName);
  handle = FindFirstChangeNotification(dir + "/b", false, kChangeFileName);
  ASSERT_TRUE(a && handle);
  fs::remove_all(dir + "/a");
  // The handle of the folder that was removed comes first, so index 0 names it and shows that b
  // was not the one signalled.
  WaitItem items[2] = {{a->Fd(), nullptr}, {handle->Fd(), nullptr}};
  size_t index = 99;
  ASSERT_EQ(WaitMany(items, 2, false, 5000, &index), WaitSignalled);
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(FindNextChangeNotification(a));
  FindCloseChangeNotification(a);
  // The wait on b must still work after a has failed and been closed.
  Write("b/x.js", "x");
  EXPECT_EQ(WaitOn(5000), WaitSignalled);
}

TEST_F(ChangeNotify, RefusedStarts) {
  struct Refusal {
    std::string path;
    bool subtree;
    uint32_t filter;
    int error;
  };
  Write("plain.txt", "x");
  // Each row has one thing wrong with it: no such folder, a file instead of a folder, a request
  // for sub-folders, and a filter value that is not accepted.
  const Refusal refusals[] = {
      {dir + "/missing", false, kChangeFileName, ENOENT},
      {dir + "/plain.txt", false, kChangeFileName, ENOTDIR},
      {dir, true, kChangeFileName, ENOTSUP},
      {dir, false, 0x4, EINVAL},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.path);
    errno = 0;
    EXPECT_EQ(FindFirstChangeNotification(r.path, r.subtree, r.filter), nullptr);
    EXPECT_EQ(errno, r.error);
  }
  // A null handle is refused by the re-arm and accepted by the close, which TearDown relies on.
  EXPECT_FALSE(FindNextChangeNotification(nullptr));
  FindCloseChangeNotification(nullptr);
}

}  // namespace
