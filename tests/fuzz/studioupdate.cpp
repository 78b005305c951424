// libFuzzer target: what the studio reads from its update server and its
// registry store. A version document or tutorial list of any bytes is read
// or refused, and only web addresses come out of it; a font text and a
// toolbox-picture value of any units read without reading past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "studio/dialogs/AP_COMWizDialog.h"
#include "studio/panels/AP_Update.h"
#include "ui/DT_UI_Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16))
    return 0;
  VersionOffer offer;
  if (ReadVersionInfo(data, size, String(u"1.0.0.33"), offer) == VersionRead::Newer) {
    for (const String& url : offer.locations)
      if (!IsOpenableLink(url))
        abort();
  }
  std::vector<TutorialLink> links;
  ReadTutorialList(data, size, links);
  for (const TutorialLink& link : links)
    if (!IsOpenableLink(link.url))
      abort();

  String text;
  for (size_t i = 0; i + 1 < size && i < 4096; i += 2)
    text += char16_t(data[i] | (data[i + 1] << 8));
  FontValue font = FontValue::FromSpec(text);
  // Written and read again, a font text stays the same.
  String spec = font.GetSpec();
  if (FontValue::FromSpec(spec).GetSpec() != spec)
    abort();
  String path;
  int32_t index = -1;
  ParseToolboxBitmap(text, path, index);
  return 0;
}
