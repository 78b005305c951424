// A framed server under hostile and heavy clients (load_peer.py against the
// application limits.xml, run by the morvane program under the descriptor
// limit its shell sets): clients past the descriptor or connection limit are
// refused and the listener lives on, a stalled frame ends at the idle bound,
// unfinished frames share a bounded room, and a flood is slowed by the
// delivery backlog, so that memory stays bounded and nothing is lost.
#include "AppRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

// Starts limits.xml on the port under `ulimit -n nofile`, with the variables.
Child StartLimitedApp(int port, int nofile, const std::string& variables) {
  const std::string script = "ulimit -n " + std::to_string(nofile) + " && exec env " + variables + " \"$0\" \"$@\"";
  return Spawn({"/bin/sh", "-c", script, MORVANE_LOADER,
                "_file=" + std::string(COMM_TEST_DIR) + "/apps/limits.xml", "port=" + std::to_string(port)});
}

Child StartLoadPeer(const std::string& scenario, int port, int pid) {
  return Spawn({"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/load_peer.py", scenario, std::to_string(port),
                std::to_string(pid)});
}

// Runs the scenario against the application and answers the application's
// lines; the peer's checks must all hold.
Lines RunScenario(const std::string& scenario, int nofile, const std::string& variables, int seconds) {
  const int port = FreePort(false);
  Child app = StartLimitedApp(port, nofile, variables);
  Child peer = StartLoadPeer(scenario, port, app.pid);
  std::string out;
  const int code = Finish(peer, &out, seconds);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  AppResult r = FinishApp(app, 30);
  EXPECT_EQ(r.code, 0) << r.output;
  return r.lines;
}

// 100 idle connections under `ulimit -n 256`: past the connection limit the
// descriptor limit leaves room for, or past the descriptors themselves when
// the limit is set higher, clients are refused at once, with one
// "ConnectError" for the burst; when one connection closes, a new client gets
// its handshake and is served.
TEST(SocketServerLimits, IdleConnectionsPastTheDescriptorLimitAreRefusedAndTheListenerLives) {
  struct Case {
    const char* variables;
    const char* action;
  };
  const Case cases[] = {
      {"MORVANE_SOCKET_MAX_CONNECTIONS=", "admit client connection"},
      {"MORVANE_SOCKET_MAX_CONNECTIONS=1000", "start client connection"},
  };
  for (const Case& c : cases) {
    Lines lines = RunScenario("descriptors", 256, c.variables, 120);
    const std::string refused =
        std::string("ConnectError 10024 Socket error #10024 (WSAEMFILE), while attempting to '") + c.action + "'";
    EXPECT_EQ(JoinLines(lines), JoinLines({refused, "quit"})) << c.variables;
  }
}

// A frame left unfinished ends its connection once its peer has been silent
// for the idle bound (8 s here). Unfinished frames share 20 MiB here: while
// the stalled frame (16 MiB of buffer) and a second one hold it, a new client
// is refused and the second frame waits; it completes once the first is gone.
TEST(SocketServerLimits, AStalledFrameEndsAtTheIdleBoundAndUnfinishedFramesShareABoundedRoom) {
  Lines lines = RunScenario("stall", 1024,
                            "MORVANE_SOCKET_FRAME_IDLE_MS=8000 MORVANE_SOCKET_UNFINISHED_BYTES=20971520", 180);
  EXPECT_EQ(JoinLines(lines),
            JoinLines({"ConnectError 10055 Socket error #10055 (WSAENOBUFS), while attempting to 'admit client "
                       "connection'",
                       "TransferError 10060 Socket error #10060 (WSAETIMEDOUT), while attempting to 'wait for the "
                       "rest of a frame'",
                       "Disconnected Local", "DataReceived 4194304", "quit"}));
}

// Two frames that each wait for room the other holds (20 MiB in all here):
// the one that has waited twice the idle time (4 s here) ends its connection
// and the other completes. A frame longer than the whole room is refused at once.
TEST(SocketServerLimits, FramesWaitingForEachOthersRoomDoNotWaitForEver) {
  Lines lines = RunScenario("starve", 1024,
                            "MORVANE_SOCKET_FRAME_IDLE_MS=4000 MORVANE_SOCKET_UNFINISHED_BYTES=20971520", 120);
  EXPECT_EQ(JoinLines(lines),
            JoinLines({"TransferError 10055 Socket error #10055 (WSAENOBUFS), while attempting to 'reserve room for a "
                       "frame'",
                       "Disconnected Local", "DataReceived 8388608",
                       "TransferError 10022 Socket error #10022 (WSAEINVAL), while attempting to 'validate header'",
                       "Disconnected Local", "quit"}));
}

// 500 loopback clients each send 100 values and get every reply once; then
// one client floods numbers for 10 s: the server's resident memory stays
// under 192 MiB and grows by less than 64 MiB during the flood (load_peer.py
// samples it), a new client is served meanwhile, and every number arrives once
// and in order. Under the address sanitizer, which keeps freed memory aside
// (up to 256 MiB) and starts near 1 GiB, only the growth is bounded, by 384 MiB.
TEST(SocketServerLoad, FiveHundredClientsAreAllAnsweredAndAFloodStaysBounded) {
#if defined(__SANITIZE_ADDRESS__)
  setenv("LOAD_RSS_BOUND_KIB", "100000000", 1);
  setenv("LOAD_RSS_GROWTH_KIB", "393216", 1);
#else
  setenv("LOAD_RSS_BOUND_KIB", "196608", 1);
  setenv("LOAD_RSS_GROWTH_KIB", "65536", 1);
#endif
  Lines lines = RunScenario("load", 4096, "MORVANE_SOCKET_MAX_CONNECTIONS=", 180);
  EXPECT_EQ(JoinLines(lines), JoinLines({"quit"}));
}

// A client sends 30-character strings and never reads the echoes: the
// server's reader holds off while its send queue is full and the client still
// takes bytes, then its posts are refused at the bound on queued bytes (set
// low in the second case, where the client goes on until the server says it
// refused an answer);
// its resident memory grows by less than 160 MiB (load_peer.py samples it), a
// new client is served meanwhile, and once the client has gone the memory is
// given back (within 32 MiB of where it was). Under the address sanitizer,
// which keeps freed memory aside, the bounds are wider.
TEST(SocketServerLoad, APeerThatNeverReadsIsSlowedAndRefusedAndItsMemoryGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  setenv("UNREAD_RSS_GROWTH_KIB", "524288", 1);
  setenv("UNREAD_RSS_BACK_KIB", "524288", 1);
#endif
  struct Case {
    const char* variables;
    const char* seconds;  // of sending at least
    const char* refusal;  // null: the default bounds may or may not be reached in the time
  };
  const Case cases[] = {
      {"MORVANE_SOCKET_MAX_CONNECTIONS=", "10", nullptr},
      {"MORVANE_SOCKET_CONNECTION_QUEUE_BYTES=6291456", "5",
       "Refused DT_ERR_SOCKET Socket error #10055 (WSAENOBUFS), while attempting to 'queue 204 bytes to send on a "
       "framed connection: N bytes wait for its peer (at most 6291456 a connection)'"},
  };
  for (const Case& c : cases) {
    setenv("UNREAD_SECONDS", c.seconds, 1);
    setenv("UNREAD_UNTIL_REFUSED", c.refusal ? "1" : "0", 1);
    Lines lines = RunScenario("unread", 1024, c.variables, 180);
    // The flooding connection ends by the client's close, seen by a send or
    // a receive; the refusal and the end are what is fixed.
    Lines kept;
    for (const std::string& line : lines)
      if (line.rfind("TransferError 10054", 0) != 0 && line != "Disconnected Local" &&
          (c.refusal || line.rfind("Refused", 0) != 0))
        kept.push_back(line);
    Lines expected = {"quit"};
    if (c.refusal)
      expected.insert(expected.begin(), c.refusal);
    EXPECT_EQ(JoinLines(kept), JoinLines(expected)) << c.variables << "\n" << JoinLines(lines);
  }
}

// A reliable-UDP peer sends 128 MiB in 64 KiB texts to an application whose
// main thread is busy for 1.5 s, at its server and at its client: past the
// delivery backlog the application's host takes no more of the peer's
// packets, so its resident memory grows by less than 48 MiB (load_peer.py
// samples it; the whole flood would take well over 128 MiB), and every text
// arrives once the main thread takes them. The busy time stays well below
// the 5 s after which the peer's library gives up a packet that is not
// acknowledged: on a loaded machine its resends after the hold come late.
TEST(SocketServerLoad, AUdpFloodAtABusyApplicationStaysWithinTheDeliveryBacklog) {
#if defined(__SANITIZE_ADDRESS__)
  setenv("UDPFLOOD_RSS_GROWTH_KIB", "393216", 1);
#endif
  for (const char* role : {"server", "client"}) {
    const int port = FreePort(true);
    const std::vector<std::string> args = {"port=" + std::to_string(port), "busy=1500", std::string("role=") + role};
    // As a server the peer listens at once; the application's client tries
    // again until it does.
    Child app = StartApp("udpflood.xml", args);
    Child peer = StartLoadPeer(std::string(role) == "server" ? "udpflood" : "udpflood-server", port, app.pid);
    std::string out;
    EXPECT_EQ(Finish(peer, &out, 180), 0) << role << "\n" << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << role << "\n" << out;
    AppResult r = FinishApp(app, 30);
    EXPECT_EQ(r.code, 0) << role << "\n" << r.output;
    EXPECT_EQ(JoinLines(r.lines), JoinLines({"quit"})) << role;
    std::printf("%s: %s", role, out.c_str());
  }
}

// A reliable-UDP peer sends 4,800 small texts at once to an application that
// takes about 170 a second: past the delivery backlog the host holds the
// peer, yet lets its packets in often enough that the peer's library, which
// gives up a packet left unacknowledged for about 5 s, never ends the
// connection, and every text arrives.
TEST(SocketServerLoad, AUdpPeerOfASlowButSteadyReaderKeepsItsConnection) {
  const int port = FreePort(true);
  Child app = StartApp("udpflood.xml", {"port=" + std::to_string(port), "busy=0", "each=6", "role=server"});
  Child peer = StartLoadPeer("udpsteady", port, app.pid);
  std::string out;
  EXPECT_EQ(Finish(peer, &out, 300), 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  AppResult r = FinishApp(app, 30);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines({"quit"}));
}

}  // namespace
