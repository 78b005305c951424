// The script debugger agent: break points by module and line, breaks on
// uncaught errors, stepping into, over and out, the call stack, the variables
// of frames and objects, and evaluation while stopped.
//
// The work inside the engine is done by an agent script (built into the
// runtime) that runs in a global of its own and uses the engine's Debugger
// object on the application's global. Nothing of it exists until the
// debugger link installs it: a live Debugger slows every script it watches.
//
// Threads. The agent, its hooks and every operation marked "main thread" run
// on the main thread. While a break is held the main thread waits in Break
// for requests from the link's threads: those come through the request queue
// (RunOnMainThread, Resume, RequestEvaluation), which is the only state the
// link's threads touch. Outside a break, queued work runs at the next engine
// interrupt check or from the event queue, whichever comes first.
//
// The engine fires "Break", "EvalComplete" and "BreakFixup" (argument
// [module GUID text, requested line, actual line]) synchronously on the main
// thread from its event part.
#pragma once

#include <cstdint>
#include <functional>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

// Break reasons.
enum ScriptBreakReason : int32_t {
  BreakNone = 0,
  BreakModuleTop = 1,
  BreakError = 2,
  BreakPoint = 3,
  BreakStep = 4,
};

// Step modes.
enum ScriptStepMode : int32_t { StepNone = 0, StepInto = 1, StepOver = 2, StepOut = 3 };

class ScriptDebugger : public Object, public EventListener {
  DT_OBJECT(ScriptDebugger, Object)

public:
  ScriptDebugger();
  ~ScriptDebugger() override;

  // --- Any thread -------------------------------------------------------------------
  // Runs the work on the main thread: at once while a break is held (in
  // queue order with Resume and RequestEvaluation), else at the engine's next
  // interrupt check or from the event queue.
  void RunOnMainThread(std::function<void()> work);
  // Ends a held break: 0 continue, 1 stop (the exit request with code 1; the
  // running script ends). Without a break nothing happens.
  void Resume(int32_t action);
  // Evaluates {FrameId, code} at the held break and fires "EvalComplete".
  // Without a break nothing happens.
  void RequestEvaluation(const Var& request);
  // Breaks at the next line that runs (step mode 1 from where the script is).
  void RequestPause();
  // The link goes away: a held break ends as with action 1, and no later
  // break holds.
  void Stop();

  // --- Main thread ------------------------------------------------------------------
  void AddBreakPoint(const String& guidText, int32_t line);
  void ClearModuleBreakPoints(const String& guidText);
  void ClearAllBreakPoints();
  void SetStepMode(int32_t mode);
  // One item per script frame, newest first: [file, function, line, name
  // path of this, call object id, this id, frame id].
  void GetCallStack(Var& out);
  // The items of an object id (an array of [flags, name, value, id?]); count
  // -1 lists all. Answers the number of items.
  int32_t GetVariables(Var& out, int32_t id, int32_t first, int32_t count);
  // The newest frame's call object and this ids; -1 without a frame.
  int32_t GetTopFrameCallObject();
  int32_t GetTopFrameThis();
  const Var& GetEvaluationResult() const { return m_evalResult; }
  int32_t GetBreakReason() const { return m_breakReason; }
  bool IsAtBreak() const;

  // The break itself (main thread, from the agent's hooks and the error
  // hook): fires "Break" and serves requests until one ends it. Answers 1
  // when the running script must end, else 0.
  int32_t Break(int32_t reason);
  // An exception that no script frame catches is about to leave the script
  // (the agent's unwind hook, frames still live): records it as the error
  // and breaks (reason 2) unless breaks on errors are off.
  int32_t BreakOnUncaught(const String& message, const String& fileName, int32_t line, int32_t column);
  // Called by the reporter before it reports an error: breaks (reason 2)
  // unless breaks on errors are off or the error already held the script
  // while it unwound. False: drop the report (the application is ending).
  bool OnScriptError();
  // The error record was cleared: a break taken while an earlier exception
  // unwound no longer stands for the next report.
  void ForgetUnwindBreak() { m_unwindBreak = false; }
  // Runs queued work (main thread, outside the agent).
  void DrainWork();

  void OnEvent(EventRecord& record) override;

  // Internals of the binding source.
  struct Private;
  Private* GetPrivate() const { return m_private; }

private:
  Private* m_private = nullptr;
  int32_t m_breakReason = BreakNone;
  bool m_unwindBreak = false;  // the pending error already broke while it unwound
  Var m_evalResult;
};

// Creates the agent once (the engine must be running). False with
// DT_ERR_JSD_INIT in the status when it cannot be set up.
bool InstallScriptDebugger();
// The agent, or null when none was installed.
ScriptDebugger* GetScriptDebugger();
// Removes the agent (engine shutdown).
void TermScriptDebugger();
