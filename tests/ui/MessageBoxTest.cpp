// Message boxes: answered by the kernel's test hook, and as real windows
// driven by injected input.
#include "Fixture.h"

#include <functional>

#include "platform/kernel/Kernel.h"
#include "platform/ui/MessageBoxWindow.h"

using namespace plat;
using namespace uitest;

namespace {

class MessageBox : public UiTest {};

struct Seen {
  std::string text, caption;
  uint32_t flags = 0;
};

int Hook(const char* text, const char* caption, uint32_t flags, void* context) {
  auto* seen = static_cast<Seen*>(context);
  *seen = Seen{text, caption, flags};
  return IdRetry;
}

TEST_F(MessageBox, TheTestHookAnswersWithoutAWindow) {
  Seen seen;
  SetMessageBoxHook(Hook, &seen);
  int answer = ShowMessageBox(nullptr, "Disk full", "Inventory Error", MbRetryCancel | MbIconError);
  SetMessageBoxHook(nullptr, nullptr);
  EXPECT_EQ(answer, IdRetry);
  EXPECT_EQ(seen.text, "Disk full");
  EXPECT_EQ(seen.caption, "Inventory Error");
  EXPECT_EQ(seen.flags, static_cast<uint32_t>(MbRetryCancel | MbIconError));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // nothing was shown
}

// Runs `act` once from inside the box's own message loop.
std::function<void(HWND)> g_act;
HWND g_ownerSeenDisabled = nullptr;
bool g_ownerWasDisabled = false;
void CALLBACK_Act(HWND, UINT, uintptr_t id, uint32_t) {
  KillTimer(nullptr, id);
  HWND box = GetActiveWindow();
  ASSERT_EQ(GetClassName(box), MessageBoxClassName);
  if (g_ownerSeenDisabled) g_ownerWasDisabled = !IsWindowEnabled(g_ownerSeenDisabled);
  g_act(box);
}

int RunBox(HWND owner, uint32_t flags, std::function<void(HWND)> act) {
  g_act = std::move(act);
  SetTimer(nullptr, 0, 5, CALLBACK_Act);
  return ShowMessageBoxWindow(owner, "Save the changes to\nthe order?", "Orders Question", flags);
}

void ClickButton(HWND box, int id) {
  HWND b = GetDlgItem(box, static_cast<uintptr_t>(id));
  ASSERT_NE(b, nullptr);
  RECT r;
  GetWindowRect(b, &r);
  headless::Click(r.left + 5, r.top + 5);
}

TEST_F(MessageBox, ABoxIsAModalWindowAnsweredByItsButtons) {
  HWND owner = MakeTop(100, 100, 400, 300);
  g_ownerSeenDisabled = owner;
  int answer = RunBox(owner, MbYesNoCancel | MbIconQuestion, [owner](HWND box) {
    // A click on the disabled owner reaches nothing.
    ClearLog();
    headless::Click(105, 105);
    Pump();
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN, WM_MOUSEACTIVATE}, owner).empty());
    EXPECT_EQ(GetWindowText(box), u"Orders Question");
    EXPECT_NE(GetDlgItem(box, IdYes), nullptr);
    EXPECT_NE(GetDlgItem(box, IdCancel), nullptr);
    EXPECT_EQ(GetDlgItem(box, IdOk), nullptr);
    ClickButton(box, IdNo);
  });
  g_ownerSeenDisabled = nullptr;
  EXPECT_EQ(answer, IdNo);
  EXPECT_TRUE(g_ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(MessageBox, KeysAnswerByTheSet) {
  struct Case { uint32_t flags; std::vector<uint32_t> keys; int answer; } cases[] = {
      {MbOk, {VK_ESCAPE}, IdOk},
      {MbOkCancel, {VK_ESCAPE}, IdCancel},
      {MbYesNo, {VK_ESCAPE, VK_RETURN}, IdYes},  // no Escape answer: Enter on the first button
      {MbYesNo, {VK_TAB, VK_RETURN}, IdNo},
      {MbAbortRetryIgnore, {VK_LEFT, VK_SPACE}, IdIgnore},
      {0x7 | 0x70, {VK_RETURN}, IdOk},  // unknown set and icon: OK alone, no icon
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> keys = c.keys;
    int answer = RunBox(nullptr, c.flags, [keys](HWND) {
      for (uint32_t k : keys) headless::KeyPress(k);
    });
    EXPECT_EQ(answer, c.answer) << std::hex << c.flags;
  }
}

// The user goes to another program while the box waits, with the second
// button chosen, and comes back by a click on the owner: the box is active
// again, its keys on the button chosen, and Return answers it.
TEST_F(MessageBox, ABoxLeftForAnotherProgramTakesTheKeysAgainOnItsButton) {
  HWND owner = MakeTop(100, 100, 400, 300);
  // (Activation and focus follow at once; the keys wait for the box's loop.)
  int answer = RunBox(owner, MbYesNoCancel, [](HWND box) {
    SetFocus(GetDlgItem(box, IdNo));
    headless::SetForeignFocus(true);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    headless::Click(105, 105);
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(GetFocus(), GetDlgItem(box, IdNo));
    headless::KeyPress(VK_RETURN);
  });
  EXPECT_EQ(answer, IdNo);
  EXPECT_EQ(GetActiveWindow(), owner);
}

// While the box waits, the program itself asks for its owner (a field's
// focus moved by a handler, a form brought to the front): the owner stays
// disabled and inactive, the box keeps the activation and the keys, and
// Return answers it.
TEST_F(MessageBox, TheProgramAskingForTheOwnerLeavesTheKeysOnTheBox) {
  struct Case {
    const char* what;
    std::function<void(HWND owner, HWND field)> ask;
  } cases[] = {
      {"a field of the owner takes the focus", [](HWND, HWND field) { SetFocus(field); }},
      {"the owner is made active", [](HWND owner, HWND) { SetActiveWindow(owner); }},
      {"the owner is brought to the foreground", [](HWND owner, HWND) { SetForegroundWindow(owner); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = MakeTop(100, 100, 400, 300);
    HWND field = MakeChild(owner, 10, 10, 100, 20);
    SetFocus(field);
    int answer = RunBox(owner, MbYesNo, [&](HWND box) {
      SetFocus(GetDlgItem(box, IdNo));
      c.ask(owner, field);
      EXPECT_EQ(GetActiveWindow(), box);
      EXPECT_EQ(GetFocus(), GetDlgItem(box, IdNo));
      EXPECT_FALSE(IsWindowEnabled(owner));
      headless::KeyPress(VK_RETURN);
    });
    EXPECT_EQ(answer, IdNo);
    EXPECT_EQ(GetActiveWindow(), owner);
    DestroyWindow(owner);
  }
}

TEST_F(MessageBox, AQuitEndsTheBoxAndIsPostedAgain) {
  int answer = RunBox(nullptr, MbYesNoCancel, [](HWND) { PostQuitMessage(7); });
  EXPECT_EQ(answer, IdCancel);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
}

}  // namespace
