// Lexers: each colours whole lines of a document and gives them fold
// levels, reading only the bytes it styles and never looking back past the
// line it starts on (what it needs of earlier lines is the state and fold
// level stored at that line's start). Every lexer is linear in the bytes it
// is given, whatever they hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/codeedit/Document.h"

namespace plat::codeedit {

// A keyword list: words separated by blanks, looked up exactly or
// without regard to ASCII letter case.
class WordList {
public:
  void Set(std::string_view words);
  bool Contains(std::string_view word, bool ignoreCase) const;
  bool Empty() const { return m_exact.empty(); }

private:
  std::unordered_set<std::string> m_exact;
  std::unordered_set<std::string> m_folded;
  size_t m_longest = 0;
};

struct LexerSettings {
  std::array<WordList, 3> keywords;
  std::map<std::string, std::string, std::less<>> properties;
  int32_t Property(std::string_view key, int32_t fallback) const;
};

// Writes styles and fold levels, and remembers how far the stored ones
// actually changed so that the view repaints no more than that.
class StyleWriter {
public:
  explicit StyleWriter(Document& doc) : m_doc(doc) {}
  Document& Doc() { return m_doc; }
  void Style(size_t pos, uint8_t style);
  // A line's level (with flags) and the level its next line starts at.
  void LineDone(int32_t line, int32_t level, int32_t nextLevel, int32_t nextState);
  // The end of the last style that changed (0: none), the last line whose
  // level changed (-1: none).
  size_t ChangedEnd() const { return m_changedEnd; }
  int32_t LevelChangedLine() const { return m_levelLine; }

private:
  Document& m_doc;
  size_t m_changedEnd = 0;
  int32_t m_levelLine = -1;
};

// Styles the lines from `firstLine` up to and including the line that
// holds end - 1.
using LexFunction = void (*)(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings);

void LexJavaScript(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings);
void LexSql(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings);
void LexXml(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings);

// The lexer of an SCLEX_ number; null for none (the container styles).
LexFunction LexerFor(int32_t lexer);

// Character classes the lexers share. Bytes of UTF-8 sequences count as
// word bytes, so names in any script stay one word.
inline bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Where `what` starts inside [from, to) of the text; npos when it does not.
// Searches never run past the line being lexed, so lexing stays linear.
inline size_t FindIn(const std::string& t, size_t from, size_t to, std::string_view what) {
  size_t at = std::string_view(t).substr(from, to - from).find(what);
  return at == std::string_view::npos ? std::string::npos : from + at;
}

}  // namespace plat::codeedit
