// Message queues: one per thread, created on first use. Posted messages and
// input share one FIFO; messages sent from other threads wait in `incoming`
// until the owner thread retrieves messages. The queue's eventfd is readable
// whenever either holds something, so a poll() on it covers the queue.
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

static thread_local Queue* t_queue = nullptr;

static void DestroyThreadQueue(Queue* q) {
  if (!q) return;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    G().queues.erase(q->threadId);
  }
  delete q;
}

// A thread that ends takes its windows with it, so that no window is left
// pointing at a queue that is gone.
struct QueueHolder {
  ~QueueHolder() {
    if (!t_queue) return;
    for (;;) {
      Window* mine = nullptr;
      {
        std::lock_guard<std::recursive_mutex> g(G().lock);
        for (Window* t : G().topLevels) {
          if (t->queue == t_queue && !t->dead) { mine = t; break; }
        }
      }
      if (!mine || !DestroyWindow(mine->Handle())) break;
    }
    DestroyThreadQueue(t_queue);
    t_queue = nullptr;
  }
};
static thread_local QueueHolder t_holder;

Queue::Queue() { eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
Queue::~Queue() {
  if (eventFd >= 0) close(eventFd);
}
void Queue::Signal() {
  if (signalled) return;
  signalled = true;
  uint64_t one = 1;
  ssize_t n = write(eventFd, &one, sizeof one);
  (void)n;
}
void Queue::Drain() {
  if (!signalled) return;
  signalled = false;
  uint64_t v;
  ssize_t n = read(eventFd, &v, sizeof v);
  (void)n;
}

void Wake(Queue* q) {
  std::lock_guard<std::mutex> g(q->lock);
  q->Signal();
}

static uint32_t ThreadIdOfCaller() {
  static std::atomic<uint32_t> next{1};
  static thread_local uint32_t id = next++;
  return id;
}

Queue* CurrentQueue() {
  if (!t_queue) {
    (void)&t_holder;
    t_queue = new Queue();
    t_queue->threadId = ThreadIdOfCaller();
    std::lock_guard<std::recursive_mutex> g(G().lock);
    G().queues[t_queue->threadId] = t_queue;
  }
  return t_queue;
}

uint32_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + G().clockOffset;
}

// Calls the window's procedure, keeping the window's memory alive across it.
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w || !w->proc) return 0;
  ++w->busy;
  LRESULT r = w->proc(w->Handle(), msg, wParam, lParam);
  --w->busy;
  if (w->dead && w->busy == 0) FreeDeadWindows();
  return r;
}

void PostTo(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t character) {
  if (!w || w->dead) return;
  Queue* q = w->queue;
  MSG m;
  m.hwnd = w->Handle();
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = G().cursorPos;
  m.character = character;
  m.keys = KeyFlagsForMouse();
  std::lock_guard<std::mutex> g(q->lock);
  q->posted.push_back(m);
  q->Signal();
}

// Mouse input waits in the queue addressed as the pointer was routed when it
// came. A window of this thread that has taken the capture since gets it when
// it is retrieved, as input to its client area (a frame's hit code is
// dropped): a press loop that takes the capture on the press then sees the
// moves and the release the user made before the loop began, wherever the
// pointer was, instead of waiting for a release that went to the frame.
static void AddressToCapture(Queue* q, MSG& m) {
  Window* c = G().capture;
  if (!c || c->dead || c->queue != q) return;
  UINT client = 0;
  switch (m.message) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONUP:
      if (m.hwnd == c->Handle()) return;
      client = m.message;
      break;
    case WM_NCMOUSEMOVE: client = WM_MOUSEMOVE; break;
    case WM_NCLBUTTONDOWN: client = WM_LBUTTONDOWN; break;
    case WM_NCLBUTTONUP: client = WM_LBUTTONUP; break;
    case WM_NCLBUTTONDBLCLK: client = WM_LBUTTONDBLCLK; break;
    case WM_NCRBUTTONDOWN: client = WM_RBUTTONDOWN; break;
    case WM_NCRBUTTONUP: client = WM_RBUTTONUP; break;
    default: return;
  }
  // A window without double clicks hears a second press as a press.
  if (!(c->cls->style & CS_DBLCLKS)) {
    if (client == WM_LBUTTONDBLCLK) client = WM_LBUTTONDOWN;
    if (client == WM_RBUTTONDBLCLK) client = WM_RBUTTONDOWN;
  }
  POINT o = ClientOriginOnScreen(c);
  m.hwnd = c->Handle();
  m.message = client;
  m.wParam = m.keys;
  m.lParam = MakeLParam(m.pt.x - o.x, m.pt.y - o.y);
}

// Serves messages that other threads sent to this thread.
static void ServeIncoming(Queue* q) {
  for (;;) {
    SentMessage* s = nullptr;
    {
      std::lock_guard<std::mutex> g(q->lock);
      if (q->incoming.empty()) return;
      s = q->incoming.front();
      q->incoming.pop_front();
    }
    Window* w = FromHandle(s->hwnd);
    LRESULT r = w ? Send(w, s->msg, s->wParam, s->lParam) : 0;
    // The sender polls its own queue; mark the answer under the table's lock
    // (which the sender holds while it looks) and wake every queue's waiter.
    std::lock_guard<std::recursive_mutex> g(G().lock);
    s->result = r;
    s->done = true;
    for (auto& entry : G().queues) {
      std::lock_guard<std::mutex> qg(entry.second->lock);
      entry.second->Signal();
    }
  }
}

static bool MatchesFilter(const MSG& m, HWND hwnd, UINT min, UINT max) {
  if (min || max) {
    if (m.message < min || m.message > max) return false;
  }
  if (hwnd) {
    if (m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  }
  return true;
}

// Updates the thread's key state from an input message being retrieved.
static void TrackKeyState(Queue* q, const MSG& m) {
  auto set = [&](uint32_t vk, bool down) {
    uint8_t& s = q->keyState[vk & 0xFF];
    if (down) {
      if (!(s & 0x80)) s ^= 0x01;
      s |= 0x80;
    } else {
      s &= static_cast<uint8_t>(~0x80);
    }
  };
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set(static_cast<uint32_t>(m.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set(static_cast<uint32_t>(m.wParam), false); break;
    default: break;
  }
  if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP) {
    set(VK_LBUTTON, (m.wParam & MK_LBUTTON) != 0);
    set(VK_RBUTTON, (m.wParam & MK_RBUTTON) != 0);
    set(VK_MBUTTON, (m.wParam & MK_MBUTTON) != 0);
  }
}

// Pointer messages carry where the pointer was when the input came; the
// queue's pointer follows them as they are taken, as its key state does.
static void TrackPointer(Queue* q, const MSG& m) {
  const bool pointer = (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL) ||
                       (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONUP) ||
                       m.message == WM_MOUSEHOVER || m.message == WM_MOUSELEAVE;
  if (!pointer) return;
  q->pointerPos = m.pt;
  q->pointerKnown = true;
}

static Window* FindPaintable(Window* w, uint32_t thread) {
  if (!(w->style & WS_VISIBLE) || w->dead) return nullptr;
  if (w->threadId == thread && (!w->update.Empty() || w->ncDirty)) return w;
  for (Window* c : w->children) {
    if (Window* p = FindPaintable(c, thread)) return p;
  }
  return nullptr;
}

static bool TakePaint(Queue* q, MSG* msg, HWND filter) {
  std::vector<Window*> tops = G().topLevels;
  for (Window* t : tops) {
    Window* w = FindPaintable(t, q->threadId);
    if (!w) continue;
    if (filter && w->Handle() != filter && !IsChild(filter, w->Handle())) continue;
    *msg = MSG{};
    msg->hwnd = w->Handle();
    msg->message = WM_PAINT;
    msg->time = Now();
    msg->pt = G().cursorPos;
    return true;
  }
  return false;
}

static bool TakeTimer(Queue* q, MSG* msg, HWND filter, bool remove) {
  uint32_t now = Now();
  for (Timer& t : q->timers) {
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    if (filter && t.hwnd != filter && !IsChild(filter, t.hwnd)) continue;
    *msg = MSG{};
    msg->hwnd = t.hwnd;
    msg->message = WM_TIMER;
    msg->wParam = t.id;
    msg->lParam = reinterpret_cast<LPARAM>(t.proc);
    msg->time = now;
    msg->pt = G().cursorPos;
    if (remove) t.due = now + std::max<uint32_t>(t.interval, 1);
    return true;
  }
  return false;
}

static uint32_t NextTimerDelay(Queue* q) {
  uint32_t now = Now();
  uint32_t best = Infinite;
  for (const Timer& t : q->timers) {
    int32_t d = static_cast<int32_t>(t.due - now);
    uint32_t wait = d < 0 ? 0 : static_cast<uint32_t>(d);
    best = std::min(best, wait);
  }
  CheckHover(now, &best);
  return best;
}

static bool PeekOnce(Queue* q, MSG* msg, HWND hwnd, UINT min, UINT max, uint32_t flags) {
  ServeIncoming(q);
  if (DisplayBackend* d = G().display.get()) d->Pump();
  FreeDeadWindows();
  uint32_t ignored = Infinite;
  CheckHover(Now(), &ignored);  // a due hover notification joins the posted messages
  bool remove = (flags & PM_REMOVE) != 0;
  // The queue's lock is never held while the window table is consulted
  // (posters take the table's lock first), so a window filter works on a
  // copy. Only this thread removes messages, so positions stay valid.
  bool found = false;
  // Keyboard input is addressed now; with no window to take it, it is dropped.
  auto address = [&](MSG& m) {
    if (m.hwnd != KeyboardTarget) {
      AddressToCapture(q, m);
      return true;
    }
    m.hwnd = ResolveKeyboardTarget();
    // With no focus the active window gets keys as system keys.
    if (m.hwnd && !GetFocus()) {
      if (m.message == WM_KEYDOWN) m.message = WM_SYSKEYDOWN;
      if (m.message == WM_KEYUP) m.message = WM_SYSKEYUP;
    }
    return m.hwnd != nullptr;
  };
  if (!hwnd) {
    std::lock_guard<std::mutex> g(q->lock);
    for (auto it = q->posted.begin(); it != q->posted.end();) {
      MSG cand = *it;
      if (!address(cand)) {
        // A dropped key still counts: its release must not leave it held.
        if (remove) TrackKeyState(q, cand);
        it = remove ? q->posted.erase(it) : it + 1;
        continue;
      }
      if (!MatchesFilter(cand, nullptr, min, max)) {
        ++it;
        continue;
      }
      *msg = cand;
      if (remove) q->posted.erase(it);
      found = true;
      break;
    }
  } else {
    std::deque<MSG> copy;
    {
      std::lock_guard<std::mutex> g(q->lock);
      copy = q->posted;
    }
    for (MSG& m : copy) {
      if (!address(m)) m.hwnd = nullptr;  // matches no window filter
    }
    for (size_t i = 0; i < copy.size(); ++i) {
      if (!MatchesFilter(copy[i], hwnd, min, max)) continue;
      *msg = copy[i];
      if (remove) {
        std::lock_guard<std::mutex> g(q->lock);
        q->posted.erase(q->posted.begin() + static_cast<ptrdiff_t>(i));
      }
      found = true;
      break;
    }
  }
  if (found) {
    q->lastTime = msg->time;
    q->lastPos = msg->pt;
    if (remove) {
      TrackKeyState(q, *msg);
      TrackPointer(q, *msg);
    }
    return true;
  }
  {
    std::lock_guard<std::mutex> g(q->lock);
    if (q->quit && !hwnd && ((min == 0 && max == 0) || (WM_QUIT >= min && WM_QUIT <= max))) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(q->quitCode);
      if (remove) q->quit = false;
      return true;
    }
  }
  if ((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max)) {
    if (TakePaint(q, msg, hwnd)) return true;
  }
  if ((min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max)) {
    if (TakeTimer(q, msg, hwnd, remove)) return true;
  }
  return false;
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  Queue* me = CurrentQueue();
  if (w->queue == me) return Send(w, msg, wParam, lParam);
  // Another thread's window: hand the message over and serve our own
  // incoming messages while waiting, so that two threads sending to each
  // other do not deadlock.
  SentMessage s{hwnd, msg, wParam, lParam};
  Queue* target = w->queue;
  {
    std::lock_guard<std::mutex> g(target->lock);
    target->incoming.push_back(&s);
    target->Signal();
  }
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(G().lock);
      if (s.done) return s.result;
      if (!FromHandle(hwnd)) {
        // The window died before answering; withdraw the message.
        std::lock_guard<std::mutex> tg(target->lock);
        auto it = std::find(target->incoming.begin(), target->incoming.end(), &s);
        if (it != target->incoming.end()) {
          target->incoming.erase(it);
          return 0;
        }
      }
    }
    ServeIncoming(me);
    pollfd p{me->eventFd, POLLIN, 0};
    poll(&p, 1, 20);
    std::lock_guard<std::mutex> g(me->lock);
    if (!me->HasWork()) me->Drain();
  }
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(CurrentQueue()->threadId, msg, wParam, lParam);
  Window* w = FromHandle(hwnd);
  if (!w) return false;
  PostTo(w, msg, wParam, lParam);
  return true;
}

bool HandOnPress(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FromHandle(hwnd);
  Queue* q = CurrentQueue();
  if (!w || w->queue != q) return false;
  POINT o = ClientOriginOnScreen(w);
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = q->lastTime;
  m.pt = POINT{o.x + GetXParam(lParam), o.y + GetYParam(lParam)};
  m.keys = static_cast<uint32_t>(wParam);
  std::lock_guard<std::mutex> g(q->lock);
  q->posted.push_front(m);
  q->Signal();
  return true;
}

bool PostThreadMessage(uint32_t threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  Queue* q = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    auto it = G().queues.find(threadId);
    if (it == G().queues.end()) return false;
    q = it->second;
  }
  MSG m;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = G().cursorPos;
  std::lock_guard<std::mutex> qg(q->lock);
  q->posted.push_back(m);
  q->Signal();
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  Queue* q = CurrentQueue();
  std::lock_guard<std::mutex> g(q->lock);
  q->quit = true;
  q->quitCode = exitCode;
  q->Signal();
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, uint32_t flags) {
  Queue* q = CurrentQueue();
  bool got = PeekOnce(q, msg, hwnd, min, max, flags);
  // The descriptor stays readable while messages remain, so that a poll on
  // it does not sleep over them; an empty queue resets it.
  std::lock_guard<std::mutex> g(q->lock);
  if (!q->HasWork()) q->Drain();
  return got;
}

bool WaitMessage() {
  size_t index = 0;
  return MsgWaitForMultiple(nullptr, 0, Infinite, &index) == WaitSignalled;
}

bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  for (;;) {
    if (PeekMessage(msg, hwnd, min, max, PM_REMOVE)) return msg->message != WM_QUIT;
    WaitMessage();
  }
}

int GetQueueFd() { return CurrentQueue()->eventFd; }

int GetDisplayFd() { return G().display ? G().display->Fd() : -1; }

WaitResult MsgWaitForMultiple(const WaitItem* items, size_t count, uint32_t ms, size_t* index) {
  Queue* q = CurrentQueue();
  uint32_t start = Now();
  for (;;) {
    // Window input that is already there, or a due timer, answers at once.
    MSG probe;
    if (PeekOnce(q, &probe, nullptr, 0, 0, PM_NOREMOVE)) {
      *index = count;
      return WaitSignalled;
    }
    uint32_t elapsed = Now() - start;
    uint32_t left = ms == Infinite ? Infinite : (elapsed >= ms ? 0 : ms - elapsed);
    uint32_t timerDelay = NextTimerDelay(q);
    uint32_t wait = std::min(left, timerDelay);
    std::vector<pollfd> fds;
    fds.reserve(count + 2);
    for (size_t i = 0; i < count; ++i) fds.push_back(pollfd{items[i].event ? items[i].event->Fd() : items[i].fd, POLLIN, 0});
    fds.push_back(pollfd{q->eventFd, POLLIN, 0});
    int displayFd = G().display ? G().display->Fd() : -1;
    if (displayFd >= 0) fds.push_back(pollfd{displayFd, POLLIN, 0});
    int r = poll(fds.data(), fds.size(), wait == Infinite ? -1 : static_cast<int>(wait));
    if (r < 0) {
      if (errno == EINTR) continue;
      return WaitAbandoned;
    }
    for (size_t i = 0; i < count; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      if (items[i].event && !items[i].event->TryConsume()) continue;
      *index = i;
      return WaitSignalled;
    }
    if (r > 0 && ((fds[count].revents & POLLIN) || (displayFd >= 0 && (fds[count + 1].revents & POLLIN)))) {
      if (PeekOnce(q, &probe, nullptr, 0, 0, PM_NOREMOVE)) {
        *index = count;
        return WaitSignalled;
      }
      // Woken for nothing (a paint or timer that is gone): reset and wait on.
      std::lock_guard<std::mutex> g(q->lock);
      if (!q->HasWork()) q->Drain();
      continue;
    }
    if (r == 0 && wait == left && left != Infinite) return WaitTimeout;
  }
}

bool TranslateMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  if (msg.character == 0) return false;
  Window* w = FromHandle(msg.hwnd);
  if (!w) return false;
  UINT charMsg = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  uint32_t c = msg.character;
  Queue* q = w->queue;
  auto push = [&](uint32_t unit) {
    MSG m = msg;
    m.message = charMsg;
    m.wParam = unit;
    m.character = 0;
    std::lock_guard<std::mutex> g(q->lock);
    q->posted.push_front(m);  // the character comes before later input
  };
  // Code points above the 16-bit range go as a surrogate pair (pushed in
  // reverse since each goes to the front).
  if (c >= 0x10000) {
    uint32_t v = c - 0x10000;
    push(0xDC00 + (v & 0x3FF));
    push(0xD800 + (v >> 10));
  } else {
    push(c);
  }
  Wake(q);
  return true;
}

LRESULT DispatchMessage(const MSG& msg) {
  if (msg.message == WM_TIMER && msg.lParam) {
    // Only the callback of a live timer is called: a WM_TIMER posted with a
    // made-up lParam must not jump to an arbitrary address.
    Queue* q = CurrentQueue();
    for (const Timer& t : q->timers) {
      if (t.hwnd == msg.hwnd && t.id == msg.wParam && reinterpret_cast<LPARAM>(t.proc) == msg.lParam) {
        t.proc(msg.hwnd, WM_TIMER, static_cast<uintptr_t>(msg.wParam), msg.time);
        return 0;
      }
    }
    if (!msg.hwnd) return 0;
  }
  Window* w = FromHandle(msg.hwnd);
  if (!w) return 0;
  if (msg.message == WM_PAINT) {
    LRESULT r = Send(w, WM_PAINT, 0, 0);
    // A procedure that did not paint leaves its update region; validate it
    // so that WM_PAINT does not come back for ever.
    if (Window* still = FromHandle(msg.hwnd)) {
      if (!still->update.Empty() || still->ncDirty) {
        PAINTSTRUCT ps;
        BeginPaint(msg.hwnd, &ps);
        EndPaint(msg.hwnd, ps);
      }
    }
    return r;
  }
  return Send(w, msg.message, msg.wParam, msg.lParam);
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t ms, TIMERPROC proc) {
  Queue* q = CurrentQueue();
  if (hwnd && !FromHandle(hwnd)) return 0;
  if (!hwnd) {
    static uintptr_t nextThreadTimer = 0x7F00;
    id = ++nextThreadTimer;
  }
  uint32_t now = Now();
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = ms;
      t.due = now + ms;
      t.proc = proc;
      return hwnd ? 1 : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, ms, now + ms, proc});
  Wake(q);
  return hwnd ? 1 : id;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
  Queue* q = CurrentQueue();
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return false;
  q->timers.erase(it);
  // Drop a WM_TIMER already queued for it.
  return true;
}

uint32_t GetMessageTime() { return CurrentQueue()->lastTime; }
POINT GetMessagePos() { return CurrentQueue()->lastPos; }

POINT GetMessagePointerPos() {
  Queue* q = CurrentQueue();
  return q->pointerKnown ? q->pointerPos : G().cursorPos;
}

}  // namespace plat

namespace plat {
uint32_t GetInputClock() { return ui::Now(); }

void KeepDisplayAlive(uint32_t work) {
  static thread_local uint32_t done = 0, lastRead = 0;
  done += work;
  if (!ui::t_queue || done < 256)
    return;
  done = 0;
  const uint32_t now = ui::Now();
  if (uint32_t(now - lastRead) < 50)
    return;
  lastRead = now;
  // The display is read only by the thread whose windows it shows.
  ui::GlobalState& g = ui::G();
  bool mine = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g.lock);
    mine = g.display && !g.topLevels.empty() && g.topLevels.front()->queue == ui::t_queue;
  }
  if (mine)
    g.display->Pump();
}
}  // namespace plat
