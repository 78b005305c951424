// The data-access classes: connections, record sets and commands over ODBC
// ("ADODB.*"), and the catalog of tables, columns and indexes ("ADOX.*").
// Callers create them through the class registry by ProgID and call their
// members by name, as with any automation object.
#pragma once

#include <string>

namespace plat {

// Registers the classes with the class registry. Safe to call more than once.
void RegisterAdoClasses();

// Turns an OLE DB-style data link ("Provider=...;Data Source=...") into the
// ODBC connection string that SQLDriverConnect takes. False with a reason in
// *error when the link names a provider that has no ODBC counterpart here.
bool MapDataLinkToOdbc(const std::u16string& link, std::u16string* odbc, std::u16string* error);

}  // namespace plat
