// The message box window and the small push button it (and the common
// dialogs) use.
#include "platform/ui/MessageBoxWindow.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/gfx/DC.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Utf.h"

namespace plat::ui {

// --- push button ------------------------------------------------------------
// A button that sends WM_COMMAND (BN_CLICKED, code 0) with its id to its
// parent when clicked, or when Space or Enter is pressed while it has the
// focus.
constexpr const char* kButtonClass = "MorvanePushButton";

static LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Extra slot 0: 1 while the mouse holds it down.
  auto click = [h] {
    HWND parent = GetParent(h);
    uintptr_t id = static_cast<uintptr_t>(GetWindowLongPtr(h, GWLP_ID));
    if (parent) SendMessage(parent, WM_COMMAND, id & 0xFFFF, reinterpret_cast<LPARAM>(h));
  };
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      RECT c;
      GetClientRect(h, &c);
      bool pressed = GetWindowLongPtr(h, 0) != 0;
      bool focused = GetFocus() == h;
      DC& dc = *ps.dc;
      Rect r(c.left, c.top, c.right, c.bottom);
      dc.FillRect(r, pressed ? Rgb(204, 228, 247) : Rgb(225, 225, 225));
      dc.FrameRect(r, Brush::Solid(focused ? Rgb(0, 120, 215) : Rgb(173, 173, 173)));
      if (focused) dc.FrameRect(r.Deflate(1, 1), Brush::Solid(Rgb(0, 120, 215)));
      dc.SetBkMode(BkMode::Transparent);
      dc.SetTextColor(ColorBlack);
      std::u16string text = GetWindowText(h);
      dc.DrawText(text, r, DtCenter | DtVCenter | DtSingleLine | DtNoPrefix);
      EndPaint(h, ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, false);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(h);
      SetWindowLongPtr(h, 0, 1);
      SetCapture(h);
      InvalidateRect(h, nullptr, false);
      return 0;
    case WM_LBUTTONUP: {
      bool wasDown = GetWindowLongPtr(h, 0) != 0;
      SetWindowLongPtr(h, 0, 0);
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, false);
      RECT c;
      GetClientRect(h, &c);
      if (wasDown && c.Contains(POINT{GetXParam(l), GetYParam(l)})) click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetWindowLongPtr(h, 0, 0);
      InvalidateRect(h, nullptr, false);
      return 0;
    case WM_KEYDOWN:
      if (w == VK_SPACE || w == VK_RETURN) {
        click();
        return 0;
      }
      return DefWindowProc(h, m, w, l);
    default:
      return DefWindowProc(h, m, w, l);
  }
}

// --- message box ------------------------------------------------------------

struct BoxState {
  int answer = 0;
  int escapeAnswer = 0;  // 0: Escape and the close box do nothing
  std::u16string text;
  uint32_t icon = 0;
  std::vector<HWND> buttons;
  HWND focused = nullptr;  // the button that had the keys when the box was left
  RECT textRect;
  uint32_t textFormat = 0;
};

static BoxState* Box(HWND h) { return reinterpret_cast<BoxState*>(GetWindowLongPtr(h, 0)); }

static void DrawIcon(DC& dc, uint32_t icon, int32_t x, int32_t y) {
  if (!icon) return;
  Color fill = icon == MbIconError ? Rgb(232, 17, 35) : icon == MbIconWarning ? Rgb(255, 185, 0) : Rgb(0, 120, 215);
  const char16_t* glyph = icon == MbIconError ? u"\u00D7" : icon == MbIconWarning ? u"!" : icon == MbIconQuestion ? u"?" : u"i";
  dc.SelectPen(Pen::Solid(fill, 1));
  dc.SelectBrush(Brush::Solid(fill));
  dc.Ellipse(Rect(x, y, x + 32, y + 32));
  dc.SelectFont(Font::FromPoints(u"DejaVu Sans", 16, FontWeightBold));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(icon == MbIconWarning ? ColorBlack : ColorWhite);
  Rect r(x, y, x + 32, y + 32);
  dc.DrawText(glyph, r, DtCenter | DtVCenter | DtSingleLine | DtNoPrefix);
}

static LRESULT BoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  BoxState* s = Box(h);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      if (s) {
        DC& dc = *ps.dc;
        DrawIcon(dc, s->icon, 16, 16);
        dc.SelectFont(Font());
        dc.SetBkMode(BkMode::Transparent);
        dc.SetTextColor(ColorBlack);
        Rect t(s->textRect.left, s->textRect.top, s->textRect.right, s->textRect.bottom);
        dc.DrawText(s->text, t, s->textFormat);
      }
      EndPaint(h, ps);
      return 0;
    }
    case WM_COMMAND:
      if (s && LoWord(w) >= IdOk && LoWord(w) <= IdNo) s->answer = LoWord(w);
      return 0;
    case WM_CLOSE:
      if (s && s->escapeAnswer) s->answer = s->escapeAnswer;
      return 0;  // never destroyed by a close request; the loop ends it
    case WM_ACTIVATE:
      // The keys come back to the button that had them (the first one when
      // none had): a box made active again after the user was in another
      // program still answers Return and the arrows.
      if (s && LoWord(w) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (std::find(s->buttons.begin(), s->buttons.end(), f) != s->buttons.end()) s->focused = f;
      } else if (s && !s->buttons.empty()) {
        HWND f = GetFocus();
        if (std::find(s->buttons.begin(), s->buttons.end(), f) == s->buttons.end())
          SetFocus(s->focused && IsWindow(s->focused) ? s->focused : s->buttons.front());
      }
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

static void Buttons(uint32_t set, std::vector<std::pair<int, const char16_t*>>* out, int* escape) {
  switch (set) {
    case MbOkCancel: *out = {{IdOk, u"OK"}, {IdCancel, u"Cancel"}}; *escape = IdCancel; break;
    case MbAbortRetryIgnore: *out = {{IdAbort, u"Abort"}, {IdRetry, u"Retry"}, {IdIgnore, u"Ignore"}}; *escape = 0; break;
    case MbYesNoCancel: *out = {{IdYes, u"Yes"}, {IdNo, u"No"}, {IdCancel, u"Cancel"}}; *escape = IdCancel; break;
    case MbYesNo: *out = {{IdYes, u"Yes"}, {IdNo, u"No"}}; *escape = 0; break;
    case MbRetryCancel: *out = {{IdRetry, u"Retry"}, {IdCancel, u"Cancel"}}; *escape = IdCancel; break;
    default: *out = {{IdOk, u"OK"}}; *escape = IdOk; break;
  }
}

// Shows the box on the display someone looks at. A box may come before any
// window has opened the display (a start script that shows one with no form
// open, a second program that cannot reach the first): the display then opens
// as the environment names it, on the main thread, where the program's
// windows live (another thread never opens it under the main thread's feet).
// 0 when no one could see the box (headless, or no display could be opened);
// the kernel then answers it without a window.
static int Presenter(void* owner, const char* text, const char* caption, uint32_t flags) {
  if (!IsDisplayOpen()) {
    if (ChosenDisplayKind() != DisplayKind::X11 || gettid() != getpid()) return 0;
    std::string error;
    if (!OpenDisplay(&error)) {
      std::fprintf(stderr, "morvane: message box not shown: %s\n", error.c_str());
      return 0;
    }
  }
  if (GetDisplayKind() != DisplayKind::X11) return 0;
  return plat::ShowMessageBoxWindow(reinterpret_cast<HWND>(owner), text, caption, flags);
}

void RegisterMessageBoxClasses() {
  WNDCLASS b;
  b.lpfnWndProc = ButtonProc;
  b.cbWndExtra = sizeof(intptr_t);
  b.lpszClassName = kButtonClass;
  RegisterClass(b);
  WNDCLASS c;
  c.lpfnWndProc = BoxProc;
  c.cbWndExtra = sizeof(intptr_t);
  c.background = Rgb(255, 255, 255);
  c.lpszClassName = MessageBoxClassName;
  RegisterClass(c);
}

// Installed once, with the window system, for the life of the program.
static const bool g_presenterInstalled = (SetMessageBoxPresenter(Presenter), true);

}  // namespace plat::ui

namespace plat {
using namespace ui;

int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, uint32_t flags) {
  RegisterBuiltinClasses();
  BoxState state;
  state.text = FromUtf8(text ? text : "");
  uint32_t icon = flags & 0xF0;
  state.icon = (icon == MbIconError || icon == MbIconQuestion || icon == MbIconWarning || icon == MbIconInformation) ? icon : 0;
  std::vector<std::pair<int, const char16_t*>> set;
  Buttons(flags & 0xF, &set, &state.escapeAnswer);

  // Measure the text, wrapped at 400 pixels. The box always fits on the
  // work area, its buttons in sight: a word wider than the screen leaves (a
  // long path) is broken where the screen ends, and text taller than it is
  // cut after the last whole line that fits.
  std::unique_ptr<DC> measure = DC::CreateMemory();
  measure->SelectBitmap(measure->CreateCompatibleBitmap(1, 1));
  measure->SelectFont(Font());
  int32_t iconW = state.icon ? 48 : 0;
  RECT area = GetWorkArea();
  RECT chrome{0, 0, 0, 0};
  AdjustWindowRectEx(&chrome, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0);
  const int32_t widest = std::max<int32_t>(area.Width() - chrome.Width() - 32 - iconW, 100);
  state.textFormat = DtLeft | DtWordBreak | DtNoPrefix | DtExpandTabs;
  Rect tr(0, 0, 400, 0);
  measure->DrawText(state.text, tr, state.textFormat | DtCalcRect);
  if (tr.Width() > widest) {
    state.textFormat |= DtEditControl;
    tr = Rect(0, 0, widest, 0);
    measure->DrawText(state.text, tr, state.textFormat | DtCalcRect);
  }
  int32_t bw = 80, bh = 26, gap = 8;
  const int32_t tallest = std::max<int32_t>(area.Height() - chrome.Height() - 16 - 20 - bh - 12, 32);
  if (tr.Height() > tallest) {
    state.textFormat |= DtEditControl;
    tr.bottom = tr.top + tallest;
  }
  int32_t buttonsW = static_cast<int32_t>(set.size()) * bw + static_cast<int32_t>(set.size() - 1) * gap;
  int32_t clientW = std::max(16 + iconW + tr.Width() + 16, buttonsW + 32);
  clientW = std::max(clientW, 200);
  int32_t bodyH = std::max(tr.Height(), state.icon ? 32 : 0);
  int32_t clientH = 16 + bodyH + 20 + bh + 12;
  state.textRect = RECT{16 + iconW, 16 + std::max(0, (bodyH - tr.Height()) / 2), 16 + iconW + tr.Width(),
                        16 + std::max(0, (bodyH - tr.Height()) / 2) + tr.Height()};
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT wr{0, 0, clientW, clientH};
  AdjustWindowRectEx(&wr, style, 0);
  // Centred on the owner, else on the work area, and kept on the work area.
  RECT work = area;
  if (Window* o = FromHandle(owner)) GetWindowRect(H(TopLevelOf(o)), &area);
  int32_t x = area.left + (area.Width() - wr.Width()) / 2, y = area.top + (area.Height() - wr.Height()) / 2;
  x = std::max(work.left, std::min(x, work.right - wr.Width()));
  y = std::max(work.top, std::min(y, work.bottom - wr.Height()));
  std::u16string cap = FromUtf8(caption ? caption : "");
  Window* ownerTop = FromHandle(owner) ? TopLevelOf(FromHandle(owner)) : nullptr;
  // A box waits for an answer: it shows over every window of the program,
  // those kept on top (tool windows, dialogs raised over them) included.
  HWND box = CreateWindowEx(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, MessageBoxClassName,
                            cap.c_str(), style, x, y, wr.Width(), wr.Height(), H(ownerTop), 0, nullptr);
  if (!box) return state.escapeAnswer ? state.escapeAnswer : set.front().first;
  SetWindowLongPtr(box, 0, reinterpret_cast<intptr_t>(&state));
  int32_t bx = (clientW - buttonsW) / 2, by = clientH - 12 - bh;
  for (const auto& [id, label] : set) {
    HWND b = CreateWindowEx(0, kButtonClass, label, WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx, by, bw, bh, box,
                            static_cast<uintptr_t>(id), nullptr);
    state.buttons.push_back(b);
    bx += bw + gap;
  }
  // Task-modal: the thread's other windows wait for the answer.
  std::vector<HWND> disabled;
  uint32_t me = CurrentQueue()->threadId;
  for (Window* t : std::vector<Window*>(G().topLevels)) {
    if (H(t) == box || t->threadId != me || (t->style & WS_DISABLED)) continue;
    disabled.push_back(H(t));
    EnableWindow(H(t), false);
  }
  // In the foreground, over other programs' windows too: it is to be seen.
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  SetFocus(state.buttons.front());
  MSG msg;
  bool quit = false;
  int32_t quitCode = 0;
  while (state.answer == 0 && IsWindow(box)) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int32_t>(msg.wParam);
      state.answer = state.escapeAnswer ? state.escapeAnswer : IdCancel;
      break;
    }
    if ((msg.message == WM_KEYDOWN) && (msg.hwnd == box || IsChild(box, msg.hwnd))) {
      if (msg.wParam == VK_ESCAPE) {
        if (state.escapeAnswer) state.answer = state.escapeAnswer;
        continue;
      }
      if (msg.wParam == VK_TAB || msg.wParam == VK_RIGHT || msg.wParam == VK_LEFT) {
        auto it = std::find(state.buttons.begin(), state.buttons.end(), GetFocus());
        size_t i = it == state.buttons.end() ? 0 : static_cast<size_t>(it - state.buttons.begin());
        bool back = msg.wParam == VK_LEFT || (msg.wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
        i = (i + (back ? state.buttons.size() - 1 : 1)) % state.buttons.size();
        SetFocus(state.buttons[i]);
        continue;
      }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  for (HWND h : disabled) EnableWindow(h, true);
  SetWindowLongPtr(box, 0, 0);
  DestroyWindow(box);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  if (quit) PostQuitMessage(quitCode);
  return state.answer;
}

}  // namespace plat
