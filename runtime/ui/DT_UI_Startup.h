// Where the application's forms are shown. The desktop HAL (the platform HAL)
// always exists while the user interface runs. An application made for the
// desktop shows its forms on it; one made for a device is shown inside the
// device emulator: a frame form ("_frmEmulator") holding a DeviceEmulator
// element for the application's device, whose emulated HAL becomes the UI
// HAL. While no DeviceEmulator is registered the frame form is made without
// it and the platform HAL is the UI HAL too.
//
// States: [empty] --InitUIPlatform--> [platform HAL] --> [UI HAL chosen]
//         --TermUIPlatform--> [empty]
// Invariants once InitUIPlatform succeeded: the platform HAL and the UI HAL
// exist; the frame form exists exactly when the application is emulated.
#pragma once

#include "core/DT_Ref.h"

class Element;
class HAL;
class CommonForm;

// The start-up hook: chooses the UI HAL. False with DT_ERR_PLATFORM_BAD (value
// 1) when a device application names no device or one no repository node
// holds, or with the frame form's error pending; then there is no UI HAL.
bool InitUIPlatform();
// Shuts the platform HAL and then the UI HAL down, releases both and then the
// frame form, without closing it (the forms registry closes open forms).
void TermUIPlatform();

// The frame form of the device emulator; empty unless emulated.
Ref<CommonForm> GetEmulatorFrameForm();

// The widgets layer answers the emulated HAL of a DeviceEmulator element;
// without one it leaves in the status why the device did not load.
void SetDeviceEmulatorHALHook(Ref<HAL> (*emulatedHAL)(Element* emulator));
