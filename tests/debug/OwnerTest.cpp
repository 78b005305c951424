// A debugger may run code in the application it debugs, so a debugger of
// another local user is refused: over UDP when the socket on the debugger's
// port belongs to that user, over the queue when _debug_pid names that user's
// process. The other user is "nobody", reached through setpriv; the test
// needs the superuser for that (as CI runs it).
#include <gtest/gtest.h>

#include "Child.h"

#include "platform/net/PeerOwner.h"

#include "Shell.h"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::string kNobody[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), std::begin(kNobody), std::end(kNobody));
  return argv;
}

std::vector<std::string> App(const std::string& link) {
  return {MORVANE_LOADER, "_file=" + std::string(DEBUG_TEST_DIR) + "/apps/steps.xml", "_debug_mode=clientwait", link};
}

// Waits (with a generous bound) until the child has written the text.
bool WaitFor(debugtest::Child& child, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (child.output.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    debugtest::Collect(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return child.output.find(text) != std::string::npos;
}

// Each case runs in a network namespace of its own (only its loopback up), so
// that no other program holding the debugger's port disturbs it.
class ForeignDebugger : public testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "a second user is reached through setpriv, which needs the superuser";
    m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(m_home, 0);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_EQ(testshell::System("/usr/sbin/ip link set lo up"), 0);
  }
  void TearDown() override {
    if (m_home >= 0) {
      EXPECT_EQ(setns(m_home, CLONE_NEWNET), 0);
      close(m_home);
    }
  }
  int m_home = -1;
};

TEST_F(ForeignDebugger, OnTheUdpPortIsRefusedAndHearsNothing) {
  debugtest::Child peer = debugtest::Spawn(AsNobody({"/usr/bin/python3", std::string(DEBUG_TEST_DIR) + "/foreign_debugger.py"}));
  ASSERT_GT(peer.pid, 0);
  ASSERT_TRUE(WaitFor(peer, "ready\n")) << peer.output;
  debugtest::Child app = debugtest::Spawn(App("_debug_address=127.0.0.1"));
  ASSERT_GT(app.pid, 0);
  int code = debugtest::Finish(app, 60);
  EXPECT_EQ(code, 1) << app.output;
  EXPECT_NE(app.output.find("The debugger at 127.0.0.1:50000 is refused: its socket belongs to another user"),
            std::string::npos)
      << app.output;
  EXPECT_EQ(app.output.find("top level runs"), std::string::npos) << "the logic ran:\n" << app.output;
  kill(peer.pid, SIGTERM);
  debugtest::Finish(peer, 30);
  EXPECT_EQ(peer.output.find("batch"), std::string::npos) << "the other user's debugger heard:\n" << peer.output;
}

TEST_F(ForeignDebugger, NamedByDebugPidIsRefused) {
  debugtest::Child other = debugtest::Spawn(AsNobody({"/bin/sleep", "60"}));
  ASSERT_GT(other.pid, 0);
  // setpriv becomes the sleeping process once it has changed users.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!plat::net::ProcessBelongsTo(other.pid, 65534) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(plat::net::ProcessBelongsTo(other.pid, 65534));
  debugtest::Child app = debugtest::Spawn(App("_debug_pid=" + std::to_string(other.pid)));
  ASSERT_GT(app.pid, 0);
  int code = debugtest::Finish(app, 60);
  EXPECT_EQ(code, 1) << app.output;
  EXPECT_NE(app.output.find("The debugger process " + std::to_string(other.pid) +
                            " is refused: it does not belong to this user"),
            std::string::npos)
      << app.output;
  EXPECT_EQ(app.output.find("top level runs"), std::string::npos) << "the logic ran:\n" << app.output;
  kill(other.pid, SIGTERM);
  debugtest::Finish(other, 30);
}

// The link's host binds loopback: a debugger on another machine is refused
// unless the setting opens the link.
TEST(DebugLink, ANonLoopbackAddressIsRefusedWithoutTheSetting) {
  debugtest::Child app = debugtest::Spawn(App("_debug_address=192.0.2.1"));
  ASSERT_GT(app.pid, 0);
  EXPECT_EQ(debugtest::Finish(app, 60), 1) << app.output;
  EXPECT_NE(app.output.find("the debugger link takes a loopback address only (MORVANE_DEBUG_REMOTE=1 opens it)"),
            std::string::npos)
      << app.output;
  EXPECT_EQ(app.output.find("top level runs"), std::string::npos) << app.output;
}

// Lines of the kernel's UDP tables: whose socket is bound where.
struct TableLine {
  const char* name;
  const char* line;
  bool ok;
  uint8_t last4[4];  // the IPv4 address (or zeros)
  bool mapped;       // ::ffff:a.b.c.d rather than the wildcard
  uint16_t port;
  uint32_t uid;
};

class UdpTable : public testing::TestWithParam<TableLine> {};

TEST_P(UdpTable, LinesGiveAddressPortAndOwner) {
  const TableLine& c = GetParam();
  uint8_t address[16];
  uint16_t port = 0;
  uint32_t uid = 0;
  ASSERT_EQ(plat::net::ParseUdpTableLine(c.line, address, &port, &uid), c.ok);
  if (!c.ok)
    return;
  EXPECT_EQ(port, c.port);
  EXPECT_EQ(uid, c.uid);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(address[i], 0);
  EXPECT_EQ(address[10], c.mapped ? 0xFF : 0);
  EXPECT_EQ(address[11], c.mapped ? 0xFF : 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(address[12 + i], c.last4[i]);
}

const TableLine kLines[] = {
    {"Loopback", "  412: 0100007F:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000 65534        0 81234 2 0000000000000000 0\n",
     true, {127, 0, 0, 1}, true, 50000, 65534},
    {"Wildcard", "   17: 00000000:0044 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 1234 2 0000000000000000 0\n",
     true, {0, 0, 0, 0}, false, 68, 0},
    {"MappedInTheV6Table",
     "  301: 0000000000000000FFFF00000100007F:C350 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 999 2 0000000000000000 0\n",
     true, {127, 0, 0, 1}, true, 50000, 1000},
    {"V6Wildcard",
     "  302: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 998 2 0000000000000000 0\n",
     true, {0, 0, 0, 0}, false, 8080, 1000},
    {"TheHeader", "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n",
     false, {}, false, 0, 0},
    {"ACutLine", "  412: 0100007F:C350 00000000:0000 07\n", false, {}, false, 0, 0},
    {"AnAddressOfTheWrongLength", "  412: 100007F:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 1 2 0 0\n",
     false, {}, false, 0, 0},
    {"AUidOutOfRange", "  412: 0100007F:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000 99999999999 0 1 2 0 0\n",
     false, {}, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, UdpTable, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<TableLine>& info) { return std::string(info.param.name); });

}  // namespace

// The program holding a UDP port is found through the processes' sockets:
// a port this test binds names this program and process; once closed, none.
TEST(UdpPortHolder, APortThisProcessBindsNamesItAndAClosedOneNoOne) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t port = ntohs(address.sin_port);
  std::ifstream in("/proc/self/comm");
  std::string comm;
  std::getline(in, comm);
  std::string name;
  int pid = 0;
  ASSERT_TRUE(plat::net::UdpPortHolder(INADDR_LOOPBACK, port, &name, &pid));
  EXPECT_EQ(name, comm);
  EXPECT_EQ(pid, getpid());
  close(s);
  EXPECT_FALSE(plat::net::UdpPortHolder(INADDR_LOOPBACK, port, &name, &pid));
}
