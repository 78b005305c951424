// Loading an application document into the repository, against expat's raw
// parse of the same bytes (no handlers), both in MB/s.
//
// The forms-like document is generated once: forms with named, identified
// elements, property attributes and script text, in the layout the writer
// produces (10 MB, and 100 MB for the linearity check). The element
// documents hold 10^5 and 10^6 empty app-Folder elements under one
// application, the shape where the cost per element shows. Each document is
// loaded as the morvane program loads it (parsed, then handed to the XML
// store, which gives identities and indexes every node) beside expat's raw
// parse and beside a minimal tree of the same elements (a vector of name
// and attribute records), in the same run. Counters: nanoseconds and heap
// bytes held per element, and for the loads the CPU time of all the
// process's threads (process_cpu_ms: the page filler's among them).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "repository/DT_LargeArray.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "system/DT_Event.h"

namespace {

std::string MakeGuid(uint32_t n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%04X%04X%016llX", n * 2654435761u, n & 0xFFFF, 0x4000 | (n >> 16 & 0xFFF),
                0x8000000000000000ull | (unsigned long long)(n) * 0x9E3779B97F4Aull);
  return buf;
}

std::string FormsDocument(size_t bytes) {
  std::string s = "<?xml version=\"1.0\"?>\r\n<app-Application Name=\"Bench\" GUID=\"" + MakeGuid(1) + "\">\r\n";
  uint32_t id = 2;
  for (int form = 0; s.size() < bytes; ++form) {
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
}

const std::string& Document10MB() {
  static const std::string doc = FormsDocument(10u * 1024 * 1024);
  return doc;
}

std::string FolderDocument(int count) {
  std::string s = "<?xml version=\"1.0\"?>\r\n<app-Application Name=\"Bench\" GUID=\"" + MakeGuid(1) + "\">\r\n";
  s.reserve(s.size() + size_t(count) * 19 + 32);
  for (int i = 0; i < count; ++i) s += "    <app-Folder/>\r\n";
  s += "</app-Application>\r\n";
  return s;
}

// The documents of the per-element benchmarks, by argument.
enum : int { kFolders1e5 = 0, kFolders1e6 = 1, kForms10MB = 2, kForms100MB = 3 };
const std::string& DocumentFor(int which) {
  static const std::string folders5 = FolderDocument(100000);
  if (which == kFolders1e5) return folders5;
  if (which == kForms10MB) return Document10MB();
  if (which == kFolders1e6) {
    static const std::string folders6 = FolderDocument(1000000);
    return folders6;
  }
  static const std::string forms100 = FormsDocument(100u * 1024 * 1024);
  return forms100;
}
const char* DocumentLabel(int which) {
  static const char* const labels[] = {"1e5 empty elements", "1e6 empty elements", "forms 10 MB", "forms 100 MB"};
  return labels[which];
}

size_t CountElements(const std::string& doc) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < doc.size(); ++i)
    if (doc[i] == '<' && doc[i + 1] != '/' && doc[i + 1] != '?' && doc[i + 1] != '!') ++n;
  return n;
}

// Bytes the C library holds for the program (the runtime heap's large
// blocks and its pools' chunks among them), less the free blocks the pools
// keep: a pool holds on to most chunks of what an earlier load freed, which
// the C library still counts as used, and a later load takes its blocks
// from there. Without that, a load measured after another (an earlier
// iteration or benchmark) looked smaller than the same load alone.
size_t HeapInUse() {
  MemFlushThreadCache();
  struct mallinfo2 mi = mallinfo2();
  size_t used = mi.uordblks + mi.hblkhd;
  MemPoolInfo pool;
  for (int k = 0; MemGetPoolInfo(k, pool); ++k) used -= size_t(pool.blocksTotal - pool.blocksInUse) * pool.blockSize;
  return used + BlockSlab::AllBytesInUse() + LargeArrayBytesInUse();
}

// Page faults of the process so far: on a virtual machine a fault of a
// fresh page can cost more than the work done in it.
int64_t PageFaults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
}

// Bytes resident in the process: its growth across a load is the fresh
// memory the load faulted in, whatever the size of the pages (a region
// backed in huge pages is one fault for 2 MB).
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// CPU time of every thread of the process: a load's fresh memory is backed
// on the page filler's thread, which the benchmark's own CPU time (that of
// the thread it runs on) leaves out.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void SetPerElement(benchmark::State& state, const std::string& doc, size_t heldBytes, int64_t faults = -1) {
  double elements = double(CountElements(doc));
  if (faults >= 0) state.counters["faults_per_1k_elements"] = double(faults) * 1000.0 / elements / double(state.iterations());
  state.SetLabel(DocumentLabel(int(state.range(0))));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["ns_per_element"] =
      benchmark::Counter(elements * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (heldBytes) state.counters["bytes_per_element"] = double(heldBytes) / elements;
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

// One element with 10,000 or 100,000 attributes (distinct names, two
// differing only in case): the duplicate check must stay linear.
void BM_ManyAttributesParse(benchmark::State& state) {
  std::string doc = "<e";
  for (int64_t i = 0; i < state.range(0); ++i) doc += " a" + std::to_string(i) + "=\"v\"";
  doc += " A0=\"w\"/>";
  for (auto _ : state) {
    Ref<Document> d = Document::Create();
    if (!d->ParseBytes(doc.data(), doc.size())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d->GetRoot());
  }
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

// --- Per element: raw expat, a minimal tree, the load --------------------------

void BM_ElementsRawExpat(benchmark::State& state) {
  const std::string& doc = DocumentFor(int(state.range(0)));
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("raw parse failed");
    XML_ParserFree(p);
  }
  SetPerElement(state, doc, 0);
}

// The least a tree of the elements holds: each element's name and
// attributes as records in one vector.
struct MinimalElement {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
};
void MinimalStart(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto* out = static_cast<std::vector<MinimalElement>*>(ud);
  MinimalElement& e = out->emplace_back();
  e.name = reinterpret_cast<const char16_t*>(name);
  for (const XML_Char** a = atts; a[0]; a += 2)
    e.attributes.emplace_back(reinterpret_cast<const char16_t*>(a[0]), reinterpret_cast<const char16_t*>(a[1]));
}
void BM_ElementsMinimalTree(benchmark::State& state) {
  const std::string& doc = DocumentFor(int(state.range(0)));
  size_t held = 0;
  int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size_t before = HeapInUse();
    int64_t faultsBefore = PageFaults();
    state.ResumeTiming();
    auto* tree = new std::vector<MinimalElement>();
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, tree);
    XML_SetElementHandler(p, MinimalStart, NoEnd);
    if (XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("raw parse failed");
    XML_ParserFree(p);
    state.PauseTiming();
    faults += PageFaults() - faultsBefore;
    held = HeapInUse() - before;
    delete tree;
    state.ResumeTiming();
  }
  SetPerElement(state, doc, held, faults);
}

// The load as the morvane program makes it: the file's bytes parsed into a
// document for the XML store, which takes it.
void BM_ElementsLoad(benchmark::State& state) {
  const std::string& doc = DocumentFor(int(state.range(0)));
  InitEvents();
  size_t held = 0;
  int64_t faults = 0;
  double processCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Status::ClearError();
    Repository::Init();
    size_t before = HeapInUse();
    int64_t faultsBefore = PageFaults();
    double cpuBefore = ProcessCpuMs();
    state.ResumeTiming();
    Ref<NodeId> root = Repository::LoadXmlBytes(doc.data(), doc.size(), 7, nullptr, nullptr);
    if (!root) state.SkipWithError("load failed");
    state.PauseTiming();
    processCpu += ProcessCpuMs() - cpuBefore;
    faults += PageFaults() - faultsBefore;
    held = HeapInUse() - before;
    root.Release();
    Repository::Term();
    state.ResumeTiming();
  }
  TermEvents();
  SetPerElement(state, doc, held, faults);
  state.counters["process_cpu_ms"] = processCpu / double(state.iterations());
}

// --- From a file ------------------------------------------------------------------
//
// The morvane program loads its application from a file. The peer reads the
// same file as expat's own documentation does: into the buffer expat hands
// out (XML_GetBuffer), then parses it there in one final call, no handlers.
// The file is written once, outside the timed part, and stays in the page
// cache.
const std::string& FileFor(int which) {
  static std::string paths[4];
  std::string& path = paths[which];
  if (path.empty()) {
    char name[] = "/tmp/mrv_xmlload_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return path;
    const std::string& doc = DocumentFor(which);
    size_t done = 0;
    while (done < doc.size()) {
      ssize_t n = write(fd, doc.data() + done, doc.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
    if (done == doc.size()) path = name;
    else unlink(name);
    // Removed when the program ends.
    static struct Remover {
      ~Remover() {
        for (const std::string& p : paths)
          if (!p.empty()) unlink(p.c_str());
      }
    } remover;
  }
  return path;
}

void BM_FileRawExpat(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  const std::string& doc = DocumentFor(int(state.range(0)));
  for (auto _ : state) {
    bool ok = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    XML_Parser p = XML_ParserCreate(nullptr);
    if (fd >= 0 && p) {
      char* buffer = static_cast<char*>(XML_GetBuffer(p, int(doc.size())));
      size_t got = 0;
      for (ssize_t n; buffer && got < doc.size() && (n = read(fd, buffer + got, doc.size() - got)) > 0;) got += size_t(n);
      ok = buffer && got == doc.size() && XML_ParseBuffer(p, int(got), XML_TRUE) == XML_STATUS_OK;
    }
    if (p) XML_ParserFree(p);
    if (fd >= 0) close(fd);
    if (!ok) state.SkipWithError("raw parse of the file failed");
  }
  SetPerElement(state, doc, 0);
}

void BM_FileLoad(benchmark::State& state) {
  const String path(FileFor(int(state.range(0))).c_str());
  const std::string& doc = DocumentFor(int(state.range(0)));
  InitEvents();
  for (auto _ : state) {
    state.PauseTiming();
    Status::ClearError();
    Repository::Init();
    state.ResumeTiming();
    Ref<NodeId> root = Repository::LoadXmlDocument(path, 7, nullptr, nullptr);
    if (!root) state.SkipWithError("load failed");
    state.PauseTiming();
    root.Release();
    Repository::Term();
    state.ResumeTiming();
  }
  TermEvents();
  SetPerElement(state, doc, 0);
}

// --- Per element, the first load of a process ----------------------------------
//
// The benchmarks above repeat a load in one process: a load after the first
// finds what the one before gave back (the slabs' kept regions, the runtime
// heap's chunks, the C library's heap) and faults in fewer fresh pages than a
// process's first load. With many iterations at 10^5 elements and one at
// 10^6, the two sizes then run under different conditions. Here, before
// each iteration and outside the timed part, everything a load kept goes
// back to the system, so that every iteration loads into fresh memory as a
// new process does, at both sizes.
//
// One untimed load comes first, given back like the others. On a virtual
// machine the pages the system hands out cost more the first time the
// process touches them since the host last had them in use (a single
// 10^6-element iteration took 700 ms there and 420 ms on the next); the
// 10^5 case runs many iterations and would pay that once among them, the
// 10^6 case in its only one.
void GiveBackAsAFreshProcess() {
  MemFlushThreadCache();
  BlockSlab::GiveBackUnused();
  malloc_trim(0);
}

// Runs `load` (timed) and `unload` (untimed) for each iteration, after one
// untimed round, with everything given back before each. `fresh` is set
// when the resident growth across `load` tells the fresh memory it touched
// (raw expat frees its buffers inside it, and has no such counter; its
// pages are 4 KB ones, so its fault count tells them).
template <class Load, class Unload>
void RunFirstLoads(benchmark::State& state, Load load, Unload unload, bool fresh) {
  const std::string& doc = DocumentFor(int(state.range(0)));
  GiveBackAsAFreshProcess();
  load(doc);
  unload();
  int64_t faults = 0, resident = 0;
  double processCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GiveBackAsAFreshProcess();
    int64_t faultsBefore = PageFaults();
    int64_t residentBefore = ResidentBytes();
    double cpuBefore = ProcessCpuMs();
    state.ResumeTiming();
    if (!load(doc)) state.SkipWithError("load failed");
    state.PauseTiming();
    processCpu += ProcessCpuMs() - cpuBefore;
    faults += PageFaults() - faultsBefore;
    resident += ResidentBytes() - residentBefore;
    unload();
    state.ResumeTiming();
  }
  SetPerElement(state, doc, 0, faults);
  state.counters["process_cpu_ms"] = processCpu / double(state.iterations());
  if (fresh) state.counters["fresh_bytes_per_element"] = double(resident) / double(CountElements(doc)) / double(state.iterations());
}

void BM_ElementsFirstRawExpat(benchmark::State& state) {
  auto load = [](const std::string& doc) {
    XML_Parser p = XML_ParserCreate(nullptr);
    bool ok = XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
  };
  RunFirstLoads(state, load, [] {}, false);
}

void BM_ElementsFirstMinimalTree(benchmark::State& state) {
  std::vector<MinimalElement>* tree = nullptr;
  auto load = [&](const std::string& doc) {
    tree = new std::vector<MinimalElement>();
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, tree);
    XML_SetElementHandler(p, MinimalStart, NoEnd);
    bool ok = XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
  };
  RunFirstLoads(state, load, [&] { delete tree; }, true);
}

void BM_ElementsFirstLoad(benchmark::State& state) {
  InitEvents();
  Ref<NodeId> root;
  auto load = [&](const std::string& doc) {
    root = Repository::LoadXmlBytes(doc.data(), doc.size(), 7, nullptr, nullptr);
    return bool(root);
  };
  // The repository is made ready before the timed part (as BM_ElementsLoad
  // does), then emptied after it.
  Status::ClearError();
  Repository::Init();
  auto unload = [&] {
    root.Release();
    Repository::Term();
    Status::ClearError();
    Repository::Init();
  };
  RunFirstLoads(state, load, unload, true);
  Repository::Term();
  TermEvents();
}

}  // namespace

BENCHMARK(BM_ElementsRawExpat)->Arg(kFolders1e5)->Arg(kFolders1e6)->Arg(kForms10MB)->Arg(kForms100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsMinimalTree)->Arg(kFolders1e5)->Arg(kFolders1e6)->Arg(kForms10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsLoad)->Arg(kFolders1e5)->Arg(kFolders1e6)->Arg(kForms10MB)->Arg(kForms100MB)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FileRawExpat)->Arg(kFolders1e6)->Arg(kForms10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileLoad)->Arg(kFolders1e6)->Arg(kForms10MB)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ElementsFirstRawExpat)->Arg(kFolders1e5)->Arg(kFolders1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFirstMinimalTree)->Arg(kFolders1e5)->Arg(kFolders1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFirstLoad)->Arg(kFolders1e5)->Arg(kFolders1e6)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatNsHandlers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyAttributesParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentDuplicate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepositoryLoad)->Unit(benchmark::kMillisecond);
