// What the form benchmarks share: the form framework started once per
// program, the message queue drained, and a whole form repainted into a
// memory DC as the timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace uibench {

// Events with this thread as the main one, the colour schemes, the desktop
// HAL and the list of open forms; the display is the caller's choice.
inline void StartFramework() {
  static bool started = false;
  if (started)
    return;
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  StartOpenForms();
  started = true;
}

// The framework on the headless display, once.
inline void StartHeadless() {
  static bool started = false;
  if (started)
    return;
  StartFramework();
  plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
  started = true;
}

// Dispatches every message waiting in this thread's queue.
inline void Drain() {
  plat::MSG m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE))
    plat::DispatchMessage(m);
}

// Queued events and waiting messages, handled until neither is left (at
// most 50 rounds).
inline void Settle() {
  for (int i = 0; i < 50; ++i) {
    DispatchQueuedEvents();
    plat::MSG m;
    if (!plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_NOREMOVE))
      return;
    Drain();
  }
}

// The timed loop: the open form painted whole, width x height, into a
// memory DC.
inline void RepaintWhole(benchmark::State& state, CommonForm& form, int width, int height) {
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(width, height));
  plat::Region all(plat::Rect{0, 0, width, height});
  for (auto _ : state)
    form.PaintHost(dc.get(), all);
}

// Dispatches the queue and hands what was drawn to the display.
inline void DrainAndPresent() {
  Drain();
  plat::FlushDisplay();
}

// The timed loop: a form made by `make`, opened without modality up to its
// first presented frame; destroying it is not timed.
template <class Make>
void TimeOpenToFirstFrame(benchmark::State& state, Make make) {
  for (auto _ : state) {
    Ref<CommonForm> form = make();
    Var result;
    form->Open(result, false, nullptr, String());
    DrainAndPresent();
    state.PauseTiming();
    form->Destroy();
    DrainAndPresent();
    state.ResumeTiming();
  }
}

// A windowless element filled with its colour.
class BenchTile : public Window {
public:
  explicit BenchTile(ColorRef c) { SetBkColor(c); }
};

inline ColorRef TileColor(int i) { return ColorRef((i * 2654435761u) & 0xFFFFFF); }

// A form of width x height on the HAL (null: the UI HAL) holding `count`
// tiles placed at rectOf(i), each coloured by TileColor.
inline Ref<CommonForm> TileForm(HAL* hal, int width, int height, int count, plat::Rect (*rectOf)(int),
                                uint32_t tileFlags) {
  Ref<CommonForm> form(DT_NEW CommonForm());
  if (hal)
    form->SetHAL(hal);
  form->InitFromAttributes(nullptr, nullptr);
  form->Width().SetPixels(width);
  form->Height().SetPixels(height);
  for (int i = 0; i < count; ++i) {
    Ref<BenchTile> t(DT_NEW BenchTile(TileColor(i)));
    const plat::Rect r = rectOf(i);
    t->X().SetPixels(r.left);
    t->Y().SetPixels(r.top);
    t->Width().SetPixels(r.Width());
    t->Height().SetPixels(r.Height());
    t->SetElementFlags(tileFlags, 0);
    form->ChildInsert(t.Get(), nullptr, true);
  }
  return form;
}

// A window class, registered under the name, whose windows paint with the
// function and leave every other message to the default.
template <void (*PaintFn)(plat::DC&)>
plat::LRESULT PaintingProc(plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
  if (m != plat::WM_PAINT)
    return plat::DefWindowProc(h, m, w, l);
  plat::PAINTSTRUCT ps;
  plat::BeginPaint(h, &ps);
  PaintFn(*ps.dc);
  plat::EndPaint(h, ps);
  return 0;
}
template <void (*PaintFn)(plat::DC&)>
void RegisterPaintingClass(const char* name) {
  plat::WNDCLASS c;
  c.lpfnWndProc = PaintingProc<PaintFn>;
  c.lpszClassName = name;
  plat::RegisterClass(c);
}

}  // namespace uibench
