// Status records, the unhandled-error prompt and error messages.
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"

#include "platform/kernel/Kernel.h"

#include "spine_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the error and progress records that each thread keeps, the prompt shown for an unhandled
// error, and the building of messages from an identifier and named arguments. The tests set an
// error, then clear, push or pop it and read the record back, some of them with a second thread
// running. A fixture resets the record and the process hooks around each test, because both
// outlive a single test. The last tests follow an error through the macros that record it and
// return.
std::string U8(const String& s) { return s.ToUtf8().GetChars(); }

class SpineStatus : public testing::Test {
protected:
  void SetUp() override {
    Status::ClearError();
    SetAppHostHooks(AppHostHooks{});
  }
  void TearDown() override {
    // The prompt hook reads a global pointer that is null outside its own test, so it must not
    // stay installed.
    plat::SetMessageBoxHook(nullptr, nullptr);
    SetAppHostHooks(AppHostHooks{});
    SetNodeTextLookup(nullptr);
    Status::ClearError();
  }
};

// Clearing changes what IsOK reports but leaves the identifier and the value readable, so a caller
// can still ask what went wrong last.
TEST_F(SpineStatus, SilentClearKeepsIdAndValue) {
  EXPECT_TRUE(Status::IsOK());
  Status::SetError(u"DT_ERR_FILE_OPEN", String(u"cannot open"), 7);
  EXPECT_FALSE(Status::IsOK());
  EXPECT_EQ(Status::GetErrorText(), u"cannot open");
  EXPECT_EQ(U8(Status::GetErrorMessage()), "Message ID: DT_ERR_FILE_OPEN\n\ncannot open");
  Status::ClearError();
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_OPEN");
  EXPECT_EQ(Status::GetErrorValue(), 7);
}

TEST_F(SpineStatus, RecordsArePerThread) {
  Status::SetError(u"DT_ERR_INVALID_ARG", String(u"main"), 1);
  std::thread([] {
    // The new thread starts without an error although the main thread has one pending.
    EXPECT_TRUE(Status::IsOK());
    Status::SetError(u"DT_ERR_COMPRESS", String(u"worker"), 2);
    EXPECT_NE(Status::GetThreadId(), 0u);
    Status::ThreadExit();
  }).join();
  EXPECT_EQ(Status::GetErrorText(), u"main");
}

// A thread that gave its record back and goes on reporting gets a new one:
// nothing of the record it gave back is read again.
TEST_F(SpineStatus, AThreadThatGaveItsRecordBackStartsAFreshOne) {
  std::thread([] {
    Status::SetError(u"DT_ERR_COMPRESS", String(u"first"), 2);
    Status::ThreadExit();
    // The first report after ThreadExit must start from an empty record and not show the "first"
    // error.
    EXPECT_TRUE(Status::IsOK());
    Status::SetError(u"DT_ERR_INVALID_ARG", String(u"second"), 3);
    EXPECT_FALSE(Status::IsOK());
    EXPECT_EQ(Status::GetErrorText(), u"second");
    Status::ClearError();
    EXPECT_TRUE(Status::IsOK());
    EXPECT_EQ(Status::GetErrorValue(), 3);
    Status::ThreadExit();
  }).join();
  EXPECT_TRUE(Status::IsOK());
}

// Collects what the hooks see and holds the answers they give. A test sets `answer` and `exiting`
// before it triggers the prompt.
struct PromptLog {
  std::atomic<int> boxes{0};
  std::atomic<int> exits{0};
  int answer = plat::IdNo;
  bool exiting = false;
  bool otherThreadRan = false;
  std::string text;
};
// The message box hook and both host hooks reach the current log through this pointer, so it must
// be set before any of them can run.
PromptLog* g_prompt = nullptr;

int PromptHook(const char* text, const char* caption, uint32_t flags, void*) {
  g_prompt->boxes++;
  g_prompt->text = text;
  // Another thread's status calls must not wait for the user's answer.
  auto other = std::async(std::launch::async, [] {
    Status::SetError(u"DT_ERR_COMPRESS", String(u"elsewhere"), 1);
    bool ok = !Status::IsOK();
    Status::ThreadExit();
    return ok;
  });
  // Waits at most five seconds, so a blocked thread is noted as a failure. The check for readiness
  // comes first because get() would otherwise wait without a limit.
  g_prompt->otherThreadRan = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready && other.get();
  return g_prompt->answer;
}

// The prompt must not hold the lock of the status records while the user decides. The box hook
// proves it by setting an error from another thread before it answers.
TEST_F(SpineStatus, UnhandledErrorPromptRunsOutsideTheLock) {
  PromptLog log;
  g_prompt = &log;
  plat::SetMessageBoxHook(&PromptHook, nullptr);
  AppHostHooks hooks;
  hooks.isExiting = [] { return g_prompt->exiting; };
  hooks.requestExit = [](int code, bool immediate) {
    EXPECT_EQ(code, 1);
    // Answering yes asks the host for an ordinary exit with code 1, not an immediate one.
    EXPECT_FALSE(immediate);
    g_prompt->exits++;
  };
  SetAppHostHooks(hooks);

  Status::SetError(u"X", String(u"boom"), 1);
  log.answer = plat::IdYes;
  // Passing false makes the clear show a pending error to the user; the call without an argument
  // stays silent.
  Status::ClearError(false);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(log.boxes, 1);
  EXPECT_TRUE(log.otherThreadRan);
  EXPECT_EQ(log.exits, 1);
  EXPECT_NE(log.text.find("Morvane has encountered an unhandled error:\nboom\n"), std::string::npos);

  Status::SetError(u"X", String(u"again"), 1);
  log.answer = plat::IdNo;
  Status::ClearError(false);
  EXPECT_EQ(log.boxes, 2);
  // Answering no clears the error too, but requests no exit, so the count stays at 1.
  EXPECT_EQ(log.exits, 1);

  // Nothing pending, silent, or exiting: no box.
  Status::ClearError(false);
  Status::SetError(u"X", String(u"quiet"), 1);
  Status::ClearError(true);
  log.exiting = true;
  Status::SetError(u"X", String(u"late"), 1);
  Status::ClearError(false);
  // While the host is exiting the error is still cleared; only the box is left out.
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(log.boxes, 2);
  g_prompt = nullptr;
}

// Five errors can be saved, yet deeper pushes still count, so pushes and pops stay paired. The
// sixth push clears the current error without saving e6, and the first pop then restores nothing.
// The next five bring back e5 down to e1.
TEST_F(SpineStatus, SixPushesAndSixPops) {
  for (int i = 1; i <= 6; ++i) {
    Status::SetError(u"ID", String().Format(u"e%d", i), i);
    Status::Push();
    // Push leaves the thread without an error, even when there was no room to save it.
    EXPECT_TRUE(Status::IsOK());
  }
  Status::SetError(u"ID", String(u"current"), 0);
  Status::Pop();  // the sixth push saved nothing
  EXPECT_EQ(Status::GetErrorText(), u"current");
  for (int expected = 5; expected >= 1; --expected) {
    Status::Pop();
    EXPECT_EQ(Status::GetErrorText(), String().Format(u"e%d", expected));
    EXPECT_EQ(Status::GetErrorValue(), expected);
  }
  Status::Pop();  // unmatched: restores nothing
  EXPECT_EQ(Status::GetErrorText(), u"e1");
}

TEST_F(SpineStatus, ProgressStackAndBusyThreads) {
  std::atomic<bool> ready{false}, done{false};
  std::thread worker([&] {
    Status::SetProgress(u"outer", 1, 10);
    Status::BeginProgress();
    Status::SetProgress(u"copying", 5, -1);
    // A null text keeps "copying" and moves only the position, from 5 to 6. The range of -1 leaves
    // the range alone.
    Status::SetProgress(nullptr, 6, -1);
    Status::SetWaiting(false);
    // Set last, so the main thread looks only after all progress is in place. The worker then
    // stays alive until `done`, which keeps its record listed.
    ready = true;
    while (!done) plat::Sleep(1);
    Status::ThreadExit();
  });
  while (!ready) plat::Sleep(1);
  BusyThreadInfo busy[8];
  int n = Status::GetBusyThreads(busy, 8, 0);
  bool found = false;
  for (int i = 0; i < n; ++i) {
    // Other threads may be listed as well, so the worker is found by its text. That text comes
    // from the inner level, not from "outer".
    if (busy[i].text == u"copying") {
      found = true;
      EXPECT_EQ(busy[i].position, 6);
      EXPECT_EQ(busy[i].range, 100);  // untouched range keeps its default
    }
  }
  EXPECT_TRUE(found);
  // The worker is still busy here, but with this last argument it is not listed.
  EXPECT_EQ(Status::GetBusyThreads(busy, 8, 0xFFFFFFF0u), 0);
  done = true;
  worker.join();
}

// Each {name} in the text is replaced by the argument of that name. A missing argument leaves
// nothing between the quotes, as for the autonumber column. An unsigned 0x8000FFFF is written as
// hexadecimal, and a double with six decimals, so 10.0 becomes 10.000000. Identifiers match in any
// case, and an unknown one gives a fixed text.
TEST_F(SpineStatus, FormatErrorMessageFillsNamedArguments) {
  struct Case {
    const char16_t* id;
    std::vector<ErrArg> args;
    const char16_t* expected;
  } cases[] = {
      {u"DT_ERR_NO_DLL", {{u"dll", u"a.dll"}, {u"func", u"F"}},
       u"Unable to load DLL 'a.dll' while searching for function 'F'"},
      {u"DT_ERR_DB_AUTO_INC", {},
       u"Can not manually set the value of autonumber column '', this column value is set by the database engine."},
      {u"DT_ERR_GUID_CREATE_FAIL", {{u"hr", 0x8000FFFFu}}, u"Could not create a new GUID, COM error = 0x8000ffff"},
      {u"DT_ERR_XML_SYNTAX", {{u"line", 3}, {u"col", 9}, {u"byte", 40}, {u"err", u"bad"}},
       u"XML Parser error on line 3, column 9, byte 40: bad"},
      {u"DT_ERR_DB_GENERAL_SQL", {{u"sql", u"SELECT 1"}, {u"err", u"x"}},
       u"General database failure, SQL 'SELECT 1', 'x'"},
      {u"DT_ERR_FILE_TOO_BIG", {{u"file", u"f"}, {u"len", 10.0}, {u"max", 5.0}},
       u"The file 'f' of length 10.000000 bytes is too big.  Must be less than 5.000000 bytes."},
      {u"DT_ERR_SOCKET_GENERAL", {{u"err", u"{err}"}}, u"{err}"},  // re-expansion of a value naming itself stops
      {u"DT_ERR_NOT_IN_THE_LIST", {{u"x", 1}}, u"(error text not found)"},
      {u"dt_err_invalid_arg", {}, u"Invalid argument"},
  };
  for (const Case& c : cases) {
    String got = FormatErrorMessage(c.id, c.args.data(), c.args.size());
    EXPECT_EQ(got, c.expected) << U8(String(c.id)) << ": " << U8(got);
  }
}

TEST_F(SpineStatus, EveryListedErrorHasItsText) {
  const char16_t* ids[] = {u"DT_ERR_APP_NOT_FOUND", u"DT_MSG_CSV_UNEXPECTED_QUOTE", u"DT_ERR_SOCK_BAD_STATE",
                           u"DT_ERR_HAL_NYI", u"DT_ERR_MISSING_TYPE"};
  for (const char16_t* id : ids) EXPECT_NE(FormatErrorMessage(id), u"(error text not found)");
  // The expected text holds a backslash before the quote: the literal's escapes stand for both
  // characters.
  EXPECT_EQ(FormatErrorMessage(u"DT_MSG_CSV_UNEXPECTED_QUOTE", {{u"fld", u"a"}}),
            u"Unexpected '\\\"' character in CSV field: a");
  EXPECT_EQ(FormatErrorMessage(u"DT_ERR_WIN32_GENERAL", {{u"func", u"open"}, {u"err", u"gone"}, {u"errno", 2}}),
            u"Windows error calling function:\nopen\nError: gone(2)\n");
}

TEST_F(SpineStatus, RepositoryLookupComesFirst) {
  SetNodeTextLookup([](const char16_t* type, const char16_t* name, String& text) {
    // Returning false hands the search on to the built-in texts, which is why DT_ERR_INVALID_ARG
    // still resolves below.
    if (CompareText(name, u"APP_ERR_CUSTOM") != 0) return false;
    text = u"Custom {what}";
    return true;
  });
  EXPECT_EQ(FormatErrorMessage(u"APP_ERR_CUSTOM", {{u"what", u"failure"}}), u"Custom failure");
  EXPECT_EQ(FormatErrorMessage(u"DT_ERR_INVALID_ARG"), u"Invalid argument");
  // The raw text comes back with {what} still in place; only FormatErrorMessage fills arguments
  // in.
  EXPECT_EQ(GetNamedNodeText(u"APP_ERR_CUSTOM"), u"Custom {what}");
  EXPECT_EQ(GetNamedNodeText(u"NOPE"), u"");
}

bool OpenSomething(const char16_t* path, bool fail) {
  Status::ClearError();
  // When the condition holds, the macro records the error with its filled-in text and returns the
  // second argument. Otherwise control goes on to the next line.
  DT_FAIL_IF(fail, false, DT_ERR_FILE_OPEN, {u"file", path}, {u"err", u"denied"});
  return true;
}

int FailWithErrno() {
  // Set just before the macro, which stores it in the record beside the message.
  errno = 13;
  // The macro itself returns -1, so no return statement follows.
  DT_FAIL_ERRNO(-1, DT_ERR_FILE_WRITE, {u"file", u"w"}, {u"err", u"denied"});
}

TEST_F(SpineStatus, ErrorMacrosRecordAndReturn) {
  EXPECT_TRUE(OpenSomething(u"a.txt", false));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_FALSE(OpenSomething(u"a.txt", true));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_OPEN");
  EXPECT_EQ(Status::GetErrorText(), u"There was a system error (denied) attempting to open file a.txt");
  EXPECT_EQ(Status::GetErrorValue(), 1);
  EXPECT_EQ(FailWithErrno(), -1);
  EXPECT_EQ(Status::GetErrorErrno(), 13);
}

}  // namespace
