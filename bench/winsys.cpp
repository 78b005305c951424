// The window system's message throughput, and full repaints of an 800x600
// window presented to a private X server.
#include <benchmark/benchmark.h>

#include "XServer.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

// Two window procedures do the measured work, each reading what it needs from its window's
// GWLP_USERDATA slot: the address of a counter in one, a frame number in the other. The first
// benchmark posts batches of WM_USER, drains the queue and checks that the counter saw them all.
// The second changes the frame number, invalidates the window and forces a paint each time. Both
// open a display, register the classes, create a window and close the display at the end.
LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    ++*reinterpret_cast<int64_t*>(GetWindowLongPtr(h, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// Fills the whole client area with a colour that changes every frame.
LRESULT FramesProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    intptr_t frame = GetWindowLongPtr(h, GWLP_USERDATA);
    RECT c;
    GetClientRect(h, &c);
    // The casts wrap at 256: frame 40 gives red 280 - 256 = 24.
    ps.dc->FillRect(Rect(c.left, c.top, c.right, c.bottom), Rgb(uint8_t(frame * 7), uint8_t(frame * 13), 128));
    // The modulo keeps the 100-pixel square inside the 800-pixel width, its right edge reaching
    // 799 at most.
    ps.dc->FillRect(Rect(int32_t(frame % 700), 100, int32_t(frame % 700) + 100, 200), ColorBlack);
    EndPaint(h, ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// The benchmark library can call a benchmark function several times, so the flag keeps the classes
// from being registered again.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASS c;
  c.lpfnWndProc = CountingProc;
  c.lpszClassName = "BenchCounter";
  RegisterClass(c);
  c.lpfnWndProc = FramesProc;
  c.lpszClassName = "BenchFrames";
  RegisterClass(c);
  done = true;
}

void BM_PostAndDispatch(benchmark::State& state) {
  OpenDisplayOfKind(DisplayKind::Headless);
  RegisterOnce();
  int64_t count = 0;
  HWND h = CreateWindowEx(0, "BenchCounter", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr);
  // The window holds the address of a local, so WM_USER may reach it only while this function
  // runs.
  SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<intptr_t>(&count));
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) PostMessage(h, WM_USER, 0, 0);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(m);
  }
  if (count != state.iterations() * batch) state.SkipWithError("messages were lost");
  state.SetItemsProcessed(count);
  CloseDisplay();
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64)->Arg(1024);

void BM_FullRepaint800x600OnXvfb(benchmark::State& state) {
  uitest::XServer server;
  if (!server.Start() || !OpenDisplayOfKind(DisplayKind::X11)) {
    state.SkipWithError("no Xvfb could be started");
    return;
  }
  RegisterOnce();
  HWND h = CreateWindowEx(0, "BenchFrames", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0, nullptr);
  // Handles the messages left from creating the window, so they stay out of the timed loop.
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(m);
  intptr_t frame = 0;
  for (auto _ : state) {
    SetWindowLongPtr(h, GWLP_USERDATA, ++frame);
    InvalidateRect(h, nullptr, false);
    // Paints at once instead of waiting for WM_PAINT to come through the message queue.
    UpdateWindow(h);
    FlushDisplay();  // the server has taken the frame
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The display is closed while its server is still running.
  CloseDisplay();
  server.Stop();
}
BENCHMARK(BM_FullRepaint800x600OnXvfb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
