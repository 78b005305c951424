// The studio walked at random as a user walks it, on a private X server: a
// copy of the controls example opened, then moves, clicks, double clicks,
// drags, right clicks, the wheel and the keys (navigation, Tab, Escape,
// Return, Delete, letters, F-keys, the menu accelerators) over the main
// window and whatever menus and dialogs it opens, from a fixed seed so that
// a failure repeats. After every batch the studio must still answer another
// program's request for its clipboard within a bound (a crash or a hang
// fails at once); now and then a click on the project tree and Ctrl+C must
// still reach it. A walk that closes the studio itself (File, Exit) is
// allowed: the studio must have ended well, and starts again; a studio the
// walk minimised is brought back by a second start, as a user without a task
// bar does, and runs of the document it started are ended before each copy.
// At the end
// the studio is closed with No to the save question, and the document is
// either as it was or a well-formed application document the studio opens
// again. WALK_SEED and WALK_EVENTS choose another walk by hand.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "StudioSession.h"
#include "WalkSteps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace {

using studiotest::ReadAll;
using uitest::XServer;

std::string N(int n) { return std::to_string(n); }

// Keys of the walk: navigation and editing keys, letters, F-keys and the
// menu accelerators. Alt+F4 is left out (it asks to close the studio: the
// walk closes it at the end).
const char* const kKeys[] = {
    "Up",     "Down",   "Left",     "Right",  "Tab",    "shift+Tab", "Home",      "End",       "Prior",
    "Next",   "Return", "Escape",   "Escape", "Delete", "BackSpace", "space",     "a",         "q",
    "x",      "7",      "F1",       "F2",     "F3",     "F5",        "shift+F5",  "F8",        "F9",
    "F10",    "shift+F10", "ctrl+F3", "alt+f", "alt+e", "alt+i",     "alt+v",     "alt+Left",  "alt+Right",
    "ctrl+z", "ctrl+y", "ctrl+x",   "ctrl+c", "ctrl+v", "ctrl+s",    "ctrl+f",    "ctrl+o",    "alt+BackSpace"};

class StudioWalk : public studiotest::UserSession {
protected:
  StudioWalk() : UserSession("studiowalk") {}
  void SetUp() override {
    StartX();
    if (IsSkipped())
      return;
    for (const char* file : {"controls.xml", "controls_description.txt", "logo.bmp"})
      std::filesystem::copy_file(std::string(MORVANE_ROOT_DIR "/examples/controls/") + file, root + "/" + file);
    document = root + "/controls.xml";
    original = ReadAll(document);
  }
  void TearDown() override {
    if (m_peer)
      XCloseDisplay(m_peer);
    m_peer = nullptr;
    EndRuns();
    UserSession::TearDown();
  }

  // Starts the studio on the document; true once its main window shows.
  bool Start() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    return studio.pid > 0 && !VisibleWindowId("^Morvane Studio - Controls").empty();
  }

  // Applications the studio started (runs of the document) are ended by
  // their process ids, children first.
  void EndRuns() {
    if (studio.pid <= 0)
      return;
    for (pid_t child : Children(studio.pid)) {
      for (pid_t grandchild : Children(child))
        kill(grandchild, SIGTERM);
      kill(child, SIGTERM);
    }
  }
  static std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
      return found;
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = pid_t(std::atol(entry->d_name));
      if (pid <= 0)
        continue;
      const std::string stat = ReadAll("/proc/" + std::string(entry->d_name) + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos)
        continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
        found.push_back(pid);
    }
    closedir(proc);
    return found;
  }

  // Closes what is open over the main window, selects the application's row
  // of the project tree and copies it: the studio takes the clipboard back
  // from the test's own connection, which took it first, and answers for
  // it. A run of the document the walk started holds the studio in its
  // debug session (and may have taken the clipboard): after a first try,
  // runs are ended as a user closes them, and the default button answers a
  // question. A project panel the walk hid is shown again by its toolbar
  // button; an application the walk closed is opened again as a user opens
  // a file from elsewhere (a second studio hands it to the running one).
  // False when the copy never came.
  bool TakeClipboard() {
    if (!Peer())
      return false;
    const Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False);
    XSetSelectionOwner(m_peer, clipboard, m_peerWindow, CurrentTime);
    XSync(m_peer, False);
    for (int round = 0; round < 4; ++round) {
      // A question box (Yes or No) takes no Escape: its default button
      // answers it.
      if (round > 0) {
        EndRuns();
        Xdo({"key", "Return"});
      }
      Xdo({"key", "Escape", "key", "Escape", "key", "Escape"});
      Rect row = ApplicationRow();
      // The walk may have hidden the project panel (its toolbar button, the
      // View menu): a user shows it again the same way.
      if (row.Empty() && Line("frmMain", "tvDoc").Empty() && ShowProjectPanel())
        row = ApplicationRow();
      if (row.Empty()) {
        OpenAgain();
        continue;
      }
      Xdo({"mousemove", N(row.x + std::min(60, row.width / 2)), N(row.y + row.height / 2)});
      Xdo({"click", "1"});
      Xdo({"key", "ctrl+c"});
      if (uitest::Await([&] { return Owned() && m_owner != m_peerWindow && Answers(); }, 30))
        return true;
    }
    KeepScreen("walk-no-copy");
    const ::Window owner = XGetSelectionOwner(m_peer, clipboard);
    std::fprintf(stderr, "the copy did not come: the clipboard's owner is %s\n",
                 owner == None ? "none" : owner == m_peerWindow ? "still the test" : "another window");
    Stacks();
    return false;
  }
  // The application's row of the project tree once it shows and holds still;
  // empty when it does not show. (The row's name bears a star while the
  // application has changes.)
  Rect ApplicationRow() {
    const Rect row = Placed("frmMain", "tvDoc[Controls]", 5);
    return row.Empty() ? Placed("frmMain", "tvDoc[Controls*]", 5) : row;
  }
  // Clicks the toolbar's project panel button; true once the tree shows.
  bool ShowProjectPanel() {
    const Rect button = Placed("frmMain", "\"Displays the project panel.\"", 5);
    if (button.Empty())
      return false;
    Xdo({"mousemove", N(button.x + button.width / 2), N(button.y + button.height / 2)});
    Xdo({"click", "1"});
    return uitest::Await([&] { return !Line("frmMain", "tvDoc").Empty(); }, 30);
  }
  // Starts the studio on the document as a user does from elsewhere: the
  // running studio comes to the front and opens it (or shows it, open).
  void OpenAgain() {
    debugtest::Child opener = debugtest::Spawn({MORVANE_STUDIO, document});
    debugtest::Finish(opener, 60);
    VisibleWindowIdWithin("^Morvane Studio", 30);
  }
  // The window that owns the clipboard now, taken as the one that answers
  // for the studio; false when none does.
  bool Owned() {
    if (!Peer())
      return false;
    m_owner = XGetSelectionOwner(m_peer, XInternAtom(m_peer, "CLIPBOARD", False));
    return m_owner != None;
  }
  // Whether the clipboard has left the studio's window since: another
  // window took it (a run of the document, copying), or it has none (that
  // run has ended since). The process lives (the walk checks first): the
  // studio must copy again.
  bool Taken() {
    return Peer() && XGetSelectionOwner(m_peer, XInternAtom(m_peer, "CLIPBOARD", False)) != m_owner;
  }
  // The studio's output so far (its commands and message boxes), for a
  // failure's report.
  std::string Said() {
    if (studio.pid > 0)
      debugtest::Collect(studio);
    return studio.output.size() > 4000 ? "..." + studio.output.substr(studio.output.size() - 4000) : studio.output;
  }
  ::Display* Peer() {
    if (!m_peer) {
      m_peer = XOpenDisplay(x.Name().c_str());
      if (m_peer)
        m_peerWindow = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 0, 0, 1, 1, 0, 0, 0);
    }
    return m_peer;
  }
  // Asks for the clipboard's targets as another program does: true once
  // the window that took it answers within a minute. A studio gone leaves
  // the clipboard without an owner (the server answers "none"); a studio
  // that hangs never answers. The bound is the probe's own.
  bool Answers() {
    if (!Peer() || m_owner == None)
      return false;
    const Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False), targets = XInternAtom(m_peer, "TARGETS", False);
    const Atom property = XInternAtom(m_peer, "WALK_ANSWER", False);
    if (XGetSelectionOwner(m_peer, clipboard) != m_owner)
      return false;
    XConvertSelection(m_peer, clipboard, targets, property, m_peerWindow, CurrentTime);
    XFlush(m_peer);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    XEvent ev;
    while (!XCheckTypedWindowEvent(m_peer, m_peerWindow, SelectionNotify, &ev)) {
      if (std::chrono::steady_clock::now() >= end)
        return false;
      pollfd p{ConnectionNumber(m_peer), POLLIN, 0};
      poll(&p, 1, 100);
    }
    if (ev.xselection.property == None)
      return false;
    XDeleteProperty(m_peer, m_peerWindow, property);
    return true;
  }

  // The stacks of a studio that lives on (what its loops wait in), for a
  // failure's report.
  void Stacks() {
    if (studio.pid > 0 && kill(studio.pid, 0) == 0 && XServer::Have("gdb"))
      std::fprintf(stderr, "%s\n",
                   XServer::Output("timeout 120 gdb -batch -p " + N(studio.pid) +
                                   " -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread)'")
                       .c_str());
  }

  // The studio has ended by itself (the walk chose Exit and answered the
  // save question): it must have ended well. True when it had.
  bool EndedWell(std::string* how) {
    int status = 0;
    if (waitpid(studio.pid, &status, WNOHANG) != studio.pid)
      return false;
    debugtest::Collect(studio);
    *how = WIFEXITED(status) ? "exit " + N(WEXITSTATUS(status)) : "signal " + N(WTERMSIG(status));
    studio.pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Closes the studio as a user does: Escape over what is open, the main
  // window's close request, No to the save question (*asked tells whether
  // that question came). True once it ended with code 0.
  bool Close(bool* asked = nullptr) {
    if (asked)
      *asked = false;
    for (int round = 0; round < 6 && studio.pid > 0; ++round) {
      Xdo({"key", "Escape", "key", "Escape", "key", "Escape"});
      const std::string main = uitest::WindowNamed("^Morvane Studio");
      if (!main.empty())
        Xdo({"windowfocus", "--sync", main, "key", "--clearmodifiers", "alt+F4"});
      const std::string box = VisibleWindowIdWithin("^Save Multiple Files$", 20);
      if (!box.empty()) {
        if (asked)
          *asked = true;
        const Rect no = Placed("frmSaveMultiple", "btnNo", 20);
        if (!no.Empty()) {
          Xdo({"mousemove", N(no.x + no.width / 2), N(no.y + no.height / 2)});
          Xdo({"click", "1"});
        }
      }
      int status = 0;
      if (uitest::Await([&] { return waitpid(studio.pid, &status, WNOHANG) == studio.pid; }, 30)) {
        debugtest::Collect(studio);
        studio.pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
    }
    return false;
  }
  // The element's rectangle once it shows and holds still; empty when it
  // never did. The walk meets message boxes of every kind: none of them
  // fails it.
  Rect Placed(const std::string& form, const std::string& name, double seconds) {
    Rect last;
    const bool still = uitest::Await(
        [&] {
          const Rect now = Line(form, name);
          const bool same = !now.Empty() && now == last;
          last = now;
          return same;
        },
        seconds);
    return still ? last : Rect{};
  }
  static std::string VisibleWindowIdWithin(const std::string& pattern, double seconds) {
    std::string id;
    uitest::Await([&] { return !(id = uitest::WindowNamed(pattern)).empty(); }, seconds);
    return id;
  }

  // The document is as it was, or a well-formed application document (read
  // by Python's XML parser) that a studio opens again.
  void DocumentIsSound() {
    const std::string now = ReadAll(document);
    if (now == original)
      return;
    ASSERT_EQ(RootTag(), "app-Application\n") << now;
    // A document the walk left with a reference to an element it deleted
    // (the default form) opens behind the fix report, accepted here.
    studio = SpawnStudio({MORVANE_STUDIO, document});
    std::string main;
    ASSERT_TRUE(uitest::Await([&] {
      const std::string report = uitest::WindowNamed("^Application Fix Report$");
      if (!report.empty() && uitest::AwaitFocus(report, 10))
        Xdo({"key", "Return"});
      return !(main = uitest::WindowNamed("^Morvane Studio - Controls")).empty();
    }, 90)) << "the saved document does not open again\n" << now << "\n" << Said();
    EXPECT_TRUE(Close()) << studio.output;
  }

  // The document's root element as Python's XML parser reads it (with a
  // newline), or the parser's complaint.
  std::string RootTag() {
    return XServer::Output(
        "python3 -c 'import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().tag)' '" +
        document + "' 2>&1");
  }

  // The keyboard goes to a window of another program (the test's own
  // connection), as when the user turns to another program; true once that
  // window has it.
  bool FocusElsewhere() {
    if (!Peer())
      return false;
    XSelectInput(m_peer, m_peerWindow, StructureNotifyMask | FocusChangeMask);
    XMapRaised(m_peer, m_peerWindow);
    XEvent ev;
    if (!uitest::Await([&] { return XCheckTypedWindowEvent(m_peer, m_peerWindow, MapNotify, &ev); }, 30))
      return false;
    XSetInputFocus(m_peer, m_peerWindow, RevertToPointerRoot, CurrentTime);
    XSync(m_peer, False);
    return uitest::Await([&] { return XCheckTypedWindowEvent(m_peer, m_peerWindow, FocusIn, &ev); }, 30);
  }
  // The clipboard taken by the test's own connection, as another program
  // takes it.
  void ClipboardToPeer() {
    if (!Peer())
      return;
    XSetSelectionOwner(m_peer, XInternAtom(m_peer, "CLIPBOARD", False), m_peerWindow, CurrentTime);
    XSync(m_peer, False);
  }
  // Ctrl+C: true once the studio has taken the clipboard back and answers
  // for it.
  bool CtrlCCopies() {
    Xdo({"key", "ctrl+c"});
    return uitest::Await([&] { return Owned() && m_owner != m_peerWindow && Answers(); }, 30);
  }
  // The clipboard's text as another program reads it.
  std::string ClipboardText() {
    return XServer::Output("timeout 20 xclip -o -selection clipboard 2>/dev/null");
  }
  // A click (or a double click) in the middle of the element, its left
  // part for a tree row.
  bool ClickOn(const std::string& name, bool twice = false) {
    const Rect r = Placed("frmMain", name, 30);
    if (r.Empty())
      return false;
    Xdo({"mousemove", N(r.x + std::min(60, r.width / 2)), N(r.y + r.height / 2)});
    if (twice)
      Xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    else
      Xdo({"click", "1"});
    return true;
  }

  std::string original;
  ::Display* m_peer = nullptr;
  ::Window m_peerWindow = 0, m_owner = None;
};

}  // namespace

// Some hundreds of events at random over the screen (a fixed seed, so a
// failure repeats), sent in batches; the studio answers after each batch
// and takes a click and Ctrl+C every few batches. A failure names the seed
// and the batch's events.
TEST_F(StudioWalk, ARandomWalkLeavesTheStudioAnsweringAndTheDocumentSound) {
  const char* seedText = std::getenv("WALK_SEED");
  const char* eventsText = std::getenv("WALK_EVENTS");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 11u;
  const int events = eventsText ? std::atoi(eventsText) : 400;
  constexpr int kBatch = 10, kProbeEvery = 8;  // events per batch, batches per click-and-copy
  ASSERT_TRUE(Start()) << Said();
  ASSERT_TRUE(TakeClipboard()) << Said();
  uitest::WalkSteps walk(seed, {.moves = 2, .clicks = 3, .doubleClicks = 1, .drags = 1, .rightClicks = 1, .wheels = 1,
                                .keys = 7, .dragX = 60, .dragY = 40, .doubleClickDelay = "60",
                                .keyNames = {std::begin(kKeys), std::end(kKeys)}});
  int batches = 0, restarts = 0;
  std::string seen = original;  // the document as the test last read it
  for (int first = 0; first < events; first += kBatch) {
    // Over the main window, where its menus and dialogs open too.
    const Rect main = uitest::WindowPlace(uitest::WindowNamed("^Morvane Studio"));
    const int left = main.width > 0 ? main.x : 0, top = main.width > 0 ? main.y : 0;
    const int width = main.width > 0 ? main.width : 1280, height = main.height > 0 ? main.height : 1024;
    const uitest::WalkBatch batch = walk.Batch(left, top, width, height, std::min(kBatch, events - first));
    Xdo(batch.words);
    const std::string where = "seed " + N(int(seed)) + ", events " + N(first) + "..: xdotool" + batch.trail;
    // A save the walk made wrote a whole document: it is never seen half
    // written.
    if (std::string now = ReadAll(document); now != seen) {
      seen = std::move(now);
      ASSERT_EQ(RootTag(), "app-Application\n") << where << "\n" << seen;
    }
    std::string how;
    if (EndedWell(&how)) {
      // The walk closed the studio: what it saved is sound; it starts again.
      ++restarts;
      ASSERT_NO_FATAL_FAILURE(DocumentIsSound()) << where;
      ASSERT_TRUE(Start()) << where << "\n" << Said();
      ASSERT_TRUE(TakeClipboard()) << where << "\n" << Said();
      continue;
    }
    ASSERT_TRUE(how.empty()) << "the studio ended (" << how << ") " << where << "\n" << Said();
    // The main window minimised (its frame's box): with no window manager
    // nothing gives it back but the studio itself, which a second start
    // brings to the front.
    if (uitest::WindowNamed("^Morvane Studio").empty())
      OpenAgain();
    const bool taken = Taken();
    if (!taken && !Answers()) {
      // A studio that lives on without answering: its threads' stacks.
      Stacks();
      FAIL() << "the studio does not answer: " << where << "\n" << Said();
    }
    if (++batches % kProbeEvery == 0 || taken) {
      if (const char* shots = std::getenv("MORVANE_TEST_SHOTS"); shots && *shots)
        KeepScreen("walk" + N(batches));
      ASSERT_TRUE(TakeClipboard()) << where << "\n" << Said();
    }
  }
  EndRuns();
  // Closing destroys nothing: with changes the studio asks first (their
  // row in the project tree bears a star), and No writes nothing.
  Xdo({"key", "Escape", "key", "Escape", "key", "Escape"});
  const bool changed = !Placed("frmMain", "tvDoc[Controls*]", 5).Empty();
  const std::string before = ReadAll(document);
  bool asked = false;
  ASSERT_TRUE(Close(&asked)) << Said();
  EXPECT_TRUE(asked || !changed) << "the studio closed on unsaved changes without asking\n" << Said();
  EXPECT_EQ(ReadAll(document), before) << "No to the save question changed the document";
  DocumentIsSound();
  if (restarts)
    std::fprintf(stderr, "the walk closed the studio %d times\n", restarts);
  if (changed)
    std::fprintf(stderr, "the walk left unsaved changes (closing %s)\n", asked ? "asked first" : "did not ask");
}

// A key held in the studio and released in another program (the keyboard
// went there in between) leaves no key held: back in the studio, Ctrl+C in
// the project tree and in the script editor copies, as a user expects,
// instead of making Ctrl+ the held key (Ctrl+Y, Redo) and leaving the
// clipboard as it was.
TEST_F(StudioWalk, CtrlCCopiesAfterAKeyWasReleasedInAnotherProgram) {
  if (!XServer::Have("xclip"))
    GTEST_SKIP() << "xclip missing";
  ASSERT_TRUE(Start()) << Said();
  // (A second click on the selected row would start renaming it: the tree
  // is left on another row.)
  struct Place {
    const char* what;
    const char* first;   // clicked before the key is held
    bool open;           // double clicked, to open its page
    const char* back;    // clicked on coming back
    const char* select;  // keys that select what is copied there
    const char* copied;  // a piece of what the copy holds
  } places[] = {
      {"the project tree", "tvDoc[Controls]", false, "tvDoc[contactsDb]", nullptr, "contactsDb"},
      {"the script editor", "tvDoc[seed]", true, "edit", "ctrl+a", "function onInit"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(Peer());
    const Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False);
    XSetSelectionOwner(m_peer, clipboard, m_peerWindow, CurrentTime);
    XSync(m_peer, False);
    ASSERT_TRUE(ClickOn(p.first, p.open)) << Said();
    Xdo({"keydown", "y"});
    ASSERT_TRUE(FocusElsewhere());
    Xdo({"keyup", "y"});
    XUnmapWindow(m_peer, m_peerWindow);
    XSync(m_peer, False);
    ASSERT_TRUE(ClickOn(p.back)) << Said();
    if (p.select)
      Xdo({"key", p.select});
    Xdo({"key", "ctrl+c"});
    EXPECT_TRUE(uitest::Await([&] { return Owned() && m_owner != m_peerWindow && Answers(); }, 30)) << Said();
    EXPECT_NE(ClipboardText().find(p.copied), std::string::npos) << ClipboardText();
  }
  EXPECT_TRUE(Close()) << Said();
  EXPECT_EQ(ReadAll(document), original);
}

// A message box of the studio waits for its answer while the keyboard goes
// to another program. Back in the studio, a click on its main window (kept
// disabled by the box) brings the box back to the keys: Return answers it,
// and the studio copies again.
TEST_F(StudioWalk, AClickOnTheMainWindowBringsBackTheMessageBoxLeftForAnotherProgram) {
  ASSERT_TRUE(Start()) << Said();
  ASSERT_TRUE(ClickOn("tvDoc[Controls]")) << Said();
  Xdo({"key", "Delete"});
  ASSERT_FALSE(VisibleWindowIdWithin("^Morvane Studio Information$", 30).empty()) << Said();
  ASSERT_TRUE(FocusElsewhere());
  XUnmapWindow(m_peer, m_peerWindow);
  XSync(m_peer, False);
  ASSERT_TRUE(ClickOn("tvDoc[Controls]")) << Said();
  Xdo({"key", "Return"});
  EXPECT_TRUE(uitest::Await([&] { return uitest::WindowNamed("^Morvane Studio Information$").empty(); }, 30))
      << Said();
  const Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False);
  XSetSelectionOwner(m_peer, clipboard, m_peerWindow, CurrentTime);
  XSync(m_peer, False);
  ASSERT_TRUE(ClickOn("tvDoc[contactsDb]")) << Said();
  Xdo({"key", "ctrl+c"});
  EXPECT_TRUE(uitest::Await([&] { return Owned() && m_owner != m_peerWindow && Answers(); }, 30)) << Said();
  EXPECT_TRUE(Close()) << Said();
  EXPECT_EQ(ReadAll(document), original);
}

// Every kind of popup menu (a drop-down of the menu bar, the project tree's
// context popup, a toolbar button's add/remove popup) closes on Escape, on a
// click elsewhere, and when a modal box opens over it (Delete on the
// application's row: a message box, answered with Return; Ctrl+O: the file
// dialog, left with Escape); afterwards Ctrl+C in the tree copies again, as
// the walk expects of the studio.
TEST_F(StudioWalk, APopupMenuClosesOnEscapeAClickElsewhereAndAModalBox) {
  ASSERT_TRUE(Start()) << Said();
  struct Popup {
    const char* what;
    const char* element;  // clicked to open it
    const char* button;   // the mouse button
  } popups[] = {
      {"the File drop-down", "FileMenu", "1"},
      {"the tree's context popup", "tvDoc[Controls]", "3"},
      {"a toolbar button's popup", "\"Open (CTRL+O)\"", "3"},
  };
  enum Closer { kEscape, kClickElsewhere, kMessageBox, kDialog };
  const char* const closers[] = {"Escape", "a click elsewhere", "a message box", "the Load Application File dialog"};
  for (const Popup& p : popups) {
    for (Closer closer : {kEscape, kClickElsewhere, kMessageBox, kDialog}) {
      SCOPED_TRACE(std::string(p.what) + ", closed by " + closers[closer]);
      // (Another row first: a second click on the selected row would start
      // renaming it.)
      ASSERT_TRUE(ClickOn("tvDoc[contactsDb]")) << Said();
      ASSERT_TRUE(ClickOn("tvDoc[Controls]")) << Said();
      ASSERT_TRUE(Peer());
      ClipboardToPeer();
      const Rect at = Placed("frmMain", p.element, 30);
      ASSERT_FALSE(at.Empty()) << Said();
      const std::set<std::string> before = VisibleWindows();
      Xdo({"mousemove", N(at.x + std::min(12, at.width / 2)), N(at.y + at.height / 2)});
      Xdo({"click", p.button});
      // (A tooltip may show first: the popup is the window that stays.)
      std::string popup;
      ASSERT_TRUE(uitest::Await([&] {
        for (const std::string& id : VisibleWindows())
          if (!before.count(id) && uitest::WindowPlace(id).width >= 100)
            popup = id;
        return !popup.empty();
      }, 30)) << "no popup opened\n" << Said();
      auto open = [&] { return VisibleWindows().count(popup) > 0; };
      switch (closer) {
      case kEscape:
        Xdo({"key", "Escape"});
        break;
      case kClickElsewhere: {
        // On the application's row, beside the popup (it opens at the
        // pointer, over the row).
        const Rect row = Placed("frmMain", "tvDoc[Controls]", 30), shown = uitest::WindowPlace(popup);
        const int y = row.y + row.height / 2;
        const bool acrossRow = y >= shown.y && y < shown.y + shown.height;
        const int x = !acrossRow || row.x + 5 < shown.x ? row.x + 5 : shown.x + shown.width + 5;
        Xdo({"mousemove", N(x), N(y)});
        Xdo({"click", "1"});
        break;
      }
      case kMessageBox:
        Xdo({"key", "Delete"});
        ASSERT_FALSE(VisibleWindowIdWithin("^Morvane Studio Information$", 30).empty()) << Said();
        EXPECT_FALSE(open()) << "the popup stays open over the message box";
        Xdo({"key", "Return"});
        ASSERT_TRUE(uitest::Await([&] { return uitest::WindowNamed("^Morvane Studio Information$").empty(); }, 30));
        break;
      case kDialog:
        Xdo({"key", "ctrl+o"});
        ASSERT_FALSE(VisibleWindowIdWithin("^Load Application File$", 30).empty()) << Said();
        EXPECT_FALSE(open()) << "the popup stays open over the dialog";
        Xdo({"key", "Escape"});
        ASSERT_TRUE(uitest::Await([&] { return uitest::WindowNamed("^Load Application File$").empty(); }, 30));
        break;
      }
      EXPECT_TRUE(uitest::Await([&] { return !open(); }, 30)) << "the popup stays open";
      EXPECT_TRUE(CtrlCCopies()) << "Ctrl+C in the tree does not copy\n" << Said();
      if (HasFailure()) {
        KeepScreen("popup-stays");
        return;
      }
    }
  }
  EXPECT_TRUE(Close()) << Said();
  EXPECT_EQ(ReadAll(document), original);
}

// However a run of the document under the debugger ends (its window closed,
// a signal, the Stop button, a build that fails), the studio's main window
// shows again and takes the keys: Ctrl+C, with no click first, copies the
// tree's row. The user may have minimised the studio, maximised or not,
// while the application ran (walk seed 18: the screen stayed black after the
// run). F5 and Stop are pressed in the studio, so the rows that end there
// leave it shown.
TEST_F(StudioWalk, HoweverARunEndsTheMainWindowShowsAgainAndTakesTheKeys) {
  enum Ending { kWindowClosed, kSignal, kStopButton, kBuildFails };
  struct Row {
    const char* what;
    Ending ending;
    bool maximise;  // the main window maximised by its box before F5
    bool minimise;  // minimised by its box while the application runs
  } rows[] = {
      {"the application's window closed by its box, the studio minimised", kWindowClosed, false, true},
      {"the application ended by a signal, the studio maximised, then minimised", kSignal, true, true},
      {"the Stop button", kStopButton, false, false},
      {"a build that fails (a folder where the executable goes)", kBuildFails, false, false},
  };
  ASSERT_TRUE(Start()) << Said();
  const std::string main = VisibleWindowId("^Morvane Studio - Controls");
  // A box of the frame, that many pixels from the window's right edge.
  auto frameBox = [&](const std::string& window, int fromRight) {
    const Rect at = uitest::WindowPlace(window);
    Xdo({"mousemove", N(at.x + at.width - fromRight), N(at.y + 12)});
    Xdo({"click", "1"});
  };
  auto count = [&](const std::string& text) {
    debugtest::Collect(studio);
    int n = 0;
    for (size_t at = studio.output.find(text); at != std::string::npos; at = studio.output.find(text, at + 1))
      ++n;
    return n;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // (Another row first: a second click on the selected row would start
    // renaming it.)
    ASSERT_TRUE(ClickOn("tvDoc[contactsDb]")) << Said();
    ASSERT_TRUE(ClickOn("tvDoc[Controls]")) << Said();
    if (row.maximise) {
      frameBox(main, 34);
      ASSERT_TRUE(uitest::Await([&] { return uitest::WindowPlace(main).width == 1280; }, 30)) << Said();
    }
    const std::string blocker = root + "/debug_WIN32_controls.exe";
    if (row.ending == kBuildFails)
      std::filesystem::create_directories(blocker + "/in the way");
    const int ended = count("-> 0"), attached = count("-> 10");
    Xdo({"key", "F5"});
    std::string app;
    if (row.ending == kBuildFails) {
      const std::string box = VisibleWindowIdWithin("^Morvane Error$", 120);
      ASSERT_FALSE(box.empty()) << Said();
      ASSERT_TRUE(uitest::AwaitFocus(box, 30));
      Xdo({"key", "Return"});
    } else {
      app = VisibleWindowIdWithin("^Contact$", 120);
      ASSERT_FALSE(app.empty()) << Said();
      ASSERT_TRUE(uitest::Await([&] { return count("-> 10") > attached; }, 60)) << Said();
    }
    if (row.minimise) {
      frameBox(main, 54);
      ASSERT_TRUE(uitest::Await([&] { return uitest::WindowNamed("^Morvane Studio").empty(); }, 30)) << Said();
    }
    switch (row.ending) {
    case kWindowClosed:
      frameBox(app, 14);
      break;
    case kSignal:
      EndRuns();
      break;
    case kStopButton:
      // (The application's window stands over the toolbar: a click on the
      // studio's progress line brings the studio in front first.)
      ASSERT_TRUE(ClickOn("txtAppProgress")) << Said();
      ASSERT_TRUE(uitest::AwaitFocus(main, 30));
      ASSERT_TRUE(ClickOn("\"Stop\"")) << Said();
      break;
    case kBuildFails:
      break;
    }
    ASSERT_TRUE(uitest::Await([&] { return count("-> 0") > ended; }, 60)) << "the session did not end\n" << Said();
    std::filesystem::remove_all(blocker);
    EXPECT_FALSE(VisibleWindowIdWithin("^Morvane Studio - Controls", 30).empty()) << "the main window stays hidden";
    EXPECT_TRUE(uitest::AwaitFocus(main, 30)) << "the main window does not take the keys";
    ASSERT_TRUE(Peer());
    ClipboardToPeer();
    EXPECT_TRUE(CtrlCCopies()) << "Ctrl+C does not reach the tree\n" << Said();
    if (HasFailure()) {
      KeepScreen("run-ended");
      return;
    }
  }
  EXPECT_TRUE(Close()) << Said();
  EXPECT_EQ(ReadAll(document), original);
}

// The application opened again from elsewhere (a second start of the studio
// on its file) while the Get Started page shows, which hides the project
// tree: the running studio shows the application's page and the tree, and
// Ctrl+C in the tree copies (walk seed 13: the studio stayed on the Get
// Started page, the application's row still selected in the hidden tree).
TEST_F(StudioWalk, AnOpenApplicationOpenedAgainFromTheGetStartedPageShowsItsPageAndTheTree) {
  ASSERT_TRUE(Start()) << Said();
  ASSERT_TRUE(ClickOn("tvDoc[Controls]")) << Said();
  ASSERT_TRUE(ClickOn("btnGetStarted")) << Said();
  ASSERT_TRUE(uitest::Await([&] { return Line("frmMain", "tvDoc[Controls]").Empty(); }, 30))
      << "the Get Started page leaves the tree shown";
  OpenAgain();
  ASSERT_TRUE(ClickOn("tvDoc[contactsDb]")) << "the tree does not show again\n" << Said();
  ClipboardToPeer();
  EXPECT_TRUE(CtrlCCopies()) << Said();
  EXPECT_TRUE(Close()) << Said();
  EXPECT_EQ(ReadAll(document), original);
}
