// The engine's helper threads: a pool of our own that starts them as the
// engine hands out work, instead of one per processor at every start.
#pragma once

// After the engine library is initialised and before its first context:
// starts the pool's first thread and hands the engine's work to the pool.
// False when that thread cannot be started: the engine then keeps its own.
bool StartScriptHelperThreads();
// After the engine library is shut down (which waits for every task it
// handed out): ends and joins the pool's threads.
void StopScriptHelperThreads();
// Threads the pool has started (for tests).
unsigned ScriptHelperThreadCount();
