// The script members of ui-DeviceEmulator, and the start-up's way to the
// emulated HAL of the emulator in a device application's frame form.
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_Startup.h"

namespace {

DeviceEmulator* DE(void* self) { return static_cast<DeviceEmulator*>(static_cast<Object*>(self)); }

Object* EmulatorCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW DeviceEmulator(); }
bool EmulatorInit(void* self, AttributeSet* a, NodeId*) { return DE(self)->InitDeviceEmulator(a); }

void GetDeviceGuid(void* self, Var& out) { out.SetStringW(DE(self)->GetDeviceGuid()); }
void PutDeviceGuid(void* self, const Var& in) { DE(self)->SetDeviceGuid(in.GetStringW()); }
void GetShading(void* self, Var& out) { out.SetBool(DE(self)->GetShading()); }
void PutShading(void* self, const Var& in) { DE(self)->SetShading(in.GetBool()); }

// The emulator's HAL; without one, why its device failed to load is left
// in the status for the start-up to report.
Ref<HAL> EmulatedHALOf(Element* element) {
  if (!element || !element->IsKindOf(u"DeviceEmulator"))
    return nullptr;
  DeviceEmulator* emulator = static_cast<DeviceEmulator*>(element);
  Ref<HAL> hal = emulator->GetDeviceHAL();
  if (!hal)
    emulator->RecordLoadError();
  return hal;
}

struct InstallDeviceEmulatorHook {
  InstallDeviceEmulatorHook() { SetDeviceEmulatorHALHook(&EmulatedHALOf); }
} g_installDeviceEmulatorHook;

}  // namespace

DT_NATIVE_BEGIN(UiDeviceEmulator)
  DT_NATIVE(u"ui-DeviceEmulator", u"~ctor", EmulatorCtor);
  DT_NATIVE(u"ui-DeviceEmulator", u"~init", EmulatorInit);
  DT_NATIVE(u"ui-DeviceEmulator", u"deviceGUID-~get", GetDeviceGuid);
  DT_NATIVE(u"ui-DeviceEmulator", u"deviceGUID-~put", PutDeviceGuid);
  DT_NATIVE(u"ui-DeviceEmulator", u"uiShading-~get", GetShading);
  DT_NATIVE(u"ui-DeviceEmulator", u"uiShading-~put", PutShading);
DT_NATIVE_END(UiDeviceEmulator)
