// The function declaration scanner: lists the functions a script declares
// (every name that follows the word "function") for the studio's function
// list. A small forward tokenizer of identifiers, double-quoted strings,
// line and block comments and braces; single quotes mean nothing to it, so
// text in single quotes is read as code. Linear in the text.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_String.h"

struct FunctionDeclaration {
  String name;
  int32_t start = 0;  // offset of the name's first character
  int32_t end = 0;    // offset of its last character (start + length - 1)
  int32_t line = 0;   // its line, from 0
};

// Appends one record per declaration of the NUL-terminated text, in text
// order; the array is not cleared first.
void ScanFunctionDeclarations(const char16_t* text, std::vector<FunctionDeclaration>& out);

// The tokenizer, for measuring it and for its tests.
enum class ScanTokenKind : uint8_t { Identifier = 0, String = 1, Comment = 2, Open = 3, Close = 4, End = 5 };

struct ScanToken {
  ScanTokenKind kind = ScanTokenKind::End;
  const char16_t* first = nullptr;
  int32_t length = 0;
  int32_t line = 0;
};

class FunctionScanTokenizer {
public:
  // The deepest the state stack goes; a state that would go deeper is not
  // entered and its character is skipped.
  static constexpr int32_t kMaxDepth = 30;

  explicit FunctionScanTokenizer(const char16_t* text);
  ScanToken Next();

private:
  enum State : uint8_t { Code, Identifier, Str, Escape, Slash, LineComment, BlockComment, Star };
  struct Entry {
    State state;
    int32_t start;
  };

  char16_t At(int32_t p) const { return p < m_length ? m_text[p] : 0; }
  void Advance();
  bool Push(State state, int32_t start);
  void Pop() { --m_depth; }
  ScanToken Make(ScanTokenKind kind, int32_t start, int32_t end) const;

  const char16_t* m_text;
  int32_t m_length = 0;
  int32_t m_pos = 0;
  int32_t m_line = 0;
  int32_t m_counted = 0;  // the position after the last newline counted
  Entry m_stack[kMaxDepth];
  int32_t m_depth = 1;    // the code state at the bottom
};
