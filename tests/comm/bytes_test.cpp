// Bytes on the wire, in applications run by the morvane program against a
// raw Python peer (bytes_peer.py) or the document's own server: zero bytes
// in text and numbers, UDP datagrams from two senders, and what lies past
// the bounds of a message or a posted value.
#include "AppRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

// Starts the peer in the role with its arguments (ports first) and waits
// until it listens.
Child StartBytesPeer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/bytes_peer.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child peer = Spawn(argv);
  EXPECT_TRUE(WaitReady(peer));
  return peer;
}

void StopPeer(Child& peer) {
  kill(peer.pid, SIGTERM);
  std::string output;
  Finish(peer, &output, 10);
  EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
  EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
}

TEST(BytesApp, ZeroBytesTravelBothWaysInTextAndInNumbers) {
  const int port = FreePort(false);
  Child peer = StartBytesPeer({"echo", std::to_string(port)});
  AppResult r = RunApp("bytes.xml", {"scenario=nul", "port=" + std::to_string(port)});
  StopPeer(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  // U+0100 keeps its low byte, which is zero too.
  EXPECT_EQ(JoinLines(r.lines), JoinLines({"Text 97,0,98,0,99", "Binary 69,0,70"}));
}

// A framed value keeps its text whole: zero units inside strings, at any
// depth, arrive with the rest; the other values beside them arrive as posted.
TEST(FramedValuesApp, ArriveAsPostedZeroUnitsIncluded) {
  const Lines cases = {
      "string a%00b -> string a%00b",
      "string %00 -> string %00",
      "string %00%u20AC%00 -> string %00%u20AC%00",
      "[string x%00y,{k=string %00z}] -> [string x%00y,{k=string %00z}]",
      "string  -> string ",
      "string %u20AC%uD83D%uDE00 -> string %u20AC%uD83D%uDE00",
      "number -1 -> number -1",
      "number 9007199254740992 -> number 9007199254740992",
      "number 0.1 -> number 0.1",
      "boolean true -> boolean true",
      "null -> null",
      "[number 1,[number 2,string x],[]] -> [number 1,[number 2,string x],[]]",
      "date 2020-02-29T01:02:03.000Z -> date 2020-02-29T01:02:03.000Z",
  };
  AppResult r = RunApp("values.xml", {"port=" + std::to_string(FreePort(false))});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines(cases));
}

// A megabyte fetched with receiveBinary: every number in place (its speed is
// measured by bench/rawbytes.cpp).
TEST(BytesApp, AMegabyteComesBackAsNumbers) {
  const int port = FreePort(false);
  Child peer = StartBytesPeer({"echo", std::to_string(port)});
  AppResult r = RunApp("bytes.xml", {"scenario=big", "port=" + std::to_string(port)});
  StopPeer(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines({"Binary 1048576 true"}));
}

TEST(BytesApp, EachUdpDatagramIsAMessageWithItsSender) {
  const int port = FreePort(true), port2 = FreePort(true);
  ASSERT_NE(port, port2);
  Child peer = StartBytesPeer({"udp", std::to_string(port), std::to_string(port2)});
  AppResult r = RunApp("bytes.xml", {"scenario=udp", "port=" + std::to_string(port), "port2=" + std::to_string(port2)});
  StopPeer(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines({"Datagram first 127.0.0.1 111,110,101", "Datagram second 127.0.0.1 116,119,111",
                                           "Datagram first 127.0.0.1 97,0,98"}));
}

TEST(BytesApp, AMessagePastTheBoundOfAFrameEndsTheConnectionWithAnError) {
  const int port = FreePort(false);
  // The peer sends without pause until the connection ends. Should the
  // machine stall it long enough to end a message early, that message is
  // taken (the application prints nothing for it) and the next one counts.
  Child peer = StartBytesPeer({"flood", std::to_string(port)});
  AppResult r = RunApp("bytes.xml", {"scenario=flood", "port=" + std::to_string(port)});
  StopPeer(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string text = "Socket error #10040 (WSAEMSGSIZE), while attempting to 'receive a message larger than "
                           "67108864 bytes'";
  EXPECT_EQ(JoinLines(r.lines), JoinLines({"Error 10040 " + text, "lastError " + text, "Connected false"}));
}

TEST(BoundsApp, APostPastTheBoundIsRefusedBeforeSendingAndTheQueueKept) {
  struct Case {
    const char* protocol;
    int chars;  // UTF-16 on the wire: two bytes each
    const char* refusal;
  } cases[] = {
      // Past 64 MiB, the bound of a TCP frame.
      {"TCP", 34000000, "post a value of 68000008 bytes (at most 67108864)"},
      // Past 32 MiB, the bound of a reliable-UDP packet.
      {"UDP", 17000000, "post a value of 34000008 bytes over UDP (at most 33554428)"},
  };
  for (const Case& c : cases) {
    const int port = FreePort(std::string(c.protocol) == "UDP");
    AppResult r = RunApp("bounds.xml", {"port=" + std::to_string(port), std::string("protocol=") + c.protocol,
                                        "chars=" + std::to_string(c.chars)});
    EXPECT_EQ(r.code, 0) << c.protocol << "\n" << r.output;
    EXPECT_EQ(JoinLines(r.lines),
              JoinLines({std::string("Refused DT_ERR_SOCKET Socket error #10040 (WSAEMSGSIZE), while attempting to '") +
                             c.refusal + "'",
                         "Received before", "Received after"}))
        << c.protocol;
  }
}

// A client whose peer takes nothing for a while (the server is in the same
// application, whose main thread is busy posting) has its posts refused once
// what waits to be sent passes the bound of a connection; every value taken
// before the refusal arrives afterwards.
TEST(BoundsApp, PostsToAPeerThatTakesNothingAreRefusedPastTheQueueBound) {
  struct Case {
    const char* protocol;
    const char* refusal;
  } cases[] = {
      {"TCP", "queue 1048736 bytes to send on a framed connection"},
      {"UDP", "queue 524428 bytes to send on a UDP connection"},
  };
  for (const Case& c : cases) {
    const int port = FreePort(std::string(c.protocol) == "UDP");
    AppResult r = RunApp("bounds.xml", {"port=" + std::to_string(port), std::string("protocol=") + c.protocol,
                                        "scenario=queue", "chars=262144"});
    EXPECT_EQ(r.code, 0) << c.protocol << "\n" << r.output;
    EXPECT_EQ(JoinLines(r.lines),
              JoinLines({std::string("Refused DT_ERR_SOCKET Socket error #10055 (WSAENOBUFS), while attempting to '") +
                             c.refusal + ": N bytes wait for its peer (at most 67108864 a connection)'",
                         "Received every value taken"}))
        << c.protocol;
  }
}

}  // namespace
