// DrawText: formatted text in a rectangle (lines, word breaks, alignment,
// ellipses, "&" mnemonics), and its measuring form.
#include <cairo.h>

#include <algorithm>

#include "platform/gfx/DCImpl.h"
#include "platform/gfx/TextEngine.h"

namespace plat {

namespace {

struct TextLine {
  std::u16string text;
  int32_t mnemonic = -1;  // unit to underline, or -1
  int32_t width = 0;
};

constexpr std::u16string_view Ellipsis = u"...";

// Removes the "&" prefixes ("&&" stands for one "&"; "&x" underlines x; a
// final lone "&" is dropped) and expands tabs to the next multiple of eight
// columns (or the DtTabStop size). Answers the unit to underline, or -1 (the first prefix counts).
int32_t Prepare(std::u16string_view in, uint32_t fmt, std::u16string& out) {
  bool prefixes = !(fmt & DtNoPrefix);
  bool tabs = fmt & DtExpandTabs;
  // DtTabStop takes the tab size in columns from bits 8-15 of the format.
  size_t tabSize = (fmt & DtTabStop) ? std::max<size_t>(1, (fmt >> 8) & 0xFF) : 8;
  int32_t mnemonic = -1;
  size_t column = 0;
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (prefixes && c == u'&') {
      if (i + 1 >= in.size()) break;
      if (in[i + 1] == u'&') {
        ++i;
      } else {
        if (mnemonic < 0) mnemonic = int32_t(out.size());
        continue;
      }
    } else if (tabs && c == u'\t') {
      do {
        out += u' ';
        ++column;
      } while (column % tabSize != 0);
      continue;
    }
    out += c;
    column = (c == u'\n' || c == u'\r') ? 0 : column + 1;
  }
  return mnemonic;
}

int32_t PrefixWidth(const std::vector<int32_t>& pos, size_t k) { return k == 0 ? 0 : pos[k - 1]; }

// Cuts a line that is wider than maxW with an ellipsis.
void Ellipsize(const Font::Impl& f, TextLine& line, int32_t maxW, uint32_t fmt) {
  if (line.width <= maxW) return;
  int32_t ew = text::Width(f, Ellipsis);
  std::vector<int32_t> pos;
  text::Positions(f, line.text, pos);
  if (fmt & DtPathEllipsis) {
    size_t sep = line.text.find_last_of(u"\\/");
    if (sep != std::u16string::npos && sep > 0) {
      std::u16string tail = line.text.substr(sep);
      int32_t tw = text::Width(f, tail);
      size_t k = sep;
      while (k > 0 && PrefixWidth(pos, k) + ew + tw > maxW) --k;
      line.text = line.text.substr(0, k) + std::u16string(Ellipsis) + tail;
      if (line.mnemonic >= int32_t(k)) line.mnemonic = -1;
      line.width = text::Width(f, line.text);
      return;
    }
  }
  size_t k = line.text.size();
  while (k > 0 && PrefixWidth(pos, k) + ew > maxW) --k;
  if ((fmt & DtWordEllipsis) && k < line.text.size()) {
    size_t space = line.text.find_last_of(u' ', k);
    if (space != std::u16string::npos && space > 0) k = space;
  }
  while (k > 0 && line.text[k - 1] == u' ') --k;
  line.text = line.text.substr(0, k) + std::u16string(Ellipsis);
  if (line.mnemonic >= int32_t(k)) line.mnemonic = -1;
  line.width = text::Width(f, line.text);
}

// Breaks one paragraph into lines of at most maxW pixels at spaces. A word
// wider than the line stays whole (it overflows), unless edit-control rules
// break it between characters.
void BreakParagraph(const Font::Impl& f, std::u16string_view para, int32_t mnemonic, int32_t maxW, bool edit,
                    std::vector<TextLine>& lines) {
  auto emit = [&](size_t a, size_t end) {
    while (end > a && para[end - 1] == u' ') --end;
    TextLine l;
    l.text = std::u16string(para.substr(a, end - a));
    l.mnemonic = (mnemonic >= int32_t(a) && mnemonic < int32_t(end)) ? mnemonic - int32_t(a) : -1;
    lines.push_back(std::move(l));
  };
  if (para.empty()) {
    emit(0, 0);
    return;
  }
  std::vector<int32_t> pos;
  text::Positions(f, para, pos);
  size_t n = para.size();
  size_t a = 0;
  while (a < n) {
    int32_t base = PrefixWidth(pos, a);
    size_t lastBreak = std::u16string::npos;
    size_t end = n;
    for (size_t i = a; i < n; ++i) {
      if (para[i] == u' ') {
        lastBreak = i;  // [a, i) fits: it was checked character by character
        continue;
      }
      if (pos[i] - base <= maxW || i == a) continue;
      if (lastBreak != std::u16string::npos) {
        end = lastBreak;
      } else if (edit) {
        end = i;
      } else {
        end = i;
        while (end < n && para[end] != u' ') ++end;
      }
      break;
    }
    emit(a, end);
    a = end;
    while (a < n && para[a] == u' ') ++a;
  }
}

}  // namespace

int32_t DC::DrawText(std::u16string_view input, Rect& r, uint32_t fmt) {
  DC::Impl& d = *m_impl;
  bool calc = fmt & DtCalcRect;
  if (!calc && !d.HasTarget()) return 0;
  const Font::Impl& f = *d.st.font.Resolved();

  std::u16string s;
  int32_t mnemonic = Prepare(input, fmt, s);
  // With DtTabStop, bits 8-15 were the tab size, not flags.
  if (fmt & DtTabStop) fmt &= ~uint32_t(0xFF00);
  calc = fmt & DtCalcRect;
  int32_t maxW = r.Width();
  std::vector<TextLine> lines;
  if (fmt & DtSingleLine) {
    for (char16_t& c : s) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    TextLine l;
    l.text = s;
    l.mnemonic = mnemonic;
    lines.push_back(std::move(l));
  } else {
    size_t a = 0;
    while (a <= s.size()) {
      size_t e = s.find_first_of(u"\r\n", a);
      size_t stop = e == std::u16string::npos ? s.size() : e;
      std::u16string_view para(s.data() + a, stop - a);
      int32_t m = (mnemonic >= int32_t(a) && mnemonic < int32_t(stop)) ? mnemonic - int32_t(a) : -1;
      if ((fmt & DtWordBreak) && maxW > 0) {
        BreakParagraph(f, para, m, maxW, fmt & DtEditControl, lines);
      } else {
        TextLine l;
        l.text = std::u16string(para);
        l.mnemonic = m;
        lines.push_back(std::move(l));
      }
      if (e == std::u16string::npos) break;
      a = e + ((s[e] == u'\r' && e + 1 < s.size() && s[e + 1] == u'\n') ? 2 : 1);
      if (a == s.size()) break;  // a final line break adds no empty line
    }
  }
  for (TextLine& l : lines) {
    l.width = l.text.empty() ? 0 : text::Width(f, l.text);
    if (fmt & (DtEndEllipsis | DtWordEllipsis | DtPathEllipsis)) Ellipsize(f, l, std::max(maxW, 0), fmt);
  }

  int32_t lh = f.tm.height + ((fmt & DtExternalLeading) ? f.tm.externalLeading : 0);
  int32_t total = lh * int32_t(lines.size());
  if (calc) {
    int32_t widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, l.width);
    r.right = r.left + widest;
    r.bottom = r.top + total;
    return total;
  }

  int32_t y = r.top;
  if (fmt & DtSingleLine) {
    if (fmt & DtVCenter) y = r.top + (r.Height() - lh) / 2;
    else if (fmt & DtBottom) y = r.bottom - lh;
  }
  int32_t startY = y;
  Rect clip = d.ToDevice(r);
  bool hide = fmt & DtHidePrefix;
  bool prefixOnly = fmt & DtPrefixOnly;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    // Edit-control rules leave out a last line that would show only in part.
    if ((fmt & DtEditControl) && i > 0 && y + lh > r.bottom) break;
    int32_t x = r.left;
    if (fmt & DtCenter) x = r.left + (r.Width() - l.width) / 2;
    else if (fmt & DtRight) x = r.right - l.width;
    Point at = d.ToDevice(Point{x, y});
    int32_t underline = hide ? -1 : l.mnemonic;
    if (prefixOnly) {
      if (underline >= 0 && size_t(underline) < l.text.size()) {
        std::vector<int32_t> pos;
        text::Positions(f, l.text, pos);
        Rect u{at.x + PrefixWidth(pos, size_t(underline)), at.y + f.tm.ascent + 1, at.x + pos[size_t(underline)],
               at.y + f.tm.ascent + 2};
        if (!(fmt & DtNoClip)) u = u.Intersect(clip);
        d.PaintRects(&u, 1, d.st.text, Rop2::CopyPen);
      }
    } else if (!l.text.empty()) {
      cairo_t* g = d.Cairo();
      if (!g) return 0;
      if (d.st.bkMode == BkMode::Opaque) {
        Rect bg = Rect::FromSize(at.x, at.y, l.width, f.tm.height);
        if (!(fmt & DtNoClip)) bg = bg.Intersect(clip);
        d.PaintRects(&bg, 1, d.st.bk, Rop2::CopyPen);
      }
      cairo_save(g);
      if (!(fmt & DtNoClip)) {
        cairo_new_path(g);
        cairo_rectangle(g, clip.left, clip.top, clip.Width(), clip.Height());
        cairo_clip(g);
      }
      text::Show(g, f, l.text, at.x, at.y, d.st.text, underline);
      cairo_restore(g);
    }
    y += lh;
  }
  if ((fmt & DtSingleLine) && (fmt & (DtVCenter | DtBottom))) return startY + total - r.top;
  return total;
}

}  // namespace plat
