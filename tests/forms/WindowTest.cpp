// Windows on a headless display: painting order, hit testing, window
// regions, the capture stack, focus moves and the keys a form handles.
#include "FormFixture.h"

#include "ui/DT_UI_Tooltip.h"
#include "ui/DT_UI_Utility.h"
#include "ui/DT_UI_ParentWindow.h"

#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"

using namespace formtest;

namespace {

constexpr ColorRef Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000;

void Click(FormsTest* t, plat::POINT p, plat::headless::MouseButton b = plat::headless::Left) {
  plat::headless::Click(p.x, p.y, b);
  (void)t;
}

}  // namespace

class Windows : public FormsTest {};

TEST_F(Windows, ADesktopFormWithoutSizeOpensAtEightyPercentOfTheWorkAreaCentred) {
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->InitFromAttributes(nullptr, nullptr);
  form->SetAlign(1);
  m_forms.push_back(form);
  Open(form.Get());
  plat::Rect work = GetUIHAL()->GetWorkArea(true);
  plat::RECT wr, cr;
  plat::GetWindowRect(form->GetNativeWindow(), &wr);
  plat::GetClientRect(form->GetNativeWindow(), &cr);
  // The client is 80 % wide; the frame's height comes off the 80 %.
  EXPECT_EQ(cr.Width(), work.Width() * 80 / 100);
  EXPECT_EQ(wr.Height(), work.Height() * 80 / 100);
  EXPECT_EQ(wr.left, work.left + (work.Width() - wr.Width()) / 2);
  EXPECT_EQ(wr.top, work.top + (work.Height() - wr.Height()) / 2);
}

TEST_F(Windows, AFullWorkspaceFormFollowsTheScreenWhenItChangesSize) {
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->InitFromAttributes(nullptr, nullptr);
  form->SetSizeMode(SizeFullWorkspace);
  m_forms.push_back(form);
  Open(form.Get());
  plat::RECT before;
  plat::GetWindowRect(form->GetNativeWindow(), &before);
  EXPECT_EQ(before.Width(), 1024);
  plat::RECT panelLeft{0, 0, 800, 560};
  plat::headless::SetWorkArea(&panelLeft);
  plat::headless::SetScreenSize(800, 600);
  Pump();
  plat::RECT after;
  plat::GetWindowRect(form->GetNativeWindow(), &after);
  EXPECT_EQ(after, panelLeft);
}

TEST_F(Windows, ChangedSystemColoursRebuildTheColourScheme) {
  Ref<CommonForm> form = MakeForm(100, 100);
  Open(form.Get());
  Ref<HAL> hal = GetUIHAL();
  const ColorRule* rule = nullptr;
  for (const ColorRule& r : GetColorSchemeRules(hal->GetColorScheme()))
    if (r.kind == 1) {
      rule = &r;
      break;
    }
  ASSERT_NE(rule, nullptr);
  int32_t index = int32_t(rule->value);
  uint32_t saved = plat::SysColor(index);
  EXPECT_EQ(hal->GetSchemeColor(rule->index), saved);
  uint32_t changed = saved ^ 0x102030;
  ASSERT_TRUE(plat::SetSysColors(1, &index, &changed));
  EXPECT_EQ(hal->GetSchemeColor(rule->index), changed);
  plat::SetSysColors(1, &index, &saved);
  EXPECT_EQ(hal->GetSchemeColor(rule->index), saved);
}

TEST_F(Windows, LaterSiblingsPaintOverEarlierOnesAndFixedChildrenPaintLast) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> a = AddTile(form.Get(), u"a", Red, {0, 0, 100, 100});
  a->SetElementFlags(ElementCustomAdjust, 0);
  Ref<Tile> fixed = AddTile(a.Get(), u"fixed", Blue, {10, 10, 30, 30});
  fixed->SetStyle(WindowStyleFixed, 0);
  fixed->SetElementFlags(ElementCustomAdjust, 0);
  Ref<Tile> b = AddTile(a.Get(), u"b", Green, {0, 0, 60, 60});
  b->SetElementFlags(ElementCustomAdjust, 0);
  Open(form.Get());
  a->SetRect({0, 0, 100, 100});
  fixed->SetRect({10, 10, 30, 30});
  b->SetRect({0, 0, 60, 60});
  Pump();
  EXPECT_EQ(PixelAt(form.Get(), 20, 20), Blue);   // fixed over the later sibling
  EXPECT_EQ(PixelAt(form.Get(), 50, 50), Green);  // later over earlier
  EXPECT_EQ(PixelAt(form.Get(), 80, 80), Red);
  // Scrolling a's content moves b but not the fixed child.
  a->ScrollContent(0, 20);
  Pump();
  EXPECT_EQ(PixelAt(form.Get(), 20, 20), Blue);
  EXPECT_EQ(PixelAt(form.Get(), 50, 75), Green);
  EXPECT_EQ(PixelAt(form.Get(), 50, 10), Red);
}

TEST_F(Windows, AClickOnOverlappingSiblingsGoesToTheLaterOneInItsOwnCoordinates) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> a = AddTile(form.Get(), u"a", Red, {0, 0, 80, 80});
  Ref<Tile> b = AddTile(form.Get(), u"b", Green, {0, 0, 80, 80});
  a->SetElementFlags(ElementCustomAdjust, 0);
  b->SetElementFlags(ElementCustomAdjust, 0);
  Open(form.Get());
  a->SetRect({10, 10, 90, 90});
  b->SetRect({50, 50, 130, 130});
  Pump();
  Click(this, Screen(form.Get(), 60, 70));
  Pump();
  ASSERT_EQ(b->log.size(), 1u);
  EXPECT_EQ(b->log[0], "down 10,20");
  EXPECT_TRUE(a->log.empty());
}

TEST_F(Windows, APartOfItsParentNeverReceivesTheMouse) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> a = AddTile(form.Get(), u"a", Red, {0, 0, 100, 100});
  a->SetElementFlags(ElementCustomAdjust, 0);
  Ref<Tile> part = AddTile(a.Get(), u"part", Green, {0, 0, 40, 40});
  part->SetElementFlags(ElementCustomAdjust, 0);
  part->SetWindowFlags(WindowFlagPartOfParent, 0);
  Open(form.Get());
  a->SetRect({0, 0, 100, 100});
  part->SetRect({20, 20, 60, 60});
  Pump();
  Click(this, Screen(form.Get(), 30, 35));
  Pump();
  EXPECT_TRUE(part->log.empty());
  ASSERT_EQ(a->log.size(), 1u);
  EXPECT_EQ(a->log[0], "down 30,35");
}

TEST_F(Windows, TheWheelPointIsTakenFromTheScreenBeforeItIsTested) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> a = AddTile(form.Get(), u"a", Red, {0, 0, 50, 50});
  a->SetElementFlags(ElementCustomAdjust, 0);
  Ref<Tile> far = AddTile(form.Get(), u"far", Green, {0, 0, 50, 50});
  far->SetElementFlags(ElementCustomAdjust, 0);
  Open(form.Get());
  a->SetRect({0, 0, 50, 50});
  far->SetRect({140, 90, 190, 140});
  Pump();
  plat::POINT p = Screen(form.Get(), 150, 100);
  plat::headless::MouseMove(p.x, p.y);
  plat::headless::Wheel(1);
  Pump();
  EXPECT_TRUE(a->log.empty());
  ASSERT_FALSE(far->log.empty());
  EXPECT_EQ(far->log.back(), "wheel 1");
}

TEST_F(Windows, ANativeChildIsCutWhereALaterWindowlessSiblingLiesOverIt) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> box = AddTile(form.Get(), u"box", Red, {0, 0, 100, 30});
  box->SetElementFlags(ElementCustomAdjust, 0);
  Ref<Window> edit(DT_NEW Window());
  edit->SetElementFlags(ElementCustomAdjust, 0);
  box->ChildInsert(edit.Get(), nullptr, true);
  Ref<Tile> over = AddTile(form.Get(), u"over", Green, {0, 0, 10, 10});
  over->SetElementFlags(ElementCustomAdjust, 0);
  Open(form.Get());
  edit->DestroyNative();
  edit->SetElementFlags(ElementCustomAdjust, 0);
  edit->CreateWindow("EDIT", nullptr, 0, 0, nullptr);
  ASSERT_TRUE(edit->GetNativeWindow());
  box->SetRect({0, 0, 100, 30});
  over->SetRect({40, 0, 60, 20});
  edit->SetRect({0, 0, 100, 30});
  edit->UpdateVisibleRegion();
  plat::RECT rects[8];
  size_t n = plat::GetWindowRegionRects(edit->GetNativeWindow(), rects, 8);
  ASSERT_GT(n, 0u);
  plat::Region region;
  for (size_t i = 0; i < n && i < 8; ++i)
    region.Union(plat::Rect{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  EXPECT_TRUE(region.Contains({10, 10}));
  EXPECT_FALSE(region.Contains({50, 10}));  // under the later sibling
  EXPECT_TRUE(region.Contains({50, 25}));   // below it
  EXPECT_TRUE(region.Contains({80, 10}));
}

TEST_F(Windows, ANativeWindowOfAnUnknownClassRecordsTheWindowSystemsReason) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Open(form.Get());
  Ref<Window> odd(DT_NEW Window());
  form->ChildInsert(odd.Get(), nullptr, true);
  Status::ClearError();
  odd->CreateWindow("NoSuchClass", nullptr, 0, 0, nullptr);
  EXPECT_EQ(odd->GetNativeWindow(), nullptr);
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_WIN32_GENERAL");
  std::string text = Utf8(Status::GetErrorText());
  EXPECT_NE(text.find("CreateWindowW"), std::string::npos) << text;
  EXPECT_NE(text.find("Cannot find window class.(1407)"), std::string::npos) << text;
  Status::ClearError();
}

TEST_F(Windows, ASeventhCaptureIsRefusedWithAnErrorAndTheStackStaysUsable) {
  Ref<CommonForm> form = MakeForm(100, 100);
  std::vector<Ref<Tile>> tiles;
  for (int i = 0; i < 7; ++i)
    tiles.push_back(AddTile(form.Get(), u"t", Red, {0, 0, 10, 10}));
  Open(form.Get());
  for (int i = 0; i < 6; ++i) {
    tiles[size_t(i)]->PushCapture(false, true, false);
    ASSERT_TRUE(Status::IsOK());
  }
  tiles[6]->PushCapture(false, true, false);
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_UI_TOO_MANY_CAPTURES");
  EXPECT_FALSE(tiles[6]->GetState() & WindowStateCaptured);
  Status::ClearError();
  bool redirect = false;
  EXPECT_EQ(Window::GetCaptureTop(&redirect), tiles[5].Get());
  for (int i = 5; i >= 0; --i)
    tiles[size_t(i)]->PopCapture();
  EXPECT_FALSE(Window::IsCaptureActive());
}

// A pop by the top element gives the capture back to the one below; a second
// pop by an element that holds no entry leaves the stack alone; a pop from
// deeper in the stack (broken nesting) empties it.
TEST_F(Windows, APopByAnElementWithoutAnEntryKeepsTheCaptureBelow) {
  Ref<CommonForm> form = MakeForm(100, 100);
  Ref<Tile> popup = AddTile(form.Get(), u"popup", Red, {0, 0, 10, 10});
  Ref<Tile> button = AddTile(form.Get(), u"button", Red, {0, 0, 10, 10});
  Ref<Tile> third = AddTile(form.Get(), u"third", Red, {0, 0, 10, 10});
  Open(form.Get());
  popup->PushCapture(true, true, false);
  button->PushCapture(false, true, false);
  button->PopCapture();
  bool redirect = false;
  EXPECT_EQ(Window::GetCaptureTop(&redirect), popup.Get());
  button->PopCapture();
  third->PopCapture();
  EXPECT_EQ(Window::GetCaptureTop(&redirect), popup.Get());
  EXPECT_TRUE(redirect);
  EXPECT_TRUE(popup->GetState() & WindowStateCaptured);

  third->PushCapture(false, true, false);
  popup->PopCapture();
  EXPECT_FALSE(Window::IsCaptureActive());
  EXPECT_FALSE(third->GetState() & WindowStateCaptured);
}

// An element that holds the mouse twice (a grid's editor pressed while it
// edits) still holds it after one pop, and gives it back after the second.
TEST_F(Windows, AnElementHoldingTheMouseTwiceStillHoldsItAfterOnePop) {
  Ref<CommonForm> form = MakeForm(100, 100);
  Ref<Tile> below = AddTile(form.Get(), u"below", Red, {0, 0, 10, 10});
  Ref<Tile> editor = AddTile(form.Get(), u"editor", Red, {0, 0, 10, 10});
  Open(form.Get());
  below->PushCapture(true, true, false);
  editor->PushCapture(false, false, false);
  editor->PushCapture(false, true, false);
  ASSERT_TRUE(Status::IsOK());
  editor->PopCapture();
  bool redirect = true;
  EXPECT_EQ(Window::GetCaptureTop(&redirect), editor.Get());
  EXPECT_FALSE(redirect);
  EXPECT_TRUE(editor->GetState() & WindowStateCaptured);
  // A push by another element checks the whole stack.
  Ref<Tile> other = AddTile(form.Get(), u"other", Red, {0, 0, 10, 10});
  other->PushCapture(false, true, false);
  other->PopCapture();
  editor->PopCapture();
  EXPECT_FALSE(editor->GetState() & WindowStateCaptured);
  EXPECT_EQ(Window::GetCaptureTop(&redirect), below.Get());
  below->PopCapture();
  EXPECT_FALSE(Window::IsCaptureActive());
}

// A window torn down (its form closed) while it holds the mouse leaves no
// entry behind, wherever its entry stands: the entry below or above keeps
// the mouse, and once those are popped the stack is empty. (An entry left
// behind held the mouse for no window: the program, its forms all closed,
// spun in its wait step and never ended.)
TEST_F(Windows, AWindowTornDownWhileHoldingTheMouseLeavesNoCaptureEntry) {
  const struct Case {
    const char* what;
    bool below;  // another element's entry below the torn-down one's
    bool above;  // and one pushed above it
    bool popAfter;  // the torn-down element's own loop pops when it ends
  } cases[] = {{"alone", false, false, false},        {"alone, then its loop pops", false, false, true},
               {"on top of another", true, false, false}, {"under another", false, true, false},
               {"under another, then its loop pops", false, true, true}, {"between two", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<CommonForm> form = MakeForm(100, 100);
    Ref<Tile> below = AddTile(form.Get(), u"below", Red, {0, 0, 10, 10});
    Ref<Tile> pressed = AddTile(form.Get(), u"pressed", Red, {0, 0, 10, 10});
    Ref<Tile> above = AddTile(form.Get(), u"above", Red, {0, 0, 10, 10});
    Open(form.Get());
    if (c.below)
      below->PushCapture(true, true, false);
    pressed->PushCapture(false, true, false);
    if (c.above)
      above->PushCapture(false, false, false);
    pressed->DestroyNative();
    EXPECT_FALSE(pressed->GetState() & WindowStateCaptured);
    if (c.popAfter)
      pressed->PopCapture();
    bool redirect = false;
    Window* top = Window::GetCaptureTop(&redirect);
    EXPECT_EQ(top, c.above ? static_cast<Window*>(above.Get()) : c.below ? below.Get() : nullptr);
    if (c.above) {
      above->PopCapture();
      EXPECT_EQ(Window::GetCaptureTop(&redirect), c.below ? static_cast<Window*>(below.Get()) : nullptr);
    }
    if (c.below) {
      EXPECT_TRUE(below->GetState() & WindowStateCaptured);
      below->PopCapture();
    }
    EXPECT_FALSE(Window::IsCaptureActive());
  }
}

TEST_F(Windows, TwoQuickPressesGiveADoubleClickAndAThirdAnotherOne) {
  Ref<CommonForm> form = MakeForm(100, 100);
  Ref<Tile> t = AddTile(form.Get(), u"t", Red, {0, 0, 50, 50});
  t->SetWindowFlags(WindowFlagDoubleClicks, 0);
  Open(form.Get());
  plat::POINT p = Screen(form.Get(), 5, 5);
  for (int i = 0; i < 3; ++i)
    Click(this, p);
  Pump();
  ASSERT_EQ(t->log.size(), 3u);
  EXPECT_EQ(t->log[0], "down 5,5");
  EXPECT_EQ(t->log[1], "double 5,5");
  EXPECT_EQ(t->log[2], "double 5,5");
}

// Two quick presses on an element with a press on another between them (a
// menu chosen from, a button) are two clicks, whether the other takes
// double clicks or not.
TEST_F(Windows, APressElsewhereBetweenTwoQuickPressesMakesThemTwoClicks) {
  for (bool otherTakesDoubles : {false, true}) {
    SCOPED_TRACE(otherTakesDoubles ? "the other takes double clicks" : "the other takes none");
    Ref<CommonForm> form = MakeForm(100, 100);
    Ref<Tile> t = AddTile(form.Get(), u"t", Red, {0, 0, 50, 50});
    Ref<Tile> other = AddTile(form.Get(), u"other", Green, {60, 0, 90, 30});
    t->SetWindowFlags(WindowFlagDoubleClicks, 0);
    if (otherTakesDoubles)
      other->SetWindowFlags(WindowFlagDoubleClicks, 0);
    Open(form.Get());
    plat::Rect r;
    other->GetRect(r);
    Click(this, Screen(form.Get(), 5, 5));
    Click(this, Screen(form.Get(), r.left + 5, r.top + 5));
    Click(this, Screen(form.Get(), 5, 5));
    Pump();
    EXPECT_EQ(t->log, (std::vector<std::string>{"down 5,5", "down 5,5"}));
  }
}

TEST_F(Windows, ShowingAnElementTellsItsSubtreeAsHidingDoes) {
  Ref<CommonForm> form = MakeForm(100, 100);
  Ref<Tile> outer = AddTile(form.Get(), u"outer", Red, {0, 0, 50, 50});
  Ref<Tile> inner = AddTile(outer.Get(), u"inner", Green, {0, 0, 10, 10});
  Open(form.Get());
  outer->SetVisible(false);
  outer->SetVisible(true);
  EXPECT_EQ(inner->log, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(outer->log, (std::vector<std::string>{"hide", "show"}));
}

// An element hidden since before its form opened has never been laid out:
// shown, it is laid out and painted at the next paint, with nothing else on
// the form asking for one.
TEST_F(Windows, AnElementShownForTheFirstTimeIsLaidOutAndPainted) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> shown = AddTile(form.Get(), u"shown", Green, {0, 0, 200, 20});
  Ref<Tile> later = AddTile(form.Get(), u"later", Red, {0, 0, 80, 30});
  later->SetVisible(false);
  Open(form.Get());
  plat::Rect r;
  later->GetRect(r);
  ASSERT_TRUE(r.IsEmpty());
  later->SetVisible(true);
  Pump();
  later->GetRect(r);
  EXPECT_EQ(r.Width(), 80);
  EXPECT_EQ(r.Height(), 30);
  EXPECT_EQ(PixelAt(form.Get(), r.left + 5, r.top + 5), Red);
}

// A native child made while a window above it is hidden shows once that
// window is shown again: a hidden form, a hidden windowless parent, and both
// (the form shown first keeps it hidden until its parent shows too).
TEST_F(Windows, ANativeChildMadeWhileAnAncestorIsHiddenShowsWithIt) {
  const struct {
    const char* what;
    bool hideForm, hideBox;
  } cases[] = {{"hidden form", true, false}, {"hidden parent", false, true}, {"both hidden", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<CommonForm> form = MakeForm(200, 150);
    Ref<Tile> box = AddTile(form.Get(), u"box", Red, {0, 0, 100, 30});
    Open(form.Get());
    if (c.hideForm)
      form->SetVisible(false);
    if (c.hideBox)
      box->SetVisible(false);
    Ref<Window> edit(DT_NEW Window());
    edit->SetElementFlags(ElementCustomAdjust, 0);
    box->ChildInsert(edit.Get(), nullptr, true);
    edit->DestroyNative();
    edit->CreateWindow("EDIT", nullptr, 0, 0, nullptr);
    ASSERT_TRUE(edit->GetNativeWindow());
    EXPECT_FALSE(plat::IsWindowVisible(edit->GetNativeWindow()));
    if (c.hideForm)
      form->SetVisible(true);
    EXPECT_EQ(plat::IsWindowVisible(edit->GetNativeWindow()), !c.hideBox);
    if (c.hideBox)
      box->SetVisible(true);
    EXPECT_TRUE(plat::IsWindowVisible(edit->GetNativeWindow()));
    form->SetVisible(false);
    EXPECT_FALSE(plat::IsWindowVisible(edit->GetNativeWindow()));
    form->SetVisible(true);
    EXPECT_TRUE(plat::IsWindowVisible(edit->GetNativeWindow()));
  }
}

// A native child made with its form, before the form opens, shows when the
// form opens.
TEST_F(Windows, ANativeChildMadeWithItsFormShowsWhenTheFormOpens) {
  struct NativeEdit : Window {
    void Create() override { CreateWindow("EDIT", nullptr, 0, 0, nullptr); }
  };
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<NativeEdit> edit(DT_NEW NativeEdit());
  edit->Width().SetPixels(50);
  edit->Height().SetPixels(20);
  form->ChildInsert(edit.Get(), nullptr, true);
  Open(form.Get());
  ASSERT_TRUE(edit->GetNativeWindow());
  EXPECT_TRUE(plat::IsWindowVisible(edit->GetNativeWindow()));
}

// Under a capture that hands the pointer's messages to the child under the
// pointer (a popup's), a native child that asks its parent about the cursor
// first (outside its client area) gets the parent's own answer: the
// question is not sent back down to it, round and round until the stack ran
// out.
TEST_F(Windows, TheCursorsQuestionAChildHandsUpUnderARedirectingCaptureIsAnswered) {
  struct NativeEdit : Window {
    void Create() override { CreateWindow("EDIT", nullptr, 0, 0, nullptr); }
  };
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<NativeEdit> edit(DT_NEW NativeEdit());
  edit->Width().SetPixels(80);
  edit->Height().SetPixels(40);
  form->ChildInsert(edit.Get(), nullptr, true);
  Open(form.Get());
  ASSERT_TRUE(edit->GetNativeWindow());
  const plat::POINT p = Screen(form.Get(), 20, 20);
  plat::headless::MouseMove(p.x, p.y);
  Pump();
  ASSERT_EQ(plat::WindowFromPoint(p), edit->GetNativeWindow());
  form->PushCapture(true, true, false);
  for (const plat::LRESULT hit : {plat::LRESULT(plat::HTBORDER), plat::LRESULT(plat::HTCLIENT)})
    EXPECT_EQ(plat::SendMessage(form->GetNativeWindow(), plat::WM_SETCURSOR,
                                reinterpret_cast<plat::WPARAM>(edit->GetNativeWindow()),
                                plat::MakeLParam(int32_t(hit), int32_t(plat::WM_MOUSEMOVE))),
              1)
        << hit;
  form->PopCapture();
}

// --- focus and keys -----------------------------------------------------------------------

class Keys : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = MakeForm(300, 200);
    a = AddTile(form.Get(), u"a", Red, {0, 0, 40, 20}, true);
    b = AddTile(form.Get(), u"b", Green, {0, 0, 40, 20}, true);
    c = AddTile(form.Get(), u"c", Blue, {0, 0, 40, 20}, true);
    ok = Ref<TestButton>(DT_NEW TestButton(u"ok", true, false));
    ok->Width().SetPixels(40);
    ok->Height().SetPixels(20);
    form->ChildInsert(ok.Get(), nullptr, true);
    form->AddListener(&events, u"", true);
  }
  void TearDown() override {
    form->RemoveListener(&events, u"");
    FormsTest::TearDown();
  }
  void Press(uint32_t vk) {
    plat::headless::KeyPress(vk);
    Pump();
  }
  Window* Focused() { return Window::GetFocusedElement(); }
  Ref<CommonForm> form;
  Ref<Tile> a, b, c;
  Ref<TestButton> ok;
  EventLog events;
};

TEST_F(Keys, TabAndShiftTabWrapPastDisabledElements) {
  Open(form.Get());
  EXPECT_EQ(Focused(), a.Get());
  c->SetEnabled(false);
  ok->SetEnabled(false);
  Press(plat::VK_TAB);
  EXPECT_EQ(Focused(), b.Get());
  Press(plat::VK_TAB);
  EXPECT_EQ(Focused(), a.Get());  // c and ok skipped, wrapped
  plat::headless::Key(plat::VK_SHIFT, true);
  Press(plat::VK_TAB);
  plat::headless::Key(plat::VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Focused(), b.Get());
  EXPECT_EQ(a->log.back(), "lost");
}

TEST_F(Keys, EnterWithEnterActionTabPressesTheDefaultButtonThenMoves) {
  form->SetFormFlag(FormEnterIsTab, true);
  Open(form.Get());
  Press(plat::VK_RETURN);
  EXPECT_EQ(ok->presses, 1);
  EXPECT_EQ(Focused(), b.Get());
  // The Enter character never reaches the element.
  for (const std::string& line : a->log)
    EXPECT_NE(line, "char \r");
}

TEST_F(Keys, EscapeWithoutACancelButtonClosesByUserAndCancelled) {
  Open(form.Get());
  Press(plat::VK_ESCAPE);
  EXPECT_FALSE(form->IsOpen());
  EXPECT_TRUE(form->WasCancelled());
  auto at = std::find(events.names.begin(), events.names.end(), "Close");
  ASSERT_NE(at, events.names.end());
  EXPECT_TRUE(events.args[size_t(at - events.names.begin())][u"byUser"].GetBool());
}

TEST_F(Keys, CtrlSBeatsSAndAbortingSwallowsTheCharacter) {
  Open(form.Get());
  form->SetCustomAccelerator(String(u"plain"), String(u"S"));
  form->SetCustomAccelerator(String(u"save"), String(u"CTRL+S"));
  std::vector<std::string> commands;
  bool abort = false;
  events.action = [&](EventRecord& r) {
    if (!r.GetName().EqualsNoCase(u"CustomAccelerator"))
      return;
    Var args = r.GetArgs();
    commands.push_back(Utf8(args[u"Command"].GetStringW()));
    EXPECT_EQ(args[u"AcceleratorSource"].GetObject().Get(), static_cast<Object*>(a.Get()));
    if (abort)
      form->AbortCustomAccelerator();
  };
  plat::headless::Key(plat::VK_CONTROL, true);
  Press('S');
  plat::headless::Key(plat::VK_CONTROL, false);
  Pump();
  Press('S');
  abort = true;
  Press('S');
  EXPECT_EQ(commands, (std::vector<std::string>{"save", "plain", "plain"}));
  // Without the abort the character arrives; with it, it is swallowed.
  EXPECT_EQ(std::count(a->log.begin(), a->log.end(), "char s"), 1);
}

// A combination is made by the key pressed with the others held: Y held,
// then Ctrl, make Ctrl+Y; C pressed while both are held makes Ctrl+C, not
// Ctrl+Y again (a Y whose release went elsewhere would otherwise turn every
// Ctrl key into Ctrl+Y).
TEST_F(Keys, ACombinationNeedsTheKeyPressedNotOnlyTheKeysHeld) {
  Open(form.Get());
  form->SetCustomAccelerator(String(u"redo"), String(u"CTRL+Y"));
  form->SetCustomAccelerator(String(u"copy"), String(u"CTRL+C"));
  std::vector<std::string> commands;
  events.action = [&](EventRecord& r) {
    if (r.GetName().EqualsNoCase(u"CustomAccelerator"))
      commands.push_back(Utf8(r.GetArgs().GetElementStringW(u"Command", u"")));
  };
  plat::headless::Key('Y', true);
  plat::headless::Key(plat::VK_CONTROL, true);
  Pump();
  Press('C');
  plat::headless::Key(plat::VK_CONTROL, false);
  plat::headless::Key('Y', false);
  Pump();
  EXPECT_EQ(commands, (std::vector<std::string>{"redo", "copy"}));
}

TEST_F(Keys, AcceleratorTextsAreReadByTheKeyTable) {
  struct Row {
    const char16_t* text;
    bool ok;
    uint32_t codes[4];
  } rows[] = {
      {u"CTRL+Q", true, {0x11, 0x51, 0, 0}},
      {u"ctrl+shift+pgdn", true, {0x11, 0x10, 0x22, 0}},
      {u"F12", true, {0x7B, 0, 0, 0}},
      {u"DEL", true, {0x2E, 0, 0, 0}},
      {u"F13", false, {0, 0, 0, 0}},
      {u"CTRL+", false, {0, 0, 0, 0}},
      {u"A+B+C+D+E", true, {'A', 'B', 'C', 'D'}},
  };
  for (const Row& row : rows) {
    KeyCombination keys;
    EXPECT_EQ(Form::ParseAccelerator(String(row.text), keys), row.ok) << Utf8(String(row.text));
    if (row.ok)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(keys.codes[i], row.codes[i]) << Utf8(String(row.text)) << " code " << i;
  }
}

TEST_F(Keys, ARefusedCustomAcceleratorMatchesNothing) {
  Open(form.Get());
  form->SetCustomAccelerator(String(u"broken"), String(u"CTRL+F13"));
  int fired = 0;
  events.action = [&](EventRecord& r) { fired += r.GetName().EqualsNoCase(u"CustomAccelerator"); };
  plat::headless::Key(plat::VK_CONTROL, true);
  Press('X');
  plat::headless::Key(plat::VK_CONTROL, false);
  Press(plat::VK_CONTROL);
  Pump();
  EXPECT_EQ(fired, 0);
}

TEST_F(Keys, HidingTheFocusedElementMovesTheFocusOnLater) {
  Open(form.Get());
  ASSERT_EQ(Focused(), a.Get());
  a->SetVisible(false);
  Pump();
  EXPECT_EQ(Focused(), b.Get());
}

// --- tooltips -----------------------------------------------------------------------------

TEST_F(Windows, ATooltipIsSizedByItsTextAndKeptOnTheScreen) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Tile> t = AddTile(form.Get(), u"t", Red, {0, 0, 50, 50});
  t->SetTooltipText(String(u"Colour of the row"));
  Open(form.Get());
  plat::Rect desk = GetDesktopScreenRect();
  plat::SetCursorPos(desk.right - 5, 100);
  Window::ShowTooltip(t.Get());
  Tooltip* tip = static_cast<Tooltip*>(Window::GetTooltipWindow());
  ASSERT_TRUE(tip);
  ASSERT_TRUE(tip->IsShown());
  String text(u"Colour of the row");
  plat::Rect measured = tip->MeasureText(&text, Font::FromSpec(String(u"Verdana;7pt")).Get(), 200, true, false);
  plat::RECT wr;
  plat::GetWindowRect(tip->GetNativeWindow(), &wr);
  EXPECT_EQ(wr.Width(), measured.Width() + 6);
  EXPECT_EQ(wr.Height(), 4 + measured.Height() + 1);
  EXPECT_EQ(wr.right, desk.right);  // shifted left to end at the edge
  EXPECT_EQ(wr.top, 100 + 24);
  Window::HideTooltip();
  EXPECT_FALSE(tip->IsShown());
}

// The hover's tip belongs to its element while that element is on the
// screen and its form is active: hidden, taken out of the form, inside a
// group taken out (a page left), or with another form opened over its own,
// the element ends the hover. A tip already shown goes, and the hover delay
// running out afterwards shows none.
TEST_F(Windows, ATooltipEndsWhenItsElementLeavesTheScreen) {
  const struct {
    const char* name;
    std::function<void(ParentWindow* page, Tile* tile)> leave;
  } ways[] = {
      {"hidden", [](ParentWindow*, Tile* tile) { tile->SetVisible(false); }},
      {"removed", [](ParentWindow* page, Tile* tile) { page->ChildRemove(tile, true); }},
      {"page removed", [](ParentWindow* page, Tile*) { page->GetParent()->ChildRemove(page, true); }},
      {"form covered", [this](ParentWindow*, Tile*) { Open(MakeForm(80, 60).Get()); }},
      {"destroyed", [](ParentWindow*, Tile* tile) { tile->Destroy(); }},
      {"form destroyed", [](ParentWindow* page, Tile*) { static_cast<Window*>(page->GetForm(false).Get())->Destroy(); }},
  };
  for (const auto& way : ways)
    for (bool shownFirst : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (shownFirst ? ", tip shown" : ", delay running"));
      Ref<CommonForm> form = MakeForm(200, 150);
      Ref<ParentWindow> page(DT_NEW ParentWindow());
      page->InitFromAttributes(nullptr, nullptr);
      page->SetRect(plat::Rect{0, 0, 200, 150});
      form->ChildInsert(page.Get(), nullptr, true);
      Ref<Tile> tile = AddTile(page.Get(), u"link", Red, {10, 10, 60, 30});
      tile->SetTooltipText(String(u"/home/user/greet.mvx"));
      Open(form.Get());
      plat::POINT p = Screen(form.Get(), 20, 20);
      plat::headless::MouseMove(p.x, p.y);
      Pump();
      if (shownFirst) {
        plat::headless::AdvanceClock(1000);
        Pump();
        Tooltip* tip = static_cast<Tooltip*>(Window::GetTooltipWindow());
        ASSERT_TRUE(tip && tip->IsShown()) << "the hover shows the tip";
      }
      way.leave(page.Get(), tile.Get());
      Pump();
      plat::headless::AdvanceClock(1000);
      Pump();
      Tooltip* tip = static_cast<Tooltip*>(Window::GetTooltipWindow());
      EXPECT_FALSE(tip && tip->IsShown());
      if (tip) {
        EXPECT_FALSE(plat::IsWindowVisible(tip->GetNativeWindow()));
      }
      plat::headless::MouseMove(0, 0);
      for (auto& f : m_forms)
        f->Destroy();
      m_forms.clear();
      Pump();
    }
}

// --- containers ---------------------------------------------------------------------------

// A container's children flow forward unless its child direction says
// otherwise; an element's parent window is the nearest window above it (in a
// container, the container's client window).
TEST_F(Windows, ChildDirectionSetsForwardAndTheParentWindowIsTheNearestWindowAbove) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<ParentWindow> pane(DT_NEW ParentWindow());
  pane->InitFromAttributes(nullptr, nullptr);
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> inner = AddTile(pane.Get(), u"inner", Green, {0, 0, 10, 10});
  Element* client = pane->GetChildContainer();
  ASSERT_NE(client, pane.Get());
  EXPECT_TRUE(client->IsForward()) << "by default";
  const struct {
    const char16_t* direction;
    bool forward;
  } cases[] = {{u"backward", false}, {u"FORWARD", true}, {u"", false}, {u"forward", true}, {u"sideways", false}};
  for (const auto& c : cases) {
    pane->ApplyChildDirection(String(c.direction));
    EXPECT_EQ(client->IsForward(), c.forward) << Utf8(String(c.direction));
  }
  EXPECT_EQ(inner->GetParentWindow(), client);
  EXPECT_EQ(client->GetParentWindow(), pane.Get());
  EXPECT_EQ(pane->GetParentWindow(), form->GetChildContainer());
  EXPECT_EQ(form->GetChildContainer()->GetParentWindow(), form.Get());
  EXPECT_EQ(form->GetParentWindow(), nullptr);
}

TEST_F(Windows, ContentTooTallShowsABarOfRangeZeroToTenAndItsPositionFourScrollsSixtyPixels) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<ParentWindow> pane(DT_NEW ParentWindow());
  pane->InitFromAttributes(nullptr, nullptr);
  pane->SetOverflowMode(OverflowScroll);
  pane->Width().SetPixels(200);
  pane->Height().SetPixels(100);
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> tall = AddTile(pane.Get(), u"tall", Green, {0, 0, 50, 250});
  Open(form.Get());
  ASSERT_TRUE(pane->GetParentFlags() & ParentVScroll);
  ASSERT_TRUE(pane->GetFirstSide() && pane->GetFirstSide()->IsKindOf(u"Scrollbar"));
  Scrollbar* bar = static_cast<Scrollbar*>(pane->GetFirstSide());
  EXPECT_EQ(pane->GetVerticalOverflow(), 150);
  EXPECT_EQ(bar->GetRangeMin(), 0);
  EXPECT_EQ(bar->GetRangeMax(), 10);
  plat::Rect br;
  bar->GetRect(br);
  EXPECT_EQ(br.right, 200);
  bar->SetPositionEx(4, true);
  DispatchQueuedEvents();
  EXPECT_EQ(pane->GetClient()->GetContentOffset().y, -60);
  // A position set by the program scrolls nothing.
  bar->SetPositionEx(2, false);
  DispatchQueuedEvents();
  EXPECT_EQ(pane->GetClient()->GetContentOffset().y, -60);
}

TEST_F(Windows, APopupAtTopOpensAboveItsElementInsideTheWorkArea) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<Tile> anchor = AddTile(form.Get(), u"anchor", Red, {0, 0, 60, 20});
  Open(form.Get());
  Ref<CommonForm> popup = MakeForm(120, 80);
  popup->SetFormStyle(1);
  popup->EnsureCreated();
  plat::Rect e;
  anchor->GetScreenRect(e);
  popup->PositionPopup(4, anchor.Get());
  plat::Rect w;
  popup->GetRect(w);
  plat::Rect work = GetUIHAL()->GetWorkArea(false);
  int32_t height = w.Height(), width = w.Width();
  // The form sits at the top of the work area, so "above" is pushed back in.
  EXPECT_EQ(w.top, std::max(e.top - height, work.top));
  EXPECT_EQ(w.left, std::max(e.right - width, work.left));
  EXPECT_GE(w.top, work.top);
}

// A tile whose native frame reaches beyond its own rectangle: it answers the
// larger outer rectangle.
class FramedTile : public Tile {
public:
  FramedTile() : Tile(u"framed", 0x00FF00, true) {}
  void GetOuterRect(plat::Rect& out) override {
    GetRect(out);
    out = plat::Rect{out.left - 4, out.top - 4, out.right + 4, out.bottom + 4};
  }
};

// Scrolling an element into view shows its outer rectangle whole.
TEST_F(Windows, ScrollingIntoViewShowsAWindowsOuterRectangleWhole) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<ParentWindow> pane(DT_NEW ParentWindow());
  pane->Width().Parse(String(u"200"));
  pane->Height().Parse(String(u"100"));
  pane->InitFromAttributes(nullptr, nullptr);
  pane->ApplyChildAlign(String(u"left"));
  pane->SetOverflowMode(OverflowScroll);
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> filler(DT_NEW Tile(u"filler", Red, false));
  filler->Width().Parse(String(u"150"));
  filler->Height().Parse(String(u"150"));
  pane->ChildInsert(filler.Get(), nullptr, true);
  Ref<FramedTile> framed(DT_NEW FramedTile());
  framed->Width().Parse(String(u"150"));
  framed->Height().Parse(String(u"20"));
  pane->ChildInsert(framed.Get(), nullptr, true);
  Open(form.Get());
  ASSERT_TRUE(pane->ScrollIntoView(framed.Get()));
  plat::Rect outer;
  framed->GetOuterRect(outer);
  plat::Rect visible;
  pane->GetClient()->GetClientRect(visible);
  const plat::Point o = pane->GetClient()->GetContentOffset();
  visible = visible.Offset(-o.x, -o.y);
  EXPECT_GE(outer.top, visible.top);
  EXPECT_LE(outer.bottom, visible.bottom) << "the frame below the tile is shown too";
}

// SendSetFont hands the element's font to its native control, which copies
// it; a scheme colour comes from the element's HAL, else the UI HAL.
TEST_F(Windows, ANativeControlGetsTheElementsFontAndSchemeColoursFallBackToTheUiHal) {
  Ref<CommonForm> form = MakeForm(200, 150);
  Ref<Window> edit(DT_NEW Window());
  edit->SetElementFlags(ElementCustomAdjust, 0);
  form->ChildInsert(edit.Get(), nullptr, true);
  Open(form.Get());
  edit->SetFontSpec(FontValue::FromSpec(String(u"DejaVu Serif;14pt")));
  edit->DestroyNative();
  edit->CreateWindow("EDIT", nullptr, 0, 0, nullptr);
  ASSERT_TRUE(edit->GetNativeWindow());
  edit->SendSetFont();
  auto* font = reinterpret_cast<const plat::Font*>(plat::SendMessage(edit->GetNativeWindow(), plat::WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Description(), edit->GetFont()->GetPlatformFont().Description());
  EXPECT_EQ(Utf8(String(font->Description().face.c_str())), "DejaVu Serif");

  Ref<Window> loose(DT_NEW Window());
  EXPECT_EQ(loose->SchemeColor(ColorIdFormBackground), GetUIHAL()->GetSchemeColor(ColorIdFormBackground));
  EXPECT_EQ(edit->SchemeColor(ColorIdFormBackground), form->GetHAL()->GetSchemeColor(ColorIdFormBackground));
}
