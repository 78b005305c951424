// The folder of shared objects without XDG_RUNTIME_DIR, between users: a
// second user who makes /tmp/morvane-<uid> first stops nothing, the folder is
// the user's own (under the state folder, or a recorded mkdtemp folder when
// that path is too long for socket names), markers go at exit and what a
// killed run left is swept by the next start. The users are made up ids run
// through setpriv, so no account is needed. The ids come from the test
// process's own pid: the names under /tmp are shared by every run on the
// machine, and two runs of one test at once (two build trees, two CI jobs)
// must neither meet in one folder nor clear each other's.
#include "Harness.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;

namespace {


const char kScript[] = R"JS(
function onInit() { cout.printLine('ready'); }
function onInput(line) {
  if (line == 'list') cout.printLine('listed ' + getIPCInformation(true).length);
  if (line == 'quit') shutdown(0);
}
)JS";

std::vector<std::string> AsUser(uid_t uid, const std::string& state, const std::string& home) {
  const std::string id = std::to_string(uid);
  return {"--reuid=" + id, "--regid=" + id, "--clear-groups", "env", "-u", "XDG_RUNTIME_DIR",
          "XDG_STATE_HOME=" + state, "HOME=" + home, "MORVANE_DISPLAY=headless", MORVANE_LOADER};
}

bool Sh(const std::string& command) { return testshell::System(command.c_str()) == 0; }

// The names in a folder (none when it cannot be read).
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool PrivateTo(const std::string& path, uid_t uid, unsigned mode) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && st.st_uid == uid && (st.st_mode & 0777) == mode;
}

class RuntimeFolder : public testing::Test {
protected:
  void SetUp() override {
    if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "other users are needed (root and setpriv)";
    // The user runs the applications, the stranger makes the fixed name first.
    // No two live processes share a pid, so no two running tests share ids.
    m_user = uid_t(1000000 + 2 * getpid());
    m_stranger = m_user + 1;
    m_dir = TempDir();
    chmod(m_dir.c_str(), 0755);
    m_app = WriteFile(m_dir, "Shared.xml",
                      AppXml("Shared", "E1000000000000000000000000000077",
                             "runMode=\"console\" multipleInstancePolicy=\"Ignore\"", "", kScript));
    chmod(m_app.c_str(), 0644);
    m_home = m_dir + "/home";
    ASSERT_TRUE(Sh("mkdir -p '" + m_home + "' && chown " + std::to_string(m_user) + " '" + m_home + "'"));
    Sh("rm -rf /tmp/morvane-" + std::to_string(m_user) + " /tmp/morvane-" + std::to_string(m_user) + "-*");
    // The stranger takes the fixed name first, open to everyone.
    ASSERT_TRUE(Sh("setpriv --reuid=" + std::to_string(m_stranger) + " --regid=" + std::to_string(m_stranger) +
                   " --clear-groups mkdir -m 0777 /tmp/morvane-" + std::to_string(m_user)));
  }
  void TearDown() override {
    if (m_dir.empty())
      return;
    Sh("rm -rf '" + m_dir + "' /tmp/morvane-" + std::to_string(m_user) + " /tmp/morvane-" + std::to_string(m_user) +
       "-*");
  }

  // A state folder of the user at a path of the given length.
  std::string StateFolder(size_t length) {
    std::string path = m_dir + "/s";
    path += std::string(length > path.size() ? length - path.size() : 0, 's');
    EXPECT_TRUE(Sh("mkdir -p '" + path + "' && chown " + std::to_string(m_user) + " '" + path + "'"));
    return path;
  }

  Result Run(const std::string& state, const std::string& input) {
    std::vector<std::string> args = AsUser(m_user, state, m_home);
    args.push_back("_file=" + m_app);
    return RunProgram("/usr/bin/setpriv", args, input);
  }

  std::string m_dir, m_app, m_home;
  uid_t m_user = 0, m_stranger = 0;  // made-up ids of this test
};

TEST_F(RuntimeFolder, AFolderAnotherUserMadeFirstStopsNothing) {
  const std::string state = StateFolder(30);
  Result r = Run(state, "list\nquit\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ready\nlisted 0\n") << r.err;
  EXPECT_EQ(r.err.find("unavailable"), std::string::npos) << r.err;
  const std::string run = state + "/morvane/run";
  EXPECT_TRUE(PrivateTo(run, m_user, 0700));
  std::vector<std::string> names = Names(run);
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_TRUE(PrivateTo(run + "/" + name, m_user, 0600)) << name;
    // The process's liveness mark went when it ended.
    EXPECT_EQ(name.find(".live"), std::string::npos) << name;
  }
  // The stranger's folder stayed unused.
  EXPECT_TRUE(Names("/tmp/morvane-" + std::to_string(m_user)).empty());
}

TEST_F(RuntimeFolder, ATooLongStatePathGetsARecordedTemporaryFolder) {
  const std::string state = StateFolder(90);
  Result first = Run(state, "list\nquit\n");
  EXPECT_EQ(first.out, "ready\nlisted 0\n") << first.err;
  const std::string record = state + "/morvane/run-folder";
  EXPECT_TRUE(PrivateTo(record, m_user, 0600));
  const std::string folder = ReadFile(record);
  EXPECT_EQ(folder.rfind("/tmp/morvane-" + std::to_string(m_user) + "-", 0), 0u) << folder;
  EXPECT_TRUE(PrivateTo(folder, m_user, 0700)) << folder;
  EXPECT_FALSE(Names(folder).empty());
  // Every later process of the user meets in the same folder.
  Result second = Run(state, "quit\n");
  EXPECT_EQ(second.out, "ready\n") << second.err;
  EXPECT_EQ(ReadFile(record), folder);
}

TEST_F(RuntimeFolder, FilesOfAKilledRunAreSweptAtTheNextStart) {
  const std::string state = StateFolder(30);
  std::vector<std::string> args = AsUser(m_user, state, m_home);
  args.push_back("_file=" + m_app);
  Background killed("/usr/bin/setpriv", args, {});
  ASSERT_TRUE(killed.WaitForOutput("ready\n")) << killed.Err();
  const std::string tag = "%2F" + std::to_string(killed.Pid()) + "%2F";
  const std::string run = state + "/morvane/run";
  auto left = [&] {
    int count = 0;
    for (const std::string& name : Names(run))
      count += name.find(tag) != std::string::npos;
    return count;
  };
  kill(killed.Pid(), SIGKILL);
  killed.Wait();
  EXPECT_GT(left(), 0) << "a killed run leaves its files";
  Result next = Run(state, "quit\n");
  EXPECT_EQ(next.out, "ready\n") << next.err;
  EXPECT_EQ(left(), 0);
  for (const std::string& name : Names(run))
    EXPECT_EQ(name.find(".live"), std::string::npos) << name;
}

}  // namespace
