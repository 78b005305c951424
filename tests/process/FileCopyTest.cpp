// sys-FileCopy seen from scripts: copies checked with cmp and stat, events
// printed in the order they arrive.
#include "Harness.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;

namespace {

// Quotes text as a single-quoted script string. Backslashes and quotes are escaped, so
// \Temp\copy.bin becomes '\\Temp\\copy.bin' in the script. Line breaks pass through as they are,
// so the text must hold none.
std::string Js(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'')
      out += '\\';
    out += c;
  }
  return out + "'";
}

class FileCopyTest : public ::testing::Test {
protected:
  void SetUp() override { dir = TempDir(); }

  // Runs steps (a script array of functions, each starting one action); the
  // next step runs after "BatchComplete" or a change to state 2; after the
  // last one the application ends. Events print one line each.
  Result RunSteps(const std::string& steps, const std::vector<std::string>& env = {}) {
    // next moves on before the step is called, so an event raised by that step already finds the
    // following one. holdOnFailure is for steps that expect state 2 and must not have it start the
    // next step or end the application.
    std::string script =
        "var steps = [" + steps + "]; var next = 0;\n"
        "function step() { if (next < steps.length) steps[next++](); else shutdown(0); }\n"
        "function onInit() {\n"
        "  this.fc;\n"
        "  fc.onFileCopyProgress = function(BytesTotal, BytesCurrent, BytesTransferred, Percent, BatchTotal,"
        "    BatchCurrent, BatchPercent, FileNumber, FileTotal, Source, Destination) {"
        "    cout.printLine('progress ' + BytesCurrent + '/' + BytesTotal + ' ' + Percent + '% file ' + FileNumber +"
        "    '/' + FileTotal + ' batch ' + BatchCurrent + '/' + BatchTotal); };\n"
        "  fc.onFileCopyComplete = function() { cout.printLine('complete'); };\n"
        "  fc.onFileCopyAborted = function() { cout.printLine('aborted'); };\n"
        "  fc.onBatchComplete = function() { cout.printLine('batch complete'); step(); };\n"
        "  fc.onFileCopyStateChanged = function(NewState) {\n"
        "    cout.printLine('state ' + NewState + (fc.errorText ? ' ' + fc.errorText : ''));\n"
        "    if (NewState == 2 && !holdOnFailure) step(); };\n"
        "  step();\n"
        "}\nvar holdOnFailure = false;\n";
    std::string xml = AppXml("Copy", "B1000000000000000000000000000001", "runMode=\"console\"",
                             "<sys-FileCopy Name=\"fc\" GUID=\"B1000000000000000000000000000002\"/>\n", script);
    return RunMorvane({"_file=" + WriteFile(dir, "app.xml", xml)}, "", env);
  }

  // Gives the text of a script function, not a call, so it can stand as one entry of RunSteps.
  // flags is script text for the further arguments: with "true" the result is function() {
  // fc.start('a', 'b', true); }.
  std::string Start(const std::string& from, const std::string& to, const std::string& flags = "") {
    return "function() { fc.start(" + Js(from) + ", " + Js(to) + (flags.empty() ? "" : ", " + flags) + "); }";
  }

  // The letters run a, h, o, v, c and repeat after 26 bytes. A block of 32768 bytes is not a
  // multiple of 26 (8 are left over), so a block written one place off differs under cmp.
  std::string MakeFile(const std::string& name, size_t bytes) {
    std::string text;
    for (size_t i = 0; i < bytes; ++i)
      text += char('a' + i * 7 % 26);
    return WriteFile(dir, name, text);
  }

  // cmp also fails when either file is missing, so a copy that was never made counts as different.
  // The paths stand in single quotes for the shell and must hold none themselves.
  static bool SameBytes(const std::string& a, const std::string& b) {
    return testshell::System(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
  }
  // The struct starts zeroed and the result of stat is not reported: a missing file reads as size
  // 0 and time 0. Where that could pass for a real value, check that the file exists as well.
  static struct stat Stat(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }

  std::string dir;
};

TEST_F(FileCopyTest, ACopyKeepsBytesAndTimeToTheNanosecondAndIsSkippedWhenUpToDate) {
  std::string src = MakeFile("src.bin", 100000);
  // UTIME_OMIT leaves the access time alone. The nanoseconds have nonzero digits down to the last
  // place, so a copy that rounded to microseconds or to 100 ns would show.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  utimensat(AT_FDCWD, src.c_str(), times, 0);
  std::string dst = dir + "/out/deeper/dst.bin";
  Result r = RunSteps(Start(src, dst));
  // The folders out and deeper do not exist before the run, so the copy has to make them. Of the
  // four blocks only the first and the end are reported, and 32768 of 100000 is 32.768 percent,
  // cut to 32.
  EXPECT_EQ(r.out,
            "state 1\nprogress 32768/100000 32% file 1/1 batch 32768/100000\n"
            "progress 100000/100000 100% file 1/1 batch 100000/100000\ncomplete\nstate 0\nbatch complete\n")
      << r.err;
  ASSERT_TRUE(SameBytes(src, dst));
  struct stat copied = Stat(dst);
  EXPECT_EQ(copied.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);

  // Up to date: one progress and one complete, and nothing is written.
  r = RunSteps(Start(src, dst));
  EXPECT_EQ(r.out,
            "state 1\nprogress 100000/100000 100% file 1/1 batch 100000/100000\ncomplete\nstate 0\nbatch complete\n");
  // The change time moves with any write and cannot be set back as the modification time can, so
  // an equal value shows that the second run left the copy untouched.
  EXPECT_EQ(Stat(dst).st_ctim.tv_nsec, copied.st_ctim.tv_nsec);
  EXPECT_EQ(Stat(dst).st_ctim.tv_sec, copied.st_ctim.tv_sec);

  // Forced, it is copied again.
  r = RunSteps(Start(src, dst, "true"));
  // Two progress lines mean a real copy of this size, as in the first run; a skipped one gives a
  // single line.
  EXPECT_EQ(Count(r.out, "progress "), 2u) << r.out;
  EXPECT_TRUE(SameBytes(src, dst));
}

TEST_F(FileCopyTest, ABatchOfThreeRunsAsOne) {
  // The sizes make the batch sums easy to tell apart: 10, then 10 + 20 = 30, then 60. The first
  // line must already say 1/3 and 10/60, which needs all three jobs to be known before copying
  // begins. The second endBatch has no partner and must change nothing.
  std::string a = MakeFile("a", 10), b = MakeFile("b", 20), c = MakeFile("c", 30);
  Result r = RunSteps("function() { fc.beginBatch(); fc.start(" + Js(a) + ", " + Js(dir + "/x/a") + "); fc.start(" +
                      Js(b) + ", " + Js(dir + "/x/b") + "); fc.start(" + Js(c) + ", " + Js(dir + "/x/c") +
                      "); fc.endBatch(); fc.endBatch(); }");
  EXPECT_EQ(r.out,
            "state 1\nprogress 10/10 100% file 1/3 batch 10/60\ncomplete\nprogress 20/20 100% file 2/3 batch 30/60\n"
            "complete\nprogress 30/30 100% file 3/3 batch 60/60\ncomplete\nstate 0\nbatch complete\n")
      << r.err;
  EXPECT_TRUE(SameBytes(a, dir + "/x/a") && SameBytes(b, dir + "/x/b") && SameBytes(c, dir + "/x/c"));
}

TEST_F(FileCopyTest, AnUnmatchedEndBatchStartsNothingAndLaterBatchesStillRun) {
  std::string a = MakeFile("a", 10);
  // Start gives a function expression, so it is wrapped in parentheses and called here, in the
  // same step as the two unmatched ends.
  Result r = RunSteps("function() { fc.endBatch(); fc.endBatch(); (" + Start(a, dir + "/b") + ")(); }");
  EXPECT_EQ(r.out, "state 1\nprogress 10/10 100% file 1/1 batch 10/10\ncomplete\nstate 0\nbatch complete\n");
}

TEST_F(FileCopyTest, StartDuringABatchAbortsItAndRunsOnlyTheNewJob) {
  std::string big = dir + "/big";
  // 512 << 20 is 536870912 bytes, made by extending an empty file, so the source takes almost no
  // disk space. The size keeps the first copy busy when the second start arrives. Without
  // holdOnFailure its state 2 would call step, find no step left and shut down before the small
  // job reports.
  ASSERT_EQ(truncate(WriteFile(dir, "big", "").c_str(), 512 << 20), 0);
  std::string small = MakeFile("small", 5);
  // The aborted copy may have made progress; its errorText is gone by the
  // time its events arrive, since the new batch has begun.
  Result r = RunSteps("function() { holdOnFailure = true; fc.start(" + Js(big) + ", " + Js(dir + "/bigcopy") +
                      "); fc.start(" + Js(small) + ", " + Js(dir + "/smallcopy") + "); }");
  std::string out = r.out;
  // Whether the first block is reported before the abort depends on timing, so that one line is
  // cut out, line end included. Any further progress of the big file stays in and fails the
  // comparison.
  size_t partial = out.find("progress 32768/536870912");
  if (partial != std::string::npos)
    out.erase(partial, out.find('\n', partial) + 1 - partial);
  EXPECT_EQ(out,
            "state 1\nstate 2\naborted\nstate 0\nstate 1\n"
            "progress 5/5 100% file 1/1 batch 5/5\ncomplete\nstate 0\nbatch complete\n")
      << r.err;
  EXPECT_TRUE(SameBytes(small, dir + "/smallcopy"));
}

TEST_F(FileCopyTest, StopAbortsAndLeavesNoErrorText) {
  // The progress handler is removed in the script because the number of reports before the stop
  // varies. The closing step() finds no further step and asks for the shutdown, yet the waiting
  // events must still be printed.
  ASSERT_EQ(truncate(WriteFile(dir, "big", "").c_str(), 512 << 20), 0);
  Result r = RunSteps("function() { holdOnFailure = true; fc.onFileCopyProgress = null; fc.start(" + Js(dir + "/big") + ", " +
                      Js(dir + "/bigcopy") + "); fc.stop(); cout.printLine('error [' + fc.errorText + ']'); step(); }");
  // The events are delivered after the script's own call returns.
  EXPECT_EQ(r.out, "error []\nstate 1\nstate 2\naborted\nstate 0\n") << r.err;
}

TEST_F(FileCopyTest, AMissingSourceEndsTheBatchWithTheFailingStep) {
  std::string missing = dir + "/missing.bin";
  // holdOnFailure stays false here, so state 2 itself calls step, which ends the application; no
  // batch complete is needed for that.
  Result r = RunSteps(Start(missing, dir + "/x"));
  EXPECT_NE(r.out.find("state 2 Windows error calling function:\nCreateFile(" + missing +
                       ")\nError: No such file or directory(2)\n while 'trying to open " + missing + "'\n"),
            std::string::npos)
      << r.out;
}

TEST_F(FileCopyTest, AnEmptyFileGivesAnEmptyCopy) {
  std::string empty = WriteFile(dir, "empty", "");
  Result r = RunSteps(Start(empty, dir + "/copy"));
  // With no bytes to move there is neither a progress nor a complete event, only the two state
  // changes and the end of the batch.
  EXPECT_EQ(r.out, "state 1\nstate 0\nbatch complete\n") << r.err;
  EXPECT_EQ(Stat(dir + "/copy").st_size, 0);
  // Needed beside the size check, since Stat gives size 0 for a missing file too.
  EXPECT_EQ(access((dir + "/copy").c_str(), F_OK), 0);
}

TEST_F(FileCopyTest, SizesAbove4GiBAreReportedWhole) {
  // The ll matters, as 5 << 30 does not fit an int. The size is 5368709127; cut to 32 bits it
  // would print as 1073741831. The script stops at the first report, so the whole file need not be
  // copied.
  ASSERT_EQ(truncate(WriteFile(dir, "huge", "").c_str(), (5ll << 30) + 7), 0);
  Result r = RunSteps("function() { holdOnFailure = true; fc.onFileCopyProgress = function(BytesTotal) {"
                      " cout.printLine('total ' + BytesTotal); fc.stop(); step(); };"
                      " fc.start(" + Js(dir + "/huge") + ", " + Js(dir + "/hugecopy") + "); }");
  EXPECT_NE(r.out.find("total 5368709127\n"), std::string::npos) << r.out << r.err;
}

TEST_F(FileCopyTest, CopiesReachTheDeviceAndComeBack) {
  std::string device = TempDir();
  std::string src = MakeFile("src", 70000);
  // The fourth argument of start puts the destination on the device, the fifth the source. The
  // second step reads what the first wrote, so it relies on steps waiting for the batch before
  // them. 70000 bytes take two full blocks of 32768 and a part.
  Result r = RunSteps(Start(src, "\\Temp\\copy.bin", "false, true") + ", " +
                          Start("\\Temp\\copy.bin", dir + "/back", "false, false, true"),
                      {"MORVANE_DEVICE_ROOT=" + device});
  EXPECT_EQ(Count(r.out, "batch complete"), 2u) << r.out << r.err;
  EXPECT_TRUE(SameBytes(src, device + "/Temp/copy.bin"));
  EXPECT_TRUE(SameBytes(src, dir + "/back"));
  struct stat a = Stat(src), b = Stat(device + "/Temp/copy.bin");
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  // The device keeps times in steps of 100 ns, so the last two digits are dropped on both sides:
  // 123456789 would compare as 1234567.
  EXPECT_EQ(a.st_mtim.tv_nsec / 100, b.st_mtim.tv_nsec / 100);
  // The device copy is up to date at the device's precision.
  r = RunSteps(Start(src, "\\Temp\\copy.bin", "false, true"), {"MORVANE_DEVICE_ROOT=" + device});
  EXPECT_EQ(Count(r.out, "progress "), 1u) << r.out;
}

TEST_F(FileCopyTest, DevicePathsStayInsideTheDevice) {
  std::string device = TempDir();
  std::string src = MakeFile("src", 10);
  Result r = RunSteps(Start(src, "\\..\\..\\escaped.bin", "false, true"), {"MORVANE_DEVICE_ROOT=" + device});
  EXPECT_EQ(access((device + "/escaped.bin").c_str(), F_OK), 0) << r.out << r.err;
  // The device folder lies two levels below the root, so joining the path without holding it at
  // the device's top would have put the file exactly here.
  EXPECT_NE(access("/escaped.bin", F_OK), 0);
}

TEST_F(FileCopyTest, ABatchWaitsForALateDevice) {
  // Only the parent folder is made now; the device itself stays absent until the test creates it.
  std::string device = TempDir() + "/late";
  std::string src = MakeFile("src", 10);
  std::string script_dir = dir;
  std::string steps = Start(src, "\\copy.bin", "false, true");
  // RunSteps blocks until the program ends, so this test has its own script for a background run.
  // It prints only the first tick, as their number depends on timing, and ends with code 1 on a
  // failure.
  std::string script =
      "var seen = 0;\nfunction onInit() { this.fc;\n"
      "  fc.onRAPIProgress = function(Percent) { if (seen++ == 0) cout.printLine('waiting'); };\n"
      "  fc.onRAPIConnected = function() { cout.printLine('connected'); };\n"
      "  fc.onBatchComplete = function() { cout.printLine('batch complete'); shutdown(0); };\n"
      "  fc.onFileCopyStateChanged = function(NewState) { if (NewState == 2) { cout.printLine(fc.errorText); shutdown(1); } };\n"
      "  (" + steps + ")();\n}\n";
  std::string xml = AppXml("Late", "B2000000000000000000000000000001", "runMode=\"console\"",
                           "<sys-FileCopy Name=\"fc\" GUID=\"B2000000000000000000000000000002\"/>\n", script);
  Background app({"_file=" + WriteFile(dir, "app.xml", xml)}, {"MORVANE_DEVICE_ROOT=" + device});
  // The device may appear only after the first tick. Made earlier, it could be found at once and
  // "waiting" would never be printed.
  ASSERT_TRUE(app.WaitForOutput("waiting")) << app.Out() << app.Err();
  ASSERT_EQ(mkdir(device.c_str(), 0700), 0);
  Result r = app.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "waiting\nconnected\nbatch complete\n") << r.err;
  EXPECT_TRUE(SameBytes(src, device + "/copy.bin"));
}

}  // namespace
