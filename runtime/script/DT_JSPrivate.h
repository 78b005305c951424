// Shared entry points of the binding sources (engine host, values, script
// objects). Engine types appear only by forward declaration; values travel as
// pointers to rooted locations (JS::Rooted<JS::Value>::address()), which the
// binding sources turn back into handles.
#pragma once

#include <cstdint>
#include <vector>

struct JSContext;
class JSObject;
class JSTracer;
namespace JS {
class Value;
}
class Var;
class ScriptObject;

// Value conversion. in and out point at rooted values.
bool ValToVar(JSContext* cx, const JS::Value* in, Var& out, int32_t maxLength = -1);
bool VarToVal(JSContext* cx, const Var& in, JS::Value* out);
// A PassThrough argument: out holds a handle to the very script value (kept
// alive while any Var holds the handle), which VarToVal gives back as it was.
void PassThroughToVar(JSContext* cx, const JS::Value* in, Var& out);

// The runtime object bound to an engine object, or null.
ScriptObject* FindScriptObject(JSContext* cx, JSObject* obj);
ScriptObject* ToScriptObject(JSContext* cx, JSObject* obj);

// The scope chain of code that runs against scope: scope itself, then the
// parent engine object of each bound object up to (not including) the global
// object, innermost first. Empty when scope is the global or null. The
// pointers are only valid until the engine next allocates: callers root them
// at once.
std::vector<JSObject*> ScopeChainOf(JSContext* cx, JSObject* scope, JSObject* global);

// Turns the calling thread's pending status error into a script exception
// (error number 170) and clears the status.
void ReportStatusToScript(JSContext* cx);

// Lets go of every ScriptValueRoot still held (engine shutdown, before the
// context goes; their holders only forget them afterwards).
void ScriptValueRootsEngineGone();

// The engine host keeps these in step with the collector.
void ScriptObjectsTraceRoots(JSTracer* trc);
void ScriptObjectsUpdateWeak(JSTracer* trc);
// Declares the script objects' classes to the engine as a class family whose
// native getters have typed entry points: the engine's generated code then
// calls a getter without a native call's frame (a new context, before any
// script runs).
void InstallTypedAccess(JSContext* cx);
// Releases the shared prototypes and class records (engine shutdown).
void ScriptObjectsShutdown();
// Forgets every engine object and empties the table (after the context is gone).
void ScriptObjectsEngineGone();
// The property keys that value conversion keeps for the names it meets:
// traced with the roots, let go when the engine shuts down.
void ScriptValueTraceRoots(JSTracer* trc);
void ScriptValueShutdown();
