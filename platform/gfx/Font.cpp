// Fonts: descriptions resolved through fontconfig and measured with pango,
// kept in a process-wide cache so that equal descriptions share one font.
#include "platform/gfx/TextEngine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace plat {

namespace {

// The dialog font stands in for the null Font.
LogFont DefaultLogFont() {
  LogFont lf;
  lf.height = -11;  // 8 points at 96 pixels per inch
  lf.weight = FontWeightNormal;
  lf.face = u"MS Sans Serif";
  return lf;
}

// Em size used for a height of 0.
constexpr int32_t DefaultEmPixels = 12;

struct LogFontLess {
  bool operator()(const LogFont& a, const LogFont& b) const {
    return std::tie(a.height, a.width, a.weight, a.italic, a.underline, a.strikeOut, a.face) <
           std::tie(b.height, b.width, b.weight, b.italic, b.underline, b.strikeOut, b.face);
  }
};

std::map<LogFont, std::weak_ptr<const Font::Impl>, LogFontLess>& Cache() {
  static std::map<LogFont, std::weak_ptr<const Font::Impl>, LogFontLess> cache;
  return cache;
}

// The fonts asked for last stay alive for a while after their last user lets
// them go: a page rebuilt with the same fonts, or a link's underlined font
// made for each paint, finds them built and their texts measured. Never
// freed, like the text engine's context.
void KeepRecent(const std::shared_ptr<const Font::Impl>& impl) {
  constexpr size_t kKept = 32;
  static auto* kept = new std::vector<std::shared_ptr<const Font::Impl>>();
  auto at = std::find(kept->begin(), kept->end(), impl);
  if (at == kept->end()) {
    if (kept->size() >= kKept) kept->erase(kept->begin());
    kept->push_back(impl);
  } else {
    std::rotate(at, at + 1, kept->end());
  }
}

PangoFontDescription* MakeDesc(const LogFont& lf, int32_t emPx) {
  std::string face;
  text::ToUtf8(lf.face, face, nullptr);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, face.empty() ? "MS Sans Serif" : face.c_str());
  pango_font_description_set_absolute_size(d, double(std::max(emPx, 1)) * PANGO_SCALE);
  pango_font_description_set_weight(d, PangoWeight(lf.weight > 0 ? std::clamp(lf.weight, 100, 1000) : 400));
  pango_font_description_set_style(d, lf.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Ascent and descent in whole pixels as a one-line layout of the font has them.
void LineMetrics(const Font::Impl& f, int32_t& ascent, int32_t& height) {
  PangoLayout* l = text::LayoutFor(f, u"Xg");
  PangoRectangle logical;
  pango_layout_get_pixel_extents(l, nullptr, &logical);
  ascent = PANGO_PIXELS(pango_layout_get_baseline(l));
  height = logical.height;
}

// The width of the widest printable ASCII character, each measured alone.
// One layout holds them all, one character to a paragraph: each paragraph is
// itemized and shaped on its own, as a layout of that character alone would
// be, so each line's width is that character's width, and one layout costs a
// fraction of ninety-four.
int32_t WidestPrintable(const Font::Impl& f) {
  constexpr char kFirst = 0x21, kEnd = 0x7F;
  std::string text;
  for (char c = kFirst; c < kEnd; ++c) {
    text += c;
    text += '\n';
  }
  text.pop_back();
  PangoLayout* l = pango_layout_new(text::Context());
  pango_layout_set_font_description(l, f.desc);
  pango_layout_set_text(l, text.data(), int(text.size()));
  int32_t widest = 0;
  for (GSList* line = pango_layout_get_lines_readonly(l); line; line = line->next) {
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(static_cast<PangoLayoutLine*>(line->data), nullptr, &logical);
    widest = std::max(widest, logical.width);
  }
  g_object_unref(l);
  return widest;
}

std::shared_ptr<const Font::Impl> Build(const LogFont& lfIn) {
  LogFont lf = lfIn;
  if (lf.face.size() > 31) lf.face.resize(31);
  lf.height = std::clamp(lf.height, -MaxFontPixels, MaxFontPixels);
  auto impl = std::make_shared<Font::Impl>();
  impl->lf = lf;
  int32_t em = lf.height < 0 ? -lf.height : lf.height == 0 ? DefaultEmPixels : lf.height;
  impl->desc = MakeDesc(lf, em);
  int32_t ascent = 0, height = 0;
  LineMetrics(*impl, ascent, height);
  if (lf.height > 0 && height > 0 && height != lf.height) {
    // A positive height is the cell: scale the em so that the cell fits it.
    em = std::max(1, int32_t(std::lround(double(em) * lf.height / height)));
    pango_font_description_free(impl->desc);
    impl->desc = MakeDesc(lf, em);
    g_object_unref(impl->layout);  // it holds the first description
    impl->layout = nullptr;
    LineMetrics(*impl, ascent, height);
  }
  TextMetrics& tm = impl->tm;
  tm.height = height;
  tm.ascent = ascent;
  tm.descent = height - ascent;
  tm.internalLeading = std::max(0, height - em);
  PangoFont* font = pango_context_load_font(text::Context(), impl->desc);
  if (font) {
    PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
    int32_t line = PANGO_PIXELS(pango_font_metrics_get_height(m));
    tm.externalLeading = std::max(0, line - height);
    pango_font_metrics_unref(m);
    PangoFontDescription* real = pango_font_describe(font);
    const char* fam = pango_font_description_get_family(real);
    impl->family = fam ? fam : "";
    pango_font_description_free(real);
    g_object_unref(font);
  }
  tm.aveCharWidth = text::Width(*impl, u"x");
  tm.weight = lf.weight > 0 ? lf.weight : FontWeightNormal;
  tm.italic = lf.italic;
  tm.underlined = lf.underline;
  tm.struckOut = lf.strikeOut;
  return impl;
}

}  // namespace

Font::Impl::~Impl() {
  std::lock_guard<std::recursive_mutex> lock(text::Lock());
  if (layout) g_object_unref(layout);
  if (desc) pango_font_description_free(desc);
}

int32_t FontHeightFromPixels(double pixels) {
  if (std::isnan(pixels)) return 0;
  // Clamped as a double first: converting a value beyond int's range is undefined.
  return int32_t(std::lround(std::clamp(pixels, double(-MaxFontPixels), double(MaxFontPixels))));
}

int32_t FontHeightFromPoints(double points, int32_t dpi) { return -FontHeightFromPixels(points * dpi / 72.0); }

Font Font::Create(const LogFont& lf) {
  std::lock_guard<std::recursive_mutex> lock(text::Lock());
  auto& cache = Cache();
  auto it = cache.find(lf);
  if (it != cache.end()) {
    if (auto live = it->second.lock()) {
      KeepRecent(live);
      return Font(live);
    }
  }
  std::shared_ptr<const Impl> impl = Build(lf);
  KeepRecent(impl);
  // Drop entries whose fonts are gone while we are here.
  for (auto e = cache.begin(); e != cache.end();) e = e->second.expired() ? cache.erase(e) : std::next(e);
  cache[lf] = impl;
  return Font(impl);
}

Font Font::FromPoints(std::u16string_view face, double points, int32_t weight, bool italic, bool underline) {
  LogFont lf;
  lf.face = std::u16string(face);
  lf.height = FontHeightFromPoints(points);
  lf.weight = weight;
  lf.italic = italic;
  lf.underline = underline;
  return Create(lf);
}

const Font::Impl* Font::Resolved() const {
  if (m_impl) return m_impl.get();
  static const Font fallback = Create(DefaultLogFont());
  return fallback.m_impl.get();
}

const LogFont& Font::Description() const { return Resolved()->lf; }
const TextMetrics& Font::Metrics() const { return Resolved()->tm; }
std::string Font::ResolvedFamily() const { return Resolved()->family; }

int32_t Font::MaxCharWidth() const {
  std::lock_guard<std::recursive_mutex> lock(text::Lock());
  auto& f = const_cast<Impl&>(*Resolved());
  if (f.maxCharWidth < 0) f.maxCharWidth = WidestPrintable(f);
  return f.maxCharWidth;
}

size_t FontCacheSize() {
  std::lock_guard<std::recursive_mutex> lock(text::Lock());
  size_t n = 0;
  for (auto& [lf, w] : Cache()) n += w.expired() ? 0 : 1;
  return n;
}

std::vector<std::string> FontFamilies() {
  std::lock_guard<std::recursive_mutex> lock(text::Lock());
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_context_list_families(text::Context(), &families, &n);
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    const char* name = pango_font_family_get_name(families[i]);
    // The generic families are aliases, not installed faces.
    std::string s = name ? name : "";
    if (s.empty() || s == "Sans" || s == "Serif" || s == "Monospace" || s == "System-ui") continue;
    names.insert(s);
  }
  g_free(families);
  return {names.begin(), names.end()};
}

}  // namespace plat
