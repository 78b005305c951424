// Bounded readers of a skin's number attributes (see the header).
#include "widgets/DT_UI_DeviceEmulator_Skin.h"

#include <algorithm>

void ReadSkinNumbers(const String& text, int32_t* out, int32_t count) {
  std::fill_n(out, count, 0);
  const char16_t* p = text.GetWChars();
  const char16_t* end = p + text.Length();
  for (int32_t i = 0; i < count && p < end; ++i) {
    while (p < end && (*p == u' ' || *p == u'\t'))
      ++p;
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+'))
      negative = *p++ == u'-';
    int64_t value = 0;
    for (; p < end && *p >= u'0' && *p <= u'9'; ++p)
      value = std::min<int64_t>(value * 10 + (*p - u'0'), kSkinCoordinateLimit);
    out[i] = static_cast<int32_t>(negative ? -value : value);
    // The rest of this part, up to the next comma, is not read.
    while (p < end && *p != u',')
      ++p;
    if (p < end)
      ++p;
  }
}

plat::Rect ReadSkinRect(const String& text) {
  int32_t n[4];
  ReadSkinNumbers(text, n, 4);
  plat::Rect r{n[0], n[1], n[2], n[3]};
  if (r.right < r.left)
    r.right = r.left;
  if (r.bottom < r.top)
    r.bottom = r.top;
  return r;
}

plat::Point ReadSkinPoint(const String& text) {
  int32_t n[2];
  ReadSkinNumbers(text, n, 2);
  return plat::Point{n[0], n[1]};
}
