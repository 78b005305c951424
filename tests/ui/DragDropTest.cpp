// Drag and drop between windows, and the clipboard's text round trip.
#include "Fixture.h"

#include <functional>

#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"

using namespace plat;
using namespace uitest;

namespace {

// The tests play both sides of a drag: Drag presses the button and enters the drag loop, a timer
// injects the rest of the input from inside it, and Target logs the calls it receives.
class DragDrop : public UiTest {};

// Accepts text; copy with Ctrl held, else move; refuses when told to.
struct Target : DropTarget {
  // The calls in the order they came, which is how the tests tell a drop from a leave.
  std::vector<std::string> calls;
  std::u16string dropped;
  bool refuse = false;
  // Picks the effect from the keys, then falls back to copy if the source does not allow it.
  // Without Ctrl the wish is move: if only copy is allowed the result is copy, and if only link is
  // allowed the final mask gives 0, which is DROPEFFECT_NONE.
  uint32_t Want(uint32_t keys, uint32_t allowed) {
    if (refuse) return DROPEFFECT_NONE;
    uint32_t e = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return (e & allowed) ? e : (allowed & DROPEFFECT_COPY);
  }
  uint32_t DragEnter(const DataObject& d, uint32_t keys, POINT, uint32_t allowed) override {
    calls.push_back("enter");
    // The data can be checked only on entering and dropping, as DragOver is not given the object.
    return d.Has(CF_UNICODETEXT) ? Want(keys, allowed) : DROPEFFECT_NONE;
  }
  uint32_t DragOver(uint32_t keys, POINT, uint32_t allowed) override {
    calls.push_back("over");
    return Want(keys, allowed);
  }
  void DragLeave() override { calls.push_back("leave"); }
  uint32_t Drop(const DataObject& d, uint32_t keys, POINT, uint32_t allowed) override {
    calls.push_back("drop");
    d.GetText(&dropped);
    return Want(keys, allowed);
  }
};

// Carries the moves to the timer callback, which has no parameter for user data.
std::function<void()> g_moves;
void RunMoves(HWND, UINT, uintptr_t id, uint32_t) {
  KillTimer(nullptr, id);
  g_moves();
}

// Presses on the source at (x, y), then runs the drag loop while `moves`
// injects the rest from inside it.
uint32_t Drag(int x, int y, uint32_t allowed, std::function<void()> moves) {
  headless::MouseMove(x, y);
  headless::MouseButtonEvent(headless::Left, true);
  // Lets the source window handle the press before the drag loop takes over the input.
  Pump();
  g_moves = std::move(moves);
  // Set before DoDragDrop, which returns only when the drag has ended; input injected after the
  // call would come too late.
  SetTimer(nullptr, 0, 1, RunMoves);
  DataObject data;
  data.SetText(u"order 42");
  return DoDragDrop(data, allowed);
}

TEST_F(DragDrop, ADropOnAnotherWindowTakesTheTargetsEffect) {
  MakeTop(0, 0, 100, 100);
  HWND to = MakeTop(200, 0, 100, 100);
  // Lies at (210, 10) to (240, 40) on the screen, so the move to (220, 20) below hits it. It has
  // no target of its own.
  HWND inner = MakeChild(to, 10, 10, 30, 30);
  Target t;
  ASSERT_TRUE(RegisterDragDrop(to, &t));
  // A window takes one target at a time, so registering it again is refused.
  EXPECT_FALSE(RegisterDragDrop(to, &t));
  uint32_t effect = Drag(50, 50, DROPEFFECT_COPY | DROPEFFECT_MOVE, [] {
    headless::MouseMove(150, 50);   // over nothing
    headless::MouseMove(220, 20);   // over the child: its parent's target takes it
    headless::MouseMove(250, 50);
    headless::MouseButtonEvent(headless::Left, false);
  });
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_EQ(t.dropped, u"order 42");
  // The move to x = 150 falls in the gap between the windows and logs nothing. Going from the
  // child to its parent gives "over" and no "leave", because the target stays the same.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(GetCapture(), nullptr);
  (void)inner;
}

TEST_F(DragDrop, ModifiersAllowedEffectsEscapeAndRefusal) {
  MakeTop(0, 0, 100, 100);
  HWND to = MakeTop(200, 0, 100, 100);
  Target t;
  RegisterDragDrop(to, &t);
  struct Case { uint32_t allowed; bool ctrl; bool escape; bool refuse; uint32_t effect; } cases[] = {
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, true, false, false, DROPEFFECT_COPY},
      {DROPEFFECT_COPY, false, false, false, DROPEFFECT_COPY},       // move not allowed: copy
      {DROPEFFECT_LINK, false, false, false, DROPEFFECT_NONE},       // nothing the target takes
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, false, true, false, DROPEFFECT_NONE},
      {DROPEFFECT_COPY | DROPEFFECT_MOVE, false, false, true, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    // The same target serves all the cases, so its log and text must be emptied or a result from
    // the previous case would count for this one.
    t.calls.clear();
    t.dropped.clear();
    t.refuse = c.refuse;
    uint32_t effect = Drag(50, 50, c.allowed, [&c] {
      headless::MouseMove(250, 50);
      // Ctrl goes down only after the target was entered with move as its effect, so the expected
      // copy shows that the effect is worked out again from the current keys.
      if (c.ctrl) headless::Key(VK_CONTROL, true);
      if (c.escape) headless::KeyPress(VK_ESCAPE);
      headless::MouseMove(251, 50);
      headless::MouseButtonEvent(headless::Left, false);
      // Released again so that the next case does not start with Ctrl held.
      if (c.ctrl) headless::Key(VK_CONTROL, false);
    });
    // Handles messages still queued, so that they do not reach the next case's drag.
    Pump();
    EXPECT_EQ(effect, c.effect) << c.allowed << c.ctrl << c.escape << c.refuse;
    bool dropped = !t.calls.empty() && t.calls.back() == "drop";
    EXPECT_EQ(dropped, c.effect != DROPEFFECT_NONE);
    if (!dropped) {
      // This holds for a release over the target too: when its last answer was no effect, it gets
      // a leave in place of a drop.
      EXPECT_EQ(t.calls.back(), "leave");
    }
  }
  EXPECT_TRUE(RevokeDragDrop(to));
  EXPECT_FALSE(RevokeDragDrop(to));
}

TEST_F(DragDrop, ClipboardTextRoundTripsInBothForms) {
  ASSERT_TRUE(SetClipboardText(u"Straße 7"));
  std::u16string back;
  ASSERT_TRUE(GetClipboardText(&back));
  EXPECT_EQ(back, u"Straße 7");
  // Access by format goes between OpenClipboard and CloseClipboard; the text helpers are called
  // outside that pair.
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(GetClipboardData(CF_TEXT, &bytes));
  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // would become part of \x9F. Reading the bytes as a C string relies on the terminating zero
  // stored with the text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Stra\xC3\x9F" "e 7");  // UTF-8
  EXPECT_FALSE(OpenClipboard(nullptr));  // one opener at a time
  uint32_t mine = RegisterClipboardFormat("MorvaneObject");
  EXPECT_EQ(mine, RegisterClipboardFormat("MorvaneObject"));
  EXPECT_FALSE(IsClipboardFormatAvailable(mine));
  // Removes the earlier text, so the Unicode form found below can only come from the 8-bit text
  // set next.
  EmptyClipboard();
  const char only8[] = "plain";
  // sizeof counts the terminating zero, so six bytes are stored for "plain".
  SetClipboardData(CF_TEXT, only8, sizeof only8);
  SetClipboardData(mine, "\x01\x02", 2);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));  // made from the 8-bit text
  EXPECT_TRUE(GetClipboardData(mine, &bytes));
  EXPECT_EQ(bytes.size(), 2u);
  CloseClipboard();
  ASSERT_TRUE(GetClipboardText(&back));
  EXPECT_EQ(back, u"plain");
}

}  // namespace
