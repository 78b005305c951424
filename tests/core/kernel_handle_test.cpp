// Events and mutexes through the runtime's handle classes, across threads.
#include "core/DT_Handle.h"
#include "core/DT_Status.h"
#include "kernel_support.h"

#include "platform/kernel/Kernel.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs f on another thread and answers its result.
template <class F>
int OnOtherThread(F f) {
  int result = -1;
  std::thread t([&] { result = f(); });
  // The join orders the thread's write to result before the read below, so a plain int is enough.
  // It also keeps f's by-reference captures alive until the thread is done.
  t.join();
  return result;
}

// Removes a named mutex's file at the end of a test.
class MutexFileRemover {
public:
  explicit MutexFileRemover(const String& name) : m_name(name.ToUtf8().GetChars()) {}
  ~MutexFileRemover() {
    // An empty name stands for an unnamed mutex, which has no file. The unnamed round of
    // AbandonedByADeadThreadAnswersOne passes one.
    if (m_name.empty())
      return;
    const char* run = getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR counts; unset, empty or relative falls back to /dev/shm,
    // with the user id in the name. For user 1000 and name "m" the fallback is
    // /dev/shm/morvane-1000-m.mutex. This path must match the one the mutex uses, or the file
    // stays behind.
    std::string path = run && *run == '/' ? std::string(run) + "/morvane/" + m_name + ".mutex"
                                          : "/dev/shm/morvane-" + std::to_string(getuid()) + "-" + m_name + ".mutex";
    unlink(path.c_str());
  }

private:
  std::string m_name;
};

}  // namespace

TEST(KernelSysEvent, WaitAnswersByState) {
  // The constructor argument selects auto reset: false makes a manual-reset event, true one whose
  // signal a successful wait uses up.
  Ref<SysEvent> manual = DT_NEW SysEvent(false);
  EXPECT_EQ(manual->Wait(0), HANDLE_WAIT_TIMEOUT);
  manual->Set();
  EXPECT_EQ(manual->Wait(0), HANDLE_WAIT_SIGNALLED);
  EXPECT_EQ(manual->Wait(0), HANDLE_WAIT_SIGNALLED) << "manual reset stays signalled";
  manual->Reset();
  EXPECT_EQ(manual->Wait(0), HANDLE_WAIT_TIMEOUT);

  Ref<SysEvent> autoReset = DT_NEW SysEvent(true);
  autoReset->Set();
  EXPECT_EQ(autoReset->Wait(0), HANDLE_WAIT_SIGNALLED);
  EXPECT_EQ(autoReset->Wait(0), HANDLE_WAIT_TIMEOUT) << "the wait consumed the signal";

  EXPECT_TRUE(manual->IsKindOf(u"handle"));
  EXPECT_TRUE(manual->IsKindOf(u"SysEvent"));
  EXPECT_FALSE(manual->IsKindOf(u"Mutex"));
}

TEST(KernelSysEvent, FailedCreationLeavesANullHandle) {
  Ref<SysEvent> event;
  {
    // The limit ends with this block, so only the construction runs under it. The event is
    // declared outside to outlive it.
    NoMoreDescriptors limit;
    event = DT_NEW SysEvent(true);
  }
  EXPECT_EQ(event->GetHandle(), -1);
  event->Set();
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_FAILED);
  // A nonzero timeout must fail as well, not come back as a timeout.
  EXPECT_EQ(event->Wait(20), HANDLE_WAIT_FAILED);
}

TEST(KernelSysEvent, CloseTwiceClosesOnce) {
  Ref<SysEvent> event = DT_NEW SysEvent(false);
  int fd = event->GetHandle();
  ASSERT_GE(fd, 0);
  event->Close();
  EXPECT_EQ(event->GetHandle(), -1);
  // Reuse the number: a second Close must not close the newcomer.
  int reused = dup(0);
  event->Close();
  // dup answers the lowest free number, normally the one just closed. Its copy has close-on-exec
  // cleared, so F_GETFD gives 0 while the descriptor is open and -1 once it is closed.
  EXPECT_EQ(fcntl(reused, F_GETFD), 0) << "the second Close closed someone else's descriptor";
  close(reused);
  EXPECT_EQ(event->Wait(0), HANDLE_WAIT_FAILED);
}

TEST(KernelSysEvent, AutoResetReleasesOneWaiterManualReleasesAll) {
  for (bool autoReset : {true, false}) {
    Ref<SysEvent> event = DT_NEW SysEvent(autoReset);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.emplace_back([&] {
        // The bound lets the losing waiters of the auto-reset round give up, so the joins below
        // return.
        if (event->Wait(1500) == HANDLE_WAIT_SIGNALLED)
          woken.fetch_add(1);
      });
    // Gives the waiters time to block, so that Set has to wake them.
    plat::Sleep(50);
    event->Set();
    for (auto& t : waiters)
      t.join();
    EXPECT_EQ(woken.load(), autoReset ? 1 : 3) << (autoReset ? "auto reset" : "manual reset");
  }
}

TEST(KernelMutex, OwnershipAcrossThreads) {
  Ref<Mutex> mutex = DT_NEW Mutex(true, nullptr);
  EXPECT_TRUE(mutex->IsKindOf(u"Handle"));
  EXPECT_EQ(OnOtherThread([&] { return mutex->Wait(0); }), HANDLE_WAIT_TIMEOUT);
  EXPECT_FALSE(OnOtherThread([&] { return int(mutex->ReleaseMutex()); })) << "only the owner releases";
  // Recursive for its owner: two waits need two releases.
  EXPECT_EQ(mutex->Wait(0), HANDLE_WAIT_SIGNALLED);
  // The constructor's ownership and the wait above make a count of two. This release leaves one,
  // so the other thread still times out; the next leaves none, and a third is refused.
  EXPECT_TRUE(mutex->ReleaseMutex());
  EXPECT_EQ(OnOtherThread([&] { return mutex->Wait(30); }), HANDLE_WAIT_TIMEOUT);
  EXPECT_TRUE(mutex->ReleaseMutex());
  EXPECT_FALSE(mutex->ReleaseMutex()) << "not owned any more";
  EXPECT_EQ(OnOtherThread([&] {
              int r = mutex->Wait(0);
              // Without this release the thread would end as owner and leave the mutex abandoned.
              mutex->ReleaseMutex();
              return r;
            }),
            HANDLE_WAIT_SIGNALLED);
}

TEST(KernelMutex, WaitBlocksUntilTheOwnerReleases) {
  Ref<Mutex> mutex = DT_NEW Mutex(false, nullptr);
  ASSERT_EQ(mutex->Wait(WAIT_FOREVER), HANDLE_WAIT_SIGNALLED);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    if (mutex->Wait(5000) == HANDLE_WAIT_SIGNALLED) {
      acquired = true;
      mutex->ReleaseMutex();
    }
  });
  // A waiter slow to start cannot break the check below, since this thread still owns the mutex.
  plat::Sleep(40);
  EXPECT_FALSE(acquired.load());
  mutex->ReleaseMutex();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST(KernelMutex, AbandonedByADeadThreadAnswersOne) {
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"kernel-core-abandon"}) {
    String unique;
    if (name)
      unique.Format(u"%s-%d", name, getpid());
    Ref<Mutex> mutex = DT_NEW Mutex(false, name ? unique.GetWChars() : nullptr);
    ASSERT_TRUE(mutex->IsValid());
    MutexFileRemover remover(unique);
    std::thread owner([&] { EXPECT_EQ(mutex->Wait(0), HANDLE_WAIT_SIGNALLED); });
    owner.join();
    // A closed handle gives this same answer; the successful release that follows shows that
    // ownership was nevertheless taken.
    EXPECT_EQ(mutex->Wait(1000), HANDLE_WAIT_FAILED) << (name ? "named" : "unnamed");
    // The abandoned wait handed ownership over: release it, then it is sound.
    EXPECT_TRUE(mutex->ReleaseMutex());
    EXPECT_EQ(mutex->Wait(0), HANDLE_WAIT_SIGNALLED);
    EXPECT_TRUE(mutex->ReleaseMutex());
  }
}

TEST(KernelMutex, NamedMutexIsSharedByName) {
  String name;
  name.Format(u"kernel-core-named-%d", getpid());
  MutexFileRemover remover(name);
  Ref<Mutex> first = DT_NEW Mutex(true, name.GetWChars());
  ASSERT_TRUE(first->IsValid());
  EXPECT_TRUE(first->WasCreated());
  Ref<Mutex> second = DT_NEW Mutex(true, name.GetWChars());
  ASSERT_TRUE(second->IsValid());
  EXPECT_FALSE(second->WasCreated());
  // The second did not take ownership: the first holds it.
  EXPECT_EQ(OnOtherThread([&] { return second->Wait(0); }), HANDLE_WAIT_TIMEOUT);
  // The child's zero-timeout wait can succeed only once this ownership is given up.
  EXPECT_TRUE(first->ReleaseMutex());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Ref<Mutex> inChild = DT_NEW Mutex(false, name.GetWChars());
    // _exit runs no destructors, so neither inChild nor the child's copy of the remover cleans up.
    // Exit status 0 tells the parent that the child did own the mutex.
    _exit(inChild->Wait(0) == HANDLE_WAIT_SIGNALLED ? 0 : 1);  // dies owning it
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(second->Wait(1000), HANDLE_WAIT_FAILED) << "abandoned by the child process";
  EXPECT_TRUE(second->ReleaseMutex());
}

TEST(KernelMutex, ClosedMutexFailsQuietly) {
  Ref<Mutex> mutex = DT_NEW Mutex(false, nullptr);
  mutex->Close();
  mutex->Close();
  EXPECT_FALSE(mutex->IsValid());
  EXPECT_EQ(mutex->Wait(0), HANDLE_WAIT_FAILED);
  EXPECT_FALSE(mutex->ReleaseMutex());
}
