// libFuzzer target: the text/uri-list reader other X programs' drops go
// through. Every input is taken or refused; what is taken is local paths
// only, each without NUL, and a path list made of them reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/DropData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> paths;
  if (!plat::ReadUriList(std::string_view(reinterpret_cast<const char*>(data), size), &paths))
    return 0;
  for (const std::u16string& p : paths) {
    if (p.empty() || p[0] != u'/' || p.find(u'\0') != std::u16string::npos)
      abort();
  }
  std::vector<uint8_t> list = plat::MakePathList(paths);
  std::vector<std::u16string> again;
  bool wide = false;
  if (!plat::ReadPathList(list.data(), list.size(), &again, &wide) || again != paths || !wide)
    abort();
  return 0;
}
