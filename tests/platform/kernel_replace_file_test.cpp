// Replacing a file whole: the content arrives complete or not at all, the
// target keeps its mode, links are followed, read-only targets are refused,
// and no temporary outlives a replacement, failed or killed.
#include "platform/kernel/ReplaceFile.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace plat;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mrv_replace_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static int Replace(const fs::path& p, const std::string& text, unsigned mode = 0666) {
    return WriteFileReplacing(p.string(), text.data(), text.size(), mode);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static unsigned ModeOf(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
  }

  fs::path dir_;
};

TEST_F(ReplaceFile, NewFileGetsTheContentAndTheModeGivenAndNoTemporaryRemains) {
  mode_t old = umask(022);
  EXPECT_EQ(Replace(dir_ / "new.txt", "hello", 0600), 0);
  umask(old);
  EXPECT_EQ(Slurp(dir_ / "new.txt"), "hello");
  EXPECT_EQ(ModeOf(dir_ / "new.txt"), 0600u);
  EXPECT_EQ(Names(), std::set<std::string>{"new.txt"});
}

TEST_F(ReplaceFile, ReplacedFileKeepsItsOwnMode) {
  for (unsigned mode : {0640u, 0604u, 0700u, 0666u}) {
    fs::path file = dir_ / "kept.txt";
    Put(file, "old");
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    EXPECT_EQ(Replace(file, "new", 0600), 0);
    EXPECT_EQ(Slurp(file), "new");
    EXPECT_EQ(ModeOf(file), mode) << std::oct << mode;
  }
}

TEST_F(ReplaceFile, ReadOnlyTargetIsRefusedWithTheAccessErrorAndLeftAlone) {
  fs::path file = dir_ / "locked.txt";
  Put(file, "keep me");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(Replace(file, "lost"), EACCES);
  EXPECT_EQ(Slurp(file), "keep me");
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_EQ(Names(), std::set<std::string>{"locked.txt"});
}

TEST_F(ReplaceFile, SymbolicLinkIsFollowedAndItsTargetReplaced) {
  fs::create_directories(dir_ / "real");
  Put(dir_ / "real" / "data.txt", "old");
  ASSERT_EQ(chmod((dir_ / "real" / "data.txt").c_str(), 0640), 0);
  // A chain of two links, one relative and one absolute.
  fs::create_symlink("real/data.txt", dir_ / "first");
  fs::create_symlink(dir_ / "first", dir_ / "second");
  EXPECT_EQ(Replace(dir_ / "second", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
  EXPECT_EQ(Slurp(dir_ / "real" / "data.txt"), "new");
  EXPECT_EQ(ModeOf(dir_ / "real" / "data.txt"), 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

TEST_F(ReplaceFile, DanglingLinkCreatesTheFileItNamesAndALoopIsRefused) {
  fs::create_symlink("made.txt", dir_ / "link");
  EXPECT_EQ(Replace(dir_ / "link", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(Slurp(dir_ / "made.txt"), "made");

  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  EXPECT_EQ(Replace(dir_ / "loop-a", "x"), ELOOP);
}

// A child process with a small file-size limit: the oversized write fails
// with EFBIG instead of killing the process, the old file stays and the
// temporary is gone.
TEST_F(ReplaceFile, WritePastTheFileSizeLimitFailsAndLeavesTheOldFileAndNoTemporary) {
  fs::path file = dir_ / "big.txt";
  Put(file, "old content");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string big(64 * 1024, 'x');
    int e = WriteFileReplacing(file.string(), big.data(), big.size());
    _exit(e == EFBIG ? 0 : 10 + (e & 0x7F));
  }
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(file), "old content");
  EXPECT_EQ(Names(), std::set<std::string>{"big.txt"});
}

TEST_F(ReplaceFile, FailedRenameRemovesTheTemporary) {
  // A folder in the way: everything is written, then the rename fails.
  fs::create_directories(dir_ / "busy" / "inside");
  EXPECT_NE(Replace(dir_ / "busy", "text"), 0);
  EXPECT_EQ(Names(), std::set<std::string>{"busy"});
}

TEST_F(ReplaceFile, AbandonedReplacementRemovesItsTemporary) {
  fs::path file = dir_ / "doc.xml";
  Put(file, "old");
  {
    ReplacingFile r;
    ASSERT_EQ(r.Open(file.string()), 0);
    EXPECT_TRUE(fs::exists(r.TemporaryPath()));
    EXPECT_EQ(r.Write("partial", 7), 0);
  }
  EXPECT_EQ(Slurp(file), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"doc.xml"});
}

// What a writer killed with -9 leaves is swept by the next replacement of
// the same file; a temporary a live writer holds, another file's temporary
// and names outside the pattern are left alone.
TEST_F(ReplaceFile, TemporariesOfKilledWritersAreRemovedByTheNextReplacement) {
  fs::path file = dir_ / "doc.xml";
  Put(file, "old");
  const std::string stale = "doc.xml.~99999.7.tmp";
  const std::string held = "doc.xml.~99998.3.tmp";
  const std::string other = "other.xml.~99999.7.tmp";
  const std::string foreign = "doc.xml.~abc.tmp";
  for (const std::string& n : {stale, held, other, foreign}) Put(dir_ / n, "left over");
  // All of them last written a minute ago.
  struct timespec times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  for (const std::string& n : {stale, held, other, foreign})
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / n).c_str(), times, 0), 0);
  int holder = open((dir_ / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  EXPECT_EQ(Replace(file, "new"), 0);
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_EQ(Names(), (std::set<std::string>{"doc.xml", held, other, foreign}));
  close(holder);
}

TEST(ReplacementTemporary, OnlyOurOwnPatternForTheSameFileMatches) {
  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"a.xml.~12.3.tmp", true},  {"a.xml.~1.1.tmp", true},    {"a.xml.~12.tmp", false},
      {"a.xml.~.3.tmp", false},   {"a.xml.~12..tmp", false},   {"a.xml.~1x.3.tmp", false},
      {"b.xml.~12.3.tmp", false}, {"a.xml.~12.3.tmpx", false}, {"a.xml", false},
      {"xa.xml.~12.3.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsReplacementTemporary(c.name, "a.xml"), c.matches) << c.name;
}

// Two threads replacing files in one folder at once: each makes its own
// temporaries, every result is whole, nothing is left behind.
TEST_F(ReplaceFile, ThreadsReplacingAtOnceNeverShareATemporary) {
  constexpr int Rounds = 200;
  std::vector<std::thread> threads;
  std::vector<int> failures(2, 0);
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t, &failures] {
      fs::path file = dir_ / ("file" + std::to_string(t));
      for (int i = 0; i < Rounds; ++i) {
        std::string text(1000 + i, char('a' + t));
        if (Replace(file, text) != 0 || Slurp(file) != text) ++failures[size_t(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, (std::vector<int>{0, 0}));
  EXPECT_EQ(Names(), (std::set<std::string>{"file0", "file1"}));
}

}  // namespace
