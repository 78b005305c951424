// The splash window and the process's start-up splash.
//
// The pause is ten steps of 200 ms on the window system's clock: the loop
// sleeps until input arrives or the next step is due, so it never spins, and
// a test that moves the clock drives it without waiting.
#include "ui/DT_UI_Splash_Win32.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace {

constexpr uint32_t kStepMs = 200;
constexpr int32_t kStepSize = 10;
constexpr int32_t kStepsEnd = 100;

}  // namespace

SplashBox::~SplashBox() = default;

String SplashBox::ReleaseLine() {
  String line;
  line.Format(u"Morvane Runtime - Release %s - Built %s", GetRuntimeVersionText(), GetRuntimeBuildText().GetWChars());
  return line;
}

void SplashBox::Run(Image* image, bool showVersion, HAL* hal, bool waitForClick) {
  Status::ClearError();
  if (!m_hwnd) {
    SetStyle(WindowStyleToolWindow, WindowStyleMask);
    m_state &= ~WindowStateVisible;
    CreateWithHAL(hal);
    if (!m_hwnd || !Status::IsOK())
      return;
    m_font = Font::FromSpec(String(u"Verdana;7pt"));
  }
  m_image = image;
  m_showVersion = showVersion;

  plat::Rect area = hal ? hal->GetWorkArea(false) : GetDesktopScreenRect();
  int32_t width = image ? int32_t(image->GetWidth().ToPixels(0, 0, nullptr) + 0.5) : 0;
  int32_t height = image ? int32_t(image->GetHeight().ToPixels(0, 0, nullptr) + 0.5) : 0;
  int32_t left = area.left + (area.Width() - width) / 2;
  int32_t top = area.top + (area.Height() - height) / 2;
  SetRect(plat::Rect{left, top, left + width, top + height});
  SetVisible(true);
  BringToFront(true, 2);
  if (waitForClick)
    PushCapture(false, false, false);

  // The box's loop dispatches other windows' messages, whose handlers may release it.
  KeepAlive<SplashBox> keep(this);
  int32_t steps = 0;
  uint32_t mark = plat::GetInputClock();
  for (;;) {
    plat::MSG msg;
    bool got = plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE);
    if (got && msg.message == plat::WM_QUIT) {
      // The loops outside end on it too.
      plat::PostQuitMessage(int32_t(msg.wParam));
      break;
    }
    if (got) {
      plat::TranslateMessage(msg);
      plat::DispatchMessage(msg);
      if (waitForClick && msg.message == plat::WM_LBUTTONUP)
        break;
    }
    if (IsQuitPosted())
      break;
    uint32_t timeout = plat::Infinite;
    if (!waitForClick) {
      uint32_t now = plat::GetInputClock();
      if (now - mark > kStepMs && steps < kStepsEnd) {
        steps += kStepSize;
        mark = now;
      }
      if (steps >= kStepsEnd)
        break;
      timeout = kStepMs + 1 - std::min(kStepMs, now - mark);
    }
    // Nothing pending: sleep until input comes or the next step is due.
    size_t index = 0;
    if (!got)
      plat::MsgWaitForMultiple(nullptr, 0, timeout, &index);
  }
  if (waitForClick) {
    PopCapture();
    Close();
  }
}

void SplashBox::Close() {
  if (!m_hwnd)
    return;
  SetVisible(false);
  Destroy();
}

void SplashBox::Paint(DC* dc, const plat::Rect& r) {
  dc->FillRect(r, plat::Brush::Solid(0));
  if (m_image)
    m_image->Draw(*dc, 0, 0, true, -1, -1);
  if (!m_showVersion)
    return;
  plat::DC* pdc = dc->GetPlatformDC();
  if (m_font)
    pdc->SelectFont(m_font->GetPlatformFont());
  plat::Rect client;
  GetClientRect(client);
  plat::Rect text{client.left + 3, client.top + 3, client.right - 3, client.bottom - 3};
  pdc->SetBkMode(plat::BkMode::Transparent);
  dc->DrawText(ReleaseLine(), text, plat::DtNoPrefix | plat::DtSingleLine | plat::DtBottom | plat::DtCenter);
}

// --- the start-up splash ----------------------------------------------------------------

namespace {

Ref<SplashBox>& StartupSplash() {
  static Ref<SplashBox>* splash = new Ref<SplashBox>();
  return *splash;
}

// The picture of an rsc-Image node: its compiled data in a hive (loaded with
// Image::LoadCompiled); a document read from XML has none, and the node's
// own path is read instead. Start-up
// shows the splash before type information exists, so the image is made
// here, not through its script type.
Ref<Image> LoadSplashImage(NodeId* image) {
  Ref<Image> picture(DT_NEW Image());
  Ref<AttributeSet> attributes = image->GetAttributes();
  picture->InitFromAttributes(attributes.Get(), image);  // the compiled data first
  if (!Status::IsOK() || !picture->HasPicture() || picture->HasError())
    return nullptr;
  return picture;
}

}  // namespace

void ShowStartupSplash(NodeId* node, bool showVersion, bool waitForClick) {
  if (!node)
    return;
  Ref<AttributeSet> attributes = node->GetAttributes();
  String name = attributes ? attributes->GetString(String(u"SplashImage"), String()) : String();
  if (name.IsEmpty())
    return;
  Ref<NodeId> found = node->FindByName(name, String(u"rsc-Image"));
  Ref<Image> picture = found ? LoadSplashImage(found.Get()) : Ref<Image>();
  if (!picture) {
    Status::ClearError();
    return;
  }
  Ref<SplashBox>& splash = StartupSplash();
  if (!splash)
    splash = Ref<SplashBox>(DT_NEW SplashBox());
  Ref<SplashBox> shown = splash;
  shown->Run(picture.Get(), showVersion, nullptr, waitForClick);
  if (waitForClick && StartupSplash() == shown)
    StartupSplash() = nullptr;
}

void CloseStartupSplash() {
  Ref<SplashBox> splash = StartupSplash();
  StartupSplash() = nullptr;
  if (splash)
    splash->Close();
}

Ref<SplashBox> GetStartupSplash() { return StartupSplash(); }
