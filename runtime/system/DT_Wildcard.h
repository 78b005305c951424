// Wildcard patterns of file names, in the rules file searches have always
// used: "*" stands for any run of characters (none too), "?" for any one
// character, everything else for itself without regard to case. Two rules
// come from the old file systems where every name had an extension: a
// pattern that ends in ".*" also matches a name that stops before that dot
// ("*.*" is every name, "readme.*" matches "readme"), and a pattern that ends
// in a lone "." matches a name without an extension ("*." matches "Makefile").
//
// Cost: the matcher never backtracks further than the last "*" it passed,
// so a match takes at most (pattern length + 1) x (name length + 1) steps,
// whatever the pattern.
#pragma once

#include "core/DT_String.h"

bool MatchWildcard(const char16_t* pattern, int patternLength, const char16_t* name, int nameLength);
inline bool MatchWildcard(const String& pattern, const String& name) {
  return MatchWildcard(pattern.GetWChars(), pattern.Length(), name.GetWChars(), name.Length());
}
// True when the pattern holds "*" or "?".
bool HasWildcard(const String& pattern);
