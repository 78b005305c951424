// libFuzzer target: the wildcard matcher. The input is split at the first
// zero byte into pattern and name; the answer must equal that of a plain
// table-driven matcher of the same rules, and no input may take long.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DT_String.h"
#include "system/DT_Wildcard.h"

namespace {

// match[i][j]: pattern[i..] matches name[j..].
bool Plain(const std::u16string& p, const std::u16string& n) {
  std::vector<std::vector<char>> match(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  match[p.size()][n.size()] = 1;
  for (size_t i = p.size(); i-- > 0;)
    for (size_t j = n.size() + 1; j-- > 0;) {
      if (p[i] == u'*')
        match[i][j] = match[i + 1][j] || (j < n.size() && match[i][j + 1]);
      else if (j < n.size() && (p[i] == u'?' || CharFold(p[i]) == CharFold(n[j])))
        match[i][j] = match[i + 1][j + 1];
    }
  return match[0][0];
}

bool Reference(const std::u16string& p, const std::u16string& n) {
  if (Plain(p, n))
    return true;
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0)
    return Plain(p.substr(0, p.size() - 2), n);
  if (!p.empty() && p.back() == u'.')
    return n.find(u'.') == std::u16string::npos && Plain(p.substr(0, p.size() - 1), n);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  std::u16string pattern, name;
  bool inName = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && !inName) {
      inName = true;
      continue;
    }
    char16_t c = data[i] < 0x80 ? char16_t(data[i]) : char16_t(0xC0 + (data[i] & 0x3F));
    (inName ? name : pattern) += c;
  }
  if (MatchWildcard(pattern.c_str(), int(pattern.size()), name.c_str(), int(name.size())) != Reference(pattern, name))
    abort();
  return 0;
}
