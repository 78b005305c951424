// The TCP client against a plain socket in this process: frames that arrive
// together in one segment, or cut between header and payload, are each
// delivered whole and in order, and every frame's progress events come
// before its data; a post goes out as one frame after its first progress
// event is queued, and the two progress events of each post keep their order.
#include "comm/DT_Sock_Client.h"
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "system/DT_Event.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Socket.h"

#include "AppRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace net = plat::net;

namespace {

// Notes every event of the client on the main thread, as "Name" or, for
// values, "Data=<value>", for progress "Name(current/total)".
struct Journal : EventListener {
  // Detaching here, in the derived destructor, means seen and the other members still exist while
  // it runs; they are destroyed only after this body ends.
  ~Journal() override { DetachAll(); }
  std::vector<std::string> seen;
  int values = 0;
  bool connected = false;
  // The strings kept in seen are what the tests compare, while values and connected are the
  // conditions they pump events for. Both are set only here, so a wait ends only after the event
  // has been noted.
  void OnEvent(EventRecord& r) override {
    const std::string name = (const char*)r.GetName().ToUtf8().GetChars();
    const Var& a = r.GetArgs();
    if (name == "DataReceived") {
      const Var& data = const_cast<Var&>(a)[u"Data"];
      // A Blob is noted by its size alone, so 100000 bytes become "blob:100000" and the contents
      // are not compared.
      std::string text = data.GetType() == VarTypeBlob ? "blob:" + std::to_string(data.GetBlob()->GetUsedSize())
                                                       : (const char*)data.GetStringW().ToUtf8().GetChars();
      seen.push_back("Data=" + text);
      ++values;
    } else if (name == "ReadProgress") {
      // The read event spells its keys CurrentRead and TotalSize, the write event currentWritten
      // and totalSize.
      seen.push_back(name + "(" + std::to_string(a.GetElementInt32(u"CurrentRead", -1)) + "/" +
                     std::to_string(a.GetElementInt32(u"TotalSize", -1)) + ")");
    } else if (name == "WriteProgress") {
      seen.push_back(name + "(" + std::to_string(a.GetElementInt32(u"currentWritten", -1)) + "/" +
                     std::to_string(a.GetElementInt32(u"totalSize", -1)) + ")");
    } else {
      // Once set, the flag stays set, even if a later event such as a disconnect follows.
      connected = connected || name == "Connected";
      seen.push_back(name);
    }
  }
};


// Builds the expected or sent bytes with the client's own serializer. The body comes with
// kFrameRoom bytes in front of the payload, so the header is written in place and its length
// leaves that room out.
std::vector<uint8_t> Frame(const Var& value) {
  Ref<Buffer> body = sockwire::SerializeForFrame(value);
  const uint32_t n = uint32_t(body->GetUsedSize() - sockwire::kFrameRoom);
  sockwire::EncodeFrameHeader(sockwire::kKindValue, n, body->GetData());
  return std::vector<uint8_t>(body->GetData(), body->GetData() + body->GetUsedSize());
}

// A send may take only part of the bytes, so the loop goes on from where it stopped and waits up
// to a second at a time for room. It has no overall limit: the other end must keep reading.
void SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    long n = net::Send(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0)
      sent += size_t(n);
    else
      net::WaitSocket(fd, false, true, -1, -1, 1000);
  }
}

// Returns early when the other end closes, and gives up after 10 seconds, so missing bytes show as
// a short result instead of a hang. It never reads past count.
std::vector<uint8_t> ReceiveSome(int fd, size_t count) {
  std::vector<uint8_t> got;
  uint8_t buf[4096];
  const uint32_t start = plat::TickCount();
  while (got.size() < count && plat::TickElapsed(start, plat::TickCount()) < 10000) {
    long n = net::Receive(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n > 0)
      got.insert(got.end(), buf, buf + n);
    else if (n == 0)
      break;
    else
      net::WaitSocket(fd, true, false, -1, -1, 100);
  }
  return got;
}

class SocketClientFrames : public testing::Test {
protected:
  // A failed assertion leaves this method at once, which is why TearDown tests peer and client
  // before using them.
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    ASSERT_TRUE(SocketsStartup());
    int listener = net::OpenTcp();
    net::SetReuseAddress(listener);
    net::Address at;
    at.ip = 0x7F000001;
    ASSERT_TRUE(net::Bind(listener, at));
    ASSERT_TRUE(net::Listen(listener));
    // Reads back the port the listener got, which the client then connects to.
    net::LocalAddress(listener, &at);
    client = DT_NEW SocketClient();
    client->AddListener(&journal, u"", false);
    client->SetAddress(u"127.0.0.1");
    client->SetPort(at.port);
    client->Connect();
    ASSERT_EQ(net::WaitSocket(listener, true, false, -1, -1, 10000), net::Ready::Yes);
    peer = net::Accept(listener, nullptr);
    net::Close(listener);
    ASSERT_GE(peer, 0);
    // The test plays the server's part of the handshake by hand; the wait below holds each test
    // back until the client reports Connected.
    net::Send(peer, sockwire::kHandshake, sockwire::kHandshakeSize);
    ASSERT_TRUE(commtest::PumpEventsUntil([&] { return journal.connected; }));
    // Drops the connection events, so a test's journal starts with its own frames.
    journal.seen.clear();
  }
  void TearDown() override {
    if (peer >= 0)
      net::Close(peer);
    if (client)
      client->Disconnect(WAIT_FOREVER);
    client = nullptr;
    // Events still queued are delivered while the journal exists and before the event system ends.
    DispatchQueuedEvents();
    SocketsCleanup(false);
    TermEvents();
  }
  Journal journal;
  Ref<SocketClient> client;
  int peer = -1;
};

TEST_F(SocketClientFrames, FramesArrivingTogetherOrInPiecesAreEachDelivered) {
  // Three frames in one send.
  std::vector<uint8_t> three;
  for (const char16_t* text : {u"one", u"two", u"three"}) {
    std::vector<uint8_t> f = Frame(Var::VarFromWChars(text));
    three.insert(three.end(), f.begin(), f.end());
  }
  SendAll(peer, three);
  ASSERT_TRUE(commtest::PumpEventsUntil([&] { return journal.values == 3; }));
  // A header alone, its payload later.
  std::vector<uint8_t> four = Frame(Var::VarFromWChars(u"four"));
  // The first 8 bytes are the header; the pause gives the client time to read it with no payload
  // behind it.
  SendAll(peer, std::vector<uint8_t>(four.begin(), four.begin() + 8));
  plat::Sleep(50);
  SendAll(peer, std::vector<uint8_t>(four.begin() + 8, four.end()));
  ASSERT_TRUE(commtest::PumpEventsUntil([&] { return journal.values == 4; }));
  // A large Blob whose last bytes share a send with the next small frame.
  Ref<Buffer> bytes = DT_NEW Buffer(100000);
  bytes->SetUsedSize(100000);
  std::memset(bytes->GetData(), 0x5A, 100000);
  Var blob;
  blob.SetBlob(bytes.Get());
  std::vector<uint8_t> big = Frame(blob), five = Frame(Var::VarFromWChars(u"five"));
  SendAll(peer, std::vector<uint8_t>(big.begin(), big.end() - 100));
  std::vector<uint8_t> tail(big.end() - 100, big.end());
  tail.insert(tail.end(), five.begin(), five.end());
  SendAll(peer, tail);
  ASSERT_TRUE(commtest::PumpEventsUntil([&] { return journal.values == 6; }));

  // Each value's progress starts at 0 and ends complete before its data.
  std::vector<std::string> values;
  std::string last;
  // The last variable holds the event just before. For "ReadProgress(0/16)" the two pieces cut out
  // are "0" and "16", which differ, so data following it would fail.
  for (const std::string& e : journal.seen) {
    if (e.rfind("Data=", 0) == 0) {
      values.push_back(e.substr(5));
      const size_t slash = last.find('/');
      ASSERT_NE(slash, std::string::npos) << "no progress before " << e;
      EXPECT_EQ(last.substr(last.find('(') + 1, slash - last.find('(') - 1), last.substr(slash + 1, last.size() - slash - 2))
          << "the last progress before " << e << " is not complete";
    }
    last = e;
  }
  EXPECT_EQ(values, (std::vector<std::string>{"one", "two", "three", "four", "blob:100000", "five"}));
  // Read progress counts the payload without its 8 header bytes.
  const size_t firstPayload = Frame(Var::VarFromWChars(u"one")).size() - 8;
  EXPECT_EQ(journal.seen.front(), "ReadProgress(0/" + std::to_string(firstPayload) + ")");
}

TEST_F(SocketClientFrames, EachPostIsOneFrameWithItsProgressInOrder) {
  ASSERT_TRUE(client->PostVar(Var::VarFromWChars(u"abc"), String()));
  ASSERT_TRUE(client->PostVar(Var::VarFromInt32(7), String()));
  const std::vector<uint8_t> a = Frame(Var::VarFromWChars(u"abc")), b = Frame(Var::VarFromInt32(7));
  std::vector<uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(ReceiveSome(peer, expected.size()), expected);
  ASSERT_TRUE(commtest::PumpEventsUntil([&] { return journal.seen.size() >= 4; }));
  // Write progress counts the whole frame, header included, unlike read progress.
  const std::string at = std::to_string(a.size()), bt = std::to_string(b.size());
  EXPECT_EQ(journal.seen, (std::vector<std::string>{"WriteProgress(0/" + at + ")", "WriteProgress(" + at + "/" + at + ")",
                                                    "WriteProgress(0/" + bt + ")", "WriteProgress(" + bt + "/" + bt + ")"}));
}

}  // namespace
