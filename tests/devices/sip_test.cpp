// The on-screen keyboard on the headless display: its tables as scaled for
// the panel, which key a point finds, the shift map, and keys typed into the
// window system's EDIT control that holds the focus.
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_SIP_Win32.h"

#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SIPTables, TheShiftMapFollowsTheUsKeyboardAndStaysPut) {
  const std::u16string from = u"az19`-=[]\\;',./0 ~A!{\x7f\xe9";
  const std::u16string to = u"AZ!(~_+{}|:\"<>?) ~A!{\x7f\xe9";
  ASSERT_EQ(from.size(), to.size());
  for (size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(SIPShiftChar(from[i]), to[i]) << "character " << int(from[i]);
    EXPECT_EQ(SIPShiftChar(SIPShiftChar(from[i])), to[i]) << "twice " << int(from[i]);
  }
  for (char16_t c = 0; c < 33; ++c) EXPECT_EQ(SIPShiftChar(c), c);
}

TEST(SIPTables, RowsScaleRoundingHalfUp) {
  const struct {
    KeyRow row;
    double xs, ys;
    KeyRow want;
  } cases[] = {
      {{"q", 1, 3, 238, 18, 0}, 1.0, 1.0, {"q", 1, 3, 238, 18, 0}},
      {{"q", 1, 3, 238, 18, 0}, 2.0, 2.0, {"q", 2, 6, 476, 36, 0}},
      {{nullptr, 212, 41, 27, 38, 2}, 1024.0 / 240, 2.4, {nullptr, 905, 98, 115, 91, 2}},
      {{nullptr, 1, 60, 35, 18, 1}, 0.5, 0.5, {nullptr, 1, 30, 18, 9, 1}},
  };
  for (const auto& c : cases) {
    KeyRow got = SIPScaleRow(c.row, c.xs, c.ys);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.special, c.want.special);
    EXPECT_EQ(got.label, c.row.label);
  }
}

TEST(SIPTables, GlyphKeysCarryGlyphsAndTheOthersLabels) {
  for (int32_t special : {2, 4, 64, 128, 256, 512}) {
    EXPECT_NE(SIPGlyphOf(special), nullptr) << special;
    EXPECT_EQ(SIPSpecialLabel(special), nullptr) << special;
  }
  const struct {
    int32_t special;
    const char16_t* label;
    uint8_t key;
  } labelled[] = {{1, u"123", 2}, {8, u"Shift", 1}, {16, u"abc", 3}, {32, u"Tab", 9}, {1024, u"Caps", 10}};
  for (const auto& c : labelled) {
    EXPECT_EQ(std::u16string(SIPSpecialLabel(c.special)), c.label);
    EXPECT_EQ(SIPSpecialKeyCode(c.special), c.key);
  }
  EXPECT_EQ(SIPSpecialKeyCode(2), 8);
  EXPECT_EQ(SIPSpecialKeyCode(4), 13);
  // The enter glyph at scale 2 placed at (10, 20).
  std::vector<plat::Point> pts = SIPScalePoints(*SIPGlyphOf(4), plat::Point{10, 20}, 2.0, 2.0);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_EQ(pts[0].x, 40);
  EXPECT_EQ(pts[0].y, 20);
  EXPECT_EQ(pts[2].x, 44);
  EXPECT_EQ(pts[2].y, 36);
}

class SIPHeadless : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
    InitEvents();
    InitColorSchemes();
    hal = DT_NEW DesktopHAL();
    SetUIHAL(hal.Get());
    sip = hal->GetSIP();
    ASSERT_TRUE(sip);
    panel = sip->GetPanel();
  }
  void TearDown() override {
    sip.Release();
    hal->Shutdown();
    SetUIHAL(nullptr);
    hal.Release();
    TermEvents();
    plat::CloseDisplay();
    Status::ClearError();
  }
  void Pump() {
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
      plat::TranslateMessage(msg);
      plat::DispatchMessage(msg);
    }
  }
  // The key code at a point of the unscaled layout (before the first show).
  uint8_t At(int32_t x, int32_t y) { return panel->KeyAtPoint(plat::Point{x, y}, nullptr); }
  Ref<DesktopHAL> hal;
  Ref<SIP> sip;
  SIPPanelWindow* panel = nullptr;
};

TEST_F(SIPHeadless, APointFindsItsKeyOrTheNearestRowWithinTenPixels) {
  const struct {
    int32_t page, layout, x, y;
    uint8_t key;
  } cases[] = {
      {0, 0, 12, 10, 'q'},    {0, 0, 235, 10, 'p'},   {0, 0, 100, 70, ' '},
      {0, 0, 215, 50, 8},     {0, 0, 10, 50, 1},      {0, 0, 40, 65, 13},
      {0, 0, 5, 79, 2},       // one pixel below the "123" key, near its end
      {0, 0, 144, 79, 0},     // one pixel below the middle of the space bar
      {0, 0, 5, 0, 'q'},      // above the top row near its end
      {1, 0, 12, 10, 'a'},    {2, 0, 10, 5, '`'},     {2, 0, 230, 70, 7},
      {2, 0, 10, 40, 10},     {0, 1, 50, 10, '7'},    {0, 1, 10, 70, 3},
  };
  for (const auto& c : cases) {
    sip->SetPage(c.page);
    sip->SetLayoutType(c.layout);
    EXPECT_EQ(At(c.x, c.y), c.key) << "page " << c.page << " layout " << c.layout << " at " << c.x << "," << c.y;
  }
}

TEST_F(SIPHeadless, TheFirstShowScalesTheTablesToTheBottomQuarterOfTheScreen) {
  sip->Show(true, false);
  EXPECT_TRUE(sip->IsVisible());
  plat::Rect r = sip->GetRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 768 - 192);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  plat::RECT w{};
  plat::GetWindowRect(panel->GetNativeWindow(), &w);
  EXPECT_EQ(w.top, 576);
  EXPECT_EQ(w.bottom - w.top, 192);
  // The work area ends at the keyboard while it is shown.
  EXPECT_EQ(hal->GetWorkArea(true).bottom, 576);
  EXPECT_EQ(hal->GetWorkArea(false).bottom, 768);
  int32_t count = 0;
  const KeyRow* table = SIPKeyTable(SIPTableQwerty, &count);
  ASSERT_EQ(sip->GetKeyRowCount(), count);
  const KeyRow* rows = sip->GetKeyRows();
  for (int32_t i = 0; i < count; ++i) {
    KeyRow want = SIPScaleRow(table[i], 1024.0 / 240, 192.0 / 80);
    EXPECT_EQ(rows[i].x, want.x);
    EXPECT_EQ(rows[i].width, want.width);
    EXPECT_EQ(rows[i].y, want.y);
    EXPECT_EQ(rows[i].height, want.height);
  }
  // A table once scaled keeps its scale.
  EXPECT_EQ(panel->KeyAtPoint(plat::Point{20, 15}, nullptr), 'q');
  sip->Show(false, false);
  EXPECT_FALSE(sip->IsVisible());
  EXPECT_EQ(hal->GetWorkArea(true).bottom, 768);
}

TEST_F(SIPHeadless, KeysTypeIntoTheFocusedEditControlWithShiftOnceAndCapsLatched) {
  plat::HWND top = plat::CreateWindowEx(0, "edit", u"", plat::WS_POPUP | plat::WS_VISIBLE, 10, 10, 200, 30,
                                        nullptr, 0, nullptr);
  ASSERT_NE(top, nullptr);
  plat::SetFocus(top);
  Pump();
  auto press = [&](int32_t x, int32_t y) {
    panel->SendKey(At(x, y));
    Pump();
  };
  press(12, 10);  // q
  press(10, 50);  // Shift
  EXPECT_TRUE(sip->IsShiftOn());
  press(12, 10);  // Q, and Shift lets go
  EXPECT_FALSE(sip->IsShiftOn());
  press(12, 10);
  EXPECT_EQ(plat::GetWindowText(top), u"qQq");
  press(215, 50);  // backspace
  EXPECT_EQ(plat::GetWindowText(top), u"qQ");
  sip->SetPage(2);
  press(10, 40);  // Caps
  press(25, 10);  // 1 gives !
  press(25, 10);
  EXPECT_TRUE(sip->IsCapsOn());
  press(30, 25);  // q gives Q
  EXPECT_EQ(plat::GetWindowText(top), u"qQ!!Q");
  press(10, 40);
  press(30, 25);
  EXPECT_EQ(plat::GetWindowText(top), u"qQ!!Qq");
  // "123" switches to the numeric pad, "abc" back to the same page.
  press(10, 70);
  EXPECT_EQ(sip->GetLayoutType(), 1);
  press(50, 10);
  EXPECT_EQ(plat::GetWindowText(top), u"qQ!!Qq7");
  press(10, 70);
  EXPECT_EQ(sip->GetLayoutType(), 0);
  EXPECT_EQ(sip->GetPage(), 2);
  plat::DestroyWindow(top);
}

// Enter, tab and the arrows arrive as key downs; nothing is sent without a
// focus window, and never to the keyboard's own panel.
TEST_F(SIPHeadless, CommandKeysArriveAsKeyDownsAtTheFocusWindowOnly) {
  static std::vector<std::pair<plat::UINT, plat::WPARAM>> seen;
  seen.clear();
  plat::WNDCLASS wc{};
  wc.lpszClassName = "SIPTestSink";
  wc.lpfnWndProc = [](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m == plat::WM_KEYDOWN || m == plat::WM_CHAR) seen.emplace_back(m, w);
    return plat::DefWindowProc(h, m, w, l);
  };
  plat::RegisterClass(wc);
  plat::HWND sink = plat::CreateWindowEx(0, "SIPTestSink", u"", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 50, 50,
                                         nullptr, 0, nullptr);
  ASSERT_NE(sink, nullptr);
  plat::SetFocus(sink);
  Pump();
  sip->SetPage(2);
  for (auto p : {plat::Point{220, 40}, plat::Point{10, 25}, plat::Point{185, 70}, plat::Point{200, 70},
                 plat::Point{215, 70}, plat::Point{230, 70}, plat::Point{100, 70}, plat::Point{225, 8}}) {
    panel->SendKey(panel->KeyAtPoint(p, nullptr));
    Pump();
  }
  const std::vector<std::pair<plat::UINT, plat::WPARAM>> want = {
      {plat::WM_KEYDOWN, plat::VK_RETURN}, {plat::WM_KEYDOWN, plat::VK_TAB},  {plat::WM_KEYDOWN, plat::VK_UP},
      {plat::WM_KEYDOWN, plat::VK_DOWN},   {plat::WM_KEYDOWN, plat::VK_LEFT}, {plat::WM_KEYDOWN, plat::VK_RIGHT},
      {plat::WM_CHAR, ' '},                {plat::WM_CHAR, 8}};
  EXPECT_EQ(seen, want);
  plat::DestroyWindow(sink);
  Pump();
  seen.clear();
  panel->SendKey('q');
  Pump();
  EXPECT_TRUE(seen.empty());
}

// A latched Shift is drawn pressed (black) until the key it shifts is sent.
TEST_F(SIPHeadless, TheShiftKeyIsDrawnPressedWhileItsLatchIsOn) {
  sip->Show(true, false);
  Pump();
  plat::HWND hwnd = panel->GetNativeWindow();
  auto pixel = [&](int x, int y) {
    std::vector<uint32_t> px(size_t(1024 * 192));
    EXPECT_TRUE(plat::CaptureWindowPixels(hwnd, px.data(), 1024, 192));
    return px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF;
  };
  const uint32_t face = pixel(8, 102);  // inside the Shift key, clear of its label
  EXPECT_NE(face, 0u);
  panel->SendKey(panel->KeyAtPoint(plat::Point{20, 110}, nullptr));
  Pump();
  EXPECT_TRUE(sip->IsShiftOn());
  EXPECT_EQ(pixel(8, 102), 0u);
  panel->SendKey(panel->KeyAtPoint(plat::Point{20, 15}, nullptr));
  Pump();
  EXPECT_FALSE(sip->IsShiftOn());
  EXPECT_EQ(pixel(8, 102), face);
}

// The zoom: 80 x 80, centred between the top of the work area and the
// panel, painted with the key face inside a double frame; hidden again
// without a trace of the capture.
TEST_F(SIPHeadless, TheZoomSitsCentredAboveThePanel) {
  sip->Show(true, false);
  Pump();
  EXPECT_FALSE(sip->IsZoomVisible());
  sip->ShowZoom(true);
  Pump();
  ASSERT_TRUE(sip->IsZoomVisible());
  plat::HWND zoom = sip->GetZoom()->GetNativeWindow();
  plat::RECT r{};
  plat::GetWindowRect(zoom, &r);
  EXPECT_EQ(r.left, (1024 - 80) / 2);
  EXPECT_EQ(r.top, (576 - 80) / 2);
  EXPECT_EQ(r.right - r.left, 80);
  EXPECT_EQ(r.bottom - r.top, 80);
  std::vector<uint32_t> px(size_t(80 * 80));
  ASSERT_TRUE(plat::CaptureWindowPixels(zoom, px.data(), 80, 80));
  auto colour = [&](int x, int y) {
    uint32_t argb = px[size_t(y) * 80 + size_t(x)];
    return ColorRef(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
  };
  EXPECT_EQ(colour(0, 40), hal->GetSchemeColor(FindColorName(String(u"PushbuttonBorder"))));
  EXPECT_EQ(colour(40, 40), hal->GetSchemeColor(FindColorName(String(u"PushbuttonBackground"))));
  // The panel keeps the focus window's keys: neither window took activation.
  EXPECT_NE(plat::GetForegroundWindow(), zoom);
  EXPECT_NE(plat::GetForegroundWindow(), panel->GetNativeWindow());
  sip->ShowZoom(false);
  EXPECT_FALSE(sip->IsZoomVisible());
}

}  // namespace

