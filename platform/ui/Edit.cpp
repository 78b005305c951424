// The "EDIT" control.
//
// State lives in an EditState hung off the window's first extra slot. Text
// positions are UTF-16 offsets into the text; line breaks of a multi-line
// control are "\r\n" (a lone "\n" counts as a break too). Invariants:
//  - 0 <= anchor, caret <= text.size(); the selection is [min, max) of them.
//  - lines cover the whole text in order; each ends before its break.
//  - the undo record, when valid, turns the text back into what it was
//    before the last step when applied.
//
// A single-line control whose text is long (a pasted file, say) scrolls by
// characters instead of pixels: the first character shown starts at the left
// edge, and only what is shown, or lies between that character and the one
// asked about, is measured. A line of some megabytes then costs what the
// field shows, not its whole width on every step.
#include "platform/ui/Edit.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/DC.h"
#include "platform/kernel/Invariant.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::ui {

namespace {

struct Line {
  int32_t start = 0;
  int32_t length = 0;  // without the break
};

struct Undo {
  bool valid = false;
  int32_t pos = 0;
  std::u16string removed;
  int32_t insertedLength = 0;
  bool typing = false;  // a typed character that the next one may extend
};

struct EditState {
  std::u16string text;
  int32_t anchor = 0, caret = 0;
  int32_t limit = 0x7FFFFFFE;
  char16_t password = 0;
  int32_t leftMargin = 1, rightMargin = 1;
  int32_t tabStopDu = 32;
  Font font;
  bool modified = false;
  bool focused = false;
  bool tracking = false;
  int32_t scrollX = 0;     // pixels the line is scrolled by (short lines)
  int32_t scrollChar = 0;  // the first character shown (a long single line)
  bool longLine = false;
  int32_t firstLine = 0;
  Undo undo;
  std::vector<Line> lines;
};

EditState* StateOf(HWND h) { return reinterpret_cast<EditState*>(GetWindowLongPtr(h, 0)); }
uint32_t Style(HWND h) { return static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)); }
bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

// A single-line control keeps text up to its first line break.
void KeepFirstLine(uint32_t style, std::u16string& text) {
  if (style & ES_MULTILINE) return;
  size_t br = text.find_first_of(u"\r\n");
  if (br != std::u16string::npos) text.resize(br);
}

int32_t SelMin(const EditState* s) { return std::min(s->anchor, s->caret); }
int32_t SelMax(const EditState* s) { return std::max(s->anchor, s->caret); }

// Measuring needs the font, not the window's pixels: a memory context keeps
// an edit control measured before its first paint from making its surface.
std::unique_ptr<DC> MeasureDC(HWND, const EditState* s) {
  std::unique_ptr<DC> dc = DC::CreateMemory();
  dc->SelectFont(s->font);
  return dc;
}

int32_t LineHeight(const EditState* s) { return std::max(1, s->font.Metrics().height); }
int32_t TabWidth(const EditState* s) {
  return std::max(1, s->tabStopDu * std::max(1, s->font.Metrics().aveCharWidth) / 4);
}

RECT FormatRect(HWND h, const EditState* s) {
  RECT c;
  GetClientRect(h, &c);
  c.left += s->leftMargin;
  c.right -= s->rightMargin;
  if (c.right < c.left) c.right = c.left;
  return c;
}

// What the line shows (password characters in place of the text).
std::u16string Shown(const EditState* s, const Line& l) {
  if (s->password) return std::u16string(static_cast<size_t>(l.length), s->password);
  return s->text.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
}

// A single line longer than this scrolls by characters.
constexpr int32_t kLongLine = 4096;
// How many characters a measurement of part of a long line starts with.
constexpr int32_t kMeasureStep = 256;

// Caret offsets 0..n of a line's text, with tabs going to the next stop.
std::vector<int32_t> Offsets(DC& dc, const EditState* s, const std::u16string& shown) {
  std::vector<int32_t> out(shown.size() + 1, 0);
  int32_t x = 0;
  size_t i = 0;
  while (i < shown.size()) {
    if (shown[i] == u'\t') {
      int32_t tw = TabWidth(s);
      x = (x / tw + 1) * tw;
      out[++i] = x;
      continue;
    }
    size_t j = shown.find(u'\t', i);
    if (j == std::u16string::npos) j = shown.size();
    std::vector<int32_t> pos;
    dc.GetTextExtentEx(std::u16string_view(shown).substr(i, j - i), -1, nullptr, &pos);
    for (size_t k = i; k < j; ++k) out[k + 1] = x + (k - i < pos.size() ? pos[k - i] : 0);
    x = out[j];
    i = j;
  }
  return out;
}

// Offsets of the characters [from, to) of the text, from 0 at `from`.
std::vector<int32_t> RangeOffsets(DC& dc, const EditState* s, int32_t from, int32_t to) {
  return Offsets(dc, s, Shown(s, Line{from, to - from}));
}

// Offsets from `from` onwards covering at least `width` pixels, or up to
// `end` when the text ends first: measured in growing pieces, so that the
// cost follows the width rather than the length of the text.
std::vector<int32_t> OffsetsAcross(DC& dc, const EditState* s, int32_t from, int32_t end, int32_t width) {
  for (int32_t n = kMeasureStep;; n *= 2) {
    int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t(from) + n, end));
    if (to < end && s->text[to] >= 0xDC00 && s->text[to] < 0xE000) ++to;  // a pair stays whole
    std::vector<int32_t> off = RangeOffsets(dc, s, from, to);
    if (to >= end || off.back() > width) return off;
  }
}

// Offsets of the characters before `to` back to one whose distance from it
// is at least `width` pixels, or to `begin`; the first offset belongs to the
// returned start.
std::vector<int32_t> OffsetsBefore(DC& dc, const EditState* s, int32_t begin, int32_t to, int32_t width,
                                   int32_t* start) {
  for (int32_t n = kMeasureStep;; n *= 2) {
    *start = static_cast<int32_t>(std::max<int64_t>(int64_t(to) - n, begin));
    std::vector<int32_t> off = RangeOffsets(dc, s, *start, to);
    if (*start <= begin || off.back() >= width) return off;
  }
}

// A position between the two units of a surrogate pair moves past the pair:
// a measured part never ends or starts inside a character.
int32_t WholeCharacter(const EditState* s, int32_t pos) {
  if (pos > 0 && pos < static_cast<int32_t>(s->text.size()) && s->text[pos] >= 0xDC00 && s->text[pos] < 0xE000)
    return pos + 1;
  return pos;
}

void BuildLines(HWND h, EditState* s) {
  s->lines.clear();
  if (!Multi(h)) {
    s->lines.push_back(Line{0, static_cast<int32_t>(s->text.size())});
    bool isLong = s->text.size() > size_t(kLongLine);
    if (isLong != s->longLine) {
      // The caret is brought into view again in the new way of scrolling.
      s->longLine = isLong;
      s->scrollX = 0;
      s->scrollChar = 0;
    }
    s->scrollChar = std::min(s->scrollChar, static_cast<int32_t>(s->text.size()));
    return;
  }
  bool wrap = !(Style(h) & ES_AUTOHSCROLL);
  std::unique_ptr<DC> dc = wrap ? MeasureDC(h, s) : nullptr;
  int32_t width = FormatRect(h, s).Width();
  size_t i = 0;
  for (;;) {
    size_t br = s->text.find_first_of(u"\r\n", i);
    size_t end = br == std::u16string::npos ? s->text.size() : br;
    // Wrap a long paragraph at the last blank that fits.
    size_t start = i;
    while (wrap && width > 0 && end > start) {
      // Only as much of the paragraph as may fit is measured.
      std::vector<int32_t> off =
          OffsetsAcross(*dc, s, static_cast<int32_t>(start), static_cast<int32_t>(end), width);
      size_t fit = 0;
      while (fit + 1 < off.size() && off[fit + 1] <= width) ++fit;
      if (fit >= end - start) break;
      size_t cut = fit;
      while (cut > 0 && s->text[start + cut - 1] != u' ') --cut;
      if (cut == 0) cut = std::max<size_t>(1, fit);
      s->lines.push_back(Line{static_cast<int32_t>(start), static_cast<int32_t>(cut)});
      start += cut;
    }
    s->lines.push_back(Line{static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
    if (br == std::u16string::npos) break;
    i = br + ((s->text[br] == u'\r' && br + 1 < s->text.size() && s->text[br + 1] == u'\n') ? 2 : 1);
  }
}

int32_t LineOf(const EditState* s, int32_t pos) {
  for (size_t i = s->lines.size(); i-- > 0;) {
    if (s->lines[i].start <= pos) return static_cast<int32_t>(i);
  }
  return 0;
}

int32_t LineLeft(HWND h, const EditState* s, int32_t width) {
  RECT f = FormatRect(h, s);
  uint32_t st = Style(h);
  if (st & ES_CENTER) return f.left + (f.Width() - width) / 2;
  if (st & ES_RIGHT) return f.right - width;
  return f.left;
}

POINT PosOf(HWND h, EditState* s, int32_t pos) {
  std::unique_ptr<DC> dc = MeasureDC(h, s);
  if (s->longLine) {
    // Measured from the first character shown, in either direction.
    int32_t left = FormatRect(h, s).left;
    pos = WholeCharacter(s, pos);
    if (pos >= s->scrollChar) return POINT{left + RangeOffsets(*dc, s, s->scrollChar, pos).back(), 0};
    return POINT{left - RangeOffsets(*dc, s, pos, s->scrollChar).back(), 0};
  }
  int32_t li = LineOf(s, pos);
  const Line& l = s->lines[static_cast<size_t>(li)];
  std::vector<int32_t> off = Offsets(*dc, s, Shown(s, l));
  int32_t k = std::clamp(pos - l.start, 0, l.length);
  int32_t x = LineLeft(h, s, off.back()) + off[static_cast<size_t>(k)] - s->scrollX;
  // The first line shown is at the top whatever the font: an empty control
  // placing its caret before its font arrives measures nothing, and builds
  // no font it will not draw with.
  int32_t y = li == s->firstLine ? 0 : (li - s->firstLine) * LineHeight(s);
  return POINT{x, y};
}

int32_t CharAt(HWND h, EditState* s, POINT p) {
  int32_t li = s->firstLine + (p.y < 0 ? -1 : p.y / LineHeight(s));
  li = std::clamp(li, 0, static_cast<int32_t>(s->lines.size()) - 1);
  const Line& l = s->lines[static_cast<size_t>(li)];
  std::unique_ptr<DC> dc = MeasureDC(h, s);
  int32_t from = l.start, x = 0;
  std::vector<int32_t> off;
  if (s->longLine) {
    // Left of the first character shown: the one before it.
    x = p.x - FormatRect(h, s).left;
    if (x < 0) return std::max(0, s->scrollChar - 1);
    from = s->scrollChar;
    off = OffsetsAcross(*dc, s, from, l.start + l.length, x);
  } else {
    off = Offsets(*dc, s, Shown(s, l));
    x = p.x - LineLeft(h, s, off.back()) + s->scrollX;
  }
  int32_t best = 0;
  for (size_t k = 0; k < off.size(); ++k) {
    // The nearer edge of the character under the point wins.
    if (k + 1 < off.size() && x >= (off[k] + off[k + 1]) / 2) best = static_cast<int32_t>(k + 1);
  }
  return from + best;
}

void Notify(HWND h, uint32_t code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  uintptr_t id = static_cast<uintptr_t>(GetWindowLongPtr(h, GWLP_ID));
  SendMessage(parent, WM_COMMAND, (id & 0xFFFF) | (static_cast<WPARAM>(code) << 16), reinterpret_cast<LPARAM>(h));
}

// Keeps the caret inside the visible part by scrolling.
void ScrollToCaret(HWND h, EditState* s) {
  RECT f = FormatRect(h, s);
  uint32_t st = Style(h);
  if (s->longLine) {
    int32_t width = std::max(1, f.Width());
    if (s->caret < s->scrollChar) {
      s->scrollChar = s->caret;
      return;
    }
    std::unique_ptr<DC> dc = MeasureDC(h, s);
    std::vector<int32_t> shown = OffsetsAcross(*dc, s, s->scrollChar, s->caret, width);
    if (shown.back() < width) return;  // the caret is in view
    // The caret goes to the right edge: the first character shown is the
    // first one whose distance from the caret fits.
    int32_t start = 0;
    std::vector<int32_t> before = OffsetsBefore(*dc, s, 0, s->caret, width, &start);
    size_t k = 0;
    while (k + 1 < before.size() && before.back() - before[k] >= width) ++k;
    s->scrollChar = WholeCharacter(s, start + static_cast<int32_t>(k));
    // Measured again as the caret's place will be (a part measured on its
    // own may round a pixel differently).
    while (s->scrollChar < s->caret && RangeOffsets(*dc, s, s->scrollChar, s->caret).back() >= width)
      s->scrollChar = WholeCharacter(s, s->scrollChar + 1);
    return;
  }
  if (!Multi(h) || (st & ES_AUTOHSCROLL)) {
    POINT p = PosOf(h, s, s->caret);
    if (p.x < f.left) s->scrollX -= f.left - p.x;
    else if (p.x >= f.right) s->scrollX += p.x - f.right + 1;
    if (s->scrollX < 0) s->scrollX = 0;
  }
  if (Multi(h)) {
    int32_t visible = std::max(1, f.Height() / LineHeight(s));
    int32_t li = LineOf(s, s->caret);
    if (li < s->firstLine) s->firstLine = li;
    else if (li >= s->firstLine + visible) s->firstLine = li - visible + 1;
  }
}

void Refresh(HWND h, EditState* s) {
  BuildLines(h, s);
  ScrollToCaret(h, s);
  InvalidateRect(h, nullptr, true);
}

// Replaces the selection with text; records undo unless told not to.
void Replace(HWND h, EditState* s, std::u16string text, bool canUndo, bool typing) {
  uint32_t st = Style(h);
  if (st & ES_UPPERCASE) for (char16_t& c : text) if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (st & ES_LOWERCASE) for (char16_t& c : text) if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  KeepFirstLine(st, text);
  int32_t a = SelMin(s), b = SelMax(s);
  int32_t room = s->limit - (static_cast<int32_t>(s->text.size()) - (b - a));
  bool cut = false;
  if (room < static_cast<int32_t>(text.size())) {
    text.resize(static_cast<size_t>(std::max(0, room)));
    cut = true;
  }
  if (a == b && text.empty()) {
    if (cut) Notify(h, EN_MAXTEXT);
    return;
  }
  std::u16string removed = s->text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  if (canUndo) {
    Undo& u = s->undo;
    if (typing && u.valid && u.typing && removed.empty() && u.pos + u.insertedLength == a) {
      u.insertedLength += static_cast<int32_t>(text.size());  // typing on extends the step
    } else {
      u = Undo{true, a, removed, static_cast<int32_t>(text.size()), typing};
    }
  }
  s->text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
  s->anchor = s->caret = a + static_cast<int32_t>(text.size());
  s->modified = true;
  Refresh(h, s);
  if (cut) Notify(h, EN_MAXTEXT);
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
}

bool ApplyUndo(HWND h, EditState* s) {
  if (!s->undo.valid) return false;
  Undo u = s->undo;
  int32_t end = std::min<int32_t>(u.pos + u.insertedLength, static_cast<int32_t>(s->text.size()));
  std::u16string inserted = s->text.substr(static_cast<size_t>(u.pos), static_cast<size_t>(end - u.pos));
  s->text.replace(static_cast<size_t>(u.pos), static_cast<size_t>(end - u.pos), u.removed);
  // Undoing again puts the step back.
  s->undo = Undo{true, u.pos, inserted, static_cast<int32_t>(u.removed.size()), false};
  s->anchor = u.pos;
  s->caret = u.pos + static_cast<int32_t>(u.removed.size());
  s->modified = true;
  Refresh(h, s);
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
  return true;
}

void SetSel(HWND h, EditState* s, int32_t start, int32_t end) {
  int32_t n = static_cast<int32_t>(s->text.size());
  if (start < 0) {
    s->anchor = s->caret;  // no selection, the caret stays
  } else {
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    s->anchor = std::min(start, end);
    s->caret = std::max(start, end);
  }
  ScrollToCaret(h, s);
  InvalidateRect(h, nullptr, true);
}

void MoveCaret(HWND h, EditState* s, int32_t pos, bool extend) {
  pos = std::clamp(pos, 0, static_cast<int32_t>(s->text.size()));
  // Never stop between the two units of a line break or a surrogate pair.
  if (pos > 0 && pos < static_cast<int32_t>(s->text.size()) &&
      ((s->text[pos - 1] == u'\r' && s->text[pos] == u'\n') ||
       (s->text[pos] >= 0xDC00 && s->text[pos] < 0xE000))) {
    pos += pos > s->caret ? 1 : -1;
  }
  s->caret = pos;
  if (!extend) s->anchor = pos;
  ScrollToCaret(h, s);
  InvalidateRect(h, nullptr, true);
}

bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

int32_t WordLeft(const EditState* s, int32_t p) {
  while (p > 0 && !IsWordChar(s->text[p - 1])) --p;
  while (p > 0 && IsWordChar(s->text[p - 1])) --p;
  return p;
}

int32_t WordRight(const EditState* s, int32_t p) {
  int32_t n = static_cast<int32_t>(s->text.size());
  while (p < n && IsWordChar(s->text[p])) ++p;
  while (p < n && !IsWordChar(s->text[p])) ++p;
  return p;
}

void Copy(EditState* s) {
  if (s->password || SelMin(s) == SelMax(s)) return;  // a password never leaves the field
  SetClipboardText(s->text.substr(static_cast<size_t>(SelMin(s)), static_cast<size_t>(SelMax(s) - SelMin(s))));
}

bool ReadOnly(HWND h) { return (Style(h) & ES_READONLY) != 0; }

void Paste(HWND h, EditState* s) {
  if (ReadOnly(h)) return;
  std::u16string t;
  if (!GetClipboardText(&t)) return;
  Replace(h, s, t, true, false);
}

void Paint(HWND h, EditState* s) {
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  DC& dc = *ps.dc;
  RECT c;
  GetClientRect(h, &c);
  bool enabled = IsWindowEnabled(h);
  Color bg = enabled ? ColorWhite : Rgb(240, 240, 240);
  Color fg = enabled ? ColorBlack : Rgb(109, 109, 109);
  dc.FillRect(Rect(c.left, c.top, c.right, c.bottom), bg);
  dc.SelectFont(s->font);
  dc.SetBkMode(BkMode::Transparent);
  RECT f = FormatRect(h, s);
  dc.IntersectClipRect(Rect(f.left, f.top, f.right, f.bottom));
  int32_t lh = LineHeight(s);
  bool showSel = s->focused || (Style(h) & ES_NOHIDESEL);
  int32_t a = SelMin(s), b = SelMax(s);
  for (size_t li = static_cast<size_t>(std::max(0, s->firstLine)); li < s->lines.size(); ++li) {
    int32_t y = (static_cast<int32_t>(li) - s->firstLine) * lh;
    if (y >= f.bottom) break;
    Line l = s->lines[li];
    std::vector<int32_t> off;
    int32_t x0 = 0;
    if (s->longLine) {
      // Only the part in view, from the first character shown.
      off = OffsetsAcross(dc, s, s->scrollChar, l.start + l.length, f.Width());
      l = Line{s->scrollChar, static_cast<int32_t>(off.size()) - 1};
      x0 = f.left;
    } else {
      off = Offsets(dc, s, Shown(s, l));
      x0 = LineLeft(h, s, off.back()) - s->scrollX;
    }
    std::u16string shown = Shown(s, l);
    auto drawRun = [&](size_t from, size_t to, Color color) {
      dc.SetTextColor(color);
      size_t i = from;
      while (i < to) {
        size_t j = shown.find(u'\t', i);
        if (j == std::u16string::npos || j > to) j = to;
        if (j > i) dc.TextOut(x0 + off[i], y, std::u16string_view(shown).substr(i, j - i));
        i = j + (j < to ? 1 : 0);
      }
    };
    drawRun(0, shown.size(), fg);
    int32_t sa = std::max(a, l.start) - l.start, sb = std::min(b, l.start + l.length) - l.start;
    if (showSel && sa < sb) {
      int level = dc.Save();
      Rect band(x0 + off[static_cast<size_t>(sa)], y, x0 + off[static_cast<size_t>(sb)], y + lh);
      dc.FillRect(band, Rgb(0, 120, 215));
      dc.IntersectClipRect(band);
      drawRun(static_cast<size_t>(sa), static_cast<size_t>(sb), ColorWhite);
      dc.Restore(level);
    }
  }
  if (s->focused) {
    POINT p = PosOf(h, s, s->caret);
    dc.FillRect(Rect(p.x, p.y, p.x + 1, p.y + lh), fg);
  }
  EndPaint(h, ps);
}

bool KeyDown(HWND h, EditState* s, uint32_t vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int32_t n = static_cast<int32_t>(s->text.size());
  switch (vk) {
    case VK_LEFT:
      if (!shift && s->anchor != s->caret) MoveCaret(h, s, SelMin(s), false);
      else MoveCaret(h, s, ctrl ? WordLeft(s, s->caret) : s->caret - 1, shift);
      return true;
    case VK_RIGHT:
      if (!shift && s->anchor != s->caret) MoveCaret(h, s, SelMax(s), false);
      else MoveCaret(h, s, ctrl ? WordRight(s, s->caret) : s->caret + 1, shift);
      return true;
    case VK_UP:
    case VK_DOWN: {
      if (!Multi(h)) {
        MoveCaret(h, s, vk == VK_UP ? s->caret - 1 : s->caret + 1, shift);
        return true;
      }
      POINT p = PosOf(h, s, s->caret);
      p.y += vk == VK_UP ? -LineHeight(s) : LineHeight(s);
      int32_t li = LineOf(s, s->caret) + (vk == VK_UP ? -1 : 1);
      if (li < 0 || li >= static_cast<int32_t>(s->lines.size())) return true;
      if (li < s->firstLine || li >= s->firstLine + std::max(1, FormatRect(h, s).Height() / LineHeight(s))) {
        s->firstLine += vk == VK_UP ? -1 : 1;
        p.y += vk == VK_UP ? LineHeight(s) : -LineHeight(s);
      }
      MoveCaret(h, s, CharAt(h, s, p), shift);
      return true;
    }
    case VK_HOME: {
      const Line& l = s->lines[static_cast<size_t>(LineOf(s, s->caret))];
      MoveCaret(h, s, ctrl ? 0 : l.start, shift);
      return true;
    }
    case VK_END: {
      const Line& l = s->lines[static_cast<size_t>(LineOf(s, s->caret))];
      MoveCaret(h, s, ctrl ? n : l.start + l.length, shift);
      return true;
    }
    case VK_DELETE:
      if (ReadOnly(h)) return true;
      if (shift) {
        SendMessage(h, WM_CUT, 0, 0);
        return true;
      }
      if (s->anchor == s->caret) {
        if (s->caret >= n) return true;
        int32_t next = s->caret + 1;
        if (next < n && ((s->text[s->caret] == u'\r' && s->text[next] == u'\n') ||
                         (s->text[s->caret] >= 0xD800 && s->text[s->caret] < 0xDC00))) ++next;
        s->anchor = next;
      }
      Replace(h, s, u"", true, false);
      return true;
    case VK_INSERT:
      if (ctrl) SendMessage(h, WM_COPY, 0, 0);
      else if (shift) SendMessage(h, WM_PASTE, 0, 0);
      return true;
    default:
      return false;
  }
}

void Char(HWND h, EditState* s, char16_t c) {
  switch (c) {
    case 0x01: SetSel(h, s, 0, -1); return;  // Ctrl+A selects the whole text
    case 0x03: SendMessage(h, WM_COPY, 0, 0); return;
    case 0x16: SendMessage(h, WM_PASTE, 0, 0); return;
    case 0x18: SendMessage(h, WM_CUT, 0, 0); return;
    case 0x1A: SendMessage(h, WM_UNDO, 0, 0); return;
    default: break;
  }
  if (ReadOnly(h)) return;
  if (c == 0x08) {
    if (s->anchor == s->caret) {
      if (s->caret == 0) return;
      int32_t prev = s->caret - 1;
      if (prev > 0 && ((s->text[prev - 1] == u'\r' && s->text[prev] == u'\n') ||
                       (s->text[prev] >= 0xDC00 && s->text[prev] < 0xE000))) --prev;
      s->anchor = prev;
    }
    Replace(h, s, u"", true, false);
    return;
  }
  if (c == u'\r' || c == u'\n') {
    if (Multi(h) && (Style(h) & ES_WANTRETURN)) Replace(h, s, u"\r\n", true, false);
    return;
  }
  if (c == u'\t') {
    if (Multi(h)) Replace(h, s, u"\t", true, true);
    return;
  }
  if (c < 0x20 || c == 0x7F) return;
  if ((Style(h) & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  Replace(h, s, std::u16string(1, c), true, true);
}

// The invariants at the head of this file, checked after every message in
// builds with consistency checks. Answers what broke, or null.
[[maybe_unused]] const char* CheckEditState(const EditState* s, bool multi) {
  const int32_t n = static_cast<int32_t>(s->text.size());
  if (s->anchor < 0 || s->anchor > n || s->caret < 0 || s->caret > n)
    return "the selection of an EDIT control lies outside its text";
  if (!multi && s->text.find_first_of(u"\r\n") != std::u16string::npos)
    return "a single-line EDIT control holds a line break";
  if (s->lines.empty() || s->lines.front().start != 0)
    return "the lines of an EDIT control do not start at its text";
  for (size_t i = 0; i < s->lines.size(); ++i) {
    const Line& l = s->lines[i];
    if (l.length < 0 || l.start + l.length > n) return "a line of an EDIT control runs past its text";
    int32_t next = i + 1 < s->lines.size() ? s->lines[i + 1].start : n;
    std::u16string_view gap(s->text.data() + l.start + l.length, static_cast<size_t>(std::max(0, next - l.start - l.length)));
    bool last = i + 1 == s->lines.size();
    if (next < l.start + l.length || (last && !gap.empty()))
      return "the lines of an EDIT control do not cover its text in order";
    if (!gap.empty() && gap != u"\r\n" && gap != u"\r" && gap != u"\n")
      return "the lines of an EDIT control skip text that is not a line break";
  }
  if (s->firstLine < 0 || s->firstLine >= static_cast<int32_t>(s->lines.size()))
    return "the first visible line of an EDIT control is not one of its lines";
  if (s->undo.valid && (s->undo.pos < 0 || s->undo.insertedLength < 0 || s->undo.pos + s->undo.insertedLength > n))
    return "the undo step of an EDIT control lies outside its text";
  return nullptr;
}

// --- Message handlers ----------------------------------------------------------

LRESULT OnNcCreate(HWND h, LPARAM l) {
  auto* st = new EditState();
  SetWindowLongPtr(h, 0, reinterpret_cast<intptr_t>(st));
  auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
  if (cs->style & ES_PASSWORD) st->password = u'*';
  if (cs->lpszName) st->text = cs->lpszName;
  KeepFirstLine(cs->style, st->text);
  BuildLines(h, st);
  return 1;
}

LRESULT OnNcDestroy(HWND h, EditState* s) {
  SetWindowLongPtr(h, 0, 0);
  delete s;
  return 0;
}

LRESULT OnSetFont(HWND h, EditState* s, WPARAM w) {
  s->font = w ? *reinterpret_cast<const Font*>(w) : Font();
  Refresh(h, s);
  return 0;
}

// Text set by the program replaces everything and is not cut at the limit;
// it cannot be undone.
LRESULT OnSetText(HWND h, EditState* s, std::u16string text) {
  s->text = std::move(text);
  KeepFirstLine(Style(h), s->text);
  s->anchor = s->caret = 0;
  s->scrollX = 0;
  s->scrollChar = 0;
  s->firstLine = 0;
  s->undo = Undo{};
  s->modified = false;
  Refresh(h, s);
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
  return 1;
}

LRESULT OnGetText(EditState* s, WPARAM w, LPARAM l) {
  if (w == 0) return 0;
  char16_t* buf = reinterpret_cast<char16_t*>(l);
  size_t n = std::min<size_t>(s->text.size(), w - 1);
  std::copy_n(s->text.data(), n, buf);
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnFocus(HWND h, EditState* s, bool focused) {
  s->focused = focused;
  InvalidateRect(h, nullptr, false);
  Notify(h, focused ? EN_SETFOCUS : EN_KILLFOCUS);
  return 0;
}

LRESULT OnKeyDown(HWND h, EditState* s, UINT m, WPARAM w, LPARAM l) {
  return KeyDown(h, s, static_cast<uint32_t>(w)) ? 0 : DefWindowProc(h, m, w, l);
}

LRESULT OnButtonDown(HWND h, EditState* s, bool doubleClick, WPARAM w, LPARAM l) {
  if (GetFocus() != h) SetFocus(h);
  if (!(s = StateOf(h))) return 0;  // the focus change may have destroyed the control
  int32_t pos = CharAt(h, s, POINT{GetXParam(l), GetYParam(l)});
  if (doubleClick) {
    int32_t a = pos, b = pos;
    while (a > 0 && IsWordChar(s->text[a - 1])) --a;
    while (b < static_cast<int32_t>(s->text.size()) && IsWordChar(s->text[b])) ++b;
    SetSel(h, s, a, b);
    return 0;
  }
  MoveCaret(h, s, pos, (w & MK_SHIFT) != 0);
  s->tracking = true;
  SetCapture(h);
  return 0;
}

LRESULT OnMouseMove(HWND h, EditState* s, LPARAM l) {
  if (s->tracking) MoveCaret(h, s, CharAt(h, s, POINT{GetXParam(l), GetYParam(l)}), true);
  return 0;
}

LRESULT OnButtonUp(HWND h, EditState* s) {
  if (s->tracking) {
    s->tracking = false;
    if (GetCapture() == h) ReleaseCapture();
  }
  return 0;
}

LRESULT OnCut(HWND h, EditState* s) {
  if (ReadOnly(h) || s->password) return 0;
  Copy(s);
  Replace(h, s, u"", true, false);
  return 0;
}

LRESULT OnClear(HWND h, EditState* s) {
  if (!ReadOnly(h)) Replace(h, s, u"", true, false);
  return 0;
}

LRESULT OnGetSel(EditState* s, WPARAM w, LPARAM l) {
  if (w) *reinterpret_cast<uint32_t*>(w) = static_cast<uint32_t>(SelMin(s));
  if (l) *reinterpret_cast<uint32_t*>(l) = static_cast<uint32_t>(SelMax(s));
  return MakeLParam(std::min(SelMin(s), 0xFFFF), std::min(SelMax(s), 0xFFFF)) & 0xFFFFFFFF;
}

LRESULT OnReplaceSel(HWND h, EditState* s, WPARAM w, LPARAM l) {
  const char16_t* t = reinterpret_cast<const char16_t*>(l);
  Replace(h, s, t ? t : u"", w != 0, false);  // the program may replace even when read-only
  return 0;
}

LRESULT OnLimitText(EditState* s, WPARAM w) {
  s->limit = w == 0 ? 0x7FFFFFFE : static_cast<int32_t>(std::min<WPARAM>(w, 0x7FFFFFFE));
  return 0;
}

LRESULT OnSetPasswordChar(HWND h, EditState* s, WPARAM w) {
  s->password = static_cast<char16_t>(w);
  Refresh(h, s);
  return 0;
}

LRESULT OnSetMargins(HWND h, EditState* s, WPARAM w, LPARAM l) {
  if (w & EC_LEFTMARGIN) s->leftMargin = LoWord(static_cast<uintptr_t>(l));
  if (w & EC_RIGHTMARGIN) s->rightMargin = HiWord(static_cast<uintptr_t>(l));
  Refresh(h, s);
  return 0;
}

LRESULT OnSetTabStops(HWND h, EditState* s, WPARAM w, LPARAM l) {
  if (!Multi(h)) return 0;
  s->tabStopDu = (w == 0 || !l) ? 32 : std::max(1, *reinterpret_cast<const int32_t*>(l));
  Refresh(h, s);
  return 1;
}

LRESULT OnSetReadOnly(HWND h, WPARAM w) {
  uint32_t st = Style(h);
  SetWindowLongPtr(h, GWL_STYLE, w ? (st | ES_READONLY) : (st & ~ES_READONLY));
  InvalidateRect(h, nullptr, true);
  return 1;
}

LRESULT OnScrollCaret(HWND h, EditState* s) {
  ScrollToCaret(h, s);
  InvalidateRect(h, nullptr, true);
  return 1;
}

LRESULT OnGetRect(HWND h, EditState* s, LPARAM l) {
  if (l) *reinterpret_cast<RECT*>(l) = FormatRect(h, s);
  return 0;
}

LRESULT OnPosFromChar(HWND h, EditState* s, WPARAM w) {
  int32_t pos = static_cast<int32_t>(w);
  if (pos < 0 || pos > static_cast<int32_t>(s->text.size())) return -1;
  POINT p = PosOf(h, s, pos);
  return MakeLParam(p.x, p.y);
}

LRESULT OnCharFromPos(HWND h, EditState* s, LPARAM l) {
  int32_t pos = CharAt(h, s, POINT{GetXParam(l), GetYParam(l)});
  return MakeLParam(pos, LineOf(s, pos));
}

// A negative position or line in wParam means the caret's.
LRESULT OnLineFromChar(EditState* s, WPARAM w) {
  return LineOf(s, static_cast<intptr_t>(w) < 0 ? s->caret : static_cast<int32_t>(w));
}

LRESULT OnLineIndex(EditState* s, WPARAM w) {
  int32_t li = static_cast<intptr_t>(w) < 0 ? LineOf(s, s->caret) : static_cast<int32_t>(w);
  if (li < 0 || li >= static_cast<int32_t>(s->lines.size())) return -1;
  return s->lines[static_cast<size_t>(li)].start;
}

LRESULT OnLineLength(EditState* s, WPARAM w) {
  int32_t pos = static_cast<intptr_t>(w) < 0 ? s->caret : static_cast<int32_t>(w);
  return s->lines[static_cast<size_t>(LineOf(s, pos))].length;
}

// The first unit of the buffer holds its room in units.
LRESULT OnGetLine(EditState* s, WPARAM w, LPARAM l) {
  int32_t li = static_cast<int32_t>(w);
  char16_t* buf = reinterpret_cast<char16_t*>(l);
  if (!buf || li < 0 || li >= static_cast<int32_t>(s->lines.size())) return 0;
  size_t room = buf[0];
  const Line& ln = s->lines[static_cast<size_t>(li)];
  size_t n = std::min<size_t>(room, static_cast<size_t>(ln.length));
  std::copy_n(s->text.data() + ln.start, n, buf);
  return static_cast<LRESULT>(n);
}

LRESULT Dispatch(HWND h, EditState* s, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NCDESTROY: return OnNcDestroy(h, s);
    case WM_SIZE: Refresh(h, s); return 0;
    case WM_PAINT: Paint(h, s); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the background
    case WM_SETFONT: return OnSetFont(h, s, w);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(&s->font);
    case WM_SETTEXT: return OnSetText(h, s, l ? reinterpret_cast<const char16_t*>(l) : u"");
    case WM_SETTEXTN: return OnSetText(h, s, std::u16string(reinterpret_cast<const char16_t*>(l), w));
    case WM_GETTEXT: return OnGetText(s, w, l);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
    case WM_SETFOCUS: return OnFocus(h, s, true);
    case WM_KILLFOCUS: return OnFocus(h, s, false);
    case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
    case WM_KEYDOWN: return OnKeyDown(h, s, m, w, l);
    case WM_CHAR: Char(h, s, static_cast<char16_t>(w)); return 0;
    case WM_LBUTTONDOWN: return OnButtonDown(h, s, false, w, l);
    case WM_LBUTTONDBLCLK: return OnButtonDown(h, s, true, w, l);
    case WM_MOUSEMOVE: return OnMouseMove(h, s, l);
    case WM_LBUTTONUP: return OnButtonUp(h, s);
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_CUT: return OnCut(h, s);
    case WM_COPY: Copy(s); return 0;
    case WM_PASTE: Paste(h, s); return 0;
    case WM_CLEAR: return OnClear(h, s);
    case WM_UNDO: case EM_UNDO: return ApplyUndo(h, s) ? 1 : 0;
    case EM_CANUNDO: return s->undo.valid ? 1 : 0;
    case EM_EMPTYUNDOBUFFER: s->undo = Undo{}; return 0;
    case EM_GETSEL: return OnGetSel(s, w, l);
    case EM_SETSEL: SetSel(h, s, static_cast<int32_t>(static_cast<intptr_t>(w)), static_cast<int32_t>(l)); return 0;
    case EM_REPLACESEL: return OnReplaceSel(h, s, w, l);
    case EM_LIMITTEXT: return OnLimitText(s, w);
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETPASSWORDCHAR: return OnSetPasswordChar(h, s, w);
    case EM_GETPASSWORDCHAR: return s->password;
    case EM_SETMARGINS: return OnSetMargins(h, s, w, l);
    case EM_GETMARGINS: return MakeLParam(s->leftMargin, s->rightMargin);
    case EM_SETTABSTOPS: return OnSetTabStops(h, s, w, l);
    case EM_SETREADONLY: return OnSetReadOnly(h, w);
    case EM_GETMODIFY: return s->modified ? 1 : 0;
    case EM_SETMODIFY: s->modified = w != 0; return 0;
    case EM_SCROLLCARET: return OnScrollCaret(h, s);
    case EM_GETRECT: return OnGetRect(h, s, l);
    case EM_POSFROMCHAR: return OnPosFromChar(h, s, w);
    case EM_CHARFROMPOS: return OnCharFromPos(h, s, l);
    case EM_GETLINECOUNT: return static_cast<LRESULT>(s->lines.size());
    case EM_LINEFROMCHAR: return OnLineFromChar(s, w);
    case EM_LINEINDEX: return OnLineIndex(s, w);
    case EM_LINELENGTH: return OnLineLength(s, w);
    case EM_GETLINE: return OnGetLine(s, w, l);
    case EM_GETFIRSTVISIBLELINE: return Multi(h) ? s->firstLine : 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  EditState* s = StateOf(h);
  if (!s && m != WM_NCCREATE) return DefWindowProc(h, m, w, l);
  LRESULT r = m == WM_NCCREATE ? OnNcCreate(h, l) : Dispatch(h, s, m, w, l);
  // The control may be gone (WM_NCDESTROY) or going; what is left must hold.
  MRV_ASSERT_CONSISTENT(StateOf(h) ? CheckEditState(StateOf(h), Multi(h)) : nullptr);
  return r;
}

}  // namespace

void RegisterEditClass() {
  WNDCLASS c;
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = EditProc;
  c.cbWndExtra = sizeof(intptr_t);
  c.background = NoBackground;
  c.cursor = CursorIBeam;
  c.lpszClassName = EditClassName;
  RegisterClass(c);
}

}  // namespace plat::ui
