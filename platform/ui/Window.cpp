// The window table, classes, creation and destruction, window longs, text,
// showing and enabling, geometry, z-order and coordinate mapping.
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/kernel/Invariant.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Tray.h"
#include "platform/ui/internal/Utf.h"

namespace plat {

// Right and bottom are exclusive, so rectangles that only touch do not intersect: {0,0,10,10} and
// {10,0,20,10} give left 10 and right 10, which is empty. An empty result is always returned as
// the all-zero RECT.
RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.Empty()) return RECT{};
  return r;
}
// An empty rectangle is skipped wherever it lies; taking its corners into the minimum and maximum
// would stretch the result towards it. When both are empty the answer is b as it stands.
RECT UnionRects(const RECT& a, const RECT& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
RECT OffsetRectBy(const RECT& r, int32_t dx, int32_t dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace plat

namespace plat::ui {

// Built on first use and never deleted, so code that runs while the process exits can still reach
// the state.
GlobalState& G() {
  static GlobalState* state = new GlobalState();  // lives for the process
  return *state;
}

// A handle is the window's table id cast to a pointer. Values above 32 bits are refused before the
// narrowing cast, or 0x100000005 would be taken for window 5. The lock covers the lookup alone:
// after anything that can run a window procedure, callers must look the handle up again instead of
// trusting the pointer they hold.
Window* FromHandle(HWND h) {
  uintptr_t id = reinterpret_cast<uintptr_t>(h);
  if (id == 0 || id > 0xFFFFFFFFu) return nullptr;
  std::lock_guard<std::recursive_mutex> g(G().lock);
  auto it = G().table.find(static_cast<uint32_t>(id));
  if (it == G().table.end() || it->second->dead) return nullptr;
  return it->second;
}

// Class names are compared without regard to case through this key. Null gives the empty string.
// The cast to unsigned char is needed because std::tolower is undefined for negative char values.
static std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Frame metrics of the non-client area our window manager draws.
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kToolCaptionHeight = 17;
constexpr int32_t kThinBorder = 1;
constexpr int32_t kThickFrame = 4;

// The result holds the four widths of the frame, not a rectangle. The whole WS_CAPTION mask must
// be set, so a style with only some of its bits gets no caption. A top-level window with a caption
// and WS_THICKFRAME gets {4, 24, 4, 4}: a border of 4, and 4 + 20 above.
RECT NcInsets(uint32_t style, uint32_t exStyle) {
  int32_t b = 0;
  int32_t caption = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) caption = (exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight;
  if (style & WS_CHILD) {
    // A child's frame: a sizing border or a thin one, a client edge inside
    // it, and a caption like a top-level window's.
    if (style & WS_THICKFRAME) b = kThickFrame;
    else if (style & WS_BORDER) b = kThinBorder;
    // The client edge adds to whatever border was chosen: a WS_BORDER child gets 1 + 2 = 3 pixels
    // a side. The top-level branch below ignores this style.
    if (exStyle & WS_EX_CLIENTEDGE) b += 2;
    return RECT{b, b + caption, b, b};
  }
  if (style & WS_THICKFRAME) b = kThickFrame;
  else if (style & (WS_BORDER | WS_DLGFRAME)) b = kThinBorder;
  return RECT{b, b + caption, b, b};
}

// The boxes are squares as high as the caption, in window coordinates, laid from the right edge
// inwards. For a window 200 wide with a caption and a thick frame, b is 4, s is 24 - 4 = 20 and
// right is 196: close spans x 176 to 196, maximize 156 to 176 and minimize 136 to 156.
CaptionBoxes CaptionBoxesOf(const Window* w) {
  CaptionBoxes boxes;
  if (w->IsChild() || (w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return boxes;
  RECT in = NcInsets(w->style, w->exStyle);
  int32_t b = in.left, s = in.top - b, right = w->rect.Width() - b;
  boxes.close = RECT{right - s, b, right, in.top};
  // Tool windows have the close box alone; either box brings both, the one
  // the style lacks shown disabled.
  if ((w->exStyle & WS_EX_TOOLWINDOW) || !(w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) return boxes;
  boxes.maximize = OffsetRectBy(boxes.close, -s, 0);
  boxes.minimize = OffsetRectBy(boxes.close, -2 * s, 0);
  return boxes;
}

// Given in window coordinates, so its left and top are the frame's widths. A window smaller than
// its frame gets an empty client area, not a negative one: 6 pixels wide with a thick frame, right
// would be 2 and is raised to left, 4.
RECT ClientRectInWindow(const Window* w) {
  RECT in = NcInsets(w->style, w->exStyle);
  RECT r{in.left, in.top, w->rect.Width() - in.right, w->rect.Height() - in.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A child's rect is relative to its parent's client area, a top-level window's to the screen. This
// and ClientOriginOnScreen call each other up the parent chain until a top-level window ends the
// recursion, so the cost grows with the depth of nesting.
POINT WindowOriginOnScreen(const Window* w) {
  if (!w->IsChild() || !w->parent) return POINT{w->rect.left, w->rect.top};
  POINT p = ClientOriginOnScreen(w->parent);
  return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

POINT ClientOriginOnScreen(const Window* w) {
  POINT p = WindowOriginOnScreen(w);
  RECT c = ClientRectInWindow(w);
  return POINT{p.x + c.left, p.y + c.top};
}

// Follows parents only, never owners: an owned top-level window is its own answer. Null gives
// null.
Window* TopLevelOf(Window* w) {
  while (w && w->IsChild() && w->parent) w = w->parent;
  return w;
}

// One hidden ancestor hides the window. WS_MINIMIZE counts on the top-level window alone, and
// owners are not looked at. A null window answers true, so callers check the pointer first.
bool VisibleChain(const Window* w) {
  for (; w; w = w->IsChild() ? w->parent : nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->IsChild() && (w->style & WS_MINIMIZE)) return false;
  }
  return true;
}

// Takes the ancestors into account, unlike IsWindowEnabled, which reads the window's own bit
// alone.
bool EnabledChain(const Window* w) {
  for (; w; w = w->IsChild() ? w->parent : nullptr) {
    if (w->style & WS_DISABLED) return false;
  }
  return true;
}

// A window is at most as large as the largest surface it can have, and lies
// far enough inside the 32-bit range that its position plus its size never
// wraps: sizes and positions that documents, scripts or peers ask for beyond
// that are held at the limit, and the first time for a window says so.
constexpr int32_t kMaxWindowSide = MaxBitmapSide;
constexpr int32_t kMaxWindowPosition = 1 << 24;

// The position is clamped before the size is added, which is what keeps the sum from overflowing.
// A position of 20,000,000 becomes 16,777,216 (1 << 24). A negative size becomes 0 and does not
// count as limited, so it is not reported.
static RECT LimitedRect(Window* w, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  RECT r{std::clamp(x, -kMaxWindowPosition, kMaxWindowPosition), std::clamp(y, -kMaxWindowPosition, kMaxWindowPosition),
         0, 0};
  r.right = r.left + std::clamp(cx, 0, kMaxWindowSide);
  r.bottom = r.top + std::clamp(cy, 0, kMaxWindowSide);
  bool limited = r.left != x || r.top != y || cx > kMaxWindowSide || cy > kMaxWindowSide;
  if (limited && !w->sizeLimitReported) {
    w->sizeLimitReported = true;
    std::fprintf(stderr,
                 "morvane: the window \"%s\" asked for %d x %d pixels at %d, %d; a window is at most %d pixels a "
                 "side, within %d pixels of the origin\n",
                 ToUtf8(w->text).c_str(), cx, cy, x, y, kMaxWindowSide, kMaxWindowPosition);
  }
  return r;
}

// The surface covers the whole window, frame included. A window without area drops its surface,
// and one whose surface already has the right size keeps it with its pixels.
void EnsureSurface(Window* w) {
  int32_t wd = std::max(0, w->rect.Width()), ht = std::max(0, w->rect.Height());
  if (wd == 0 || ht == 0) {
    w->surface.reset();
    return;
  }
  if (w->surface && w->surface->Width() == wd && w->surface->Height() == ht) return;
  // Translucent windows start clear, the others white.
  bool translucent = (w->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) != 0;
  std::shared_ptr<Bitmap> next = Bitmap::CreateFilled(wd, ht, translucent, translucent ? 0u : PixelFromColor(ColorWhite));
  if (!next) return;  // too large: the window shows nothing
  // Keep what was drawn where it still fits, so a resize repaints only what
  // it uncovered.
  if (w->surface) {
    // Only the part common to both sizes is copied: going from 100 x 50 to 80 x 70 copies 50 rows
    // of 80 pixels, and the 20 new rows keep the fill colour.
    int32_t cw = std::min(wd, w->surface->Width());
    for (int32_t y = 0; y < std::min(ht, w->surface->Height()); ++y) {
      std::copy_n(w->surface->Row(y), cw, next->Row(y));
    }
  }
  w->surface = std::move(next);
}

DisplayBackend* Display() {
  EnsureDisplay();
  return G().display.get();
}

// A destroyed window may still have its procedure on the stack, so Bury only puts it in the
// graveyard and this deletes it once its busy count is 0. The atomic count lets the common case,
// nothing to free, return without the lock. The deletes run after the lock is released, on windows
// that no list of the state holds any more.
void FreeDeadWindows() {
  if (G().graveCount.load(std::memory_order_acquire) == 0) return;
  std::vector<Window*> keep;
  std::vector<Window*> doomed;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    for (Window* w : G().graveyard) (w->busy == 0 ? doomed : keep).push_back(w);
    G().graveyard.swap(keep);
    G().graveCount.store(static_cast<int>(G().graveyard.size()), std::memory_order_release);
  }
  for (Window* w : doomed) delete w;
}

// The list is chosen from the window's present parent and WS_CHILD bit, so this must run before
// either changes; SetParent calls it before it stores the new parent.
static void RemoveFromSiblings(Window* w) {
  std::vector<Window*>& list = (w->IsChild() && w->parent) ? w->parent->children : G().topLevels;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// The invariants of the window tree (internal/State.h), checked after each
// change of it in builds with consistency checks. Answers what broke, or null.
[[maybe_unused]] static const char* CheckWindowTree() {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  for (const auto& [id, w] : G().table) {
    if (w->id != id || w->dead) return "the window table holds a window under another id or a destroyed one";
    for (Window* c : w->children) {
      if (c->dead) continue;  // children of a window being destroyed go with it
      if (c->parent != w || !c->IsChild()) return "a window lists a child whose parent is another window";
      if (std::count(w->children.begin(), w->children.end(), c) != 1) return "a child is listed twice by its parent";
    }
    const std::vector<Window*>* list = nullptr;
    if (w->IsChild()) {
      if (!w->parent) return "a child window has no parent";
      list = &w->parent->children;
    } else {
      list = &G().topLevels;
    }
    if (std::count(list->begin(), list->end(), w) != 1)
      return w->IsChild() ? "a child window is not listed once by its parent"
                          : "a top-level window is not in the z-order once";
  }
  bool ordinarySeen = false;
  for (Window* t : G().topLevels) {
    if (t->IsChild()) return "a child window is in the top-level z-order";
    if (!(t->exStyle & WS_EX_TOPMOST)) ordinarySeen = true;
    else if (ordinarySeen) return "a topmost window lies below an ordinary one in the z-order";
  }
  for (Window* slot : {G().focus, G().active, G().capture}) {
    if (slot && G().table.count(slot->id) == 0) return "the focus, active or capture window is not a live window";
  }
  return nullptr;
}

// Repaints the part of a parent's client area that a child covered at
// `screen` and no longer does: the parent shows through there.
static void ShowParentThrough(Window* parent, const RECT& screen) {
  if (!parent) return;
  POINT po = ClientOriginOnScreen(parent);
  // InvalidateRect takes client coordinates: with the parent's client origin at 100, 50 on the
  // screen, a vacated area starting at 110, 60 starts at 10, 10 here.
  RECT vacated = OffsetRectBy(screen, -po.x, -po.y);
  InvalidateRect(parent->Handle(), &vacated, true);
}

// Whether an insert-after handle means "the top" (of the window's band).
static bool MeansTop(HWND after) {
  // Null counts as the top. Both topmost handles do too, because RestackTopLevel has already set
  // or cleared WS_EX_TOPMOST when it asks, and what is left is to go to the top of the resulting
  // band.
  return !after || after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
}

// Places w just below `above` in a z-order list, or last when `above` is
// not in it.
static void PlaceBelow(std::vector<Window*>& list, Window* w, Window* above) {
  // The erase comes first because it shifts the elements and would invalidate an iterator already
  // found for `above`.
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  auto it = std::find(list.begin(), list.end(), above);
  list.insert(it == list.end() ? list.end() : it + 1, w);
}

// Places a top-level window at the top of its band (topmost windows first).
static void InsertTopLevelAtTop(Window* w) {
  auto& list = G().topLevels;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  auto it = list.begin();
  // An ordinary window goes in front of the first ordinary one: in [T1, T2, A], with T1 and T2
  // topmost, it lands at index 2. A topmost window goes to index 0.
  if (!(w->exStyle & WS_EX_TOPMOST)) {
    while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
  }
  list.insert(it, w);
}

// The bottom of the topmost band lies just above the first ordinary window, not at the end of the
// list. Sending T1 to the bottom of [T1, T2, A, B], with T1 and T2 topmost, gives [T2, T1, A, B].
static void InsertTopLevelAtBottom(Window* w) {
  auto& list = G().topLevels;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  if (w->exStyle & WS_EX_TOPMOST) {
    auto it = list.begin();
    while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    list.insert(it, w);
  } else {
    list.push_back(w);
  }
}

static void RecomposeAround(Window* w, const RECT& oldScreen) {
  Window* top = TopLevelOf(w);
  if (!top || top == w) return;
  // A hidden top-level window is composed whole when it shows.
  if (!(top->style & WS_VISIBLE)) return;
  POINT o = WindowOriginOnScreen(top);
  POINT now = WindowOriginOnScreen(w);
  RECT cur{now.x, now.y, now.x + w->rect.Width(), now.y + w->rect.Height()};
  RECT u = UnionRects(oldScreen, cur);
  ComposeAndPresent(top, OffsetRectBy(u, -o.x, -o.y));
}

static RECT ScreenRectOf(const Window* w) {
  POINT o = WindowOriginOnScreen(w);
  return RECT{o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()};
}

// Marks the frame and the whole client area of the window and its descendants for repainting,
// replacing any smaller update that was pending. Each window wakes its own queue, since a child
// may have been created on another thread than its parent.
static void InvalidateTree(Window* w) {
  w->ncDirty = true;
  RECT c = ClientRectInWindow(w);
  w->update = RECT{0, 0, c.Width(), c.Height()};
  w->updateErase = true;
  for (Window* ch : w->children) InvalidateTree(ch);
  if (w->queue) Wake(w->queue);
}

// Changes only the visible bit and what follows from it; WM_SHOWWINDOW is sent by ShowWindow. A
// window already in the state asked for returns early, so showing it twice neither repaints it nor
// tells the display again. When hiding, the bit is cleared before WindowGoingAway, which therefore
// sees the window as hidden.
static void ApplyVisibility(Window* w, bool show) {
  bool was = (w->style & WS_VISIBLE) != 0;
  if (was == show) return;
  RECT before = ScreenRectOf(w);
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateTree(w);
  } else {
    w->style &= ~WS_VISIBLE;
    WindowGoingAway(w, false);
  }
  if (!w->IsChild()) {
    Display()->TopLevelShown(w, show);
  } else {
    RecomposeAround(w, before);
  }
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

namespace {
// Kept per thread, so a failure on one thread does not overwrite another's reason. Successful
// calls here leave the old code in place: read it after a failure, or clear it first with
// SetLastWindowError.
thread_local uint32_t t_lastWindowError = WindowErrorNone;

// Records the reason of a failing call and answers what the call answers.
template <typename T>
T Fail(uint32_t code, T result) {
  t_lastWindowError = code;
  return result;
}
}  // namespace

uint32_t GetLastWindowError() { return t_lastWindowError; }
void SetLastWindowError(uint32_t code) { t_lastWindowError = code; }

// The answer is a string literal and never null; codes without a text, WindowErrorNone among them,
// give the empty string.
const char* WindowErrorText(uint32_t code) {
  switch (code) {
    case WindowErrorAccessDenied: return "Access is denied.";
    case WindowErrorInvalidParameter: return "The parameter is incorrect.";
    case WindowErrorInvalidHandle: return "Invalid window handle.";
    case WindowErrorChildWithoutParent: return "Cannot create a top-level child window.";
    case WindowErrorNoClass: return "Cannot find window class.";
    case WindowErrorClassExists: return "Class already exists.";
    case WindowErrorClassMissing: return "Class does not exist.";
    case WindowErrorClassInUse: return "Class still has open windows.";
    default: return "";
  }
}

// The name is looked up in lower case, so "Panel" and "PANEL" are the same class, while the
// spelling given here is kept for GetClassName. The fields and the name are copied, so the
// caller's record may go away after the call.
bool RegisterClass(const WNDCLASS& cls) {
  if (!cls.lpszClassName || !*cls.lpszClassName || !cls.lpfnWndProc || cls.cbWndExtra < 0)
    return Fail(WindowErrorInvalidParameter, false);
  std::lock_guard<std::recursive_mutex> g(G().lock);
  std::string key = Lower(cls.lpszClassName);
  if (G().classes.count(key)) return Fail(WindowErrorClassExists, false);
  auto c = std::make_unique<WindowClass>();
  c->name = cls.lpszClassName;
  c->style = cls.style;
  c->proc = cls.lpfnWndProc;
  c->extraBytes = cls.cbWndExtra;
  c->background = cls.background;
  c->cursor = cls.cursor;
  // The map owns the class through a pointer because each window keeps the class's address; the
  // object stays where it is when the map grows.
  G().classes[key] = std::move(c);
  return true;
}

// Windows point straight at their class record, so the table is searched for users first, and the
// class stays while one is found.
bool UnregisterClass(const char* name) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  std::string key = Lower(name);
  auto it = G().classes.find(key);
  if (it == G().classes.end()) return Fail(WindowErrorClassMissing, false);
  for (auto& [id, w] : G().table) {
    if (w->cls == it->second.get()) return Fail(WindowErrorClassInUse, false);
  }
  G().classes.erase(it);
  return true;
}

// The built-in classes are registered first, so they can be asked for before any window exists.
// The name in `out` points into the class record and is valid only until the class is
// unregistered.
bool GetClassInfo(const char* name, WNDCLASS* out) {
  RegisterBuiltinClasses();
  std::lock_guard<std::recursive_mutex> g(G().lock);
  auto it = G().classes.find(Lower(name));
  if (it == G().classes.end()) return Fail(WindowErrorClassMissing, false);
  const WindowClass& c = *it->second;
  *out = WNDCLASS{c.style, c.proc, c.extraBytes, c.background, c.cursor, c.name.c_str()};
  return true;
}

// Checks everything that can fail first, so a refused call leaves no window behind. Then it enters
// the window in the table and its z-order list, sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE
// in that order, and shows the window last. The procedure can destroy the window in any of these
// messages, hence the repeated handle lookups.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char16_t* text, uint32_t style,
                    int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parentHandle, uintptr_t id,
                    void* createParam) {
  RegisterBuiltinClasses();
  EnsureDisplay();
  WindowClass* cls = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    auto it = G().classes.find(Lower(className ? className : ""));
    if (it == G().classes.end()) return Fail<HWND>(WindowErrorNoClass, nullptr);
    cls = it->second.get();
  }
  Window* parent = FromHandle(parentHandle);
  // A handle that names no live window fails for every style; a null parent fails only for
  // WS_CHILD, in the next check.
  if (parentHandle && !parent) return Fail<HWND>(WindowErrorInvalidHandle, nullptr);
  if ((style & WS_CHILD) && !parent) return Fail<HWND>(WindowErrorChildWithoutParent, nullptr);

  auto* w = new Window();
  w->cls = cls;
  w->proc = cls->proc;
  // The window starts hidden and in its normal state. The three bits held back are applied through
  // ShowWindow at the end, which also sends the messages and informs the display.
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->exStyle = exStyle;
  if ((style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD)) w->exStyle |= WS_EX_WINDOWEDGE;
  // The creating thread owns the window: its messages go to this queue, and DestroyWindow refuses
  // other threads.
  w->queue = CurrentQueue();
  w->threadId = w->queue->threadId;
  w->text = text ? text : u"";
  // The byte count is rounded up to whole intptr_t slots, all zero at first: 12 bytes with 8-byte
  // slots give (12 + 7) / 8 = 2 slots.
  w->extra.assign(static_cast<size_t>((cls->extraBytes + sizeof(intptr_t) - 1) / sizeof(intptr_t)), 0);
  w->ctrlId = (style & WS_CHILD) ? id : 0;
  // x alone asks for the default place, and y is then ignored. Each such window is set 24 pixels
  // further along both axes, wrapping at 200: the offsets run 0, 24, 48 up to 192, then (192 + 24)
  // % 200 = 16. As with x, cx alone decides about the default size below.
  if (x == CW_USEDEFAULT) {
    static int32_t stagger = 0;
    x = 40 + stagger;
    y = 40 + stagger;
    stagger = (stagger + 24) % 200;
  }
  if (cx == CW_USEDEFAULT) {
    cx = 480;
    cy = 360;
  }
  // The class and text are set before this, because the report of a limited size names the window
  // by its text.
  w->rect = LimitedRect(w, x, y, cx, cy);
  w->normalRect = w->rect;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    // The id is taken and entered under one lock, and before the first message, so that the handle
    // already resolves when the procedure receives WM_NCCREATE.
    w->id = G().nextId++;
    G().table[w->id] = w;
    if (style & WS_CHILD) {
      w->parent = parent;
      parent->children.push_back(w);  // new children go to the bottom
    } else {
      // Only top-level windows own others: when the given parent is a child, the top-level window
      // above it becomes the owner. The owner has to be settled before the insertion, since it may
      // move the window into the topmost band.
      w->owner = parent ? TopLevelOf(parent) : nullptr;
      // An owned window shows over its owner: one owned by a topmost window
      // is topmost too.
      if (w->owner && (w->owner->exStyle & WS_EX_TOPMOST)) w->exStyle |= WS_EX_TOPMOST;
      InsertTopLevelAtTop(w);
    }
  }
  MRV_ASSERT_CONSISTENT(CheckWindowTree());
  // The surface is made when the window is first painted or composed: a
  // window resized before it shows, or never shown, costs none.
  HWND h = w->Handle();
  if (!w->IsChild()) Display()->TopLevelCreated(w);

  // Carries what was asked for: the style still has WS_VISIBLE and its like, and the position and
  // size have their defaults filled in but not the limits of LimitedRect. It lives on this stack
  // frame, so a procedure must copy what it wants to keep after WM_CREATE.
  CREATESTRUCT cs;
  cs.lpCreateParams = createParam;
  cs.hwndParent = parentHandle;
  cs.hMenu = id;
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.style = style;
  cs.lpszName = w->text.c_str();
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A window procedure that refuses its creation leaves no reason of its
  // own: the error is cleared, as the system does.
  if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return Fail<HWND>(WindowErrorNone, nullptr);
  }
  // The procedure may have destroyed the window while answering. The handle tells this without
  // touching w, which may already be deleted.
  if (!FromHandle(h)) return nullptr;
  // Here -1 refuses the creation, whereas WM_NCCREATE refuses with 0, so a procedure that answers
  // 0 to both messages fails at the first.
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return Fail<HWND>(WindowErrorNone, nullptr);
  }
  if (!FromHandle(h)) return nullptr;
  w->sentCreate = true;
  RECT c = ClientRectInWindow(w);
  Send(w, WM_SIZE, SIZE_RESTORED, MakeLParam(c.Width(), c.Height()));
  // The client area's origin: in the parent's client area for a child, on
  // the screen for a top-level window (rect is kept in those terms).
  Send(w, WM_MOVE, 0, MakeLParam(w->rect.left + c.left, w->rect.top + c.top));
  if (!FromHandle(h)) return nullptr;
  if (style & WS_DISABLED) w->style |= WS_DISABLED;
  // WS_MAXIMIZE wins when both state bits are given. Neither has an effect on a window that is
  // created hidden.
  if (style & WS_VISIBLE) {
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINNOACTIVE);
    else ShowWindow(h, SW_SHOW);
  }
  return FromHandle(h) ? h : nullptr;
}

// Parents hear WM_DESTROY before their children. The list is copied because a handler may add or
// remove children, which would invalidate the iteration.
static void SendDestroyTree(Window* w) {
  Send(w, WM_DESTROY, 0, 0);
  std::vector<Window*> kids = w->children;
  for (Window* c : kids) SendDestroyTree(c);
}

// The reverse order of SendDestroyTree: for a parent P with a child C the sequence is WM_DESTROY
// to P, WM_DESTROY to C, WM_NCDESTROY to C, WM_NCDESTROY to P. The parent's WM_NCDESTROY thus
// comes after its children have had theirs.
static void SendNcDestroyTree(Window* w) {
  std::vector<Window*> kids = w->children;
  for (Window* c : kids) SendNcDestroyTree(c);
  Send(w, WM_NCDESTROY, 0, 0);
}

// Runs before the first destroy message, so the whole tree already carries the flag when any of
// its procedures is called.
static void MarkDestroying(Window* w) {
  w->destroying = true;
  for (Window* c : w->children) MarkDestroying(c);
}

// Takes the window and its descendants out of the table, children first; from here on FromHandle
// no longer finds them. The memory stays until FreeDeadWindows, because a procedure further up the
// stack may still be using the window.
static void Bury(Window* w) {
  std::vector<Window*> kids = w->children;
  for (Window* c : kids) Bury(c);
  // Timers are kept by the queue, not the window, and would otherwise go on naming a handle that
  // no longer resolves.
  std::vector<Timer>& timers = w->queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == w->Handle(); }),
               timers.end());
  std::lock_guard<std::recursive_mutex> g(G().lock);
  w->dead = true;
  G().table.erase(w->id);
  G().graveyard.push_back(w);
  G().graveCount.fetch_add(1, std::memory_order_release);
}

// Works only on the thread that created the window. The order matters: owned windows, hiding, the
// destroy messages while the tree is still whole, then removal from the lists and the table, and
// the delete last.
bool DestroyWindow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return Fail(WindowErrorInvalidHandle, false);
  if (w->threadId != CurrentQueue()->threadId) return Fail(WindowErrorAccessDenied, false);
  // Owned windows go first.
  for (;;) {
    // The search starts over after each owned window, since destroying one changes the z-order
    // list and runs procedures that may destroy or create others.
    Window* owned = nullptr;
    for (Window* t : G().topLevels) {
      if (t->owner == w && !t->dead) { owned = t; break; }
    }
    if (!owned) break;
    DestroyWindow(owned->Handle());
  }
  // A procedure of an owned window may have destroyed this one in the meantime; the caller's wish
  // is then met already.
  if (!FromHandle(hwnd)) return true;
  MarkDestroying(w);
  if (w->style & WS_VISIBLE) {
    // Hiding through SetWindowPos lets the window hear of the change, and lets the area it covered
    // be composed again, while its parent links are still in place.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  WindowGoingAway(w, true);
  TrayOwnerDestroyed(hwnd);
  SendDestroyTree(w);
  SendNcDestroyTree(w);
  // Nothing the window tree heard on its way out leaves the focus, the
  // activation, the capture or the pointer's records naming a part of it.
  WindowGone(w);
  if (!w->IsChild()) Display()->TopLevelDestroyed(w);
  // Both are worked out while the window still hangs in the tree, as they follow its parent links.
  RECT before = ScreenRectOf(w);
  Window* top = TopLevelOf(w);
  RemoveFromSiblings(w);
  Bury(w);
  if (top && top != w && !top->dead) {
    POINT o = WindowOriginOnScreen(top);
    InvalidateWindowArea(top, OffsetRectBy(before, -o.x, -o.y), true);
  }
  // A window may have been created with this owner while the destroy messages ran. Its pointer
  // must be cleared before FreeDeadWindows can delete w.
  for (Window* t : G().topLevels) {
    if (t->owner == w) t->owner = nullptr;
  }
  // Deletes the window now if none of its procedures is running; otherwise it stays in the
  // graveyard until CallWindowProc sees its busy count fall to 0.
  FreeDeadWindows();
  MRV_ASSERT_CONSISTENT(CheckWindowTree());
  return true;
}

bool IsWindow(HWND hwnd) { return FromHandle(hwnd) != nullptr; }

// The busy count keeps the Window in memory while its procedure runs, nested calls included. If a
// procedure destroys its own window, the count is still 1, so DestroyWindow leaves it in the
// graveyard; on return it drops to 0 and the window is freed here. A handle without a window is
// still passed on to the procedure.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Window* w = FromHandle(hwnd);
  if (w) ++w->busy;
  LRESULT r = proc(hwnd, msg, wParam, lParam);
  if (w) {
    --w->busy;
    if (w->dead && w->busy == 0) FreeDeadWindows();
  }
  return r;
}

// The named indexes are handled first; any other must be a byte offset into the class's extra
// bytes, on a slot boundary. With 8-byte slots, index 8 is slot 1, while 4 answers 0. The value 0
// also stands for a bad handle or index.
intptr_t GetWindowLongPtr(HWND hwnd, int32_t index) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_ID: return static_cast<intptr_t>(w->ctrlId);
    case GWL_STYLE: return static_cast<intptr_t>(w->style);
    case GWL_EXSTYLE: return static_cast<intptr_t>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  if (index < 0 || index % static_cast<int32_t>(sizeof(intptr_t))) return 0;
  size_t slot = static_cast<size_t>(index) / sizeof(intptr_t);
  return slot < w->extra.size() ? w->extra[slot] : 0;
}

// Answers the value before the change, so 0 means either a failure or an old value of 0.
intptr_t SetWindowLongPtr(HWND hwnd, int32_t index, intptr_t value) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  intptr_t old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is ignored, so the window keeps one that can be called.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID: w->ctrlId = static_cast<uintptr_t>(value); return old;
    case GWL_STYLE: {
      // These bits can't be set this way because other state goes with them: WS_CHILD decides
      // which list holds the window, and the other three belong to the geometry and the display
      // state that ShowWindow and SetWindowPos keep.
      uint32_t keep = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_CHILD;
      w->style = (static_cast<uint32_t>(value) & ~keep) | (w->style & keep);
      // Clipping the children again ends drawing above them.
      if (w->style & WS_CLIPCHILDREN) DropOverlay(w);
      return old;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<uint32_t>(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
    default: break;
  }
  if (index < 0 || index % static_cast<int32_t>(sizeof(intptr_t))) return 0;
  size_t slot = static_cast<size_t>(index) / sizeof(intptr_t);
  if (slot >= w->extra.size()) return 0;
  w->extra[slot] = value;
  return old;
}

std::string GetClassName(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w ? w->cls->name : std::string();
}

uint32_t GetWindowThreadId(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w ? w->threadId : 0;
}

// Goes through WM_SETTEXT instead of storing the text, so the window's own procedure decides what
// happens with it. Null is sent as the empty string.
bool SetWindowText(HWND hwnd, const char16_t* text) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

// The length travels in wParam, so the text needs no terminator. An empty view may have a null
// data pointer, which is replaced by a real empty string.
bool SetWindowTextN(HWND hwnd, std::u16string_view text) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  return SendMessage(hwnd, WM_SETTEXTN, text.size(), reinterpret_cast<LPARAM>(text.empty() ? u"" : text.data())) != 0;
}

// Asks for the length first, then for the text with room for the terminator: length 5 gives a
// buffer of 6 units. The string is then cut to the count that WM_GETTEXT reports, which drops the
// terminator and allows for a text that came out shorter.
std::u16string GetWindowText(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return {};
  LRESULT n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return {};
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  LRESULT got = SendMessage(hwnd, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
  return s;
}

bool IsWindowVisible(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w && VisibleChain(w);
}

bool IsWindowEnabled(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w && !(w->style & WS_DISABLED);
}

bool IsIconic(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

// A maximised window that was minimised keeps WS_MAXIMIZE, so that restoring
// it maximises it again; while minimised it is not zoomed.
bool IsZoomed(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w && (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
}

// Answers whether the window was disabled before the call, not whether the call worked. When the
// state is already as asked, no message is sent: enabling an enabled window compares false with
// !true and returns.
bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    // A window being disabled first ends what it tracks (a popup's loop, a
    // press it holds): a modal box disables the windows it stands over.
    Send(w, WM_CANCELMODE, 0, 0);
    // The handler of WM_CANCELMODE may have destroyed the window.
    if (!IsWindow(hwnd)) return false;
    w->style |= WS_DISABLED;
    // A disabled window keeps neither the focus nor the capture.
    for (Window* f = G().focus; f; f = f->IsChild() ? f->parent : nullptr) {
      // The walk goes up from the focus window, so a focused child of the disabled window loses
      // the focus as well.
      if (f == w) { SetFocus(nullptr); break; }
    }
    if (G().capture == w) ReleaseCapture();
  }
  Send(w, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

// Answers whether the window was visible before, so false on a first show is no failure.
// Minimising and maximising apply to top-level windows; for a child they change nothing.
bool ShowWindow(HWND hwnd, int32_t cmd) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  bool was = (w->style & WS_VISIBLE) != 0;
  const uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  bool activate = !w->IsChild() && !(w->exStyle & WS_EX_NOACTIVATE);
  switch (cmd) {
    case SW_HIDE:
      if (!was) return false;
      Send(w, WM_SHOWWINDOW, 0, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
      return true;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (w->IsChild()) return was;
      if (!(w->style & WS_MINIMIZE)) {
        // The restored bounds are saved only from the normal state: a maximised window's rect is
        // the work area, and saving it would lose the size to return to.
        if (!(w->style & WS_MAXIMIZE)) w->normalRect = w->rect;
        w->style |= WS_MINIMIZE;
        if (!was) {
          Send(w, WM_SHOWWINDOW, 1, 0);
          w->style |= WS_VISIBLE;
        }
        // The window keeps WS_VISIBLE while minimised but is taken out of use as if hidden. Its
        // rect is left alone too; VisibleChain and TopLevelAt test WS_MINIMIZE instead.
        WindowGoingAway(w, false);
        Display()->TopLevelMinimised(w);
        Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      return was;
    }
    case SW_SHOWMAXIMIZED: {
      if (w->IsChild()) return was;
      bool wasMin = (w->style & WS_MINIMIZE) != 0;
      if (!(w->style & WS_MAXIMIZE) && !wasMin) w->normalRect = w->rect;
      // The bit must be set before SetWindowPos below, which copies the new rect into normalRect
      // for a window in the normal state and would overwrite the restored bounds with the work
      // area.
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      RECT wa = GetWorkArea();
      if (!was) Send(w, WM_SHOWWINDOW, 1, 0);
      SetWindowPos(hwnd, HWND_TOP, wa.left, wa.top, wa.Width(), wa.Height(), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
      // A minimised window that has WS_VISIBLE gets nothing from SWP_SHOWWINDOW, as
      // ApplyVisibility finds the bit already set, so the display is told here.
      if (wasMin && (w = FromHandle(hwnd))) Display()->TopLevelShown(w, true);
      return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL: {
      // Restored from minimised, a window that was maximised is maximised
      // again.
      if (cmd == SW_RESTORE && !w->IsChild() && (w->style & WS_MINIMIZE) && (w->style & WS_MAXIMIZE)) {
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        if ((w = FromHandle(hwnd))) {
          InvalidateTree(w);
          // The rect did not change while the window was minimised, so the move may find no new
          // size; this message tells the procedure that the SIZE_MINIMIZED state is over.
          Send(w, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(ClientRectInWindow(w).Width(), ClientRectInWindow(w).Height()));
        }
        return was;
      }
      if (!w->IsChild() && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        bool wasMin = (w->style & WS_MINIMIZE) != 0;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        // A copy, because SetWindowPos writes normalRect itself now that the state bits are
        // cleared.
        RECT n = w->normalRect;
        if (!was) Send(w, WM_SHOWWINDOW, 1, 0);
        SetWindowPos(hwnd, HWND_TOP, n.left, n.top, n.Width(), n.Height(), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        if ((w = FromHandle(hwnd))) {
          if (wasMin) {
            Display()->TopLevelShown(w, true);
            InvalidateTree(w);
          }
          Send(w, WM_SIZE, SIZE_RESTORED, MakeLParam(ClientRectInWindow(w).Width(), ClientRectInWindow(w).Height()));
        }
        return was;
      }
      // A window that is neither minimised nor maximised has nothing to restore and is simply
      // shown, as by SW_SHOW.
      [[fallthrough]];
    }
    case SW_SHOW:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
      // These two commands show the window without activating or raising it: with `activate`
      // false, SWP_NOZORDER is passed below and HWND_TOP has no effect. Children are not raised
      // either.
      if (cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA) activate = false;
      if (!was) Send(w, WM_SHOWWINDOW, 1, 0);
      if (!FromHandle(hwnd)) return was;
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (activate ? 0u : SWP_NOACTIVATE) |
                       (w->IsChild() || !activate ? SWP_NOZORDER : 0u));
      return was;
    }
    default:
      return was;
  }
}

// Moves a child among its siblings: HWND_BOTTOM last, a "top" handle first,
// a window handle just below that window.
static void RestackChild(Window* w, HWND after) {
  auto& list = w->parent->children;
  if (after == HWND_BOTTOM) {
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    list.push_back(w);
  } else if (MeansTop(after)) {
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    list.insert(list.begin(), w);
  } else {
    // When the handle names no live sibling, the window is not found in the list and the child
    // goes last.
    PlaceBelow(list, w, FromHandle(after));
  }
}

// Moves a top-level window in the z-order, first taking or dropping the
// topmost band as HWND_TOPMOST and HWND_NOTOPMOST say. A window placed below
// another stays inside its own band (topmost windows come first).
static void RestackTopLevel(Window* w, HWND after) {
  if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
  // A handle that resolves to nothing puts the window at the top of its band, where a child would
  // go last. A live window of the other band can't be followed exactly: an ordinary window placed
  // below T1 in [T1, T2, A], with T1 and T2 topmost, lands at index 2, after T2.
  Window* above = (MeansTop(after) || after == HWND_BOTTOM) ? nullptr : FromHandle(after);
  bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  if (after == HWND_BOTTOM) InsertTopLevelAtBottom(w);
  else if (!above) InsertTopLevelAtTop(w);
  else if (topmost == ((above->exStyle & WS_EX_TOPMOST) != 0)) PlaceBelow(G().topLevels, w, above);
  else if (topmost) InsertTopLevelAtBottom(w);  // below an ordinary window: the bottom of its band
  else InsertTopLevelAtTop(w);                  // below a topmost window: the top of its band
  Display()->Restack(w);
}

static void Restack(Window* w, HWND after) {
  if (w->IsChild()) RestackChild(w, after);
  else RestackTopLevel(w, after);
  MRV_ASSERT_CONSISTENT(CheckWindowTree());
}

// Moving, sizing, stacking, showing and hiding pass through here. WM_WINDOWPOSCHANGING goes out
// first and may alter the position and size, which are read back from the record; then the rect,
// the surface, the z-order and the visibility change, and WM_WINDOWPOSCHANGED and the activation
// follow.
bool SetWindowPos(HWND hwnd, HWND after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  WINDOWPOS pos;
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = after;
  // With SWP_NOMOVE or SWP_NOSIZE the record is filled with the present values, so the procedure
  // always sees real geometry rather than the caller's unused arguments.
  pos.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
  pos.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
  pos.cx = (flags & SWP_NOSIZE) ? w->rect.Width() : std::max(0, cx);
  pos.cy = (flags & SWP_NOSIZE) ? w->rect.Height() : std::max(0, cy);
  pos.flags = flags;
  Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!(w = FromHandle(hwnd))) return false;
  RECT oldScreen = ScreenRectOf(w);
  // Limited after the procedure has had its say, so its changes are held to the same bounds.
  RECT next = LimitedRect(w, pos.x, pos.y, pos.cx, pos.cy);
  bool moved = next.left != w->rect.left || next.top != w->rect.top;
  bool sized = next.Width() != w->rect.Width() || next.Height() != w->rect.Height();
  // The flags are made to tell what really changed: a call that asks for the size the window
  // already has reaches WM_WINDOWPOSCHANGED with SWP_NOSIZE set.
  if (!moved) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  w->rect = next;
  if (!w->IsChild() && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = next;
  if (sized || (flags & SWP_FRAMECHANGED)) {
    // Only a surface that exists is resized; a window not painted yet gets its own later, at its
    // final size.
    if (w->surface) EnsureSurface(w);
    InvalidateTree(w);
  }
  if (!(flags & SWP_NOZORDER)) Restack(w, after);
  if (flags & SWP_SHOWWINDOW) ApplyVisibility(w, true);
  if (flags & SWP_HIDEWINDOW) ApplyVisibility(w, false);
  if (!(w = FromHandle(hwnd))) return true;
  if (!w->IsChild() && (moved || sized)) Display()->TopLevelMoved(w);
  // A moved child uncovers part of its parent, so the top-level window is composed again over the
  // old and the new place and the parent is told to repaint the old one. A change of z-order alone
  // uncovers nothing new to paint and is only composed.
  if (w->IsChild() && (moved || sized || !(flags & SWP_NOZORDER)) && (w->style & WS_VISIBLE)) {
    RecomposeAround(w, oldScreen);
    if (moved || sized) ShowParentThrough(w->parent, oldScreen);
  }
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (!(w = FromHandle(hwnd))) return true;
  // Activation comes last, when the window is in place and has heard of it, and needs
  // SWP_SHOWWINDOW. BringWindowToTop does not pass that flag, so it raises a window without
  // activating it.
  if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && !w->IsChild() && !(w->exStyle & WS_EX_NOACTIVATE)) {
    ActivateTopLevel(w, WA_ACTIVE);
  }
  return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

bool GetWindowRect(HWND hwnd, RECT* out) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  *out = ScreenRectOf(w);
  return true;
}

bool GetClientRect(HWND hwnd, RECT* out) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  RECT c = ClientRectInWindow(w);
  *out = RECT{0, 0, c.Width(), c.Height()};
  return true;
}

// The reverse of ClientRectInWindow: grows a wanted client area to the window that holds it. For a
// top-level window with a caption and a thick frame, {0, 0, 100, 50} becomes {-4, -24, 104, 54}.
bool AdjustWindowRectEx(RECT* rect, uint32_t style, uint32_t exStyle) {
  if (!rect) return false;
  RECT in = NcInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return true;
}

bool BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  *out = WINDOWPLACEMENT{};
  // Minimised is tested first, because a window minimised from the maximised state carries both
  // bits.
  out->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  out->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  return true;
}

bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT& p) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  // A minimised or maximised window is not moved now; the bounds are stored and take effect when
  // it is restored.
  if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
    w->normalRect = p.rcNormalPosition;
  } else {
    const RECT& n = p.rcNormalPosition;
    SetWindowPos(hwnd, nullptr, n.left, n.top, n.Width(), n.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if ((w = FromHandle(hwnd))) w->normalRect = n;
  }
  switch (p.showCmd) {
    // The comma drops ShowWindow's answer, which is the former visibility, and reports success
    // instead.
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE: return ShowWindow(hwnd, SW_SHOWMINIMIZED), true;
    case SW_SHOWMAXIMIZED: return ShowWindow(hwnd, SW_SHOWMAXIMIZED), true;
    case SW_HIDE: return ShowWindow(hwnd, SW_HIDE), true;
    default: return ShowWindow(hwnd, SW_SHOWNORMAL), true;
  }
}

// The rectangles are in window coordinates and replace the old region. A count of 0 removes the
// region, so the whole window shows again.
bool SetWindowRegion(HWND hwnd, const RECT* rects, size_t count, bool redraw) {
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  RECT before = ScreenRectOf(w);
  w->region.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!rects[i].Empty()) w->region.push_back(rects[i]);
  }
  // An empty list means "no region", so a region without area needs an entry of its own: the zero
  // rectangle contains no point, and InRegion then fails everywhere.
  if (count > 0 && w->region.empty()) w->region.push_back(RECT{0, 0, 0, 0});  // an empty region hides all
  if (!w->IsChild()) {
    Display()->TopLevelRegion(w);
    if (redraw) ComposeAndPresent(w, RECT{0, 0, w->rect.Width(), w->rect.Height()});
  } else if (redraw) {
    RecomposeAround(w, before);
  }
  return true;
}

bool SetWindowRgn(HWND hwnd, const Region* region, bool redraw) {
  if (!region) return SetWindowRegion(hwnd, nullptr, 0, redraw);
  std::vector<RECT> rects;
  for (const Rect& r : region->Rects()) rects.push_back(RECT{r.left, r.top, r.right, r.bottom});
  // The count must not be 0 here, since that would remove the region instead of hiding the window.
  if (rects.empty()) rects.push_back(RECT{});  // an empty region shows nothing
  return SetWindowRegion(hwnd, rects.data(), rects.size(), redraw);
}

// Answers the full number of rectangles even when `max` is smaller, so a call with max 0 tells how
// large a buffer is needed.
size_t GetWindowRegionRects(HWND hwnd, RECT* out, size_t max) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  for (size_t i = 0; i < w->region.size() && i < max; ++i) out[i] = w->region[i];
  return w->region.size();
}

HWND GetParent(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  return H(w->IsChild() ? w->parent : w->owner);
}

HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = FromHandle(hwnd);
  Window* p = FromHandle(newParent);
  if (!w || !w->IsChild() || !p) return nullptr;
  // Walks up from the new parent and refuses the window itself or one of its descendants; the
  // walks up the parent chain would never end in such a cycle.
  for (Window* a = p; a; a = a->IsChild() ? a->parent : nullptr) {
    if (a == w) return nullptr;  // would make a cycle
  }
  Window* old = w->parent;
  // Taken before the parent changes. The child's rect keeps its numbers, so it appears at the same
  // offset in the new parent's client area, usually elsewhere on the screen.
  RECT before = ScreenRectOf(w);
  RemoveFromSiblings(w);
  w->parent = p;
  p->children.insert(p->children.begin(), w);
  MRV_ASSERT_CONSISTENT(CheckWindowTree());
  if (w->style & WS_VISIBLE) ShowParentThrough(old, before);
  if (w->style & WS_VISIBLE) InvalidateTree(w);
  return H(old);
}

HWND GetAncestorRoot(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return H(TopLevelOf(w));
}

// Sibling lists run from top to bottom, so GW_HWNDNEXT is the window just below and GW_HWNDPREV
// the one just above. GW_CHILD gives the topmost child.
HWND GetWindow(HWND hwnd, uint32_t cmd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_OWNER) return H(w->owner);
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : H(w->children.front());
  const std::vector<Window*>& list = (w->IsChild() && w->parent) ? w->parent->children : G().topLevels;
  auto it = std::find(list.begin(), list.end(), w);
  if (it == list.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return H(list.front());
    case GW_HWNDLAST: return H(list.back());
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : H(*(it + 1));
    case GW_HWNDPREV: return it == list.begin() ? nullptr : H(*(it - 1));
    default: return nullptr;
  }
}

// True at any depth of nesting; a window is not its own child, and owners do not count.
bool IsChild(HWND parentHandle, HWND hwnd) {
  Window* p = FromHandle(parentHandle);
  Window* w = FromHandle(hwnd);
  if (!p || !w) return false;
  for (Window* a = w->IsChild() ? w->parent : nullptr; a; a = a->IsChild() ? a->parent : nullptr) {
    if (a == p) return true;
  }
  return false;
}

// The desktop has no window of its own here. Null also stands for the screen in MapWindowPoints,
// so the answer can be passed there.
HWND GetDesktopWindow() { return nullptr; }

// Searches direct children only; if several share an id, the topmost wins.
HWND GetDlgItem(HWND parent, uintptr_t id) {
  Window* p = FromHandle(parent);
  if (!p) return nullptr;
  for (Window* c : p->children) {
    if (c->ctrlId == id) return H(c);
  }
  return nullptr;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = FromHandle(hwnd);
  if (!w || !pt) return false;
  POINT o = ClientOriginOnScreen(w);
  pt->x += o.x;
  pt->y += o.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = FromHandle(hwnd);
  if (!w || !pt) return false;
  POINT o = ClientOriginOnScreen(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return true;
}

// Null stands for screen coordinates on either side. With client origins at 100, 80 and 30, 50
// each point moves by 70, 30, and the answer packs 70 into the low word and 30 into the high one.
// An answer of 0 means a bad handle, with the points untouched, or simply no shift.
int32_t MapWindowPoints(HWND from, HWND to, POINT* pts, size_t count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* f = FromHandle(from);
    if (!f) return 0;
    a = ClientOriginOnScreen(f);
  }
  if (to) {
    Window* t = FromHandle(to);
    if (!t) return 0;
    b = ClientOriginOnScreen(t);
  }
  int32_t dx = a.x - b.x, dy = a.y - b.y;
  for (size_t i = 0; i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return static_cast<int32_t>(MakeLParam(dx, dy));
}

}  // namespace plat

namespace plat::ui {

// Whether a point in window coordinates lies in the window's region.
static bool InRegion(const Window* w, POINT p) {
  if (w->region.empty()) return true;
  for (const RECT& r : w->region) {
    if (r.Contains(p)) return true;
  }
  return false;
}

// Goes down from the window to the innermost child at the point, taking children from the top. A
// point on the frame belongs to the window itself. Hidden children and those with
// WS_EX_TRANSPARENT let the point through to what lies below them.
static Window* DeepestAt(Window* w, POINT screen) {
  POINT co = ClientOriginOnScreen(w);
  RECT client = ClientRectInWindow(w);
  POINT wo = WindowOriginOnScreen(w);
  // Relative to the window's origin, as `client` is. The children's rects below are relative to
  // the client origin instead, hence the second conversion.
  POINT inClient{screen.x - wo.x, screen.y - wo.y};
  if (!client.Contains(inClient)) return w;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE) || (c->exStyle & WS_EX_TRANSPARENT)) continue;
    POINT p{screen.x - co.x, screen.y - co.y};
    if (!c->rect.Contains(p)) continue;
    if (!InRegion(c, POINT{p.x - c->rect.left, p.y - c->rect.top})) continue;
    // A disabled child still covers its siblings: the point goes to the parent, not to a window
    // underneath.
    if (c->style & WS_DISABLED) return w;
    return DeepestAt(c, screen);
  }
  return w;
}

// The first match in z-order wins. Minimised windows are skipped because they keep WS_VISIBLE and
// their rect. Disabled windows are still found here.
Window* TopLevelAt(POINT screen) {
  for (Window* t : G().topLevels) {
    if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE) || (t->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!t->rect.Contains(screen)) continue;
    if (!InRegion(t, POINT{screen.x - t->rect.left, screen.y - t->rect.top})) continue;
    return t;
  }
  return nullptr;
}

}  // namespace plat::ui

namespace plat {

HWND WindowFromPoint(POINT screen) {
  Window* t = ui::TopLevelAt(screen);
  return t ? H(ui::DeepestAt(t, screen)) : nullptr;
}

// Looks one level down only. Unlike DeepestAt it passes over disabled children, so a sibling
// beneath one can be found, and it ignores regions. A point outside the client area gives null,
// one on no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Window* p = FromHandle(parent);
  if (!p) return nullptr;
  RECT c;
  GetClientRect(parent, &c);
  if (!c.Contains(client)) return nullptr;
  for (Window* ch : p->children) {
    if (!(ch->style & WS_VISIBLE) || (ch->style & WS_DISABLED)) continue;
    if (ch->rect.Contains(client)) return H(ch);
  }
  return parent;
}

}  // namespace plat
