// Creation and destruction, subclassing, window longs, sending and posting.
#include "Fixture.h"

#include "platform/ui/Edit.h"

#include <thread>
#include "TestWait.h"

using namespace plat;
using namespace uitest;

namespace {

class WindowCore : public UiTest {};

TEST_F(WindowCore, CreationAndDestructionMessagesComeInOrder) {
  HWND top = MakeTop(10, 10, 200, 100, WS_POPUP);
  HWND a = MakeChild(top, 0, 0, 50, 50, 1);
  HWND b = MakeChild(a, 0, 0, 10, 10, 2);
  ASSERT_TRUE(top && a && b);
  std::vector<UINT> created = Messages({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}, top);
  EXPECT_EQ(created, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));

  ClearLog();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY runs parent first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> order;
  for (const Record& r : Log()) {
    if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.push_back({r.hwnd, r.msg});
  }
  std::vector<std::pair<HWND, UINT>> expected = {{top, WM_DESTROY}, {a, WM_DESTROY}, {b, WM_DESTROY},
                                                 {b, WM_NCDESTROY}, {a, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(b));
}

LRESULT RefuseCreate(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE) return -1;
  return DefWindowProc(h, m, w, l);
}

TEST_F(WindowCore, CreationFailsForUnknownClassMissingParentOrRefusal) {
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(CreateWindowEx(0, "Recorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, 0, nullptr), nullptr);
  WNDCLASS c;
  c.lpfnWndProc = RefuseCreate;
  c.lpszClassName = "Refuser";
  ASSERT_TRUE(RegisterClass(c));
  EXPECT_FALSE(RegisterClass(c));  // the name is taken (any case)
  EXPECT_EQ(CreateWindowEx(0, "REFUSER", u"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr), nullptr);
  UnregisterClass("Refuser");
}

WNDPROC g_saved = nullptr;
std::vector<UINT> g_seenBySubclass;
LRESULT Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_seenBySubclass.push_back(m);
  if (m == WM_USER + 7) return 42;  // handled here, never reaches the class
  return CallWindowProc(g_saved, h, m, w, l);
}

TEST_F(WindowCore, SubclassingReplacesAndChainsTheProcedure) {
  HWND h = MakeTop(0, 0, 50, 50);
  g_saved = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<intptr_t>(Subclass)));
  ASSERT_NE(g_saved, nullptr);
  ClearLog();
  EXPECT_EQ(SendMessage(h, WM_USER + 7, 0, 0), 42);
  EXPECT_TRUE(Messages({WM_USER + 7}).empty());
  SendMessage(h, WM_USER + 8, 0, 0);
  EXPECT_EQ(Messages({WM_USER + 8}), (std::vector<UINT>{WM_USER + 8}));
  EXPECT_EQ(g_seenBySubclass.back(), WM_USER + 8u);
  // Restoring the saved procedure ends the subclass.
  SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_saved));
  g_seenBySubclass.clear();
  SendMessage(h, WM_USER + 7, 0, 0);
  EXPECT_TRUE(g_seenBySubclass.empty());
}

TEST_F(WindowCore, UserDataTextAndExtraSlots) {
  HWND h = MakeTop(0, 0, 50, 50);
  SetWindowLongPtr(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  EXPECT_TRUE(SetWindowText(h, u"Inventory"));
  EXPECT_EQ(GetWindowText(h), u"Inventory");
  EXPECT_EQ(GetClassName(h), "Recorder");
  HWND c = MakeChild(h, 1, 2, 3, 4, 77);
  EXPECT_EQ(GetDlgItem(h, 77), c);
  EXPECT_EQ(GetParent(c), h);
}

// Text of a length of its own keeps a zero character and what follows it, in
// a plain window and in an edit control; text up to its terminator stops at
// the zero, as it always did; text without a zero reaches a window as
// WM_SETTEXT, so a class that handles only that message still sees it.
TEST_F(WindowCore, TextOfALengthKeepsAZeroCharacter) {
  const std::u16string zero(u"a\0b", 3);
  HWND h = MakeTop(0, 0, 50, 50);
  HWND edit = CreateWindowEx(0, EditClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, h, 5, nullptr);
  ASSERT_NE(edit, nullptr);
  for (HWND w : {h, edit}) {
    EXPECT_TRUE(SetWindowTextN(w, zero));
    EXPECT_EQ(GetWindowText(w), zero);
    EXPECT_TRUE(SetWindowText(w, zero.c_str()));
    EXPECT_EQ(GetWindowText(w), u"a");
    EXPECT_TRUE(SetWindowTextN(w, std::u16string_view()));
    EXPECT_EQ(GetWindowText(w), u"");
  }
  ClearLog();
  EXPECT_TRUE(SetWindowTextN(h, u"plain"));
  EXPECT_EQ(Messages({WM_SETTEXT}), (std::vector<UINT>{WM_SETTEXT}));
  EXPECT_EQ(GetWindowText(h), u"plain");
}

TEST_F(WindowCore, SentMessagesRunBeforeQueuedOnes) {
  HWND h = MakeTop(0, 0, 50, 50);
  Pump();
  ClearLog();
  PostMessage(h, WM_USER + 1, 0, 0);
  PostMessage(h, WM_USER + 2, 0, 0);
  SendMessage(h, WM_USER + 3, 0, 0);  // runs at once
  EXPECT_EQ(Messages({WM_USER + 1, WM_USER + 2, WM_USER + 3}), (std::vector<UINT>{WM_USER + 3}));
  Pump();
  EXPECT_EQ(Messages({WM_USER + 1, WM_USER + 2, WM_USER + 3}),
            (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(WindowCore, QuitComesAfterPostedMessagesAndThreadMessagesHaveNoWindow) {
  PostQuitMessage(5);
  PostMessage(nullptr, WM_USER + 9, 1, 2);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 9u);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(WindowCore, QueueDescriptorWakesAWaitAndTimersFire) {
  HWND h = MakeTop(0, 0, 50, 50);
  Pump();
  size_t index = 99;
  EXPECT_EQ(MsgWaitForMultiple(nullptr, 0, 0, &index), WaitTimeout);
  PostMessage(h, WM_USER, 0, 0);
  ASSERT_EQ(MsgWaitForMultiple(nullptr, 0, 1000, &index), WaitSignalled);
  EXPECT_EQ(index, 0u);
  Pump();
  ClearLog();
  SetTimer(h, 3, 10, nullptr);
  ASSERT_EQ(MsgWaitForMultiple(nullptr, 0, 2000, &index), WaitSignalled);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_TRUE(KillTimer(h, 3));
  EXPECT_FALSE(KillTimer(h, 3));
}

int g_timerCalls = 0;
void CountTimer(HWND, UINT, uintptr_t, uint32_t) { ++g_timerCalls; }

TEST_F(WindowCore, OnlyLiveTimerCallbacksAreCalled) {
  uintptr_t id = SetTimer(nullptr, 0, 0, CountTimer);
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessage(m);
  EXPECT_EQ(g_timerCalls, 1);
  KillTimer(nullptr, id);
  DispatchMessage(m);  // the timer is gone: its callback is not called again
  EXPECT_EQ(g_timerCalls, 1);
  // A posted WM_TIMER with a made-up callback address goes nowhere.
  HWND h = MakeTop(0, 0, 10, 10);
  PostMessage(h, WM_TIMER, 9, 0x1234);
  Pump();
  EXPECT_EQ(g_timerCalls, 1);
}

TEST_F(WindowCore, MessagesSentFromAnotherThreadRunOnTheOwnerThread) {
  HWND h = MakeTop(0, 0, 50, 50);
  uint32_t owner = GetWindowThreadId(h);
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] { result = SendMessage(h, WM_GETTEXTLENGTH, 0, 0); });
  // The owner serves the sent message when it retrieves messages.
  EXPECT_TRUE(PumpUntil(kEventMs, [&] { return result != -1; }));
  worker.join();
  EXPECT_EQ(result, 3);  // "top"
  EXPECT_EQ(owner, GetWindowThreadId(h));
}

TEST_F(WindowCore, AThreadThatEndsTakesItsWindowsWithIt) {
  HWND theirs = nullptr;
  std::thread worker([&] { theirs = MakeTop(0, 0, 20, 20); });
  worker.join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_FALSE(PostMessage(theirs, WM_USER, 0, 0));
}

}  // namespace

namespace {

// The top-level z-order from the top down.
std::vector<HWND> TopLevelOrder(HWND any) {
  std::vector<HWND> order;
  for (HWND h = GetWindow(any, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) order.push_back(h);
  return order;
}

// Placing a window below another keeps it in its own band: topmost windows
// always stay above the ordinary ones, whatever window they are placed below.
TEST_F(WindowCore, PlacingBelowAWindowOfTheOtherBandKeepsTheTopmostBandFirst) {
  HWND plain1 = MakeTop(0, 0, 10, 10);
  HWND plain2 = MakeTop(0, 0, 10, 10);
  HWND pinned1 = MakeTop(0, 0, 10, 10);
  HWND pinned2 = MakeTop(0, 0, 10, 10);
  const uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ASSERT_TRUE(SetWindowPos(pinned1, HWND_TOPMOST, 0, 0, 0, 0, keep));
  ASSERT_TRUE(SetWindowPos(pinned2, HWND_TOPMOST, 0, 0, 0, 0, keep));
  EXPECT_EQ(TopLevelOrder(plain1), (std::vector<HWND>{pinned2, pinned1, plain2, plain1}));

  struct Case {
    HWND moved, below;
    std::vector<HWND> order;
  };
  const Case cases[] = {
      {pinned2, plain1, {pinned1, pinned2, plain2, plain1}},  // bottom of the topmost band
      {plain1, pinned1, {pinned1, pinned2, plain1, plain2}},  // top of the ordinary band
      {plain1, plain2, {pinned1, pinned2, plain2, plain1}},   // within a band: just below
      {pinned1, pinned2, {pinned2, pinned1, plain2, plain1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetWindowPos(c.moved, c.below, 0, 0, 0, 0, keep));
    EXPECT_EQ(TopLevelOrder(plain1), c.order);
  }
  for (HWND h : {plain1, plain2, pinned1, pinned2}) DestroyWindow(h);
}

}  // namespace
