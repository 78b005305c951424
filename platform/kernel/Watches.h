// Watches: one thread of the process for its small, quick watches, each a
// descriptor that becomes readable or a tick every so many milliseconds.
//
// The runtime's stop-signal watcher, its memory watch and its message queue's
// receiver used to be a thread each, started in every run though most runs
// never hear a stop signal or a message; here they share one. The thread is
// started by the first watch and stopped and joined (cooperatively, on its
// stop event) when the last one ends.
//
// A duty runs on the watch thread and must be quick: while it runs, no other
// watch is served. It answers whether its watch goes on; a watch that ends
// itself this way is gone as if ended by EndWatch. A readable watch is
// served again as long as its descriptor stays readable (a duty that does not
// take what is there is called again at once). A tick is served ms after the
// last time it was, counted from the end of its duty.
//
// Invariants (under the lock): a watch's slot is used from its start until it
// is ended; its duty runs only on the watch thread, never twice at once, and
// never after EndWatch has returned; the thread runs while a watch is used,
// and is joined by the EndWatch that ends the last one.
#pragma once

#include <cstdint>

namespace plat {

using WatchDuty = bool (*)(void* arg);
using WatchId = uint32_t;  // 0 names no watch

// A watch of fd: duty(arg) is called when it becomes readable (or hangs up).
// 0 when the watch thread cannot be started (errno kept) or every slot is
// taken (EMFILE).
WatchId WatchReadable(int fd, WatchDuty duty, void* arg);
// A watch served every ms milliseconds, the first ms after it started.
WatchId WatchEvery(uint32_t ms, WatchDuty duty, void* arg);
// Ends the watch: when it returns, its duty is not running and will not run
// again. Ending a watch that already ended itself, or 0, does nothing. Every
// watch started is ended this way by its owner. The watch thread is stopped
// and joined by the EndWatch that finds no watch left in use; called from a
// duty (on the watch thread) it neither waits for that duty nor stops the
// thread (the next EndWatch from another thread does).
void EndWatch(WatchId id);
// Whether the watch thread is running now.
bool WatchThreadRunning();

}  // namespace plat
