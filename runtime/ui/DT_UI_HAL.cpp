// The desktop and emulated hardware abstractions, and the UI HAL accessor.
#include "ui/DT_UI_HAL.h"

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "platform/ui/Input.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_Repository.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_SIP_Win32.h"
#include "values/DT_Var.h"

namespace {

Ref<HAL> g_uiHAL;
Ref<HAL> g_platformHAL;
void (*g_activate)(Element*, bool) = nullptr;

// The SIP's rectangle cuts the work area at its top while it is shown.
plat::Rect CutBySIP(plat::Rect area, SIP* sip) {
  if (sip && sip->IsVisible()) {
    plat::Rect r = sip->GetRect();
    if (r.top < area.bottom)
      area.bottom = r.top;
  }
  return area;
}

}  // namespace

bool ParseBool(const String& text) {
  if (text.IsEmpty())
    return false;
  char16_t c = text.GetAt(0);
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

Ref<Element> WindowHook::GetInputTarget(Element* element) { return element; }

// --- DesktopHAL -------------------------------------------------------------------

DesktopHAL::DesktopHAL() { SetColorScheme(1); }

DesktopHAL::~DesktopHAL() { Shutdown(); }

// Top-level windows of the desktop are real desktop windows: no root.
Ref<Element> DesktopHAL::GetRootWindow() { return nullptr; }

plat::Rect DesktopHAL::GetWorkArea(bool minusSIP) {
  plat::RECT w = plat::GetWorkArea();
  plat::Rect area{w.left, w.top, w.right, w.bottom};
  return minusSIP ? CutBySIP(area, m_sip.Get()) : area;
}

plat::Rect DesktopHAL::GetScreenRect() {
  return plat::Rect{0, 0, plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN)};
}

bool DesktopHAL::UsesShading() {
  Ref<PlatformApp> app = GetPlatformApp();
  return app ? app->GetUiShading() : m_shading;
}

bool DesktopHAL::HasPointer() { return plat::GetSystemMetrics(plat::SM_CMOUSEBUTTONS) != 0; }

// Made on first request with both of its windows; a failure to make them
// stays pending for this call, and the keyboard is kept all the same.
Ref<SIP> DesktopHAL::GetSIP() {
  Status::ClearError(true);
  if (!m_sipMade) {
    m_sipMade = true;
    m_sip = DT_NEW SIP(this);
    m_sip->Create();
  }
  if (!Status::IsOK())
    return nullptr;
  return m_sip;
}

// Made on first request; a failed creation answers empty, leaves its error
// pending and is tried again on the next request.
Ref<Scanner> DesktopHAL::GetScanner() {
  Status::ClearError(true);
  if (!m_scanner) {
    Var args;
    Ref<PlatformApp> app = GetPlatformApp();
    if (app)
      args[u"manufacturer"].SetStringW(app->GetField(App::FieldManufacturer));
    Ref<Object> made = CreateInstanceByType(nullptr, String(u"comm-Scanner"), args, nullptr);
    made.CastTo(m_scanner);
    if (!Status::IsOK())
      m_scanner.Release();
  }
  return m_scanner;
}

void DesktopHAL::Shutdown() {
  m_sip.Release();
  m_scanner.Release();
  m_sipMade = false;
}

// --- EmulatedHAL ------------------------------------------------------------------

EmulatedHAL::EmulatedHAL(NodeId* definition) {
  if (!definition)
    return;
  Ref<AttributeSet> a = definition->GetAttributes();
  auto text = [&](const char16_t* name) { return a ? a->GetString(String(name), String()) : String(); };
  auto flag = [&](const char16_t* name) { return ParseBool(a ? a->GetString(String(name), String(u"0")) : String()); };
  m_manufacturer = text(u"ManufacturerShort");
  m_model = text(u"Model");
  m_hasPointer = !flag(u"NoPointer");
  m_showsCursor = !flag(u"NoPointerCursor");
  m_pocketPC = flag(u"PocketPC");
  if (m_model.EqualsNoCase(u"WINDESKTOP"))
    SetColorScheme(1);
  else
    SetColorScheme(flag(u"Mono") ? 2 : 0);
  String skin = text(u"Skin");
  if (!skin.IsEmpty()) {
    m_skin = Repository::FindByName(skin, String(u"DeviceEmulatorSkin"));
    if (!m_skin)
      Status::SetError(u"DT_ERR_MISSING_SKIN", FormatErrorMessage(u"DT_ERR_MISSING_SKIN", {{u"dev", skin}}), 1);
  }
}

// With an emulator the work area is its screen area at the origin (the
// taskbar excluded; the on-screen keyboard, made first, cuts it), and the
// screen rectangle the skin's (the taskbar included).
plat::Rect EmulatedHAL::GetWorkArea(bool minusSIP) {
  if (!m_emulator)
    return DesktopHAL::GetWorkArea(minusSIP);
  plat::Rect screen = m_emulator->GetScreenArea();
  plat::Rect area{0, 0, screen.Width(), screen.Height()};
  if (!minusSIP)
    return area;
  if (!m_sipMade)
    GetSIP();
  return CutBySIP(area, m_sip.Get());
}

plat::Rect EmulatedHAL::GetScreenRect() {
  if (!m_emulator)
    return DesktopHAL::GetScreenRect();
  plat::Rect skin = m_emulator->GetSkinScreenRect();
  return plat::Rect{0, 0, skin.Width(), skin.Height()};
}

bool EmulatedHAL::UsesShading() { return m_emulator ? m_emulator->UsesShading() : m_shading; }

Ref<Element> EmulatedHAL::GetRootWindow() { return m_emulator ? m_emulator->GetScreenWindow() : nullptr; }

Ref<Scanner> EmulatedHAL::GetScanner() { return m_emulator ? m_emulator->GetSimulatedScanner() : nullptr; }

void EmulatedHAL::OnFormLayoutComplete(Element* form) {
  if (m_emulator)
    m_emulator->OnFormLayoutComplete(form);
}

void EmulatedHAL::OnFocusChanged(Element* newElement, Element* oldElement) {
  Ref<Element> newForm = newElement ? newElement->GetForm(false) : nullptr;
  Ref<Element> oldForm = oldElement ? oldElement->GetForm(false) : nullptr;
  if (newForm == oldForm || !g_activate)
    return;
  if (oldForm)
    g_activate(oldForm.Get(), false);
  if (newForm)
    g_activate(newForm.Get(), true);
}

void EmulatedHAL::SetActivationHook(void (*activate)(Element*, bool)) { g_activate = activate; }

// --- the UI HAL ---------------------------------------------------------------------

Ref<HAL> GetUIHAL() { return g_uiHAL; }
void SetUIHAL(HAL* hal) { g_uiHAL = hal; }
Ref<HAL> GetPlatformHAL() { return g_platformHAL; }
void SetPlatformHAL(HAL* hal) { g_platformHAL = hal; }

// --- runtime-global members the user interface answers ------------------------------

namespace {

// setColorSchemeColor(ColorName, color): an unknown name changes nothing.
void SetColorSchemeColorM(void*, Var& named, Var&, Var&) {
  int32_t index = FindColorName(named.GetElementStringW(u"ColorName", u""));
  Ref<HAL> hal = GetUIHAL();
  if (index < ColorNameCount && hal)
    hal->SetSchemeColor(index, ParseColor(named.GetElementStringW(u"color", u"")));
}

void ResetColorSchemeM(void*, Var&, Var&, Var&) {
  if (Ref<HAL> hal = GetUIHAL())
    hal->ClearColorOverrides();
}

}  // namespace

DT_NATIVE_BEGIN(UiGlobalScheme)
  DT_NATIVE(u"runtime-global", u"setColorSchemeColor", SetColorSchemeColorM);
  DT_NATIVE(u"runtime-global", u"resetColorScheme", ResetColorSchemeM);
DT_NATIVE_END(UiGlobalScheme)
