// libFuzzer target: the child-query template filler. The input is split into
// a template and a record value; whatever they hold, the value may appear in
// the statement only inside a quoted literal (with its quotes doubled) or as
// a parameter, never as SQL text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/DT_DB_RecordMacro.h"
#include "system/DT_Event.h"

namespace {

// The statement's text outside single-quoted literals.
std::u16string Unquoted(const String& sql) {
  std::u16string out;
  bool quoted = false;
  for (int i = 0; i < sql.Length(); ++i) {
    char16_t c = sql.GetAt(i);
    if (c == u'\'') quoted = !quoted;
    else if (!quoted) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  if (!EventsRunning()) {
    InitEvents();
    SetMainThreadId();
  }
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  String templ(reinterpret_cast<const char*>(data), int(cut));
  std::string valueBytes = "Z" + std::string(reinterpret_cast<const char*>(data) + (cut < size ? cut + 1 : size),
                                             reinterpret_cast<const char*>(data) + size) + "Z";
  for (char& c : valueBytes)
    if (c == 0) c = 'z';
  String value(valueBytes.c_str());
  Ref<Recordset> rs(DT_NEW Recordset());
  rs->GetHeaderRow().ElementAt(0).SetStringW(u"t.v");
  rs->AddRow();
  rs->GetValue(1, 0).SetStringW(value);
  Ref<RecordsetIterator> it = rs->OpenIterator(1, RecordsetShowNew);
  Var params;
  String sql = ExpandQueryTemplate(templ, it.Get(), params);
  std::u16string needle(value.GetWChars(), size_t(value.Length()));
  bool inTemplate = Unquoted(templ).find(needle) != std::u16string::npos;
  if (!inTemplate && valueBytes.size() >= 4 && Unquoted(sql).find(needle) != std::u16string::npos)
    abort();
  return 0;
}
