// Record field macros and the child-query template filler.
#include "db/DT_DB_RecordMacro.h"

#include "core/DT_Status.h"
#include "values/DT_VarDisplay.h"

String RecordMacroExpander::Resolve(const String& name, const String& format) {
  if (!m_iterator || !m_iterator->RecordExists()) return u"0";
  Ref<Field> field = m_iterator->FindField(name, true);
  if (!field) {
    Status::ClearError();
    return u"0";
  }
  Var value = field->GetValue();
  value.WidenUtf8();
  // Without a format of its own ("%s" is what a placeholder without one
  // gets) a field shows as an element shows its value: a fraction in its
  // shortest exact form, not cut to six decimals.
  if (format.IsEmpty() || format == String(u"%s"))
    return VarDisplayText(value);
  String out;
  if (!value.Format(out, format.GetWChars())) {
    Status::ClearError();
    return value.GetStringW();
  }
  return out;
}

namespace {

// Expands one placeholder's text ("name" or "name=format") once: built-in
// names first, then the record; the result is not expanded again.
class OnePlaceholder : public RecordMacroExpander {
public:
  using RecordMacroExpander::RecordMacroExpander;
  bool ExpandsValues() const override { return false; }
};

}  // namespace

String ExpandQueryTemplate(const String& text, RecordsetIterator* iterator, Var& params) {
  OnePlaceholder expander(iterator);
  params.Coerce(VarTypeArray);
  String out;
  const char16_t* p = text.GetWChars();
  const char16_t* end = p + text.Length();
  bool quoted = false;      // inside a single-quoted literal
  int literalStart = -1;    // where the literal's opening quote is in out
  while (p < end) {
    char16_t c = *p;
    if (c == u'\'') {
      quoted = !quoted;
      if (quoted) literalStart = out.Length();
      out += c;
      ++p;
      continue;
    }
    if (c != u'{') {
      out += c;
      ++p;
      continue;
    }
    const char16_t* close = p;
    while (close < end && *close != u'}') ++close;
    if (close == end) break;  // an unterminated placeholder is dropped, as the expander does
    String placeholder(p, int(close - p + 1));
    String value = expander.Expand(placeholder);
    p = close + 1;
    bool aloneInQuotes = quoted && literalStart == out.Length() - 1 && p < end && *p == u'\'';
    if (!quoted) {
      out += u"?";
      params.GetArray()->Append(String()).SetStringW(value);
    } else if (aloneInQuotes) {
      out.Truncate(literalStart);  // the opening quote goes: the marker stands for the literal
      out += u"?";
      params.GetArray()->Append(String()).SetStringW(value);
      ++p;  // and so does the closing one
      quoted = false;
    } else {
      value.ReplaceAll(u"'", u"''");
      out += value;
    }
  }
  return out;
}
