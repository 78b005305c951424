// libFuzzer target: the wizard's data-link builders over arbitrary values.
// Each link, read back by the data-link mapping, gives the same keys and
// values it was built from, and its masked form no longer holds the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../studio/database/OdbcPairs.h"
#include "db/DT_DB_ADO_Provider.h"
#include "platform/automation/ado/AdoClasses.h"
#include "studio/database/AP_DataLinkText.h"

namespace {

std::u16string Units(const String& s) { return std::u16string(s.GetWChars(), size_t(s.Length())); }

odbcpairs::Pairs MappedOrDie(const String& link) {
  std::u16string odbc, error;
  odbcpairs::Pairs pairs;
  if (!plat::MapDataLinkToOdbc(Units(link), &odbc, &error) || !odbcpairs::Parse(odbc, &pairs)) abort();
  return pairs;
}

void Expect(const odbcpairs::Pairs& pairs, const char16_t* key, const String& value) {
  const std::u16string* v = odbcpairs::Find(pairs, key);
  if (!v || *v != Units(value)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Five values separated by zero units.
  std::vector<String> values(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t u = char16_t(data[i] | (data[i + 1] << 8));
    if (u == 0) {
      if (values.size() == 5) break;
      values.emplace_back();
      continue;
    }
    values.back() += u;
  }
  values.resize(5);
  const String &server = values[0], &port = values[1], &database = values[2], &user = values[3],
               &password = values[4];

  odbcpairs::Pairs my = MappedOrDie(BuildMySqlLink(server, port, database, user, password));
  Expect(my, u"DRIVER", u"MySQL ODBC 3.51 Driver");
  Expect(my, u"SERVER", server);
  Expect(my, u"PORT", port);
  Expect(my, u"DATABASE", database);
  Expect(my, u"USER", user);
  Expect(my, u"PASSWORD", password);
  Expect(my, u"OPTION", u"3");

  odbcpairs::Pairs sql = MappedOrDie(BuildSqlServerLink(server, database, false, user, password));
  Expect(sql, u"SERVER", server);
  Expect(sql, u"DATABASE", database);
  Expect(sql, u"UID", user);
  Expect(sql, u"PWD", password);

  // Jet links are refused by the mapping; under another provider name the
  // same pairs pass as they stand.
  String access = BuildAccessLink(database, user, password);
  access.ReplaceAll(u"Provider=Microsoft.Jet.OLEDB.4.0;", u"Provider=Other;");
  odbcpairs::Pairs other = MappedOrDie(access);
  Expect(other, u"Data Source", database);
  if (!user.IsEmpty()) Expect(other, u"User ID", user);
  if (!password.IsEmpty()) Expect(other, u"Password", password);

  // Masking hides the password wholly: the masked link does not depend on
  // it. (Checked when the other values hold no "=", which masking would
  // read as keys of their own.)
  if (!server.FindChar(u'=') && !database.FindChar(u'=') && !user.FindChar(u'=') && !port.FindChar(u'=') &&
      !password.IsEmpty()) {
    if (!(Provider_ADO::MaskLink(BuildMySqlLink(server, port, database, user, password)) ==
          Provider_ADO::MaskLink(BuildMySqlLink(server, port, database, user, u"x"))))
      abort();
    if (!(Provider_ADO::MaskLink(BuildSqlServerLink(server, database, false, user, password)) ==
          Provider_ADO::MaskLink(BuildSqlServerLink(server, database, false, user, u"x"))))
      abort();
  }
  return 0;
}
