// Regular expressions over UTF-16 text.
//
// The engine compiles a pattern into a compact program of 16-bit units and
// runs it with a backtracking matcher. The RegEx object wraps it with String
// captures, status-record errors and a delimiter splitter.
#pragma once

#include <cstdint>

// --- The engine ---------------------------------------------------------------
//
// Results of the engine: 0 no match (or success for compile), 1 match, and the
// negative codes below. RegEx::ReportError turns a code into a status error.
namespace RegExEngine {

enum Code : int {
  Ok = 0,
  Matched = 1,
  ErrArgument = -1,     // no pattern, no result place, corrupted program
  ErrTooBig = -2,       // more than 32766 program units
  ErrNoSpace = -3,      // the program could not be allocated
  ErrParen = -4,        // unmatched or unterminated ()
  ErrRange = -5,        // invalid [] range
  ErrBracket = -6,      // unmatched []
  ErrRepeat = -7,       // ?+* follows nothing, operand could be empty, nested *?+
  ErrTrailingSlash = -8,// trailing backslash
  ErrTooComplex = -9,   // the matcher ran out of its step or depth budget
  ErrInternal = -99,    // too many (), and errors a correct compiler never meets
};

struct Program;

// Compiles a zero-terminated pattern. On success *result holds a new program.
int Compile(Program** result, const char16_t* pattern);
// Runs the program over text[0..length). offsets receives pairs (start, end)
// in characters, pair 0 the whole match, pair n group n, -1 for groups that
// took no part. pairs may be smaller or larger than the group count.
int Execute(const Program* program, const char16_t* text, int length, int pairs, int* offsets);
// Number of groups plus one; a negative code for a null program.
int GroupCount(const Program* program);
void Free(Program* program);

// The matcher's budget: steps allowed per Execute call are
// StepBase + StepPerChar * length; recursion is bounded by MaxDepth. A
// hostile pattern fails with ErrTooComplex instead of running away.
constexpr int64_t StepBase = 10000000;
constexpr int64_t StepPerChar = 100;
constexpr int MaxDepth = 20000;

// The fixed one-line message of the last error reported on this thread.
const char* LastMessage();

// The backslash classes; exposed for tests of the classification.
bool ClassMatches(char16_t letter, char16_t c);

}  // namespace RegExEngine

// --- The RegEx object ------------------------------------------------------------

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class RegEx : public Object {
  DT_OBJECT(RegEx, Object)

public:
  RegEx();
  ~RegEx() override;

  // Frees the program and the offsets and clears the captures.
  void Reset();
  // Compiles the pattern. On an error the status holds DT_ERR_STRING_REGEX,
  // nothing is compiled and the pattern of the last good compile is kept.
  bool Compile(const String& pattern);
  bool IsCompiled() const { return m_program != nullptr; }
  const String& GetPattern() const { return m_pattern; }

  // Results 0 and 1 are no errors; others record DT_ERR_STRING_REGEX with
  // err "regex err #<code>".
  static void ReportError(int result);

  // Matches anywhere in the text: 0 when nothing is compiled or there is no
  // match; otherwise the number of captures (groups + 1): the whole match,
  // then each group by its opening parenthesis (empty when it took no part).
  int Match(const String& text);
  // Cuts the text at the compiled pattern's text, taken as a delimiter; each
  // token, trimmed of white space, becomes a capture. A delimiter at the very
  // end adds no token. Answers the number of tokens.
  int Split(const String& text);

  int GetCount() const { return (int)m_captures.size(); }
  String GetCapture(int index, const String& defaultText) const;
  // Offset and length of a capture of the last Match; -1 outside the
  // captures, and after a Split, whose tokens have no offsets.
  int GetCaptureStart(int index) const;
  int GetCaptureLength(int index) const;
  // True when a capture equals the text without regard to case.
  bool Contains(const String& text) const;

private:
  RegExEngine::Program* m_program = nullptr;
  String m_pattern;
  std::vector<int> m_offsets;  // (start, end) pairs of the last Match
  std::vector<String> m_captures;
  bool m_capturesFromMatch = false;
};
