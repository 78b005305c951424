// The bar-code scanner over the stand-in of the maker's library (itcscan.c):
// labels the test writes into a FIFO come back as "GotScan", the trigger and
// result codes reach the library, and applications read the handle.
#include "AppRun.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"
#include "ui/DT_UI_Scanner_Win32.h"
#include "values/DT_Var.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "TestWait.h"

#include "Shell.h"
using namespace commtest;

namespace {

// The result copies the characters before the temporary that holds them is destroyed.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Collects "GotScan" on the reader's thread.
class Labels : public EventListener {
public:
  // Runs on the reader's thread while the test's thread may be in Wait, so the lock covers every
  // use of m_texts.
  void OnEvent(EventRecord& record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    Var args = record.GetArgs();
    m_texts.push_back(Utf8(args[u"ScanText"].GetStringW()));
  }
  // Waits for the count (bounded for texts that never come).
  std::vector<std::string> Wait(size_t count) {
    // The lock is held for each look only, not between looks, or the reader could never add the
    // text being waited for.
    testwait::Until(
        [&] {
          std::lock_guard<std::mutex> lock(m_mutex);
          return m_texts.size() >= count;
        },
        testwait::kEventSeconds, 10);
    // Taken again because the reader may still be adding. The result is a copy and may hold fewer
    // texts than asked for when time runs out, or more, so callers check its size.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// A debug stream hook whose context is the string to fill. The length comes in bytes, two to each
// UTF-16 unit: 10 bytes append 5 units.
void CollectDebug(void* out, const char16_t* text, int bytes) {
  static_cast<std::u16string*>(out)->append(text, size_t(bytes) / 2);
}

// Prepares events, a FIFO for labels and a log of the library's calls, all before a scanner
// exists. A test enables the scanner, writes labels with Scan, and in the end compares Calls with
// the exact sequence it expects.
class ScannerLibrary : public testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    dir = MakeTempDir();
    fifo = dir + "/labels";
    log = dir + "/calls.log";
    // The FIFO must exist before the library's open call, which does not create it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("ITCSCAN_FIFO", fifo.c_str(), 1);
    setenv("ITCSCAN_LOG", log.c_str(), 1);
    // A result code left in the environment would make each open fail.
    unsetenv("ITCSCAN_OPEN_RESULT");
    SetDebugStreamHook(&CollectDebug, &debug);
  }
  void TearDown() override {
    // The hook points at the fixture's string, so it goes before that string does.
    SetDebugStreamHook(nullptr, nullptr);
    if (writer >= 0) close(writer);
    unsetenv("ITCSCAN_FIFO");
    unsetenv("ITCSCAN_LOG");
    unsetenv("ITCSCAN_OPEN_RESULT");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)testshell::System(cmd.c_str());
    // Events still queued are delivered while the event system is up, and the error is cleared
    // last so that the next test starts without one.
    DispatchQueuedEvents();
    TermEvents();
    Status::ClearError();
  }
  // Writes one label (length first) for the library to return.
  void Scan(const std::string& bytes) {
    // Opening a FIFO for writing without blocking fails while nobody has it open for reading, so
    // the scanner must be open before the first label. The descriptor is kept for later labels.
    if (writer < 0) writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    uint32_t n = uint32_t(bytes.size());
    uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    ASSERT_EQ(write(writer, head, 4), 4);
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Gives an empty string when no call has been logged yet.
  std::string Calls() {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir, fifo, log;
  std::u16string debug;
  int writer = -1;
};

TEST_F(ScannerLibrary, LabelsArriveAsGotScanUpToTheirFirstZeroByteAndWithinTheBuffer) {
  // The odd capitals show that the maker's name is matched without regard to case.
  Ref<DeviceScanner> scanner = DT_NEW DeviceScanner(u"iNtErMeC");
  Labels labels;
  scanner->AddListener(&labels, u"GotScan", true);
  scanner->Enable(true);
  EXPECT_TRUE(Status::IsOK());
  ASSERT_EQ(scanner->GetState(), DeviceScanner::Reading) << Utf8(String(debug.c_str()));
  const Thread* reader = scanner->GetReader();
  ASSERT_NE(reader, nullptr);
  // Enabling a scanner that is already reading must not start a second thread.
  scanner->Enable(true);
  EXPECT_EQ(scanner->GetReader(), reader);
  // The explicit length keeps the zero byte and the "4" behind it. The literal is split because
  // "\04" would be read as one octal escape.
  Scan(std::string("123\0" "4", 5));
  EXPECT_EQ(labels.Wait(1), std::vector<std::string>({"123"}));
  // Labels of the buffer's size and longer: the text stops at the buffer's end.
  Scan(std::string(2048, 'a'));
  // The library fills the buffer but reports 3000 bytes, so the scanner must cut at the buffer's
  // 2048 instead of trusting the reported length.
  Scan(std::string(3000, 'b'));
  std::vector<std::string> got = labels.Wait(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], std::string(2048, 'a'));
  EXPECT_EQ(got[2], std::string(2048, 'b'));
  // Stopping and starting reading keeps the one reader.
  scanner->Enable(false);
  // Disabling stops the reading but keeps the library's handle, which is why the log below holds a
  // single open.
  EXPECT_EQ(scanner->GetState(), DeviceScanner::Opened);
  scanner->Enable(true);
  EXPECT_EQ(scanner->GetReader(), reader);
  scanner->SoftTrigger(true);
  scanner->SoftTrigger(false);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(scanner->GetHandle(), 42);
  scanner->Close();
  EXPECT_EQ(scanner->GetState(), DeviceScanner::Closed);
  // The read lines carry the reported lengths, so the cut label appears as 3000 and the one with a
  // zero byte as 5. A read that times out is not logged, so waiting adds no lines. "open 1" means
  // that the device name began with 'd'.
  EXPECT_EQ(Calls(), "open 1\nread 5\nread 2048\nread 3000\ntrigger 1\ntrigger 0\nclose 42\n");
  EXPECT_EQ(std::count(debug.begin(), debug.end(), u'\n'), 1) << Utf8(String(debug.c_str()));
  EXPECT_NE(debug.find(u"Starting scan thread..."), std::u16string::npos);
  // The listener is destroyed before the scanner, being declared after it, so it is taken off
  // first.
  scanner->RemoveListener(&labels, u"GotScan");
}

TEST_F(ScannerLibrary, AFailedOpenGoesToTheDebugStreamAndLeavesNoError) {
  setenv("ITCSCAN_OPEN_RESULT", "C14E0000", 1);
  Ref<DeviceScanner> scanner = DT_NEW DeviceScanner(u"Intermec");
  scanner->Enable(true);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(scanner->GetState(), DeviceScanner::Closed);
  EXPECT_NE(debug.find(u"Failed to make scanner ready, There was a general error with the scanner: 'invalid device type'"),
            std::u16string::npos)
      << Utf8(String(debug.c_str()));
  // The handle's open leaves its failure for the caller.
  EXPECT_EQ(scanner->GetHandle(), 0);
  // Enable reports the failure and clears it, while GetHandle tries to open again and lets the
  // error stand.
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_SCAN_GENERAL");
}

TEST(ScannerDrivers, SymbolNeverOpensAndOtherMakersHaveNoDriver) {
  struct Case {
    const char16_t* maker;
    DeviceScanner::Driver driver;
  } cases[] = {{u"SYMBOL", DeviceScanner::Driver::Symbol}, {u"compaq", DeviceScanner::Driver::Symbol},
               {u"Intermec", DeviceScanner::Driver::Intermec}, {u"", DeviceScanner::Driver::None},
               {u"MICROSOFT", DeviceScanner::Driver::None}};
  // Two makers share the Symbol driver; an empty or unknown name gives none.
  for (const Case& c : cases) EXPECT_EQ(DeviceScanner(c.maker).GetDriver(), c.driver) << Utf8(String(c.maker));
  Ref<DeviceScanner> symbol = DT_NEW DeviceScanner(u"Symbol");
  EXPECT_EQ(symbol->GetHandle(), 0);
  EXPECT_EQ(Utf8(Status::GetErrorText()), "Unable to find function 'SCAN_Open' in DLL 'ScnAPI32.dll'");
  // The error left by GetHandle just above is gone after this call, although the open fails again.
  symbol->Enable(true);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(symbol->GetState(), DeviceScanner::Closed);
  // Without a driver the states move and nothing is read.
  Ref<DeviceScanner> none = DT_NEW DeviceScanner(u"");
  none->Enable(true);
  EXPECT_EQ(none->GetState(), DeviceScanner::Reading);
  EXPECT_EQ(none->GetReader(), nullptr);
  EXPECT_EQ(none->GetHandle(), 0);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(Utf8(IntermecResultText(0xC1600004)), "The operation timed out without completing");
  EXPECT_EQ(Utf8(IntermecResultText(0x12345678)), "Unknown");
  Status::ClearError();
}

// Applications read the handle through the global object; the manufacturer
// comes from the application document.
AppResult RunScannerApp(const std::string& maker, bool withLibrary) {
  // Fills the maker into a template, runs it as an application of its own and returns its output
  // and exit code.
  std::ifstream in(std::string(COMM_TEST_DIR) + "/apps/scanner.xml.in");
  std::stringstream s;
  s << in.rdbuf();
  std::string doc = s.str();
  // 14 is the length of the placeholder. Only its first occurrence is replaced, and a template
  // without one makes replace throw.
  doc.replace(doc.find("@MANUFACTURER@"), 14, maker);
  const std::string dir = MakeTempDir();
  // The unnamed stream is closed by the end of the statement, so the program finds the whole
  // document.
  std::ofstream(dir + "/scanner.xml") << doc;
  const char* old = getenv("LD_LIBRARY_PATH");
  // Copied, because the pointer from getenv may not survive a change of the variable.
  const std::string saved = old ? old : "";
  // The dynamic loader reads this variable when a program starts, so it is set before Spawn.
  // Without it the maker's library is not found.
  if (withLibrary) setenv("LD_LIBRARY_PATH", ITCSCAN_DIR, 1);
  else unsetenv("LD_LIBRARY_PATH");
  Child child = Spawn({MORVANE_LOADER, "_file=" + dir + "/scanner.xml"});
  AppResult r = FinishApp(child, 60);
  if (old) setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  std::string cmd = "rm -rf '" + dir + "'";
  (void)testshell::System(cmd.c_str());
  return r;
}

TEST(ScannerApp, TheHandleComesFromTheMakersLibrary) {
  struct Case {
    std::string maker;
    bool library;
    std::string line;
  } cases[] = {
      {"Intermec", true, "Handle 42"},
      {"Symbol", true, "Error DT_ERR_NO_DLL_FUNC Unable to find function 'SCAN_Open' in DLL 'ScnAPI32.dll'"},
      {"Intermec", false,
       "Error DT_ERR_NO_DLL Unable to load DLL 'itcscan.dll' while searching for function 'ITCSCAN_Open'"},
      {"", true, "Handle 0"},
  };
  for (const Case& c : cases) {
    AppResult r = RunScannerApp(c.maker, c.library);
    EXPECT_EQ(r.code, 0) << r.output;
    ASSERT_FALSE(r.lines.empty()) << r.output;
    // Only the last line counts; the application may write others before it. With no maker the
    // handle is 0 and no error is raised, even with the library within reach.
    EXPECT_EQ(r.lines.back(), c.line) << c.maker << " " << r.output;
  }
}

}  // namespace

namespace {

// A form with scanEnabled, run by the morvane program (whose lines end in
// CR LF): labels written into
// the stand-in's FIFO come back to the form's script as "GotScan"; its
// trigger reaches the library; another form taking the activation stops
// reading and giving it back starts it again on the same reader.
class ScannerForm : public ScannerLibrary {
protected:
  // The child inherits the FIFO and log names from SetUp, so the test steers and observes the
  // library inside another process. A test that needs a forced open result sets it before this
  // call.
  void StartForm() {
    const char* old = getenv("LD_LIBRARY_PATH");
    savedPath = old ? old : "";
    // Tells a variable that was unset from one that was empty, so TearDown can restore either.
    hadPath = old != nullptr;
    setenv("LD_LIBRARY_PATH", ITCSCAN_DIR, 1);
    app = Spawn({MORVANE_LOADER, "_file=" + std::string(COMM_TEST_DIR) + "/apps/scanform.xml"});
  }
  void TearDown() override {
    // A run that did not end is stopped.
    if (app.pid > 0 && kill(app.pid, 0) == 0) {
      kill(app.pid, SIGKILL);
      // Collects the killed program before the base removes the folder it was using.
      Finish(app, nullptr, 5);
    }
    if (hadPath) setenv("LD_LIBRARY_PATH", savedPath.c_str(), 1);
    else unsetenv("LD_LIBRARY_PATH");
    ScannerLibrary::TearDown();
  }
  Child app;
  std::string savedPath;
  bool hadPath = false;
};

TEST_F(ScannerForm, LabelsReachTheActiveFormAndItsTriggerReachesTheLibrary) {
  StartForm();
  // Carries the search position from one wait to the next, so that a later "ready" is not
  // satisfied by an earlier one.
  size_t at = 0;
  // Waiting here matters for more than order: Scan can't open the FIFO until the program holds its
  // reading end.
  ASSERT_TRUE(WaitOutput(app, "ready\r\n", &at)) << app.early;
  Scan(std::string("123\0" "4", 5));
  EXPECT_TRUE(WaitOutput(app, "GotScan 123 (3)\r\n", &at)) << app.early << Calls();
  ASSERT_TRUE(WaitOutput(app, "ready\r\n", &at)) << app.early;
  Scan("A-42");
  EXPECT_TRUE(WaitOutput(app, "GotScan A-42 (4)\r\n", &at)) << app.early;
  EXPECT_TRUE(WaitOutput(app, "other open\r\n", &at)) << app.early;
  ASSERT_TRUE(WaitOutput(app, "ready\r\n", &at)) << app.early;
  // Scanning is back on once the scanning form is active again.
  Scan("final-7");
  // The last label is not waited for. The program ends by itself after it, and Finish returns the
  // output in which it is then looked for.
  std::string output;
  EXPECT_EQ(Finish(app, &output, 20), 0) << output;
  EXPECT_NE(output.find("GotScan final-7 (7)\r\n"), std::string::npos) << output;
  EXPECT_NE(output.find("active false\r\nother open\r\n"), std::string::npos) << output;
  // Reported by the form, while the log below shows the library's side: 5, 4 and 7 are the bytes
  // of the three labels, though the first reached the script as 3 characters.
  EXPECT_NE(output.find("scanning true\r\n"), std::string::npos) << output;
  // One open, one reader, the trigger pressed and released, one close.
  EXPECT_EQ(Calls(), "open 1\nread 5\ntrigger 1\ntrigger 0\nread 4\nread 7\nclose 42\n") << output;
  size_t threads = 0;
  for (size_t p = output.find("Starting scan thread..."); p != std::string::npos;
       p = output.find("Starting scan thread...", p + 1))
    ++threads;
  EXPECT_EQ(threads, 1u) << output;
}

TEST_F(ScannerForm, AScannerThatCannotBeMadeReadyIsReportedAndTheFormGoesOn) {
  setenv("ITCSCAN_OPEN_RESULT", "C14E0000", 1);
  StartForm();
  size_t at = 0;
  // The form gets as far as "ready" although its scanner could not be opened.
  ASSERT_TRUE(WaitOutput(app, "ready\r\n", &at)) << app.early;
  // No label can arrive to end this run, so the test ends it and leaves the exit code unchecked.
  kill(app.pid, SIGTERM);
  std::string output;
  Finish(app, &output, 20);
  EXPECT_NE(output.find("Failed to make scanner ready"), std::string::npos) << output;
  EXPECT_NE(output.find("invalid device type"), std::string::npos) << output;
  EXPECT_EQ(output.find("GotScan"), std::string::npos) << output;
  // The failure shows up as debug text only; no error identifier reaches the output.
  EXPECT_EQ(output.find("DT_ERR"), std::string::npos) << output;
}

}  // namespace
