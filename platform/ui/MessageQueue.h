// Per-thread message queues, sending and posting, the message loop calls and
// window-system timers.
//
// Retrieval order: messages sent from other threads are delivered first, then
// posted messages and input in arrival order, then WM_QUIT once the posted
// messages are gone, then WM_PAINT for windows with an update region, then
// WM_TIMER, then the hover notifications of tracked windows.
#pragma once

#include "platform/kernel/Kernel.h"
#include "platform/ui/Types.h"

namespace plat {

// Sends a message and returns its result. A window of another thread
// processes it on its own thread while the sender waits (and serves the
// messages sent to it meanwhile).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts to the window's thread. A null window posts a thread message to the
// calling thread. False for an invalid window.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(uint32_t threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Hands a press (client coordinates, MK_ keys) that a window of the calling
// thread took from the queue on to another of its windows: it comes before
// every message still waiting, so the release that followed it follows it
// again. False for an invalid window or one of another thread.
bool HandOnPress(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);

enum : uint32_t { PM_NOREMOVE = 0x0, PM_REMOVE = 0x1 };
// Filters: a window (itself and its children) or null for all, and a message
// range [min, max] or 0, 0 for all.
bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, uint32_t flags);
// Waits for a message; answers false for WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// Turns a key press into WM_CHAR (WM_SYSCHAR with Alt) posted to the same
// window. True when it posted one.
bool TranslateMessage(const MSG& msg);
LRESULT DispatchMessage(const MSG& msg);
// Waits until the calling thread has a message to retrieve.
bool WaitMessage();

// The descriptor that is readable while the calling thread's queue has
// messages posted or sent to it (or has been woken for a paint or timer).
int GetQueueFd();
// The display's input descriptor (the X connection), -1 when the display
// takes no input from outside. A loop that polls by itself watches both;
// MsgWaitForMultiple does.
int GetDisplayFd();
// Waits for any of the items or for window input (messages, display input,
// due timers and hover) up to ms. WaitSignalled with *index < count for an
// item, *index == count for window input; WaitTimeout; WaitAbandoned on error.
WaitResult MsgWaitForMultiple(const WaitItem* items, size_t count, uint32_t ms, size_t* index);

// Long work on a thread that runs a message loop calls this now and then:
// the display's pending events are read, so that a window exposed meanwhile
// shows its last drawn image again, and input waits in the queue for the
// loop. Nothing is dispatched and no window procedure runs. work is the
// number of small steps (rows read, records made) done since the last call;
// the clock is looked at every 256 of them and the display read at most
// every 50 ms. Only the thread whose windows the display shows reads it.
void KeepDisplayAlive(uint32_t work = 1);

// Timers. With a window, WM_TIMER goes to it with the id; without one a new
// id is made and the message goes to the thread (or the callback runs).
uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc);
bool KillTimer(HWND hwnd, uintptr_t id);

// The window system's clock in milliseconds: the time of input messages,
// timers and double clicks (headless::AdvanceClock moves it on).
uint32_t GetInputClock();

// Time and position of the message last retrieved by the calling thread.
uint32_t GetMessageTime();
POINT GetMessagePos();
// Where the pointer was (screen coordinates) at the last pointer message
// (move, button, wheel, hover or leave; client or frame) the calling thread
// took from its queue: the place that goes with the buttons GetKeyState
// reports. Input still waiting in the queue has not moved it, so a press
// handled late sees its release where the release happened, however far the
// pointer has gone since. Before the first pointer message, the pointer's
// place (GetCursorPos).
POINT GetMessagePointerPos();

}  // namespace plat
