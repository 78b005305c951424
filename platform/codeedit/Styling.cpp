// Styles, fonts and running the lexer.
//
// The lexer runs lazily: the document remembers how far its styles are
// valid (EndStyled); a change moves that back to the change, and whatever
// needs styles (painting, a style or fold level asked for) lexes forward to
// where it needs them, starting from the beginning of a line.
#include <algorithm>
#include <climits>

#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Utf8.h"

namespace plat::codeedit {

void Editor::SetLexer(int32_t lexer) {
  m_lexer = lexer;
  RestyleFrom(0);
}

void Editor::RestyleFrom(size_t pos) {
  m_doc.SetEndStyled(std::min(pos, m_doc.EndStyled()));
  InvalidateAll();
}

void Editor::EnsureStyled(size_t end) {
  end = std::min(end, m_doc.Length());
  if (m_doc.EndStyled() >= end) return;
  ColouriseRange(m_doc.LineOf(m_doc.EndStyled()), end);
}

// Lexes whole lines from `firstLine` through the line holding end - 1, and
// repaints what changed beyond the lines already marked for repainting.
bool Editor::ColouriseRange(int32_t firstLine, size_t end) {
  LexFunction lex = LexerFor(m_lexer);
  if (!lex) {
    // The container styles the text itself; levels stay as they were set.
    m_doc.SetEndStyled(m_doc.Length());
    return false;
  }
  StyleWriter out(m_doc);
  lex(out, firstLine, std::min(end, m_doc.Length()), m_settings);
  if (out.ChangedEnd() > 0) {
    int32_t to = m_doc.LineOf(out.ChangedEnd() - 1);
    // Styles set in other fonts can wrap a line differently.
    if (m_wrapMode != SC_WRAP_NONE) {
      for (int32_t l = firstLine; l <= to; ++l) m_wrapLines[static_cast<size_t>(l)] = 0;
      m_displayDirty = true;
    }
    if (to > firstLine) InvalidateLines(firstLine, to);
  }
  if (out.LevelChangedLine() >= 0) {
    // Fold markers below the change may all look different now.
    InvalidateLines(firstLine, INT_MAX);
    if (m_anyContracted) RecomputeVisibility();
  }
  return true;
}

void Editor::StartStyling(size_t pos, uint8_t mask) {
  m_stylingPos = std::min(pos, m_doc.Length());
  m_stylingMask = mask;
  // What the lexer styled from here on is done again when next needed.
  m_doc.SetEndStyled(std::min(m_doc.EndStyled(), m_stylingPos));
}

void Editor::SetStyling(size_t length, uint8_t style) {
  size_t from = m_stylingPos;
  size_t to = std::min(m_doc.Length(), from + length);
  m_doc.SetStyles(from, to - from, style, m_stylingMask);
  m_stylingPos = to;
  // Styles set from outside stand until the text before them changes.
  m_doc.SetEndStyled(std::max(m_doc.EndStyled(), to));
  if (to > from) InvalidateLines(m_doc.LineOf(from), m_doc.LineOf(to - 1));
}

void Editor::StylesChanged() {
  ++m_layoutEpoch;
  m_fontReady.fill(false);
  m_lineHeight = 0;
  std::fill(m_wrapLines.begin(), m_wrapLines.end(), 0);
  m_displayDirty = true;
  InvalidateAll();
}

// A style's font: what it sets itself, the rest from the default style.
const Font& Editor::FontOf(int32_t style) {
  size_t s = static_cast<size_t>(style & 0x7F);
  if (!m_fontReady[s]) {
    const StyleDef& own = m_styles[s];
    const StyleDef& def = m_styles[STYLE_DEFAULT];
    std::string face = own.faceSet ? own.face : def.face;
    int32_t size = own.sizeSet ? own.size : def.size;
    bool bold = own.boldSet ? own.bold : def.bold;
    m_fonts[s] = Font::FromPoints(Widen(face), std::max(1, size), bold ? FontWeightBold : FontWeightNormal);
    m_fontReady[s] = true;
  }
  return m_fonts[s];
}

// One height for every line: the tallest font among the styles in use.
int32_t Editor::LineHeight() {
  if (m_lineHeight == 0) {
    int32_t ascent = 0, descent = 0;
    for (int32_t s = 0; s < 128; ++s) {
      const StyleDef& d = m_styles[static_cast<size_t>(s)];
      bool used = s == STYLE_DEFAULT || d.faceSet || d.sizeSet || d.boldSet || d.foreSet || d.backSet;
      if (!used || s == STYLE_LINENUMBER) continue;
      const TextMetrics& m = FontOf(s).Metrics();
      ascent = std::max(ascent, m.ascent);
      descent = std::max(descent, m.descent);
    }
    m_ascent = ascent;
    m_lineHeight = std::max(1, ascent + descent);
  }
  return m_lineHeight;
}

int32_t Editor::Ascent() {
  LineHeight();
  return m_ascent;
}

int32_t Editor::TextWidth(int32_t style, std::string_view text) {
  m_measure->SelectFont(FontOf(style));
  return m_measure->GetTextExtent(Widen(text)).cx;
}

}  // namespace plat::codeedit
