// The standard streams.
#include "core/DT_OutStreams.h"
#include "core/DT_String.h"
#include "spine_memstream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the null, debug, console and log streams through their accessor functions. Standard
// output and standard error are captured around the calls, while a hook or a target stream
// collects what is forwarded. The hook and the target are set on shared streams, so a test removes
// them before its local objects go away.
TEST(SpineOutStreams, NullStreamsSwallowEverything) {
  EXPECT_EQ(NullOutputStream().Write("abc", 3), 3);
  EXPECT_EQ(NullOutputStream().PrintLine(u"abc"), 6);
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(NullInputStream().Read(buf, 4), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(NullSeekStream().Seek(5, SeekFromStart), 0);
  EXPECT_EQ(NullSeekStream().GetSize(), 0);
}

struct HookLog {
  std::u16string text;
  int bytes = 0;
  int calls = 0;
};

void RecordHook(void* userData, const char16_t* text, int bytes) {
  auto* log = static_cast<HookLog*>(userData);
  // The hook is given a size in bytes, and a UTF-16 character takes two, hence the halving.
  log->text.append(text, size_t(bytes / 2));
  log->bytes += bytes;
  log->calls++;
}

TEST(SpineOutStreams, DebugStreamWritesToStandardErrorAndTheHook) {
  HookLog log;
  SetDebugStreamHook(&RecordHook, &log);
  testing::internal::CaptureStderr();
  DebugStream().PrintLine(u"d\u00E9bug");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "d\xC3\xA9" "bug\r\n");
  EXPECT_EQ(log.text, u"d\u00E9bug\r\n");
  // Five letters plus "\r\n" are 7 characters, so 14 bytes.
  EXPECT_EQ(log.bytes, 14);

  SetDebugStreamHook(nullptr, &log);  // removed
  testing::internal::CaptureStderr();
  DebugStream().WriteString(u"x");
  testing::internal::GetCapturedStderr();
  // Both calls came from the PrintLine above; the write after removal added none.
  EXPECT_EQ(log.calls, 2);
}

TEST(SpineOutStreams, ConsoleStreamWritesUtf8ToStandardOutput) {
  testing::internal::CaptureStdout();
  int n = ConsoleStream().WriteString(u"\u20AC5");
  ConsoleStream().PrintLineF(u"%d items", 3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 4);  // twice the characters written
  EXPECT_EQ(out, "\xE2\x82\xAC" "5" "3 items\r\n");
}

TEST(SpineOutStreams, LogStreamForwardsToItsTarget) {
  EXPECT_EQ(LogStream().Write("lost", 4), 4);  // no target: success, no effect
  // The result is twice the four characters of text, without the line ending.
  EXPECT_EQ(LogStream().PrintLine(u"lost"), 8);

  VectorStream target;
  SetLogStreamTarget(&target);
  LogStream().PrintLine(u"one");
  LogStream().Write("2", 1);
  // Detached before the last line, which therefore must not reach the target.
  SetLogStreamTarget(nullptr);
  LogStream().PrintLine(u"three");
  EXPECT_EQ(std::string(target.bytes.begin(), target.bytes.end()), "one\r\n2");
}

}  // namespace
