// The common dialogs. They share one window class: a list of entries
// (folders and files, colours or printers) above a name field and the OK,
// Cancel and extra buttons, run modally like a message box.
#include "platform/ui/Dialogs.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/gfx/DC.h"
#include "platform/gfx/Printer.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBoxWindow.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Utf.h"

namespace fs = std::filesystem;

namespace plat::ui {

namespace {

// Runs file, folder, colour, printer and data source choices as modal windows. The Run functions
// first ask the installed hook, then give up on a headless display, and otherwise call the
// matching Show function. That one fills a Dialog on its stack, lets Build create the window,
// attaches callbacks and enters RunModal. DialogProc turns clicks and commands into those
// callbacks; onOk checks the input and writes the caller's result. The loop in RunModal ends once
// Dialog::result is set.
constexpr const char* kDialogClass = "MorvaneCommonDialog";
// RunModal also compares against this name, to leave Enter to a focused button.
constexpr const char* kButtonClass = "MorvanePushButton";
// Row height in pixels; painting, EntryAt and the wheel all divide the list by it.
constexpr int32_t kRow = 18;

struct Entry {
  // In folder listings a trailing "/" marks a folder, and the callbacks tell folders from files by
  // that alone.
  std::u16string text;
  Color swatch = ColorInvalid;  // a colour shown before the text
};

// Owned by the Show function's stack frame, with the window holding a bare pointer to it. The
// callbacks capture locals of that frame by reference, which works because RunModal detaches and
// destroys the window before the frame ends.
struct Dialog {
  std::vector<Entry> entries;
  // Runs parallel to entries and must have the same length; painting and clicks index both with
  // one number.
  std::vector<bool> selected;
  bool multi = false;
  // Index of the first entry in view.
  int32_t top = 0;
  // In client coordinates, with the one pixel border included.
  RECT list;
  // 0 means undecided and keeps the modal loop running.
  int result = 0;  // DialogIdOk or DialogIdCancel once decided
  HWND hwnd = nullptr;
  std::function<void(int32_t)> onSelect;    // a click on an entry
  std::function<void(int32_t)> onActivate;  // a double click on an entry
  std::function<bool()> onOk;               // true: the dialog closes with OK
  std::function<void(uintptr_t)> onCommand; // extra buttons
  std::vector<std::pair<RECT, std::u16string>> labels;  // texts beside fields
  // Replaces texts and selection together and scrolls to the start. A preset selection must
  // therefore be made after this call, and Build must already have set hwnd.
  void SetEntries(std::vector<Entry> e) {
    entries = std::move(e);
    selected.assign(entries.size(), false);
    top = 0;
    InvalidateRect(hwnd, nullptr, false);
  }
  // The first selected index, or -1 when nothing is selected.
  int32_t Selected() const {
    for (size_t i = 0; i < selected.size(); ++i) if (selected[i]) return static_cast<int32_t>(i);
    return -1;
  }
};

// Null until Build stores the pointer and again after RunModal clears it; DialogProc then leaves
// messages to DefWindowProc.
Dialog* Of(HWND h) { return reinterpret_cast<Dialog*>(GetWindowLongPtr(h, 0)); }

int32_t EntryAt(Dialog* d, POINT p) {
  if (!d->list.Contains(p)) return -1;
  // The extra 1 skips the border. With list.top 10 and top 3, a click at y = 47 gives 3 + 36 / 18
  // = entry 5.
  int32_t i = d->top + (p.y - d->list.top - 1) / kRow;
  return i < static_cast<int32_t>(d->entries.size()) ? i : -1;
}

LRESULT DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Dialog* d = Of(h);
  if (!d) return DefWindowProc(h, m, w, l);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      DC& dc = *ps.dc;
      dc.SetBkMode(BkMode::Transparent);
      for (const auto& [at, text] : d->labels) {
        dc.SetTextColor(ColorBlack);
        Rect t(at.left, at.top, at.right, at.bottom);
        dc.DrawText(text, t, DtLeft | DtVCenter | DtSingleLine | DtNoPrefix);
      }
      Rect box(d->list.left, d->list.top, d->list.right, d->list.bottom);
      dc.FillRect(box, ColorWhite);
      dc.FrameRect(box, Brush::Solid(Rgb(122, 122, 122)));
      // Keeps rows off the border and cuts the last one. The labels lie outside the box, so they
      // are drawn before this clip is set.
      dc.IntersectClipRect(box.Deflate(1, 1));
      dc.SetBkMode(BkMode::Transparent);
      int32_t rows = (d->list.Height() - 2) / kRow;
      // One row beyond the full ones is drawn, to show the part that still fits: a list 230 high
      // has 228 / 18 = 12 full rows and 12 pixels of a thirteenth.
      for (int32_t r = 0; r <= rows; ++r) {
        size_t i = static_cast<size_t>(d->top + r);
        if (i >= d->entries.size()) break;
        Rect row(box.left + 1, box.top + 1 + r * kRow, box.right - 1, box.top + 1 + (r + 1) * kRow);
        if (d->selected[i]) dc.FillRect(row, Rgb(0, 120, 215));
        int32_t x = row.left + 4;
        if (d->entries[i].swatch != ColorInvalid) {
          dc.FillRect(Rect(x, row.top + 2, x + 28, row.bottom - 2), d->entries[i].swatch);
          // The text starts after the 28 pixel swatch and a gap of 6.
          x += 34;
        }
        dc.SetTextColor(d->selected[i] ? ColorWhite : ColorBlack);
        Rect t(x, row.top, row.right - 2, row.bottom);
        dc.DrawText(d->entries[i].text, t, DtLeft | DtVCenter | DtSingleLine | DtNoPrefix | DtEndEllipsis);
      }
      EndPaint(h, ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      int32_t i = EntryAt(d, POINT{GetXParam(l), GetYParam(l)});
      if (i < 0) return 0;
      // Ctrl in a multiple-choice list keeps the other selections; any other click clears them
      // first.
      if (!(d->multi && (w & MK_CONTROL))) d->selected.assign(d->entries.size(), false);
      // With multi and Ctrl both later terms are false, so the entry toggles. In the other cases
      // one of them is true, and the entry ends up selected even when it was before.
      d->selected[static_cast<size_t>(i)] = !d->selected[static_cast<size_t>(i)] || !d->multi || !(w & MK_CONTROL);
      InvalidateRect(h, &d->list, false);
      if (d->onSelect) d->onSelect(i);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int32_t i = EntryAt(d, POINT{GetXParam(l), GetYParam(l)});
      if (i >= 0 && d->onActivate) d->onActivate(i);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int32_t rows = std::max(1, (d->list.Height() - 2) / kRow);
      // The high word is signed: turning the wheel away from the user is positive and scrolls up.
      int32_t notches = static_cast<int16_t>(HiWord(w)) / WHEEL_DELTA;
      int32_t maxTop = std::max(0, static_cast<int32_t>(d->entries.size()) - rows);
      // Three rows per notch, held within the list. With 50 entries and 12 rows the limit is 38;
      // from top 1, one notch up gives -2, clamped to 0.
      d->top = std::clamp(d->top - notches * 3, 0, maxTop);
      InvalidateRect(h, &d->list, false);
      return 0;
    }
    case WM_COMMAND:
      if (LoWord(w) == DialogIdOk) {
        // An onOk that returns false keeps the dialog open, so the user can correct the input.
        if (!d->onOk || d->onOk()) d->result = DialogIdOk;
      } else if (LoWord(w) == DialogIdCancel) {
        d->result = DialogIdCancel;
      } else if (d->onCommand && HiWord(w) == 0) {
        d->onCommand(LoWord(w));
      }
      return 0;
    case WM_CLOSE:
      // Just records the answer. DefWindowProc would destroy the window here, whereas RunModal
      // must first enable the other windows.
      d->result = DialogIdCancel;
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The dialog's buttons and fields are built from these classes, so they have to exist before
    // Build runs.
    RegisterBuiltinClasses();
    WNDCLASS c;
    // Without this style a double click would arrive as a second WM_LBUTTONDOWN, and onActivate
    // would not run.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = DialogProc;
    // Room for the Dialog pointer that Of reads at offset 0.
    c.cbWndExtra = sizeof(intptr_t);
    c.background = Rgb(240, 240, 240);
    c.lpszClassName = kDialogClass;
    RegisterClass(c);
  });
}

// An extra button left of OK: its caption, and every caption it may take
// later (the filter button cycles through the filters); it is made wide
// enough for the widest.
struct ExtraButton {
  uintptr_t id;
  std::u16string caption;
  std::vector<std::u16string> captions;
};

// The width a button needs for the widest of its captions, in the font
// buttons paint with.
int32_t ButtonWidth(const ExtraButton& b) {
  std::unique_ptr<DC> measure = DC::CreateMemory();
  // The bitmap is a mere placeholder, since text is measured and not drawn.
  measure->SelectBitmap(measure->CreateCompatibleBitmap(1, 1));
  measure->SelectFont(Font());
  int32_t widest = 0;
  for (const std::u16string& caption : b.captions) {
    Rect r(0, 0, 0, 0);
    // DtCalcRect sets the rectangle to the size of the text instead of painting it.
    measure->DrawText(caption, r, DtLeft | DtSingleLine | DtNoPrefix | DtCalcRect);
    widest = std::max(widest, r.Width());
  }
  // 24 pixels of margin and a minimum of 140: a caption of 100 gives 140, one of 130 gives 154.
  return std::max(140, widest + 24);
}

// Builds the window: the list, an optional name field, the buttons. The
// window widens when the extra buttons need more room than it has.
HWND Build(Dialog* d, HWND owner, const std::u16string& title, bool nameField, bool editable,
           const std::vector<ExtraButton>& extra) {
  RegisterDialogClass();
  std::vector<int32_t> widths;
  int32_t extraWidth = 0;
  for (const ExtraButton& b : extra) {
    widths.push_back(ButtonWidth(b));
    extraWidth += widths.back() + 8;
  }
  // 10 is the left margin and 180 the space for OK and Cancel. One extra button of 140 needs 10 +
  // 148 + 180 = 338, so the width stays 420; one of 300 needs 498.
  const int32_t cw = std::max(420, 10 + extraWidth + 180), ch = 320;
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT wr{0, 0, cw, ch};
  AdjustWindowRectEx(&wr, style, 0);
  RECT area = GetWorkArea();
  // Centred on the owner's top-level window, or on the work area when there is no valid owner.
  if (owner && IsWindow(owner)) GetWindowRect(GetAncestorRoot(owner), &area);
  int32_t x = area.left + (area.Width() - wr.Width()) / 2, y = area.top + (area.Height() - wr.Height()) / 2;
  // A dialog that waits for an answer shows over every window of the
  // program, those kept on top included: nothing may cover it.
  HWND h = CreateWindowEx(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kDialogClass, title.c_str(), style, x, y, wr.Width(), wr.Height(),
                          owner && IsWindow(owner) ? GetAncestorRoot(owner) : nullptr, 0, nullptr);
  if (!h) return nullptr;
  d->hwnd = h;
  // Messages sent during creation come before this and get the default handling.
  SetWindowLongPtr(h, 0, reinterpret_cast<intptr_t>(d));
  // The list ends at 240 with a name field and at 270 without one. Callers may still shrink it to
  // make room for their own fields.
  d->list = RECT{10, 10, cw - 10, ch - (nameField ? 80 : 50)};
  if (nameField) {
    // A read-only field still shows the choice and can still be read by onOk.
    uint32_t es = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER | (editable ? 0u : ES_READONLY);
    CreateWindowEx(0, EditClassName, u"", es, 10, ch - 72, cw - 20, 24, h, DialogIdName, nullptr);
  }
  int32_t bx = 10;
  for (size_t i = 0; i < extra.size(); ++i) {
    CreateWindowEx(0, kButtonClass, extra[i].caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx, ch - 38, widths[i],
                   28, h, extra[i].id, nullptr);
    bx += widths[i] + 8;
  }
  CreateWindowEx(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, cw - 180, ch - 38, 80, 28, h, DialogIdOk, nullptr);
  CreateWindowEx(0, kButtonClass, u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, cw - 90, ch - 38, 80, 28, h,
                 DialogIdCancel, nullptr);
  return h;
}

// Runs the dialog modally; true when it ended with OK.
bool RunModal(Dialog* d) {
  HWND h = d->hwnd;
  std::vector<HWND> disabled;
  uint32_t me = CurrentQueue()->threadId;
  // Works on a copy, since disabling a window sends messages whose handlers may change the list.
  for (Window* t : std::vector<Window*>(G().topLevels)) {
    // Windows that were already disabled are left out of the list, or they would be wrongly
    // enabled at the end. Windows of other threads are not touched.
    if (H(t) == h || t->threadId != me || (t->style & WS_DISABLED)) continue;
    disabled.push_back(H(t));
    EnableWindow(H(t), false);
  }
  // Read now, because the handle is of no use once the window is destroyed.
  HWND owner = GetParent(h);
  // In the foreground, over other programs' windows too: it is to be seen.
  ShowWindow(h, SW_SHOW);
  SetForegroundWindow(h);
  if (HWND name = GetDlgItem(h, DialogIdName)) SetFocus(name);
  MSG msg;
  bool quit = false;
  int32_t quitCode = 0;
  // Also ends if the window is destroyed from elsewhere, which then counts as not confirmed.
  while (d->result == 0 && IsWindow(h)) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int32_t>(msg.wParam);
      // A quit request cancels the dialog. It is remembered and posted again after the cleanup
      // below, so the outer loop sees it too.
      d->result = DialogIdCancel;
      break;
    }
    // Keys are caught before dispatch because the focus is usually in a child, whose own procedure
    // would receive them.
    if (msg.message == WM_KEYDOWN && (msg.hwnd == h || IsChild(h, msg.hwnd))) {
      if (msg.wParam == VK_ESCAPE) {
        d->result = DialogIdCancel;
        continue;
      }
      // Enter means OK except on a button, where it is left to the button itself, so that Cancel
      // can be pressed from the keyboard.
      if (msg.wParam == VK_RETURN && GetClassName(msg.hwnd) != kButtonClass) {
        SendMessage(h, WM_COMMAND, DialogIdOk, 0);
        continue;
      }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  // The other windows are enabled before the dialog goes; if they were still disabled, the
  // activation could pass to another program.
  for (HWND o : disabled) EnableWindow(o, true);
  // Detaches the Dialog, so that messages during destruction no longer reach the callbacks.
  SetWindowLongPtr(h, 0, 0);
  DestroyWindow(h);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  if (quit) PostQuitMessage(quitCode);
  return d->result == DialogIdOk;
}

// The hook and its context belong together and are read and written under one lock.
struct Hook {
  std::mutex lock;
  DialogHook hook = nullptr;
  void* context = nullptr;
};
Hook& TheHook() {
  static Hook h;
  return h;
}

// 1 or 0: the hook answered (confirmed or not); -1: no hook.
int AskHook(DialogKind kind, const void* request, DialogAnswer* answer) {
  DialogHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> g(TheHook().lock);
    // Copied under the lock but called outside it, so a hook may itself call SetDialogHook without
    // a deadlock.
    hook = TheHook().hook;
    context = TheHook().context;
  }
  if (!hook) return -1;
  return hook(kind, request, answer, context) ? 1 : 0;
}

// Nobody could answer on a headless display, and RunModal would wait without end. The Run
// functions check this after the hook, so a hook can still answer there.
bool Unanswerable(const char* what) {
  // Makes sure that G().display is set before it is used.
  EnsureDisplay();
  if (G().display->Kind() != DisplayKind::Headless) return false;
  std::fprintf(stderr, "morvane: %s dialog not shown on a headless display; taken as cancelled\n", what);
  return true;
}

std::string Narrow(const std::u16string& s) { return ToUtf8(s); }
std::u16string Wide(const std::string& s) { return FromUtf8(s); }

bool Matches(const std::string& name, const std::vector<std::u16string>& patterns) {
  if (patterns.empty()) return true;
  for (const std::u16string& p : patterns) {
    // Matches without regard to case: "*.TXT" lets "notes.txt" through.
    if (fnmatch(Narrow(p).c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

// Folder and file listing of a folder: "..", folders (with "/"), then the
// files the filter lets through (none when files is false), sorted.
std::vector<Entry> ListFolder(const fs::path& dir, bool files, const std::vector<std::u16string>& patterns) {
  std::vector<std::string> dirs, names;
  std::error_code ec;
  // Errors are reported through ec and not thrown: a folder that cannot be read simply gives a
  // list without its contents.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string n = it->path().filename().string();
    // A separate code, because an error in ec would end the loop; an entry whose type cannot be
    // read is treated as a file.
    std::error_code e2;
    if (it->is_directory(e2)) dirs.push_back(n + "/");
    else if (files && Matches(n, patterns)) names.push_back(n);
  }
  // Sorted by byte value, so capital letters come before small ones.
  std::sort(dirs.begin(), dirs.end());
  std::sort(names.begin(), names.end());
  std::vector<Entry> out;
  // The root has no parent to go to and gets no "../".
  if (dir.has_parent_path() && dir != dir.root_path()) out.push_back(Entry{u"../"});
  for (const std::string& n : dirs) out.push_back(Entry{Wide(n)});
  for (const std::string& n : names) out.push_back(Entry{Wide(n)});
  return out;
}

// Takes the path if it is a folder, else its parent folder, else the current one: for a new file
// "/home/u/a.txt" the dialog starts in "/home/u".
fs::path StartFolder(const std::u16string& path) {
  std::error_code ec;
  fs::path p = path.empty() ? fs::current_path(ec) : fs::path(Narrow(path));
  if (fs::is_directory(p, ec)) return p;
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) return p.parent_path();
  return fs::current_path(ec);
}

}  // namespace
}  // namespace plat::ui

namespace plat {
using namespace ui;

void SetDialogHook(DialogHook hook, void* context) {
  std::lock_guard<std::mutex> g(TheHook().lock);
  TheHook().hook = hook;
  TheHook().context = context;
}

bool ShowFileDialogWindow(const FileDialogRequest& req, std::vector<std::u16string>* chosen) {
  Dialog d;
  bool save = (req.flags & FileDialogSave) != 0;
  // Saving always concerns a single file, so the multiple-choice flag is ignored then.
  d.multi = !save && (req.flags & FileDialogMulti);
  fs::path dir = StartFolder(req.path);
  // An index outside the filters falls back to the first one.
  size_t filter = req.initialFilter < req.filters.size() ? req.initialFilter : 0;
  std::vector<ExtraButton> extra;
  if (!req.filters.empty()) {
    extra.push_back({DialogIdFilter, req.filters[filter].desc, {}});
    // Every caption is passed along, so the button is wide enough for each filter it will cycle
    // to.
    for (const FileFilter& f : req.filters) extra.back().captions.push_back(f.desc);
  }
  std::u16string title = req.title.empty() ? (save ? u"Save As" : u"Open") : req.title;
  HWND h = Build(&d, req.owner, title, true, true, extra);
  if (!h) return false;
  HWND name = GetDlgItem(h, DialogIdName);
  // The folder whose files the list shows, above the list.
  const int32_t folderTop = d.list.top;
  // Makes room for the folder row before the entries are set and painted; clicks follow, since
  // they use the same rectangle.
  d.list.top += 30;
  HWND folder = CreateWindowEx(0, EditClassName, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER,
                               d.list.left + 56, folderTop, d.list.Width() - 56, 24, h, DialogIdFolder, nullptr);
  d.labels.push_back({RECT{d.list.left, folderTop, d.list.left + 52, folderTop + 24}, u"Folder:"});
  std::error_code ec;
  if (!req.path.empty() && !fs::is_directory(fs::path(Narrow(req.path)), ec)) {
    // A path that names no folder presets the file name with its last component.
    SetWindowText(name, Wide(fs::path(Narrow(req.path)).filename().string()).c_str());
  }
  // Looks up filter at each call, so a refresh after the filter button was pressed uses the new
  // patterns.
  auto patterns = [&] { return req.filters.empty() ? std::vector<std::u16string>{} : req.filters[filter].patterns; };
  auto refresh = [&] {
    SetWindowText(folder, Wide(dir.string()).c_str());
    d.SetEntries(ListFolder(dir, true, patterns()));
  };
  auto enter = [&](const std::u16string& entry) {
    // The copy is needed: entry may refer into d.entries, which refresh replaces.
    std::string n = Narrow(entry);
    n.pop_back();  // the "/"
    dir = n == ".." ? dir.parent_path() : dir / n;
    refresh();
  };
  d.onSelect = [&](int32_t i) {
    const std::u16string& t = d.entries[static_cast<size_t>(i)].text;
    // A click on a folder leaves the name field alone; it takes a double click to enter it.
    if (t.empty() || t.back() == u'/') return;
    if (!d.multi) {
      SetWindowText(name, t.c_str());
      return;
    }
    std::u16string all;
    for (size_t k = 0; k < d.entries.size(); ++k) {
      if (!d.selected[k] || d.entries[k].text.back() == u'/') continue;
      if (!all.empty()) all += u' ';
      // Each name is quoted, as in "a.txt" "b c.txt", so that spaces inside names survive when
      // onOk splits the field.
      all += u'"' + d.entries[k].text + u'"';
    }
    SetWindowText(name, all.c_str());
  };
  d.onActivate = [&](int32_t i) {
    const std::u16string& t = d.entries[static_cast<size_t>(i)].text;
    if (!t.empty() && t.back() == u'/') {
      enter(t);
      return;
    }
    SetWindowText(name, t.c_str());
    // Goes the same way as the OK button, with the same checks in onOk.
    SendMessage(h, WM_COMMAND, DialogIdOk, 0);
  };
  d.onCommand = [&](uintptr_t id) {
    if (id != DialogIdFilter || req.filters.empty()) return;
    // Wraps around: with three filters, index 2 is followed by 0.
    filter = (filter + 1) % req.filters.size();
    SetWindowText(GetDlgItem(h, DialogIdFilter), req.filters[filter].desc.c_str());
    refresh();
  };
  d.onOk = [&]() {
    std::u16string typed = GetWindowText(name);
    std::vector<std::u16string> names;
    // Quotes separate names only when several may be chosen; otherwise they are part of the name.
    if (d.multi && typed.find(u'"') != std::u16string::npos) {
      for (size_t i = typed.find(u'"'); i != std::u16string::npos; i = typed.find(u'"', i)) {
        size_t j = typed.find(u'"', i + 1);
        // A last quote without a partner is dropped together with the text after it.
        if (j == std::u16string::npos) break;
        names.push_back(typed.substr(i + 1, j - i - 1));
        i = j + 1;
      }
    } else if (!typed.empty()) {
      names.push_back(typed);
    }
    if (names.empty()) return false;
    // Collected here and handed to the caller after the last name has passed, so a refused name
    // leaves chosen unchanged.
    std::vector<std::u16string> paths;
    for (const std::u16string& n : names) {
      fs::path p = fs::path(Narrow(n));
      // Relative names count from the folder shown, not from the process's current folder.
      if (p.is_relative()) p = dir / p;
      std::error_code e;
      if (fs::is_directory(p, e)) {  // a typed folder is entered
        // canonical resolves ".." and links, so the folder field shows the real location.
        dir = fs::canonical(p, e);
        SetWindowText(name, u"");
        refresh();
        return false;
      }
      // The extension is added before the tests below, so that they look at the final name:
      // "report" with "txt" is checked as "report.txt".
      if (save && !p.has_extension() && !req.defaultExt.empty()) p += "." + Narrow(req.defaultExt);
      bool exists = fs::exists(p, e);
      if ((req.flags & FileDialogMustExist) && !exists) {
        ShowMessageBoxWindow(h, (p.filename().string() + "\nFile not found.").c_str(), Narrow(GetWindowText(h)).c_str(),
                             MbOk | MbIconWarning);
        return false;
      }
      if (save && exists && (req.flags & FileDialogPromptOverwrite)) {
        int answer = ShowMessageBoxWindow(h, (p.filename().string() + " already exists.\nDo you want to replace it?").c_str(),
                                          Narrow(GetWindowText(h)).c_str(), MbYesNo | MbIconWarning);
        // Any answer but Yes returns to the dialog with the typed name still in the field.
        if (answer != IdYes) return false;
      }
      paths.push_back(Wide(p.string()));
    }
    *chosen = paths;
    return true;
  };
  refresh();
  return RunModal(&d);
}

bool RunFileDialog(const FileDialogRequest& req, std::vector<std::u16string>* chosen) {
  DialogAnswer a;
  // A negative result means that no hook is set. A hook that declined gives 0, and chosen is left
  // untouched.
  int hooked = AskHook(DialogKind::File, &req, &a);
  if (hooked >= 0) {
    if (hooked) *chosen = a.paths;
    return hooked == 1;
  }
  if (Unanswerable("file")) return false;
  return ShowFileDialogWindow(req, chosen);
}

bool ShowFolderDialogWindow(const FolderDialogRequest& req, std::u16string* chosen) {
  Dialog d;
  fs::path dir = StartFolder(req.path);
  std::vector<ExtraButton> extra;
  if (req.newFolderButton) extra.push_back({DialogIdNewFolder, u"New Folder", {u"New Folder"}});
  HWND h = Build(&d, req.owner, req.title.empty() ? u"Choose a Folder" : req.title, true, req.editBox, extra);
  if (!h) return false;
  HWND name = GetDlgItem(h, DialogIdName);
  auto refresh = [&] {
    // Lists folders only, so each entry ends with "/" and the callbacks can strip the last
    // character without a test.
    d.SetEntries(ListFolder(dir, false, {}));
    SetWindowText(name, Wide(dir.string()).c_str());
  };
  d.onSelect = [&](int32_t i) {
    std::string n = Narrow(d.entries[static_cast<size_t>(i)].text);
    n.pop_back();
    // Shows the full path of the clicked folder. The list stays where it is until a double click
    // enters the folder.
    SetWindowText(name, Wide((n == ".." ? dir.parent_path() : dir / n).string()).c_str());
  };
  d.onActivate = [&](int32_t i) {
    std::string n = Narrow(d.entries[static_cast<size_t>(i)].text);
    n.pop_back();
    dir = n == ".." ? dir.parent_path() : dir / n;
    refresh();
  };
  d.onCommand = [&](uintptr_t id) {
    if (id != DialogIdNewFolder) return;
    std::error_code e;
    // Takes the first free name: "New Folder", then "New Folder (2)", up to 999.
    for (int n = 1; n < 1000; ++n) {
      fs::path p = dir / (n == 1 ? std::string("New Folder") : "New Folder (" + std::to_string(n) + ")");
      if (fs::exists(p, e)) continue;
      fs::create_directory(p, e);
      break;
    }
    refresh();
  };
  d.onOk = [&]() {
    std::error_code e;
    // The field decides, not the list: a path typed by hand is accepted if it is an existing
    // folder.
    fs::path p = fs::path(Narrow(GetWindowText(name)));
    if (!fs::is_directory(p, e)) {
      ShowMessageBoxWindow(h, "The folder does not exist.", Narrow(GetWindowText(h)).c_str(), MbOk | MbIconWarning);
      return false;
    }
    *chosen = Wide(p.string());
    return true;
  };
  refresh();
  return RunModal(&d);
}

bool RunFolderDialog(const FolderDialogRequest& req, std::u16string* chosen) {
  DialogAnswer a;
  int hooked = AskHook(DialogKind::Folder, &req, &a);
  if (hooked >= 0) {
    if (hooked && !a.paths.empty()) *chosen = a.paths[0];
    // A confirmed answer without a path counts as cancelled.
    return hooked == 1 && !a.paths.empty();
  }
  if (Unanswerable("folder")) return false;
  return ShowFolderDialogWindow(req, chosen);
}

bool ShowColorDialogWindow(HWND owner, Color initial, Color* chosen) {
  static const struct { const char16_t* name; Color c; } palette[] = {
      {u"Black", Rgb(0, 0, 0)},        {u"Grey", Rgb(128, 128, 128)},   {u"Silver", Rgb(192, 192, 192)},
      {u"White", Rgb(255, 255, 255)},  {u"Maroon", Rgb(128, 0, 0)},     {u"Red", Rgb(255, 0, 0)},
      {u"Orange", Rgb(255, 165, 0)},   {u"Yellow", Rgb(255, 255, 0)},   {u"Olive", Rgb(128, 128, 0)},
      {u"Lime", Rgb(0, 255, 0)},       {u"Green", Rgb(0, 128, 0)},      {u"Teal", Rgb(0, 128, 128)},
      {u"Aqua", Rgb(0, 255, 255)},     {u"Blue", Rgb(0, 0, 255)},       {u"Navy", Rgb(0, 0, 128)},
      {u"Purple", Rgb(128, 0, 128)},   {u"Fuchsia", Rgb(255, 0, 255)},  {u"Brown", Rgb(165, 42, 42)},
  };
  auto hex = [](Color c) {
    // Exactly "#", six digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
    return Wide(buf);
  };
  Dialog d;
  HWND h = Build(&d, owner, u"Colour", true, true, {});
  if (!h) return false;
  HWND name = GetDlgItem(h, DialogIdName);
  std::vector<Entry> entries;
  for (const auto& p : palette) entries.push_back(Entry{std::u16string(p.name) + u"  " + hex(p.c), p.c});
  d.SetEntries(entries);
  // The initial colour goes into the field alone; it need not be in the palette, and no row is
  // selected for it.
  SetWindowText(name, hex(initial).c_str());
  d.onSelect = [&](int32_t i) { SetWindowText(name, hex(d.entries[static_cast<size_t>(i)].swatch).c_str()); };
  d.onActivate = [&](int32_t i) {
    // onOk reads the field and not the selection, so the field is filled first.
    d.onSelect(i);
    SendMessage(h, WM_COMMAND, DialogIdOk, 0);
  };
  d.onOk = [&]() {
    std::string t = Narrow(GetWindowText(name));
    unsigned r, g, b;
    // The length is tested as well because sscanf ignores what follows the third number:
    // "#ff80001" would otherwise pass. "#ff8000" gives 255, 128, 0.
    if (t.size() != 7 || std::sscanf(t.c_str(), "#%2x%2x%2x", &r, &g, &b) != 3) {
      ShowMessageBoxWindow(h, "Enter a colour as #rrggbb.", "Colour", MbOk | MbIconWarning);
      return false;
    }
    *chosen = Rgb(uint8_t(r), uint8_t(g), uint8_t(b));
    return true;
  };
  return RunModal(&d);
}

bool RunColorDialog(HWND owner, Color initial, Color* chosen) {
  DialogAnswer a;
  int hooked = AskHook(DialogKind::Color, &initial, &a);
  if (hooked >= 0) {
    if (hooked) *chosen = a.color;
    return hooked == 1;
  }
  if (Unanswerable("colour")) return false;
  return ShowColorDialogWindow(owner, initial, chosen);
}

bool ShowPrinterDialogWindow(HWND owner, std::string* printerName) {
  std::vector<PrinterInfo> printers = EnumPrinters();
  Dialog d;
  HWND h = Build(&d, owner, u"Print", false, false, {});
  if (!h) return false;
  std::vector<Entry> entries;
  // One entry per printer in the same order, so that an index into the list is also an index into
  // printers.
  for (const PrinterInfo& p : printers) {
    entries.push_back(Entry{Wide(p.name + (p.description.empty() ? "" : "  (" + p.description + ")"))});
  }
  d.SetEntries(entries);
  // Done after SetEntries, which clears the selection.
  for (size_t i = 0; i < printers.size(); ++i) d.selected[i] = printers[i].isDefault;
  if (d.Selected() < 0 && !printers.empty()) d.selected[0] = true;
  d.onActivate = [&](int32_t) { SendMessage(h, WM_COMMAND, DialogIdOk, 0); };
  d.onOk = [&]() {
    int32_t i = d.Selected();
    // With no printers nothing can be selected, and OK does nothing; the dialog can then only be
    // cancelled.
    if (i < 0) return false;
    *printerName = printers[static_cast<size_t>(i)].name;
    return true;
  };
  return RunModal(&d);
}

bool RunPrinterDialog(HWND owner, std::string* printerName) {
  DialogAnswer a;
  // There is no input to pass on, so a hook for this kind gets a null request.
  int hooked = AskHook(DialogKind::Printer, nullptr, &a);
  if (hooked >= 0) {
    if (hooked) *printerName = a.printer;
    return hooked == 1;
  }
  if (Unanswerable("printer")) return false;
  return ShowPrinterDialogWindow(owner, printerName);
}

bool ShowDataSourceDialogWindow(const DataSourceDialogRequest& req, DataSourceChoice* chosen) {
  Dialog d;
  HWND h = Build(&d, req.owner, u"Data Link Properties", false, false, {});
  if (!h) return false;
  // The list gives room to the two login fields below it.
  d.list.bottom -= 64;
  // Without a name field the list ended at 270, now at 206. The fields start at 214 and 244, and
  // the second ends at 268, above the buttons at 282.
  const int32_t top = d.list.bottom + 8;
  d.labels.push_back({RECT{10, top, 90, top + 24}, u"User name:"});
  d.labels.push_back({RECT{10, top + 30, 90, top + 54}, u"Password:"});
  uint32_t es = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
  // Uses the id of the name field, so RunModal puts the focus here.
  HWND user = CreateWindowEx(0, EditClassName, u"", es, 96, top, 314, 24, h, DialogIdName, nullptr);
  HWND password = CreateWindowEx(0, EditClassName, u"", es | ES_PASSWORD, 96, top + 30, 314, 24, h, DialogIdPassword,
                                 nullptr);
  std::vector<Entry> entries;
  for (size_t i = 0; i < req.sources.size(); ++i) {
    std::u16string text = req.sources[i];
    // The descriptions may be fewer than the sources, hence the bounds test.
    if (i < req.descriptions.size() && !req.descriptions[i].empty()) text += u"  (" + req.descriptions[i] + u")";
    entries.push_back(Entry{text});
  }
  d.SetEntries(entries);
  if (!entries.empty()) d.selected[0] = true;
  d.onOk = [&]() {
    int32_t i = d.Selected();
    if (i < 0) return false;
    // Taken from the request, since the text in the list may have a description added.
    chosen->source = req.sources[static_cast<size_t>(i)];
    chosen->user = GetWindowText(user);
    chosen->password = GetWindowText(password);
    return true;
  };
  return RunModal(&d);
}

bool RunDataSourceDialog(const DataSourceDialogRequest& req, DataSourceChoice* chosen) {
  DialogAnswer a;
  int hooked = AskHook(DialogKind::DataSource, &req, &a);
  if (hooked >= 0) {
    if (hooked) *chosen = a.dataSource;
    // A confirmed answer still counts as cancelled when it names no source.
    return hooked == 1 && !a.dataSource.source.empty();
  }
  if (Unanswerable("data source")) return false;
  return ShowDataSourceDialogWindow(req, chosen);
}

}  // namespace plat
