// Forms on a real X server (Xvfb): keys typed with xdotool move the focus;
// a form of nested containers opens at 80 % of the work area and shows on
// the screen (xwd) exactly what the headless display renders; the form's
// clipboard text is what other programs read (xclip), and what they put
// there reads back wide.
#include "FormFixture.h"
#include "Await.h"
#include "TestWait.h"
#include "XServer.h"

#include <cstdio>
#include <string>
#include <thread>

#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_ParentWindow.h"

#include "platform/kernel/Kernel.h"

using namespace formtest;

namespace {

using uitest::XServer;

// The bound for an event that must come.
constexpr uint32_t kEventMs = uint32_t(testwait::kEventSeconds * 1000);

// A form of the desktop size (80 % of the work area) holding a container in
// a container, each with windowless tiles.
Ref<CommonForm> NestedForm(std::vector<Ref<CommonForm>>& keep) {
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->SetName(String(u"frm"));
  form->InitFromAttributes(nullptr, nullptr);
  form->SetAlign(1);
  keep.push_back(form);
  Ref<ParentWindow> outer(DT_NEW ParentWindow());
  outer->InitFromAttributes(nullptr, nullptr);
  outer->Width().SetPixels(300);
  outer->Height().SetPixels(200);
  form->ChildInsert(outer.Get(), nullptr, true);
  AddTile(outer.Get(), u"o1", 0x0000FF, {0, 0, 80, 40});
  Ref<ParentWindow> inner(DT_NEW ParentWindow());
  inner->InitFromAttributes(nullptr, nullptr);
  inner->Width().SetPixels(150);
  inner->Height().SetPixels(100);
  outer->ChildInsert(inner.Get(), nullptr, true);
  AddTile(inner.Get(), u"i1", 0x00FF00, {0, 0, 60, 30});
  AddTile(inner.Get(), u"i2", 0xFF0000, {0, 0, 60, 30});
  return form;
}

std::vector<uint32_t> Composed(Form* form, plat::RECT* at) {
  plat::GetWindowRect(form->GetNativeWindow(), at);
  std::vector<uint32_t> px(size_t(at->Width()) * size_t(at->Height()));
  plat::CaptureWindowPixels(form->GetNativeWindow(), px.data(), at->Width(), at->Height());
  for (uint32_t& p : px) p |= 0xFF000000u;
  return px;
}

class XForms : public FormsTest {
protected:
  plat::DisplayKind DisplayKind() const override { return plat::DisplayKind::X11; }
  void SetUp() override {
    if (!XServer::Have("xclip")) GTEST_SKIP() << "xclip missing";
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    FormsTest::SetUp();
  }
  void TearDown() override {
    FormsTest::TearDown();
    server.Stop();
  }
  XServer server;
  // Serves the queue until done() holds or ms have passed by the clock.
  template <typename Done>
  bool PumpUntil(uint32_t ms, Done done) {
    return testwait::Until(
        [&] {
          Pump();
          return done();
        },
        ms / 1000.0, 20);
  }
};

// Runs a shell command line, feeding `input` to it; its standard output.
std::string Shell(const std::string& command, const std::string& input = "") {
  return XServer::Output(input.empty() ? command : "printf '%s' '" + input + "' | " + command);
}

TEST_F(XForms, TheFormsClipboardTextIsReadByOtherProgramsAndTheirsReadsBackWide) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Open(form.Get());
  Var text;
  text.SetStringW(String(u"Grüße, Ω"));
  form->SetClipboardText(text);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // xclip asks while our queue is served on this thread: it runs beside us.
  std::string read;
  std::thread reader([&] { read = Shell("timeout 60 xclip -o -selection clipboard"); });
  PumpUntil(kEventMs, [&] { return !read.empty(); });
  reader.join();
  EXPECT_EQ(read, "Grüße, Ω");

  // xclip owns the clipboard from now on (it serves it in the background).
  Shell("timeout 60 xclip -i -selection clipboard -loops 1 >/dev/null 2>&1 &", "Ωmega ünd");
  Var back;
  PumpUntil(kEventMs, [&] {
    form->GetClipboardText(back);
    return back.GetStringW() == String(u"Ωmega ünd");
  });
  EXPECT_EQ(Utf8(back.GetStringW()), "Ωmega ünd");
  EXPECT_EQ(back.GetType(), VarTypeStringW) << "read as wide text";
}

TEST_F(XForms, TabAndShiftTabTypedOnTheServerWrapPastDisabledElements) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<Tile> a = AddTile(form.Get(), u"a", 0x0000FF, {0, 0, 40, 20}, true);
  Ref<Tile> b = AddTile(form.Get(), u"b", 0x00FF00, {0, 0, 40, 20}, true);
  Ref<Tile> c = AddTile(form.Get(), u"c", 0xFF0000, {0, 0, 40, 20}, true);
  form->SetCaption(String(u"Tab order"));
  Open(form.Get());
  c->SetEnabled(false);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return Window::GetFocusedElement() == a.Get(); }));
  // Keys go where the server's input focus is: on the form's window first.
  ASSERT_TRUE(PumpUntil(kEventMs, [&] {
    std::string window = uitest::WindowNamed("^Tab order$");
    std::string focus = XServer::Output("xdotool getwindowfocus 2>/dev/null");
    return !window.empty() && focus.substr(0, focus.find('\n')) == window;
  })) << "the form never had the server's input focus";
  struct Step {
    const char* keys;
    Tile* expected;
  } steps[] = {{"Tab", b.Get()}, {"Tab", a.Get()}, {"shift+Tab", b.Get()}, {"shift+Tab", a.Get()}};
  for (const Step& s : steps) {
    ASSERT_EQ(XServer::Run({"xdotool", "key", s.keys}), 0);
    EXPECT_TRUE(PumpUntil(kEventMs, [&] { return Window::GetFocusedElement() == s.expected; })) << s.keys;
  }
}

TEST_F(XForms, ANestedFormOpensAtEightyPercentCentredAndTheScreenShowsWhatHeadlessRenders) {
  Ref<CommonForm> form = NestedForm(m_forms);
  Open(form.Get());
  plat::RECT at;
  std::vector<uint32_t> composed, shown;
  // The form's paints reach the screen some time after it opens.
  PumpUntil(kEventMs, [&] {
    plat::FlushDisplay();
    composed = Composed(form.Get(), &at);
    std::vector<uint32_t> screen;
    int32_t sw = 0, sh = 0;
    shown.clear();
    if (!server.Screenshot(&screen, &sw, &sh) || at.right > sw || at.bottom > sh) return false;
    for (int32_t y = at.top; y < at.bottom; ++y)
      for (int32_t x = at.left; x < at.right; ++x) shown.push_back(screen[size_t(y) * size_t(sw) + size_t(x)]);
    return shown == composed;
  });
  plat::Rect work = GetUIHAL()->GetWorkArea(true);
  EXPECT_EQ(at.Height(), work.Height() * 80 / 100);
  EXPECT_EQ(at.left, work.left + (work.Width() - at.Width()) / 2);
  EXPECT_EQ(at.top, work.top + (work.Height() - at.Height()) / 2);
  ASSERT_FALSE(shown.empty()) << "the screen could not be read";
  EXPECT_TRUE(shown == composed) << "the X window shows what the window system composed";

  // The same form on the headless display.
  TearDownForms();
  ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
  SetUpForms();
  Ref<CommonForm> twin = NestedForm(m_forms);
  Open(twin.Get());
  plat::RECT hat;
  std::vector<uint32_t> headless = Composed(twin.Get(), &hat);
  EXPECT_EQ(hat, at);
  size_t differing = 0;
  for (size_t i = 0; i < headless.size() && i < shown.size(); ++i) differing += headless[i] != shown[i];
  EXPECT_EQ(differing, 0u);
}

// A caption changed while the form is on the screen reaches the screen: the
// frame's rows there equal the composed frame of the new caption.
TEST_F(XForms, ANewCaptionReachesTheScreenOfAFormAlreadyShown) {
  Ref<CommonForm> form = MakeForm(300, 100);
  form->SetCaption(String(u"Before"));
  Open(form.Get());
  // The pixels of the frame's rows above the client area on the screen that
  // differ from the composed frame; -1 when the screen cannot be read.
  auto frameDiffers = [&]() -> long {
    plat::FlushDisplay();
    plat::RECT at;
    std::vector<uint32_t> composed = Composed(form.Get(), &at);
    plat::POINT client{0, 0};
    plat::ClientToScreen(form->GetNativeWindow(), &client);
    std::vector<uint32_t> screen;
    int32_t sw = 0, sh = 0;
    if (!server.Screenshot(&screen, &sw, &sh) || at.right > sw || client.y > sh) return -1;
    long differing = 0;
    for (int32_t y = at.top; y < client.y; ++y)
      for (int32_t x = at.left; x < at.right; ++x)
        differing += screen[size_t(y) * size_t(sw) + size_t(x)] !=
                     composed[size_t(y - at.top) * size_t(at.Width()) + size_t(x - at.left)];
    return differing;
  };
  ASSERT_TRUE(PumpUntil(kEventMs, [&] { return frameDiffers() == 0; })) << "the form never showed";
  form->SetCaption(String(u"After the change"));
  long differing = -1;
  PumpUntil(kEventMs, [&] { return (differing = frameDiffers()) == 0; });
  EXPECT_EQ(differing, 0) << "the frame on the screen still shows the old caption";
}

}  // namespace
