// comm-SimpleSocketClient in applications run by the morvane program,
// against socat peers on loopback: a TCP echo, a UDP echo and a TCP server
// that closes after "abc".
#include "AppRun.h"

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "TestWait.h"

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

// Whether something is bound to the loopback port.
bool PortTaken(int port, bool udp) {
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(fd);
  return taken;
}

// Starts socat with the two addresses and waits until it has bound the port.
Child StartSocat(int port, bool udp, const std::string& first, const std::string& second) {
  Child child = Spawn({"/usr/bin/socat", first, second});
  testwait::Until([&] { return PortTaken(port, udp); }, testwait::kEventSeconds, 10);
  return child;
}

void StopSocat(Child& child) {
  kill(child.pid, SIGTERM);
  Finish(child, nullptr, 10);
}

const Lines kConnected = {"SendTextIdle DT_ERR_SOCK_BAD_STATE", "SendBinaryIdle DT_ERR_SOCK_BAD_STATE", "InitiateConnect", "Connected true", "PortWhileConnected DT_ERR_SOCK_BAD_STATE",
                          "ConnectWhileConnected DT_ERR_SOCK_BAD_STATE"};

Lines With(Lines more) {
  Lines all = kConnected;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::string Join(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

TEST(SimpleSocketClientApp, TextSentTwiceComesBackFromAnEchoAsOneMessage) {
  const int port = FreePort(false);
  Child socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:cat");
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=echo"});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join(With({"DataReceived abcd", "Again undefined", "Disconnected false"})));
}

TEST(SimpleSocketClientApp, BinaryKeepsTheLowByteOfEachNumber) {
  const int port = FreePort(false);
  Child socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:cat");
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=binary"});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  // [65, 322, -1] travels as 41 42 FF.
  EXPECT_EQ(Join(r.lines), Join(With({"DataReceived 65,66,255", "Again undefined", "Disconnected false"})));
}

TEST(SimpleSocketClientApp, AServerClosingAfterAbcGivesOneMessageThenNotConnected) {
  const int port = FreePort(false);
  // The peer sends "abc" and its end in one segment: a text and a close apart
  // would make two messages once the quiet time passed between them.
  Child peer = Spawn({"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/bytes_peer.py", "close",
                      std::to_string(port), "abc"});
  ASSERT_TRUE(WaitReady(peer));
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=close"});
  StopSocat(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join(With({"DataReceived abc", "Again undefined", "ConnectedAfterClose false",
                                      "Disconnected false"})));
}

TEST(SimpleSocketClientApp, MessagesLargerThanTheSocketBuffersGoOutWholeAndInOrder) {
  const int port = FreePort(false);
  const int half = 8 << 20;
  // The peer reads nothing for a second, so the sender's socket fills up
  // and would block; then it takes exactly both messages and answers "ab"
  // when they arrived whole, a's before b's.
  Child socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                           "SYSTEM:sleep 1; head -c " + std::to_string(2 * half) + " | tr -s ab");
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=bulk", "half=" + std::to_string(half)});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join(With({"DataReceived ab", "Again undefined", "Disconnected false"})));
}

// A peer that takes nothing (socat hands its bytes to a program that never
// reads them): texts wait to be sent until the bound on queued bytes, and the
// next is refused.
TEST(SimpleSocketClientApp, TextsToAPeerThatDoesNotReadAreRefusedPastTheQueueBound) {
  const int port = FreePort(false);
  Child socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                           "EXEC:sleep 60");
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=queue"});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join(With({"Refused DT_ERR_SOCKET Socket error #10055 (WSAENOBUFS), while attempting to "
                                      "'queue 1048704 bytes to send on a raw socket: N bytes wait for its peer (at "
                                      "most 67108864 a connection)'",
                                      "Disconnected false"})));
}

TEST(SimpleSocketClientApp, UdpMessagesCarryTheirSender) {
  const int port = FreePort(true);
  Child socat = StartSocat(port, true, "UDP-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork", "EXEC:cat");
  AppResult r = RunApp("simple.xml", {"port=" + std::to_string(port), "scenario=udp", "protocol=UDP"});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines),
            Join(With({"DataReceived 127.0.0.1 true 112,105,110,103", "Again undefined", "Disconnected false"})));
}

TEST(SimpleSocketClientApp, AnUnresolvableHostIsAnErrorKeptInLastError) {
  AppResult r = RunApp("simple.xml", {"scenario=lookup"});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_EQ(r.lines.size(), 5u) << r.output;
  r.lines.erase(r.lines.begin(), r.lines.begin() + 2);
  EXPECT_EQ(r.lines[0], "InitiateConnect");
  EXPECT_EQ(r.lines[1].rfind("Error 1100", 0), 0u) << r.lines[1];
  EXPECT_NE(r.lines[1].find("while attempting to 'lookup host address'"), std::string::npos);
  EXPECT_EQ(r.lines[2], "lastError " + r.lines[1].substr(r.lines[1].find("Socket error")));
}

// A client that no script variable holds: made and started by a helper
// function, with a collection right after. Its events must still arrive up
// to the end of its work (the run ends there), or the application waits for
// ever. The framed client talks to the document's own server.
TEST(UnheldClientApp, AClientNoScriptVariableHoldsIsHeardToItsEndThroughACollection) {
  // The HTTP peer reads the request up to its blank line and answers.
  const std::string httpPeer = MakeTempDir() + "/http_peer.sh";
  std::ofstream(httpPeer) << "cr=$(printf '\\r')\n"
                             "while IFS= read -r line; do [ \"$line\" = \"$cr\" ] && break; done\n"
                             "printf 'HTTP/1.0 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nhi'\n";
  struct Case {
    const char* scenario;
    std::string peer;  // socat's second address; empty: no peer
    Lines lines;
  } cases[] = {
      {"simple", "EXEC:cat", {"Connected", "Received hello", "Disconnected"}},
      {"http", "EXEC:/bin/sh " + httpPeer, {"ResponseReceived 200 hi"}},
      {"framed", "", {"Connected", "Received echo:hello", "Disconnected"}},
      // The server is the unheld one here: it must still listen and answer.
      {"server", "", {"ListenStarted", "Connected", "Received echo:hello", "Disconnected"}},
  };
  for (const Case& c : cases) {
    const int port = FreePort(false);
    Child socat;
    if (!c.peer.empty())
      socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", c.peer);
    AppResult r = RunApp("unheld.xml", {"port=" + std::to_string(port), std::string("scenario=") + c.scenario}, 20);
    if (!c.peer.empty())
      StopSocat(socat);
    EXPECT_EQ(r.code, 0) << c.scenario << "\n" << r.output;
    EXPECT_EQ(Join(r.lines), Join(c.lines)) << c.scenario;
  }
}

}  // namespace

// A value that does not convert is refused by the member it was given to,
// which then changes and sends nothing: every number setting of the socket
// and serial objects keeps its value, and a raw send whose element or port
// does not convert puts no byte on the wire (before, the error was thrown
// and the setting was 0 or the bytes went out all the same).
TEST(ScriptArgumentsApp, AValueThatDoesNotConvertChangesNoSettingAndSendsNothing) {
  const int port = FreePort(false);
  Child socat = StartSocat(port, false, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:cat");
  AppResult r = RunApp("arguments.xml", {"port=" + std::to_string(port)});
  StopSocat(socat);
  EXPECT_EQ(r.code, 0) << r.output;
  const std::vector<std::pair<std::string, std::vector<std::string>>> settings = {
      {"SimpleSocketClient", {"port"}},
      {"SocketClient", {"port", "connectRetry", "connectTimeout"}},
      {"SocketServer", {"port"}},
      {"SerialPort", {"baud", "dataBits", "stopBits"}},
  };
  Lines expected;
  for (const auto& [object, names] : settings) {
    for (const std::string& name : names) {
      const std::string setting = object + "." + name;
      expected.push_back(setting + " huge DT_ERR_COERCION_RANGE");
      expected.push_back(setting + " negative DT_ERR_COERCION_RANGE");
      expected.push_back(setting + " object DT_ERR_COERCION_NYI");
      expected.push_back(setting + " 7");
    }
  }
  const Lines sends = {
      "Connect unconvertible port DT_ERR_COERCION_NYI",
      "Connected false 0",
      "Send string DT_ERR_INVALID_ARG",
      "Send null DT_ERR_INVALID_ARG",
      "Send unconvertible element DT_ERR_COERCION_NYI",
      "Send unconvertible port DT_ERR_COERCION_NYI",
      "Send numbers ok",
      // Only the markers and the last send's bytes came back.
      "Received | 0 | 1 | 2 | 3 | 4 C D | e n d",
  };
  expected.insert(expected.end(), sends.begin(), sends.end());
  EXPECT_EQ(Join(r.lines), Join(expected));
}
