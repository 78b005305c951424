// sys-FileCopy: copies files and script streams between this machine and
// the connected device, in either direction or locally, as batches of jobs
// run by a worker thread that reports progress as events.
//
// States: 0 idle -> EndBatch at depth 0 (or start/startStream outside a
// batch) -> 1 copying -> 0 after "BatchComplete", or 2 after a failure
// (errorText set, the queue emptied) or an abort ("FileCopyAborted"). Stop
// and any new batch return to 0.
//
// Invariants: the lock guards the state, errorText and each chunk copied, so
// errorText reads a stable text and Stop waits for the chunk in progress; the
// batch depth never drops below 0; a destination that holds the source's size
// and last-write time (to the precision both sides keep) is up to date.
#pragma once

#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"
#include "system/DT_Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class ScriptStream;
class FileCopy;

enum FileCopyJobFlags : uint32_t {
  FILECOPY_FORCE = 0x1,
  FILECOPY_DONE = 0x2,
  FILECOPY_FROM_DEVICE = 0x4,
  FILECOPY_TO_DEVICE = 0x8,
  FILECOPY_STREAM = 0x10,
};

struct FileCopyJob {
  String source;
  Ref<ScriptStream> stream;
  String destination;
  uint32_t flags = 0;
  uint64_t size = 0;
  int64_t timeNs = 0;
};

class FileCopyWorker : public Thread {
  DT_OBJECT(FileCopyWorker, Thread)
public:
  explicit FileCopyWorker(FileCopy* owner) : m_owner(owner) {}
protected:
  void Run(Ref<SysEvent> stopEvent) override;
private:
  FileCopy* m_owner;
};

class FileCopy : public ScriptObject, public EventListener {
  DT_OBJECT(FileCopy, ScriptObject)
  DT_SCRIPT_TYPE("sys-FileCopy", ScriptObject)

public:
  FileCopy();
  ~FileCopy() override;

  uint32_t GetState();
  String GetErrorText();
  void Start(const String& source, bool fromDevice, const String& destination, bool toDevice, bool force);
  void StartStream(ScriptStream* stream, const String& destination, bool toDevice, bool force);
  void Stop();
  void BeginBatch();
  void EndBatch();

  // The device connection's events.
  void OnEvent(EventRecord& record) override;

  // Test hook: the clock that paces progress events (milliseconds).
  static void SetClock(uint32_t (*clock)());

private:
  friend class FileCopyWorker;
  void SetState(uint32_t state);
  // errorText = the status text + " while '<context>'"; state 2; queue emptied.
  void ReportFailure(const String& context);
  void Progress(const FileCopyJob& job, uint64_t total, uint64_t current, uint64_t transferred, int32_t number,
                int32_t count);
  void AddJob(FileCopyJob job);
  void RunBatch(SysEvent* stopEvent, Thread* worker);
  bool Scan(std::deque<FileCopyJob>& jobs);
  // Copies one job; false when the batch ends (failure or abort).
  bool CopyJob(FileCopyJob& job, int32_t number, int32_t count, Thread* worker);

  std::recursive_mutex m_lock;
  std::mutex m_jobLock;
  std::deque<FileCopyJob> m_jobs;
  uint32_t m_state = 0;
  String m_errorText;
  int32_t m_depth = 0;
  uint64_t m_batchTotal = 0, m_batchCopied = 0;
  bool m_closing = false;
  // Set when the device connection is made (or has failed) while a batch
  // waits for it; made once, so the main thread never sees it replaced.
  Ref<SysEvent> m_deviceReady;
  std::atomic<bool> m_waitingForDevice{false};
  uint32_t m_lastProgress = 0;
  Ref<FileCopyWorker> m_worker;
};
