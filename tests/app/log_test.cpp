// The application log: naming, time stamps and rotation at the size limit.
#include "core/DT_Status.h"
#include "host/DT_Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile int g_depth = 0;

std::string TempDir() {
  char tmpl[] = "/tmp/mrv_log_XXXXXX";
  return std::string(mkdtemp(tmpl));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(LogFile, NamedAfterExecutableInNewFolder) {
  std::string dir = TempDir() + "/a/b";
  LogFile log(false);
  ASSERT_TRUE(log.Open(String::FromUtf8(dir.c_str())));
  std::string expected = dir + "/" + std::string(GetExecutableBaseName().ToUtf8().GetChars()) + ".log";
  EXPECT_EQ(std::string(log.GetPath().ToUtf8().GetChars()), expected);
  log.PrintLine(u"hello");
  log.Close();
  EXPECT_EQ(ReadFile(expected), "hello\r\n");
}

TEST(LogFile, TimeStampPrecedesLine) {
  std::string dir = TempDir();
  LogFile log(true);
  ASSERT_TRUE(log.Open(String::FromUtf8(dir.c_str()), u"stamped"));
  log.PrintLine(u"x");
  log.Close();
  std::string text = ReadFile(dir + "/stamped.log");
  // "YYYY-MM-DD HH:MM:SS  x\r\n"
  ASSERT_EQ(text.size(), 19u + 2 + 1 + 2);
  EXPECT_EQ(text.substr(19), "  x\r\n");
}

TEST(LogFile, RotatesToOldAtLimitAndReplacesOlderOld) {
  std::string dir = TempDir();
  LogFile log(false, LogFile::kDefaultLimit);
  ASSERT_TRUE(log.Open(String::FromUtf8(dir.c_str()), u"orders"));
  const std::string path = dir + "/orders.log";
  std::u16string line(1022, u'a');  // 1024 bytes with CR LF
  for (int i = 0; i < 1023; ++i)
    log.PrintLine(line.c_str());
  EXPECT_EQ(SizeOf(path), 1023 * 1024);
  EXPECT_EQ(SizeOf(path + ".old"), -1);
  // The line that reaches 1 MiB completes in the old file; the next starts anew.
  log.PrintLine(line.c_str());
  EXPECT_EQ(SizeOf(path + ".old"), 1024 * 1024);
  EXPECT_EQ(SizeOf(path), 0);
  log.PrintLine(u"next");
  EXPECT_EQ(ReadFile(path), "next\r\n");
  // A second rotation replaces the first ".old".
  for (int i = 0; i < 1024; ++i)
    log.PrintLine(line.c_str());
  EXPECT_EQ(SizeOf(path + ".old"), 1024 * 1024 + 6);
  EXPECT_EQ(ReadFile(path + ".old").substr(0, 6), "next\r\n");
  EXPECT_EQ(SizeOf(path), 0);
}

TEST(LogFile, UnwritableFolderFailsWithStatus) {
  LogFile log;
  EXPECT_FALSE(log.Open(u"/proc/self/no/such"));
  EXPECT_FALSE(Status::IsOK());
  EXPECT_EQ(std::string(Status::GetErrorId().ToUtf8().GetChars()), "DT_ERR_WIN32_GENERAL");
  Status::ClearError();
  // Writes before a successful open go nowhere and do not fail.
  EXPECT_EQ(log.Write("abc", 3), 3);
}

TEST(StackWalk, CapsAtFiftyFrames) {
  StackTrace trace;
  std::function<void(int)> deep = [&](int n) {
    if (n == 0) {
      WalkStack(trace);
      return;
    }
    deep(n - 1);
    g_depth = g_depth + 1;  // keeps the call out of tail position
  };
  deep(80);
  EXPECT_EQ(trace.count, 50u);
  EXPECT_NE(trace.pc[0], 0u);
}

}  // namespace
