// Choosing, opening and closing the display; the loss of its connection;
// pictures of the screen.
#include "platform/ui/Display.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/SharedLibrary.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

namespace {

// The end of every message loop, and the loss of the display's connection
// (set once by the thread that pumps the display); read by any thread.
struct EndingState {
  std::mutex lock;
  bool ending = false;         // guarded by lock
  int32_t endCode = 0;         // guarded by lock
  bool lost = false;           // guarded by lock
  std::string reason;          // guarded by lock
  DisplayLostHandler handler = nullptr;  // guarded by lock
};

EndingState& Ending() {
  static EndingState state;
  return state;
}

}  // namespace

void DisplayConnectionLost(const std::string& reason) {
  DisplayLostHandler handler = nullptr;
  {
    EndingState& l = Ending();
    std::lock_guard<std::mutex> g(l.lock);
    if (l.lost) return;
    l.lost = true;
    l.reason = reason;
    handler = l.handler;
  }
  std::fprintf(stderr, "morvane: %s\n", reason.c_str());
  EndAllMessageLoops(1);
  if (handler) handler(reason.c_str());
}

static bool OpenKind(DisplayKind kind, std::string* error) {
  if (G().display) return true;
  {
    // A display opened anew has its connection: what the loss of the last
    // one ended is lifted (a stop request stays).
    EndingState& l = Ending();
    std::lock_guard<std::mutex> g(l.lock);
    if (l.lost) l.ending = false;
    l.lost = false;
    l.reason.clear();
  }
  std::unique_ptr<DisplayBackend> d;
  if (kind == DisplayKind::X11) {
    // The X11 libraries are loaded with the first display that needs them.
    for (plat::SharedLibrary library : {plat::SharedLibrary::X11, plat::SharedLibrary::Xext}) {
      std::string missing;
      if (!plat::LoadSharedLibrary(library, &missing)) {
        if (error) *error = "cannot open the X display: " + missing;
        return false;
      }
    }
    d = MakeX11Display(error);
  }
  else d = MakeHeadlessDisplay();
  if (!d) return false;
  G().display = std::move(d);
  G().appActive = false;
  return true;
}

static DisplayKind KindFromEnvironment() {
  const char* pick = std::getenv("MORVANE_DISPLAY");
  if (pick && std::strcmp(pick, "headless") == 0) return DisplayKind::Headless;
  if (pick && std::strcmp(pick, "x11") == 0) return DisplayKind::X11;
  const char* x = std::getenv("DISPLAY");
  return (x && *x) ? DisplayKind::X11 : DisplayKind::Headless;
}

void EnsureDisplay() {
  if (G().display) return;
  std::string error;
  if (!OpenKind(KindFromEnvironment(), &error)) {
    // The display asked for (MORVANE_DISPLAY=x11, or DISPLAY) cannot be
    // opened: the program says so and ends with exit code 1, as when the
    // display is lost, rather than carry on unseen and end as if it had
    // worked. The windows meanwhile live in memory, so the calls under way
    // still find a display.
    OpenKind(DisplayKind::Headless, nullptr);
    DisplayConnectionLost(error);
  }
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool OpenDisplay(std::string* error) { return OpenKind(KindFromEnvironment(), error); }
DisplayKind ChosenDisplayKind() { return KindFromEnvironment(); }
bool OpenDisplayOfKind(DisplayKind kind, std::string* error) { return OpenKind(kind, error); }

void CloseDisplay() {
  if (!G().display) return;
  for (;;) {
    std::vector<Window*> tops = G().topLevels;
    if (tops.empty()) break;
    if (!DestroyWindow(H(tops.back()))) {
      // A window of another thread: it can only go with its thread; forget it.
      G().topLevels.pop_back();
    }
  }
  G().display.reset();
  G().focus = G().active = G().capture = nullptr;
  G().mouseWindow = G().lastClickWindow = G().pressWindow = nullptr;
  G().lastClickValid = false;
  G().appActive = false;
  for (uint8_t& k : G().asyncKeys) k = 0;
  FreeDeadWindows();
}

void EndAllMessageLoops(int32_t exitCode) {
  {
    EndingState& l = Ending();
    std::lock_guard<std::mutex> g(l.lock);
    l.ending = true;
    l.endCode = exitCode;
  }
  std::lock_guard<std::recursive_mutex> g(G().lock);
  for (auto& [id, q] : G().queues) {
    std::lock_guard<std::mutex> qg(q->lock);
    q->quit = true;
    q->quitCode = exitCode;
    q->Signal();
  }
}

void SetDisplayLostHandler(DisplayLostHandler handler) {
  std::string reason;
  {
    EndingState& l = Ending();
    std::lock_guard<std::mutex> g(l.lock);
    l.handler = handler;
    if (!l.lost || !handler) return;
    reason = l.reason;
  }
  handler(reason.c_str());
}

bool AreMessageLoopsEnding(int32_t* exitCode) {
  EndingState& l = Ending();
  std::lock_guard<std::mutex> g(l.lock);
  if (exitCode) *exitCode = l.endCode;
  return l.ending;
}

void FlushDisplay() {
  if (G().display) G().display->Sync();
}

bool IsDisplayOpen() { return G().display != nullptr; }

DisplayKind GetDisplayKind() {
  EnsureDisplay();
  return G().display->Kind();
}

bool CaptureScreenPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  EnsureDisplay();
  SIZE s = G().display->ScreenSize();
  const int32_t w = s.cx, h = s.cy;
  if (w <= 0 || h <= 0) return false;
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), PixelFromColor(Rgb(58, 110, 165)));
  std::vector<uint32_t> one;
  for (auto it = G().topLevels.rbegin(); it != G().topLevels.rend(); ++it) {
    Window* t = *it;
    if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE)) continue;
    int32_t tw = t->rect.Width(), th = t->rect.Height();
    one.assign(static_cast<size_t>(std::max(1, tw)) * static_cast<size_t>(std::max(1, th)), 0);
    CaptureWindowPixels(H(t), one.data(), tw, th);
    for (int32_t y = 0; y < th; ++y) {
      int32_t sy = t->rect.top + y;
      if (sy < 0 || sy >= h) continue;
      for (int32_t x = 0; x < tw; ++x) {
        int32_t sx = t->rect.left + x;
        if (sx < 0 || sx >= w) continue;
        bool inside = t->region.empty();
        for (const RECT& r : t->region) inside |= r.Contains(POINT{x, y});
        if (inside) (*pixels)[static_cast<size_t>(sy) * w + sx] = one[static_cast<size_t>(y) * tw + x] | 0xFF000000u;
      }
    }
  }
  *width = w;
  *height = h;
  return true;
}

bool WriteScreenPng(const char* path, HWND hwnd) {
  EnsureDisplay();
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  if (hwnd) {
    Window* win = FromHandle(hwnd);
    if (!win || win->IsChild()) return false;
    w = win->rect.Width();
    h = win->rect.Height();
    pixels.resize(static_cast<size_t>(std::max(1, w)) * static_cast<size_t>(std::max(1, h)));
    if (!CaptureWindowPixels(hwnd, pixels.data(), w, h)) return false;
  } else if (!CaptureScreenPixels(&pixels, &w, &h)) {
    return false;
  }
  if (w <= 0 || h <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, w, h, w * 4);
  bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plat
