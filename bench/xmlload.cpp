// Loading an application document into the repository, against expat's raw
// parse of the same bytes (no handlers), both in MB/s.
//
// The document is generated once: about 10 MB of forms with named, identified
// elements, property attributes and script text, in the layout the writer
// produces. The repository load parses it into a Document and adds it to the
// XML store (which copies it, gives identities and indexes every node).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <string>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"

namespace {

std::string MakeGuid(uint32_t n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%04X%04X%016llX", n * 2654435761u, n & 0xFFFF, 0x4000 | (n >> 16 & 0xFFF),
                0x8000000000000000ull | (unsigned long long)(n) * 0x9E3779B97F4Aull);
  return buf;
}

const std::string& Document10MB() {
  static const std::string doc = [] {
    std::string s = "<?xml version=\"1.0\"?>\r\n<app-Application Name=\"Bench\" GUID=\"" + MakeGuid(1) + "\">\r\n";
    uint32_t id = 2;
    for (int form = 0; s.size() < 10u * 1024 * 1024; ++form) {
      std::string f = std::to_string(form);
      s += "    <ui-Form Name=\"Form" + f + "\" GUID=\"" + MakeGuid(id++) + "\" Caption=\"Form number " + f +
           "\" Width=\"240\" Height=\"320\">\r\n";
      for (int e = 0; e < 20; ++e) {
        std::string n = std::to_string(e);
        s += "        <ui-PushButton Name=\"Button" + f + "_" + n + "\" GUID=\"" + MakeGuid(id++) +
             "\" Caption=\"Press &amp; go " + n + "\" Left=\"" + std::to_string(e * 3) + "\" Top=\"" +
             std::to_string(e * 12) + "\" Width=\"60\" Height=\"20\"/>\r\n";
      }
      s += "        <app-ScriptModule Name=\"Script" + f + "\" GUID=\"" + MakeGuid(id++) +
           "\">function onClicked(e) { if (e.x &lt; 3) return form" + f + ".close(); }</app-ScriptModule>\r\n";
      s += "    </ui-Form>\r\n";
    }
    s += "</app-Application>\r\n";
    return s;
  }();
  return doc;
}

void BM_RawExpat(benchmark::State& state) {
  const std::string& doc = Document10MB();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("raw parse failed");
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

// expat as the document parser drives it (namespace triplets, element and text
// handlers) with handlers that do nothing: the floor of the document parse.
void NoStart(void*, const XML_Char*, const XML_Char**) {}
void NoEnd(void*, const XML_Char*) {}
void NoText(void*, const XML_Char*, int) {}
void BM_ExpatNsHandlers(benchmark::State& state) {
  const std::string& doc = Document10MB();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreateNS(nullptr, XML_Char('\t'));
    XML_SetReturnNSTriplet(p, 1);
    XML_SetElementHandler(p, NoStart, NoEnd);
    XML_SetCharacterDataHandler(p, NoText);
    if (XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("raw parse failed");
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
void BM_DocumentParse(benchmark::State& state) {
  const std::string& doc = Document10MB();
  for (auto _ : state) {
    Ref<Document> d = Document::Create();
    if (!d->ParseBytes(doc.data(), doc.size())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d->GetRoot());
    state.PauseTiming();
    d.Release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

// The copy the XML store takes of a parsed document, on its own.
void BM_DocumentDuplicate(benchmark::State& state) {
  const std::string& doc = Document10MB();
  Ref<Document> d = Document::Create();
  if (!d->ParseBytes(doc.data(), doc.size())) state.SkipWithError("parse failed");
  for (auto _ : state) {
    Ref<Document> copy = d->Duplicate();
    benchmark::DoNotOptimize(copy->GetRoot());
    state.PauseTiming();
    copy.Release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

// The XML store's part of the load on its own: copying, giving identities and
// indexing an already parsed document.
void BM_StoreAdd(benchmark::State& state) {
  const std::string& doc = Document10MB();
  InitEvents();
  Ref<Document> d = Document::Create();
  if (!d->ParseBytes(doc.data(), doc.size())) state.SkipWithError("parse failed");
  for (auto _ : state) {
    state.PauseTiming();
    Status::ClearError();
    Repository::Init();
    state.ResumeTiming();
    Ref<NodeId> root = Repository::AddXmlDocument(d.Get(), 7, nullptr, nullptr);
    if (!root) state.SkipWithError("add failed");
    state.PauseTiming();
    root.Release();
    Repository::Term();
    state.ResumeTiming();
  }
  d.Release();
  TermEvents();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_RepositoryLoad(benchmark::State& state) {
  const std::string& doc = Document10MB();
  InitEvents();
  for (auto _ : state) {
    Status::ClearError();
    Repository::Init();
    Ref<Document> d = Document::Create();
    if (!d->ParseBytes(doc.data(), doc.size())) state.SkipWithError("parse failed");
    Ref<NodeId> root = Repository::AddXmlDocument(d.Get(), 7, nullptr, nullptr);
    if (!root) state.SkipWithError("add failed");
    state.PauseTiming();
    root.Release();
    d.Release();
    Repository::Term();
    state.ResumeTiming();
  }
  TermEvents();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

}  // namespace

BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatNsHandlers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentDuplicate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepositoryLoad)->Unit(benchmark::kMillisecond);
