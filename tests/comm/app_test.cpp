// Applications run by the morvane program talk to a foreign peer (peer.py,
// written from the wire format alone) over loopback: values, files, raw
// frames, bad input, retries, the server side and reliable UDP. Each test
// compares the events the application printed, in order, and the peer's own
// checks.
#include "AppRun.h"
#include "system/DT_Registry.h"
#include "values/DT_Var.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

std::string Join(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

// Finishes the peer and expects every one of its checks to have held.
void ExpectPeerOk(Child& peer) {
  std::string out;
  int code = Finish(peer, &out, 60);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
}

TEST(SocketClientApp, ExchangesValuesAndFilesWithAForeignServer) {
  const int port = FreePort(false);
  const std::string dir = MakeTempDir();
  const std::string file = dir + "/upload.bin";
  {
    std::string bytes = Pattern(10000, 1);
    FILE* f = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  Child peer = StartPeer("tcp-server", port, "full");
  AppResult r = RunApp("client.xml", {"port=" + std::to_string(port), "scenario=full", "retry=20", "file=" + file,
                                      "dir=" + dir});
  ExpectPeerOk(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  const Lines expected = {
      "InitiateConnect",
      "Connected 127.0.0.1 true 5 number object string",
      // "abc" (8 + 14 bytes), then the frame that carries the file, then the file.
      "WriteProgress 22 100",
      "WriteProgress 32 100",
      "WriteProgress 10000 100",
      "FileSent true",
      "DataReceived string fromserver file",
      "Stored true w4",
      "DataReceived string empty file",
      "Stored true w4",
      // A raw frame arrives as a Blob, which scripts read as undefined.
      "DataReceived undefined",
      // Functions from the peer arrive as their text and never run.
      "DataReceived object {f:string:function f() { cout.printLine('PWNED'); },g:number:7}",
      "DataReceived string function () { cout.printLine('PWNED'); }",
      "DataReceived string split",
      "DataReceived string bye",
      "WriteProgress 24 100",
      "Disconnected Remote",
  };
  EXPECT_EQ(Join(r.lines), Join(expected));
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(ReadFile(r.paths[0]), Pattern(10000, 2));
  EXPECT_EQ(ReadFile(r.paths[1]), "");
  EXPECT_EQ(r.paths[0].rfind(dir + "/w4", 0), 0u) << r.paths[0];
}

// The client application against one scenario of the foreign peer each:
// the events it printed, in order, and the peer's own checks.
TEST(SocketClientApp, MeetsEachScenarioOfAForeignPeer) {
  const std::string connected = "Connected 127.0.0.1 true 5 number object string";
  auto transferError = [](const std::string& action) {
    return "TransferError 10022 Socket error #10022 (WSAEINVAL), while attempting to '" + action + "'";
  };
  struct Row {
    const char* name;
    const char* peer;      // the peer's role
    const char* scenario;  // the peer's scenario
    Lines args;            // the application's arguments besides the port
    Lines expected;
    bool fresh = true;     // the application ends with exit code 0 and stores no file
    size_t first = 0;      // only the first lines count (0: all of them)
    std::string peerExtra = {};
  };
  const Row rows[] = {
      // Object keys travel as one byte a character: a key outside Latin-1 is
      // refused at the post with an error naming it (nothing is sent), and a
      // Latin-1 key reaches the Python peer as its Latin-1 bytes.
      {"keys", "tcp-server", "keys", {"scenario=keys", "retry=20"},
       {"InitiateConnect", connected,
        "Refused DT_ERR_SOCK_KEY_CHARS The key 'ключ' cannot be sent: its character U+043A is outside "
        "Latin-1, and keys travel as one byte a character",
        "WriteProgress 42 100", "DataReceived string keys", "WriteProgress 24 100", "Disconnected Remote"}},
      // Objects from a peer behave as plain script objects: they compare, join
      // and convert like any object even when their keys are "toString",
      // "valueOf" or "__proto__", which stay own data; and they go back to the
      // peer as they came.
      {"objects", "tcp-server", "objects", {"scenario=objects", "retry=20"},
       {"InitiateConnect", connected,
        "DataReceived object {toString:string:x,valueOf:number:5,__proto__:string:p,a:object:[object Object]}",
        "Converts false / got [object Object] / [object Object] / [object Object]1 / NaN / toString|valueOf|__proto__|a "
        "/ p / true / true / [object Object] / {\"toString\":\"x\",\"valueOf\":5,\"__proto__\":\"p\",\"a\":{\"b\":1}}",
        "DataReceived object {}",
        "Converts false / got [object Object] / [object Object] / [object Object]1 / NaN /  / [object Object] / true / "
        "false / undefined / {}",
        "DataReceived string bye", "WriteProgress 24 100", "WriteProgress 106 100", "Disconnected Remote"}},
      // The handshake is gathered however the server splits it.
      {"handshake byte by byte", "tcp-server", "split-handshake", {"scenario=split-handshake", "retry=20"},
       {"InitiateConnect", connected, "WriteProgress 22 100", "Disconnected Remote"}},
      // Bad frames end the connection with a transfer error and leave no file.
      {"bad marker", "tcp-server", "bad-marker", {"scenario=bad-marker", "retry=20"},  // marker 0x10001235
       {"InitiateConnect", connected, transferError("validate header"), "Disconnected Local"}},
      {"huge length", "tcp-server", "huge", {"scenario=huge", "retry=20"},  // almost 4 GiB: refused before any allocation
       {"InitiateConnect", connected, transferError("validate header"), "Disconnected Local"}},
      {"empty payload", "tcp-server", "zero", {"scenario=zero", "retry=20"},
       {"InitiateConnect", connected, transferError("validate header"), "Disconnected Local"}},
      {"payload that is no value", "tcp-server", "garbage", {"scenario=garbage", "retry=20"},
       {"InitiateConnect", connected, transferError("unpack value"), "Disconnected Local"}},
      // A frame cut by the server is lost with its partial file.
      {"frame cut", "tcp-server", "cut", {"scenario=cut", "retry=20"},
       {"InitiateConnect", connected, "Disconnected Remote"}},
      // Maintain connects again after the server closes; a connect cycle may
      // begin before the run ends: only the lines up to the second end count.
      {"maintain", "tcp-server", "close", {"scenario=close", "retry=20", "maintain=1"},
       {"InitiateConnect", connected, "Disconnected Remote", "InitiateConnect", connected,
        "DataReceived string again", "WriteProgress 24 100", "Disconnected Remote"},
       true, 8, "maintain"},
      // A listener that never sends the handshake is dropped and retried.
      {"silent listener", "tcp-server", "silent", {"retry=1"},
       {"InitiateConnect", "ConnectRetry 1/1",
        "ConnectError 10061 Socket error #10061 (WSAECONNREFUSED), while attempting to 'connect client socket'"}},
      // Reliable UDP: a packet without the marker is dropped; kind 2 is raw
      // bytes; a garbled value is dropped.
      {"udp", "udp-server", "x", {"scenario=udp"},
       {"ConnectedAtOnce true", "InitiateConnect", "Connected 127.0.0.1", "DataReceived undefined",
        "DataReceived object {f:string:function f() { cout.printLine('PWNED'); }}", "DataReceived string pong",
        "PostAfterDisconnect DT_ERR_SOCK_NO_SOCKET", "Disconnected"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool udp = std::string(row.peer).rfind("udp", 0) == 0;
    const int port = FreePort(udp);
    const std::string dir = MakeTempDir();
    Child peer = StartPeer(row.peer, port, row.scenario, row.peerExtra);
    std::vector<std::string> args = {"port=" + std::to_string(port), "dir=" + dir};
    args.insert(args.end(), row.args.begin(), row.args.end());
    AppResult r = RunApp("client.xml", args);
    ExpectPeerOk(peer);
    if (row.fresh) {
      EXPECT_EQ(r.code, 0) << r.output;
      EXPECT_TRUE(ListDir(dir).empty());
    }
    if (row.first && r.lines.size() > row.first)
      r.lines.resize(row.first);
    EXPECT_EQ(Join(r.lines), Join(row.expected));
  }
}

TEST(SocketClientApp, RetriesAgainstAClosedPortAreCountedThenRefused) {
  struct Case {
    const char* retry;
    Lines expected;
  };
  const std::string refused = "ConnectError 10061 Socket error #10061 (WSAECONNREFUSED), while attempting to "
                              "'connect client socket'";
  const Case cases[] = {
      {"0", {"InitiateConnect", refused}},
      {"2", {"InitiateConnect", "ConnectRetry 1/2", "ConnectRetry 2/2", refused}},
  };
  for (const Case& c : cases) {
    AppResult r = RunApp("client.xml", {"port=" + std::to_string(FreePort(false)), std::string("retry=") + c.retry});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(Join(r.lines), Join(c.expected)) << "retry " << c.retry;
  }
}

TEST(SocketClientApp, EndlessRetriesEndAtTheConnectTimeout) {
  AppResult r = RunApp("client.xml", {"port=" + std::to_string(FreePort(false)), "retry=-1", "timeout=1500"});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_GE(r.lines.size(), 3u) << r.output;
  EXPECT_EQ(r.lines.front(), "InitiateConnect");
  EXPECT_EQ(r.lines[1], "ConnectRetry 1/-1");
  EXPECT_EQ(r.lines.back().rfind("ConnectError 10061 ", 0), 0u) << r.output;
  for (size_t i = 1; i + 1 < r.lines.size(); ++i)
    EXPECT_EQ(r.lines[i], "ConnectRetry " + std::to_string(i) + "/-1");
}

TEST(SocketClientApp, AnUnresolvableHostIsNotRetried) {
  AppResult r = RunApp("client.xml", {"host=no-such-host.invalid", "port=6000", "retry=3"});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_EQ(r.lines.size(), 2u) << r.output;
  EXPECT_EQ(r.lines[0], "InitiateConnect");
  EXPECT_NE(r.lines[1].find("while attempting to 'lookup host address'"), std::string::npos) << r.lines[1];
  EXPECT_EQ(r.lines[1].rfind("ConnectError 1100", 0), 0u) << r.lines[1];
}

TEST(SocketServerApp, EchoesAForeignClientAndEndsItsConnectionOnABadMarker) {
  const int port = FreePort(false);
  const std::string dir = MakeTempDir();
  Child peer = StartPeer("tcp-client", port, "echo");
  // Started twice: the listener runs once.
  AppResult r = RunApp("server.xml", {"port=" + std::to_string(port), "dir=" + dir, "twice=1"});
  ExpectPeerOk(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines),
            Join({"ListenStarted", "Connected 127.0.0.1 true true function", "DataReceived abc 127.0.0.1",
                  "DataReceived file file 127.0.0.1",
                  "TransferError 10022 Socket error #10022 (WSAEINVAL), while attempting to 'validate header'",
                  "Disconnected Local"}));
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(ReadFile(r.paths[0]), Pattern(10000, 4));
  EXPECT_EQ(r.paths[0].rfind(dir + "/w4", 0), 0u) << r.paths[0];
}

TEST(SocketServerApp, ReusesTheEntryOfAConnectionThatEnded) {
  const int port = FreePort(false);
  Child app = StartApp("server.xml", {"port=" + std::to_string(port), "quitAfter=2"});
  Child first = StartPeer("tcp-client", port, "quit");
  ExpectPeerOk(first);
  Child second = StartPeer("tcp-client", port, "quit");
  ExpectPeerOk(second);
  AppResult r = FinishApp(app);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines),
            Join({"ListenStarted", "Connected 127.0.0.1 true true function", "DataReceived quit 127.0.0.1",
                  "Disconnected Remote", "Connected 127.0.0.1 true true function", "DataReceived quit 127.0.0.1",
                  "Disconnected Remote"}));
}

// Progress events carry the same arguments whoever reads them and whenever:
// a handler set after the post it reports, and a server that forwards its
// accepted connection's events. The two ends' lines interleave as their
// threads run, so each end's own order is compared.
TEST(SocketProgressApp, ScriptsSeeEveryArgumentOfEachProgressEvent) {
  AppResult r = RunApp("progress.xml", {"port=" + std::to_string(FreePort(false))});
  EXPECT_EQ(r.code, 0) << r.output;
  Lines client, server;
  for (const std::string& line : r.lines)
    (line.rfind("client ", 0) == 0 ? client : server).push_back(line);
  // "ping" and "pong" travel as 24-byte frames with a 16-byte payload.
  EXPECT_EQ(Join(client), Join({
                              "client WriteProgress 24 0 0 number false true true 127.0.0.1 true 9",
                              "client WriteProgress 24 24 100 number true true true 127.0.0.1 true 9",
                              "client ReadProgress 16 0 0 number false true true 127.0.0.1 true 9",
                              "client ReadProgress 16 16 100 number true true true 127.0.0.1 true 9",
                              "client DataReceived pong",
                          }));
  EXPECT_EQ(Join(server), Join({
                              "server ReadProgress 16 0 0 number false true 6",
                              "server ReadProgress 16 16 100 number true true 6",
                              "server WriteProgress 24 0 0 number false true 6",
                              "server WriteProgress 24 24 100 number true true 6",
                          }));
}

TEST(SocketUdpApp, ServerEchoesAForeignPeerAndStopDisconnectsIt) {
  const int port = FreePort(true);
  Child peer = StartPeer("udp-client", port, "x");
  AppResult r = RunApp("server.xml", {"port=" + std::to_string(port), "protocol=udp"});
  ExpectPeerOk(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"Connected 127.0.0.1 true true function", "DataReceived abc 127.0.0.1",
                                 "DataReceived stop 127.0.0.1", "Disconnected "}));
}

}  // namespace

namespace {

TEST(SocketTrace, LevelOneWritesTheTraceLinesToTheApplicationLog) {
  const std::string dir = MakeTempDir();
  setenv("MORVANE_REGISTRY_MACHINE", (dir + "/machine.reg").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  {
    RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane", true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetValue(u"SocketLoggingLevel", Var::VarFromInt32(1)));
  }
  const int port = FreePort(false);
  AppResult r = RunApp("client.xml", {"port=" + std::to_string(port), "retry=1"});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string log = ReadFile(dir + "/state/morvane/morvane.log");
  const std::string attempt = "SocketInfo : L1 : Connection to 127.0.0.1 did not succeed, state is : Retry ";
  EXPECT_NE(log.find(attempt + "0, WSA Err 10061, requested timeout -1, elapsed time "), std::string::npos) << log;
  // Below level 1 nothing is written.
  {
    RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane", true);
    ASSERT_TRUE(key.SetValue(u"SocketLoggingLevel", Var::VarFromInt32(0)));
  }
  std::remove((dir + "/state/morvane/morvane.log").c_str());
  r = RunApp("client.xml", {"port=" + std::to_string(port), "retry=0"});
  EXPECT_EQ(ReadFile(dir + "/state/morvane/morvane.log").find("SocketInfo"), std::string::npos);
}

}  // namespace

// Only a regular file is posted: a folder, a named pipe and a device are
// refused at the post with the file layer's error, as a missing file is, and
// the connection carries on. Before, a folder was taken, and its read then
// ended the connection with "Socket error #0"; a pipe held the script in the
// post until a writer came; a device went as an empty file.
TEST(SocketClientApp, OnlyARegularFileIsPosted) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  {
    std::FILE* f = std::fopen((dir + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("plain", f);
    std::fclose(f);
  }
  const int port = FreePort(false);
  AppResult r = RunApp("uploads.xml", {"port=" + std::to_string(port), "dir=" + dir}, 60);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"Refused folder DT_ERR_WIN32_GENERAL", "Refused pipe DT_ERR_WIN32_GENERAL",
                                 "Refused device DT_ERR_WIN32_GENERAL", "Refused missing DT_ERR_WIN32_GENERAL",
                                 "Posted plain", "Arrived plain with a file", "Arrived end"}));
}
