// The process-wide standard streams: null streams that swallow everything, the
// debug stream (standard error, plus an optional hook through which the
// debugger link forwards output to the studio), the console stream (standard
// output) and the log stream, which forwards to whatever start-up attaches.
// Scripts reach the last three as sys-dout, sys-cout and sys-lout.
//
// The streams are shared by all threads without a lock of their own; each
// write is one system call or one call of the log target.
#pragma once

#include "core/DT_Stream.h"

#include <cstdint>

// Writes report all bytes written and do nothing (8-bit text mode).
OutputStream& NullOutputStream();
// Reads return 0 bytes.
InputStream& NullInputStream();
// Seeks and positions are 0, so the size is 0.
SeekStream& NullSeekStream();

// UTF-16 text mode. Each write goes to the standard error stream as UTF-8 and
// then, when a hook is installed, to hook(userData, text, byteCount).
OutputStream& DebugStream();
using DebugStreamHook = void (*)(void* userData, const char16_t* text, int byteCount);
// One hook at a time; a null function removes it.
void SetDebugStreamHook(DebugStreamHook hook, void* userData);

// UTF-16 text mode. Each write goes to the standard output as UTF-8 and
// reports the bytes it was given; then, when a hook is installed (the
// debugger link, which shows a running application's output in the
// studio), to the hook as for the debug stream.
OutputStream& ConsoleStream();
void SetConsoleStreamHook(DebugStreamHook hook, void* userData);

// 8-bit text mode. With a target, every Write and PrintLine is passed to it;
// without one, writes report all bytes written and do nothing.
OutputStream& LogStream();
// Attaches the log target (null detaches). The caller keeps the target alive
// until it detaches it.
void SetLogStreamTarget(OutputStream* target);
