/*
 * Brings the UI up without the script engine, lets a test open forms and drive them through the
 * message queue, and takes everything down again. Forms are kept in one list that teardown
 * destroys, and the button hook found at setup waits in a file-wide pointer until teardown puts it
 * back. Tiles and the event log write down what reaches them in order of arrival, so tests can
 * compare sequences.
 */
#include "FormFixture.h"

#include "platform/ui/Input.h"

namespace formtest {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

Tile::Tile(const char16_t* name, ColorRef c, bool tabStop) : color(c) {
  SetName(String(name));
  if (tabStop)
    SetWindowFlags(WindowFlagTabStop, 0);
}

Ref<Tile> AddTile(Element* parent, const char16_t* name, ColorRef color, plat::Rect at, bool tabStop) {
  Ref<Tile> t(DT_NEW Tile(name, color, tabStop));
  t->X().SetPixels(at.left);
  t->Y().SetPixels(at.top);
  t->Width().SetPixels(at.Width());
  t->Height().SetPixels(at.Height());
  parent->ChildInsert(t.Get(), nullptr, true);
  return t;
}

void Tile::Paint(DC* dc, const plat::Rect&) {
  plat::Rect r;
  GetClientRect(r);
  dc->GetPlatformDC()->FillRect(r.Offset(-GetContentOffset().x, -GetContentOffset().y), plat::Color(color));
}

bool Tile::LButtonDown(const MouseInput& mouse) {
  log.push_back("down " + std::to_string(mouse.x) + "," + std::to_string(mouse.y));
  return true;
}

bool Tile::DoubleClick(const MouseInput& mouse) {
  log.push_back("double " + std::to_string(mouse.x) + "," + std::to_string(mouse.y));
  return true;
}

// The cast drops the fraction toward zero, so -0.5 notches logs "wheel 0".
bool Tile::MouseWheel(double notches) {
  log.push_back("wheel " + std::to_string(int(notches)));
  return true;
}

// The base class goes first, and a character it handles is not logged. Others are cut to one byte,
// so the log is exact for ASCII alone.
bool Tile::OnChar(uint32_t ch, uint32_t data) {
  if (Window::OnChar(ch, data))
    return true;
  log.push_back(std::string("char ") + char(ch));
  return true;
}

// Logged before the base class runs, so anything its handling sets off comes later in the log.
void Tile::OnFocusChanged(bool gained, Element* other) {
  log.push_back(gained ? "gained" : "lost");
  FormDataElementSIP::OnFocusChanged(gained, other);
}

TestButton::TestButton(const char16_t* name, bool isDefault, bool isCancel) : m_default(isDefault), m_cancel(isCancel) {
  SetName(String(name));
  SetWindowFlags(WindowFlagTabStop, 0);
}

namespace {

// The lookup the fixture replaces (the widgets layer's, when linked in): it
// answers every element that is no test button, and comes back at teardown.
ButtonControlLookup g_previousLookup = nullptr;

ButtonControl* LookupButton(Element* e) {
  if (TestButton* b = dynamic_cast<TestButton*>(e))
    return b;
  return g_previousLookup ? g_previousLookup(e) : nullptr;
}

}  // namespace

// Both lists grow together, so names[i] belongs to args[i]. Recording precedes the action, which
// keeps an outer event ahead of those its action fires.
void EventLog::OnEvent(EventRecord& r) {
  names.push_back(Utf8(r.GetName()));
  args.push_back(r.GetArgs());
  if (action)
    action(r);
}

void FormsTest::SetUp() {
  ASSERT_TRUE(plat::OpenDisplayOfKind(DisplayKind()));
  SetUpForms();
}

void FormsTest::TearDown() { TearDownForms(); }

void FormsTest::SetUpForms() {
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  ASSERT_TRUE(StartOpenForms());
  g_previousLookup = SetButtonControlHook(&LookupButton);
  Status::ClearError();
}

void FormsTest::TearDownForms() {
  for (auto& f : m_forms)
    f->Destroy();
  m_forms.clear();
  // Runs what destroying the forms queued while the event system is still up.
  DispatchQueuedEvents();
  SetButtonControlHook(g_previousLookup);
  g_previousLookup = nullptr;
  StopOpenForms();
  SetUIHAL(nullptr);
  ReleaseTooltipWindow();
  Window::TermWindowModule();
  plat::CloseDisplay();
  // The queue is emptied after the display closes, so nothing left in it reaches the next test.
  plat::MSG m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
  }
  TermEvents();
}

Ref<CommonForm> FormsTest::MakeForm(int32_t width, int32_t height) {
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->SetName(String(u"frm"));
  form->Width().SetPixels(width);
  form->Height().SetPixels(height);
  form->InitFromAttributes(nullptr, nullptr);
  form->SetFormFlag(FormEscapeDisabled, false);
  m_forms.push_back(form);
  return form;
}

void FormsTest::Open(CommonForm* form) {
  Var result;
  form->Open(result, false, nullptr, String());
  Pump();
}

// Gives up silently after 50 rounds, so a form that keeps posting to itself cannot hang the test.
void FormsTest::Pump() {
  for (int i = 0; i < 50; ++i) {
    DispatchQueuedEvents();
    if (PumpWindowInput(nullptr) == 10) {
      DispatchQueuedEvents();
      // The events just dispatched may have posted messages, so this looks without removing and
      // goes round again if one waits.
      plat::MSG m;
      if (!plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_NOREMOVE))
        return;
    }
  }
}

plat::POINT FormsTest::Screen(Form* form, int32_t x, int32_t y) {
  plat::POINT p{x, y};
  plat::ClientToScreen(form->GetNativeWindow(), &p);
  return p;
}

uint32_t FormsTest::PixelAt(Form* form, int32_t x, int32_t y) {
  plat::RECT wr;
  plat::GetWindowRect(form->GetNativeWindow(), &wr);
  std::vector<uint32_t> pixels(size_t(wr.Width()) * size_t(wr.Height()));
  EXPECT_TRUE(plat::CaptureWindowPixels(form->GetNativeWindow(), pixels.data(), wr.Width(), wr.Height()));
  plat::POINT s = Screen(form, x, y);
  // The picture starts at the window's corner, not the client area's. With a client origin 4 right
  // and 24 down in a window 208 wide, point (10, 10) is index 34 * 208 + 14 = 7086.
  uint32_t argb = pixels[size_t(s.y - wr.top) * size_t(wr.Width()) + size_t(s.x - wr.left)];
  // Pixels are 0xAARRGGBB; colours 0x00BBGGRR.
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

}  // namespace formtest
