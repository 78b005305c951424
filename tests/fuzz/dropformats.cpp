// libFuzzer target: a window's dropFormats text. Every text gives entries
// whose effects are valid indices, a none ending each list of preferences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/DT_String.h"
#include "ui/DT_UI_DropSource_Win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  String text = String::FromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  Ref<DropHandler> handler = DT_NEW DropHandler();
  handler->SetFormats(text);
  if (handler->GetEntries().empty())
    abort();
  for (const DropHandler::Entry& e : handler->GetEntries()) {
    bool ended = false;
    for (int32_t effect : e.effects) {
      if (effect < DropEffectCopy || effect > DropEffectNone)
        abort();
      if (ended && effect != DropEffectNone)
        abort();
      ended = ended || effect == DropEffectNone;
    }
  }
  return 0;
}
