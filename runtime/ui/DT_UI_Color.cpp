// Colour texts, the colour schemes and gradients.
//
// Schemes: one table below holds every named colour with its rule in the
// device scheme (0, also the grayscale scheme 2) and in the desktop scheme
// (1). A build runs three passes over the scheme's rule list (literals and
// system colours, then references, then mixes), skipping overridden
// colours, so references and mixes see overrides and earlier results.
//
// Invariants, per scheme: a set override bit means the stored value came
// from the application and no build writes it; `built` means every value
// not overridden is the rule's result since the last invalidation.
#include "ui/DT_UI_Color.h"

#include <cstdlib>

#include "platform/gfx/Color.h"
#include "platform/gfx/DC.h"
#include "platform/kernel/Hex.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"

namespace {

// Turns colour texts into numbers and back, answers what a named colour is in one of three
// schemes, and paints gradients. The table's two columns are flattened once into rule lists, which
// BuildColorScheme evaluates into the value array of a scheme. Reads build a scheme on first need,
// while stored overrides and invalidations change the shared g_schemes and then call the repaint
// hook. Gradients take a separate path: ParseGradient makes a heap object from a text, and
// PaintGradient walks its stops across a rectangle.
enum RuleKind : int32_t { KindLiteral = 0, KindSystem = 1, KindRef = 2, KindMix = 3, KindInverse = 5, KindNone = -1, KindAsDevice = -2 };

struct Rule {
  int32_t kind;
  uint32_t value;
};

// Swaps red and blue, because a ColorRef keeps red in the low byte: 0xffd294 becomes 0x94d2ff.
constexpr Rule L(uint32_t rgb) {  // written as 0xRRGGBB
  return {KindLiteral, ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)};
}
constexpr Rule S(uint32_t sys) { return {KindSystem, sys}; }
constexpr Rule R(uint32_t index) { return {KindRef, index}; }
// Packs the percentage above two 12-bit row indices, so M(30, 20, 21) is 0x1E014015.
// BuildColorScheme unpacks it with the same shifts; an index above 4095 would spill into the
// neighbouring field.
constexpr Rule M(uint32_t percent, uint32_t a, uint32_t b) { return {KindMix, percent << 24 | a << 12 | b}; }
constexpr Rule N{KindNone, 0};
constexpr Rule A{KindAsDevice, 0};

// The position of a row is its index, and R, M and the SchemeColor constants in the header name
// rows by that number. Inserting a row shifts the ones behind it, so those numbers have to move
// too.
struct Row {
  const char16_t* name;
  Rule device;   // schemes 0 and 2
  Rule desktop;  // scheme 1
};

// clang-format off
const Row Rows[ColorNameCount] = {
  {u"None", N, A},
  {u"Black", L(0x000000), A},
  {u"White", L(0xffffff), A},
  {u"Yellow", L(0xffff00), A},
  {u"Highlight", L(0xffd294), A},
  {u"AlphaKey", L(0x010101), A},
  {u"ControlBackground", L(0xffffff), A},
  {u"ControlBackgroundDisabled", L(0xe7e7e3), A},
  {u"FormBackground", S(15), A},
  {u"StaticBorder", L(0x7f9db9), R(13)},
  {u"StaticBorderDisabled", R(24), A},
  {u"StaticText", L(0x000000), R(26)},
  {u"StaticTextDisabled", L(0xc4c3bf), R(27)},
  {u"EntryfieldBorder", L(0x567c9e), L(0x7f9db9)},
  {u"EntryfieldBorderHot", R(4), M(25, 4, 13)},
  {u"EntryfieldBorderFocus", L(0x000000), A},
  {u"EntryfieldBorderDisabled", R(24), A},
  {u"EntryfieldBackground", R(6), A},
  {u"EntryfieldBackgroundDisabled", R(7), A},
  {u"EntryfieldTextDisabled", L(0xb0afab), A},
  {u"Pushbutton", S(15), A},
  {u"PushbuttonHilite", L(0xffff00), R(4)},
  {u"PushbuttonRollover", M(30, 20, 21), R(4)},
  {u"PushbuttonBorder", L(0x686977), L(0x9495a2)},
  {u"PushbuttonBorderDisabled", L(0xc4c3bf), A},
  {u"PushbuttonBorderDefault", L(0x000000), A},
  {u"PushbuttonText", L(0x000000), A},
  {u"PushbuttonTextDisabled", R(24), A},
  {u"PushbuttonBackground", R(6), A},
  {u"PushbuttonRolloverFlat", L(0xc1d2ee), M(40, 4, 8)},
  {u"PushbuttonRolloverFlatBorder", L(0x316ac5), M(50, 29, 1)},
  {u"GroupBackground", R(8), A},
  {u"GroupShadeBoxBackground", M(70, 8, 2), A},
  {u"GroupLine", L(0xb2b2a1), A},
  {u"GroupText", L(0x0046d5), A},
  {u"GroupShadeActive", S(2), A},
  {u"GroupShadeActiveText", S(9), A},
  {u"GroupShadeInactive", M(50, 35, 8), A},
  {u"GroupShadeInactiveText", L(0xffffff), A},
  {u"ComboboxArrow", N, L(0x000000)},
  {u"ComboboxArrowDisabled", N, R(27)},
  {u"ComboboxBorder", R(13), A},
  {u"ComboboxBorderDisabled", R(24), A},
  {u"ComboboxBackground", R(6), A},
  {u"ComboboxBackgroundDisabled", N, R(7)},
  {u"ComboboxBackgroundSel", R(4), A},
  {u"ComboboxPopupBorder", L(0x000000), A},
  {u"ComboboxPopupBackground", R(43), A},
  {u"ComboboxText", R(26), A},
  {u"ComboboxTextSel", R(26), A},
  {u"ComboboxTextDisabled", M(30, 27, 1), A},
  {u"CheckboxBackground", R(20), A},
  {u"CheckboxBackgroundDisabled", R(7), A},
  {u"CheckboxBorder", L(0x1c5180), A},
  {u"CheckboxBorderHot", M(25, 4, 53), A},
  {u"CheckboxBorderDisabled", R(24), A},
  {u"CheckboxCheck", L(0x21a121), A},
  {u"CheckboxText", R(26), A},
  {u"CheckboxTextDisabled", R(27), A},
  {u"RadiobuttonBackground", R(6), A},
  {u"RadiobuttonBackgroundDisabled", R(7), A},
  {u"RadiobuttonBorder", L(0x1c5180), A},
  {u"RadiobuttonBorderDisabled", R(24), A},
  {u"RadiobuttonCheck", L(0x21a121), A},
  {u"RadiobuttonText", R(26), A},
  {u"RadiobuttonTextDisabled", R(27), A},
  {u"GridBorder", R(13), A},
  {u"GridLabelGrid", L(0xaca899), A},
  {u"GridLabel", L(0xefedde), A},
  {u"GridCellGrid", L(0xaca899), L(0xd4d0c8)},
  {u"GridCell", L(0xffffff), A},
  {u"GridCellSel", L(0xb6caea), A},
  {u"GridCellSelBlur", M(10, 71, 1), A},
  {u"GridCellText", L(0x000000), A},
  {u"GridCellTextDisabled", R(19), A},
  {u"GridCellTextSel", L(0x000000), A},
  {u"GridNonCell", L(0xd4d4d4), A},
  {u"GridNonCellDisabled", R(7), A},
  {u"GridRowIndicator", L(0x000000), A},
  {u"GridRowIndicatorNew", L(0x008000), A},
  {u"GridRowIndicatorMod", L(0x000080), A},
  {u"GridRowIndicatorDel", L(0x800000), A},
  {u"TreeviewBorder", R(13), A},
  {u"TreeviewBackground", R(6), A},
  {u"ProgressbarBorder", R(23), A},
  {u"ProgressbarBorderDisabled", R(24), A},
  {u"ProgressbarBackground", R(6), A},
  {u"ProgressbarSegment", L(0x76a66a), A},
  {u"SplitterbarBorder", L(0xa4a493), L(0xc8c8c3)},
  {u"Separator", R(33), A},
  {u"Tooltip", L(0xffffe1), S(24)},
  {u"TooltipText", N, S(23)},
  {u"TooltipBorder", L(0x000000), M(30, 90, 1)},
  {u"DatePickerBorder", R(41), A},
  {u"DatePickerBorderDisabled", R(42), A},
  {u"DatePickerBackground", R(43), A},
  {u"DatePickerGrid", R(67), A},
  {u"DatePickerDayHeader", M(5, 95, 1), A},
  {u"SIPBackground", M(5, 8, 1), A},
  {u"SignatureBackground", L(0xffffff), A},
  {u"SignatureBackgroundNon", R(76), A},
  {u"SignaturePen", L(0x000000), A},
  {u"SignatureLine", L(0x808080), A},
};
// clang-format on

constexpr int32_t EntryfieldBorder = 13;

// Flattens one column of the table in row order, which the passes of BuildColorScheme depend on.
// StaticText, for instance, is literal black in the device list and a reference to row 26 in the
// desktop list.
std::vector<ColorRule> MakeRules(bool desktop) {
  std::vector<ColorRule> rules;
  for (int32_t i = 0; i < ColorNameCount; ++i) {
    Rule r = Rows[i].device;
    if (desktop && Rows[i].desktop.kind != KindAsDevice)
      r = Rows[i].desktop;
    if (r.kind == KindNone)
      continue;
    rules.push_back({i, r.value, r.kind});
    // The desktop list carries this rule twice, with the same value.
    if (desktop && i == EntryfieldBorder)
      rules.push_back({i, r.value, r.kind});
  }
  return rules;
}

struct SchemeDef {
  const std::vector<ColorRule>* rules;
  bool grayscale;
};

// Built at the first call and kept until the program ends, so the pointers in SchemeDef and the
// references handed out by GetColorSchemeRules stay valid.
const std::vector<ColorRule>& DeviceRules() {
  static const std::vector<ColorRule> rules = MakeRules(false);
  return rules;
}
const std::vector<ColorRule>& DesktopRules() {
  static const std::vector<ColorRule> rules = MakeRules(true);
  return rules;
}

SchemeDef Definition(int32_t scheme) {
  if (scheme == 1)
    return {&DesktopRules(), false};
  return {&DeviceRules(), scheme == 2};
}

struct SchemeState {
  ColorRef values[ColorNameCount];
  uint32_t overrides[4];
  bool built;
};
SchemeState g_schemes[ColorSchemeCount];
void (*g_repaint)() = nullptr;

bool IsOverridden(const SchemeState& s, int32_t index) { return (s.overrides[index >> 5] >> (index & 31)) & 1; }

void RepaintForms() {
  if (g_repaint)
    g_repaint();
}

// Leading blanks and a sign, then decimal digits; nothing readable gives 0.
int32_t ReadInt(const String& text) {
  StringA a = text.ToUtf8();
  long v = std::strtol(a.GetChars(), nullptr, 10);
  // Where long has 64 bits the clamp keeps the cast from wrapping; where it has 32, strtol has
  // already stopped at the limits. The lower bound is one above the smallest int32_t, so a result
  // can be negated without overflow.
  if (v > 2147483647L)
    return 2147483647;
  if (v < -2147483647L)
    return -2147483647;
  return int32_t(v);
}

// Splits at sep; pieces trimmed; a separator at the very end adds no piece.
std::vector<String> Split(const String& text, char16_t sep) {
  std::vector<String> parts;
  int start = 0;
  for (int i = 0; i <= text.Length(); ++i) {
    if (i == text.Length() || text.GetAt(i) == sep) {
      // "a;b;" gives two pieces, while an empty text still gives one empty piece because parts has
      // nothing in it yet.
      if (i == text.Length() && start == i && !parts.empty())
        break;
      String piece = text.Mid(start, i - start);
      piece.Trim();
      parts.push_back(piece);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Works on the three colour bytes and leaves the top byte 0; the two early returns hand back an
// end colour unchanged. A channel going from 100 to 200 at 30 percent becomes 100 + 30 = 130.
ColorRef BlendColors(ColorRef a, ColorRef b, uint32_t percent) {
  if (percent == 0)
    return a;
  if (percent >= 100)
    return b;
  ColorRef out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t ca = int32_t((a >> shift) & 0xFF);
    int32_t cb = int32_t((b >> shift) & 0xFF);
    uint32_t c = uint32_t(ca + MulDiv(cb - ca, int32_t(percent), 100)) & 0xFF;
    out |= c << shift;
  }
  return out;
}

// The weights add up to 1, so white stays 255, and the 0.5 rounds to the nearest step. Yellow
// gives 149.685 + 76.245 + 0.5 = 226.43, cut to 226, or 0xE2 in all three channels.
ColorRef GrayOf(ColorRef c) {
  uint32_t g = uint32_t(0.587 * plat::GreenOf(c) + 0.114 * plat::BlueOf(c) + 0.299 * plat::RedOf(c) + 0.5);
  return g | g << 8 | g << 16;
}

// "#ffd294" gives 0x94d2ff. A shorter text or one without the # gives NoColor, and characters
// after the seventh are not looked at.
ColorRef ParseColor(const String& text) {
  if (text.Length() < 7 || text.GetAt(0) != u'#')
    return NoColor;
  ColorRef out = 0;
  for (int i = 0; i < 3; ++i) {
    int hi = plat::HexDigitValue(text.GetAt(1 + 2 * i));
    int lo = plat::HexDigitValue(text.GetAt(2 + 2 * i));
    // A position that is not a hexadecimal digit makes no colour at all.
    if (hi < 0 || lo < 0)
      return NoColor;
    out |= uint32_t(hi * 16 + lo) << (8 * i);
  }
  return out;
}

String FormatColor(ColorRef color) {
  if (color == NoColor)
    return String();
  String out;
  out.Format(u"#%02x%02x%02x", plat::RedOf(color), plat::GreenOf(color), plat::BlueOf(color));
  return out;
}

int32_t FindColorName(const String& name) {
  for (int32_t i = 0; i < ColorNameCount; ++i)
    if (name.EqualsNoCase(Rows[i].name))
      return i;
  return ColorNameCount;
}

String GetColorName(int32_t index) {
  return index >= 0 && index < ColorNameCount ? String(Rows[index].name) : String();
}

const std::vector<ColorRule>& GetColorSchemeRules(int32_t scheme) { return *Definition(scheme).rules; }

void InitColorSchemes() {
  for (SchemeState& s : g_schemes) {
    s.built = false;
    for (uint32_t& w : s.overrides)
      w = 0;
  }
}

void BuildColorScheme(int32_t scheme) {
  if (scheme < 0 || scheme >= ColorSchemeCount)
    return;
  SchemeState& s = g_schemes[scheme];
  SchemeDef def = Definition(scheme);
  for (int32_t i = 0; i < ColorNameCount; ++i)
    if (!IsOverridden(s, i))
      s.values[i] = NoColor;
  // NoColor has to be caught before the conversion: as a number it is a nearly black red, and
  // GrayOf would turn it into real black.
  auto store = [&](int32_t index, ColorRef c) {
    if (c == NoColor)
      return;
    s.values[index] = def.grayscale ? GrayOf(c) : c;
  };
  // Within a pass the list order counts: a rule that reads a result of its own pass needs its
  // source in an earlier row. ComboboxPopupBackground (47) refers to 43, which refers to the
  // literal in 6, and this works because 43 is resolved first.
  for (int pass = 1; pass <= 3; ++pass) {
    for (const ColorRule& r : *def.rules) {
      // An override is skipped as a target but still read as a source by the rules that name its
      // index.
      if (IsOverridden(s, r.index))
        continue;
      switch (r.kind) {
        case KindLiteral:
          if (pass == 1) store(r.index, r.value);
          break;
        case KindSystem:
          // System colours are sampled here, so a change of them shows after InvalidateColorScheme
          // and the next read.
          if (pass == 1) store(r.index, plat::SysColor(int(r.value)));
          break;
        case KindRef:
          if (pass == 2 && r.value < uint32_t(ColorNameCount)) store(r.index, s.values[r.value]);
          break;
        case KindMix:
          if (pass == 3) {
            uint32_t a = (r.value >> 12) & 0xFFF, b = r.value & 0xFFF;
            if (a < uint32_t(ColorNameCount) && b < uint32_t(ColorNameCount))
              store(r.index, BlendColors(s.values[a], s.values[b], r.value >> 24));
          }
          break;
        case KindInverse:
          if (pass == 3 && r.value < uint32_t(ColorNameCount)) store(r.index, s.values[r.value] ^ 0xFFFFFF);
          break;
        default:
          break;
      }
    }
  }
  s.built = true;
}

// White stands in for a bad scheme or index and for a colour without a value, so callers never
// receive NoColor from here.
ColorRef GetColorSchemeColor(int32_t scheme, int32_t index) {
  if (scheme < 0 || scheme >= ColorSchemeCount || index < 0 || index >= ColorNameCount)
    return 0xFFFFFF;
  if (!g_schemes[scheme].built)
    BuildColorScheme(scheme);
  ColorRef c = g_schemes[scheme].values[index];
  return c == NoColor ? 0xFFFFFF : c;
}

// Only the grayscale scheme changes the colour. The result does not use the table, though a call
// with a valid scheme leaves it built.
ColorRef MapColorToScheme(int32_t scheme, ColorRef color) {
  if (scheme < 0 || scheme >= ColorSchemeCount)
    return color;
  if (!g_schemes[scheme].built)
    BuildColorScheme(scheme);
  return scheme == 2 ? GrayOf(color) : color;
}

// The colour is kept exactly as given, also in the grayscale scheme. The built flag is left alone,
// so in a scheme already built the colours derived from this one follow after
// InvalidateColorScheme.
void StoreSchemeColor(int32_t scheme, int32_t index, ColorRef color) {
  if (scheme < 0 || scheme >= ColorSchemeCount || index < 0 || index >= ColorNameCount)
    return;
  SchemeState& s = g_schemes[scheme];
  s.values[index] = color;
  s.overrides[index >> 5] |= 1u << (index & 31);
  RepaintForms();
}

void ClearColorSchemeOverrides(int32_t scheme) {
  if (scheme < 0 || scheme >= ColorSchemeCount)
    return;
  for (uint32_t& w : g_schemes[scheme].overrides)
    w = 0;
  InvalidateColorScheme(scheme);
}

// Overrides survive this; the rebuild itself waits until the next colour is read.
void InvalidateColorScheme(int32_t scheme) {
  if (scheme < 0 || scheme >= ColorSchemeCount)
    return;
  g_schemes[scheme].built = false;
  RepaintForms();
}

void SetColorSchemeRepaintHook(void (*repaint)()) { g_repaint = repaint; }

// --- gradients ----------------------------------------------------------------

bool IsGradientSpec(const String& text) { return !text.IsEmpty() && text.GetAt(0) == u'@'; }

// "@90;50,#ffffff,#000000" gives angle 90 and one stop over half the length. At least one piece
// must follow the angle, yet the result can have no stops if those pieces were malformed. The
// caller frees it with FreeGradient.
Gradient* ParseGradient(const String& text) {
  if (!IsGradientSpec(text))
    return nullptr;
  std::vector<String> pieces = Split(text.Mid(1), u';');
  if (pieces.size() < 2)
    return nullptr;
  Gradient* g = new Gradient();
  g->angle = ReadInt(pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::vector<String> parts = Split(pieces[i], u',');
    // A stop must have a position and two colours; anything else is skipped.
    if (parts.size() != 3)
      continue;
    GradientStop stop;
    String pos = parts[0];
    // "20px" is a length of 20 pixels, a bare 20 is 20 percent of the painted length.
    if (pos.Length() >= 2 && pos.Right(2).EqualsNoCase(u"px")) {
      stop.pixels = true;
      pos = pos.Left(pos.Length() - 2);
    }
    stop.position = ReadInt(pos);
    stop.start = ParseColor(parts[1]);
    stop.end = ParseColor(parts[2]);
    g->stops.push_back(stop);
  }
  return g;
}

void FreeGradient(Gradient* gradient) { delete gradient; }

String FormatGradient(const Gradient*) { return String(); }

// Lays the stops one after another, from the left edge at angle 90 and otherwise from the top. At
// angle 90 in a rectangle 200 wide, stops of 50 and 25 percent cover 0 to 100 and 100 to 150, and
// fill takes the last 50.
void PaintGradient(DC& dc, const plat::Rect& r, const Gradient& gradient, ColorRef fill) {
  plat::DC* pdc = dc.GetPlatformDC();
  if (!pdc)
    return;
  Ref<HAL> hal = dc.GetHAL();
  const bool smooth = hal && hal->UsesShading();
  const bool alongX = gradient.angle == 90;
  const int32_t extentAll = alongX ? r.right - r.left : r.bottom - r.top;
  const int32_t farEdge = alongX ? r.right : r.bottom;
  int32_t x = r.left, y = r.top;
  // An alias for the coordinate that moves, so that x and y mark the corner of the unpainted rest
  // when the loop ends.
  int32_t& pos = alongX ? x : y;
  for (const GradientStop& stop : gradient.stops) {
    ColorRef from = stop.start, to = stop.end;
    // Reverses the colours inside a stop; the stops keep their order.
    if (gradient.angle == 180)
      std::swap(from, to);
    int32_t extent = stop.pixels ? stop.position : MulDiv(extentAll, stop.position, 100);
    int32_t begin = pos;
    int32_t end = begin + extent;
    if (end > farEdge)
      end = farEdge;
    if (smooth) {
      for (int32_t k = begin; k < end; ++k) {
        // The divisor is one more than the band's length, so a band of four lines takes 0, 20, 40
        // and 60 percent and stops short of the end colour.
        int32_t t = MulDiv(100, k - begin, end - begin + 1);
        ColorRef c = t <= 0 ? from : BlendColors(from, to, uint32_t(t));
        plat::DCSaver save(*pdc);
        pdc->SelectPen(plat::Pen::Solid(c));
        if (alongX) {
          pdc->MoveTo({k, r.top});
          pdc->LineTo({k, r.bottom});
        } else {
          pdc->MoveTo({r.left, k});
          pdc->LineTo({r.right, k});
        }
      }
    } else if (end > begin) {
      ColorRef c = BlendColors(from, to, 50);
      plat::Rect band = alongX ? plat::Rect{begin, r.top, end, r.bottom} : plat::Rect{r.left, begin, r.right, end};
      pdc->FillRect(band, c);
    }
    // A negative extent must not pull the position back over bands already painted.
    if (end > pos)
      pos = end;
  }
  if (x < r.right && y < r.bottom && fill != NoColor && fill != NoBlend)
    pdc->FillRect(plat::Rect{x, y, r.right, r.bottom}, fill);
}
