// Internal state of the window system, shared by its source files.
//
// Invariants:
//  - Every live window is in the table under its id; its handle is the id.
//    Ids are never reused, so a stale handle finds nothing.
//  - A child window is in its parent's child list; a top-level window is in
//    the z-order list. Both lists run from the top of the z-order down;
//    topmost top-level windows come before the others.
//  - A destroyed window leaves the table at once but its memory is freed
//    only when no message call is running on it (busy == 0).
//  - The update rectangle is in client coordinates and lies inside the
//    client rectangle.
//  - Focus, active and capture windows are live windows or null.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Styles.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Types.h"

namespace plat::ui {

struct Queue;
struct Window;
struct TrayIcon;
class DisplayBackend;

struct WindowClass {
  std::string name;
  uint32_t style = 0;
  WNDPROC proc = nullptr;
  int32_t extraBytes = 0;
  uint32_t background = NoBackground;
  int32_t cursor = CursorArrow;
};

struct Window {
  uint32_t id = 0;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Window* parent = nullptr;  // parent of a child window
  Window* owner = nullptr;   // owner of a top-level window
  std::vector<Window*> children;
  RECT rect;  // parent client coordinates (screen for top-level)
  std::u16string text;
  intptr_t userData = 0;
  uintptr_t ctrlId = 0;
  std::vector<intptr_t> extra;
  RECT update;
  bool updateErase = false;
  bool ncDirty = true;
  bool sizeLimitReported = false;  // a size beyond the limits was reported once
  bool dead = false;
  bool destroying = false;  // its destruction has begun: it takes no focus, activation or capture
  int busy = 0;
  bool sentCreate = false;
  Queue* queue = nullptr;
  uint32_t threadId = 0;
  std::shared_ptr<Bitmap> surface;  // back buffer, rect-sized; made when first painted (null before, and while 0 x 0)
  std::vector<RECT> region;  // window coordinates; empty = none
  // Drawing above the children (GetDC on a window without WS_CLIPCHILDREN):
  // an XOR mask, window-sized, applied to everything composed under it.
  std::shared_ptr<Bitmap> overlay;
  RECT normalRect;           // restored bounds (screen/parent coordinates)
  // Mouse tracking
  uint32_t trackFlags = 0;
  uint32_t hoverTime = 0;
  uint32_t hoverStart = 0;
  POINT hoverPoint;
  bool hoverFired = false;
  void* backend = nullptr;  // display data of a top-level window
  void* dropTarget = nullptr;
  std::vector<uint32_t> composed;  // top-level only: what the display shows
  int32_t composedW = 0, composedH = 0;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  HWND Handle() const { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }
};

// One thread's queue.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct Timer {
  HWND hwnd;
  uintptr_t id;
  uint32_t interval;
  uint32_t due;
  TIMERPROC proc;
};

struct Queue {
  uint32_t threadId = 0;
  int eventFd = -1;
  std::mutex lock;
  bool signalled = false;             // guarded by lock: the eventfd holds a count
  std::deque<MSG> posted;             // guarded by lock
  std::deque<SentMessage*> incoming;  // guarded by lock
  bool quit = false;
  int32_t quitCode = 0;
  std::vector<Timer> timers;  // owner thread only
  uint32_t lastTime = 0;
  POINT lastPos;
  // Where the pointer was at the last pointer message taken (see
  // GetMessagePointerPos); unset before the first.
  POINT pointerPos;
  bool pointerKnown = false;
  uint8_t keyState[256] = {};
  Queue();
  ~Queue();
  // Both are called with `lock` held: the descriptor is readable exactly
  // while something waits in the queue (or a wake-up was asked for).
  void Signal();
  void Drain();
  bool HasWork() const { return !posted.empty() || !incoming.empty() || quit; }
};

// A display backend. Its calls run on the thread that owns the windows.
class DisplayBackend {
public:
  virtual ~DisplayBackend() = default;
  virtual DisplayKind Kind() const = 0;
  virtual int Fd() const { return -1; }
  // Reads pending device input and turns it into messages.
  virtual void Pump() {}
  virtual SIZE ScreenSize() const = 0;
  // The screen less the areas that panels reserve (screen coordinates).
  virtual RECT WorkArea() const {
    SIZE s = ScreenSize();
    return RECT{0, 0, s.cx, s.cy};
  }
  // Sounds the display's bell; false when no one can hear it.
  virtual bool Bell() { return false; }
  // Buttons of the pointing device; 0 when there is none.
  virtual int MouseButtons() const { return 3; }
  virtual void TopLevelCreated(Window*) {}
  virtual void TopLevelDestroyed(Window*) {}
  virtual void TopLevelShown(Window*, bool shown) {}
  // The window goes to its minimised state: gone from the screen, where a
  // window manager can give it back (its icon, its task-bar entry).
  virtual void TopLevelMinimised(Window* w) { TopLevelShown(w, false); }
  virtual void TopLevelMoved(Window*) {}
  virtual void TopLevelTitle(Window*) {}
  virtual void TopLevelRegion(Window*) {}
  // The moved window took its new place in the z-order (topLevels).
  virtual void Restack(Window* moved) {}
  virtual void Activated(Window*) {}
  // The composed pixels of the top-level window changed in r (window coords).
  virtual void Present(Window*, const RECT& r) {}
  virtual void CursorChanged(int32_t) {}
  virtual void Sync() {}
  virtual void CaptureChanged(Window*) {}
  virtual void WarpPointer(POINT) {}
  // Clipboard: offer our content to other programs, or read theirs.
  virtual void ClipboardOwned() {}
  virtual bool ClipboardForeignText(std::u16string* out) { return false; }
  // Drags to other programs' windows; null when the display reaches none.
  virtual class ForeignDragSource* ForeignDrag() { return nullptr; }
  // The notification area: an icon was added or changed, or deleted.
  virtual void TrayIconChanged(const TrayIcon&) {}
  virtual void TrayIconDeleted(const TrayIcon&) {}
};

struct GlobalState {
  // Guards table, nextId, classes and queues; a new window joins its
  // parent's child list or the z-order under it. Other changes of the tree
  // (restacking, reparenting, removal) and of the focus, active and capture
  // slots are made by the thread that owns the windows concerned.
  std::recursive_mutex lock;
  std::map<uint32_t, Window*> table;
  uint32_t nextId = 0x10;
  std::map<std::string, std::unique_ptr<WindowClass>> classes;  // lower-case name
  std::map<uint32_t, Queue*> queues;
  std::vector<Window*> topLevels;  // z-order, top first
  std::vector<Window*> graveyard;
  std::atomic<int> graveCount{0};
  std::unique_ptr<DisplayBackend> display;
  Window* focus = nullptr;
  Window* active = nullptr;
  Window* capture = nullptr;
  bool appActive = false;
  // Another program holds the focus (the user works in it): until the user
  // comes back to one of ours (a press, the focus given back) or the program
  // asks for the foreground, our windows neither take the focus nor come in
  // front of that program's windows.
  bool foreignFocus = false;
  POINT cursorPos;
  int32_t cursor = CursorArrow;
  uint8_t asyncKeys[256] = {};
  uint32_t doubleClickTime = 500;
  uint32_t clockOffset = 0;
  // Double-click detection
  Window* lastClickWindow = nullptr;
  uint32_t lastClickMsg = 0;
  uint32_t lastClickTime = 0;
  POINT lastClickPt;
  bool lastClickValid = false;
  Window* mouseWindow = nullptr;  // the window the pointer was last over
  Window* pressWindow = nullptr;  // the window that heard the last press
};

GlobalState& G();
// Makes the queue's descriptor readable, so that its thread looks again
// (for paints, timers and hover as much as for messages).
void Wake(Queue* q);

// Keyboard input waits in the queue addressed to this stand-in; it goes to
// the window that has the focus when it is retrieved, so that keys typed
// ahead follow focus changes made by earlier keys.
inline HWND const KeyboardTarget = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFFFFFFu));
HWND ResolveKeyboardTarget();

// Helpers used across the source files.
uint32_t Now();
Queue* CurrentQueue();
Window* FromHandle(HWND h);  // null for invalid or dead windows
inline HWND H(const Window* w) { return w ? w->Handle() : nullptr; }
RECT NcInsets(uint32_t style, uint32_t exStyle);
RECT ClientRectInWindow(const Window* w);  // client area in window coordinates
// The boxes in the caption of a top-level window (window coordinates);
// empty for the boxes it does not have.
struct CaptionBoxes {
  RECT close, maximize, minimize;
};
CaptionBoxes CaptionBoxesOf(const Window* w);
POINT ClientOriginOnScreen(const Window* w);
POINT WindowOriginOnScreen(const Window* w);
Window* TopLevelOf(Window* w);
bool VisibleChain(const Window* w);
bool EnabledChain(const Window* w);
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
void PostTo(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t character = 0);
void EnsureDisplay();
DisplayBackend* Display();
void EnsureSurface(Window* w);
// Composes the top-level window over r (window coordinates) and presents it.
void ComposeAndPresent(Window* top, const RECT& r);
void InvalidateWindowArea(Window* w, const RECT& windowRect, bool erase);  // client part + frame flag
void DrawFrame(Window* w);
// Drops the window's overlay layer and shows what was under it.
void DropOverlay(Window* w);
void FreeDeadWindows();
Window* TopLevelAt(POINT screen);

// Input entry points of the displays (screen coordinates).
void InputMouseMove(POINT screen, uint32_t time);
void InputMouseButton(int button, bool down, POINT screen, uint32_t time);
void InputWheel(int32_t delta, POINT screen, uint32_t time);
void InputKey(uint32_t vk, bool down, uint32_t character, uint32_t time);
void InputPointerLeft(Window* top, POINT screen);
void InputFocusLost();
void InputFocusGained(Window* top);
void InputCloseRequest(Window* top);
void InputConfigure(Window* top, RECT screenRect);
// The window system showed a minimised window again (a window manager's
// icon or task-bar entry was clicked).
void InputRestored(Window* top);

// Focus and activation internals.
void ActivateTopLevel(Window* top, uint32_t how);
void WindowGoingAway(Window* w, bool destroying);
// Clears, without a message, every input record that still names w or a
// window under it once no message can reach them.
void WindowGone(Window* w);
uint32_t KeyFlagsForMouse();
void CheckHover(uint32_t now, uint32_t* nextDue);
void DropTrackingFor(Window* w);

// Tells every top-level window (WM_DISPLAYCHANGE, WM_SYSCOLORCHANGE):
// sent to the calling thread's windows, posted to the others'.
void BroadcastToTopLevels(UINT msg, WPARAM wParam, LPARAM lParam);
// The screen's size changed: every top-level window hears it.
void ScreenSizeChanged(SIZE size);

// A backend whose connection is gone reports it once (see
// SetDisplayLostHandler). A backend's Pump ends the calling thread's loop
// while AreMessageLoopsEnding says so.
void DisplayConnectionLost(const std::string& reason);

// Backends.
std::unique_ptr<DisplayBackend> MakeHeadlessDisplay();
std::unique_ptr<DisplayBackend> MakeX11Display(std::string* error);

// The built-in classes register themselves on first use of the system.
void RegisterBuiltinClasses();

}  // namespace plat::ui
