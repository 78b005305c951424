// Drags between processes and programs on a private X server: two Morvane
// processes (dnd_probe) dragged across with xdotool, and an X program written
// apart from our code (peer.py, python3-xlib) that drops on a Morvane window
// and takes a drop from one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Await.h"
#include "XServer.h"

extern char** environ;

using uitest::XServer;

namespace {

// A child process whose output goes to a file; killed when the object goes.
class Child {
public:
  Child(const std::vector<std::string>& args, const std::string& out) : m_out(out) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  std::string Output() const {
    std::ifstream in(m_out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits until the output holds the text, bounded by time (Await).
  bool WaitFor(const std::string& text) const {
    return uitest::Await([&] { return Output().find(text) != std::string::npos; });
  }
  // The exit code once it ends (waited for as WaitFor does), -1 otherwise.
  int Wait() {
    int code = -1;
    uitest::Await([&] {
      int status = 0;
      if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid)
        return m_pid <= 0;
      m_pid = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    });
    return code;
  }

private:
  pid_t m_pid = -1;
  std::string m_out;
};

int Xdo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

class X11DragDrop : public testing::Test {
protected:
  void SetUp() override {
    if (!XServer::Have("Xvfb") || !XServer::Have("xdotool") || access("/usr/bin/python3", X_OK) != 0)
      GTEST_SKIP() << "Xvfb, xdotool or python3 missing";
    ASSERT_TRUE(m_server.Start());
    setenv("MORVANE_DISPLAY", "x11", 1);
    char tmpl[] = "/tmp/mrv_dnd_XXXXXX";
    m_dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    if (!m_dir.empty())
      std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  std::string Out(const char* name) { return m_dir + "/" + name; }
  std::unique_ptr<Child> Probe(const std::string& mode, const std::string& what, int x, const char* out) {
    auto c = std::make_unique<Child>(std::vector<std::string>{DND_PROBE, mode, what, std::to_string(x), "100"}, Out(out));
    EXPECT_TRUE(c->WaitFor("ready")) << mode;
    return c;
  }
  std::unique_ptr<Child> Peer(const std::vector<std::string>& args, const char* out) {
    std::vector<std::string> all = {"/usr/bin/python3", DND_DIR "/peer.py"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Child>(all, Out(out));
  }
  // Presses on the source form (at 100, 100), drags to the form at 500, 100
  // with the keys pressed, and releases the button: the whole gesture in one
  // xdotool run, as quick as a hand can make it, so the drop must land all
  // the same. The keys stay down until the caller lets them go: a target of
  // another process reads them from the pointer when it answers.
  void DragAcross(const std::string& keys = "") {
    std::string down = keys.empty() ? "" : "keydown " + keys + " ";
    Xdo(down + "mousemove 180 200 mousedown 1 mousemove 300 200 mousemove 560 200 mousemove 580 210 mouseup 1");
  }
  std::string TargetWindow() {
    FILE* p = popen("xdotool search --name '^DndTarget$' 2>/dev/null | head -1", "r");
    char buf[64] = {};
    if (p) {
      (void)!fgets(buf, sizeof buf, p);
      pclose(p);
    }
    return std::string(buf, strcspn(buf, "\n"));
  }
  XServer m_server;
  std::string m_dir;
};

}  // namespace

TEST_F(X11DragDrop, AnObjectRowDraggedToASecondMorvaneProcessArrivesAsTheValueSetInTheFirst) {
  auto target = Probe("target", "object:Row;m", 500, "target");
  auto source = Probe("source", "row", 100, "source");
  DragAcross();
  EXPECT_EQ(source->Wait(), 0);
  EXPECT_EQ(target->Wait(), 0);
  EXPECT_EQ(source->Output(), "ready\ndrag 1\n");
  EXPECT_EQ(target->Output(), "ready\ndrop 1 row=7/seven\n");
}

TEST_F(X11DragDrop, AnObjectRowTargetThatTakesOnlyMovesRefusesTheRowWithCtrlHeld) {
  auto target = Probe("target", "object:Row;m", 500, "target");
  auto source = Probe("source", "row", 100, "source");
  DragAcross("ctrl");
  EXPECT_EQ(source->Wait(), 0);
  Xdo("keyup ctrl");
  EXPECT_EQ(source->Output(), "ready\ndrag 3\n");
  EXPECT_EQ(target->Output(), "ready\n");
}

TEST_F(X11DragDrop, TextDroppedByAnotherProgramArrivesAsTextAndACopy) {
  auto target = Probe("target", "text|files", 500, "target");
  auto peer = Peer({"drop", TargetWindow(), "560", "200", "text", "h\xC3\xA9llo w\xC3\xB6rld"}, "peer");
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_EQ(target->Wait(), 0);
  EXPECT_EQ(peer->Output(), "status 1 XdndActionCopy\nfinished 1 XdndActionCopy\n");
  EXPECT_EQ(target->Output(), "ready\ndrop 0 text=h\xC3\xA9llo w\xC3\xB6rld\n");
}

TEST_F(X11DragDrop, TextFromAnotherProgramIsRefusedWhileShiftAsksForAMove) {
  auto target = Probe("target", "text", 500, "target");
  Xdo("keydown shift");
  auto peer = Peer({"drop", TargetWindow(), "560", "200", "text", "abc"}, "peer");
  EXPECT_EQ(peer->Wait(), 0);
  Xdo("keyup shift");
  EXPECT_EQ(peer->Output(), "status 0 None\n");
  EXPECT_EQ(target->Output(), "ready\n");
}

// Only local file: URIs with valid escapes become paths; the rest is left out.
TEST_F(X11DragDrop, AFileListDroppedByAnotherProgramKeepsOnlyLocalFiles) {
  auto target = Probe("target", "text|files", 500, "target");
  std::string uris =
      "file:///tmp/a%20b.txt\r\n# a comment\r\nhttp://example.com/x\r\nfile://elsewhere/etc/passwd\r\n"
      "file:///tmp/bad%zz\r\nfile:///tmp/nul%00x\r\nfile://localhost/tmp/%C3%A9t%C3%A9\r\n";
  auto peer = Peer({"drop", TargetWindow(), "560", "200", "files", uris}, "peer");
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_EQ(target->Wait(), 0);
  EXPECT_EQ(target->Output(), "ready\ndrop 0 files=/tmp/a b.txt|/tmp/\xC3\xA9t\xC3\xA9\n");
}

TEST_F(X11DragDrop, AnotherProgramReceivesTextDraggedFromMorvane) {
  auto peer = Peer({"target", "500", "100"}, "peer");
  ASSERT_TRUE(peer->WaitFor("ready"));
  auto source = Probe("source", "text", 100, "source");
  DragAcross();
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_EQ(source->Wait(), 0);
  EXPECT_EQ(peer->Output(), "ready\ndropped Gr\xC3\xBC\xC3\x9F" "e from Morvane\n");
  EXPECT_EQ(source->Output(), "ready\ndrag 0\n");
}

// Text sent in INCR chunks is put together whole; text that is not UTF-8 is
// left out, so a drop that offered only it is refused.
TEST_F(X11DragDrop, IncrementalTextArrivesWholeAndTextThatIsNotUtf8IsLeftOut) {
  {
    auto target = Probe("target", "text", 500, "target");
    auto peer = Peer({"drop", TargetWindow(), "560", "200", "text-incr", "300000"}, "peer");
    EXPECT_EQ(peer->Wait(), 0);
    EXPECT_EQ(target->Wait(), 0);
    std::string digits;
    while (digits.size() < 300000)
      digits += "0123456789";
    EXPECT_EQ(target->Output(), "ready\ndrop 0 text=" + digits + "\n");
  }
  auto target = Probe("target", "text", 500, "target2");
  auto peer = Peer({"drop", TargetWindow(), "560", "200", "text-hex", "48c328"}, "peer2");
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_EQ(peer->Output(), "status 1 XdndActionCopy\nfinished 0 None\n");
  EXPECT_EQ(target->Output(), "ready\n");
}
