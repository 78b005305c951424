// The call tip and its pop-up window.
#include "platform/codeedit/CallTip.h"

#include <algorithm>

#include "platform/codeedit/AutoComplete.h"
#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Popup.h"
#include "platform/codeedit/Utf8.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

namespace {

// Shows a short text in a pop-up below a text position and paints one byte range of it in another
// colour. Show measures the lines and opens the window; SetHighlight only stores the range and
// asks for a repaint, so it never resizes the tip. The window handle doubles as the active state,
// and painting must split lines as Show measured them.
constexpr Color TipText = Rgb(0x80, 0x80, 0x80);
constexpr Color TipHighlight = Rgb(0x00, 0x00, 0x80);
constexpr int32_t Pad = 3;

CallTip* TipOf(HWND h) { return static_cast<CallTip*>(PopupOwner(h)); }

}  // namespace

CallTip::~CallTip() {
  if (m_window) DestroyWindow(m_window);
}

void CallTip::Show(size_t pos, std::string_view text) {
  Cancel();
  m_text = std::string(text);
  // A position past the text's end is pulled back to the end before it is used to place the
  // window.
  m_pos = std::min(pos, m_editor.Doc().Length());
  m_hlStart = m_hlEnd = 0;
  int32_t lines = 1 + static_cast<int32_t>(std::count(m_text.begin(), m_text.end(), '\n'));
  int32_t width = 0;
  size_t from = 0;
  // The comparison includes the size so that an empty last line is visited: "a\n" yields two
  // lines, matching the count above.
  while (from <= m_text.size()) {
    size_t to = m_text.find('\n', from);
    if (to == std::string::npos) to = m_text.size();
    width = std::max(width, m_editor.TextWidth(STYLE_DEFAULT, std::string_view(m_text).substr(from, to - from)));
    from = to + 1;
  }
  const int32_t lh = m_editor.FontOf(STYLE_DEFAULT).Metrics().height;
  const POINT at{m_editor.PointX(m_pos), m_editor.PointY(m_pos) + m_editor.LineHeight() + 1};
  m_window = OpenPopup(m_editor, CallTipClassName, at, std::min(width + 2 * Pad, 800), lines * lh + 2 * Pad, this);
}

void CallTip::Cancel() { ClosePopup(m_window); }

void CallTip::SetHighlight(size_t start, size_t end) {
  m_hlStart = std::min(start, m_text.size());
  m_hlEnd = std::min(end, m_text.size());
  if (m_window) InvalidateRect(m_window, nullptr, false);
}

void CallTip::TextChanged(size_t pos) {
  // An edit at or after the tip's position leaves it open.
  if (m_window && pos < m_pos) Cancel();
}

void CallTip::PaintTip(HWND tip) {
  PAINTSTRUCT ps;
  if (!BeginPaint(tip, &ps)) return;
  DC& dc = *ps.dc;
  RECT c;
  GetClientRect(tip, &c);
  const Font& font = m_editor.FontOf(STYLE_DEFAULT);
  PaintPopupFace(dc, c, font);
  const int32_t lh = font.Metrics().height;
  int32_t y = Pad;
  size_t from = 0;
  while (from <= m_text.size()) {
    size_t to = m_text.find('\n', from);
    if (to == std::string::npos) to = m_text.size();
    // Three pieces: before, inside and after the highlight.
    size_t cuts[4] = {from, std::clamp(m_hlStart, from, to), std::clamp(std::max(m_hlStart, m_hlEnd), from, to), to};
    int32_t x = Pad;
    // With "f(a, b)" and the highlight 2 to 3, the pieces are "f(", "a" and ", b)". On a line
    // outside the range the clamped cuts coincide, leaving one plain piece; a reversed range has
    // an empty middle.
    for (int piece = 0; piece < 3; ++piece) {
      if (cuts[piece + 1] <= cuts[piece]) continue;
      std::u16string text = Widen(std::string_view(m_text).substr(cuts[piece], cuts[piece + 1] - cuts[piece]));
      dc.SetTextColor(piece == 1 ? TipHighlight : TipText);
      dc.TextOut(x, y, text);
      // Each piece starts where the measured width of the previous one ends.
      x += dc.GetTextExtent(text).cx;
    }
    y += lh;
    from = to + 1;
  }
  EndPaint(tip, ps);
}

LRESULT CallTipProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (PopupFrameMessage(h, m, l, result)) return result;
  if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
  if (CallTip* t = TipOf(h)) t->PaintTip(h);
  return 0;
}

}  // namespace plat::codeedit
