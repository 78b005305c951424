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

#include "Shell.h"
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
      testshell::EndChild(m_pid, nullptr);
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
  // The exit code once it ends within the bound (Await), -1 otherwise.
  int Wait(double seconds = 30) {
    int code = -1;
    uitest::Await([&] {
      int status = 0;
      if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid)
        return m_pid <= 0;
      m_pid = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }, seconds);
    return code;
  }
  void Kill() {
    if (m_pid > 0)
      kill(m_pid, SIGKILL);
  }

private:
  pid_t m_pid = -1;
  std::string m_out;
};

int Xdo(const std::string& args) { return testshell::System(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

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
      testshell::System(("rm -rf '" + m_dir + "'").c_str());
  }
  std::string Out(const char* name) { return m_dir + "/" + name; }
  // A probe; a target given a hold file is busy (takes no input) until the
  // file exists, and then for holdMs more.
  std::unique_ptr<Child> Probe(const std::string& mode, const std::string& what, int x, const char* out,
                               const std::string& holdFile = "", int holdMs = 0) {
    std::vector<std::string> args{DND_PROBE, mode, what, std::to_string(x), "100"};
    if (!holdFile.empty())
      args.insert(args.end(), {holdFile, std::to_string(holdMs)});
    auto c = std::make_unique<Child>(args, Out(out));
    EXPECT_TRUE(c->WaitFor("ready")) << mode;
    return c;
  }
  std::unique_ptr<Child> Peer(const std::vector<std::string>& args, const char* out) {
    std::vector<std::string> all = {"/usr/bin/python3", DND_DIR "/peer.py"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Child>(all, Out(out));
  }
  // Presses on the source form (at 100, 100), drags to the form at 500, 100
  // with the keys held, releases the button and lets the keys go right away:
  // the whole gesture in one xdotool run, as quick as a hand can make it, so
  // the drop must land all the same, with the keys held at the drop.
  void DragAcross(const std::string& keys = "") {
    std::string down = keys.empty() ? "" : "keydown " + keys + " ";
    std::string up = keys.empty() ? "" : " keyup " + keys;
    Xdo(down + "mousemove 180 200 mousedown 1 mousemove 300 200 mousemove 560 200 mousemove 580 210 mouseup 1" + up);
  }
  // Drags text to a program that shows an XdndAware window and never answers.
  void DragToAMutePeer(std::unique_ptr<Child>* peer, std::unique_ptr<Child>* source) {
    *peer = Peer({"mute", "500", "100"}, "peer");
    EXPECT_TRUE((*peer)->WaitFor("ready"));
    *source = Probe("source", "text", 100, "source");
    DragAcross();
  }
  // Ends a busy target's hold.
  void Release(const std::string& holdFile) { std::fclose(std::fopen(holdFile.c_str(), "w")); }
  std::string TargetWindow() {
    const std::string line = XServer::Output("xdotool search --name '^DndTarget$' 2>/dev/null | head -1");
    return line.substr(0, line.find('\n'));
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
  EXPECT_EQ(source->Output(), "ready\ndrag 3\n");
  EXPECT_EQ(target->Output(), "ready\n");
}

// The keys held at the drop decide, however late a busy target answers: the
// target takes no input until the whole gesture is over and the keys are up.
TEST_F(X11DragDrop, ABusyTargetTakesTheEffectOfTheKeysHeldAtTheDropNotOfTheKeysWhenItAnswers) {
  struct Case {
    const char* keys;
    const char* drag;  // what the source reports
    const char* drop;  // what the target reports after "ready"
  } cases[] = {
      {"", "drag 1\n", "drop 1 row=7/seven\n"},
      {"ctrl", "drag 0\n", "drop 0 row=7/seven\n"},
      {"shift", "drag 1\n", "drop 1 row=7/seven\n"},
      {"ctrl+shift", "drag 3\n", ""},  // a link, which the target does not take
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys ") + c.keys);
    std::string hold = Out(("hold" + std::to_string(n)).c_str());
    std::string targetOut = "target" + std::to_string(n), sourceOut = "source" + std::to_string(n++);
    auto target = Probe("target", "object:Row;mc", 500, targetOut.c_str(), hold);
    auto source = Probe("source", "row", 100, sourceOut.c_str());
    DragAcross(c.keys);
    Release(hold);
    EXPECT_EQ(source->Wait(), 0);
    EXPECT_EQ(source->Output(), std::string("ready\n") + c.drag);
    if (*c.drop)
      EXPECT_EQ(target->Wait(), 0);
    EXPECT_EQ(target->Output(), std::string("ready\n") + c.drop);
  }
}

// A target busy for seconds after the gesture still gets the drop: the source
// waits for its answer as long as it is there and not silent for long.
TEST_F(X11DragDrop, ADropWaitsForATargetThatIsBusyForSeconds) {
  std::string hold = Out("hold");
  auto target = Probe("target", "object:Row;mc", 500, "target", hold, 4000);
  auto source = Probe("source", "row", 100, "source");
  DragAcross("ctrl");
  Release(hold);
  EXPECT_EQ(source->Wait(), 0);
  EXPECT_EQ(target->Wait(), 0);
  EXPECT_EQ(source->Output(), "ready\ndrag 0\n");
  EXPECT_EQ(target->Output(), "ready\ndrop 0 row=7/seven\n");
}

// A target that never answers gets a leave once it has been silent for the
// source's bound (30 s), and the drag reports no drop.
TEST_F(X11DragDrop, ADropOnAProgramThatNeverAnswersEndsWithALeaveAndNoDrop) {
  std::unique_ptr<Child> peer, source;
  DragToAMutePeer(&peer, &source);
  EXPECT_EQ(source->Wait(60), 0);
  EXPECT_EQ(peer->Wait(), 0);
  EXPECT_EQ(source->Output(), "ready\ndrag 3\n");
  EXPECT_EQ(peer->Output(), "ready\nposition\nleave\n");
}

// A target whose program ends while the drop waits for it ends the wait at
// once (well within the bound for a silent one), with no drop.
TEST_F(X11DragDrop, ADropOnAProgramThatEndsMeanwhileReportsNoDrop) {
  std::unique_ptr<Child> peer, source;
  DragToAMutePeer(&peer, &source);
  ASSERT_TRUE(peer->WaitFor("position"));
  peer->Kill();
  EXPECT_EQ(source->Wait(15), 0);
  EXPECT_EQ(source->Output(), "ready\ndrag 3\n");
}

// Also when the program is busy for seconds before it sends the text.
TEST_F(X11DragDrop, TextDroppedByAnotherProgramArrivesAsTextAndACopy) {
  const char* kinds[] = {"text", "text-late"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    std::string targetOut = std::string("target-") + kind, peerOut = std::string("peer-") + kind;
    auto target = Probe("target", "text|files", 500, targetOut.c_str());
    auto peer = Peer({"drop", TargetWindow(), "560", "200", kind, "h\xC3\xA9llo w\xC3\xB6rld"}, peerOut.c_str());
    EXPECT_EQ(peer->Wait(), 0);
    EXPECT_EQ(target->Wait(), 0);
    EXPECT_EQ(peer->Output(), "status 1 XdndActionCopy\nfinished 1 XdndActionCopy\n");
    EXPECT_EQ(target->Output(), "ready\ndrop 0 text=h\xC3\xA9llo w\xC3\xB6rld\n");
  }
}

// The action the other program's position asks for decides (with several
// listed, the target's own preference among them); a key held on the
// keyboard meanwhile is not the target's to read.
TEST_F(X11DragDrop, TextFromAnotherProgramTakesTheActionItsPositionAsksFor) {
  struct Case {
    const char* formats;
    const char* actions;  // asked for, then listed
    const char* held;     // a key held meanwhile
    const char* peer;
    const char* drop;
  } cases[] = {
      {"text", "copy", "shift", "status 1 XdndActionCopy\nfinished 1 XdndActionCopy\n", "drop 0 text=abc\n"},
      {"text", "move", "", "status 0 None\n", ""},
      {"text;mc", "copy", "", "status 1 XdndActionCopy\nfinished 1 XdndActionCopy\n", "drop 0 text=abc\n"},
      {"text;mc", "move", "ctrl", "status 1 XdndActionMove\nfinished 1 XdndActionMove\n", "drop 1 text=abc\n"},
      {"text;mc", "copy,move", "", "status 1 XdndActionMove\nfinished 1 XdndActionMove\n", "drop 1 text=abc\n"},
      {"text;m", "link", "", "status 0 None\n", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formats) + " " + c.actions);
    std::string targetOut = "target" + std::to_string(n), peerOut = "peer" + std::to_string(n++);
    auto target = Probe("target", c.formats, 500, targetOut.c_str());
    if (*c.held)
      Xdo(std::string("keydown ") + c.held);
    auto peer = Peer({"drop", TargetWindow(), "560", "200", "text", "abc", c.actions}, peerOut.c_str());
    EXPECT_EQ(peer->Wait(), 0);
    if (*c.held)
      Xdo(std::string("keyup ") + c.held);
    EXPECT_EQ(peer->Output(), c.peer);
    if (*c.drop)
      EXPECT_EQ(target->Wait(), 0);
    EXPECT_EQ(target->Output(), std::string("ready\n") + c.drop);
  }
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

// The other program is told the keys held at the drop as XDND has it: the
// action asked for, and the list narrowed to it while a key asks for one.
TEST_F(X11DragDrop, AnotherProgramReceivesTextDraggedFromMorvaneWithTheActionTheKeysAskFor) {
  struct Case {
    const char* keys;
    const char* asked;
  } cases[] = {
      {"", "asked XdndActionCopy listed XdndActionCopy XdndActionMove XdndActionLink\n"},
      {"ctrl", "asked XdndActionCopy listed XdndActionCopy\n"},
      {"shift", "asked XdndActionMove listed XdndActionMove\n"},
      {"ctrl+shift", "asked XdndActionLink listed XdndActionLink\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys ") + c.keys);
    std::string peerOut = "peer" + std::to_string(n), sourceOut = "source" + std::to_string(n++);
    auto peer = Peer({"target", "500", "100"}, peerOut.c_str());
    ASSERT_TRUE(peer->WaitFor("ready"));
    auto source = Probe("source", "text", 100, sourceOut.c_str());
    DragAcross(c.keys);
    EXPECT_EQ(peer->Wait(), 0);
    EXPECT_EQ(source->Wait(), 0);
    EXPECT_EQ(peer->Output(), std::string("ready\n") + c.asked + "dropped Gr\xC3\xBC\xC3\x9F" "e from Morvane\n");
    EXPECT_EQ(source->Output(), "ready\ndrag 0\n");
  }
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
