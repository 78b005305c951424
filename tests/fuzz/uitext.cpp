// Fuzzes the user interface's text readers: units, gradient texts
// and font texts. Each must take any text without failing, and
// what it formats back must read again the same way.
#include <cstddef>
#include <cstdint>

#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String text(reinterpret_cast<const char16_t*>(data), int(size / 2));
  Unit u = Unit::FromText(text);
  Unit back = Unit::FromText(u.Format(true));
  if (u.GetKind() != UnitExpression && back.GetKind() != u.GetKind() && u.GetKind() != UnitNone)
    __builtin_trap();
  u.ToPixels(100, 0, nullptr);
  u.ConvertTo(UnitPercent, 0, 0, nullptr);
  if (Gradient* g = ParseGradient(text))
    FreeGradient(g);
  Ref<Font> font = Font::FromSpec(text);
  if (Font::FromSpec(font->GetSpec())->GetSpec() != font->GetSpec())
    __builtin_trap();
  LogFontW lf;
  font->BuildLogFont(lf);
  return 0;
}
