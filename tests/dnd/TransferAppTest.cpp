// What scripts see of drag and drop: a document run by the morvane program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Shell.h"

namespace {

// Writes the exit code through the pointer unconditionally, so it must not be null.
std::string RunCommand(const std::string& command, int* code) {
  testshell::ShellResult run = testshell::RunShell(command);
  // Dropping carriage returns lets the expected text use bare newlines.
  std::erase(run.output, '\r');
  *code = run.code;
  return run.output;
}

}  // namespace

TEST(DragDropScripts, TransfersHoldTextFilesAndObjectsAndTheWindowMembersCheckTheirArguments) {
  int code = -1;
  // A hang is killed after 120 seconds and fails the exit code check; stderr joins stdout, so a
  // stray diagnostic breaks the exact comparison below.
  std::string out = RunCommand("MORVANE_DISPLAY=headless timeout -s KILL 120 " MORVANE_LOADER " _file=" DND_DIR
                        "/apps/transfer.xml </dev/null 2>&1",
                        &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out,
            "new false undefined false\n"
            "set true abc 7 seven a+b\n"
            "files /tmp/one,/tmp/two\n"
            "effects 0 1 2 3\n"
            "error true\n");
}
