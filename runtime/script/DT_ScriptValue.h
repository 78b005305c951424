// Value conversion between script values and Var, as the rest of the runtime
// sees it (the engine-level entry points are the binding's own).
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Buffer;
class Var;

// Makes out a value that reaches scripts as an array of numbers 0-255, one
// per byte of the buffer (which it keeps): the array is made in one go, not
// element by element from a Var array of numbers.
void SetScriptByteArray(Var& out, Ref<Buffer> bytes);

// Whether the function text is one this process produced from a script
// function; only such texts are compiled when a Var becomes a script value.
bool IsTrustedFunctionText(const StringA& text);
// Marks a text as made by this process (for values the runtime builds itself).
void TrustFunctionText(const StringA& text);

// Converts a Var to a script value and back in the global scope.
bool ScriptValueRoundTrip(const Var& in, Var& out);
// Defines a property of the global object holding the converted value.
bool SetScriptGlobal(const String& name, const Var& value);

// A garbage-collection root for the script object a value carries: while it
// holds, the engine keeps that object's engine object alive (with whatever
// scripts stored on it), although no script refers to it any more. Values of
// other kinds are copies and need none. Main thread only; the engine's
// shutdown lets go of every root still held.
class ScriptValueRoot {
public:
  ScriptValueRoot() = default;
  ~ScriptValueRoot() { Release(); }
  ScriptValueRoot(const ScriptValueRoot&) = delete;
  ScriptValueRoot& operator=(const ScriptValueRoot&) = delete;

  // Roots the engine object of the value's script object (letting go of any
  // earlier one); false when the value carries none.
  bool Hold(const Var& value);
  void Release();
  bool IsHeld() const { return m_root != nullptr; }

  struct Root;

private:
  Root* m_root = nullptr;
};
