// The folder dialog on a real X server (Xvfb): an application asks for a
// folder, xdotool types a path into the dialog's box and presses Enter, and
// the script receives that path.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ScriptRun.h"
#include "XServer.h"

namespace {

using uitest::XServer;

TEST(FolderDialogX11, ATypedPathReachesTheScript) {
  if (!XServer::Have("Xvfb") || !XServer::Have("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  XServer server;
  ASSERT_TRUE(server.Start());
  std::string root = MakeScratch();
  std::filesystem::create_directories(root + "/picked folder");
  ScriptRun run;
  // The application runs in the background while xdotool answers its dialog.
  std::thread app([&] {
    run = RunScript("var f = browseForFolder(null, 'Choose the data', 'edit', '" + root +
                        "');\ncout.printLine('chosen ' + f);\nshutdown(0);",
                    root, "MORVANE_DISPLAY=x11 DISPLAY='" + server.Name() + "'");
  });
  bool found = XServer::Run({"timeout", "20", "xdotool", "search", "--sync", "--name", "Choose the data"}) == 0;
  EXPECT_TRUE(found);
  if (found) {
    XServer::Run({"xdotool", "sleep", "0.3"});
    XServer::Run({"xdotool", "key", "End", "shift+Home", "BackSpace"});
    XServer::Run({"xdotool", "type", "--delay", "10", root + "/picked folder"});
    XServer::Run({"xdotool", "key", "Return"});
  }
  app.join();
  EXPECT_EQ(run.out, "chosen " + root + "/picked folder\n") << run.err;
  RemoveTree(root);
}

}  // namespace
