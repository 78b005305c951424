// The display the window system shows its windows on.
//
// Two displays exist: headless keeps every window in memory, takes injected
// mouse and keyboard input and writes pictures to PNG files; X11 shows every
// top-level window as an X window. MORVANE_DISPLAY picks one ("headless" or
// "x11"); without it X11 is used when DISPLAY is set. The display opens on the
// first window created, or explicitly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace plat {

enum class DisplayKind { Headless, X11 };

// Opens the display of the environment's choice; false when it cannot be
// opened (the reason goes to *error when given). Opening an open display
// does nothing.
bool OpenDisplay(std::string* error = nullptr);
bool OpenDisplayOfKind(DisplayKind kind, std::string* error = nullptr);
// The display the environment names, open or not.
DisplayKind ChosenDisplayKind();
// Destroys every window and closes the display.
void CloseDisplay();
bool IsDisplayOpen();
DisplayKind GetDisplayKind();
// The composed screen (all visible top-level windows over the desktop
// colour) as 0xAARRGGBB pixels, row by row.
bool CaptureScreenPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
// Writes the composed screen (all visible top-level windows over the desktop
// colour), or one top-level window when hwnd is given, to a PNG file.
bool WriteScreenPng(const char* path, HWND hwnd = nullptr);
// Waits until the display has shown everything handed to it.
void FlushDisplay();

// Ends the message loop of every thread that has a message queue, as each
// calling PostQuitMessage(exitCode) would, and from then on every loop that
// pumps the display as soon as it looks (message boxes give their cancel
// answer): once the application has been asked to stop, or its display is
// gone, nothing may wait for the user. Any thread may call it, but not a
// signal handler. A display opened after a loss lifts what the loss ended.
void EndAllMessageLoops(int32_t exitCode);
bool AreMessageLoopsEnding(int32_t* exitCode = nullptr);

// The display's connection was lost (the X server ended or dropped us).
// From then on the display draws nothing and takes no input, and every
// message loop ends with code 1 (EndAllMessageLoops). The loss is written to
// the standard error stream, then the handler runs once, on the thread that
// noticed; a handler set after the loss runs at once.
using DisplayLostHandler = void (*)(const char* reason);
void SetDisplayLostHandler(DisplayLostHandler handler);

// Sounds the display's bell (the display opens as the environment chooses).
// False when no one can hear it: the headless display only counts rings.
bool RingBell();

// Input injection of the headless display. Points are screen coordinates.
// Each call delivers its input to the window system at once (messages are
// queued for the windows' threads, as device input would be).
namespace headless {
enum MouseButton : int { Left = 0, Right = 1, Middle = 2 };
void MouseMove(int32_t x, int32_t y);
void MouseButtonEvent(MouseButton button, bool down);
void Click(int32_t x, int32_t y, MouseButton button = Left);
void Wheel(int32_t notches);
// A key by virtual key code, down or up. The character it makes follows a US
// keyboard layout and the current Shift, Ctrl and Caps Lock state.
void Key(uint32_t vk, bool down);
void KeyPress(uint32_t vk);
// Types text: each character as the key presses (with Shift) that make it;
// characters without a key arrive as a character only.
void TypeText(const char16_t* text);
// Lets the application lose or regain activation, as when another program
// takes the focus.
void SetForeignFocus(bool foreign);
// Advances the headless clock used for double clicks and hover by ms
// (added to the real clock).
void AdvanceClock(uint32_t ms);
// The screen changes size, as when a monitor's mode changes: every
// top-level window receives WM_DISPLAYCHANGE (a work area that no longer
// fits is clipped to the new screen).
void SetScreenSize(int32_t width, int32_t height);
// The work area panels leave; null gives the whole screen back.
void SetWorkArea(const RECT* area);
// How often the bell rang since the display opened.
int BellCount();
}  // namespace headless

}  // namespace plat
