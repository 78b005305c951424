// The process's clipboard store and its hand-off to the display.
#include "platform/ui/Clipboard.h"

#include <cstring>
#include <map>

#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Utf.h"

namespace plat::ui {

// Keeps the program's clipboard as byte blocks by format number and exchanges text with the
// display. The functions reach the one ClipboardState through C() while holding G().lock. Writing
// and reading data require OpenClipboard first and CloseClipboard afterwards; asking for
// availability and registering formats do not. Reads first let the display replace the store with
// text owned by another program, then look up the format, and last convert between the two text
// formats.
struct ClipboardState {
  std::map<uint32_t, std::vector<uint8_t>> data;
  std::map<std::string, uint32_t> names;  // by the name in lower case
  std::map<uint32_t, std::string> registered;  // each format's name as first registered
  // The next number to hand out; it just counts up, so a registered number keeps its meaning while
  // the process runs.
  uint32_t nextFormat = 0xC000;
  bool open = false;
  uint32_t openerThread = 0;
  HWND owner = nullptr;
  bool ours = false;  // false once another program took the selection
};

// Created on first use. Callers hold G().lock, as nothing here protects the state by itself.
static ClipboardState& C() {
  static ClipboardState s;
  return s;
}

// Called by the X11 display when another program takes the selection.
void ClipboardLostToForeign() {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  C().data.clear();
  C().ours = false;
}

// The text we offer to other programs (UTF-8), when we own the clipboard.
bool ClipboardTextForForeign(std::string* out) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  auto it = C().data.find(CF_UNICODETEXT);
  if (it != C().data.end()) {
    // The store counts bytes, the string UTF-16 units. The terminating zeros are then dropped,
    // since the receiver gets a length with the text.
    std::u16string s(reinterpret_cast<const char16_t*>(it->second.data()), it->second.size() / 2);
    while (!s.empty() && s.back() == 0) s.pop_back();
    *out = ToUtf8(s);
    return true;
  }
  it = C().data.find(CF_TEXT);
  if (it == C().data.end()) return false;
  // The length is bounded by the stored size, because a caller may have put CF_TEXT without a
  // terminating zero.
  out->assign(reinterpret_cast<const char*>(it->second.data()), strnlen(reinterpret_cast<const char*>(it->second.data()), it->second.size()));
  return true;
}

}  // namespace plat::ui

namespace plat {
using namespace ui;

bool OpenClipboard(HWND owner) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  // An open clipboard is refused to everyone, the thread that opened it included, so calls do not
  // nest.
  if (C().open) return false;
  C().open = true;
  C().openerThread = CurrentQueue()->threadId;
  C().owner = owner;
  return true;
}

bool CloseClipboard() {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  if (!C().open) return false;
  C().open = false;
  return true;
}

bool EmptyClipboard() {
  {
    std::lock_guard<std::recursive_mutex> g(G().lock);
    if (!C().open) return false;
    C().data.clear();
    C().ours = true;
  }
  // Called after the block above has given up its hold on the lock, so this function does not keep
  // it while the display works.
  if (G().display) G().display->ClipboardOwned();
  return true;
}

bool SetClipboardData(uint32_t format, const void* data, size_t size) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  if (!C().open || format == 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Copies the bytes and replaces what this format held; other formats stay, so one opening can
  // offer the same content in several forms.
  C().data[format].assign(p, p + size);
  C().ours = true;
  return true;
}

// Text that another program owns, through the display, put into our store.
// The display answers only when another program owns the selection now, so
// this also catches a change of owner that has not been reported yet.
static void FetchForeignText() {
  if (!G().display) return;
  std::u16string s;
  if (!G().display->ClipboardForeignText(&s)) return;
  C().data.clear();
  C().ours = false;
  // The terminating zero is counted in the stored size, as the format demands: "ab" is stored as 6
  // bytes.
  s.push_back(0);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  C().data[CF_UNICODETEXT].assign(p, p + s.size() * 2);
}

bool GetClipboardData(uint32_t format, std::vector<uint8_t>* out) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  if (!C().open) return false;
  // Comes before the lookup, or data we put earlier could be returned after another program has
  // taken over.
  FetchForeignText();
  auto it = C().data.find(format);
  if (it != C().data.end()) {
    *out = it->second;
    return true;
  }
  // Synthesised text formats.
  if (format == CF_TEXT) {
    auto u = C().data.find(CF_UNICODETEXT);
    if (u == C().data.end()) return false;
    std::u16string s(reinterpret_cast<const char16_t*>(u->second.data()), u->second.size() / 2);
    while (!s.empty() && s.back() == 0) s.pop_back();
    // Exactly one zero follows the text however many the source had: U+00E9 with its zero, 4
    // bytes, becomes C3 A9 00.
    std::string a = ToUtf8(s);
    out->assign(a.begin(), a.end());
    out->push_back(0);
    return true;
  }
  if (format == CF_UNICODETEXT) {
    auto a = C().data.find(CF_TEXT);
    if (a == C().data.end()) return false;
    std::u16string s = FromUtf8(std::string(reinterpret_cast<const char*>(a->second.data()),
                                             strnlen(reinterpret_cast<const char*>(a->second.data()), a->second.size())));
    s.push_back(0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    out->assign(p, p + s.size() * 2);
    return true;
  }
  return false;
}

// Works without opening the clipboard. The two text cases must match the conversions
// GetClipboardData can do.
bool IsClipboardFormatAvailable(uint32_t format) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  FetchForeignText();
  if (C().data.count(format)) return true;
  if (format == CF_TEXT) return C().data.count(CF_UNICODETEXT) > 0;
  if (format == CF_UNICODETEXT) return C().data.count(CF_TEXT) > 0;
  return false;
}

uint32_t RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  // Names are the same without regard to case.
  std::string key = name;
  // Folds ASCII letters only, independent of the locale.
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  std::lock_guard<std::recursive_mutex> g(G().lock);
  auto it = C().names.find(key);
  if (it != C().names.end()) return it->second;
  uint32_t id = C().nextFormat++;
  C().names[key] = id;
  // Keeps the spelling of the first registration: after "Html", a request for "HTML" gets the same
  // number and the name stays "Html".
  C().registered[id] = name;
  return id;
}

bool GetClipboardFormatName(uint32_t format, std::string* name) {
  std::lock_guard<std::recursive_mutex> g(G().lock);
  auto it = C().registered.find(format);
  if (it == C().registered.end()) return false;
  *name = it->second;
  return true;
}

bool SetClipboardText(const std::u16string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  std::string a = ToUtf8(text);
  // The added 1 takes in the terminating zero that c_str() guarantees.
  SetClipboardData(CF_TEXT, a.c_str(), a.size() + 1);
  SetClipboardData(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2);
  CloseClipboard();
  return true;
}

bool GetClipboardText(std::u16string* out) {
  out->clear();
  if (!OpenClipboard(nullptr)) return false;
  std::vector<uint8_t> bytes;
  bool ok = GetClipboardData(CF_UNICODETEXT, &bytes);
  // Closed before the result is examined, so that a failed read does not leave the clipboard open.
  CloseClipboard();
  if (!ok) return false;
  out->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  while (!out->empty() && out->back() == 0) out->pop_back();
  return true;
}

}  // namespace plat
