// Fonts: a face, a size, a weight and a style, resolved through fontconfig
// and measured through pango at the device resolution (96 pixels per inch on
// screen).
//
// A Font is a cheap handle; fonts made from equal descriptions share one
// resolved font through a process-wide cache. The default Font (IsNull())
// stands for the system's dialog font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum FontWeight : int32_t {
  FontWeightDontCare = 0,
  FontWeightThin = 100,
  FontWeightLight = 300,
  FontWeightNormal = 400,
  FontWeightMedium = 500,
  FontWeightSemiBold = 600,
  FontWeightBold = 700,
  FontWeightHeavy = 900,
};

// The description a font is made from.
//  - height < 0: the character height in pixels (the em size, without
//    internal leading); height > 0: the cell height (ascent + descent);
//    height 0: the default size.
//  - width: average character width in pixels; faces keep their own
//    widths here, so the value is carried along but not applied.
//  - weight 0 leaves the weight to the face (normal).
//  - face: the family name; names the documents use for faces this system
//    lacks (Verdana, Tahoma, Arial, ...) are mapped by the shipped
//    fontconfig aliases. Longer than 31 characters it is cut to 31.
struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t weight = 0;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::u16string face;

  bool operator==(const LogFont&) const = default;
};

// The largest font height in pixels; larger ones are made at this height.
constexpr int32_t MaxFontPixels = 4096;

// A height in pixels (a double, as sizes are computed) as LogFont::height
// takes it: rounded, held within MaxFontPixels either way; not a number is 0.
int32_t FontHeightFromPixels(double pixels);

// Pixels of a point size at a resolution: -(points * dpi / 72), rounded,
// negative as LogFont::height expects for a character height, held within
// MaxFontPixels.
int32_t FontHeightFromPoints(double points, int32_t dpi = 96);

struct TextMetrics {
  int32_t height = 0;            // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;   // height minus the em size
  int32_t externalLeading = 0;   // space the face suggests between lines
  int32_t aveCharWidth = 0;      // width of "x", as the dialog units use it
  int32_t weight = 0;
  bool italic = false;
  bool underlined = false;
  bool struckOut = false;
  char16_t firstChar = 0x20;
  char16_t lastChar = 0xFFFC;
  char16_t defaultChar = 0x1F;
  char16_t breakChar = 0x20;
};

class Font {
public:
  // The default font.
  Font() = default;
  // A font for the description; never fails (fontconfig substitutes a face).
  static Font Create(const LogFont& lf);
  // Convenience: face and size in points, weight, italic, underline.
  static Font FromPoints(std::u16string_view face, double points, int32_t weight = FontWeightNormal,
                         bool italic = false, bool underline = false);

  bool IsNull() const { return !m_impl; }
  // The description it was made from (the default font's for the null font).
  const LogFont& Description() const;
  // Metrics at 96 pixels per inch.
  const TextMetrics& Metrics() const;
  // The width of the widest printable ASCII character, each measured alone;
  // measured when first asked (it loads every one of those glyphs).
  int32_t MaxCharWidth() const;
  // The family fontconfig chose for the face (for tests and font dialogs).
  std::string ResolvedFamily() const;

  bool operator==(const Font& o) const { return Resolved() == o.Resolved(); }

  struct Impl;
  // For the layer's binding files: the resolved font (never null; the
  // default font's for a null Font).
  const Impl* Resolved() const;

private:
  explicit Font(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
  std::shared_ptr<const Impl> m_impl;
};

// Installed font families, sorted, each once (for the font dialog).
std::vector<std::string> FontFamilies();

// Resolved fonts kept in the cache (for tests of sharing).
size_t FontCacheSize();

}  // namespace plat
