// The application's icon in the notification area: kept in step with the
// trayIcon and trayTooltip properties, with a hidden window of its own that
// receives the clicks and turns them into TrayClicked, TrayDoubleClicked and
// TrayContextMenu events of the application.
//
// Invariants: m_trayShown is true exactly while the notification area holds
// our entry, whatever image it shows (an image that cannot be shown, JPEG or
// GIF, leaves an entry without a picture and no image reference). The entry's
// identifier is the application's tray id, never an address: a click is
// taken only when it names the running application.
#include "host/DT_App_Win32.h"

#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Tray.h"
#include "platform/ui/Window.h"

#include <atomic>

namespace {

constexpr plat::UINT kTrayCallback = plat::WM_USER + 1;
constexpr const char* kTrayClass = "morvane_tray_icon";

// The window calls report no error code of their own: the failure is named
// by the call.
void ReportTrayError(const char16_t* func) {
  Status::SetError(u"DT_ERR_WIN32_GENERAL",
                   FormatErrorMessage(u"DT_ERR_WIN32_GENERAL",
                                      {{u"func", func}, {u"err", String(u"(unknown error)")}, {u"errno", int32_t(0)}}),
                   1);
}

plat::LRESULT TrayWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == kTrayCallback && wParam != 0) {
    const char16_t* name = lParam == plat::WM_LBUTTONUP       ? u"TrayClicked"
                           : lParam == plat::WM_LBUTTONDBLCLK ? u"TrayDoubleClicked"
                           : lParam == plat::WM_RBUTTONUP     ? u"TrayContextMenu"
                                                              : nullptr;
    Ref<PlatformApp> app = GetPlatformApp();
    if (name && app && app->GetTrayId() == uintptr_t(wParam))
      app->FireEvent(name, Var(), 0, false);
  }
  return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

bool EnsureTrayClass() {
  plat::WNDCLASS existing;
  if (plat::GetClassInfo(kTrayClass, &existing))
    return true;
  plat::WNDCLASS cls;
  cls.lpfnWndProc = &TrayWindowProc;
  cls.lpszClassName = kTrayClass;
  return plat::RegisterClass(cls);
}

}  // namespace

uintptr_t NewTrayId() {
  static std::atomic<uintptr_t> next{1};
  return next++;
}

String CutTrayTip(const String& tip) {
  int keep = tip.Length();
  if (keep <= int(plat::NotifyTipMax))
    return tip;
  keep = int(plat::NotifyTipMax);
  // A high surrogate as the last unit kept would lose its partner.
  char16_t last = tip.GetWChars()[keep - 1];
  if (last >= 0xD800 && last < 0xDC00)
    --keep;
  return tip.Left(keep);
}

void PlatformApp::UpdateTrayIcon(bool remove) {
  Status::ClearError();
  Ref<Object> icon = GetTrayIcon();
  Ref<Object> image = icon && icon->IsKindOf(u"Image") ? icon : Ref<Object>();

  plat::NotifyIconData data;
  data.window = static_cast<plat::HWND>(m_trayWindow);
  data.id = m_trayId;
  if (!image || remove) {
    if (!m_trayShown)
      return;
    data.flags = plat::NIF_MESSAGE | plat::NIF_ICON;
    if (!plat::ShellNotifyIcon(plat::NIM_DELETE, data)) {
      ReportTrayError(u"Shell_NotifyIconW");
      return;
    }
    m_trayShown = false;
    m_trayImage = nullptr;
    return;
  }

  if (!m_trayWindow) {
    if (!EnsureTrayClass()) {
      ReportTrayError(u"RegisterClassW");
      return;
    }
    m_trayWindow = plat::CreateWindowEx(0, kTrayClass, u"", plat::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
    if (!m_trayWindow) {
      ReportTrayError(u"CreateWindowExW");
      return;
    }
    data.window = static_cast<plat::HWND>(m_trayWindow);
  }

  uint32_t operation = m_trayShown ? plat::NIM_MODIFY : plat::NIM_ADD;
  data.flags = plat::NIF_MESSAGE | plat::NIF_TIP;
  data.callbackMessage = kTrayCallback;
  Ref<Object> shownBefore = m_trayImage;
  if (!m_trayShown || m_trayImage.Get() != image.Get()) {
    // A new picture replaces the old one; one that cannot be shown leaves
    // the entry without a picture and is not kept.
    data.flags |= plat::NIF_ICON;
    auto pixels = GetAppPictureHooks().trayPixels;
    if (pixels && pixels(image.Get(), data.icon) && data.icon)
      m_trayImage = image;
    else
      m_trayImage = nullptr;
  }
  String tip = CutTrayTip(GetField(FieldTrayTooltip));
  data.tip.assign(tip.GetWChars(), size_t(tip.Length()));
  if (!plat::ShellNotifyIcon(operation, data)) {
    m_trayImage = shownBefore;
    ReportTrayError(u"Shell_NotifyIconW");
    return;
  }
  m_trayShown = true;
}

void PlatformApp::RemoveTrayIcon() {
  UpdateTrayIcon(true);
  if (m_trayWindow) {
    plat::DestroyWindow(static_cast<plat::HWND>(m_trayWindow));
    m_trayWindow = nullptr;
  }
}
