// Fuzzes the hive reader: any byte string either is refused or, once accepted,
// can be walked and searched entirely without reading outside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "repository/DT_HiveImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy, so that a read past the end is caught by the sanitizer.
  std::vector<uint8_t> image(data, data + size);
  HiveImage view;
  if (view.Attach(image.data(), image.size()) != HiveImage::Accepted)
    return 0;
  view.ForEachRecord([&](uint32_t record) {
    HiveKey key = view.GetKey(record);
    if (view.FindById(key) != record)
      __builtin_trap();
    std::u16string type = view.GetFieldText(record, kHiveRecType);
    std::u16string name = view.GetFieldText(record, kHiveRecName);
    view.GetFieldText(record, kHiveRecText);
    // A record need not be listed under its name; the search must only stay inside the image.
    if (!name.empty())
      view.FindByName(name, &key, type);
    for (uint32_t i = 0; i < view.GetAttrCount(record); ++i) {
      view.GetText(view.GetAttrName(record, i));
      HiveString value = view.GetString(view.GetAttrValue(record, i));
      if (value.chars && value.length > 0)
        (void)value.chars[value.kind == kHiveStringWide ? 2 * value.length - 1 : value.length - 1];
    }
    uint32_t length = 0;
    const uint8_t* block = view.GetData(record, &length);
    if (block && length)
      (void)block[length - 1];
  });
  return 0;
}
