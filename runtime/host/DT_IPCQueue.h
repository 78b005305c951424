// The inter-process queue: every application process owns one inbound queue
// through which processes of the same user send it values.
//
// Objects, named below the fixed root R and the owner's process id P:
// "R/P/Q/mtx" (a shared mutex), "R/P/Q/mem" (the queue section) and
// "R/P/Q/evt" (the wake-up signal, a FIFO the owner keeps open).
//
// Section: 0xA00000 bytes. Offset 0: message count, offset 4: bytes used
// after the header (both 32-bit, host order); from offset 8 the messages back
// to back, oldest first. A message: source process id and flags (32-bit,
// network order), then the value in the binary value form.
//
// Flags at the receiver: bit 0 clear, an application message ("IPC" event);
// bits 0 and 1, quit (bit 2: at once); bits 0 and 3 (bit 1 clear), bring to
// front; bit 0 alone, a message for the debugger link.
//
// A post is complete when it returns: the message is in the target's
// section, and the sender's end takes nothing back. A queue takes messages
// only while its owner holds its signal open (the kernel closes it when the
// owner dies).
//
// Invariants: count and bytes used change only under the mutex; bytes used
// never exceeds the section less the header; the receiver copies the
// messages out and empties the queue before it acts on any of them, so that
// no sender waits on a receiver's handler. Senders wait at most 5 s, then
// fail.
#pragma once

#include "system/DT_Thread.h"
#include "values/DT_Var.h"

#include "platform/kernel/Watches.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {
class SharedMutex;
class SharedSection;
class QueueSignal;
}  // namespace plat

// The fixed root of every name the application processes share.
extern const char kSharedNameRoot[];

constexpr uint32_t IPCQueueMaxBytes = 0xA00000;
constexpr uint32_t IPCFlagSystem = 0x1, IPCFlagQuit = 0x2, IPCFlagQuitNow = 0x4, IPCFlagFront = 0x8;

class IPCQueue : public Thread {
  DT_OBJECT(IPCQueue, Thread)

public:
  IPCQueue();
  ~IPCQueue() override;

  // Opens this process's queue and watches it on the process's watch thread
  // (plat::WatchReadable): the first message that comes starts the receiver,
  // this queue's own thread, which drains it from then on (or, when it cannot
  // be started, the watch drains it). On failure records
  // DT_ERR_WIN32_GENERAL with func "StartIPC" and closes what it opened.
  bool Open();
  // Stops receiving (StopReceiving), then closes the queue's objects.
  void CloseQueue();
  // Ends the watch and stops the receiver (waiting up to 5 s for it).
  void StopReceiving();
  // Appends one message to the target's queue. A target without a queue,
  // or whose owner has ended (a killed process leaves its queue's files
  // until the next start sweeps them), drops it silently (answering true).
  // Otherwise the post waits up to 5 s for the queue's lock and, while the
  // queue is too full to take the message, for its receiver to empty it; when the wait runs out the message
  // is not sent: false, with DT_ERR_GENERAL naming the process and why. A
  // message larger than any queue is refused at once with DT_ERR_GENERAL
  // "IPC Transfer stream too large".
  static bool Post(const Var& value, uint32_t targetPid, uint32_t flags);
  // The same post, telling a message that could not be sent (Refused: too
  // large or not serialisable, never worth another try) from one that found
  // the queue locked or full for the whole wait (Busy).
  enum class PostOutcome { Sent, NoQueue, Refused, Busy };
  static PostOutcome TryPost(const Var& value, uint32_t targetPid, uint32_t flags);
  // Empties the queue and acts on each message in order. One drain at a
  // time: when it returns, every message that was in the queue when it was
  // called has been acted on (posted, for application messages), whichever
  // thread drained it.
  void Drain();

protected:
  void Run(Ref<SysEvent> stopEvent) override;

private:
  static bool OnFirstSignal(void* self);

  plat::WatchId m_watch = 0;
  plat::SharedMutex* m_mutex = nullptr;
  plat::SharedSection* m_section = nullptr;
  plat::QueueSignal* m_signal = nullptr;
  std::mutex m_draining;
};

// One message as the receiver reads it from a queue's bytes.
struct IPCMessage {
  uint32_t source = 0;
  uint32_t flags = 0;
  Var value;
};
// Reads count messages from the bytes after a queue's header. Every length
// is checked: a message that is cut short or damaged ends the reading (false,
// with a debug line); the messages before it are kept. Values come back as
// outside values.
bool ReadIPCMessages(const uint8_t* data, size_t size, uint32_t count, std::vector<IPCMessage>& out);

class Document;
// Reads the running-application table from a section's bytes (a 32-bit
// length, then the document): null when the length does not fit the bytes or
// the document does not read back as a ProcessInfo table.
Ref<Document> ReadInstanceTableBytes(const uint8_t* data, size_t size);

// Where the receiver hands what only upper layers can act on. A hook that is
// not installed drops the message.
struct IPCHooks {
  // Brings the application's form to the front (modal, last active,
  // default, else first open form).
  void (*bringToFront)() = nullptr;
  // A message for the application's debugger link.
  void (*debugLink)(const Var& value, uint32_t sourcePid) = nullptr;
  // An application message while this process has no application object
  // (a tool or a test that holds a queue of its own).
  void (*appMessage)(const Var& value, uint32_t sourcePid) = nullptr;
};
void SetIPCHooks(const IPCHooks& hooks);
const IPCHooks& GetIPCHooks();

// Turns the values of a message into outside values: function text becomes
// plain text, so nothing in it is ever compiled.
void MakeOutsideValue(Var& value);
