// Layout, coordinates and painting of the control.
//
// A line's layout measures each run of bytes of one style with that
// style's font; tabs go to the next multiple of the tab width in spaces of
// the default style. Every line is one line height tall: the tallest font
// among the styles in use. Painting draws the margins, then each shown
// line's background, selection and text runs, then the caret and the
// scroll bars; only the rows inside the update rectangle are drawn.
#include <algorithm>
#include <climits>
#include <string>

#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Markers.h"
#include "platform/codeedit/Utf8.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

namespace {

constexpr Color SelectionBack = Rgb(0xC0, 0xC0, 0xC0);
constexpr Color SymbolMarginBack = Rgb(0xF0, 0xF0, 0xF0);
constexpr Color ScrollTrack = Rgb(0xF0, 0xF0, 0xF0);
constexpr Color ScrollThumb = Rgb(0xC0, 0xC0, 0xC0);

uint32_t WindowStyle(HWND h) { return static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)); }

}  // namespace

// Keeps just the last line measured. The line number, the document version and m_layoutEpoch must
// all match, or the line is measured again. The result is returned by value, so a caller may hold
// it while another line is laid out.
LineLayout Editor::Layout(int32_t line) {
  LayoutCache& c = m_layoutCache;
  if (c.line != line || c.version != m_doc.Version() || c.epoch != m_layoutEpoch) {
    c.layout = Measure(line);
    c.line = line;
    c.version = m_doc.Version();
    c.epoch = m_layoutEpoch;
  }
  return c.layout;
}

// Fills x with one entry per byte plus one: x[k] is the left edge of byte k counted from the
// line's start, and the last entry is the line's full width. subStarts begins with 0, so even an
// empty line has one row.
LineLayout Editor::Measure(int32_t line) {
  LineLayout lay;
  const std::string& t = m_doc.Text();
  const size_t a = m_doc.LineStart(line), e = m_doc.LineEnd(line);
  lay.length = e - a;
  lay.x.assign(lay.length + 1, 0);
  lay.subStarts.push_back(0);
  // The default font must be selected before the space is measured. The lower limit of 1 keeps the
  // division by tab below from dividing by zero.
  m_measure->SelectFont(FontOf(STYLE_DEFAULT));
  const int32_t tab = std::max(1, m_tabWidth * m_measure->GetTextExtent(u" ").cx);
  int32_t x = 0;
  std::vector<uint32_t> unitOf;
  std::vector<int32_t> pos;
  size_t i = a;
  while (i < e) {
    if (t[i] == '\t') {
      // A tab moves on even from an exact stop: with tab at 32, x = 40 goes to 64, and x = 32 goes
      // to 64 as well.
      x = (x / tab + 1) * tab;
      lay.x[i - a + 1] = x;
      ++i;
      continue;
    }
    const uint8_t st = m_doc.StyleAt(i);
    size_t j = i + 1;
    while (j < e && t[j] != '\t' && m_doc.StyleAt(j) == st) ++j;
    // unitOf ties each byte offset in the run to a count of UTF-16 units, because the font
    // measures units while x is indexed by bytes.
    std::u16string run = Widen(std::string_view(t).substr(i, j - i), &unitOf);
    m_measure->SelectFont(FontOf(st));
    pos.clear();
    m_measure->GetTextExtentEx(run, -1, nullptr, &pos);
    // pos holds running widths, so the edge after u units is pos[u - 1]. With the run starting at
    // x = 20 and pos = {7, 14, 21}, u = 2 gives 34. At u = 0 the edge is the start of the run.
    for (size_t k = 1; k <= j - i; ++k) {
      uint32_t u = unitOf[k];
      lay.x[i - a + k] = x + (u > 0 && u - 1 < pos.size() ? pos[u - 1] : 0);
    }
    x = lay.x[j - a];
    i = j;
  }
  // Grows here and never shrinks, so the horizontal range reflects the widest line measured so
  // far, not lines that have yet to be laid out.
  m_scrollWidth = std::max(m_scrollWidth, x);
  if (m_wrapMode != SC_WRAP_NONE) {
    const int32_t width = std::max(8, static_cast<int32_t>(TextRect().right) - MarginsWidth() - 4);
    size_t s = 0;
    // Cuts rows until the rest fits. With 10-pixel characters and a width of 50, "abc defgh" takes
    // in "abc d", remembers offset 4 after the space and breaks there; the remaining "defgh" is
    // exactly 50 wide, so subStarts ends as {0, 4}.
    while (lay.x[lay.length] - lay.x[s] > width) {
      size_t p = s, space = s;
      while (p < lay.length) {
        size_t n = std::max<size_t>(1, CharLength(t, a + p));
        if (lay.x[std::min(p + n, lay.length)] - lay.x[s] > width) break;
        p += n;
        if (t[a + p - 1] == ' ' || t[a + p - 1] == '\t') space = p;
      }
      // Prefers the place after the last blank that fits, then the last character that fits. If
      // not even one character fits, it takes one anyway, so the loop always moves forward.
      size_t brk = space > s ? space : (p > s ? p : s + std::max<size_t>(1, CharLength(t, a + s)));
      brk = std::min(brk, lay.length);
      if (brk <= s) break;
      lay.subStarts.push_back(brk);
      s = brk;
    }
  }
  return lay;
}

// The bars are painted inside the client area, so their strips are taken off here. Wrapped text
// never scrolls sideways and keeps the bottom strip. The max calls stop a tiny window from giving
// a rectangle with crossed edges.
RECT Editor::TextRect() const {
  RECT c;
  GetClientRect(m_hwnd, &c);
  uint32_t style = WindowStyle(m_hwnd);
  if (style & WS_VSCROLL) c.right = std::max(c.left, c.right - GetSystemMetrics(SM_CXVSCROLL));
  if ((style & WS_HSCROLL) && m_wrapMode == SC_WRAP_NONE)
    c.bottom = std::max(c.top, c.bottom - GetSystemMetrics(SM_CYHSCROLL));
  return c;
}

// Negative widths count as zero, as they do when the margins are painted, so the text starts where
// the last margin ends.
int32_t Editor::MarginsWidth() const {
  int32_t w = 0;
  for (const MarginDef& m : m_margins) w += std::max(0, m.width);
  return w;
}

// With 100 display lines and 30 on screen this gives 70; it is 0 when everything fits.
int32_t Editor::MaxTopLine() {
  return std::max(0, DisplayLineCount() - LinesOnScreen());
}

// Client x of a position, the reverse of the mapping in PositionFromPoint. Subtracting the row's
// first x makes each wrapped row start at the margin; the result can be negative when the text is
// scrolled sideways.
int32_t Editor::PointX(size_t pos) {
  pos = ClampPos(static_cast<intptr_t>(pos));
  int32_t line = m_doc.LineOf(pos);
  LineLayout lay = Layout(line);
  size_t off = pos - m_doc.LineStart(line);
  size_t sub = static_cast<size_t>(lay.SubLineOf(off));
  return MarginsWidth() - m_xOffset + lay.x[off] - lay.x[lay.subStarts[sub]];
}

// Counts in display rows, so with row 12, sub 1, top 10 and a line height of 16 the result is 48.
// Rows above the top give negative values. Without wrapping the sub row is 0 and no layout is
// needed.
int32_t Editor::PointY(size_t pos) {
  pos = ClampPos(static_cast<intptr_t>(pos));
  int32_t line = m_doc.LineOf(pos);
  int32_t sub = m_wrapMode == SC_WRAP_NONE ? 0 : Layout(line).SubLineOf(pos - m_doc.LineStart(line));
  return (DisplayLineOf(line) + sub - m_topLine) * LineHeight();
}

size_t Editor::PositionFromPoint(int32_t x, int32_t y) {
  const int32_t lh = LineHeight();
  // Rounds down for points above the control: with a line height of 16, y from -1 to -16 is row -1
  // and -17 is row -2. Plain division would put -1 in row 0.
  int32_t row = y < 0 ? -1 - (-y - 1) / lh : y / lh;
  int32_t sub = 0;
  int32_t line = DocLineOfDisplay(std::max(0, m_topLine + row), &sub);
  LineLayout lay = Layout(line);
  // The display line count may be older than this fresh layout, so a row past its end is taken as
  // the last one.
  sub = std::min<int32_t>(sub, static_cast<int32_t>(lay.subStarts.size()) - 1);
  size_t from = lay.subStarts[static_cast<size_t>(sub)];
  size_t to = static_cast<size_t>(sub) + 1 < lay.subStarts.size() ? lay.subStarts[static_cast<size_t>(sub) + 1]
                                                                    : lay.length;
  // Turns the client x into the layout's own scale, where the row starts at lay.x[from] rather
  // than at 0.
  const int32_t tx = x - MarginsWidth() + m_xOffset + lay.x[from];
  const std::string& t = m_doc.Text();
  const size_t base = m_doc.LineStart(line);
  size_t best = from;
  // Steps by whole characters so the result never falls inside a multi-byte one. A character from
  // 10 to 18 has its middle at 14: tx = 13 stays before it, 14 goes after it. A point left of the
  // row gives the row's start.
  for (size_t k = from; k < to;) {
    size_t n = std::max<size_t>(1, CharLength(t, base + k));
    size_t next = std::min(k + n, lay.length);
    // The nearer edge of the character under the point wins.
    if (tx >= (lay.x[k] + lay.x[next]) / 2) best = next;
    else break;
    k = next;
  }
  return base + best;
}

// Takes document lines, both ends included, and covers every wrapped row of the last one. INT_MAX
// as toLine means down to the bottom of the window, for changes that shift all the lines below.
void Editor::InvalidateLines(int32_t fromLine, int32_t toLine) {
  RECT c;
  GetClientRect(m_hwnd, &c);
  const int32_t lh = LineHeight();
  fromLine = std::clamp(fromLine, 0, m_doc.LineCount() - 1);
  int32_t top = (DisplayLineOf(fromLine) - m_topLine) * lh;
  int32_t bottom = c.bottom;
  if (toLine != INT_MAX) {
    toLine = std::clamp(toLine, fromLine, m_doc.LineCount() - 1);
    bottom = (DisplayLineOf(toLine) + WrapCount(toLine) - m_topLine) * lh;
  }
  // Starts at x = 0 so that the margins are redrawn too. Lines scrolled out of view leave an empty
  // rectangle, and nothing is invalidated.
  RECT r{0, std::max(0, top), c.right, std::min(static_cast<int32_t>(c.bottom), bottom)};
  if (r.bottom > r.top) InvalidateRect(m_hwnd, &r, false);
}

void Editor::InvalidateAll() { InvalidateRect(m_hwnd, nullptr, false); }

void Editor::PaintMargins(DC& dc, int32_t line, int32_t sub, int32_t y) {
  const int32_t lh = LineHeight();
  int32_t x = 0;
  for (size_t m = 0; m < m_margins.size(); ++m) {
    const MarginDef& def = m_margins[m];
    if (def.width <= 0) continue;
    Rect cell(x, y, x + def.width, y + lh);
    x += def.width;
    if (def.type == SC_MARGIN_NUMBER) {
      const StyleDef& st = m_styles[STYLE_LINENUMBER];
      dc.FillRect(cell, st.back);
      // Rows after the first of a wrapped line get the background but no number; symbols follow
      // the same rule below.
      if (sub != 0) continue;
      dc.SelectFont(FontOf(STYLE_LINENUMBER));
      dc.SetTextColor(st.fore);
      dc.SetBkMode(BkMode::Transparent);
      Rect r = cell.Deflate(2, 0);
      std::u16string number = Widen(std::to_string(line + 1));
      dc.DrawText(number, r, DtRight | DtVCenter | DtSingleLine | DtNoPrefix);
      continue;
    }
    dc.FillRect(cell, SymbolMarginBack);
    if (sub != 0) continue;
    uint32_t bits = m_doc.Line(line).markers;
    // The fold symbol is worked out from the document at paint time and is not among the line's
    // stored markers, so it is added before the margin's mask is applied.
    if (def.mask & SC_MASK_FOLDERS) bits |= FoldMarkerBit(m_doc, line);
    bits &= def.mask;
    // Goes from the lowest bit up, so a higher marker is drawn over a lower one. Clearing each bit
    // ends the loop once none are left.
    for (int32_t k = 0; k < 32 && bits; ++k) {
      if (!(bits & (1u << k))) continue;
      bits &= ~(1u << k);
      DrawMarker(dc, m_markers[static_cast<size_t>(k)], cell);
    }
  }
}

void Editor::PaintLine(DC& dc, int32_t line, int32_t sub, int32_t y, const RECT& text) {
  const int32_t lh = LineHeight(), ascent = Ascent();
  const int32_t left0 = MarginsWidth();
  const Rect row(left0, y, text.right, y + lh);
  if (row.IsEmpty()) return;
  // The clip keeps sideways-scrolled text off the margins. Clipping only ever narrows, so the
  // state must be saved first or the next row would have nothing left to draw in.
  DCSaver saver(dc);
  dc.IntersectClipRect(row);
  // The line's background: a background marker's colour, else the paper.
  Color paper = m_styles[STYLE_DEFAULT].back;
  uint32_t markers = m_doc.Line(line).markers;
  // There is no early exit, so the highest-numbered background marker sets the colour.
  for (int32_t k = 0; k < 32; ++k)
    if ((markers & (1u << k)) && m_markers[static_cast<size_t>(k)].symbol == SC_MARK_BACKGROUND)
      paper = m_markers[static_cast<size_t>(k)].back;
  dc.FillRect(row, paper);

  LineLayout lay = Layout(line);
  // A display line the wrapped layout no longer has shows as empty until
  // the display lines are counted again.
  if (static_cast<size_t>(sub) >= lay.subStarts.size()) return;
  const size_t a = m_doc.LineStart(line);
  const size_t s0 = lay.subStarts[static_cast<size_t>(sub)];
  const bool lastSub = static_cast<size_t>(sub) + 1 >= lay.subStarts.size();
  const size_t s1 = lastSub ? lay.length : lay.subStarts[static_cast<size_t>(sub) + 1];
  // The client x at which the line's offset 0 would lie, so left + lay.x[k] is right for any byte
  // of this row.
  const int32_t left = left0 - m_xOffset - lay.x[s0];

  // The selection, and a little block for a selected line end.
  const size_t selA = std::max(SelStart(), a + s0), selB = std::min(SelEnd(), a + s1);
  if (selA < selB) dc.FillRect(Rect(left + lay.x[selA - a], y, left + lay.x[selB - a], y + lh), SelectionBack);
  // Needs the selection to reach past the text, so one that stops right at the line's end shows no
  // block.
  if (lastSub && SelStart() <= a + lay.length && SelEnd() > a + lay.length) {
    int32_t ex = left + lay.x[lay.length];
    dc.FillRect(Rect(ex, y, ex + std::max(4, lh / 3), y + lh), SelectionBack);
  }

  const std::string& t = m_doc.Text();
  dc.SetBkMode(BkMode::Transparent);
  size_t k = s0;
  while (k < s1) {
    if (t[a + k] == '\t') {
      ++k;
      continue;
    }
    const uint8_t st = m_doc.StyleAt(a + k);
    // Runs are cut at tabs and style changes just as in Measure, and also at the row's end, so the
    // text drawn matches the measured edges.
    size_t j = k + 1;
    while (j < s1 && t[a + j] != '\t' && m_doc.StyleAt(a + j) == st) ++j;
    const int32_t x0 = left + lay.x[k], x1 = left + lay.x[j];
    if (x1 >= row.left && x0 < row.right) {
      const StyleDef& def = m_styles[st & 0x7F];
      Color back = def.backSet ? def.back : m_styles[STYLE_DEFAULT].back;
      // A run wholly inside the selection keeps the selection's shade instead of its own
      // background.
      bool selected = a + k >= SelStart() && a + j <= SelEnd() && SelStart() < SelEnd();
      if (back != m_styles[STYLE_DEFAULT].back && !selected) dc.FillRect(Rect(x0, y, x1, y + lh), back);
      const Font& font = FontOf(st);
      dc.SelectFont(font);
      dc.SetTextColor(def.foreSet ? def.fore : m_styles[STYLE_DEFAULT].fore);
      // Puts all fonts on one baseline: with a line ascent of 14, a font whose ascent is 11 starts
      // 3 pixels lower.
      dc.TextOut(x0, y + ascent - font.Metrics().ascent, Widen(std::string_view(t).substr(a + k, j - k)));
    }
    k = j;
  }
  // The caret.
  if (m_focused && m_caret >= a + s0 && (m_caret < a + s1 || (lastSub && m_caret == a + s1))) {
    // A caret at a wrap break belongs to the row that starts there; only the last row accepts the
    // position after its text, so the caret is never drawn twice.
    int32_t cx = left + lay.x[m_caret - a];
    dc.FillRect(Rect(cx, y, cx + 1, y + lh), m_styles[STYLE_DEFAULT].fore);
  }
}

bool Editor::ScrollBarRects(bool vertical, Rect* track, Rect* thumb) {
  RECT c;
  GetClientRect(m_hwnd, &c);
  RECT text = TextRect();
  uint32_t style = WindowStyle(m_hwnd);
  if (vertical) {
    if (!(style & WS_VSCROLL)) return false;
    *track = Rect(text.right, 0, c.right, text.bottom);
    int32_t len = track->Height();
    int32_t count = std::max(1, DisplayLineCount()), shown = LinesOnScreen();
    // A 300-pixel track with 30 of 100 lines shown gives a thumb of 90. The lower bound is
    // min(len, 10) because clamp needs its bounds in order even on a very short track.
    int32_t thumbLen = std::clamp(len * shown / std::max(shown, count), std::min(len, 10), len);
    int32_t maxTop = MaxTopLine();
    // Continuing that case, maxTop is 70, and a top line of 35 puts the thumb at 210 * 35 / 70 =
    // 105.
    int32_t at = maxTop > 0 ? (len - thumbLen) * m_topLine / maxTop : 0;
    *thumb = Rect(track->left + 1, track->top + at, track->right - 1, track->top + at + thumbLen);
    return true;
  }
  if (!(style & WS_HSCROLL) || m_wrapMode != SC_WRAP_NONE) return false;
  *track = Rect(0, text.bottom, text.right, c.bottom);
  int32_t len = track->Width();
  int32_t page = std::max(1, static_cast<int32_t>(text.right) - MarginsWidth());
  // Leaves half a page of room after the widest line. With a page of 400, a width of 600 and a
  // 440-pixel track, the range is 800 and the thumb 220; an offset of 100 puts it at 220 * 100 /
  // 400 = 55.
  int32_t range = std::max(page, m_scrollWidth + page / 2);
  int32_t thumbLen = std::clamp(len * page / range, std::min(len, 10), len);
  int32_t maxX = std::max(1, range - page);
  int32_t at = (len - thumbLen) * std::min(m_xOffset, maxX) / maxX;
  *thumb = Rect(track->left + at, track->top + 1, track->left + at + thumbLen, track->bottom - 1);
  return true;
}

void Editor::PaintScrollBars(DC& dc) {
  Rect track, thumb;
  for (bool vertical : {true, false}) {
    if (!ScrollBarRects(vertical, &track, &thumb)) continue;
    dc.FillRect(track, ScrollTrack);
    dc.FillRect(thumb, ScrollThumb);
  }
  RECT c;
  GetClientRect(m_hwnd, &c);
  RECT text = TextRect();
  if (text.right < c.right && text.bottom < c.bottom)
    dc.FillRect(Rect(text.right, text.bottom, c.right, c.bottom), ScrollTrack);
}

void Editor::Paint() {
  const int32_t lh = LineHeight();
  const RECT text = TextRect();
  // One extra row covers a line cut off at the bottom; if the height divides evenly, the check on
  // y below ends the loop first.
  const int32_t rows = text.Height() / lh + 1;
  const int32_t shownLines = DisplayLineCount();
  // Styles of what is shown are settled before the paint begins.
  EnsureStyled(m_doc.LineEnd(DocLineOfDisplay(m_topLine + rows, nullptr)));
  PAINTSTRUCT ps;
  if (!BeginPaint(m_hwnd, &ps)) return;
  DC& dc = *ps.dc;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = r * lh;
    if (y >= text.bottom || y >= ps.rcPaint.bottom) break;
    if (y + lh <= ps.rcPaint.top) continue;
    const int32_t display = m_topLine + r;
    // The first row past the document fills everything below it in one go, then ends the loop.
    if (display >= shownLines) {
      int32_t x = 0;
      for (const MarginDef& m : m_margins) {
        Color back = m.type == SC_MARGIN_NUMBER ? m_styles[STYLE_LINENUMBER].back : SymbolMarginBack;
        dc.FillRect(Rect(x, y, x + std::max(0, m.width), text.bottom), back);
        x += std::max(0, m.width);
      }
      dc.FillRect(Rect(MarginsWidth(), y, text.right, text.bottom), m_styles[STYLE_DEFAULT].back);
      break;
    }
    int32_t sub = 0;
    const int32_t line = DocLineOfDisplay(display, &sub);
    PaintMargins(dc, line, sub, y);
    PaintLine(dc, line, sub, y, text);
  }
  // Comes after the rows, because the last one can reach down into the horizontal bar's strip.
  PaintScrollBars(dc);
  EndPaint(m_hwnd, ps);
}

}  // namespace plat::codeedit
