// The binder table: prefixes and binders under one lock, the built-in
// management service present from the first use.
#include "platform/automation/Moniker.h"

#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

// Keeps a table from lower-case prefixes to binder functions and makes objects by passing a
// display name to the binder of its prefix. SetMonikerBinder changes the table and BindToObject
// reads it, both under the table's lock; Lower runs on the prefix in both, so that a plain
// comparison ignores case.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z')
      c = char16_t(c - u'A' + u'a');
  return text;
}

struct Binders {
  std::mutex lock;
  std::vector<std::pair<std::u16string, MonikerBinder>> entries{{u"winmgmts", &BindManagementService}};
};
Binders& Table() {
  static Binders table;
  return table;
}

}  // namespace

MonikerBinder SetMonikerBinder(const char16_t* prefix, MonikerBinder binder) {
  std::u16string key = Lower(prefix);
  Binders& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
    if (it->first != key)
      continue;
    // Copied out first, since erase ends the life of the entry.
    MonikerBinder old = it->second;
    if (binder)
      it->second = binder;
    else
      t.entries.erase(it);
    return old;
  }
  if (binder)
    t.entries.emplace_back(key, binder);
  return nullptr;
}

int32_t BindToObject(const char16_t* displayName, AutoObject** out) {
  if (!out)
    return AR_POINTER;
  *out = nullptr;
  std::u16string name = displayName ? displayName : u"";
  size_t colon = name.find(u':');
  if (colon == std::u16string::npos)
    return AR_MONIKER_SYNTAX;
  std::u16string key = Lower(name.substr(0, colon));
  MonikerBinder binder = nullptr;
  {
    Binders& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    for (const auto& entry : t.entries)
      if (entry.first == key)
        binder = entry.second;
  }
  // Called after the lock is released, so a binder may itself use this table. It gets the whole
  // name, prefix included.
  return binder ? binder(name.c_str(), out) : AR_MONIKER_SYNTAX;
}

}  // namespace plat
