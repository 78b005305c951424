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

// One line being lexed: the cursor `i` runs over the line's bytes up to
// `b` (just past its line end), `state` is the construct open at the cursor
// (stored at the next line's start when the line is done), `level` the
// line's fold level and `next` the level the next line starts at.
struct LexLine {
  StyleWriter& out;
  const std::string& t;
  int32_t line;
  size_t i;
  size_t b;
  int32_t state;
  int32_t level;
  int32_t next;

  // Styles from the cursor up to `to`, moving the cursor there.
  void StyleTo(size_t to, uint8_t style) {
    for (; i < to; ++i) out.Style(i, style);
  }
  // Styles up to and including byte j, the end of a construct, when it is
  // inside this line, else the rest of the line; answers whether the
  // construct ended on this line.
  bool StyleThrough(size_t j, uint8_t style) {
    if (j >= b) {
      StyleTo(b, style);
      return false;
    }
    StyleTo(j + 1, style);
    return true;
  }
  // Runs to the closing mark inside this line, styling the bytes before it
  // `body` and the mark `closing`; answers whether the mark was found (else
  // the rest of the line is `body`).
  bool CloseWith(std::string_view mark, uint8_t body, uint8_t closing);
};

// The line's start as stored: its state, and with `keepLevels` its stored
// fold level (else every line is at the base level).
LexLine BeginLine(StyleWriter& out, int32_t line, bool keepLevels);
// Stores the line's level (a header when the next line starts deeper) and
// what the next line starts with.
void EndLine(LexLine& l);
int32_t LastLexedLine(const Document& doc, size_t end);

// The loop every lexer runs: each line from `firstLine` up to and including
// the line that holds end - 1 is begun from what is stored at its start,
// styled by `lexLine` and ended; then the document is styled to the end of
// the last.
template <class LexLineFunction>
void LexLines(StyleWriter& out, int32_t firstLine, size_t end, bool keepLevels, LexLineFunction&& lexLine) {
  const int32_t lastLine = LastLexedLine(out.Doc(), end);
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    LexLine l = BeginLine(out, line, keepLevels);
    lexLine(l);
    EndLine(l);
  }
  out.Doc().SetEndStyled(out.Doc().LineStart(lastLine + 1));
}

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

// Where the number starting at i ends inside [i, to): a number starts with
// a digit, or a dot before a digit, and runs over word bytes and dots
// ("1.5e3", "0x1F"). i itself when no number starts there.
inline size_t NumberEnd(const std::string& t, size_t i, size_t to) {
  const unsigned char c = static_cast<unsigned char>(t[i]);
  const unsigned char n = i + 1 < to ? static_cast<unsigned char>(t[i + 1]) : 0;
  if (!IsDigit(c) && !(c == '.' && IsDigit(n))) return i;
  size_t j = i + 1;
  while (j < to && (IsWordByte(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
  return j;
}

// Where `what` starts inside [from, to) of the text; npos when it does not.
// Searches never run past the line being lexed, so lexing stays linear.
inline size_t FindIn(const std::string& t, size_t from, size_t to, std::string_view what) {
  size_t at = std::string_view(t).substr(from, to - from).find(what);
  return at == std::string_view::npos ? std::string::npos : from + at;
}

}  // namespace plat::codeedit
