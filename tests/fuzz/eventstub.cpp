// libFuzzer target: the event-handler stub over arbitrary object names,
// descriptions and argument texts. Whatever the texts hold, the stub is one
// comment followed by the one function: its only comment close is the one
// before the function.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "studio/panels/AP_EventHandlerFunction.h"

namespace {

// The input split at NUL bytes into UTF-16 texts (bytes taken in pairs, so
// lone and split surrogates occur).
std::vector<String> Split(const uint8_t* data, size_t size) {
  std::vector<String> parts(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<String> parts = Split(data, size);
  while (parts.size() < 4)
    parts.emplace_back();
  std::vector<StubArgument> args;
  for (size_t i = 4; i + 1 < parts.size() && args.size() < 8; i += 2)
  {
    String name;
    name.Format(u"a%d", int(args.size()));
    args.push_back(StubArgument{name, parts[i] + parts[i + 1]});
  }
  String stub = BuildEventHandlerStub(parts[0], parts[1], u"onGo", parts[2] + parts[3], args);
  std::u16string text(stub.GetWChars(), size_t(stub.Length()));
  const std::u16string function = u" */\nfunction onGo(";
  size_t close = text.find(u"*/");
  size_t at = text.find(function);
  if (at == std::u16string::npos || close != at + 1 || text.find(u"*/", close + 2) != std::u16string::npos)
    abort();
  if (text.compare(0, 3, u"\n\n/") != 0)
    abort();
  if (text.size() < 7 || text.substr(text.size() - 7) != u")\n{\n\n}\n")
    abort();
  return 0;
}
