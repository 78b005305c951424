// Message boxes and the assertion path.
#include "core/DT_Fatal.h"
#include "core/DT_String.h"

#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks message box mapping, captions and the assertion path without opening a window. The
// fixture points g_box at its own log and installs RecordBox as the platform hook, so a box call
// leaves its text, caption and flags in the log and receives the log's answer as the pressed
// button. RecordBox uses g_box without a null check, so TearDown removes the hook before it clears
// the pointer. The assertion test needs no fixture, as it watches the exit code and output of a
// child process.
struct BoxLog {
  std::string text, caption;
  uint32_t flags = 0;
  int answer = plat::IdOk;
};
BoxLog* g_box = nullptr;

int RecordBox(const char* text, const char* caption, uint32_t flags, void*) {
  g_box->text = text;
  g_box->caption = caption;
  g_box->flags = flags;
  return g_box->answer;
}

class SpineFatal : public testing::Test {
protected:
  void SetUp() override {
    g_box = &m_log;
    plat::SetMessageBoxHook(&RecordBox, nullptr);
  }
  void TearDown() override {
    plat::SetMessageBoxHook(nullptr, nullptr);
    // Empty hooks remove the application name, which would otherwise show up in the captions of
    // later tests.
    SetAppHostHooks(AppHostHooks{});
    g_box = nullptr;
  }
  BoxLog m_log;
};

// The icon kind sits in bits 4 to 7 and the button set in the low four, so each can be compared
// apart from the other flags.
constexpr uint32_t kIconMask = 0xF0, kButtonMask = 0x0F;

TEST_F(SpineFatal, IconKindsAndButtonSetsMapToTheBox) {
  struct Case {
    int icon, buttons;
    uint32_t iconFlag, buttonFlag;
  } cases[] = {
      {MbkError, MbkOkCancel, plat::MbIconError, plat::MbOkCancel},
      {MbkWarning, MbkYesNo, plat::MbIconWarning, plat::MbYesNo},
      {MbkQuestion, MbkYesNoCancel, plat::MbIconQuestion, plat::MbYesNoCancel},
      {MbkInformation, MbkAbortRetryIgnore, plat::MbIconInformation, plat::MbAbortRetryIgnore},
      {7, 9, 0, plat::MbOk},  // unknown kind: no icon; unknown set: OK alone
  };
  for (const Case& c : cases) {
    PlatformMessageBox(String(u"t"), String(u"c"), c.icon, c.buttons);
    EXPECT_EQ(m_log.flags & kIconMask, c.iconFlag) << c.icon;
    EXPECT_EQ(m_log.flags & kButtonMask, c.buttonFlag) << c.buttons;
    EXPECT_TRUE(m_log.flags & plat::MbTaskModal);
  }
}

TEST_F(SpineFatal, AnswersMapToSmallCodes) {
  struct Case {
    int platform, code;
  } cases[] = {{plat::IdCancel, MbaCancel}, {plat::IdYes, MbaYes},     {plat::IdNo, MbaNo},
               {plat::IdIgnore, MbaIgnore}, {plat::IdAbort, MbaAbort}, {plat::IdRetry, MbaRetry},
               {plat::IdOk, MbaOk}};
  for (const Case& c : cases) {
    m_log.answer = c.platform;
    // The button set stays the same for all answers, even those it does not offer: the code
    // returned depends only on the platform's answer.
    EXPECT_EQ(PlatformMessageBox(String(u"t"), String(u"c"), MbkError, MbkYesNoCancel), c.code);
  }
}

TEST_F(SpineFatal, ApplicationCaptionIsTheNameAndTheKind) {
  ShowMessageBox(String(u"x"), MbkWarning, MbkOk);
  EXPECT_EQ(m_log.caption, "Warning");  // no application object

  AppHostHooks hooks;
  // Being static, the name can be read by the lambda without a capture, and each later assignment
  // shows in the next caption without setting the hooks again.
  static String s_name;
  hooks.getAppName = [](String& name) {
    name = s_name;
    return true;
  };
  SetAppHostHooks(hooks);
  s_name = u"Inventory";
  ShowMessageBox(String(u"x"), MbkWarning, MbkOk);
  EXPECT_EQ(m_log.caption, "Inventory Warning");
  s_name = u"";
  ShowMessageBox(String(u"x"), MbkWarning, MbkOk);
  // An empty name still counts as a name, so the separating space remains.
  EXPECT_EQ(m_log.caption, " Warning");
  s_name.Fill(u'n', 5000);
  ShowMessageBox(String(u"x"), 9, MbkOk);
  EXPECT_EQ(m_log.caption.size(), 1023u);  // cut, never overrun
  EXPECT_EQ(m_log.flags & kIconMask, 0u);
}

TEST(SpineFatalDeathTest, AssertionOnAWorkerThreadEndsTheProcess) {
  EXPECT_EXIT(
      {
        plat::NativeThread worker;
        worker.Start(
            [](void*, plat::Event&) -> uint32_t {
              DT_ASSERT_MSG(1 + 1 == 3, "Worker gave up");
              return 0;
            },
            nullptr);
        worker.Join(plat::Infinite);
      },
      testing::ExitedWithCode(1), "Assertion Failure: \\(spine_fatal_test line [0-9]+\\) Worker gave up, '1 \\+ 1 == 3'");
}

}  // namespace
