// Mutexes: recursion, time-outs, and abandonment by a dead thread or process.
#include "platform/kernel/Kernel.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Answers what another thread gets from Lock(ms), releasing it again if taken.
WaitResult LockFromOtherThread(Mutex& m, uint32_t ms) {
  // Starts with a value that no caller expects, so a result that was never set fails the test. The
  // attempt needs its own thread because the mutex lets its owner in again.
  WaitResult r = WaitAbandoned;
  std::thread t([&] {
    r = m.Lock(ms);
    if (r == WaitSignalled)
      m.Unlock();
  });
  t.join();
  return r;
}

// The runtime folder the shared mutexes go to; ctest sets one, a bare run gets
// a private temporary one.
std::string RunDir() {
  // The initialiser runs once, so the whole run uses one folder. Setting the variable makes later
  // opens, and forked children, use that same folder.
  static std::string dir = [] {
    const char* run = getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted; an unset, empty or relative value leads to the temporary
    // folder.
    if (run && *run == '/')
      return std::string(run);
    char tmpl[] = "/tmp/morvane-kernel-test-XXXXXX";
    std::string made = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
    return made;
  }();
  return dir;
}

std::string MutexPath(const std::string& name) {
  return RunDir() + "/morvane/" + name + ".mutex";
}

std::string UniqueName(const char* what) {
  // Called for its effect: the environment must name the folder before the first SharedMutex is
  // opened.
  RunDir();
  // The process id keeps test runs that go on at the same time from sharing a mutex file.
  return std::string("kernel-test-") + what + "-" + std::to_string(getpid());
}

}  // namespace

TEST(KernelMutex, RecursionNeedsOneUnlockPerLock) {
  Mutex m;
  EXPECT_FALSE(m.OwnedByCaller());
  ASSERT_EQ(m.Lock(), WaitSignalled);
  // The second lock by the owner succeeds even with no time to wait and raises the hold count to
  // two. The first Unlock leaves one, so the other thread still times out; the second frees the
  // mutex.
  ASSERT_EQ(m.Lock(0), WaitSignalled);
  EXPECT_TRUE(m.OwnedByCaller());
  m.Unlock();
  EXPECT_TRUE(m.OwnedByCaller());
  EXPECT_EQ(LockFromOtherThread(m, 0), WaitTimeout);
  m.Unlock();
  EXPECT_FALSE(m.OwnedByCaller());
  EXPECT_EQ(LockFromOtherThread(m, 0), WaitSignalled);
}

TEST(KernelMutex, TimedLockAnswersZeroWhileHeld) {
  Mutex m;
  ASSERT_EQ(m.Lock(), WaitSignalled);
  uint32_t start = TickCount();
  EXPECT_EQ(LockFromOtherThread(m, 50), WaitTimeout);
  // Allows one millisecond of rounding on the 50 ms wait.
  EXPECT_GE(TickElapsed(start, TickCount()), 49u);
  m.Unlock();
}

TEST(KernelMutex, ThreadThatDiesHoldingItAbandonsIt) {
  Mutex m;
  std::thread owner([&] {
    ASSERT_EQ(m.Lock(), WaitSignalled);
    ASSERT_EQ(m.Lock(), WaitSignalled);  // held twice: abandonment drops both
  });
  owner.join();
  // WaitAbandoned still hands over the mutex, so it is owned here and has to be unlocked like any
  // other.
  EXPECT_EQ(m.Lock(1000), WaitAbandoned);
  EXPECT_TRUE(m.OwnedByCaller());
  m.Unlock();
  EXPECT_FALSE(m.OwnedByCaller());
  // Only the one acquisition reports the loss; the mutex is sound again.
  EXPECT_EQ(LockFromOtherThread(m, 0), WaitSignalled);
  EXPECT_EQ(m.Lock(0), WaitSignalled);
  m.Unlock();
}

TEST(KernelMutex, MutexLockGuardReleases) {
  Mutex m;
  {
    MutexLock guard(m);
    EXPECT_TRUE(m.OwnedByCaller());
  }
  EXPECT_FALSE(m.OwnedByCaller());
  EXPECT_EQ(LockFromOtherThread(m, 0), WaitSignalled);
}

TEST(KernelSharedMutex, OpensOneMutexByNameInAPrivateFile) {
  std::string name = UniqueName("open");
  bool created = false;
  SharedMutex* first = SharedMutex::Open(name.c_str(), &created);
  ASSERT_NE(first, nullptr) << errno;
  EXPECT_TRUE(created);
  // A second object on the same name, in the same process, must find the existing file and report
  // it as not created.
  SharedMutex* second = SharedMutex::Open(name.c_str(), &created);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(created);

  std::string path = MutexPath(name);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(first->Lock(), WaitSignalled);
  WaitResult other = WaitAbandoned;
  // A lock taken through the first object must hold off the second, which shows that both reach
  // one mutex and not two copies.
  std::thread t([&] { other = second->Lock(0); });
  t.join();
  EXPECT_EQ(other, WaitTimeout);
  first->Unlock();
  EXPECT_EQ(second->Lock(0), WaitSignalled);
  second->Unlock();
  delete first;
  delete second;
  // Deleting the objects is not relied on to remove the file, so the test does it.
  unlink(path.c_str());
}

TEST(KernelSharedMutex, NamesCannotLeaveTheFolder) {
  std::string name = "../" + UniqueName("escape");
  SharedMutex* m = SharedMutex::Open(name.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  delete m;
  std::string run = RunDir();
  struct stat st;
  // Where the file would land if the name were used as it is: morvane/../ leads back to the
  // runtime folder.
  EXPECT_NE(stat((run + "/" + UniqueName("escape") + ".mutex").c_str(), &st), 0);
  // The leading dot and the slash are escaped and the second dot is kept, so ../x becomes
  // %2E.%2Fx, a plain file name inside the folder.
  std::string inside = run + "/morvane/%2E.%2F" + UniqueName("escape") + ".mutex";
  EXPECT_EQ(stat(inside.c_str(), &st), 0);
  unlink(inside.c_str());

  // An empty or null name gives no mutex at all.
  EXPECT_EQ(SharedMutex::Open("", nullptr), nullptr);
  EXPECT_EQ(SharedMutex::Open(nullptr, nullptr), nullptr);
}

TEST(KernelSharedMutex, ChildProcessThatDiesHoldingItAbandonsIt) {
  std::string name = UniqueName("abandon");
  SharedMutex* m = SharedMutex::Open(name.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the mutex by name itself, as an unrelated process would, and does not use
    // the object inherited through fork.
    SharedMutex* own = SharedMutex::Open(name.c_str(), nullptr);
    // _exit runs no destructors, so nothing unlocks the mutex on the way out, and the child does
    // not go on into the test runner. Code 0 says the lock was really taken.
    _exit(own && own->Lock(0) == WaitSignalled ? 0 : 1);  // dies holding it
  }
  int status = 0;
  // The child must have ended before the parent tries the lock; otherwise the mutex could still be
  // properly held.
  ASSERT_TRUE(testshell::EndChild(child, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(m->Lock(1000), WaitAbandoned);
  m->Unlock();
  // The loss is reported once; after the unlock the mutex is taken normally.
  EXPECT_EQ(m->Lock(0), WaitSignalled);
  m->Unlock();
  delete m;
  unlink(MutexPath(name).c_str());
}

TEST(KernelSharedMutex, HeldByParentTimesOutInChild) {
  std::string name = UniqueName("held");
  SharedMutex* m = SharedMutex::Open(name.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Lock(), WaitSignalled);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SharedMutex* own = SharedMutex::Open(name.c_str(), nullptr);
    // Here exit code 0 means the child timed out as expected; getting the lock, or failing to open
    // it, gives 1.
    _exit(own && own->Lock(50) == WaitTimeout ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  m->Unlock();
  delete m;
  unlink(MutexPath(name).c_str());
}
