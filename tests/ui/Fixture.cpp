/*
 * Messages dispatched by the pump reach the recorder procedure, which appends them to one
 * process-wide log that tests filter or clear. Setup opens the headless display before registering
 * the class, and both setup and teardown empty the log so records don't carry over between tests.
 */
#include "Fixture.h"

#include <algorithm>

using namespace plat;

namespace uitest {

std::vector<Record>& Log() {
  static std::vector<Record> log;
  return log;
}

void ClearLog() { Log().clear(); }

std::vector<UINT> Messages(const std::vector<UINT>& interesting, HWND only) {
  std::vector<UINT> out;
  for (const Record& r : Log()) {
    if (only && r.hwnd != only) continue;
    if (std::find(interesting.begin(), interesting.end(), r.msg) != interesting.end()) out.push_back(r.msg);
  }
  return out;
}

static LRESULT RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Log().push_back(Record{h, m, w, l});
  return DefWindowProc(h, m, w, l);
}

void RegisterRecorder() {
  WNDCLASS c;
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = RecorderProc;
  c.background = Rgb(255, 255, 255);
  c.lpszClassName = "Recorder";
  RegisterClass(c);  // false after the first time, which is fine
}

void Pump() {
  MSG m;
  // The bound ends the loop even if handlers keep queuing new messages.
  for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) {
      // Reposted so an enclosing message loop still sees the quit; without the break, this loop
      // would fetch it again.
      PostQuitMessage(static_cast<int32_t>(m.wParam));
      break;
    }
    TranslateMessage(m);
    DispatchMessage(m);
  }
}

void Settle() {
  FlushDisplay();
  Pump();
}

HWND MakeTop(int x, int y, int w, int h, uint32_t style, uint32_t ex, HWND owner) {
  return CreateWindowEx(ex, "Recorder", u"top", style, x, y, w, h, owner, 0, nullptr);
}

HWND MakeChild(HWND parent, int x, int y, int w, int h, uintptr_t id, uint32_t style) {
  return CreateWindowEx(0, "Recorder", u"child", style, x, y, w, h, parent, id, nullptr);
}

void UiTest::SetUp() {
  ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::Headless));
  RegisterRecorder();
  ClearLog();
}

void UiTest::TearDown() {
  CloseDisplay();
  MSG m;
  // Leftovers are dropped undispatched, including a quit that Pump reposted, so the next test
  // doesn't receive them.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  ClearLog();
}

}  // namespace uitest
