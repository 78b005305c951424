// Reading the update server's version document against parsing the same
// text alone: the reader adds only its walk over the "Version" elements.
// The document is about 1 MB: many old versions, the newer one last.
#include <benchmark/benchmark.h>

#include <string>

#include "repository/DT_Document.h"
#include "studio/panels/AP_Update.h"

namespace {

std::string VersionDocument() {
  std::string text = "<?xml version=\"1.0\"?><Versions>";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "<Version Number=\"1.0.0." + std::to_string(i % 33) +
            "\"><Notes>Fixes and improvements of this older build.\nMore notes.</Notes>"
            "<Location URL=\"http://example.test/old/" + std::to_string(i) + "\"/></Version>";
  }
  text += "<Version Number=\"1.0.1.0\"><Location URL=\"http://example.test/new\"/></Version></Versions>";
  return text;
}

void ReadVersionInfoOf1MB(benchmark::State& state) {
  const std::string text = VersionDocument();
  for (auto _ : state) {
    VersionOffer offer;
    benchmark::DoNotOptimize(ReadVersionInfo(text.data(), text.size(), String(u"1.0.0.33"), offer));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(ReadVersionInfoOf1MB);

void ParseStringOf1MB(benchmark::State& state) {
  const std::string bytes = VersionDocument();
  const String text = String::FromUtf8(bytes.c_str(), int(bytes.size()));
  for (auto _ : state) {
    Ref<Document> document = Document::Create();
    benchmark::DoNotOptimize(document->ParseString(text));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(ParseStringOf1MB);

}  // namespace
