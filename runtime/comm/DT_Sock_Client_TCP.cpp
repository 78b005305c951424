// The TCP transport of comm-SocketClient (see the header).
#include "comm/DT_Sock_Client_TCP.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Handle.h"
#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"
#include "system/DT_File.h"
#include "system/DT_Path.h"
#include "system/DT_SysFile.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace net = plat::net;
using sockwire::FrameReader;

namespace {

// The handshake wait when the settings give no connect time-out.
constexpr uint32_t kHandshakeWaitMs = 3000;
// The pause between two connect attempts.
constexpr uint32_t kRetryPauseMs = 1000;
// Progress events come at most once a second per direction, besides the
// forced ones at the start and end of each part.
constexpr uint32_t kProgressIntervalMs = 1000;
// The longest a worker waits before it looks at its state again.
constexpr uint32_t kIdleWaitMs = 200;
// Pieces handled per direction before the other direction gets its turn.
constexpr int kPiecesPerTurn = 16;
// A payload from which on unpacking the value counts as work of its own.
constexpr uint32_t kLargePayload = 64 * 1024;

// a * b / c rounded to the nearest integer; -1 when c is 0.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0)
    return -1;
  int64_t product = a * b;
  int64_t half = (c < 0 ? -c : c) / 2;
  int64_t result = (product >= 0) == (c > 0) ? (product + (product >= 0 ? half : -half)) / c
                                             : (product - (product >= 0 ? half : -half)) / c;
  return int32_t(result);
}

String Dotted(uint32_t ip) { return FormatSocketAddress(ip); }

}  // namespace

// The connection's thread. It holds the transport while it runs, so a client
// released by the worker's own event cannot pull the transport away under it.
class SocketClient_TCP::Worker : public Thread {
  DT_OBJECT(Worker, Thread)

public:
  Worker(SocketClient_TCP* transport, bool held) : m_transport(transport), m_held(held) {}

protected:
  void Run(Ref<SysEvent> stopEvent) override {
    Ref<SocketClient_TCP> transport = m_transport;
    m_transport = nullptr;
    transport->ConnectionLoop(stopEvent.Get(), m_held);
  }

private:
  Ref<SocketClient_TCP> m_transport;
  bool m_held;
};

SocketClient_TCP::SocketClient_TCP()
    : m_connectDone(DT_NEW SysEvent(false)), m_backlog(DT_NEW socklimits::DeliveryBacklog()) {
  m_queueSignal.Open(DT_NEW SysEvent(false));
}

SocketClient_TCP::~SocketClient_TCP() {
  Disconnect(WAIT_FOREVER);
  if (m_socket != -1)
    net::Close(m_socket);
  // A post that raced the connection's end may have left a frame behind:
  // its room goes back to the process's bound.
  DropQueue();
  Unqueued(m_item);
}

void SocketClient_TCP::SetOwner(SocketClient* owner) {
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  m_owner = owner;
}

void SocketClient_TCP::Connect(const ConnectionSettings& settings) {
  m_startFailed = false;
  if (m_state.load() == StateConnecting)
    return;
  if (m_state.load() == StateConnected || m_worker)
    Disconnect(WAIT_FOREVER);
  SetOwner(settings.owner);
  m_settings = settings;
  m_socket = settings.socket;
  m_stop = false;
  DropQueue();
  m_state = StateConnecting;
  m_connectDone->Reset();
  // An accepted connection is held by its server's table.
  const bool held = settings.socket == -1 && settings.owner;
  // The worker cannot wait for posts or be waited for without its events
  // (the process may be out of descriptors).
  const bool events = m_connectDone->GetHandle() >= 0 && m_queueSignal.GetEvent()->GetHandle() >= 0;
  socklimits::ConnectionStarted();
  m_worker = events ? Ref<Worker>(DT_NEW Worker(this, held)) : Ref<Worker>();
  m_startFailed = !m_worker || !m_worker->Start();
  if (m_startFailed) {
    socklimits::ConnectionEnded();
    m_worker = nullptr;
    m_state = StateIdle;
    m_connectDone->Set();
    return;
  }
  if (held)
    settings.owner->WorkStarted();
}

void SocketClient_TCP::Disconnect(uint32_t timeoutMs) {
  m_state = StateStopping;
  m_stop = true;
  bool ended = true;
  if (m_worker) {
    Ref<Worker> worker = m_worker;
    const bool onWorker = plat::CurrentThreadId() == worker->GetThreadId();
    ended = worker->Stop(timeoutMs) && !onWorker;
    m_worker = nullptr;
  }
  // The worker closes the socket itself when it could not be waited for.
  if (ended && m_socket != -1) {
    net::Close(m_socket);
    m_socket = -1;
  }
  m_state = StateIdle;
}

bool SocketClient_TCP::Post(Ref<Buffer> frame, const String& file) {
  if (m_state.load() != StateConnected)
    return true;
  Item item;
  const int32_t used = frame->GetUsedSize();
  sockwire::EncodeFrameHeader(file.IsEmpty() ? sockwire::kKindValue : sockwire::kKindValueFile,
                              uint32_t(used - sockwire::kFrameRoom), frame->GetData());
  // A small value is serialised into a buffer of a page or more; one that
  // waits behind others keeps only its own bytes, so that a long queue of
  // small answers holds what they are, not a page each.
  if (m_queuedBytes.load() > 0 && used <= frame->GetBufSize() / 2 && used < sockwire::kPooledMin) {
    Ref<Buffer> exact = DT_NEW Buffer(used);
    exact->WriteAt(0, frame->GetData(), used);
    sockwire::KeepFrameBuffer(std::move(frame));
    frame = std::move(exact);
  }
  item.cost = frame->GetBufSize() + socklimits::kQueuedItemCost;
  item.frame = std::move(frame);
  if (!file.IsEmpty()) {
    Status::ClearError();
    item.file = OpenUploadFile(file);
    if (!item.file)
      return false;
  }
  Ref<SysEvent> raise;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    const int64_t held = m_queuedBytes.load();
    if (!socklimits::TakeQueued(held, item.cost, u"a framed connection"))
      return false;
    const int64_t now = m_queuedBytes.fetch_add(item.cost) + item.cost;
    if (now > m_queuedPeak.load())
      m_queuedPeak.store(now);
    m_queue.push_back(std::move(item));
    raise = m_queueSignal.Added();
  }
  m_queueSignal.Raise(raise);
  return true;
}

void SocketClient_TCP::Unqueued(Item& item) {
  if (!item.cost)
    return;
  socklimits::ReturnQueued(item.cost);
  m_queuedBytes.fetch_sub(item.cost);
  item.cost = 0;
}

void SocketClient_TCP::DropQueue() {
  std::deque<Item> dropped;  // let go after the lock
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    dropped.swap(m_queue);
    for (Item& item : dropped)
      Unqueued(item);
  }
}

bool SocketClient_TCP::QueueHolds() const {
  return m_queuedBytes.load() >= socklimits::kQueueHoldBytes &&
         plat::TickElapsed(m_lastSendTick, plat::TickCount()) < socklimits::kQueueStallMs;
}

bool SocketClient_TCP::StopAsked() const { return m_stop.load(); }

// --- Events --------------------------------------------------------------------------

void SocketClient_TCP::Fire(const char16_t* name, Var& args) { Fire(String(name), args); }

void SocketClient_TCP::Fire(const String& name, Var& args, bool fresh) {
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  if (!m_owner)
    return;
  if (fresh)
    m_owner->FireNewSocketEvent(name, args);
  else
    m_owner->FireSocketEvent(name, args);
}

void SocketClient_TCP::FireError(const char16_t* event, const char16_t* action, int32_t code) {
  Var args;
  MakeSocketErrorArgs(args, action, code);
  Fire(event, args);
}

void SocketClient_TCP::AddEndpoint(Var& args, bool withSocket) {
  args[u"ClientAddress"].SetStringW(m_settings.address);
  args[u"ClientPort"].SetInt32(m_settings.port);
  if (withSocket)
    args[u"SocketHandle"].SetInt32(m_socket);
}

// The names of the two progress events and their arguments.
struct SocketClient_TCP::ProgressNames {
  String event;
  String total;
  String current;
  String percent;
  String complete;
};

// A progress event's arguments, made when first read: they are numbers and
// the client's own elements, and many applications never look at them (a
// script without the event's handler), so a worker reporting progress on
// every small frame does not build a map of nine elements for each.
class SocketClient_TCP::ProgressArgs : public EventArgsMaker {
public:
  ProgressArgs(const ProgressNames& names, uint32_t total, uint32_t current, int32_t rate)
      : m_names(names), m_total(total), m_current(current), m_rate(rate) {}

  void MakeArgs(Var& args) const override {
    static const String kTransferRate(u"transferRate");
    {
      // A new map of five distinct names, with room for the four the client adds.
      Ref<VarArray> map = args.GetArray();
      map->Reserve(9);
      map->Append(m_names.total).SetUInt32(m_total);
      map->Append(m_names.current).SetUInt32(m_current);
      map->Append(m_names.percent).SetInt32(MulDiv(100, m_current, m_total));
      map->Append(kTransferRate).SetInt32(m_rate);
      map->Append(m_names.complete).SetBool(m_current == m_total);
    }
    m_client.AppendTo(args);
  }

  SocketClientArgs m_client;

private:
  const ProgressNames& m_names;  // static
  uint32_t m_total, m_current;
  int32_t m_rate;
};

void SocketClient_TCP::Progress(const ProgressNames& names, ProgressMark& mark, uint32_t total, uint32_t current,
                                bool forced, uint32_t now) {
  const uint32_t since = plat::TickElapsed(mark.tick, now);
  if (!forced && since < kProgressIntervalMs)
    return;
  Ref<ProgressArgs> args =
      DT_NEW ProgressArgs(names, total, current, MulDiv(int64_t(current) - int64_t(mark.reported), 1000, since));
  mark.reported = current;
  mark.tick = now;
  // A progress report needs no wake of its own: it goes with the pass's
  // other events, or the next pass's, at most a moment later.
  EventQueueQuiet quiet(now);
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  if (!m_owner)
    return;
  m_owner->GetClientArgs(args->m_client);
  m_owner->FireEvent(names.event, std::move(args));
}

void SocketClient_TCP::ReadProgress(uint32_t total, uint32_t current, bool forced) {
  static const ProgressNames names{u"ReadProgress", u"TotalSize", u"CurrentRead", u"PercentComplete", u"ReadComplete"};
  Progress(names, m_readMark, total, current, forced, m_lastBytesTick);
}

void SocketClient_TCP::WriteProgress(uint32_t total, uint32_t current, bool forced, uint32_t now) {
  static const ProgressNames names{u"WriteProgress", u"totalSize", u"currentWritten", u"percentComplete",
                                   u"WriteComplete"};
  Progress(names, m_writeMark, total, current, forced, now);
}

// --- The worker ----------------------------------------------------------------------

void SocketClient_TCP::ConnectionLoop(SysEvent* stop, bool held) {
  Status::ClearError(true);
  const int stopFd = stop->GetHandle();
  while (m_state.load() == StateConnecting && !StopAsked()) {
    bool connected = m_socket != -1 || ConnectWithRetry(stopFd);
    if (StopAsked())
      break;
    m_connectDone->Set();
    if (!connected) {
      m_state = StateIdle;
      break;
    }
    // Frames are written whole and at once: small ones should not wait for
    // the acknowledgement of the one before.
    net::SetNoDelay(m_socket);
    m_state = StateConnected;
    Var args;
    AddEndpoint(args, true);
    Fire(u"Connected", args);
    RunMachines(stopFd);
    net::Close(m_socket);
    m_socket = -1;
    m_state = m_settings.maintain && !StopAsked() ? StateConnecting : StateIdle;
  }
  // Nothing queued goes out any more. A queue that grew large leaves its
  // memory to the allocator, which keeps it unless asked to give it back.
  DropQueue();
  if (m_queuedPeak.exchange(0) >= socklimits::kQueueHoldBytes)
    plat::ReturnFreeMemory();
  m_connectDone->Set();
  DropDownload();
  // A stop on the worker's own thread (its owner went with the last event)
  // leaves the socket to it.
  if (StopAsked() && m_socket != -1 && m_state.load() != StateConnected) {
    net::Close(m_socket);
    m_socket = -1;
  }
  socklimits::ConnectionEnded();
  if (held) {
    std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
    if (m_owner)
      m_owner->WorkEnded();
  }
}

bool SocketClient_TCP::ConnectWithRetry(int stopFd) {
  Var none;
  Fire(u"InitiateConnect", none);
  net::Address address;
  if (!ResolveSocketAddress(m_settings.address, m_settings.port, &address)) {
    FireError(u"ConnectError", u"lookup host address", -1);
    return false;
  }
  const StringA dotted = Dotted(address.ip).ToUtf8();
  int32_t retriesLeft = m_settings.connectRetry;
  int32_t attempts = 0;
  const uint32_t timeout = m_settings.connectTimeout;
  const uint32_t start = plat::TickCount();
  for (;;) {
    if (StopAsked())
      return false;
    int fd = net::OpenTcp();
    if (fd < 0) {
      FireError(u"ConnectError", u"create client socket", -1);
      return false;
    }
    int32_t error = 0;
    uint32_t wait = plat::Infinite;
    if (timeout != plat::Infinite) {
      uint32_t spent = plat::TickElapsed(start, plat::TickCount());
      wait = spent >= timeout ? 1 : timeout - spent;
    }
    net::Ready ready = net::Connect(fd, address, stopFd, wait);
    if (ready == net::Ready::Stop) {
      net::Close(fd);
      return false;
    }
    if (ready == net::Ready::Yes) {
      if (WaitForHandshake(fd, stopFd, address.ip)) {
        m_socket = fd;
        m_remoteIp = address.ip;
        return true;
      }
      net::Close(fd);
      if (StopAsked())
        return false;
      SocketTrace("Could not receive initial packet, dropping connection, trying again");
      error = net::kWsaEconnrefused;
    } else {
      error = net::LastError();
      net::Close(fd);
    }
    // The retry decision.
    if (IsQuitPosted())
      return false;
    const bool retryable = error == net::kWsaEconnrefused || error == net::kWsaEhostunreach;
    const bool hadRetries = retriesLeft != 0;
    const uint32_t elapsed = plat::TickElapsed(start, plat::TickCount());
    const bool timedOut = timeout != plat::Infinite && elapsed > timeout;
    if (retriesLeft > 0)
      --retriesLeft;
    ++attempts;
    SocketTrace("Connection to %s did not succeed, state is : Retry %d, WSA Err %d, requested timeout %d, elapsed time %d",
                dotted.GetChars(), retriesLeft, error, int32_t(timeout), int32_t(elapsed));
    if (!hadRetries || !retryable || timedOut) {
      FireError(u"ConnectError", u"connect client socket", error);
      return false;
    }
    Var args;
    args[u"RetryCount"].SetInt32(attempts);
    args[u"RetryMax"].SetInt32(m_settings.connectRetry);
    Fire(u"ConnectRetry", args);
    if (net::WaitSocket(-1, false, false, stopFd, -1, kRetryPauseMs) == net::Ready::Stop)
      return false;
  }
}

// Gathers the 10 handshake bytes, however the peer's sends split them.
bool SocketClient_TCP::WaitForHandshake(int fd, int stopFd, uint32_t ip) {
  const uint32_t wait = m_settings.connectTimeout == plat::Infinite ? kHandshakeWaitMs : m_settings.connectTimeout;
  const StringA dotted = Dotted(ip).ToUtf8();
  SocketTrace("Connected to address %s, waiting for initial packet '%s', will wait %dms for response",
              dotted.GetChars(), sockwire::kHandshake, int32_t(wait));
  char got[sockwire::kHandshakeSize + 1] = {};
  int32_t have = 0;
  const uint32_t start = plat::TickCount();
  for (;;) {
    const uint32_t spent = plat::TickElapsed(start, plat::TickCount());
    if (spent >= wait)
      return false;
    net::Ready ready = net::WaitSocket(fd, true, false, stopFd, -1, wait - spent);
    if (ready == net::Ready::Stop || ready == net::Ready::Timeout)
      return false;
    long n = net::Receive(fd, got + have, size_t(sockwire::kHandshakeSize - have));
    if (n < 0 && net::LastError() == net::kWsaEwouldblock)
      continue;
    if (n <= 0) {
      SocketTrace("Unexpected error occurred waiting to receive initial packet from %s, WSA error #%d, falling into retry",
                  dotted.GetChars(), n == 0 ? 0 : net::LastError());
      return false;
    }
    have += int32_t(n);
    if (have < sockwire::kHandshakeSize)
      continue;
    if (std::memcmp(got, sockwire::kHandshake, sockwire::kHandshakeSize) == 0) {
      SocketTrace("Initial packed received on %s, connection proceeding", dotted.GetChars());
      return true;
    }
    SocketTrace("Got bad iniitial packet from %s, got '%s', expected '%s', falling into retry", dotted.GetChars(), got,
                sockwire::kHandshake);
    have = 0;
  }
}

void SocketClient_TCP::RunMachines(int stopFd) {
  m_reader.Reset();
  m_writeState = 6;
  m_hasItem = false;
  m_item = Item();
  m_ended = NotEnded;
  m_readMark = m_writeMark = ProgressMark{plat::TickCount(), 0};
  m_stageAt = m_stageSize = 0;
  m_canRead = true;
  m_readHeld = HeldNot;
  m_starving = false;
  m_lastBytesTick = plat::TickCount();
  // The busy-thread report names what a thread is doing from its progress
  // text; the only work of a connection's thread that has one is unpacking a
  // large value (Deliver), so the thread counts as waiting except then,
  // and a pass pays for no bookkeeping around its wait.
  Status::SetWaiting(true);
  while (m_ended == NotEnded) {
    if (StopAsked()) {
      m_ended = EndedLocal;
      break;
    }
    Io read = IoDone, write = IoDone;
    {
      // The events of this pass wake the main thread once, when it ends.
      EventQueueBatch batch;
      for (int i = 0; i < kPiecesPerTurn && read == IoDone; ++i)
        read = ReadStep();
      if (read == IoEnded || m_ended != NotEnded)
        break;
      for (int i = 0; i < kPiecesPerTurn && write == IoDone; ++i)
        write = WriteStep();
      if (write == IoEnded || m_ended != NotEnded)
        break;
    }
    if (read != IoBlocked || write == IoDone)
      continue;
    // A held reader does not watch the socket: what arrives waits in it, and
    // the peer's sends slow down once the socket's buffers are full.
    const bool held = m_readHeld != HeldNot;
    const bool writeBlocked = write == IoBlocked;
    const int extra[2] = {write == IoIdle ? m_queueSignal.GetEvent()->GetHandle() : -1,
                          m_readHeld == HeldBacklog ? m_backlog->ResumeHandle() : -1};
    uint32_t limit = kIdleWaitMs;
    if (!held && !m_reader.AtFrameStart()) {
      const uint32_t idle = plat::TickElapsed(m_lastBytesTick, plat::TickCount());
      const uint32_t bound = socklimits::FrameIdleMs();
      limit = std::min(limit, idle >= bound ? 0 : bound - idle);
    }
    bool socketReady = false;
    net::Ready ready = net::WaitSocket(held && !writeBlocked ? -1 : m_socket, !held, writeBlocked, stopFd, extra, 2,
                                       EventQueueBatch::WaitLimit(limit), &socketReady);
    if (ready == net::Ready::Failed)
      m_ended = EndedLocal;
    // A socket found ready may have bytes (or news of its end); after a
    // time-out it is asked again anyway.
    if (socketReady || ready == net::Ready::Timeout)
      m_canRead = true;
    if (held) {
      // The reader looks again; the time it was held is not the peer's.
      m_readHeld = HeldNot;
      m_lastBytesTick = plat::TickCount();
    } else if (!socketReady) {
      CheckFrameIdle();
    }
  }
  Status::SetWaiting(false);
  // The disconnect report.
  Status::ClearError(true);
  DropDownload();
  Unqueued(m_item);
  m_item = Item();
  m_hasItem = false;
  Var args;
  AddEndpoint(args, true);
  args[u"DisconnectSource"].SetStringW(m_ended == EndedRemote ? u"Remote" : u"Local");
  Fire(u"Disconnected", args);
  // Progress reports still held back go now (a client on its way out fires
  // nothing more).
  EventQueueBatch::SignalHeld();
}

// --- The read machine ----------------------------------------------------------------

// One piece for the frame reader: from the stage while it holds bytes, else
// from the socket, small pieces through the stage so that one receive takes
// all the socket holds.
SocketClient_TCP::Io SocketClient_TCP::ReadStep() {
  if (m_readHeld != HeldNot)
    return IoBlocked;
  // Between frames the application's backlog decides whether to read on.
  if (m_reader.AtFrameStart() && m_backlog->ShouldPause()) {
    m_readHeld = HeldBacklog;
    return IoBlocked;
  }
  // So does the send queue while the peer takes our bytes too slowly.
  if (m_reader.AtFrameStart() && QueueHolds()) {
    m_readHeld = HeldQueue;
    return IoBlocked;
  }
  int32_t want = 0;
  uint8_t* space = m_reader.Space(&want);
  if (!space || want <= 0) {
    if (m_reader.Starved()) {
      // Readers that each hold part of the room would wait for each other
      // for ever: one that has found none for twice the idle time gives up
      // (an idle peer's frame, which frees its room sooner, goes first).
      const uint32_t now = plat::TickCount();
      if (!m_starving) {
        m_starving = true;
        m_starvedSince = now;
      } else if (plat::TickElapsed(m_starvedSince, now) >= 2 * uint64_t(socklimits::FrameIdleMs())) {
        FireError(u"TransferError", u"reserve room for a frame", net::kWsaEnobufs);
        m_ended = EndedLocal;
        return IoEnded;
      }
      m_readHeld = HeldRoom;
    }
    return IoBlocked;
  }
  m_starving = false;
  long got = 0;
  if (m_stageAt == m_stageSize) {
    m_stageAt = m_stageSize = 0;
    if (want >= sockwire::kChunk) {
      Io io = ReceiveInto(space, want, &got);
      if (io != IoDone)
        return io;
      return OnReadStep(m_reader.Advance(int32_t(got))) ? IoDone : IoEnded;
    }
    Io io = ReceiveInto(m_stage, sockwire::kChunk, &got);
    if (io != IoDone)
      return io;
    m_stageSize = int32_t(got);
  }
  const int32_t piece = std::min(want, m_stageSize - m_stageAt);
  std::memcpy(space, m_stage + m_stageAt, size_t(piece));
  m_stageAt += piece;
  return OnReadStep(m_reader.Advance(piece)) ? IoDone : IoEnded;
}

// One receive of at most `want` bytes. A short one leaves the socket empty,
// so the next read waits for the poll instead of asking again.
SocketClient_TCP::Io SocketClient_TCP::ReceiveInto(uint8_t* space, int32_t want, long* got) {
  if (!m_canRead)
    return IoBlocked;
  long n = net::Receive(m_socket, space, size_t(want));
  if (n < 0) {
    const int error = net::LastError();
    if (error == net::kWsaEwouldblock) {
      m_canRead = false;
      return IoBlocked;
    }
    FireError(u"TransferError", u"recv", error);
    m_ended = error == net::kWsaEnotsock ? EndedRemote : EndedLocal;
    return IoEnded;
  }
  if (n == 0) {
    m_ended = EndedRemote;
    return IoEnded;
  }
  if (n < want)
    m_canRead = false;
  m_lastBytesTick = plat::TickCount();
  *got = n;
  return IoDone;
}

void SocketClient_TCP::CheckFrameIdle() {
  if (m_ended != NotEnded || m_reader.AtFrameStart() || m_stageAt < m_stageSize)
    return;
  if (plat::TickElapsed(m_lastBytesTick, plat::TickCount()) < socklimits::FrameIdleMs())
    return;
  FireError(u"TransferError", u"wait for the rest of a frame", net::kWsaEtimedout);
  m_ended = EndedLocal;
}

bool SocketClient_TCP::OnReadStep(FrameReader::Step step) {
  switch (step) {
    case FrameReader::More:
      return true;
    case FrameReader::BadHeader:
      FireError(u"TransferError", u"validate header", net::kWsaEinval);
      m_ended = EndedLocal;
      return false;
    case FrameReader::HeaderDone:
      if (m_reader.Kind() == sockwire::kKindValueFile) {
        String dir;
        {
          std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
          if (m_owner)
            dir = m_owner->GetDownloadDir();
        }
        Status::ClearError();
        m_download = CreateDownloadFile(dir);
        if (!m_download) {
          FireError(u"TransferError", u"allocate file", net::WsaFromErrno(Status::GetErrorErrno()));
          m_ended = EndedLocal;
          return false;
        }
      }
      // Quiet like every progress report: it goes with the value when the
      // payload came with the header. Waking the main thread for it alone
      // costs that thread a second wake-up for the value.
      ReadProgress(m_reader.PayloadLength(), 0, true);
      return true;
    case FrameReader::PayloadBytes:
      ReadProgress(m_reader.PayloadLength(), m_reader.PayloadRead(), false);
      return true;
    case FrameReader::PayloadDone:
      ReadProgress(m_reader.PayloadLength(), m_reader.PayloadRead(), true);
      return true;
    case FrameReader::FileLengthDone:
      return true;
    case FrameReader::FileBytes:
      if (m_download->Write(m_reader.Chunk(), m_reader.ChunkSize()) != m_reader.ChunkSize()) {
        FireError(u"TransferError", u"save file data", net::WsaFromErrno(Status::GetErrorErrno()));
        m_ended = EndedLocal;
        return false;
      }
      ReadProgress(m_reader.FileLength(), m_reader.FileStored(), m_reader.GetState() == FrameReader::StateComplete);
      if (m_reader.GetState() == FrameReader::StateComplete)
        Deliver();
      return m_ended == NotEnded;
    case FrameReader::FrameDone:
      if (m_reader.Kind() != sockwire::kKindValueFile)
        ReadProgress(m_reader.PayloadLength(), m_reader.PayloadRead(), true);
      Deliver();
      return m_ended == NotEnded;
  }
  return true;
}

void SocketClient_TCP::Deliver() {
  // Unpacking a small value takes no time worth reporting.
  const bool large = m_reader.PayloadLength() >= kLargePayload;
  if (large) {
    Status::SetWaiting(false);
    Status::BeginProgress();
    Status::SetProgress(u"Unpackaging packet");
  }
  Var data;
  const bool decoded = m_reader.TakeValue(data);
  if (large) {
    Status::EndProgress();
    Status::SetWaiting(true);
    // The time spent unpacking is not the peer's, and the next frame's
    // progress reports take their time from here.
    m_lastBytesTick = plat::TickCount();
  }
  if (!decoded) {
    Status::ClearError(true);
    FireError(u"TransferError", u"unpack value", net::kWsaEinval);
    m_ended = EndedLocal;
    return;
  }
  static const String kDataReceived(u"DataReceived"), kData(u"Data"), kFile(u"File");
  Ref<socklimits::DeliveryArgs> event = DT_NEW socklimits::DeliveryArgs(m_backlog, int64_t(m_reader.PayloadLength()));
  {
    Ref<VarArray> map = event->m_args.GetArray();
    map->Reserve(6);
    map->Append(kData).Swap(data);
    if (m_reader.Kind() == sockwire::kKindValueFile && m_download) {
      map->Append(kFile).SetStringW(m_download->GetPath());
      m_download->Close();
      m_download = nullptr;
    }
  }
  m_reader.Reset();
  std::lock_guard<std::recursive_mutex> lock(m_ownerMutex);
  if (m_owner)
    m_owner->FireDelivery(kDataReceived, std::move(event));
}

void SocketClient_TCP::DropDownload() {
  if (!m_download)
    return;
  String path = m_download->GetPath();
  m_download->Close();
  m_download = nullptr;
  File file;
  file.SetPath(Path(path));
  file.Delete();
}

// --- The write machine ---------------------------------------------------------------

// One send: IoDone with the count sent, IoBlocked when the socket is full,
// IoEnded after an error ("TransferError") or when nothing could be sent.
SocketClient_TCP::Io SocketClient_TCP::SendSome(const uint8_t* data, size_t size, size_t* sent, bool more) {
  long n = net::Send(m_socket, data, size, more);
  // A frame whose first send ends the connection was still begun.
  const bool frameStart = n <= 0 && m_writeState == 8 && m_written == 0;
  if (n < 0) {
    const int error = net::LastError();
    if (error == net::kWsaEwouldblock)
      return IoBlocked;
    if (frameStart)
      WriteProgress(uint32_t(m_item.frame->GetUsedSize()), 0, true, plat::TickCount());
    FireError(u"TransferError", u"send data", error);
    m_ended = EndedLocal;
    return IoEnded;
  }
  if (n == 0) {
    if (frameStart)
      WriteProgress(uint32_t(m_item.frame->GetUsedSize()), 0, true, plat::TickCount());
    m_ended = EndedRemote;
    return IoEnded;
  }
  *sent = size_t(n);
  m_lastSendTick = plat::TickCount();
  return IoDone;
}

SocketClient_TCP::Io SocketClient_TCP::SendPending(bool more) {
  while (m_chunkSent < m_chunkSize) {
    size_t sent = 0;
    Io io = SendSome(m_chunk + m_chunkSent, size_t(m_chunkSize - m_chunkSent), &sent, more);
    if (io != IoDone)
      return io;
    m_chunkSent += int32_t(sent);
  }
  return IoDone;
}

SocketClient_TCP::Io SocketClient_TCP::WriteStep() {
  if (!m_hasItem) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queue.empty()) {
      m_queueSignal.Drained();
      return IoIdle;
    }
    m_item = std::move(m_queue.front());
    m_queue.pop_front();
    m_hasItem = true;
    m_written = 0;
    m_writeState = 8;
  }
  if (m_writeState == 8) {
    const uint32_t total = uint32_t(m_item.frame->GetUsedSize());
    const uint32_t piece = std::min<uint32_t>(total - m_written, uint32_t(sockwire::kChunk));
    // The pieces of one frame go out as larger packets; the frame's last
    // piece pushes them (a file's length and bytes follow at once).
    const bool more = m_written + piece < total || m_item.file;
    size_t sent = 0;
    // The frame's first progress event follows its first send (SendSome
    // fires it before an error), so that the peer is not kept waiting
    // while the event is made; the events keep their order.
    Io io = SendSome(m_item.frame->GetData() + m_written, piece, &sent, more);
    if (io != IoDone)
      return io;
    if (m_written == 0)
      WriteProgress(total, 0, true, m_lastSendTick);
    m_written += uint32_t(sent);
    WriteProgress(total, m_written, m_written == total, m_lastSendTick);
    if (m_written < total)
      return IoDone;
    if (!m_item.file) {
      m_writeState = 11;
    } else {
      m_fileLength = uint32_t(m_item.file->GetSize64());
      sockwire::EncodeWord(m_fileLength, m_chunk);
      m_chunkSize = 4;
      m_chunkSent = 0;
      m_written = 0;
      m_writeState = 9;
    }
  }
  if (m_writeState == 9) {
    Io io = SendPending(m_fileLength > 0);
    if (io != IoDone)
      return io;
    m_chunkSize = m_chunkSent = 0;
    m_writeState = m_fileLength == 0 ? 11 : 10;
  }
  if (m_writeState == 10) {
    if (m_chunkSent == m_chunkSize) {
      const int32_t piece = int32_t(std::min<uint32_t>(m_fileLength - m_written, uint32_t(sockwire::kChunk)));
      m_item.file->SetPosition(int64_t(m_written));
      const int got = m_item.file->Read(m_chunk, piece);
      if (got != piece) {
        FireError(u"TransferError", u"read file data", net::WsaFromErrno(Status::GetErrorErrno()));
        m_ended = EndedLocal;
        return IoEnded;
      }
      m_chunkSize = got;
      m_chunkSent = 0;
    }
    Io io = SendPending(m_written + uint32_t(m_chunkSize) < m_fileLength);
    if (io != IoDone)
      return io;
    m_written += uint32_t(m_chunkSize);
    m_chunkSize = m_chunkSent = 0;
    WriteProgress(m_fileLength, m_written, m_written == m_fileLength, m_lastSendTick);
    if (m_written < m_fileLength)
      return IoDone;
    m_writeState = 11;
  }
  FinishItem();
  return IoDone;
}

void SocketClient_TCP::FinishItem() {
  if (m_item.file) {
    Var args;
    args[u"file"].SetStringW(m_item.file->GetPath());
    m_item.file->Close();
    Fire(u"FileSent", args);
  }
  Unqueued(m_item);
  sockwire::KeepFrameBuffer(std::move(m_item.frame));
  m_item = Item();
  m_hasItem = false;
  m_writeState = 6;
}
