// The progress bar's cells and its animation timer, on a headless form with
// the host's timers on a clock the test moves.
#include <gtest/gtest.h>

#include "FormFixture.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_Color.h"
#include "widgets/DT_UI_ProgressBar_Win32.h"

using namespace formtest;

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

class ProgressBars : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    g_now = 1000;
    SetTimerClock(&FakeClock);
    InitTimers();
  }
  void TearDown() override {
    FormsTest::TearDown();
    TermTimers();
    SetTimerClock(nullptr);
  }
  // A bar of inner width 100 (104 with its frame) on a form.
  Ref<ProgressBar> MakeBar(Ref<CommonForm>& form, int32_t min, int32_t max) {
    form = MakeForm(200, 60);
    Ref<ProgressBar> bar(DT_NEW ProgressBar());
    bar->X().SetPixels(0);
    bar->Y().SetPixels(0);
    bar->Width().SetPixels(104);
    bar->Height().SetPixels(18);
    bar->SetRange(min, max);
    form->ChildInsert(bar.Get(), nullptr, true);
    Open(form.Get());
    return bar;
  }
  // Whether cell j shows a segment: its middle differs from the background.
  bool CellDrawn(CommonForm* form, ProgressBar* bar, int32_t j) {
    const ColorRef back = bar->SchemeColor(FindColorName(String(u"ProgressbarBackground")));
    return PixelAt(form, 2 + 10 * j + 4, 9) != back;
  }
};

}  // namespace

// The cells filled for a value: up to index MulDiv(100, pos, range) / 10;
// none for 0 or an empty range; a value below min counts its distance.
TEST_F(ProgressBars, AValueFillsTheCellsUpToItsShareOfTheInnerWidth) {
  struct Case {
    int32_t min, max, value;
    int32_t lastCell;  // -1: none
  } cases[] = {{0, 100, 0, -1}, {0, 100, 1, 0}, {0, 100, 50, 5}, {0, 100, 250, 9}, {0, 100, -50, 5}, {30, 30, 20, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " value " << c.value);
    Ref<CommonForm> form;
    Ref<ProgressBar> bar = MakeBar(form, c.min, c.max);
    bar->SetPosition(c.value);
    Pump();
    for (int32_t j = 0; j < 10; ++j)
      EXPECT_EQ(CellDrawn(form.Get(), bar.Get(), j), j <= c.lastCell) << "cell " << j;
    EXPECT_FALSE(bar->IsAnimating());
  }
}

// The value -1 starts a 50 ms timer whose ticks move the train; another
// value stops it, and a bar that goes while animating takes its timer along.
TEST_F(ProgressBars, MinusOneAnimatesOnATimerThatEndsWithTheValueOrTheBar) {
  Ref<CommonForm> form;
  Ref<ProgressBar> bar = MakeBar(form, 0, 100);
  const size_t before = GetTimerQueue()->UsedCount();
  bar->SetPosition(-1);
  EXPECT_TRUE(bar->IsAnimating());
  EXPECT_EQ(GetTimerQueue()->UsedCount(), before + 1);
  for (int tick = 1; tick <= 3; ++tick) {
    g_now += 50;
    EXPECT_NE(FireDueTimer(), -1);
    DispatchQueuedEvents();
    EXPECT_EQ(bar->GetPhase(), tick);
  }
  bar->SetPosition(20);
  EXPECT_FALSE(bar->IsAnimating());
  EXPECT_EQ(GetTimerQueue()->UsedCount(), before);

  bar->SetPosition(-1);
  EXPECT_EQ(GetTimerQueue()->UsedCount(), before + 1);
  form->ChildRemove(bar.Get(), true);
  bar = nullptr;
  EXPECT_EQ(GetTimerQueue()->UsedCount(), before) << "the bar's destructor removes its timer";
}
