// Shared entry points of the binding sources (engine host, values, script
// objects). Engine types appear only by forward declaration; values travel as
// pointers to rooted locations (JS::Rooted<JS::Value>::address()), which the
// binding sources turn back into handles.
#pragma once

#include <cstdint>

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

// The runtime object bound to an engine object, or null.
ScriptObject* FindScriptObject(JSContext* cx, JSObject* obj);
ScriptObject* ToScriptObject(JSContext* cx, JSObject* obj);

// Turns the calling thread's pending status error into a script exception
// (error number 170) and clears the status.
void ReportStatusToScript(JSContext* cx);

// The engine host keeps these in step with the collector.
void ScriptObjectsTraceRoots(JSTracer* trc);
void ScriptObjectsUpdateWeak(JSTracer* trc);
// Releases the shared prototypes and class records (engine shutdown).
void ScriptObjectsShutdown();
// Forgets every engine object and empties the table (after the context is gone).
void ScriptObjectsEngineGone();
