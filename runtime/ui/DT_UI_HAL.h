// The hardware abstraction: the device a form is shown on. Its screen and
// work area, pointer, on-screen keyboard, scanner, names, colour scheme and
// the hooks the form machinery calls. DesktopHAL describes the machine the
// process runs on; EmulatedHAL a handheld device shown in the device emulator,
// built from a device definition node.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "platform/gfx/Geometry.h"
#include "repository/DT_Dispatch.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptObject.h"
#include "ui/DT_UI_Color.h"

class Element;

// The on-screen keyboard (ui/DT_UI_SIP_Win32.h), made by HAL::GetSIP.
class SIP;

// The device's bar-code scanner, made by HAL::GetScanner from the registered
// type "comm-Scanner" (the devices layer supplies it). Fires "GotScan" with
// "ScanText" and "ScanStateChange" from its event part, which the active
// form listens to.
class Scanner : public ScriptObject {
  DT_OBJECT(Scanner, ScriptObject)

public:
  virtual int32_t GetState() = 0;  // 0 off, 1 standby, 2 on
  virtual void SetReady(bool ready) = 0;
  virtual void SetTrigger(bool on) = 0;
  virtual bool IsSupportedDevice() = 0;
};

// Takes the messages of a designed device's windows (the form designer).
// GetInputTarget answers the element that input meant for an element goes
// to (the element itself unless the hook says otherwise); a drop goes to the
// nearest window at or above it that takes drops.
class WindowHook : public Object {
  DT_OBJECT(WindowHook, Object)

public:
  virtual bool HandleMessage(Element* element, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual Ref<Element> GetInputTarget(Element* element);
};

// The device emulator that shows an emulated device: the window its forms
// are made under, the scanner it simulates, and what it refreshes (the
// designer's overlays) once a form is laid out.
class EmulatorLink {
public:
  virtual Ref<Element> GetScreenWindow() = 0;
  // The device's screen area without the taskbar, and the skin's screen
  // rectangle as read (the taskbar included); only their sizes count.
  virtual plat::Rect GetScreenArea() = 0;
  virtual plat::Rect GetSkinScreenRect() = 0;
  // The emulator's uiShading.
  virtual bool UsesShading() = 0;
  virtual Ref<Scanner> GetSimulatedScanner() = 0;
  virtual void OnFormLayoutComplete(Element* form) = 0;

protected:
  ~EmulatorLink() = default;
};

class HAL : public DispatchObject {
  DT_OBJECT(HAL, DispatchObject)

public:
  // Colour scheme of the device (0 device, 1 desktop, 2 grayscale).
  void SetColorScheme(int32_t scheme) { m_scheme = scheme; }
  int32_t GetColorScheme() const { return m_scheme; }
  ColorRef GetSchemeColor(int32_t index) const { return GetColorSchemeColor(m_scheme, index); }
  ColorRef MapColor(ColorRef color) const { return MapColorToScheme(m_scheme, color); }
  void SetSchemeColor(int32_t index, ColorRef color) { StoreSchemeColor(m_scheme, index, color); }
  void ClearColorOverrides() { ClearColorSchemeOverrides(m_scheme); }
  void ResetColorScheme() { InvalidateColorScheme(m_scheme); }

  void SetWindowHook(WindowHook* hook) { m_hook = hook; }
  Ref<WindowHook> GetWindowHook() const { return m_hook; }

  virtual Ref<Element> GetRootWindow() = 0;
  virtual plat::Rect GetWorkArea(bool minusSIP) = 0;
  virtual plat::Rect GetScreenRect() = 0;
  virtual bool IsDesktop() = 0;
  virtual bool UsesShading() = 0;
  virtual bool HasPointer() = 0;
  virtual bool ShowsPointerCursor() = 0;
  virtual void BeginModal(const String& caption) = 0;
  virtual void EndModal() = 0;
  virtual Ref<NodeId> GetSkin() = 0;
  virtual bool IsDesignMode() = 0;
  virtual bool IsPocketPC() = 0;
  virtual Ref<SIP> GetSIP() = 0;
  virtual Ref<Scanner> GetScanner() = 0;
  virtual String GetManufacturer() = 0;
  virtual String GetModel() = 0;
  virtual String GetPlatform() = 0;
  virtual void OnFormLayoutComplete(Element* form) = 0;
  virtual void OnFocusChanged(Element* newElement, Element* oldElement) = 0;
  virtual bool IsEmulated() = 0;
  virtual void Shutdown() = 0;
  // Told the application's name once the UI HAL is chosen; neither HAL here
  // needs it.
  virtual void OnApplicationName(const String&) {}

protected:
  HAL() = default;

private:
  int32_t m_scheme = 1;
  Ref<WindowHook> m_hook;
};

class DesktopHAL : public HAL {
  // Answers the class name "HAL" like its base.
public:
  DesktopHAL();
  ~DesktopHAL() override;

  Ref<Element> GetRootWindow() override;
  plat::Rect GetWorkArea(bool minusSIP) override;
  plat::Rect GetScreenRect() override;
  bool IsDesktop() override { return true; }
  bool UsesShading() override;
  bool HasPointer() override;
  bool ShowsPointerCursor() override { return HasPointer(); }
  void BeginModal(const String&) override {}
  void EndModal() override {}
  Ref<NodeId> GetSkin() override { return nullptr; }
  bool IsDesignMode() override { return false; }
  bool IsPocketPC() override { return false; }
  Ref<SIP> GetSIP() override;
  Ref<Scanner> GetScanner() override;
  String GetManufacturer() override { return String(u"MICROSOFT"); }
  String GetModel() override { return String(u"WINDESKTOP"); }
  String GetPlatform() override { return String(u"WIN32"); }
  void OnFormLayoutComplete(Element*) override {}
  void OnFocusChanged(Element*, Element*) override {}
  bool IsEmulated() override { return false; }
  void Shutdown() override;

  // The application's uiShading attribute, set by the start-up step.
  void SetShading(bool on) { m_shading = on; }

protected:
  Ref<SIP> m_sip;
  Ref<Scanner> m_scanner;
  bool m_sipMade = false;
  bool m_shading = false;
};

class EmulatedHAL : public DesktopHAL {
public:
  // Built from a device definition node; a Skin that names no
  // DeviceEmulatorSkin node leaves DT_ERR_MISSING_SKIN in the status.
  explicit EmulatedHAL(NodeId* definition);

  // The emulator's screen window; empty while no emulator shows the device.
  Ref<Element> GetRootWindow() override;
  plat::Rect GetWorkArea(bool minusSIP) override;
  plat::Rect GetScreenRect() override;
  bool IsDesktop() override { return false; }
  bool UsesShading() override;
  bool HasPointer() override { return m_hasPointer; }
  bool ShowsPointerCursor() override { return m_showsCursor; }
  Ref<NodeId> GetSkin() override { return m_skin; }
  bool IsDesignMode() override { return m_designMode; }
  bool IsPocketPC() override { return m_pocketPC; }
  String GetManufacturer() override { return m_manufacturer; }
  String GetModel() override { return m_model; }
  String GetPlatform() override { return String(); }
  void OnFormLayoutComplete(Element* form) override;
  void OnFocusChanged(Element* newElement, Element* oldElement) override;
  bool IsEmulated() override { return true; }
  // The emulator's simulated scanner: an emulated device has no other.
  Ref<Scanner> GetScanner() override;

  // Set by the device emulator that shows the device.
  void SetDesignMode(bool on) { m_designMode = on; }
  // The forms layer installs the activation notice the focus change sends:
  // (form, activated).
  static void SetActivationHook(void (*activate)(Element* form, bool active));
  // The emulator showing the device; a plain pointer that the emulator
  // clears from its destructor.
  void SetEmulator(EmulatorLink* emulator) { m_emulator = emulator; }
  EmulatorLink* GetEmulator() const { return m_emulator; }

private:
  EmulatorLink* m_emulator = nullptr;
  Ref<NodeId> m_skin;
  String m_manufacturer;
  String m_model;
  bool m_designMode = false;
  bool m_hasPointer = true;
  bool m_showsCursor = true;
  bool m_pocketPC = false;
};

// True when the attribute text's first character is 1, T, Y, t or y.
bool ParseBool(const String& text);

// The HAL that forms are shown on; never empty once the user interface has
// started (the desktop HAL, or the emulated device's).
Ref<HAL> GetUIHAL();
void SetUIHAL(HAL* hal);
// The desktop HAL of the machine the process runs on, made at start-up
// (ui/DT_UI_Startup.h); the UI HAL too unless the forms are emulated.
Ref<HAL> GetPlatformHAL();
void SetPlatformHAL(HAL* hal);
