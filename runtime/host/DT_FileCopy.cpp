// sys-FileCopy: batches, the worker's scan and copy, progress pacing.
#include "host/DT_FileCopy.h"

#include "core/DT_Status.h"
#include "host/DT_Attachment.h"
#include "host/DT_ScriptStream.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysFile.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <vector>

namespace {

// The largest piece moved under one hold of m_lock. A bigger value keeps GetState and GetErrorText
// callers waiting longer and makes a stop request take effect later.
constexpr uint32_t kChunk = 32768;
constexpr uint32_t kProgressPaceMs = 500;

// The tick source for progress pacing, replaceable through SetClock, where null brings back the
// platform's own.
uint32_t (*g_clock)() = &plat::TickCount;

// A script stream's local time stamp as nanoseconds since 1970.
int64_t StampNs(const DateTime& stamp) { return stamp.ToUnixTime() * 1000000000LL; }

// The byte count of a stream, 64-bit when the stream is a file.
uint64_t StreamSize(ScriptStream* stream) {
  // GetSize of a general stream is an int, so a file is asked for its 64-bit size instead. A
  // negative int size counts as 0 and does not turn into a huge unsigned number.
  if (auto* file = dynamic_cast<SysFile*>(stream->GetSeek()))
    return file->GetSize64();
  int size = stream->GetSeek()->GetSize();
  return size > 0 ? uint64_t(size) : 0;
}

String Formatted(const char16_t* format, const String& text) {
  String out;
  out.Format(format, text.GetWChars());
  return out;
}

}  // namespace

void FileCopy::SetClock(uint32_t (*clock)()) { g_clock = clock ? clock : &plat::TickCount; }

FileCopy::FileCopy() : m_deviceReady(DT_NEW SysEvent(false)) {}

FileCopy::~FileCopy() {
  // Device events may be on their way to this listener on another thread.
  EventListener::DetachAll();
  // Must precede Stop, whose SetState still fires an event: with the flag set, the event leaves
  // out SourceElement and so does not hand listeners an object that is being destroyed.
  m_closing = true;
  Stop();
}

uint32_t FileCopy::GetState() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_state;
}

String FileCopy::GetErrorText() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_errorText;
}

// State 0 is idle, 1 a running batch, 2 a failed or aborted one. Error text lives only in state 2,
// so a caller stores the text first and then calls SetState(2); the move to 0 or 1 wipes it.
void FileCopy::SetState(uint32_t state) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_state = state;
    if (state != 2)
      m_errorText = String();
  }
  Var args;
  args[u"NewState"].SetUInt32(state);
  if (!m_closing)
    args[u"SourceElement"].SetObject(this);
  FireEvent(u"FileCopyStateChanged", args);
}

// Turns the calling thread's pending error into the object's error text, so it must run on the
// thread that met the error and before that status is cleared. A context of "trying to open a.txt"
// appends " while 'trying to open a.txt'" to the status text. Emptying m_jobs does not touch the
// list a running batch works on, which is the worker's own copy; state 2 is what ends its copy
// loop.
void FileCopy::ReportFailure(const String& context) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_errorText = Status::GetErrorText();
    if (!context.IsEmpty())
      m_errorText += String(u" while '") + context + u"'";
    Status::ClearError(true);
  }
  SetState(2);
  std::lock_guard<std::mutex> guard(m_jobLock);
  m_jobs.clear();
}

// Batches nest by depth, and only the outermost begin empties the job list. A state other than 0,
// a past failure included, is first reset through Stop. Where both locks are held, m_lock is taken
// before m_jobLock; the reverse order could deadlock.
void FileCopy::BeginBatch() {
  if (GetState() != 0)
    Stop();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_depth++ == 0) {
    std::lock_guard<std::mutex> jobs(m_jobLock);
    m_jobs.clear();
  }
}

void FileCopy::EndBatch() {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An endBatch without its beginBatch leaves the depth at 0.
    if (m_depth == 0 || --m_depth > 0)
      return;
    // The worker's scan adds to these totals, so they go back to 0 before it starts.
    m_batchTotal = 0;
    m_batchCopied = 0;
  }
  // Set before the worker starts: a short batch could otherwise finish and report 0, only to be
  // overwritten with 1 afterwards.
  SetState(1);
  // A worker that finished by itself is still held here, since only Stop drops it; it is wound up
  // before its successor takes its place.
  if (m_worker)
    m_worker->Stop(5000);
  m_worker = Ref<FileCopyWorker>(DT_NEW FileCopyWorker(this));
  m_worker->Start();
}

void FileCopy::AddJob(FileCopyJob job) {
  std::lock_guard<std::mutex> guard(m_jobLock);
  m_jobs.push_back(std::move(job));
}

// A batch of one job. Called between beginBatch and endBatch, it takes the depth from 1 to 2 and
// back to 1, so the job is only queued and the outer EndBatch starts the worker.
void FileCopy::Start(const String& source, bool fromDevice, const String& destination, bool toDevice, bool force) {
  // Not under the lock: BeginBatch may stop a worker that needs it for its
  // chunk in progress.
  BeginBatch();
  FileCopyJob job;
  job.source = source;
  job.destination = destination;
  job.flags = (force ? FILECOPY_FORCE : 0) | (fromDevice ? FILECOPY_FROM_DEVICE : 0) | (toDevice ? FILECOPY_TO_DEVICE : 0);
  AddJob(std::move(job));
  EndBatch();
}

void FileCopy::StartStream(ScriptStream* stream, const String& destination, bool toDevice, bool force) {
  BeginBatch();
  FileCopyJob job;
  job.stream = stream;
  job.destination = destination;
  job.flags = FILECOPY_STREAM | (force ? FILECOPY_FORCE : 0) | (toDevice ? FILECOPY_TO_DEVICE : 0);
  AddJob(std::move(job));
  EndBatch();
}

// Waits for the worker, then goes idle whatever happened before. Stopping in mid-copy can
// therefore show listeners two changes: the worker's 2 with its abort text, then the 0 set here,
// which clears that text. The caller must not hold m_lock, as the worker needs it to finish its
// chunk.
void FileCopy::Stop() {
  if (m_worker) {
    m_worker->Stop(5000);
    m_worker = nullptr;
  }
  SetState(0);
}

// Receives the device connection's events while RunBatch waits on m_deviceReady, and passes each
// on to this object's own listeners first.
void FileCopy::OnEvent(EventRecord& record) {
  ForwardEvent(record);
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"RAPIConnected")) {
    if (m_waitingForDevice)
      m_deviceReady->Set();
  } else if (name.EqualsNoCase(u"RAPIFailed") || name.EqualsNoCase(u"RAPIWaitAbort")) {
    // A wait that ended without a connection ends the batch too; it would
    // otherwise wait until stopped.
    String err = record.GetArgs().GetElementStringW(u"ErrorText", u"the wait for the device was aborted");
    DT_SET_ERROR(DT_ERR_FILE_COPY_FAILED, {u"err", err});
    // The failure is recorded before the event below is set, because the woken worker tells
    // success from failure by the state alone. With no batch running, the error is just dropped.
    if (GetState() == 1)
      ReportFailure(u"initializing RAPI");
    else
      Status::ClearError(true);
    if (m_waitingForDevice)
      m_deviceReady->Set();
  }
}

void FileCopy::Progress(const FileCopyJob& job, uint64_t total, uint64_t current, uint64_t transferred,
                        int32_t number, int32_t count) {
  uint32_t now = g_clock();
  // Reports closer together than kProgressPaceMs are dropped, except the one that reaches the
  // total, so the completion event below is not lost to pacing.
  if (current < total && plat::TickElapsed(m_lastProgress, now) < kProgressPaceMs)
    return;
  Var args;
  args[u"BytesTotal"].SetDouble(double(total));
  args[u"BytesCurrent"].SetDouble(double(current));
  args[u"BytesTransferred"].SetDouble(double(transferred));
  // Whole percent, rounded down: 32768 of 100000 bytes gives 32. An empty file or batch gives 0
  // and avoids a division by zero.
  args[u"Percent"].SetInt32(total ? int32_t(current * 100 / total) : 0);
  args[u"BatchTotal"].SetDouble(double(m_batchTotal));
  args[u"BatchCurrent"].SetDouble(double(m_batchCopied));
  args[u"BatchPercent"].SetInt32(m_batchTotal ? int32_t(m_batchCopied * 100 / m_batchTotal) : 0);
  args[u"FileNumber"].SetInt32(number);
  args[u"FileTotal"].SetInt32(count);
  args[u"Source"].SetStringW((job.flags & FILECOPY_STREAM) ? String(u"stream") : job.source);
  args[u"Destination"].SetStringW(job.destination);
  FireEvent(u"FileCopyProgress", args);
  if (current == total)
    FireEvent(u"FileCopyComplete", args);
  m_lastProgress = now;
}

// --- The worker --------------------------------------------------------------------

void FileCopyWorker::Run(Ref<SysEvent> stopEvent) { m_owner->RunBatch(stopEvent.Get(), this); }

// Sizes the jobs before the first byte is copied, so that batch percentages have a fixed total and
// a source file that cannot be opened ends the batch before a destination is written. Jobs whose
// destination already matches are marked done. On false the failure has been reported.
bool FileCopy::Scan(std::deque<FileCopyJob>& jobs) {
  for (FileCopyJob& job : jobs) {
    const bool toDevice = job.flags & FILECOPY_TO_DEVICE;
    if (job.flags & FILECOPY_STREAM) {
      if (!job.stream->GetSeek())
        return true;
      // A stream is copied from its beginning, wherever the script left its position.
      job.stream->GetSeek()->Seek(0, SeekFromStart);
      job.size = StreamSize(job.stream.Get());
      job.timeNs = StampNs(job.stream->GetTimeStamp());
    } else {
      SysFile source;
      uint32_t flags = SYSFILE_READ | SYSFILE_OPEN_EXISTING | ((job.flags & FILECOPY_FROM_DEVICE) ? SYSFILE_DEVICE : 0);
      if (!source.Open(job.source, flags)) {
        ReportFailure(Formatted(u"trying to open %s", job.source));
        return false;
      }
      job.size = source.GetSize64();
      job.timeNs = source.GetWriteTimeNs();
    }
    m_batchTotal += job.size;
    if ((job.flags & FILECOPY_FORCE) || !SysFile::Exists(job.destination, toDevice))
      continue;
    SysFile destination;
    if (!destination.Open(job.destination, SYSFILE_READ | SYSFILE_OPEN_EXISTING | (toDevice ? SYSFILE_DEVICE : 0))) {
      ReportFailure(Formatted(u"trying to open %s", job.destination));
      return false;
    }
    // The device keeps times to 100 ns: compare at the coarser precision.
    const bool coarse = toDevice || (job.flags & FILECOPY_FROM_DEVICE);
    // With a device on either side, 1234567890 and 1234567800 ns both become 12345678 and count as
    // equal; between two local files they would differ and the file would be copied again.
    int64_t a = job.timeNs, b = destination.GetWriteTimeNs();
    if (coarse) {
      a /= 100;
      b /= 100;
    }
    if (destination.GetSize64() == job.size && a == b) {
      job.flags |= FILECOPY_DONE;
      // A skipped file counts as copied, since its size is already in the total; otherwise the
      // batch could not reach 100 percent.
      m_batchCopied += job.size;
    }
  }
  return true;
}

// Copies one job in chunks on the worker thread. False means that the state is already 2 and the
// batch must end.
bool FileCopy::CopyJob(FileCopyJob& job, int32_t number, int32_t count, Thread* worker) {
  const bool toDevice = job.flags & FILECOPY_TO_DEVICE;
  const bool isStream = job.flags & FILECOPY_STREAM;
  const String sourceName = isStream ? String(u"stream") : job.source;
  SysFile file;
  InputStream* in = nullptr;
  SeekStream* seek = nullptr;
  int64_t sourceTime = job.timeNs;
  if (isStream) {
    in = job.stream->GetInput();
    seek = job.stream->GetSeek();
    if (!in || !seek)
      return true;
  } else {
    uint32_t flags = SYSFILE_READ | SYSFILE_OPEN_EXISTING | ((job.flags & FILECOPY_FROM_DEVICE) ? SYSFILE_DEVICE : 0);
    if (!file.Open(job.source, flags)) {
      ReportFailure(Formatted(u"trying to open %s", job.source));
      return false;
    }
    sourceTime = file.GetWriteTimeNs();
    in = &file;
    seek = &file;
  }
  const int startPosition = seek->GetPosition();
  // Bytes left from the current position: size 100000 at position 20000 leaves 80000. A position
  // past the end leaves 0, where a plain unsigned subtraction would wrap around.
  uint64_t remaining = job.size > uint64_t(uint32_t(startPosition)) ? job.size - uint32_t(startPosition) : 0;
  if (!SysFile::CreateDirectories(job.destination, toDevice, true)) {
    ReportFailure(Formatted(u"creating dir %s", job.destination));
    return false;
  }
  SysFile out;
  if (!out.Open(job.destination, SYSFILE_WRITE | SYSFILE_TRUNCATE | (toDevice ? SYSFILE_DEVICE : 0))) {
    ReportFailure(Formatted(u"opening file %s", job.destination));
    return false;
  }
  std::vector<uint8_t> buffer(kChunk);
  uint64_t current = 0;
  while (remaining > 0) {
    // Looked at between chunks, so a chunk in progress is finished first. State 2 can come from
    // OnEvent on another thread when the device connection fails.
    if (worker->IsStopRequested() || GetState() == 2)
      break;
    // Held for one chunk and released before the next check. ReportFailure and Progress run inside
    // it and lock again, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A file of 100000 bytes takes three chunks of 32768 and a last one of 1696.
    const int want = int(std::min<uint64_t>(remaining, kChunk));
    // Clears older errors, so that the check after Read sees only what this read caused.
    Status::ClearError(true);
    int got = in->Read(buffer.data(), want);
    if (!Status::IsOK()) {
      String context;
      context.Format(u"reading %d bytes from %s", want, sourceName.GetWChars());
      ReportFailure(context);
      return false;
    }
    // The source ended before the size found by the scan. Without this exit, remaining would stop
    // shrinking and the loop would not end. A short but positive read is fine, as the counters
    // advance by what arrived.
    if (got <= 0) {
      String context;
      context.Format(u"attempting to read %d bytes from %s", want, sourceName.GetWChars());
      ReportFailure(context);
      return false;
    }
    if (out.Write(buffer.data(), got) != got || !Status::IsOK()) {
      String context;
      context.Format(u"writing %d bytes to ", got);
      ReportFailure(context + job.destination);
      return false;
    }
    m_batchCopied += uint64_t(got);
    remaining -= uint64_t(got);
    current += uint64_t(got);
    if (remaining == 0) {
      // The source's time is what lets a later scan recognise this copy as up to date. It is set
      // after the last write, which would change it again, and while the file is still open. A
      // failure to set it is cleared and does not fail the copy.
      out.SetWriteTimeNs(sourceTime);
      Status::ClearError(true);
      out.Close();
    }
    Progress(job, job.size, current, uint64_t(got), number, count);
  }
  // Only the break above leaves bytes over; read and write failures have returned already.
  if (remaining > 0) {
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      m_errorText = u"Copy aborted by user";
    }
    SetState(2);
    FireEvent(u"FileCopyAborted", Var());
    return false;
  }
  job.flags |= FILECOPY_DONE;
  // Puts the stream back for another job on it in the same batch. The scan's rewinds are all over
  // by then, so that job would otherwise start at the end and find nothing to copy.
  if (isStream)
    seek->Seek(startPosition, SeekFromStart);
  return true;
}

void FileCopy::RunBatch(SysEvent* stopEvent, Thread* worker) {
  Status::ClearError(true);
  std::deque<FileCopyJob> jobs;
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    // A copy, because sizes, times and done flags are written into it without m_jobLock, and
    // ReportFailure may empty m_jobs while the loop below is still going through the list.
    jobs = m_jobs;
  }
  bool device = std::any_of(jobs.begin(), jobs.end(), [](const FileCopyJob& j) {
    return (j.flags & (FILECOPY_FROM_DEVICE | FILECOPY_TO_DEVICE)) != 0;
  });
  if (device) {
    // Armed before connecting: the connection may report before RapiConnect
    // returns, and its event must not find nobody waiting.
    m_deviceReady->Reset();
    m_waitingForDevice = true;
    RapiDisconnect();
    if (!RapiConnect(this, false) || !Status::IsOK())
      ReportFailure(u"initializing RAPI");
    else if (RapiIsConnected())
      m_deviceReady->Set();
  }
  if (GetState() == 2) {
    m_waitingForDevice = false;
    return;
  }
  if (device) {
    // Item 0 is the stop request, item 1 the device event. The wait has no time-out and relies on
    // one of them: OnEvent sets the device event on failure and abort as well as on connection.
    plat::WaitItem items[2];
    items[0].fd = stopEvent->GetHandle();
    items[1].fd = m_deviceReady->GetHandle();
    size_t index = 0;
    plat::WaitResult r = plat::WaitMany(items, 2, false, plat::Infinite, &index);
    m_waitingForDevice = false;
    if (r != plat::WaitSignalled || index != 1) {
      RapiDisconnect();
      {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_errorText = u"Unexpected error waiting for RAPI to initialize";
      }
      SetState(2);
      return;
    }
    // The device event also wakes the worker after a failed connection, so the state decides
    // whether to go on.
    if (GetState() == 2 || worker->IsStopRequested())
      return;
  }
  if (!Scan(jobs))
    return;
  const int32_t count = int32_t(jobs.size());
  int32_t number = 0;
  for (FileCopyJob& job : jobs) {
    ++number;
    if (job.flags & FILECOPY_DONE) {
      // A skipped file is reported as fully transferred, so listeners still get its
      // FileCopyComplete and the file numbers have no gaps.
      Progress(job, job.size, job.size, job.size, number, count);
      continue;
    }
    if (!CopyJob(job, number, count, worker))
      return;
  }
  // Reached only when no job failed. The state changes first, so the object is already idle when
  // BatchComplete is fired.
  SetState(0);
  FireEvent(u"BatchComplete", Var());
}

// --- Script members ------------------------------------------------------------------

namespace {

// The pointer must have been made from an Object*. It goes back through Object because FileCopy
// has more than one base, and a direct cast from void* could give a wrong address.
FileCopy* Self(void* self) { return static_cast<FileCopy*>(static_cast<Object*>(self)); }

bool Flag(Var& named, const char16_t* name) { return named.GetElementBool(name, false); }

Object* FileCopyCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW FileCopy(); }

void GetStateP(void* self, Var& out) { out.SetUInt32(Self(self)->GetState()); }
void GetErrorTextP(void* self, Var& out) { out.SetStringW(Self(self)->GetErrorText()); }

void StartM(void* self, Var& named, Var&, Var&) {
  Self(self)->Start(named.GetElementStringW(u"source", u""), Flag(named, u"fromCE"),
                    named.GetElementStringW(u"destination", u""), Flag(named, u"toCE"), Flag(named, u"forceCopy"));
}

// Accepts an Attachment, whose stream is taken, or a ScriptStream itself. A missing source or
// another kind of object returns without starting a batch or changing the state.
void StartStreamM(void* self, Var& named, Var&, Var&) {
  Ref<Object> source = named.GetElementObject(u"source");
  Ref<ScriptStream> stream;
  if (source && source->IsKindOf(u"Attachment"))
    stream = static_cast<Attachment*>(source.Get())->GetStream();
  else if (source && source->IsKindOf(u"ScriptStream"))
    stream = static_cast<ScriptStream*>(source.Get());
  if (!stream)
    return;
  Self(self)->StartStream(stream.Get(), named.GetElementStringW(u"destination", u""), Flag(named, u"toCE"),
                          Flag(named, u"forceCopy"));
}

void StopM(void* self, Var&, Var&, Var&) { Self(self)->Stop(); }
void BeginBatchM(void* self, Var&, Var&, Var&) { Self(self)->BeginBatch(); }
void EndBatchM(void* self, Var&, Var&, Var&) { Self(self)->EndBatch(); }

}  // namespace

DT_NATIVE_BEGIN(SysFileCopy)
  DT_NATIVE(u"sys-FileCopy", u"~ctor", FileCopyCtor);
  // The state and the error text are registered with getters alone; they change through the
  // methods and the worker.
  DT_NATIVE(u"sys-FileCopy", u"state-~get", GetStateP);
  DT_NATIVE(u"sys-FileCopy", u"errorText-~get", GetErrorTextP);
  DT_NATIVE(u"sys-FileCopy", u"start", StartM);
  DT_NATIVE(u"sys-FileCopy", u"startStream", StartStreamM);
  DT_NATIVE(u"sys-FileCopy", u"stop", StopM);
  DT_NATIVE(u"sys-FileCopy", u"beginBatch", BeginBatchM);
  DT_NATIVE(u"sys-FileCopy", u"endBatch", EndBatchM);
DT_NATIVE_END(SysFileCopy)
