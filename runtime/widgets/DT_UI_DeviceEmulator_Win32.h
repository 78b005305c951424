// The device emulator: a window that shows a handheld device on the desktop.
// Below a one-line title strip it draws the device's skin picture; inside
// the skin's screen area lies a DeviceEmulatorDesktop, the root window of the
// device, under which the device's forms are made. The emulator builds the
// device's EmulatedHAL from the definition its deviceGUID names and is that
// HAL's EmulatorLink: its screen window, screen area, shading and simulated
// scanner. The HAL holds a plain pointer back, cleared by the destructor.
//
// Main thread only.
#pragma once

#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Window.h"

class DesignHook;
class DeviceEmulator;

// The device's bar-code scanner as the emulator simulates it: 0 off,
// 1 standby (the start), 2 on. Readying it fires "ScanStateChange".
class SimulatedScanner : public Scanner {
  DT_OBJECT(SimulatedScanner, Scanner)

public:
  int32_t GetState() override { return m_state; }
  void SetReady(bool ready) override;
  void SetTrigger(bool) override {}
  bool IsSupportedDevice() override { return false; }

private:
  int32_t m_state = 1;
};

// The device's screen: the parent of the device's top-level windows. In
// design mode its presses and the drags over it go to the designer's hook.
class DeviceEmulatorDesktop : public Window {
  DT_OBJECT(DeviceEmulatorDesktop, Window)

public:
  explicit DeviceEmulatorDesktop(DeviceEmulator* emulator) : m_emulator(emulator) {}
  ColorRef GetDefaultBkColor() override { return 0xE7AD6C; }  // #6cade7
  bool LButtonDown(const MouseInput& mouse) override;
  void DragEnter(plat::Point point) override;
  void DragOver(plat::Point point) override;
  void DragLeave() override;
  void Drop(plat::Point point, int32_t effect, DataTransfer* transfer) override;
  // The emulator is going: nothing is handed on any more.
  void Detach() { m_emulator = nullptr; }

private:
  DesignHook* Hook();
  plat::Point ToEmulator(plat::Point point);
  DeviceEmulator* m_emulator;  // owner
};

enum DeviceEmulatorState : uint32_t {
  EmulatorScan1Pressed = 1,
  EmulatorScan2Pressed = 2,
  EmulatorScan3Pressed = 4,
  EmulatorDesignMode = 8,
  EmulatorAbsoluteLayout = 16,
};

class DeviceEmulator : public Window, public EmulatorLink {
  DT_OBJECT(DeviceEmulator, Window)
  DT_SCRIPT_TYPE("ui-DeviceEmulator", Window)

public:
  // The desktop device, shown when deviceGUID is empty.
  static constexpr const char16_t* kDesktopDevice = u"5BFEC0960ECC4dde972BF070A5131D59";

  DeviceEmulator();
  ~DeviceEmulator() override;

  bool InitDeviceEmulator(AttributeSet* attributes);
  const String& GetDeviceGuid() const { return m_deviceGuid; }
  // A text that differs from the stored one other than in letter case is
  // stored and the device loaded again.
  void SetDeviceGuid(const String& guid);
  bool GetShading() const { return m_shading; }
  void SetShading(bool on) { m_shading = on; }
  uint32_t GetEmulatorState() const { return m_state; }
  // The emulated HAL, empty when no device is loaded.
  Ref<HAL> GetDeviceHAL() { return Ref<HAL>(m_hal.Get()); }
  // Why the last load kept no HAL (a device whose skin is missing), put
  // back in the status: what the emulator's own creation recorded does not
  // outlive it. False when that load recorded nothing.
  bool RecordLoadError() const;

  // --- the form designer (design mode) ---------------------------------------
  // The hook that takes the designed form's input; null unless in design mode
  // with a device loaded.
  DesignHook* GetDesignHook() const { return m_hook.Get(); }
  // The form shown on the device: the topmost visible one.
  Window* GetEmulatedForm();
  // Absolute layout: the designer places elements freely, no insertion point.
  void SetAbsoluteMode(bool on);

  // --- rectangles of the last layout (client coordinates) -----------------
  const plat::Rect& GetSkinRect() const { return m_skinRect; }
  const plat::Rect& GetScreenRectInClient() const { return m_screenRect; }
  const plat::Rect& GetTaskbarRect() const { return m_taskbarRect; }

  // --- EmulatorLink ---------------------------------------------------------
  Ref<Element> GetScreenWindow() override { return Ref<Element>(m_screen.Get()); }
  Ref<Scanner> GetSimulatedScanner() override { return Ref<Scanner>(m_scanner.Get()); }
  plat::Rect GetScreenArea() override { return m_screenRect; }
  plat::Rect GetSkinScreenRect() override { return m_skinScreen; }
  bool UsesShading() override { return m_shading; }
  void OnFormLayoutComplete(Element*) override;

  // --- Element and Window ---------------------------------------------------
  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  bool AfterLayout() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool live) override;
  void OnEnabledChanged() override;
  bool MouseMove(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  void OnEvent(EventRecord& record) override;

private:
  void LoadDevice();
  void LayoutDevice();
  void ReleaseHAL();
  int32_t CharHeight();
  plat::Rect TitleStrip();
  String TitleText();
  void PaintDevice(DC* dc);
  // The scan button (0-2) whose rectangle holds the point, or -1.
  int32_t ScanButtonAt(int32_t x, int32_t y);
  // Asks for a bar code in the scan form and hands it to the active form.
  void SimulateScan();

  Ref<DeviceEmulatorDesktop> m_screen;
  Ref<SimulatedScanner> m_scanner;
  Ref<EmulatedHAL> m_hal;
  Ref<DesignHook> m_hook;
  String m_deviceGuid;
  String m_loadErrorId, m_loadErrorText;
  int32_t m_loadErrorValue = 0;
  plat::Rect m_skinRect, m_screenRect, m_taskbarRect, m_skinScreen, m_client;
  Ref<Image> m_background, m_taskbar, m_scanImages[3];
  plat::Point m_scanOrigins[3];
  plat::Rect m_scanRects[3];
  bool m_noSkin = false;
  bool m_shading = true;
  uint32_t m_state = 0;
};
