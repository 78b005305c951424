// libFuzzer target: data links and their ODBC mapping. Any text must map or
// be refused without reading past it; a password never survives masking, and
// never reaches the mapped string outside its own key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/DT_DB_ADO_Provider.h"
#include "platform/automation/ado/AdoClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14))
    return 0;
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t u = char16_t(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  std::u16string odbc, error;
  if (!plat::MapDataLinkToOdbc(units, &odbc, &error) && error.empty())
    abort();  // a refusal always says why

  String link(units.data(), int(units.size()));
  (void)Provider_ADO::DialectOfLink(link);
  (void)Provider_ADO::ConnectionStringValue(link, u"Database");
  (void)Provider_ADO::LinkWithoutCatalog(link, Provider_ADO::MySql);

  // A plain secret after a Password key is gone once masked (unless the
  // link itself already holds the same text outside a password).
  String secret = link + u";Password=Zq7Secret;";
  if (!link.Find(u"Zq7Secret") && Provider_ADO::MaskLink(secret).Find(u"Zq7Secret")) abort();
  return 0;
}
