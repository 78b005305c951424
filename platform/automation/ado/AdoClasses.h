// The data-access classes: connections, record sets and commands over ODBC
// ("ADODB.*"), and the catalog of tables, columns and indexes ("ADOX.*").
// Callers create them through the class registry by ProgID and call their
// members by name, as with any automation object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Registers the classes with the class registry. Safe to call more than once.
void RegisterAdoClasses();

// The data-link chooser ("DataLinks") asks the user through a prompt that
// the window side installs: the data sources to list, and on confirmation
// the chosen source with the user name and password typed. Without a prompt
// PromptNew fails.
struct DataSourceEntry {
  std::u16string name;
  std::u16string description;
};
struct DataSourceLogin {
  std::u16string source;
  std::u16string user;
  std::u16string password;
};
using DataSourcePrompt = bool (*)(void* ownerWindow, const std::vector<DataSourceEntry>& sources,
                                  DataSourceLogin* chosen);
void SetDataSourcePrompt(DataSourcePrompt prompt);

// Turns an OLE DB-style data link ("Provider=...;Data Source=...") into the
// ODBC connection string that SQLDriverConnect takes. False with a reason in
// *error when the link names a provider that has no ODBC counterpart here.
bool MapDataLinkToOdbc(const std::u16string& link, std::u16string* odbc, std::u16string* error);

// The column types a column that the catalog made with the given type can
// read back as: the type itself, and the type of each of the database's own
// types that the catalog may choose for it (a server without a small
// integer type makes an integer column, which reads back as such).
std::vector<int32_t> AdoTypesReadBackFor(int32_t adoType);

}  // namespace plat
