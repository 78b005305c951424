// sys-Compiler: builds an application into a deployment package (or a bare
// hive file) on a worker thread, reporting its progress as events.
//
// States: new (not finished, no worker) -> started (start cleared the
// finished flag and started the worker) -> finished (the build ended, the
// flag is set, "CompileFinished" fired) -> started again by the next start.
// A start that fails before the worker runs sets the flag and fires nothing;
// a start while a build runs is ignored.
//
// Invariants: the package at the output path is replaced only by a whole new
// one (the build writes beside it and renames); a build that fails or is
// stopped leaves the previous package and no temporary files. The
// application node's runtimeVersion and runtimePolicy attributes hold their
// own values again after every build (the hive carries the overrides). A
// script module whose text cannot be read (its file missing) fails the
// build: errorText names the file, and the output is left as it was.
#pragma once

#include "script/DT_ScriptObject.h"
#include "script/DT_WorkHold.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "system/DT_Thread.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>

class Compiler;
class NodeId;

enum CompilerOptions : uint32_t {
  COMPILE_DESKTOP = 0x1,             // build for "WIN32" whatever the application's target
  COMPILE_BIND_RUNTIME = 0x2,        // carry the runtime library in the package
  COMPILE_PACKAGE = 0x8,             // a package; without it the bare hive file
  COMPILE_COMPRESS = 0x10,           // compress the runtime library and the application
  COMPILE_SKIP_UP_TO_DATE = 0x40,    // nothing to do when the package is newer than its inputs
  COMPILE_POLICY_OVERRIDE = 0x80,
  COMPILE_VERSION_OVERRIDE = 0x100,
  COMPILE_SCRAMBLE = 0x200,          // scramble the application
};

// Compresses a file into another: one zlib stream of the whole source at the
// default level, read and written in chunks of at most 65535 bytes. A zlib
// failure records DT_ERR_INTERNAL "Compression Error" with zlib's code.
bool CompressFile(const String& source, const String& destination);

class CompilerWorker : public Thread {
  DT_OBJECT(CompilerWorker, Thread)
public:
  explicit CompilerWorker(Compiler* owner) : m_owner(owner) {}
protected:
  void Run(Ref<SysEvent> stopEvent) override;
private:
  Compiler* m_owner;
};

class Compiler : public ScriptObject, public EventListener {
  DT_OBJECT(Compiler, ScriptObject)
  DT_SCRIPT_TYPE("sys-Compiler", ScriptObject)

public:
  // An empty compiler (scripts).
  Compiler();
  // The studio's run builds: an output path, the application, the identity
  // the launch record carries and the options word (0x2 needs 0x8).
  Compiler(const String& outputPath, NodeId* application, const String& deploymentId, uint32_t options);
  // The studio's deployment node.
  explicit Compiler(NodeId* deployment);
  ~Compiler() override;

  // Reads an app-Deployment node's options.
  void LoadDeployment(NodeId* deployment);
  void Start();
  // Stops the worker (the build ends at its next step and cleans up).
  void Stop();

  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t options) { m_options = options; }
  bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
  // Whether the last Start handed the build to the worker. False: it ended
  // before (its reason is in the status record) and no event follows. A
  // worker may be finished already when Start returns, so IsFinished cannot
  // tell the two apart.
  bool WorkerStarted() const { return m_workerStarted; }
  String GetErrorText();
  // The package's path as the build uses it (macros expanded).
  const String& GetOutputPath() const { return m_outputPath; }

  String m_applicationPath;
  String m_deploymentName;
  String m_requestedOutput;
  String m_runtimeVersion;
  String m_runtimePolicy;

  // The hive writer's events, delivered on the worker thread.
  void OnEvent(EventRecord& record) override;

private:
  friend class CompilerWorker;
  struct Build;

  void RunBuild(SysEvent* stopEvent);
  void BuildDeployment(Build& build);
  void RestoreRuntimeAttributes();
  // Ends the build when an error is pending: errorText takes its text, and
  // with announce an "error" message carries it.
  bool Check(Build& build, bool announce = true);
  void Message(const String& type, const String& text, const String& nodeId = String(), int32_t line = -1);
  bool BuildHive(Build& build, const String& path);
  bool WriteResource(Build& build, uint32_t type, uint32_t id, std::vector<uint8_t> data);
  void BindIcon(Build& build);

  String m_outputPath;           // effective
  Ref<NodeId> m_application;
  String m_deploymentId;
  uint32_t m_options = 0;
  std::atomic<bool> m_finished{false};
  bool m_workerStarted = false;  // the caller's thread only
  String m_target, m_buildTarget;
  std::mutex m_textLock;         // guards m_errorText
  String m_errorText;
  String m_scriptFailure;        // the build's first script module error (worker only)
  String m_savedPolicy, m_savedVersion;
  Ref<CompilerWorker> m_worker;
  // Keeps the engine object while a build runs.
  std::unique_ptr<WorkHold> m_buildHold = std::make_unique<WorkHold>(this);
};
