// Readable gtest output for the runtime's strings.
#pragma once

#include "core/DT_String.h"

#include <ostream>

inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.ToUtf8().GetChars() << '"'; }
inline void PrintTo(const StringA& s, std::ostream* os) { *os << '"' << s.GetChars() << '"'; }
