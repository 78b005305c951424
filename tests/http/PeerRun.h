// Runs an application of tests/http/apps against a Python peer of this
// folder started for the run, and expects the peer to have ended clean.
#pragma once

#include "AppRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

namespace commtest {

// peer: the script and its arguments after the port; the port goes to both
// as their first argument ("port=" for the application).
inline AppResult RunAgainstPeer(const std::string& peer, const std::vector<std::string>& peerArgs,
                                const std::string& document, std::vector<std::string> appArgs, int* portOut = nullptr) {
  const int port = FreePort(false);
  std::vector<std::string> argv{"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/" + peer, std::to_string(port)};
  argv.insert(argv.end(), peerArgs.begin(), peerArgs.end());
  Child server = Spawn(argv);
  EXPECT_TRUE(WaitReady(server));
  appArgs.insert(appArgs.begin(), "port=" + std::to_string(port));
  AppResult r = RunApp(document, appArgs);
  kill(server.pid, SIGTERM);
  std::string output;
  Finish(server, &output, 10);
  // The peer's own checks all held.
  EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
  EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
  if (portOut)
    *portOut = port;
  return r;
}

}  // namespace commtest
