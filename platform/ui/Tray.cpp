// The notification area's entries, kept here for every display; the display
// shows them (X11) or not (headless).
//
// Invariant: at most one entry per (window, id), each with a key of its own;
// entries are changed on the thread that owns the windows, the lock only
// guards readers on other threads (tests).
#include "platform/ui/Tray.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Tray.h"

namespace plat::ui {

namespace {

// Keeps one process-wide list of entries and carries changes out to the display and clicks back to
// the windows. ShellNotifyIcon edits the list under the lock, then hands the display a copy once
// the lock is released. A click returns with the entry's key, which TrayIconInput turns into a
// message posted to the owner. The headless functions read the same list and send their clicks
// down the same path.
struct TrayState {
  std::mutex lock;
  std::vector<TrayIcon> icons;
  uint64_t nextKey = 1;
};

// Allocated once and not deleted, so code that runs during exit can still use it.
TrayState& Tray() {
  static TrayState* state = new TrayState();
  return *state;
}

// The caller holds t.lock, and the iterator lasts only until the list next changes.
std::vector<TrayIcon>::iterator FindIcon(TrayState& t, HWND window, uintptr_t id) {
  return std::find_if(t.icons.begin(), t.icons.end(),
                      [&](const TrayIcon& i) { return i.window == window && i.id == id; });
}

}  // namespace

// A key that is no longer listed leaves window null, so a late click is dropped.
void TrayIconInput(uint64_t key, UINT mouseMessage) {
  HWND window = nullptr;
  UINT callback = 0;
  uintptr_t id = 0;
  {
    TrayState& t = Tray();
    std::lock_guard<std::mutex> g(t.lock);
    for (const TrayIcon& i : t.icons) {
      if (i.key == key) {
        window = i.window;
        callback = i.callbackMessage;
        id = i.id;
      }
    }
  }
  // The null check matters: PostMessage without a window would post to the calling thread's own
  // queue. An entry that was given no callback message stays silent.
  if (window && callback)
    PostMessage(window, callback, static_cast<WPARAM>(id), static_cast<LPARAM>(mouseMessage));
}

void TrayOwnerDestroyed(HWND window) {
  std::vector<TrayIcon> gone;
  {
    TrayState& t = Tray();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.icons.begin(); it != t.icons.end();) {
      if (it->window == window) {
        gone.push_back(*it);
        it = t.icons.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Works on copies after the lock is released; a window without entries never reaches the display
  // here.
  for (const TrayIcon& i : gone)
    Display()->TrayIconDeleted(i);
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool ShellNotifyIcon(uint32_t operation, const NotifyIconData& data) {
  if (!FromHandle(data.window))
    return false;
  // Checked before the list is touched, so a refused call changes nothing. A tip of exactly
  // NotifyTipMax units passes.
  if ((data.flags & NIF_TIP) && data.tip.size() > NotifyTipMax)
    return false;
  EnsureDisplay();
  TrayState& t = Tray();
  TrayIcon changed;
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = FindIcon(t, data.window, data.id);
    switch (operation) {
      case NIM_ADD:
        if (it != t.icons.end())
          return false;
        // Keys are not reused: an entry added as 1, deleted and added again gets 2, and a click
        // still carrying 1 finds nothing.
        t.icons.push_back(TrayIcon{t.nextKey++, data.window, data.id, 0, nullptr, u""});
        // push_back may move the storage, so the iterator is taken afresh.
        it = t.icons.end() - 1;
        break;
      case NIM_MODIFY:
        if (it == t.icons.end())
          return false;
        break;
      case NIM_DELETE:
        if (it == t.icons.end())
          return false;
        changed = *it;
        t.icons.erase(it);
        // end() makes the field update below skip a deleted entry.
        it = t.icons.end();
        break;
      default:
        return false;
    }
    // Shared by add and modify; a field whose flag is not set keeps its value.
    if (it != t.icons.end()) {
      if (data.flags & NIF_MESSAGE)
        it->callbackMessage = data.callbackMessage;
      if (data.flags & NIF_ICON)
        it->icon = data.icon;
      if (data.flags & NIF_TIP)
        it->tip = data.tip;
      changed = *it;
    }
  }
  if (operation == NIM_DELETE)
    Display()->TrayIconDeleted(changed);
  else
    Display()->TrayIconChanged(changed);
  return true;
}

namespace headless {

std::vector<TrayEntry> TrayEntries() {
  TrayState& t = Tray();
  std::lock_guard<std::mutex> g(t.lock);
  std::vector<TrayEntry> out;
  for (const TrayIcon& i : t.icons)
    out.push_back(TrayEntry{i.window, i.id, i.callbackMessage, i.icon != nullptr, i.tip});
  return out;
}

// The index counts in the order of TrayEntries and shifts when an earlier entry is deleted. True
// means the entry existed, even if it has no callback message.
bool ClickTrayEntry(size_t index, UINT mouseMessage) {
  uint64_t key = 0;
  {
    TrayState& t = Tray();
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= t.icons.size())
      return false;
    key = t.icons[index].key;
  }
  // Called outside the block above because it takes the same non-recursive lock.
  TrayIconInput(key, mouseMessage);
  return true;
}

}  // namespace headless

}  // namespace plat
