// Devices: serial input delivered to the main thread as "DataReceived"
// against the event queue carrying as many events with argument maps of the
// same shape; printing pages of text and lines through sys-Printer against
// the same calls made straight on a printer context.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "BenchFolder.h"
#include "comm/DT_SerialPort.h"
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "ui/DT_Printer_Win32.h"
#include "values/DT_Var.h"

#include "platform/gfx/DC.h"
#include "platform/gfx/Printer.h"

namespace {

constexpr int kChunk = 64;

// Counts the bytes of every "DataReceived" it is handed on the main thread.
class ByteCounter : public EventListener {
public:
  ~ByteCounter() override { DetachAll(); }
  void OnEvent(EventRecord& r) override {
    Var args = r.GetArgs();
    // "RawData" holds one value per byte, so its count is the number of bytes: an event with a
    // full chunk adds 64.
    m_bytes += args[u"RawData"].GetValueCount();
  }
  // A plain integer is enough, as the events are handed over on the same thread that reads the
  // total in DrainUntil.
  int64_t m_bytes = 0;
};

// Returns only when the total reaches the target, with no limit on the time, so the target must
// not exceed what the other thread sends. Waiting delivers nothing by itself; the listener is
// called from the dispatch.
void DrainUntil(ByteCounter& counter, int64_t target) {
  while (counter.m_bytes < target) {
    GetEventQueueHandle()->Wait(100);
    DispatchQueuedEvents();
  }
}

void BM_SerialChunksToMainThread(benchmark::State& state) {
  const int chunks = int(state.range(0));
  InitEvents();
  SetMainThreadId();
  // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal. grantpt
  // and unlockpt must come before the other end, named by ptsname, is opened as the serial port.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  Ref<SerialPort> port = DT_NEW SerialPort();
  port->Open(StringA(ptsname(master)), 115200, "n", 8, 1);
  if (!Status::IsOK()) {
    state.SkipWithError("the pseudo-terminal did not open");
    return;
  }
  ByteCounter counter;
  port->AddListener(&counter, u"DataReceived", false);
  char chunk[kChunk];
  for (int i = 0; i < kChunk; ++i) chunk[i] = char(i);
  for (auto _ : state) {
    // Written from a second thread because a pseudo-terminal buffers only a limited amount: 2,000
    // chunks are 128,000 bytes, and a write from this thread could block before anything was
    // drained.
    std::thread peer([&] {
      for (int i = 0; i < chunks; ++i) (void)!write(master, chunk, kChunk);
    });
    // The counter is never reset, so the target is the total so far plus this iteration's bytes.
    // Bytes are counted and not events, since a terminal stream does not keep the bounds of the
    // writes.
    DrainUntil(counter, counter.m_bytes + int64_t(chunks) * kChunk);
    peer.join();
  }
  state.SetItemsProcessed(state.iterations() * chunks);
  port->RemoveListener(&counter, u"DataReceived");
  port->Close();
  close(master);
  TermEvents();
}
// Wall time, because the other thread's work and the waits in between do not show in this thread's
// processor time.
BENCHMARK(BM_SerialChunksToMainThread)->Arg(2000)->UseRealTime();

// The same number of events, each with a map of the serial event's shape.
void BM_EventQueueWithChunkMaps(benchmark::State& state) {
  const int chunks = int(state.range(0));
  InitEvents();
  SetMainThreadId();
  EventSource source;
  ByteCounter counter;
  source.AddListener(&counter, u"DataReceived", false);
  char chunk[kChunk];
  for (int i = 0; i < kChunk; ++i) chunk[i] = char(i + 1);
  for (auto _ : state) {
    std::thread worker([&] {
      for (int i = 0; i < chunks; ++i) {
        Var args;
        args[u"Text"].SetStringA(StringA::FromBytes(chunk, kChunk));
        Var& raw = args[u"RawData"];
        // The cast to uint8_t keeps a byte above 127 from being sign-extended into a huge number
        // where char is signed; the values here run from 1 to 64.
        for (int j = 0; j < kChunk; ++j) raw[j].SetUInt32(uint8_t(chunk[j]));
        source.FireEvent(u"DataReceived", args);
      }
    });
    DrainUntil(counter, counter.m_bytes + int64_t(chunks) * kChunk);
    worker.join();
  }
  state.SetItemsProcessed(state.iterations() * chunks);
  TermEvents();
}
BENCHMARK(BM_EventQueueWithChunkMaps)->Arg(2000)->UseRealTime();

constexpr int kPages = 100;

std::string PdfFolder() {
  static std::string dir = [] {
    std::string d = benchfs::Folder();
    setenv("MORVANE_PDF_DIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

void BM_PrinterPages(benchmark::State& state) {
  // Called for the environment variable it sets on its first use, before the printer is looked up.
  PdfFolder();
  Ref<Printer> printer = DT_NEW Printer();
  printer->UsePrinterByName(u"Morvane PDF");
  for (auto _ : state) {
    plat::SetPdfOutputPath(*printer->GetDevice(), PdfFolder() + "/printer.pdf");
    printer->StartDoc(u"bench");
    for (int page = 0; page < kPages; ++page) {
      for (int line = 0; line < 40; ++line) {
        printer->DrawText(u"Item 1234 ........ 12.50", 100, 100 + line * 60, -1, -1);
        printer->DrawLine(100, 150 + line * 60, 2000, 150 + line * 60, 2);
      }
      // NewPage only goes between pages: 100 pages take 99 calls, as the drawing of the first
      // follows StartDoc directly.
      if (page + 1 < kPages) printer->NewPage();
    }
    printer->EndDoc();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_PrinterPages)->Unit(benchmark::kMillisecond);

void BM_PrinterContextPages(benchmark::State& state) {
  PdfFolder();
  std::unique_ptr<plat::DC> dc = plat::CreatePrinterDC(plat::BuiltinPdfPrinter);
  const int32_t offset = dc->DeviceCaps(plat::DeviceCap::PhysicalOffsetX);
  for (auto _ : state) {
    plat::SetPdfOutputPath(*dc, PdfFolder() + "/context.pdf");
    plat::StartDoc(*dc, u"bench");
    plat::StartPage(*dc);
    for (int page = 0; page < kPages; ++page) {
      for (int line = 0; line < 40; ++line) {
        // The rectangle's bottom leaves room for all the lines: the last one starts at 100 + 39 *
        // 60 = 2440, plus the offset, well above 3400.
        plat::Rect r{100 + offset, 100 + line * 60 + offset, 2400, 3400};
        dc->DrawText(u"Item 1234 ........ 12.50", r, plat::DtNoPrefix);
        // The pen is selected and the old one put back for every line drawn, so a new pen per line
        // is part of the measured cost.
        plat::Pen old = dc->SelectPen(plat::Pen::Solid(0, 2));
        dc->MoveTo({100 + offset, 150 + line * 60 + offset});
        dc->LineTo({2000 + offset, 150 + line * 60 + offset});
        dc->SelectPen(old);
      }
      plat::EndPage(*dc);
      // One page is opened before the loop and 99 here, which matches the 100 calls of EndPage;
      // none is left open when the document ends.
      if (page + 1 < kPages) plat::StartPage(*dc);
    }
    plat::EndDoc(*dc);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_PrinterContextPages)->Unit(benchmark::kMillisecond);

}  // namespace
