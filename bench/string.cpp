// String copies (shared blocks) and comparisons.
#include "core/DT_String.h"

#include <benchmark/benchmark.h>

namespace {

// Each function times one String operation; its operands are built before the loop, except in
// AppendChars, which times growth from an empty string. DoNotOptimize takes each result so that
// the compiler cannot drop the work.
void CopyShared(benchmark::State& state) {
  String text(u"The quick brown fox jumps over the lazy dog");
  for (auto _ : state) {
    String copy = text;
    benchmark::DoNotOptimize(copy.GetWChars());
  }
}
BENCHMARK(CopyShared)->Threads(1)->Threads(4);

void CopyThenWrite(benchmark::State& state) {
  String text(u"The quick brown fox jumps over the lazy dog");
  for (auto _ : state) {
    String copy = text;
    copy.MakeUpper();  // separates the copy
    benchmark::DoNotOptimize(copy.GetWChars());
  }
}
BENCHMARK(CopyThenWrite);

void Equals(benchmark::State& state) {
  // Two strings built apart with equal text, so no differing character can end the comparison
  // early.
  String a(u"DT_ERR_FILE_OPEN_SOMETHING_LONGER"), b(u"DT_ERR_FILE_OPEN_SOMETHING_LONGER");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(Equals);

void EqualsNoCase(benchmark::State& state) {
  String a(u"DT_ERR_FILE_OPEN_SOMETHING_LONGER"), b(u"dt_err_file_open_something_longer");
  for (auto _ : state) benchmark::DoNotOptimize(a.EqualsNoCase(b));
}
BENCHMARK(EqualsNoCase);

void EqualsNoCaseNonAscii(benchmark::State& state) {
  // Letters from several scripts, whose cases lie at different distances: U+00C9 and U+00E9 are
  // 0x20 apart, U+0141 and U+0142 only 1.
  String a(u"\u00C9T\u00C9 \u0394\u0394 \u0416\u0416 \u0141 \u00C9T\u00C9"), b(u"\u00E9t\u00E9 \u03B4\u03B4 \u0436\u0436 \u0142 \u00E9t\u00E9");
  for (auto _ : state) benchmark::DoNotOptimize(a.EqualsNoCase(b));
}
BENCHMARK(EqualsNoCaseNonAscii);

void AppendChars(benchmark::State& state) {
  for (auto _ : state) {
    String s;
    for (int i = 0; i < 64; ++i) s.Append(u'x');
    benchmark::DoNotOptimize(s.GetWChars());
  }
}
BENCHMARK(AppendChars);

}  // namespace
