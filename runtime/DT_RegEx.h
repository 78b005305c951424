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
