// Native library calls declared in the application document.
//
// An app-WinCall names a function of a shared library per target platform
// (its app-DllReference children), its parameters (app-Parameter children,
// each naming an app-TypeDefinition) and its return type. Its one script
// method, invoke, binds the declaration on first use (and again while the
// binding fails), writes the arguments into native memory by the types'
// layout, calls the function and answers {result, args}: the return value
// and every parameter as the function left it.
//
// A declaration may load any library and call any function: documents that
// declare calls are code, and a function that crashes is not guarded
// against. What the runtime checks is its own side: the layout arithmetic,
// the bounds of what it writes, and the memory it allocates, all of which
// is freed when the call returns. Memory the called function hands back is
// read and left to its owner.
//
// States: unbound -> (Bind succeeds) -> bound. A failed binding records its
// error and stays unbound, so every later invoke binds again and fails the
// same way until the document is fixed. A bound declaration keeps its
// library loaded for the rest of the process.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "host/DT_NativeCall.h"
#include "host/DT_NativeType.h"
#include "script/DT_ScriptObject.h"

// The platform name that app-DllReference targets are matched against: the
// running hardware abstraction's. The user-interface layer installs its
// answer; until then it is "WIN32", the desktop's.
using PlatformNameSource = String (*)();
void SetPlatformNameSource(PlatformNameSource source);
String GetPlatformName();

class WinCall : public ScriptObject {
  DT_OBJECT(WinCall, ScriptObject)
  DT_SCRIPT_TYPE("app-WinCall", ScriptObject)

public:
  WinCall();
  ~WinCall() override;

  // Forgets the binding (the library stays loaded).
  void ClearBinding();
  bool IsBound() const { return m_bound; }
  // Calls the function with the arguments (an array, one element per
  // parameter in order; missing ones are Uninit). result becomes
  // {result, args}; on a binding failure it stays empty, the status says why
  // and no call is made.
  void Invoke(const Var& args, Var& result);

  // Whether the declaration asks the caller to remove the arguments
  // ("cdecl"); the platform has one convention, so this is informative.
  bool IsCallerCleanup() const { return m_callerCleanup; }

private:
  struct Parameter {
    String name;
    const NativeType* type = nullptr;
  };

  bool Bind();
  String DeclarationName();
  // Debug builds assert it after each change of the binding: a bound
  // declaration has its function, call, return type and one storage slot
  // per parameter inside the frame, 16-byte aligned.
  bool CheckBinding() const;

  std::mutex m_lock;  // the binding and the parameter list
  bool m_bound = false;
  String m_library;
  StringA m_entryPoint;
  void* m_handle = nullptr;
  void* m_proc = nullptr;
  std::vector<Parameter> m_params;
  const NativeType* m_return = nullptr;
  bool m_callerCleanup = false;
  std::unique_ptr<NodeDeclSource> m_source;
  std::unique_ptr<NativeTypeSet> m_types;
  std::unique_ptr<NativeCall> m_call;
  // Each call's frame: every argument's storage, then the return buffer.
  std::vector<uint64_t> m_frameOffsets;
  uint64_t m_returnOffset = 0;
  uint64_t m_frameSize = 0;
  std::vector<void*> m_storage;  // where each argument's storage starts in the current call's frame
};

class TypeDefinition : public ScriptObject {
  DT_OBJECT(TypeDefinition, ScriptObject)
  DT_SCRIPT_TYPE("app-TypeDefinition", ScriptObject)

public:
  // The definition's size in bytes by the layout rules; 0 with the status
  // set when it cannot be laid out.
  int32_t GetSize();
};

class Namespace : public ScriptObject {
  DT_OBJECT(Namespace, ScriptObject)
  DT_SCRIPT_TYPE("app-Namespace", ScriptObject)
};
