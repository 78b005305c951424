// The text engine behind fonts and text drawing: one pango font map and
// context at 96 pixels per inch, shared by the process and guarded by one
// lock. Internal to the drawing layer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gfx/Font.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace plat {

struct Font::Impl {
  LogFont lf;
  PangoFontDescription* desc = nullptr;
  TextMetrics tm;
  std::string family;  // what fontconfig resolved the face to
  int32_t maxCharWidth = -1;  // Font::MaxCharWidth, once measured (under the lock)
  PangoLayout* layout = nullptr;  // reused for every run of this font, under the lock
  // Whether the layout holds a text set by LayoutFor, and the bytes of its
  // underlined mnemonic (-1 for none): a text measured and then drawn is
  // laid out once.
  int32_t layoutMnemonicStart = -1, layoutMnemonicEnd = -1;
  bool layoutFilled = false;
  // Widths already measured in this font (a grid fitting its columns asks for
  // the same texts again and again); emptied when it grows large.
  std::unordered_map<std::u16string, int32_t> widths;
  // Caret positions of paragraphs already broken into lines in this font
  // (a wrapped label is measured at several widths while a page is laid out,
  // then drawn); emptied when it grows large.
  struct Measured {
    std::vector<int32_t> pos;
    int32_t width = 0;
  };
  std::unordered_map<std::u16string, Measured> positions;
  size_t positionUnits = 0;
  ~Impl();
};

namespace text {

std::recursive_mutex& Lock();
PangoContext* Context();

// UTF-16 to UTF-8; unitToByte (when given) receives, for each UTF-16 unit,
// the byte offset of its character, plus one entry for the end. Unpaired
// surrogates become U+FFFD.
void ToUtf8(std::u16string_view in, std::string& out, std::vector<int32_t>* unitToByte);

// The font's layout holding the text as one line (line breaks shown as
// spaces), with underline and strike-out from the font and an optional
// underlined unit (the mnemonic), or -1. Call under Lock().
PangoLayout* LayoutFor(const Font::Impl& f, std::u16string_view text, int32_t underlineUnit = -1,
                       std::vector<int32_t>* unitToByte = nullptr);

// Width in pixels of the text as one line.
int32_t Width(const Font::Impl& f, std::u16string_view text);
// Caret position after each unit (see DC::GetTextExtentEx); answers the width.
int32_t Positions(const Font::Impl& f, std::u16string_view text, std::vector<int32_t>& pos);

// Draws the text with its top left corner at (x, y) of cr's user space.
void Show(cairo_t* cr, const Font::Impl& f, std::u16string_view text, double x, double y, uint32_t color,
          int32_t underlineUnit = -1);

}  // namespace text
}  // namespace plat
