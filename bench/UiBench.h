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

// The timed loop: the open form painted whole, width x height, into a
// memory DC.
inline void RepaintWhole(benchmark::State& state, CommonForm& form, int width, int height) {
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(width, height));
  plat::Region all(plat::Rect{0, 0, width, height});
  for (auto _ : state)
    form.PaintHost(dc.get(), all);
}

}  // namespace uibench
