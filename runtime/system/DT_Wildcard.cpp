// The wildcard matcher: one pass over the name with one saved position, the
// last "*" seen. A mismatch after a "*" moves that star's share of the name
// on by one character and retries from just after the star; a mismatch with
// no star before it ends the match. Earlier stars never need revisiting: a
// later star can absorb whatever an earlier one would have taken.
#include "system/DT_Wildcard.h"

namespace {

bool SameChar(char16_t a, char16_t b) { return a == b || CharFold(a) == CharFold(b); }

bool MatchPlain(const char16_t* p, int pn, const char16_t* n, int nn) {
  int pi = 0, ni = 0;
  int starP = -1, starN = 0;
  while (ni < nn) {
    if (pi < pn && p[pi] == u'*') {
      starP = pi++;
      starN = ni;
    } else if (pi < pn && (p[pi] == u'?' || SameChar(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (starP >= 0) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < pn && p[pi] == u'*')
    ++pi;
  return pi == pn;
}

// Stars alone, or stars then ".*", match every name (through the "x.*" rule
// below when the name has no dot): searches for "*" and "*.*" skip the walk.
bool MatchesEverything(const char16_t* pattern, int patternLength) {
  if (patternLength >= 3 && pattern[patternLength - 2] == u'.' && pattern[patternLength - 1] == u'*')
    patternLength -= 2;
  if (patternLength < 1)
    return false;
  for (int i = 0; i < patternLength; ++i)
    if (pattern[i] != u'*')
      return false;
  return true;
}

}  // namespace

bool MatchWildcard(const char16_t* pattern, int patternLength, const char16_t* name, int nameLength) {
  if (MatchesEverything(pattern, patternLength))
    return true;
  if (MatchPlain(pattern, patternLength, name, nameLength))
    return true;
  // "x.*" also matches what "x" matches.
  if (patternLength >= 2 && pattern[patternLength - 2] == u'.' && pattern[patternLength - 1] == u'*')
    return MatchPlain(pattern, patternLength - 2, name, nameLength);
  // "x." matches a name without an extension that "x" matches.
  if (patternLength >= 1 && pattern[patternLength - 1] == u'.') {
    for (int i = 0; i < nameLength; ++i)
      if (name[i] == u'.')
        return false;
    return MatchPlain(pattern, patternLength - 1, name, nameLength);
  }
  return false;
}

bool HasWildcard(const String& pattern) {
  for (int i = 0; i < pattern.Length(); ++i)
    if (pattern.GetAt(i) == u'*' || pattern.GetAt(i) == u'?')
      return true;
  return false;
}
