// libFuzzer target: one dimension of a design-surface element resized over
// arbitrary attribute texts and pointer movements. Every result reads back
// as a set, finite size of at least one pixel, in the unit the text named
// (character widths for no unit or an expression).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "studio/forms/AP_FormSizing.h"
#include "ui/DT_UI_Unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9)
    return 0;
  int32_t increment = 0, total = 0;
  memcpy(&increment, data, 4);
  memcpy(&total, data + 4, 4);
  const bool width = data[8] & 1;
  String text = String::FromUtf8(reinterpret_cast<const char*>(data + 9), int(size - 9));
  SizeMeasure measure;
  measure.current = double(data[8]);
  measure.layout = double(data[8]) * 2;
  measure.parentPerc = 100;
  measure.parentAvail = (data[8] >> 1) * 3;
  String out = SizeOneDimension(text, increment, total, measure, width);
  Unit unit = Unit::FromText(out);
  if (!unit.IsSet() || unit.IsExpression())
    abort();
  double pixels = unit.GetKind() == UnitPercent ? unit.GetNumber() : unit.ToPixels(0, 0, nullptr);
  if (!std::isfinite(pixels) || pixels < 1)
    abort();
  Unit in = Unit::FromText(text);
  int32_t expected = (!in.IsSet() || in.IsExpression()) ? (width ? UnitCw : UnitCh) : in.GetKind();
  if (unit.GetKind() != expected)
    abort();
  return 0;
}
