// The code editor against the window system's multi-line EDIT control: one
// keystroke (a character typed, then taken back with Backspace: two
// keystrokes an iteration) in the middle of a 20,000-line script, each
// followed by the repaint of an 800x600 window on the headless display.
// The code editor also restyles what the keystroke changed. Both run in
// the same process on the same text; compare items per second. Restyling
// the whole script is compared with one pass of the function scanner's
// tokenizer over it (bytes per second).
//
// Run with MORVANE_DISPLAY=headless and the tests' fonts
// (FONTCONFIG_FILE=tests/fonts/fonts.conf) in a Release build.
#include <benchmark/benchmark.h>

#include <string>

#include "studio/script/AP_FunctionScan.h"

#include "platform/codeedit/CodeEdit.h"
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

constexpr int Lines = 20000;

// A script of ordinary lines: functions, loops, strings and comments.
std::string Script() {
  std::string s;
  for (int i = 0; s.size() < 1 || i < Lines; ++i) {
    switch (i % 8) {
      case 0: s += "function step" + std::to_string(i) + "(app, count) {\n"; break;
      case 1: s += "  var total = 0; // running total of the forms\n"; break;
      case 2: s += "  for (var i = 0; i < app.forms.length; i++) {\n"; break;
      case 3: s += "    total += app.forms[i].fields.length * 2;\n"; break;
      case 4: s += "  }\n"; break;
      case 5: s += "  /* the answer goes back to the caller */\n"; break;
      case 6: s += "  return \"total: \" + total;\n"; break;
      default: s += "}\n"; break;
    }
  }
  return s;
}

std::u16string Widened(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Backspace comes as the control takes it: the code editor acts on the key,
// the EDIT control on the character.
void Keystrokes(benchmark::State& state, HWND h, bool backspaceIsKey) {
  for (auto _ : state) {
    SendMessage(h, WM_CHAR, 'x', 0);
    UpdateWindow(h);
    if (backspaceIsKey)
      SendMessage(h, WM_KEYDOWN, VK_BACK, 0);
    else
      SendMessage(h, WM_CHAR, 0x08, 0);
    UpdateWindow(h);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_KeystrokeCodeEditor(benchmark::State& state) {
  OpenDisplayOfKind(DisplayKind::Headless);
  RegisterCodeEditClass();
  HWND h = CreateWindowEx(0, CodeEditClassName, u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 800, 600, nullptr, 0,
                          nullptr);
  SendMessage(h, SCI_SETLEXER, SCLEX_ESCRIPT, 0);
  SendMessage(h, SCI_SETKEYWORDS, 0, reinterpret_cast<LPARAM>("function var for return"));
  SendMessage(h, SCI_SETKEYWORDS, 1, reinterpret_cast<LPARAM>("app"));
  SendMessage(h, SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), reinterpret_cast<LPARAM>("1"));
  SendMessage(h, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(Script().c_str()));
  SendMessage(h, SCI_GOTOLINE, Lines / 2 + 1, 0);
  SendMessage(h, SCI_GOTOPOS, SendMessage(h, SCI_GETLINEENDPOSITION, Lines / 2 + 1, 0) - 10, 0);
  UpdateWindow(h);
  const LRESULT length = SendMessage(h, SCI_GETLENGTH, 0, 0);
  Keystrokes(state, h, true);
  if (SendMessage(h, SCI_GETLENGTH, 0, 0) != length)
    state.SkipWithError("the keystrokes did not cancel out");
  DestroyWindow(h);
}
BENCHMARK(BM_KeystrokeCodeEditor)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeEditControl(benchmark::State& state) {
  OpenDisplayOfKind(DisplayKind::Headless);
  HWND h = CreateWindowEx(0, EditClassName, u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL |
                          ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0, 800, 600, nullptr, 0, nullptr);
  std::u16string text = Widened(Script());
  // The same place: ten characters before the end of the middle line.
  size_t at = 0;
  for (int line = 0; line < Lines / 2 + 2; ++line) at = text.find(u'\n', at) + 1;
  SetWindowText(h, text.c_str());
  SendMessage(h, EM_SETSEL, at - 11, static_cast<LPARAM>(at - 11));
  SendMessage(h, EM_SCROLLCARET, 0, 0);
  UpdateWindow(h);
  Keystrokes(state, h, false);
  DestroyWindow(h);
}
BENCHMARK(BM_KeystrokeEditControl)->Unit(benchmark::kMicrosecond);

// Restyling the whole script from its start (lexing and fold levels).
void BM_RestyleWholeScript(benchmark::State& state) {
  OpenDisplayOfKind(DisplayKind::Headless);
  RegisterCodeEditClass();
  HWND h = CreateWindowEx(0, CodeEditClassName, u"", WS_POPUP, 0, 0, 800, 600, nullptr, 0, nullptr);
  SendMessage(h, SCI_SETLEXER, SCLEX_ESCRIPT, 0);
  SendMessage(h, SCI_SETKEYWORDS, 0, reinterpret_cast<LPARAM>("function var for return"));
  SendMessage(h, SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), reinterpret_cast<LPARAM>("1"));
  std::string script = Script();
  SendMessage(h, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(script.c_str()));
  for (auto _ : state) {
    SendMessage(h, SCI_COLOURISE, 0, -1);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
  DestroyWindow(h);
}
BENCHMARK(BM_RestyleWholeScript)->Unit(benchmark::kMillisecond);

// One pass of the function scanner's tokenizer over the same script (as the
// UTF-16 text it reads); bytes counted as the restyle counts them.
void BM_FunctionScanTokenizer(benchmark::State& state) {
  const std::string script = Script();
  const std::u16string text = Widened(script);
  for (auto _ : state) {
    FunctionScanTokenizer tokens(text.c_str());
    int64_t count = 0;
    while (tokens.Next().kind != ScanTokenKind::End)
      ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_FunctionScanTokenizer)->Unit(benchmark::kMillisecond);

}  // namespace
