// The script engine host: one JavaScript runtime and context on the main
// thread, the global object of every script, the record of the last script
// error, and garbage collection paced from the main loop.
//
// The engine's own headers stay in the binding sources; this header names the
// engine's types only by forward declaration.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"

struct JSContext;
class JSObject;
class Module;

// The record of the last script error (one per engine, made on first use).
class ScriptErrorRecord : public Object {
  DT_OBJECT(ScriptErrorRecord, Object)

public:
  String description;
  String shortDescription;
  String name;
  String moduleName;
  String fileName;
  int32_t line = 0;
  String sourceLine;
  int32_t column = 0;
  int32_t errorNumber = 0;
  int32_t number = 0;
  uint32_t reportFlags = 0;

  void Clear();
};

// Report flag of an exception that no script caught.
constexpr uint32_t kScriptReportException = 0x2;
// Error number of failures that the binding throws into scripts.
constexpr int32_t kScriptRuntimeErrorNumber = 170;

// Stop requests: RequestScriptStop (from any thread, not a signal handler) makes the
// running script, and any script started while the request stands, end at
// the engine's next interrupt check; ClearScriptStop lets script run again
// (for the shut-down handlers).
void RequestScriptStop();
void ClearScriptStop();
bool IsScriptStopRequested();

class ScriptEngine : public Object, public EventSource {
  DT_OBJECT(ScriptEngine, Object)

public:
  ScriptEngine();
  ~ScriptEngine() override;

  // Creates the runtime, the context and the global object. False with
  // DT_ERR_JS_INIT (or DT_ERR_JS_GLOBAL_INIT) in the status.
  bool Start();
  // Tears the engine down; runs once.
  void Shutdown();
  bool IsShuttingDown() const { return m_shutDown; }

  JSContext* GetContext() const { return m_context; }
  // The global object's runtime object (null when the global has none).
  Ref<ScriptObject> GetRootObject() const;
  // The global engine object.
  JSObject* GetGlobal() const;
  // Called when the root object's engine object is made the global object:
  // installs the standard classes on it.
  bool InitGlobalObject(ScriptObject* root);
  void LinkGlobalInstance();

  // Collects when forced or when the heap or the clock moved far enough
  // since the last collection; never nests, never while a module is being
  // compiled and not yet run.
  void MaybeCollectGarbage(bool force);
  // Counts the growth that asks for a collection from the heap in use now:
  // what a start has just built (bindings, an opened form) is live, not
  // garbage worth a collection.
  void MarkCollected();
  // A full, non-incremental collection that compacts the heap (moves objects).
  void CollectCompacting();
  bool IsCollecting() const { return m_collecting; }
  uint32_t GetCollectionCount() const { return m_collections; }
  void RaiseCompileCount() { ++m_compileCount; }
  void LowerCompileCount() { if (m_compileCount) --m_compileCount; }
  uint32_t GetCompileCount() const { return m_compileCount; }

  // Modules: the list is not counted; a module removes itself when it goes.
  void RegisterModule(Module* module);
  void UnregisterModule(Module* module);
  Ref<Module> FindModule(const String& guidText);
  void SetCurrentModule(Module* module) { m_currentModule = module; }

  // Evaluates text in the scope of the global object (or of the object's
  // engine object), reporting errors through the error path. result may be null.
  bool Evaluate(const String& text, const char* fileName, int line, class Var* result,
                ScriptObject* scope = nullptr);

  // --- Errors ---
  Ref<ScriptErrorRecord> GetErrorRecord();
  void ClearErrorRecord();
  bool IsErrorPending() const { return m_errorPending; }
  void SetNoBreakOnError(bool flag) { m_noBreakOnError = flag; }
  // While set, script errors are only recorded: no debugger stop, no
  // "FatalScriptError", no box (a caller that shows the record itself).
  void SetRecordErrorsOnly(bool flag) { m_recordOnly = flag; }
  bool GetRecordErrorsOnly() const { return m_recordOnly; }
  bool GetNoBreakOnError() const { return m_noBreakOnError; }
  // Fills the record from an engine report (number, file, line, column,
  // source line, flags) and the message; sets the error-pending flag.
  void RecordError(const String& message, const String& fileName, int32_t line, const String& sourceLine,
                   int32_t column, int32_t errorNumber, uint32_t flags);
  // The reporter: records and fires "FatalScriptError" (no nesting).
  void ReportError(const String& message, const String& fileName, int32_t line, const String& sourceLine,
                   int32_t column, int32_t errorNumber, uint32_t flags);
  // Turns the context's pending exception (if any) into a report.
  void ReportPendingException(bool uncaught);
  void ShowScriptErrorDialog();

  // The engine's own handler of "FatalScriptError".
  void OnEvent(EventRecord& record) override;

  // Heap limit of the engine, in bytes (64 MiB, less under tight limits; set
  // when the engine starts; raised by what compiled modules keep).
  static uint32_t GetHeapLimit();
  // What the engine's heap may reach while a module compiles: half of the
  // configured memory bound (GetMemoryBound, or what the process's limits
  // leave), at least the heap limit. A module's text, names and code can need
  // far more than running script keeps.
  static uint32_t GetCompileHeapLimit();
  // Around a compilation: Begin opens the heap to GetCompileHeapLimit; End
  // sets the heap limit to what the engine then holds plus the limit it had
  // at start (at most the compile limit), so the compiled code leaves running
  // script its usual room.
  void BeginCompileHeap();
  void EndCompileHeap();
  // The configured memory bound of running script, in bytes: the process's
  // heap in use together with the engine's heap. MORVANE_SCRIPT_MEMORY_MB
  // sets it in MiB (default 2048); past it, or past half of what the process's
  // limits leave, the running script ends with the engine's out-of-memory
  // error. The engine's heap alone is bounded by GetHeapLimit.
  static uint64_t GetMemoryBound();
  // The bound the last out-of-memory error was raised at, for its report:
  // "the script heap's bound of 64 MiB", "the memory bound of 100 MiB ...",
  // or a limit of the process's address space or data.
  static String DescribeMemoryBoundReached();

private:
  JSContext* m_context = nullptr;
  uint32_t m_lastCollectTick = 0;
  size_t m_lastCollectBytes = 0;
  Ref<ScriptObject> m_root;
  uint32_t m_compileCount = 0;
  Module* m_currentModule = nullptr;
  Ref<ScriptErrorRecord> m_error;
  bool m_errorPending = false;
  bool m_collecting = false;
  bool m_shutDown = false;
  bool m_started = false;
  bool m_reporting = false;
  bool m_noBreakOnError = false;
  bool m_recordOnly = false;
  uint32_t m_collections = 0;
  std::vector<Module*> m_modules;
  struct Private;
  Private* m_private = nullptr;
};

// Start-up and shutdown steps: make the singleton and start it; shut it down
// (once) and release it.
bool InitScriptEngine();
void TermScriptEngine();
// The singleton (null before InitScriptEngine and after TermScriptEngine).
ScriptEngine* GetScriptEngine();

// One wait step of the application host, for natives that wait in nested
// steps (waitUntil): false when the application is ending. The host installs
// its step when its application starts and removes it when the application
// ends; without one, waiting ends at once. Answers the step it replaces, so
// that a caller that installs its own for a while can put the old one back.
using ScriptWaitStep = bool (*)();
ScriptWaitStep SetScriptWaitStep(ScriptWaitStep step);
bool RunScriptWaitStep();

// Display name of a Var type tag for the studio.
const char16_t* VarTypeDisplayName(int32_t tag);

// sys-MorvaneError: every instance shows the engine's current error record.
class MorvaneError : public ScriptObject {
  DT_OBJECT(MorvaneError, ScriptObject)
  DT_SCRIPT_TYPE("sys-MorvaneError", ScriptObject)
};
