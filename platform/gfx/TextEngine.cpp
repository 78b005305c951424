#include "platform/gfx/TextEngine.h"

#include <pango/pangocairo.h>

#include "platform/kernel/Utf8.h"

namespace plat::text {

std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

// One context for measuring and drawing: 96 pixels per inch, greyscale
// antialiasing, metrics hinted to whole pixels so that advances, extents
// and caret positions are integers. Its language is named, though it is the
// one a layout uses anyway: a font loaded for its metrics (Font::Create)
// then comes from the fontset the font's layouts already matched, instead
// of a second fontconfig substitution and sort without a language.
PangoContext* Context() {
  static PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
    PangoContext* c = pango_font_map_create_context(map);
    g_object_unref(map);  // the context keeps it
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(c, o);
    cairo_font_options_destroy(o);
    pango_cairo_context_set_resolution(c, 96.0);
    pango_context_set_round_glyph_positions(c, TRUE);
    pango_context_set_language(c, pango_language_get_default());
    return c;
  }();
  return ctx;
}

void ToUtf8(std::u16string_view in, std::string& out, std::vector<int32_t>* unitToByte) {
  // Pango stops at a zero byte: a zero unit is drawn as U+FFFD.
  if (in.find(u'\0') != std::u16string_view::npos) {
    std::u16string copy(in);
    for (char16_t& c : copy)
      if (c == 0) c = 0xFFFD;
    plat::ToUtf8(copy, out, plat::Utf8Bad::Replace, unitToByte);
    return;
  }
  plat::ToUtf8(in, out, plat::Utf8Bad::Replace, unitToByte);
}

PangoLayout* LayoutFor(const Font::Impl& fc, std::u16string_view textIn, int32_t underlineUnit,
                       std::vector<int32_t>* unitToByte) {
  auto& f = const_cast<Font::Impl&>(fc);
  if (!f.layout) {
    f.layout = pango_layout_new(Context());
    pango_layout_set_font_description(f.layout, f.desc);
    pango_layout_set_single_paragraph_mode(f.layout, TRUE);
    f.layoutFilled = false;
  }
  std::string utf8;
  std::vector<int32_t> map;
  ToUtf8(textIn, utf8, (underlineUnit >= 0 || unitToByte) ? &map : nullptr);
  int32_t mnemonicStart = -1, mnemonicEnd = -1;
  if (underlineUnit >= 0 && size_t(underlineUnit) + 1 < map.size()) {
    mnemonicStart = map[size_t(underlineUnit)];
    mnemonicEnd = map[size_t(underlineUnit) + 1];
  }
  if (unitToByte) *unitToByte = std::move(map);
  // Setting even the same text again throws away the lines pango broke and
  // shaped: a layout that already holds this text and these attributes is
  // answered as it is.
  if (f.layoutFilled && f.layoutMnemonicStart == mnemonicStart && f.layoutMnemonicEnd == mnemonicEnd &&
      utf8 == pango_layout_get_text(f.layout))
    return f.layout;
  pango_layout_set_text(f.layout, utf8.data(), int(utf8.size()));
  PangoAttrList* attrs = nullptr;
  if (f.lf.underline || f.lf.strikeOut || mnemonicStart >= 0) {
    attrs = pango_attr_list_new();
    if (f.lf.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f.lf.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (mnemonicStart >= 0) {
      PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      u->start_index = guint(mnemonicStart);
      u->end_index = guint(mnemonicEnd);
      pango_attr_list_insert(attrs, u);
    }
  }
  pango_layout_set_attributes(f.layout, attrs);
  if (attrs) pango_attr_list_unref(attrs);
  f.layoutMnemonicStart = mnemonicStart;
  f.layoutMnemonicEnd = mnemonicEnd;
  f.layoutFilled = true;
  return f.layout;
}

int32_t Width(const Font::Impl& fc, std::u16string_view t) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // The width depends only on the font's description and the text (the
  // context's resolution and options are fixed), so a measured width holds.
  auto& widths = const_cast<Font::Impl&>(fc).widths;
  std::u16string key(t);
  if (auto known = widths.find(key); known != widths.end()) return known->second;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(LayoutFor(fc, t), nullptr, &logical);
  constexpr size_t kMaxRemembered = 4096;
  if (widths.size() >= kMaxRemembered) widths.clear();
  widths.emplace(std::move(key), logical.width);
  return logical.width;
}

namespace {

int32_t MeasurePositions(const Font::Impl& f, std::u16string_view t, std::vector<int32_t>& pos) {
  std::vector<int32_t> unitToByte;
  PangoLayout* l = LayoutFor(f, t, -1, &unitToByte);
  const char* utf8 = pango_layout_get_text(l);
  size_t bytes = size_t(unitToByte.back());
  // Advance of each byte's character (kept at the character's first byte),
  // from the glyph runs of the single line.
  std::vector<int32_t> advance(bytes + 1, 0);
  PangoLayoutLine* line = pango_layout_get_line_readonly(l, 0);
  for (GSList* r = line ? line->runs : nullptr; r; r = r->next) {
    auto* run = static_cast<PangoGlyphItem*>(r->data);
    PangoItem* item = run->item;
    int chars = item->num_chars;
    std::vector<int> widths(size_t(chars > 0 ? chars : 1));
    pango_glyph_string_get_logical_widths(run->glyphs, utf8 + item->offset, item->length, item->analysis.level,
                                          widths.data());
    const char* p = utf8 + item->offset;
    for (int i = 0; i < chars; ++i) {
      advance[size_t(p - utf8)] = widths[size_t(i)];
      // The next character (the text is our own, well-formed UTF-8).
      unsigned char lead = static_cast<unsigned char>(*p);
      p += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
  }
  pos.assign(t.size(), 0);
  int64_t sum = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    bool firstOfChar = i == 0 || unitToByte[i] != unitToByte[i - 1];
    if (firstOfChar) sum += advance[size_t(unitToByte[i])];
    pos[i] = PANGO_PIXELS(sum);
  }
  // The low half of a surrogate pair shares its character's position.
  PangoRectangle logical;
  pango_layout_get_pixel_extents(l, nullptr, &logical);
  return logical.width;
}

}  // namespace

int32_t Positions(const Font::Impl& fc, std::u16string_view t, std::vector<int32_t>& pos) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Like a width, the positions depend only on the font and the text.
  auto& f = const_cast<Font::Impl&>(fc);
  std::u16string key(t);
  if (auto known = f.positions.find(key); known != f.positions.end()) {
    pos = known->second.pos;
    return known->second.width;
  }
  Font::Impl::Measured m;
  const int32_t width = m.width = MeasurePositions(fc, t, m.pos);
  pos = m.pos;
  constexpr size_t kMaxTexts = 1024, kMaxUnits = size_t(1) << 16;
  if (f.positions.size() >= kMaxTexts || f.positionUnits + t.size() > kMaxUnits) {
    f.positions.clear();
    f.positionUnits = 0;
  }
  if (t.size() <= kMaxUnits) {
    f.positionUnits += t.size();
    f.positions.emplace(std::move(key), std::move(m));
  }
  return width;
}

void Show(cairo_t* cr, const Font::Impl& f, std::u16string_view t, double x, double y, uint32_t color,
          int32_t underlineUnit) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  PangoLayout* l = LayoutFor(f, t, underlineUnit);
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, l);
}

}  // namespace plat::text
