// Hash and equality of text keys without regard to case, for hash tables
// whose keys are looked up far more often than they are added (tree items by
// key, type members by name). Units are folded as every comparison without
// case folds them (CharFold), ASCII inline. Both are transparent: a table
// keyed by String is looked up by a text's units (std::u16string_view)
// without making a String of them.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/DT_String.h"

inline char16_t FoldKeyUnit(char16_t c) {
  if (c < 0x80)
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
  return CharFold(c);
}

inline std::u16string_view KeyView(const String& s) { return {s.GetWChars(), size_t(s.Length())}; }

struct NoCaseKeyHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view key) const { return HashNoCase(key.data(), key.size()); }
  size_t operator()(const String& key) const { return (*this)(KeyView(key)); }
};

struct NoCaseKeyEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && FoldKeyUnit(a[i]) != FoldKeyUnit(b[i]))
        return false;
    return true;
  }
  bool operator()(const String& a, std::u16string_view b) const { return (*this)(KeyView(a), b); }
  bool operator()(std::u16string_view a, const String& b) const { return (*this)(a, KeyView(b)); }
  bool operator()(const String& a, const String& b) const { return (*this)(KeyView(a), KeyView(b)); }
};
