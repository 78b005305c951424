// Message boxes: through the window system's presenter when a display is open,
// else answered without showing anything.
//
// The test hook wins over everything, so tests can answer boxes whatever the
// display. Headless runs (MORVANE_DISPLAY=headless) never present a box, since
// no one could answer it; the box's text then goes to stderr so it is not lost.
// With MORVANE_LOG_MESSAGE_BOXES set, a presented box is also written to
// stderr ("message box: caption: text"), so that a script driving the program
// can tell what a box it did not expect says.
#include "platform/kernel/Kernel.h"

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

struct Handlers {
  std::mutex lock;
  MessageBoxPresenter presenter = nullptr;
  MessageBoxHook hook = nullptr;
  void* hookContext = nullptr;
};

Handlers& handlers() {
  static Handlers h;
  return h;
}

bool Headless() {
  const char* display = getenv("MORVANE_DISPLAY");
  return display && strcmp(display, "headless") == 0;
}

// The first button of the set, which is the default one.
int DefaultAnswer(uint32_t flags) {
  switch (flags & 0xF) {
  case MbAbortRetryIgnore:
    return IdAbort;
  case MbYesNoCancel:
  case MbYesNo:
    return IdYes;
  case MbRetryCancel:
    return IdRetry;
  default:
    return IdOk;
  }
}

}  // namespace

std::atomic<bool> g_serviceMode{false};

void SetServiceNotificationMode(bool on) { g_serviceMode = on; }

int ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t flags) {
  if (!text)
    text = "";
  if (!caption)
    caption = "";
  MessageBoxPresenter presenter;
  MessageBoxHook hook;
  void* context;
  {
    Handlers& h = handlers();
    std::lock_guard<std::mutex> guard(h.lock);
    presenter = h.presenter;
    hook = h.hook;
    context = h.hookContext;
  }
  if (hook)
    return hook(text, caption, flags, context);
  if (presenter && !Headless() && !g_serviceMode) {
    if (getenv("MORVANE_LOG_MESSAGE_BOXES")) {
      fprintf(stderr, "message box: %s: %s\n", caption, text);
      fflush(stderr);
    }
    if (int answer = presenter(owner, text, caption, flags))
      return answer;
  }
  fprintf(stderr, "%s: %s\n", caption, text);
  fflush(stderr);
  return DefaultAnswer(flags);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  Handlers& h = handlers();
  std::lock_guard<std::mutex> guard(h.lock);
  h.presenter = presenter;
}

void SetMessageBoxHook(MessageBoxHook hook, void* context) {
  Handlers& h = handlers();
  std::lock_guard<std::mutex> guard(h.lock);
  h.hook = hook;
  h.hookContext = hook ? context : nullptr;
}

}  // namespace plat
