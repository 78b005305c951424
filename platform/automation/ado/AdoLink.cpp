// Data links to ODBC connection strings.
//
// A data link is "key=value" pairs separated by ";"; a value may be quoted
// with " or ' (the quote doubled inside) or, in ODBC text, braced ({...},
// "}}" inside). Keys compare without case. The link's "Provider" says how
// the other keys read:
//   MSDASQL[.1]       ODBC keys pass; "Extended Properties" holds ODBC text
//                     that is taken in whole; the OLE DB names of the
//                     data source, catalog and login become DSN, DATABASE,
//                     UID and PWD.
//   SQLOLEDB[.1]      Data Source, Initial Catalog, User ID and Password
//                     become SERVER, DATABASE, UID and PWD for the driver
//                     the registry value names.
//   Jet providers     refused: nothing here reads or makes those files.
//   anything else     every key but Provider passes.
// PostgreSQL's driver reports Booleans as text unless told otherwise, so a
// link to it asks for BoolsAsChar=0.
#include <utility>
#include <vector>

#include "platform/automation/ado/AdoClasses.h"
#include "platform/automation/ado/AdoSupport.h"
#include "platform/registry/Registry.h"

namespace plat {

namespace {

using ado::EqualNoCase;
using ado::LowerAscii;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t'))
    ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
    --e;
  return s.substr(b, e - b);
}

Pairs ParsePairs(const std::u16string& text) {
  Pairs pairs;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find(u'=', i);
    size_t semi = text.find(u';', i);
    if (eq == std::u16string::npos || (semi != std::u16string::npos && semi < eq)) {
      i = semi == std::u16string::npos ? text.size() : semi + 1;  // a part without "=" says nothing
      continue;
    }
    std::u16string key = Trim(text.substr(i, eq - i));
    i = eq + 1;
    while (i < text.size() && text[i] == u' ')
      ++i;
    std::u16string value;
    char16_t open = i < text.size() ? text[i] : 0;
    if (open == u'"' || open == u'\'' || open == u'{') {
      char16_t close = open == u'{' ? u'}' : open;
      ++i;
      while (i < text.size()) {
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) {
            value.push_back(close);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value.push_back(text[i++]);
      }
      size_t next = text.find(u';', i);
      i = next == std::u16string::npos ? text.size() : next + 1;
    } else {
      size_t end = text.find(u';', i);
      if (end == std::u16string::npos)
        end = text.size();
      value = Trim(text.substr(i, end - i));
      i = end + 1;
    }
    if (!key.empty())
      pairs.emplace_back(key, value);
  }
  return pairs;
}

const std::u16string* Find(const Pairs& pairs, const char16_t* key) {
  for (const auto& p : pairs)
    if (EqualNoCase(p.first, key))
      return &p.second;
  return nullptr;
}

void Put(std::u16string* out, const std::u16string& key, const std::u16string& value) {
  bool brace = value.find_first_of(u";{}=") != std::u16string::npos || value.empty() == false &&
                   (value.front() == u' ' || value.back() == u' ') || EqualNoCase(key, u"DRIVER");
  *out += key + u"=";
  if (!brace) {
    *out += value;
  } else {
    *out += u"{";
    for (char16_t c : value) {
      if (c == u'}')
        *out += u"}";
      *out += c;
    }
    *out += u"}";
  }
  *out += u";";
}

std::u16string SqlServerDriver() {
  std::u16string driver = u"SQL Server";
  reg::Key* key = nullptr;
  if (reg::OpenKey(reg::Root::LocalMachine, u"Software\\Morvane\\ADO", false, &key) != 0)
    return driver;
  reg::Value v;
  if (reg::GetValue(key, u"SQLOLEDB Driver", &v) == 0 && v.type == reg::TypeSz && v.data.size() >= 2) {
    std::u16string text(reinterpret_cast<const char16_t*>(v.data.data()), v.data.size() / 2);
    while (!text.empty() && text.back() == 0)
      text.pop_back();
    if (!text.empty())
      driver = text;
  }
  reg::CloseKey(key);
  return driver;
}

// OLE DB keys that mean nothing to an ODBC driver.
bool IsOleDbOnly(const std::u16string& key) {
  for (const char16_t* k : {u"Provider", u"Persist Security Info", u"Extended Properties", u"Mode", u"Prompt",
                            u"Locale Identifier", u"OLE DB Services", u"Connect Timeout"})
    if (EqualNoCase(key, k))
      return true;
  return false;
}

std::u16string OdbcName(const std::u16string& key) {
  if (EqualNoCase(key, u"Data Source"))
    return u"DSN";
  if (EqualNoCase(key, u"Initial Catalog"))
    return u"DATABASE";
  if (EqualNoCase(key, u"User ID"))
    return u"UID";
  if (EqualNoCase(key, u"Password"))
    return u"PWD";
  return key;
}

}  // namespace

bool MapDataLinkToOdbc(const std::u16string& link, std::u16string* odbc, std::u16string* error) {
  odbc->clear();
  Pairs pairs = ParsePairs(link);
  const std::u16string* providerValue = Find(pairs, u"Provider");
  std::u16string provider = providerValue ? LowerAscii(*providerValue) : std::u16string();

  Pairs out;
  if (provider.rfind(u"microsoft.jet.oledb", 0) == 0) {
    *error = u"The data link names a Jet database (" + *providerValue +
             u"); Jet files can be neither opened nor created here.";
    return false;
  }
  if (provider == u"msdasql" || provider == u"msdasql.1") {
    if (const std::u16string* extended = Find(pairs, u"Extended Properties"))
      for (auto& p : ParsePairs(*extended))
        out.push_back(p);
    for (auto& p : pairs)
      if (!IsOleDbOnly(p.first) && !Find(out, OdbcName(p.first).c_str()))
        out.emplace_back(OdbcName(p.first), p.second);
  } else if (provider == u"sqloledb" || provider == u"sqloledb.1") {
    out.emplace_back(u"DRIVER", SqlServerDriver());
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Data Source", u"SERVER"}, {u"Initial Catalog", u"DATABASE"}, {u"User ID", u"UID"}, {u"Password", u"PWD"}};
    for (const auto& [from, to] : keys)
      if (const std::u16string* v = Find(pairs, from))
        out.emplace_back(to, *v);
    if (const std::u16string* v = Find(pairs, u"Integrated Security"); v && EqualNoCase(*v, u"SSPI"))
      out.emplace_back(u"Trusted_Connection", u"yes");
  } else {
    for (auto& p : pairs)
      if (!EqualNoCase(p.first, u"Provider"))
        out.push_back(p);
  }

  const std::u16string* driver = Find(out, u"DRIVER");
  if (driver) {
    std::u16string d = LowerAscii(*driver);
    if ((d.find(u"postgres") != std::u16string::npos || d.find(u"psqlodbc") != std::u16string::npos) &&
        !Find(out, u"BoolsAsChar"))
      out.emplace_back(u"BoolsAsChar", u"0");
  }
  for (auto& p : out)
    Put(odbc, p.first, p.second);
  return true;
}

}  // namespace plat
