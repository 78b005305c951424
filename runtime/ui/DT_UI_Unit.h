// Unit: a measure as a document or script wrote it (px, pt, tw, %, cw, ch) or
// an expression text the layout engine evaluates. Converted to pixels only
// when the caller supplies what the conversion needs: a reference size for
// percentages, a lower bound, a font for character units. A plain value type.
//
// Decisions where the rules leave room:
//  - Character units without a font convert with a factor of 1 (one pixel per
//    character width or height).
//  - A conversion into % against a reference of 0 gives 0 %.
//  - Two expressions are equal when their texts are.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class Font;
class Var;

enum UnitKind : int32_t {
  UnitNone = 0,
  UnitPx = 1,
  UnitPt = 2,
  UnitTw = 3,
  UnitPercent = 4,
  UnitCw = 5,
  UnitCh = 6,
  UnitExpression = 7,
};

class Unit {
public:
  Unit() = default;
  static Unit FromPixels(int32_t pixels) { return FromKindValue(pixels, UnitPx); }
  static Unit FromValue(double pixels) { return FromKindValue(pixels, UnitPx); }
  static Unit FromKindValue(double value, int32_t kind);
  static Unit FromText(const String& text);
  static Unit FromVar(const Var& value);

  void Parse(const String& text);
  void SetFromVar(const Var& value) { *this = FromVar(value); }
  void SetValue(double value);
  void SetPixels(double value);
  void SetPercent(double value);
  void Clear();

  int32_t GetKind() const { return m_kind; }
  bool IsSet() const { return m_kind != UnitNone; }
  bool IsExpression() const { return m_kind == UnitExpression; }
  // The stored number (0 for none and expressions).
  double GetNumber() const { return m_value; }
  const String& GetExpression() const { return m_expr; }
  bool Equals(const Unit& other) const;
  String Format(bool withSuffix) const;
  double ToPixels(double reference, double minimum, Font* font) const;
  double GetPixels(bool convert, Font* font) const;
  double GetPercent() const;
  void ConvertTo(int32_t kind, double reference, double minimum, Font* font);
  void Add(const Unit& other);
  String SuffixText() const { return SuffixOf(m_kind); }
  static String SuffixOf(int32_t kind);

private:
  int32_t m_kind = UnitNone;
  double m_value = 0;
  String m_expr;  // kind 7 only
};

// The screen's vertical pixels per logical inch, read once for the process.
int32_t GetScreenDpi();
