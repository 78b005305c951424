// libFuzzer target: the database text escapes and the connect-option parser.
// Decoding any bytes must stay inside them; what is escaped must decode to
// the same text; option texts parse and format back to the same bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db/DT_DB_Connection.h"
#include "db/DT_DB_DTSQL_Provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16))
    return 0;
  // Decoding: exactly the bytes given, never further.
  char* bytes = static_cast<char*>(malloc(size ? size : 1));
  memcpy(bytes, data, size);
  String decoded = Provider_DTSQL::UnescapeUnicode(bytes, int(size));
  free(bytes);
  (void)decoded;

  // Round trip of the input read as UTF-16 units (a 0 unit ends a text).
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t u = char16_t(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  String text(units.data(), int(units.size()));
  StringA escaped = Provider_DTSQL::EscapeUnicode(text.GetWChars(), text.Length());
  String back = Provider_DTSQL::UnescapeUnicode(escaped.GetChars(), escaped.Length());
  // Every text round-trips, one holding a backslash and "u" included.
  if (!(back == text))
    abort();

  uint32_t bits = ParseConnectOptions(text);
  if (ParseConnectOptions(FormatConnectOptions(bits)) != bits)
    abort();
  return 0;
}
