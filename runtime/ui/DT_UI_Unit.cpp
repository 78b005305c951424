// Units: parsing the text forms, formatting them back and converting between
// kinds. Every numeric conversion goes through pixels; nothing is rounded
// here (callers add 0.5 and truncate when they want whole pixels).
#include "ui/DT_UI_Unit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Utility.h"
#include "values/DT_Var.h"

// Holds a measure as a kind plus a number, or as an expression kept as text, and converts between
// kinds on request. Parse picks the kind from the suffix. ConvertTo carries the unit arithmetic;
// ToPixels, GetPixels, GetPercent and Add run it on a copy, so the unit that is read keeps its
// kind. The screen density comes from GetScreenDpiY, which reads it once.
int32_t GetScreenDpi() { return GetScreenDpiY(); }

namespace {

// The order follows UnitKind from UnitPx to UnitCh: index i belongs to kind i + 1. Parse adds that
// one and SuffixOf takes it off again.
const char16_t* const Suffixes[] = {u"px", u"pt", u"tw", u"%", u"cw", u"ch"};

// The C library's atof on the text: leading blanks skipped, reading stops at
// the first character that cannot continue a number, nothing readable is 0.
// A reading that is not finite (inf, nan) counts as unreadable.
double ReadNumber(const String& text) {
  StringA a = text.ToUtf8();
  double v = std::atof(a.GetChars());
  return std::isfinite(v) ? v : 0;
}

// Checks characters, not grammar: "1-2" passes and ReadNumber then gives 1, while "+5" and "1e3"
// fail and end up as expressions in Parse.
bool IsPlainNumber(const String& text) {
  for (int i = 0; i < text.Length(); ++i) {
    char16_t c = text.GetAt(i);
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-'))
      return false;
  }
  return true;
}

double CharWidth(Font* font) {
  if (!font)
    return 1;
  // Never returns 0, because ConvertTo divides by this value.
  int32_t w = font->GetTextMetrics().aveCharWidth;
  return w > 0 ? w : 1;
}

double CharHeight(Font* font) {
  if (!font)
    return 1;
  int32_t h = font->GetTextMetrics().height;
  return h > 0 ? h : 1;
}

}  // namespace

Unit Unit::FromKindValue(double value, int32_t kind) {
  Unit u;
  u.m_kind = kind;
  u.m_value = kind == UnitExpression ? 0 : value;
  return u;
}

Unit Unit::FromText(const String& text) {
  Unit u = FromPixels(0);
  u.Parse(text);
  return u;
}

Unit Unit::FromVar(const Var& value) {
  // Numbers count as pixels without parsing; every other type goes through its string form, so the
  // string "50%" becomes a percentage.
  if (value.GetType() == VarTypeDouble)
    return FromValue(value.GetDouble());
  if (value.GetType() == VarTypeInt32)
    return FromPixels(value.GetInt32());
  return FromText(value.GetStringW());
}

void Unit::Parse(const String& text) {
  String t = text;
  t.Trim();
  if (t.IsEmpty() || t.EqualsNoCase(u"NaN")) {
    Clear();
    return;
  }
  // The percent sign is the one suffix of a single character. A one-character text such as "5" is
  // compared whole, matches no suffix and falls to the plain number test below.
  int suffixLength = t.GetAt(t.Length() - 1) == u'%' ? 1 : (t.Length() < 2 ? t.Length() : 2);
  String suffix = t.Right(suffixLength);
  int32_t kind = UnitNone;
  for (int i = 0; i < 6; ++i) {
    if (suffix.EqualsNoCase(Suffixes[i])) {
      kind = i + 1;
      break;
    }
  }
  if (kind == UnitNone) {
    suffixLength = 0;
    kind = IsPlainNumber(t) ? UnitPx : UnitExpression;
  }
  if (kind == UnitExpression) {
    m_kind = UnitExpression;
    m_value = 0;
    m_expr = text;  // kept exactly as written, blanks included
    return;
  }
  m_expr.Empty();
  m_kind = kind;
  // For "2.5pt" the first 5 - 2 = 3 characters are read, giving 2.5. A bare "px" leaves nothing to
  // read and gives 0 px.
  m_value = ReadNumber(t.Left(t.Length() - suffixLength));
}

void Unit::SetValue(double value) {
  if (m_kind != UnitExpression)
    m_value = value;
}

void Unit::SetPixels(double value) {
  m_expr.Empty();
  m_kind = UnitPx;
  m_value = value;
}

void Unit::SetPercent(double value) {
  m_expr.Empty();
  m_kind = UnitPercent;
  m_value = value;
}

void Unit::Clear() {
  m_expr.Empty();
  m_kind = UnitNone;
  m_value = 0;
}

bool Unit::Equals(const Unit& other) const {
  // Nothing is converted for the comparison: 72 pt and 96 px differ even on a 96 dpi screen.
  if (m_kind != other.m_kind)
    return false;
  if (m_kind == UnitExpression)
    return m_expr == other.m_expr;
  return m_value == other.m_value;
}

String Unit::SuffixOf(int32_t kind) {
  return kind >= UnitPx && kind <= UnitCh ? String(Suffixes[kind - 1]) : String();
}

String Unit::Format(bool withSuffix) const {
  if (m_kind == UnitExpression)
    return m_expr;
  if (m_kind == UnitNone)
    return String();
  // The integer part as a 32-bit integer decides between "%.0f" and "%.2f";
  // values beyond that range have no fraction worth showing.
  double whole = std::trunc(m_value);
  bool integral = std::fabs(m_value) >= 2147483647.0 || m_value - whole == 0;
  // Large enough for the largest double, whose "%.0f" form has 309 digits.
  char buf[400];
  snprintf(buf, sizeof buf, integral ? "%.0f" : "%.2f", m_value);
  String out(buf);
  if (withSuffix)
    out += SuffixText();
  return out;
}

double Unit::ToPixels(double reference, double minimum, Font* font) const {
  // Only a value already in pixels loses its fraction: 10.7 px gives 10, while 8 pt at 96 dpi
  // gives about 10.67.
  if (m_kind == UnitPx)
    return std::trunc(m_value);
  Unit copy = *this;
  copy.ConvertTo(UnitPx, reference, minimum, font);
  return copy.m_value;
}

double Unit::GetPixels(bool convert, Font* font) const {
  if (!convert || m_kind == UnitPx)
    return m_value;
  Unit copy = *this;
  copy.ConvertTo(UnitPx, 0, 0, font);
  return copy.m_value;
}

double Unit::GetPercent() const {
  if (m_kind == UnitPercent)
    return m_value;
  Unit copy = *this;
  // With a reference of 0, every kind other than percent comes out as 0.
  copy.ConvertTo(UnitPercent, 0, 0, nullptr);
  return copy.m_value;
}

void Unit::ConvertTo(int32_t kind, double reference, double minimum, Font* font) {
  if (kind == m_kind)
    return;
  if (kind == UnitExpression) {
    m_kind = UnitExpression;
    m_value = 0;
    m_expr.Empty();
    return;
  }
  // There is no number to carry over, so the result is 0 of the new kind and the minimum is not
  // applied.
  if (m_kind == UnitNone || m_kind == UnitExpression) {
    m_expr.Empty();
    m_value = 0;
    m_kind = kind;
    return;
  }
  const double dpi = GetScreenDpi();
  const double v = m_value;
  double out;
  // Points and twips have a fixed ratio, so this pair needs neither the dpi nor the pixel step.
  if (m_kind == UnitPt && kind == UnitTw) {
    out = v * 20;
  } else if (m_kind == UnitTw && kind == UnitPt) {
    out = v * 0.05;
  } else if (m_kind == UnitCh && kind == UnitCw) {
    out = v * CharHeight(font) / CharWidth(font);
  } else if (m_kind == UnitCw && kind == UnitCh) {
    out = v * CharWidth(font) / CharHeight(font);
  } else {
    double p = 0;
    switch (m_kind) {
      case UnitPx: p = v; break;
      // An inch is 72 points or 1440 twips: at 96 dpi, 9 pt and 180 tw both give 12 pixels.
      case UnitPt: p = v * dpi / 72; break;
      case UnitTw: p = v * dpi / 1440; break;
      // 25 % of a reference of 200 is 50 pixels; a minimum of 60 raises that to 60.
      case UnitPercent: p = reference * v / 100; if (p < minimum) p = minimum; break;
      case UnitCw: p = v * CharWidth(font); break;
      case UnitCh: p = v * CharHeight(font); break;
    }
    switch (kind) {
      case UnitPx: out = p; break;
      case UnitPt: out = p * 72 / dpi; break;
      case UnitTw: out = p * 1440 / dpi; break;
      // The minimum acts before the division: 30 pixels with a minimum of 50 against 200 give 25
      // %.
      case UnitPercent: out = reference == 0 ? 0 : 100 * (p > minimum ? p : minimum) / reference; break;
      case UnitCw: out = p / CharWidth(font); break;
      case UnitCh: out = p / CharHeight(font); break;
      default: out = 0; break;
    }
  }
  m_value = out;
  m_kind = kind;
}

void Unit::Add(const Unit& other) {
  if (m_kind == other.m_kind) {
    m_value += other.m_value;
    return;
  }
  // This unit's own size is the reference for the other one: 200 px plus 50 % is 200 + 100 = 300
  // px.
  double own = ToPixels(0, 0, nullptr);
  Unit copy = other;
  copy.ConvertTo(m_kind, own, 0, nullptr);
  m_value += copy.m_value;
}
