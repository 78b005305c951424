// "name=value;" for every attribute of a set, in order, as UTF-8.
#pragma once

#include <string>

#include "repository/DT_Attribute_XML.h"

inline std::string DumpAttributes(const AttributeSet_XML& set) {
  std::string out;
  for (size_t i = 0, n = size_t(set.GetCount()); i < n; ++i) {
    out += set.NameAt(i).ToUtf8().GetChars();
    out += "=";
    out += set.ValueStringAt(i).ToUtf8().GetChars();
    out += ";";
  }
  return out;
}
