// Objects named by a display name ("winmgmts:", "winmgmts:\\.\root\cimv2"):
// the text before the first ":" picks the binder that makes the object.
// The management service ("winmgmts") is built in; a binder put in place
// for a prefix replaces the one there (tests install stand-ins this way).
#pragma once

#include <cstdint>

#include "platform/automation/AutoObject.h"

namespace plat {

// "No such kind of display name" (the syntax error of name binding).
constexpr int32_t AR_MONIKER_SYNTAX = int32_t(0x800401E4);

// Makes the object the display name names; *out gets its first reference.
using MonikerBinder = int32_t (*)(const char16_t* displayName, AutoObject** out);

// Sets the binder for display names whose prefix (without the ":", compared
// without case) is `prefix`; null removes it. Answers the binder replaced.
MonikerBinder SetMonikerBinder(const char16_t* prefix, MonikerBinder binder);

// Binds the display name: AR_OK with *out set, AR_MONIKER_SYNTAX when no
// binder takes its prefix, or the binder's failure.
int32_t BindToObject(const char16_t* displayName, AutoObject** out);

// The built-in management service: "InstancesOf"(class) and
// "ExecQuery"("Select * from <class>") answer collections ("_NewEnum",
// "Count") of items whose properties are read directly or through
// "Properties_" ("Item"(name) -> "Name", "Value"). Classes:
// Win32_Processor (ProcessorId: CPUID leaf 1, EDX then EAX as 16 hex
// digits), Win32_NetworkAdapter (one per interface but loopback, by name:
// Name, MACAddress) and Win32_LogicalDisk (the root file system: Name "/",
// VolumeSerialNumber as 8 hex digits).
int32_t BindManagementService(const char16_t* displayName, AutoObject** out);

}  // namespace plat
