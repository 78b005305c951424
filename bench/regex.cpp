// Regular-expression match speed over 1 MB of text, against std::regex with
// the same pattern. The pattern matches near the end, so both engines scan
// the whole text.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "values/DT_RegEx.h"

namespace {

// Both engines search the same generated text for a date and time, and fail the run if they do not
// find it. Compiling the pattern and building the text come before the timed loops.
const char* const Pattern = "([0-9]+)-([0-9]+)-([0-9]+) +([0-9]+):([0-9]+):([0-9]+)";

std::string Text() {
  std::string text;
  const char* words[] = {"alpha ", "beta ", "gamma 12 ", "delta-3 ", "epsilon: ", "zeta\n"};
  // The filler has digits, hyphens and colons but never three numbers joined by hyphens, so only
  // the appended ending can match.
  for (size_t i = 0; text.size() < (1u << 20); i++)
    text += words[i % 6];
  text += "2004-03-07 14:05:09";
  return text;
}

void BM_RegEx(benchmark::State& state) {
  std::string narrow = Text();
  String text(narrow.c_str());
  RegEx re;
  re.Compile(String(Pattern));
  for (auto _ : state) {
    int n = re.Match(text);
    benchmark::DoNotOptimize(n);
    // Seven is the whole match plus the six groups of the pattern.
    if (n != 7)
      state.SkipWithError("no match");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)narrow.size());
}
BENCHMARK(BM_RegEx)->Unit(benchmark::kMillisecond);

void BM_StdRegex(benchmark::State& state) {
  std::u16string text;
  std::string narrow = Text();
  std::wstring wide(narrow.begin(), narrow.end());
  std::wregex re(std::wstring(Pattern, Pattern + std::char_traits<char>::length(Pattern)));
  for (auto _ : state) {
    std::wsmatch m;
    bool found = std::regex_search(wide, m, re);
    benchmark::DoNotOptimize(found);
    if (!found)
      state.SkipWithError("no match");
  }
  // The rate counts the narrow text's bytes, not the wide copy's, so it compares directly with
  // BM_RegEx.
  state.SetBytesProcessed(state.iterations() * (int64_t)narrow.size());
}
BENCHMARK(BM_StdRegex)->Unit(benchmark::kMillisecond);

}  // namespace
