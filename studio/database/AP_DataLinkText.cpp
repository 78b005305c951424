/*
 * Writes connection strings and quotes the values placed in them. Each builder joins fixed keys
 * with values that first pass through the quoting rule of the reader they are meant for.
 * NeedsQuotes decides whether a value can stand bare, and Doubled escapes the closing character
 * inside a quoted one. The MySQL link applies two layers, since its ODBC text is itself a value of
 * the outer link.
 */
#include "studio/database/AP_DataLinkText.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// True when the value, written bare, would not read back as itself: it holds
// a separator or a quoting character, or blanks a reader would trim.
bool NeedsQuotes(const String& value, const char16_t* specials) {
  const int n = value.Length();
  // An empty value is written bare; leaving here also keeps GetAt(n - 1) below within range.
  if (n == 0) return false;
  if (IsBlank(value.GetAt(0)) || IsBlank(value.GetAt(n - 1))) return true;
  for (int i = 0; i < n; ++i)
    for (const char16_t* s = specials; *s; ++s)
      if (value.GetAt(i) == *s) return true;
  return false;
}

// Every occurrence of c doubled.
String Doubled(const String& value, char16_t c) {
  String out;
  for (int i = 0; i < value.Length(); ++i) {
    out += value.GetAt(i);
    if (value.GetAt(i) == c) out += c;
  }
  return out;
}

}  // namespace

String QuoteLinkValue(const String& value) {
  if (!NeedsQuotes(value, u";\"'{}")) return value;
  // For example, a;b'c becomes 'a;b''c'.
  return u"'" + Doubled(value, u'\'') + u"'";
}

String QuoteOdbcValue(const String& value) {
  if (!NeedsQuotes(value, u";{}\"'")) return value;
  // Only the closing brace is doubled, as that alone could end the value: a}b becomes {a}}b}.
  return u"{" + Doubled(value, u'}') + u"}";
}

String BuildAccessLink(const String& path, const String& user, const String& password) {
  String link = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source='" + Doubled(path, u'\'') +
                u"';Jet OLEDB:Engine Type=5";
  // The separator is added just when a login follows; otherwise the link ends after the engine
  // type.
  if (!user.IsEmpty() || !password.IsEmpty()) link += u";";
  if (!user.IsEmpty()) link += u"User ID=" + QuoteLinkValue(user) + u";";
  if (!password.IsEmpty()) link += u"Password=" + QuoteLinkValue(password) + u";";
  return link;
}

String BuildSqlServerLink(const String& server, const String& database, bool integrated, const String& user,
                          const String& password) {
  String link = u"Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=" + QuoteLinkValue(database) +
                u";Data Source=" + QuoteLinkValue(server);
  if (integrated) return link + u";Integrated Security=SSPI;";
  return link + u";User ID=" + QuoteLinkValue(user) + u";Password=" + QuoteLinkValue(password);
}

String BuildMySqlLink(const String& server, const String& port, const String& database, const String& user,
                      const String& password) {
  String odbc = u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=" + QuoteOdbcValue(server) + u";PORT=" +
                QuoteOdbcValue(port) + u";DATABASE=" + QuoteOdbcValue(database) + u";USER=" +
                QuoteOdbcValue(user) + u";PASSWORD=" + QuoteOdbcValue(password) + u";OPTION=3;";
  // The inner text is complete before its double quotes are doubled, so the order is ODBC rule
  // first, outer rule second. A value x"y becomes {x"y} in the ODBC text and {x""y} in the link.
  return u"Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"" + Doubled(odbc, u'"') + u"\"";
}
