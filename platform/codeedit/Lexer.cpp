// What the lexers share: keyword lists, properties, the style writer and
// the table of lexers by number.
#include "platform/codeedit/Lexer.h"

#include <cstdlib>

#include "platform/codeedit/CodeEditMessages.h"

namespace plat::codeedit {

namespace {

// Folds only A to Z, whatever the locale, so UTF-8 bytes pass through unchanged and the length
// stays the same.
std::string Folded(std::string_view w) {
  std::string out(w);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Replaces the old list. Each word goes in both as written and folded, so the choice about case
// can wait until lookup; one longest length serves both sets.
void WordList::Set(std::string_view words) {
  m_exact.clear();
  m_folded.clear();
  m_longest = 0;
  size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && IsBlank(static_cast<unsigned char>(words[i]))) ++i;
    size_t j = i;
    while (j < words.size() && !IsBlank(static_cast<unsigned char>(words[j]))) ++j;
    if (j > i) {
      std::string_view w = words.substr(i, j - i);
      m_exact.emplace(w);
      m_folded.insert(Folded(w));
      m_longest = std::max(m_longest, w.size());
    }
    i = j;
  }
}

bool WordList::Contains(std::string_view word, bool ignoreCase) const {
  // No keyword is longer than the longest listed: long names cost nothing.
  if (word.empty() || word.size() > m_longest) return false;
  if (!ignoreCase) return m_exact.count(std::string(word)) != 0;
  return m_folded.count(Folded(word)) != 0;
}

// A missing or empty value gives the fallback, but text with no leading number gives 0, as strtol
// does.
int32_t LexerSettings::Property(std::string_view key, int32_t fallback) const {
  auto it = properties.find(key);
  if (it == properties.end() || it->second.empty()) return fallback;
  return static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
}

// Writes only real differences, so m_changedEnd, one past the last byte changed, shows how far new
// styles reach.
void StyleWriter::Style(size_t pos, uint8_t style) {
  if (m_doc.StyleAt(pos) == style) return;
  m_doc.SetStyles(pos, 1, style);
  m_changedEnd = pos + 1;
}

// Stores the finished line's level, then hands the fold number and state on to the next line, if
// there is one. m_levelLine is set only when a level really changes.
void StyleWriter::LineDone(int32_t line, int32_t level, int32_t nextLevel, int32_t nextState) {
  LineData& l = m_doc.Line(line);
  if (l.level != level) {
    l.level = level;
    m_levelLine = line;
  }
  if (m_doc.ValidLine(line + 1)) {
    LineData& n = m_doc.Line(line + 1);
    // The next line keeps its flags until it is lexed itself.
    int32_t flags = n.level & ~SC_FOLDLEVELNUMBERMASK;
    if ((n.level & SC_FOLDLEVELNUMBERMASK) != nextLevel) {
      n.level = flags | nextLevel;
      m_levelLine = line + 1;
    }
    if (n.lexState != nextState) {
      n.lexState = nextState;
      // A new state at a line's start can change every style after it.
      m_changedEnd = std::max(m_changedEnd, n.start + 1);
    }
  }
}

// Styles up to the mark as body and the mark itself as closing. Without a mark in the line, the
// rest becomes body and false tells the caller to keep its state open.
bool LexLine::CloseWith(std::string_view mark, uint8_t body, uint8_t closing) {
  size_t at = FindIn(t, i, b, mark);
  if (at == std::string::npos) {
    StyleTo(b, body);
    return false;
  }
  StyleTo(at, body);
  StyleTo(at + mark.size(), closing);
  return true;
}

// Starts from the level and state that LineDone left on this line, so lines must be lexed in
// order. The range runs to the next line's start and thus includes the line ending.
LexLine BeginLine(StyleWriter& out, int32_t line, bool keepLevels) {
  Document& doc = out.Doc();
  const int32_t level =
      keepLevels ? std::max<int32_t>(doc.Line(line).level & SC_FOLDLEVELNUMBERMASK, SC_FOLDLEVELBASE)
                 : SC_FOLDLEVELBASE;
  return LexLine{out, doc.Text(), line, doc.LineStart(line), doc.LineStart(line + 1), doc.Line(line).lexState,
                 level, level};
}

// A line is a header only if it ends deeper than it began; a block opened and closed on it sets no
// flag.
void EndLine(LexLine& l) {
  const int32_t flags = l.next > l.level ? SC_FOLDLEVELHEADERFLAG : 0;
  l.out.LineDone(l.line, l.level | flags, l.next, l.state);
}

// end is exclusive, so an end right at a line's start belongs to the line before.
int32_t LastLexedLine(const Document& doc, size_t end) { return doc.LineOf(end > 0 ? end - 1 : 0); }

LexFunction LexerFor(int32_t lexer) {
  switch (lexer) {
    case SCLEX_ESCRIPT: return LexJavaScript;
    case SCLEX_SQL: return LexSql;
    case SCLEX_XML: return LexXml;
    default: return nullptr;
  }
}

}  // namespace plat::codeedit
