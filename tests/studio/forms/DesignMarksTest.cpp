// The marks of a form's design page (the blinking insertion bar, outlines
// and handles) are windows of their own over the page: a popup opened over
// them (a menu, a context popup) stays on top of them while they blink. The
// page is opened in-process on the headless display as the studio opens it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Designer.h"
#include "FormFixture.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_Timer.h"
#include "platform/ui/Display.h"
#include "studio/commands/AP_Command.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"

namespace {

const char* const kGuest =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Guest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C701\">"
    "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C702\" Width=\"300\" Height=\"200\">"
    "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C703\" caption=\"OK\" Width=\"80\" Height=\"24\"/>"
    "</ui-Form></app-Application>\n";

// A form twice as tall as the studio's frame: a button at its top, a tall
// group, and a button far below what the page shows.
const char* const kTall =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Tall\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C711\">"
    "<ui-Form Name=\"frmTall\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C712\" Width=\"600\" Height=\"1600\">"
    "<ui-PushButton Name=\"pbTop\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C713\" caption=\"Top\" Width=\"80\" "
    "Height=\"24\"/>"
    "<ui-Group Name=\"grpTall\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C714\" Width=\"200\" Height=\"1300\"/>"
    "<ui-PushButton Name=\"pbLow\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C715\" caption=\"Low\" Width=\"80\" "
    "Height=\"24\"/>"
    "</ui-Form></app-Application>\n";

// The timers' clock, moved on by the test.
uint32_t g_now = 1000;
uint32_t TestClock() { return g_now; }

class DesignMarks : public formtest::FormsTest {
protected:
  explicit DesignMarks(const char* document = kGuest) : document(document) {}

  void SetUp() override {
    // The designer's settings go to a folder of the test's own.
    folder = std::filesystem::temp_directory_path() / ("mrv-marks-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Settings::Close();
    FormsTest::SetUp();
    SetTimerClock(&TestClock);
    InitTimers();
    std::string error;
    ASSERT_TRUE(designtest::StartStudioGround(&error)) << error;
    // Relative layout: the page shows where new elements go with the bar.
    SetFormLayoutMode(0);
    ASSERT_TRUE(designer.Open(document, &error)) << error;
    Pump();
  }
  void TearDown() override {
    designer.Close();
    designtest::StopStudioGround();
    TermTimers();
    FormsTest::TearDown();
    Settings::Close();
    std::filesystem::remove_all(folder);
  }

  // The time moved on by ms, the timers due fired and their events
  // delivered.
  void Elapse(uint32_t ms) {
    g_now += ms;
    while (FireDueTimer() >= 0)
      DispatchQueuedEvents();
    Pump();
  }
  // Whether the first window comes before the second in the top-level
  // order (the first is shown over the second).
  static bool Above(plat::HWND first, plat::HWND second) {
    for (plat::HWND h = plat::GetWindow(first, plat::GW_HWNDFIRST); h; h = plat::GetWindow(h, plat::GW_HWNDNEXT)) {
      if (h == first)
        return true;
      if (h == second)
        return false;
    }
    return false;
  }

  const char* document;
  std::filesystem::path folder;
  designtest::Designer designer;
};

class DesignMarksTall : public DesignMarks {
protected:
  DesignMarksTall() : DesignMarks(kTall) {}

  // Where the design page shows on the screen: the emulator's rectangle
  // cut by the studio's frame.
  plat::Rect Page() {
    DeviceEmulator* emulator = designer.form->GetEmulator();
    plat::Rect client;
    emulator->GetClientRect(client);
    plat::HWND host = nullptr;
    const plat::Rect inHost = emulator->MapRectToHost(client, &host, false);
    plat::POINT at{inHost.left, inHost.top};
    plat::ClientToScreen(host, &at);
    plat::RECT inner{};
    plat::GetClientRect(designer.frame->GetNativeWindow(), &inner);
    plat::POINT origin{0, 0};
    plat::ClientToScreen(designer.frame->GetNativeWindow(), &origin);
    return plat::Rect{std::max<int32_t>(at.x, origin.x), std::max<int32_t>(at.y, origin.y),
                      std::min<int32_t>(at.x + inHost.Width(), origin.x + inner.Width()),
                      std::min<int32_t>(at.y + inHost.Height(), origin.y + inner.Height())};
  }
  // The screen rectangles each shown mark paints (its window cut by its
  // region), by kind of mark.
  struct Painted {
    std::u16string kind;
    plat::Rect rect;
  };
  std::vector<Painted> MarkPixels() {
    std::vector<Painted> out;
    for (plat::HWND h = plat::GetWindow(designer.frame->GetNativeWindow(), plat::GW_HWNDFIRST); h;
         h = plat::GetWindow(h, plat::GW_HWNDNEXT)) {
      Window* w = Window::FromHandle(h);
      if (!w || !plat::IsWindowVisible(h))
        continue;
      const char16_t* kind = w->IsKindOf(u"DesignHandle")    ? u"handle"
                             : w->IsKindOf(u"DesignOutline") ? u"outline"
                             : w->IsKindOf(u"DesignIP")      ? u"insertion bar"
                                                             : nullptr;
      if (!kind)
        continue;
      plat::RECT at{};
      plat::GetWindowRect(h, &at);
      plat::RECT parts[64];
      const size_t n = plat::GetWindowRegionRects(h, parts, 64);
      if (n == 0)
        out.push_back(Painted{kind, plat::Rect{at.left, at.top, at.right, at.bottom}});
      for (size_t i = 0; i < n && i < 64; ++i)
        if (parts[i].right > parts[i].left && parts[i].bottom > parts[i].top)
          out.push_back(Painted{kind, plat::Rect{at.left + parts[i].left, at.top + parts[i].top,
                                                 at.left + parts[i].right, at.top + parts[i].bottom}});
    }
    return out;
  }
  // Whether r lies within the page grown by the margin on every side.
  static bool Within(const plat::Rect& r, const plat::Rect& page, int32_t margin) {
    return r.left >= page.left - margin && r.top >= page.top - margin && r.right <= page.right + margin &&
           r.bottom <= page.bottom + margin;
  }
  static std::string Text(const plat::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
};

}  // namespace

TEST_F(DesignMarks, APopupOpenedOverTheBlinkingInsertionBarStaysOnTopOfIt) {
  DesignHook* hook = designer.form->GetEmulator() ? designer.form->GetEmulator()->GetDesignHook() : nullptr;
  ASSERT_TRUE(hook);
  DesignIP* bar = hook->GetInsertionWindow();
  ASSERT_TRUE(bar) << "no insertion bar";
  // Where the bar shows once it has blinked on.
  auto barWindow = [&]() -> plat::HWND {
    plat::HWND h = bar->GetNativeWindow();
    return h && plat::IsWindowVisible(h) ? h : nullptr;
  };
  for (int step = 0; step < 4 && !barWindow(); ++step)
    Elapse(500);
  ASSERT_TRUE(barWindow()) << "the bar never showed";
  plat::RECT at{};
  plat::GetWindowRect(barWindow(), &at);
  // A popup form over the bar, as a menu opens over the page.
  Ref<CommonForm> popup = MakeForm(120, 80);
  SetElementText(popup.Get(), u"style", u"popup");
  SetElementText(popup.Get(), u"bkColor", u"#00ff00");
  popup->X().SetPixels(at.left - 20);
  popup->Y().SetPixels(at.top - 20);
  Open(popup.Get());
  plat::HWND over = popup->GetNativeWindow();
  ASSERT_TRUE(plat::IsWindowVisible(over));
  // While the bar blinks on and off, the popup stays on top of it: the
  // screen shows the popup where the bar is.
  int shown = 0;
  for (int step = 0; step < 6; ++step) {
    Elapse(500);
    plat::HWND h = barWindow();
    if (!h)
      continue;
    ++shown;
    EXPECT_TRUE(Above(over, h)) << "step " << step;
    std::vector<uint32_t> screen;
    int32_t w = 0, sh = 0;
    ASSERT_TRUE(plat::CaptureScreenPixels(&screen, &w, &sh));
    const int32_t cx = (at.left + at.right) / 2, cy = (at.top + at.bottom) / 2;
    EXPECT_EQ(screen[size_t(cy) * size_t(w) + size_t(cx)] & 0xFFFFFF, 0x00FF00u) << "step " << step;
  }
  EXPECT_GT(shown, 0) << "the bar stopped blinking";
}

// A form taller than the page: nothing of its marks shows past the page
// (where the studio's panels and the frame's edge are). A handle whose
// middle lies on the page's edge stays whole, reaching at most half a
// handle past it; every other mark is cut to the page or hidden.
TEST_F(DesignMarksTall, MarksOfAFormTallerThanThePageStayWithinThePage) {
  DesignHook* hook = designer.form->GetEmulator() ? designer.form->GetEmulator()->GetDesignHook() : nullptr;
  ASSERT_TRUE(hook);
  Elapse(500);
  const plat::Rect page = Page();
  ASSERT_FALSE(page.IsEmpty());
  Ref<Form> form = designer.form->GetDesignForm();
  plat::Rect formRect;
  form->GetRect(formRect);
  ASSERT_GT(formRect.Height(), page.Height()) << "the form is not taller than the page";

  struct Case {
    const char* what;
    std::vector<const char16_t*> names;  // empty: the form
  };
  const Case cases[] = {{"the form", {}}, {"a button on the page and one below it", {u"pbTop", u"pbLow"}}};
  for (const Case& c : cases) {
    std::vector<DesignHook::Item> items;
    if (c.names.empty())
      items.push_back(DesignHook::Item{form, 0xB0});
    for (const char16_t* name : c.names) {
      Ref<Element> e = form->FindElement(String(name));
      ASSERT_TRUE(e) << c.what;
      items.push_back(DesignHook::Item{e, uint32_t(items.empty() ? 0x3B0 : 0x1B0)});
    }
    hook->SetSelection(items);
    Elapse(500);
    const std::vector<Painted> marks = MarkPixels();
    bool anyHandle = false;
    for (const Painted& m : marks) {
      const bool handle = m.kind == u"handle";
      anyHandle = anyHandle || handle;
      EXPECT_TRUE(Within(m.rect, page, handle ? 3 : 0))
          << c.what << ": a " << std::string(m.kind.begin(), m.kind.end()) << " at " << Text(m.rect)
          << " outside the page " << Text(page);
    }
    EXPECT_TRUE(anyHandle) << c.what << ": the handles on the page show";
    // The bottom handle's middle lies far below the page: it is hidden.
    ASSERT_TRUE(hook->GetHandle(4));
    EXPECT_FALSE(plat::IsWindowVisible(hook->GetHandle(4)->GetNativeWindow())) << c.what;
  }
}
