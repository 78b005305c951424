// The two objects behind every script's global scope. ScriptRoot
// ("runtime-root") is the root object whose engine object is the global
// object of all scripts; its one instance, "global", is a ScriptW4
// ("runtime-global"): the process-wide object whose members scripts call as
// plain global functions (system information, process control, the command
// line, message boxes and beeps, text and object services).
//
// The runtime-global singleton is the only reference that keeps the global
// object alive outside the script engine. It is empty until the root's script
// object creates its "global" instance, replaced when the factory runs again,
// emptied by the engine's shutdown and, failing that, at process exit.
#pragma once

#include "script/DT_ScriptObject.h"

class ScriptRoot : public ScriptObject {
  DT_OBJECT(ScriptRoot, ScriptObject)
  DT_SCRIPT_TYPE("runtime-root", ScriptObject)
};

class ScriptW4 : public ScriptObject {
  DT_OBJECT(ScriptW4, ScriptObject)
  DT_SCRIPT_TYPE("runtime-global", ScriptObject)
};

// A new reference to the singleton (empty when there is none).
Ref<ScriptW4> GetRuntimeGlobal();
// Empties the singleton and releases the object: the release's answer, or 0
// when the singleton was empty.
int32_t ReleaseRuntimeGlobal();

// Whether the forms run inside the device emulator: the answer of the
// question the user-interface layer installs (false without one).
bool IsDeviceSimulated();
void SetDeviceEmulatorQuery(bool (*query)());
