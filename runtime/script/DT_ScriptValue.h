// Value conversion between script values and Var, as the rest of the runtime
// sees it (the engine-level entry points are the binding's own).
#pragma once

#include "core/DT_String.h"

class Var;

// Whether the function text is one this process produced from a script
// function; only such texts are compiled when a Var becomes a script value.
bool IsTrustedFunctionText(const StringA& text);
// Marks a text as made by this process (for values the runtime builds itself).
void TrustFunctionText(const StringA& text);

// Converts a Var to a script value and back in the global scope.
bool ScriptValueRoundTrip(const Var& in, Var& out);
// Defines a property of the global object holding the converted value.
bool SetScriptGlobal(const String& name, const Var& value);
