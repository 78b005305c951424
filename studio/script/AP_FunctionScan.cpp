// The function declaration scanner (see AP_FunctionScan.h). The tokenizer
// keeps a stack of states; each character is either consumed or read again
// after a state is left, so every character is looked at a bounded number of
// times. A newline is counted once, the first time the position passes it.
#include "studio/script/AP_FunctionScan.h"

namespace {

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsNameStart(char16_t c) { return c == '_' || CharIsAlpha(c); }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Compares the token with the word, ignoring ASCII case, so "Function" counts too. The length is
// tested first because a token points into the text and has no terminator of its own.
bool IsFunctionWord(const ScanToken& t) {
  static const char16_t kWord[] = u"function";
  if (t.length != 8)
    return false;
  for (int32_t i = 0; i < 8; ++i) {
    char16_t c = t.first[i];
    if (c >= 'A' && c <= 'Z')
      c = char16_t(c - 'A' + 'a');
    if (c != kWord[i])
      return false;
  }
  return true;
}

}  // namespace

// A null text is replaced by an empty one, so Next answers End at once. The text is not copied: it
// must outlive the tokenizer and its tokens.
FunctionScanTokenizer::FunctionScanTokenizer(const char16_t* text) : m_text(text ? text : u"") {
  while (m_text[m_length])
    ++m_length;
  m_stack[0] = Entry{Code, 0};
}

void FunctionScanTokenizer::Advance() {
  if (m_pos >= m_length)
    return;
  if (m_text[m_pos] == '\n' && m_pos >= m_counted) {
    ++m_line;
    m_counted = m_pos + 1;
  }
  ++m_pos;
}

// Callers ignore a refusal: the states nest at most three deep, as in code, string, escape.
bool FunctionScanTokenizer::Push(State state, int32_t start) {
  if (m_depth >= kMaxDepth)
    return false;
  m_stack[m_depth++] = Entry{state, start};
  return true;
}

// The line is that of the current position, so a block comment over several lines carries the line
// it ends on.
ScanToken FunctionScanTokenizer::Make(ScanTokenKind kind, int32_t start, int32_t end) const {
  ScanToken t;
  t.kind = kind;
  t.first = m_text + start;
  t.length = end - start;
  t.line = m_line;
  return t;
}

ScanToken FunctionScanTokenizer::Next() {
  for (;;) {
    const char16_t c = At(m_pos);
    Entry& top = m_stack[m_depth - 1];
    switch (top.state) {
    case Code:
      if (c == 0)
        return Make(ScanTokenKind::End, m_pos, m_pos);
      if (c == '"') {
        Push(Str, m_pos + 1);
      } else if (c == '/') {
        Push(Slash, m_pos);
      } else if (c == '{' || c == '}') {
        ScanToken t = Make(c == '{' ? ScanTokenKind::Open : ScanTokenKind::Close, m_pos, m_pos + 1);
        Advance();
        return t;
      } else if (IsNameStart(c)) {
        Push(Identifier, m_pos);
      }
      // Consumes the character that opened the state just pushed, so the new state first sees the
      // one after it.
      Advance();
      break;
    case Identifier:
      if (IsNameChar(c)) {
        Advance();
        break;
      }
      // Pop only lowers the depth, so top still holds the start. The character that ended the name
      // is not consumed but read again as code: in "a{" the brace becomes a token of its own.
      Pop();
      return Make(ScanTokenKind::Identifier, top.start, m_pos);
    case Str:
      // A string left open at the end of the text gives no token; the code state then answers End.
      if (c == 0) {
        Pop();
        break;
      }
      if (c == '\\') {
        Push(Escape, m_pos);
      } else if (c == '"') {
        Pop();
        ScanToken t = Make(ScanTokenKind::String, top.start, m_pos);
        Advance();
        return t;
      }
      Advance();
      break;
    case Escape:
      Pop();
      Advance();
      break;
    case Slash:
      if (c == '/') {
        top.state = LineComment;
        Advance();
      } else if (c == '*') {
        top.state = BlockComment;
        Advance();
      } else {
        Pop();
      }
      break;
    case LineComment:
      if (c == 0 || c == '\n') {
        Pop();
        return Make(ScanTokenKind::Comment, top.start, m_pos);
      }
      Advance();
      break;
    case BlockComment:
      if (c == 0) {
        Pop();
        return Make(ScanTokenKind::Comment, top.start, m_pos);
      }
      if (c == '*')
        Push(Star, m_pos);
      Advance();
      break;
    case Star:
      Pop();
      if (c == '/') {
        const int32_t start = m_stack[m_depth - 1].start;
        Pop();
        Advance();
        return Make(ScanTokenKind::Comment, start, m_pos);
      }
      break;
    }
  }
}

void ScanFunctionDeclarations(const char16_t* text, std::vector<FunctionDeclaration>& out) {
  if (!text)
    return;
  FunctionScanTokenizer tokens(text);
  for (ScanToken t = tokens.Next(); t.kind != ScanTokenKind::End; t = tokens.Next()) {
    if (t.kind != ScanTokenKind::Identifier || !IsFunctionWord(t))
      continue;
    ScanToken name = tokens.Next();
    while (name.kind != ScanTokenKind::End && name.kind != ScanTokenKind::Identifier)
      name = tokens.Next();
    if (name.kind == ScanTokenKind::End)
      return;
    FunctionDeclaration d;
    d.name = String(name.first, name.length);
    d.start = int32_t(name.first - text);
    // For "function Foo" the name starts at 9 and has length 3, so its end is 9 + 3 - 1 = 11.
    d.end = d.start + name.length - 1;
    d.line = name.line;
    out.push_back(d);
  }
}
