// Reads the ODBC connection text the data-link mapping writes back into its
// pairs: "KEY=value;" with a value bare or in braces ("}}" inside braces is one
// "}"). Shared by the link tests and the link fuzz target.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace odbcpairs {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// False when the text is not a list of such pairs.
inline bool Parse(const std::u16string& text, Pairs* out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find(u'=', i);
    if (eq == std::u16string::npos) return false;
    std::u16string key = text.substr(i, eq - i), value;
    i = eq + 1;
    if (i < text.size() && text[i] == u'{') {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] == u'}') {
          if (i + 1 < text.size() && text[i + 1] == u'}') {
            value += u'}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += text[i];
      }
    } else {
      size_t end = text.find(u';', i);
      if (end == std::u16string::npos) return false;
      value = text.substr(i, end - i);
      i = end;
    }
    if (i >= text.size() || text[i] != u';') return false;
    ++i;
    out->emplace_back(key, value);
  }
  return true;
}

// The value of the first pair with that key (keys compared as written).
inline const std::u16string* Find(const Pairs& pairs, const std::u16string& key) {
  for (const auto& p : pairs)
    if (p.first == key) return &p.second;
  return nullptr;
}

}  // namespace odbcpairs
