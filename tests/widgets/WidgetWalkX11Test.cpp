// Every kind of widget on one form, walked with the pointer and the keys as
// a user walks it on a private X server: hovering and leaving (the pop-outs
// of the grid, the tree and the list), clicks, drags, the navigation keys
// and Escape with and without an open list, first in a fixed order, then at
// random from a fixed seed. After every event (or batch of events) the
// program must still answer another program's request for its clipboard
// within a bound (a crash or a hang fails at once), now and then a click
// and typing must still reach a text field, and at the end the close box
// ends the form, and the orders it shows and the file the sqlite3 tool reads
// back are the ones it was given: navigation never changes a committed row.
// WALK_SEED and WALK_EVENTS run a longer random walk by hand.
#include "WidgetX11.h"

#include "Await.h"
#include "WalkSteps.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

#include "core/DT_String.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

#include <X11/Xlib.h>
#include <poll.h>

using formtest::X11App;
using widgettest::N;
using widgettest::Xdo;

namespace {

// The long name is wider than its grid column: its cell has a pop-out.
const char* kOrders =
    "CREATE TABLE [orders] ([id] integer primary key, [name] Text, [total] double);\n"
    "INSERT INTO orders VALUES(1,'Ann',1.5),(2,'Bartholomew Fitzgerald-Huntington of Upper Wolverhampton',2.5),"
    "(3,'Cy',3.5),(4,'Dee',4.5);\n";
const char* kOrdersBack =
    "1|Ann|1.5\n2|Bartholomew Fitzgerald-Huntington of Upper Wolverhampton|2.5\n3|Cy|3.5\n4|Dee|4.5\n";

class WidgetWalkX11 : public widgettest::WidgetX11 {
protected:
  void SetUp() override {
    widgettest::WidgetX11::SetUp();
    if (IsSkipped())
      return;
    if (!uitest::XServer::Have("xclip") || !uitest::XServer::Have("sqlite3"))
      GTEST_SKIP() << "xclip or sqlite3 missing";
  }

  // Starts a document of apps/ from a scratch copy (with the orders file
  // beside it) and finds its client area.
  void Start(const std::string& document, const std::string& caption, int seconds = X11App::kAppSeconds) {
    m_scratch = std::make_unique<widgettest::Scratch>(document);
    widgettest::Sh("sqlite3 '" + m_scratch->Path("orders.db") + "' \"" + kOrders + "\"");
    m_run.Start(m_scratch->Path(document), MORVANE_LOADER, seconds);
    ASSERT_TRUE(X11App::WaitForCaption(caption)) << m_run.Err();
    ASSERT_TRUE(uitest::Await([&] { return FindClient(m_cx, m_cy); }, 30));
  }

  std::string Orders() {
    return widgettest::Sh("sqlite3 '" + m_scratch->Path("orders.db") + "' 'SELECT * FROM orders ORDER BY id'");
  }

  // Screen pixels as 0xRRGGBB.
  bool Pixels(std::vector<uint32_t>& px, int32_t& w, int32_t& h) {
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    for (uint32_t& p : px)
      p &= 0xFFFFFF;
    return true;
  }
  bool IsRed(int x, int y) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    return Pixels(px, w, h) && x < w && y < h && px[size_t(y) * size_t(w) + size_t(x)] == 0xFF0000;
  }
  // A pop-out reaches over what lies right of its view: the band there (30
  // pixels wide, client coordinates) differs from the picture before.
  void KeepPicture() { ASSERT_TRUE(Pixels(m_before, m_width, m_height)); }
  bool PopOutShows(int right, int top, int bottom) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!Pixels(px, w, h) || w != m_width || h != m_height)
      return false;
    for (int y = m_cy + top; y < m_cy + bottom && y < h; ++y)
      for (int x = m_cx + right + 2; x < m_cx + right + 32 && x < w; ++x)
        if (px[size_t(y) * size_t(w) + size_t(x)] != m_before[size_t(y) * size_t(w) + size_t(x)])
          return true;
    return false;
  }

  // The program holds the clipboard (copied from its text field): another
  // program's request for it is answered only by a running, listening
  // program, within the bound.
  void TakeClipboard() {
    Click(78, 158);
    Xdo({"type", "walk"});
    Xdo({"key", "ctrl+a", "key", "ctrl+c"});
    ASSERT_TRUE(uitest::Await([&] { return Answers(); }, 30)) << m_run.Err();
  }
  // Asks for the clipboard as another program does, from a connection of
  // the test's own (no program started per question): true once the answer
  // "walk" came within 20 seconds. The bound is its own, not the test's
  // budget for waits: a long walk asks thousands of times.
  bool Answers() { return Answers(m_clipboard); }
  bool Answers(const std::string& expected) {
    if (!m_peer) {
      m_peer = XOpenDisplay(m_run.Server().Name().c_str());
      if (!m_peer)
        return false;
      m_peerWindow = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 0, 0, 1, 1, 0, 0, 0);
    }
    const Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False), utf8 = XInternAtom(m_peer, "UTF8_STRING", False);
    const Atom property = XInternAtom(m_peer, "WALK_ANSWER", False);
    XConvertSelection(m_peer, clipboard, utf8, property, m_peerWindow, CurrentTime);
    XFlush(m_peer);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    XEvent ev;
    while (!XCheckTypedWindowEvent(m_peer, m_peerWindow, SelectionNotify, &ev)) {
      if (std::chrono::steady_clock::now() >= end)
        return false;
      pollfd p{ConnectionNumber(m_peer), POLLIN, 0};
      poll(&p, 1, 100);
    }
    std::string got;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (ev.xselection.property != None &&
        XGetWindowProperty(m_peer, m_peerWindow, property, 0, 64, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data)
      got.assign(reinterpret_cast<char*>(data), n);
    if (data)
      XFree(data);
    return got == expected;
  }
  void TearDown() override {
    if (m_peer)
      XCloseDisplay(m_peer);
    m_peer = nullptr;
  }

  void Click(int x, int y) {
    Xdo({"mousemove", N(m_cx + x), N(m_cy + y)});
    Xdo({"click", "1"});
  }

  // The program still takes a click and the keys where they are made: a
  // click in the text field and what is typed there reach it (the field's
  // text, copied, answers the next request for the clipboard). Escape
  // first closes whatever list is open.
  bool TakesClickAndKeys(const std::string& tag) {
    Xdo({"key", "Escape", "key", "Escape"});
    Click(78, 158);
    Xdo({"key", "ctrl+a", "type", tag});
    Xdo({"key", "ctrl+a", "key", "ctrl+c"});
    if (!uitest::Await([&] { return Answers(tag); }, 30))
      return false;
    m_clipboard = tag;
    return true;
  }

  // The form's close box, on the frame the program draws.
  void CloseBox() {
    const uitest::Rect frame = uitest::WindowPlace(uitest::WindowNamed("^Walk ready$"));
    ASSERT_GT(frame.width, 0);
    Xdo({"mousemove", N(frame.x + frame.width - 14), N(frame.y + 12)});
    Xdo({"click", "1"});
  }

  // The program's process (the walk stops it to queue a whole gesture).
  pid_t Pid() {
    const std::string pid = uitest::XServer::Output("pgrep -f -x '" MORVANE_LOADER " _file=" +
                                                    m_scratch->Path("walk_x11.xml") + "' 2>/dev/null | head -1");
    return pid_t(std::atol(pid.c_str()));
  }

  int m_cx = 0, m_cy = 0;
  std::string m_clipboard = "walk";  // what the program's clipboard holds
  std::unique_ptr<widgettest::Scratch> m_scratch;
  ::Display* m_peer = nullptr;
  ::Window m_peerWindow = 0;
  std::vector<uint32_t> m_before;
  int32_t m_width = 0, m_height = 0;
};

// The walk's navigation keys: none of them types a character.
const char* const kKeys[] = {"Up",    "Down", "Left",   "Right",  "Tab", "shift+Tab",  "Home",      "End",
                             "Prior", "Next", "Return", "Escape", "F2",  "shift+Down", "ctrl+Home", "ctrl+End"};

}  // namespace

// The walk covers every widget kind that a form can hold: a kind added to
// the type library without a place on the walk's form fails here.
TEST(WidgetWalk, TheWalksFormHoldsEveryKindOfWidget) {
  ASSERT_TRUE(InitTypeInfo());
  const std::string form = widgettest::Sh("cat '" MORVANE_FORM_APPS "/walk_x11.xml'");
  const std::string library = widgettest::Sh("cat '" MORVANE_TEST_DATA "/../resources/typelib.xml'");
  // Kinds that are not widgets a user walks over on an ordinary form: the
  // form itself, the device emulator (a form of its own around a device's
  // forms) and the control host (it needs a registered plug-in class; its
  // own tests drive it).
  const std::vector<std::string> apart = {"ui-Form", "ui-DeviceEmulator", "ui-COMControl"};
  std::vector<std::string> missing;
  const std::string tag = "<Interface Name=\"";
  for (size_t at = library.find(tag); at != std::string::npos; at = library.find(tag, at + 1)) {
    const size_t from = at + tag.size();
    const std::string name = "ui-" + library.substr(from, library.find('"', from) - from);
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, String::FromUtf8(name.c_str(), int32_t(name.size())));
    if (!ti || !ti->IsNewable() || !ti->IsDerivedFrom(u"ui-Window") ||
        std::find(apart.begin(), apart.end(), name) != apart.end())
      continue;
    if (form.find("<" + name + " ") == std::string::npos)
      missing.push_back(name);
  }
  std::string all;
  for (const std::string& m : missing)
    all += m + " ";
  EXPECT_TRUE(missing.empty()) << "not on the walk's form: " << all;
  EXPECT_NE(form.find("<ui-Grid "), std::string::npos);
  EXPECT_NE(form.find("<ui-ComboBox "), std::string::npos);
  TermTypeInfo();
}

// The pointer rests on a cell too long for the grid, the tree and the list
// in turn until its pop-out shows, moves about on the pop-out and then off
// it, out of the form: the pop-out closes and the program lives on.
TEST_F(WidgetWalkX11, ThePointerLeavingAPopOutClosesItAndTheProgramLivesOn) {
  Start("walk_x11.xml", "Walk ready");
  TakeClipboard();
  Xdo({"mousemove", N(m_cx + 300), N(m_cy + 500)});
  ASSERT_TRUE(Answers());
  KeepPicture();
  struct View {
    const char* name;
    int left, top, right;
  } views[] = {{"grid", 8, 8, 308}, {"tree", 316, 8, 466}, {"list", 474, 8, 624}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    bool shown = false;
    // Down the view's rows, over the long text's column.
    for (int y = v.top + 4; y < v.top + 80 && !shown; y += 4) {
      const int x = v.left + 90;
      Xdo({"mousemove", N(m_cx + x), N(m_cy + y), "mousemove", N(m_cx + x + 1), N(m_cy + y)});
      shown = uitest::Await([&] { return PopOutShows(v.right, v.top, v.top + 130); }, 0.5);
      if (shown) {
        // On the pop-out, then off it and out of the form.
        Xdo({"mousemove", N(m_cx + x + 3), N(m_cy + y), "mousemove", N(m_cx + x + 2), N(m_cy + y)});
        Xdo({"mousemove", N(m_cx + 300), N(m_cy + 500)});
      }
    }
    ASSERT_TRUE(shown) << "no pop-out";
    EXPECT_TRUE(uitest::Await([&] { return !PopOutShows(v.right, v.top, v.top + 130); }, 30));
    ASSERT_TRUE(Answers()) << m_run.Err();
  }
  Xdo({"key", "F9"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(Orders(), kOrdersBack);
}

// Escape with the combo box's list or the date picker's drop-down open
// closes only that, and the form (which Escape cancels) stays open with what
// was in it; with nothing open, Escape cancels the form.
TEST_F(WidgetWalkX11, EscapeWithAListOpenClosesOnlyTheList) {
  Start("escape_x11.xml", "Escape ready");
  struct Opener {
    const char* name;
    int x, y, belowY;
  } openers[] = {{"combo", 80, 22, 50}, {"date picker", 275, 22, 60}};
  int reports = 0;
  for (const Opener& o : openers) {
    SCOPED_TRACE(o.name);
    Click(o.x, o.y);
    ASSERT_TRUE(uitest::Await([&] { return !IsRed(m_cx + o.x, m_cy + o.belowY); }, 30)) << "nothing opened";
    Xdo({"key", "Escape"});
    ASSERT_TRUE(uitest::Await([&] { return IsRed(m_cx + o.x, m_cy + o.belowY); }, 30)) << "still open";
    Click(245, 263);
    ASSERT_TRUE(X11App::WaitForCaption("Escape report " + std::to_string(++reports))) << m_run.Err();
  }
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "report a 17 \nreport a 17 \nclose a 17 \n");
}

// A numbers-only field takes a pasted number and refuses pasted text that
// the number filter would not let the user type; the editing keys' own
// characters pass it.
TEST_F(WidgetWalkX11, ANumbersOnlyFieldTakesAPastedNumber) {
  Start("escape_x11.xml", "Escape ready");
  auto clip = [&](const std::string& text) {
    uitest::XServer::Output("printf '" + text + "' | timeout 60 xclip -i -selection clipboard >/dev/null 2>&1 &");
    ASSERT_TRUE(uitest::Await(
        [&] { return uitest::XServer::Output("timeout 5 xclip -o -selection clipboard 2>/dev/null") == text; }, 30));
  };
  clip("12.5");
  Click(60, 262);
  Xdo({"key", "ctrl+v"});
  ASSERT_TRUE(X11App::WaitForCaption("Escape number 12.5")) << m_run.Err();
  clip("4x");
  Xdo({"key", "ctrl+v", "key", "shift+Insert"});
  Xdo({"type", "7"});
  ASSERT_TRUE(X11App::WaitForCaption("Escape number 12.57")) << m_run.Err();
  Xdo({"key", "ctrl+a", "key", "ctrl+x"});
  ASSERT_TRUE(X11App::WaitForCaption("Escape number ")) << m_run.Err();
  Xdo({"key", "ctrl+z"});
  ASSERT_TRUE(X11App::WaitForCaption("Escape number 12.57")) << m_run.Err();
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "close a 17 12.57\n");
}

// Each widget in turn as a user meets it: hover and leave, a click, a short
// drag, every navigation key, Escape; the program answers after each.
TEST_F(WidgetWalkX11, EveryWidgetWalkedInTurnLeavesTheProgramAnsweringAndTheRowsAsTheyWere) {
  Start("walk_x11.xml", "Walk ready");
  TakeClipboard();
  // A point inside each widget (client coordinates of the form).
  const int places[][2] = {{60, 40},   {150, 60},  {390, 30},  {390, 90},  {540, 30},  {540, 60}, {78, 158},
                           {200, 158}, {330, 158}, {470, 156}, {550, 156}, {600, 156}, {50, 190}, {150, 188},
                           {250, 189}, {330, 195}, {420, 188}, {515, 195}, {590, 195}, {60, 260}, {110, 330},
                           {300, 260}, {520, 260}, {300, 326}, {400, 324}, {430, 324}, {500, 360}};
  for (const auto& p : places) {
    SCOPED_TRACE(N(p[0]) + "," + N(p[1]));
    const int x = m_cx + p[0], y = m_cy + p[1];
    Xdo({"mousemove", N(x), N(y), "mousemove", N(x + 2), N(y + 1), "mousemove", N(m_cx + 640), N(m_cy + 420)});
    ASSERT_TRUE(Answers()) << "after hover and leave: " << m_run.Err();
    Xdo({"mousemove", N(x), N(y)});
    Xdo({"click", "1"});
    ASSERT_TRUE(Answers()) << "after a click: " << m_run.Err();
    Xdo({"mousedown", "1", "mousemove", N(x + 6), N(y + 4), "mousemove", N(x + 12), N(y + 8), "mouseup", "1"});
    ASSERT_TRUE(Answers()) << "after a drag: " << m_run.Err();
    for (const char* key : kKeys) {
      Xdo({"key", key});
      ASSERT_TRUE(Answers()) << "after " << key << ": " << m_run.Err();
    }
    Xdo({"key", "Escape"});
  }
  Xdo({"key", "Escape"});
  Click(78, 158);
  Xdo({"key", "F9"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "cells Ann Bartholomew Fitzgerald-Huntington of Upper Wolverhampton 3.5\n");
  EXPECT_EQ(Orders(), kOrdersBack);
}

// A press and its release that the program reads together, the release
// made on the form's frame, or off the form, or after a press the grid's
// open cell editor hands on: the widget that takes the press (and the mouse
// with it) until the release gets that release, wherever it was made, and
// lets the mouse go. A widget left waiting for it would hold the mouse, so
// that the next click, on a field or the close box, would never arrive.
TEST_F(WidgetWalkX11, APressReadWithItsReleaseElsewhereEndsAndTheNextClickArrives) {
  Start("walk_x11.xml", "Walk ready");
  TakeClipboard();
  const pid_t pid = Pid();
  ASSERT_GT(pid, 0);
  const uitest::Rect frame = uitest::WindowPlace(uitest::WindowNamed("^Walk ready$"));
  ASSERT_GT(frame.width, 0);
  // Where the release is made, in screen coordinates: the frame's bottom
  // edge, and right of the form where no window of the program is.
  const int edgeX = m_cx + 300, edgeY = frame.y + frame.height - 1;
  const int offX = frame.x + frame.width + 40, offY = m_cy + 200;
  struct Case {
    const char* what;
    int x, y;         // the press, client coordinates
    bool openEditor;  // the grid's cell editor is open first (it hands the press on)
  } cases[] = {{"a day of the calendar", 100, 300, false}, {"the label", 140, 186, false},
               {"the signature pad", 300, 260, false},     {"the push button", 50, 190, false},
               {"the check box", 440, 156, false},         {"a tab of the group", 400, 330, false},
               {"the label, with a cell editor open", 140, 186, true}};
  int probe = 0;
  for (const Case& c : cases)
    for (const bool off : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (off ? ", released off the form" : ", released on the frame"));
      if (c.openEditor) {
        Click(60, 48);
        Xdo({"key", "F2"});
        ASSERT_TRUE(Answers()) << m_run.Err();
      }
      Xdo({"mousemove", N(m_cx + c.x), N(m_cy + c.y)});
      ASSERT_TRUE(uitest::XServer::WhileStopped(
          pid, {"mousedown", "1", "mousemove", N(off ? offX : edgeX), N(off ? offY : edgeY), "mouseup", "1"}));
      ASSERT_TRUE(TakesClickAndKeys("probe" + N(++probe))) << m_run.Err();
    }
  CloseBox();
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "cells Ann Bartholomew Fitzgerald-Huntington of Upper Wolverhampton 3.5\n");
  EXPECT_EQ(Orders(), kOrdersBack);
}

// Some thousands of events at random over the whole form and just beyond
// its right and bottom edges (a fixed seed, so a failure repeats): moves,
// clicks, double clicks, drags, navigation keys and Escape, sent in
// batches. After each batch the program answers; every few batches a click
// and typing still reach the text field; at the end the close box ends the
// form and the rows are as they were. WALK_SEED and WALK_EVENTS choose
// another walk by hand; a failure names the seed and the batch's events.
TEST_F(WidgetWalkX11, ARandomWalkOverEveryWidgetLeavesTheProgramTakingInputAndTheRowsAsTheyWere) {
  const char* seedText = std::getenv("WALK_SEED");
  const char* eventsText = std::getenv("WALK_EVENTS");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 74u;
  const int events = eventsText ? std::atoi(eventsText) : 1500;
  constexpr int kBatch = 15, kProbeEvery = 10;  // events per batch, batches per probe
  Start("walk_x11.xml", "Walk ready", 100 + events / 20);
  TakeClipboard();
  uitest::WalkSteps walk(seed, {.moves = 3, .clicks = 2, .doubleClicks = 1, .drags = 1, .rightClicks = 0, .wheels = 0,
                                .keys = 3, .dragX = 30, .dragY = 20, .doubleClickDelay = "",
                                .keyNames = {std::begin(kKeys), std::end(kKeys)}});
  int batches = 0;
  for (int first = 0; first < events; first += kBatch) {
    const uitest::WalkBatch batch = walk.Batch(m_cx, m_cy, 660, 420, std::min(kBatch, events - first));
    Xdo(batch.words);
    const std::string where = "seed " + N(int(seed)) + ", events " + N(first) + "..: xdotool" + batch.trail;
    ASSERT_TRUE(Answers()) << where << "\n" << m_run.Err();
    if (++batches % kProbeEvery == 0) {
      ASSERT_TRUE(TakesClickAndKeys("walk" + N(batches))) << where << "\n" << m_run.Err();
    }
  }
  ASSERT_TRUE(TakesClickAndKeys("walked")) << m_run.Err();
  CloseBox();
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "cells Ann Bartholomew Fitzgerald-Huntington of Upper Wolverhampton 3.5\n");
  EXPECT_EQ(Orders(), kOrdersBack);
}
