// The device emulator against its baselines, in one run on a private X
// server:
//  - a 100-element form opened on an emulated device (inside a device
//    emulator) to its first presented frame, against the same form on the
//    desktop HAL; the goal is at most 1.5x;
//  - the designer's overlays of a 50-element selection rebuilt (the old
//    selection's windows destroyed, one outline per element, the group
//    outline and the handles placed), against destroying and creating 50
//    plain pop-up windows with window regions and placing them; the goal is
//    at most 2x.
#include <benchmark/benchmark.h>

#include <vector>

#include "UiBench.h"
#include "XServer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"


namespace {

constexpr int kTiles = 100;
constexpr int kSelected = 50;

plat::Rect TileRect(int i) { return plat::Rect{(i % 10) * 48, (i / 10) * 40, (i % 10) * 48 + 40, (i / 10) * 40 + 32}; }

uitest::XServer g_server;

// The X server, the framework, a device definition without a skin and a
// frame form holding a device emulator (in design mode when asked).
struct Bench {
  Ref<CommonForm> frame;
  Ref<DeviceEmulator> emulator;
};

Bench* Start(bool design) {
  static Bench* made[2] = {nullptr, nullptr};
  if (made[design])
    return made[design];
  static bool server = false;
  if (!server) {
    uibench::StartFramework();
    if (!g_server.Start() || !plat::OpenDisplayOfKind(plat::DisplayKind::X11))
      return nullptr;
    Repository::Init();
    Ref<Document> doc = Document::Create();
    doc->SetXmlText(String(u"<Root GUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B000\">"
                           u"<Device GUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B001\" Name=\"BENCH\" Model=\"Bench\" Skin=\"\"/>"
                           u"<ui-DeviceEmulator GUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B002\""
                           u" deviceGUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B001\"/>"
                           u"<ui-DeviceEmulator GUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B003\" DesignMode=\"true\""
                           u" deviceGUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B001\"/></Root>"));
    Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    server = true;
  }
  Ref<NodeId> node = Repository::FindById(
      ParseNodeGuid(String(design ? u"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B003" : u"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B002")));
  if (!node)
    return nullptr;
  auto* b = new Bench();
  b->frame = DT_NEW CommonForm();
  b->frame->InitFromAttributes(nullptr, nullptr);
  b->frame->X().SetPixels(design ? 520 : 0);
  b->frame->Y().SetPixels(0);
  b->frame->Width().SetPixels(500);
  b->frame->Height().SetPixels(460);
  b->emulator = DT_NEW DeviceEmulator();
  b->emulator->InitDeviceEmulator(node->GetAttributes().Get());
  b->emulator->Width().SetPercent(100);
  b->emulator->Height().SetPercent(100);
  b->frame->ChildInsert(b->emulator.Get(), nullptr, true);
  Var result;
  b->frame->Open(result, false, nullptr, String());
  uibench::DrainAndPresent();
  made[design] = b;
  return b;
}

Ref<CommonForm> MakeForm(HAL* hal) {
  Ref<CommonForm> form = uibench::TileForm(hal, 480, 400, kTiles, TileRect, 0);
  form->X().SetPixels(0);
  form->Y().SetPixels(0);
  return form;
}

void OpenToFirstFrame(benchmark::State& state, bool emulated) {
  Bench* b = Start(false);
  Ref<HAL> hal = emulated && b ? b->emulator->GetDeviceHAL() : GetUIHAL();
  if (!b || !hal) {
    state.SkipWithError("no X server or no device");
    return;
  }
  uibench::TimeOpenToFirstFrame(state, [&] { return MakeForm(hal.Get()); });
}

void BM_EmulatedFormOpenToFirstFrame(benchmark::State& state) { OpenToFirstFrame(state, true); }
void BM_DesktopFormOpenToFirstFrame(benchmark::State& state) { OpenToFirstFrame(state, false); }
BENCHMARK(BM_EmulatedFormOpenToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopFormOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// A new selection of the designed form's first 50 elements, each time.
void BM_RebuildOverlaysOf50(benchmark::State& state) {
  Bench* b = Start(true);
  DesignHook* hook = b ? b->emulator->GetDesignHook() : nullptr;
  if (!hook) {
    state.SkipWithError("no X server or no designer's hook");
    return;
  }
  Ref<CommonForm> form = MakeForm(b->emulator->GetDeviceHAL().Get());
  Var result;
  form->Open(result, false, nullptr, String());
  uibench::DrainAndPresent();
  std::vector<DesignHook::Item> items;
  for (int i = 0; i < kSelected; ++i)
    items.push_back(DesignHook::Item{Ref<Element>(form->GetChildContainerWindow()->GetChild(i)), i ? 0x1B0u : 0x3B0u});
  hook->SetSelection(items);
  for (auto _ : state) {
    hook->SetSelection(items);
    uibench::DrainAndPresent();
  }
  hook->ClearSelection();
  form->Destroy();
  uibench::DrainAndPresent();
}
BENCHMARK(BM_RebuildOverlaysOf50)->Unit(benchmark::kMillisecond);

void PaintOutline(plat::DC& dc) { dc.FillRect(plat::Rect{0, 0, 48, 40}, plat::Color(0xFF00FF)); }

// The old 50 pop-ups destroyed, 50 new ones made, shaped as hollow frames
// and placed, each time.
void BM_Plain50PopupsWithRegions(benchmark::State& state) {
  if (!Start(false)) {
    state.SkipWithError("no X server");
    return;
  }
  uibench::RegisterPaintingClass<PaintOutline>("BenchOutline");
  std::vector<plat::HWND> windows;
  for (auto _ : state) {
    for (plat::HWND h : windows)
      plat::DestroyWindow(h);
    windows.clear();
    for (int i = 0; i < kSelected; ++i) {
      const plat::Rect r = TileRect(i).Offset(520, 40);
      plat::HWND h = plat::CreateWindowEx(plat::WS_EX_TOOLWINDOW | plat::WS_EX_TOPMOST | plat::WS_EX_NOACTIVATE,
                                          "BenchOutline", u"", plat::WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr);
      plat::Region frame(plat::Rect{0, 0, r.Width(), r.Height()});
      frame.Subtract(plat::Rect{1, 1, r.Width() - 1, r.Height() - 1});
      plat::SetWindowRgn(h, &frame, true);
      plat::SetWindowPos(h, plat::HWND_TOP, r.left, r.top, r.Width(), r.Height(),
                         plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
      windows.push_back(h);
    }
    uibench::DrainAndPresent();
  }
  for (plat::HWND h : windows)
    plat::DestroyWindow(h);
  uibench::DrainAndPresent();
}
BENCHMARK(BM_Plain50PopupsWithRegions)->Unit(benchmark::kMillisecond);

}  // namespace
