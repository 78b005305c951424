// Resizing one dimension of a design-surface element.
#include "studio/forms/AP_FormSizing.h"

#include <cmath>

#include "ui/DT_UI_Unit.h"

namespace {

// Sizes beyond this many pixels are taken as this many; the document keeps
// sane numbers whatever text it held before.
constexpr double kMaxPixels = 1e6;

// The number brought down to a multiple of 0.5 (a quarter rounds up).
double ToHalfSteps(double number) {
  double hundredths = std::floor((number + 0.25) * 100);
  return double(int64_t(hundredths) / 50 * 50) * 0.01;
}

}  // namespace

String SizeOneDimension(const String& text, int32_t increment, int32_t total, const SizeMeasure& m, bool width) {
  Unit unit = Unit::FromText(text);
  if (!unit.IsSet() || unit.IsExpression()) {
    // The present size in character units; the document is not written
    // here, so the change recorded later undoes to the original text.
    double current = std::isfinite(m.current) && m.current >= 1 ? m.current : 1;
    unit = Unit::FromValue(current);
    unit.ConvertTo(width ? UnitCw : UnitCh, 0, 0, m.font);
  }
  if (unit.GetKind() == UnitPercent) {
    double percent = m.parentAvail > 0 ? (m.layout + increment) * m.parentPerc / m.parentAvail : unit.GetNumber();
    if (!(percent >= 1))
      percent = 1;
    if (percent > 100)
      percent = 100;
    return Unit::FromKindValue(percent, UnitPercent).Format(true);
  }
  const int32_t kind = unit.GetKind();
  double pixels = unit.ToPixels(0, 0, m.font);
  if (!std::isfinite(pixels))
    pixels = std::isfinite(m.current) ? m.current : 1;
  pixels += total;
  if (!(pixels >= 1))
    pixels = 1;
  if (pixels > kMaxPixels)
    pixels = kMaxPixels;
  Unit back = Unit::FromValue(pixels);
  back.ConvertTo(kind, 0, 0, m.font);
  double number = ToHalfSteps(back.GetNumber());
  Unit result = Unit::FromKindValue(number, kind);
  // A unit coarser than a pixel can round below one: the next half steps.
  for (int i = 0; i < 8 && result.ToPixels(0, 0, m.font) < 1; ++i) {
    number += 0.5;
    result = Unit::FromKindValue(number, kind);
  }
  return result.Format(true);
}
