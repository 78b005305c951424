// The CSV field splitter: one pass over the line with the start of the current
// field, whether it opened with a quote, and the quotes seen in it.
#include "values/DT_CSV.h"

#include "core/DT_Status.h"

void SplitCSVLine(const char16_t* text, int length, char16_t separator, ObjArray<String>& fields) {
  Status::ClearError();
  if (!text || length <= 0 || text[0] == 0)
    return;
  String field;
  int fieldStart = 0;
  bool inQuotes = false;
  int quotes = 0;
  for (int i = 0; i < length; ++i) {
    char16_t c = text[i];
    bool last = i == length - 1;
    if (c == u'"') {
      ++quotes;
      if (i == fieldStart) {
        inQuotes = true;  // the opening quote is dropped
        continue;
      }
      if (!inQuotes) {
        DT_SET_ERROR(DT_MSG_CSV_UNEXPECTED_QUOTE, {u"fld", String(text + fieldStart, i - fieldStart)});
        return;
      }
      if (quotes % 2 == 0) {
        if (last || text[i + 1] == separator) {
          fields.Add(field);
          if (last)
            return;
          fieldStart = i + 2;
          inQuotes = false;
          quotes = 0;
          field.Empty();
          ++i;  // skip the separator
          continue;
        }
        if (text[i + 1] == u'"')
          continue;  // a doubled quote: the next one is copied
        DT_SET_ERROR(DT_MSG_CSV_UNEXPECTED_QUOTE, {u"fld", String(text + fieldStart, i - fieldStart + 1)});
        return;
      }
      field += u'"';
      continue;
    }
    if (c == separator && !inQuotes) {
      if (last) {
        field += separator;
        fields.Add(field);
        return;
      }
      fields.Add(field);
      field.Empty();
      fieldStart = i + 1;
      quotes = 0;
      continue;
    }
    field += c;
    if (last)
      fields.Add(field);
  }
}
