// Message boxes: the test hook, the presenter, and the headless default answers.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace plat;

namespace {

struct Seen {
  std::string text, caption;
  uint32_t flags = 0;
  int calls = 0;
};

// Copies the strings into the Seen passed as context, so the test can read them after the call.
// IdNo is neither the first button of the box shown nor the presenter's answer.
int Hook(const char* text, const char* caption, uint32_t flags, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->text = text;
  seen->caption = caption;
  seen->flags = flags;
  ++seen->calls;
  return IdNo;
}

// Shared by both presenters and never reset by them, so a test zeroes it before counting.
int g_presented = 0;
int Presenter(void*, const char*, const char*, uint32_t) {
  ++g_presented;
  return IdCancel;
}

// A presenter that finds no one to show the box to.
int Declining(void*, const char*, const char*, uint32_t) {
  ++g_presented;
  return 0;
}

// Sets MORVANE_DISPLAY for the life of the object.
struct DisplayEnv {
  explicit DisplayEnv(const char* value) {
    const char* old = getenv("MORVANE_DISPLAY");
    hadOld = old != nullptr;
    // The value is copied because the setenv below may invalidate the pointer getenv gave.
    if (old)
      saved = old;
    setenv("MORVANE_DISPLAY", value, 1);
  }
  // A variable that was unset before is removed again, not left as an empty string.
  ~DisplayEnv() {
    if (hadOld)
      setenv("MORVANE_DISPLAY", saved.c_str(), 1);
    else
      unsetenv("MORVANE_DISPLAY");
  }
  bool hadOld;
  std::string saved;
};

}  // namespace

TEST(KernelMessageBox, HookAnswersAndSeesTheBox) {
  Seen seen;
  SetMessageBoxHook(Hook, &seen);
  SetMessageBoxPresenter(Presenter);
  g_presented = 0;
  DisplayEnv env("x11");
  EXPECT_EQ(ShowMessageBox(nullptr, "Save changes?", "Editor", MbYesNoCancel | MbIconQuestion), IdNo);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text, "Save changes?");
  EXPECT_EQ(seen.caption, "Editor");
  EXPECT_EQ(seen.flags, uint32_t(MbYesNoCancel | MbIconQuestion));
  EXPECT_EQ(g_presented, 0) << "the hook wins over the presenter";
  // The hook's context points at the local seen, so it must be cleared before the test returns.
  SetMessageBoxHook(nullptr, nullptr);
  SetMessageBoxPresenter(nullptr);
}

TEST(KernelMessageBox, PresenterShowsUnlessHeadless) {
  SetMessageBoxPresenter(Presenter);
  g_presented = 0;
  {
    DisplayEnv env("x11");
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MbOkCancel), IdCancel);
    EXPECT_EQ(g_presented, 1);
  }
  {
    DisplayEnv env("headless");
    // IdOk instead of the presenter's IdCancel, and a count still at 1, show that the presenter
    // was not asked.
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MbOkCancel), IdOk);
    EXPECT_EQ(g_presented, 1);
  }
  SetMessageBoxPresenter(nullptr);
}

TEST(KernelMessageBox, WithoutPresenterTheFirstButtonAnswersAndTextGoesToStderr) {
  // The icon and topmost bits are mixed in to show that only the button set decides: MbYesNo with
  // MbTopmost still answers IdYes.
  struct Case {
    uint32_t flags;
    int answer;
  } cases[] = {
      {MbOk, IdOk},           {MbOkCancel | MbIconWarning, IdOk}, {MbAbortRetryIgnore, IdAbort},
      {MbYesNoCancel, IdYes}, {MbYesNo | MbTopmost, IdYes},        {MbRetryCancel, IdRetry},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int answer = ShowMessageBox(nullptr, "Disk full", "Backup", c.flags);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << c.flags;
    EXPECT_NE(err.find("Backup: Disk full"), std::string::npos) << err;
  }
  // Text and caption may both be null; the box is still answered.
  EXPECT_EQ(ShowMessageBox(nullptr, nullptr, nullptr, MbOk), IdOk);
}

// A presenter that cannot show the box (no display could be opened) leaves
// it to the kernel: the text is written, the first button answers.
TEST(KernelMessageBox, ABoxThePresenterDeclinesAnswersItsFirstButtonAndIsWritten) {
  SetMessageBoxPresenter(Declining);
  g_presented = 0;
  DisplayEnv env("x11");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(nullptr, "Disk full", "Backup", MbYesNo), IdYes);
  std::string err = testing::internal::GetCapturedStderr();
  // The presenter was asked once, and its 0 was taken as no answer rather than as a button.
  EXPECT_EQ(g_presented, 1);
  EXPECT_NE(err.find("Backup: Disk full"), std::string::npos) << err;
  SetMessageBoxPresenter(nullptr);
}
