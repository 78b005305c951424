// What scripts see of drag and drop: a document run by the morvane program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

std::string RunCommand(const std::string& command, int* code) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  std::erase(out, '\r');
  int status = pclose(pipe);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace

TEST(DragDropScripts, TransfersHoldTextFilesAndObjectsAndTheWindowMembersCheckTheirArguments) {
  int code = -1;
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
