// The data links (connection strings) the database wizard writes for its
// kinds of database, and the two quoting rules they follow.
//
// A link is "key=value" pairs joined by ";". A value that holds ";", a quote,
// a brace, or blanks at either end, is written in single quotes with every
// single quote doubled, so no value can end its pair early or add a key.
// Inside "Extended Properties" the text is read again as ODBC pairs: there a
// value that could be misread goes in braces with every "}" doubled. Values
// without such characters are written as they stand. Single quotes are the
// OLE DB choice because the masking of passwords for logs reads them.
#pragma once

#include "core/DT_String.h"

// The link value as the OLE DB rule writes it (quoted only when needed).
String QuoteLinkValue(const String& value);
// The value as the ODBC rule writes it (braced only when needed).
String QuoteOdbcValue(const String& value);

// An Access file: the path always in single quotes (a quote inside doubled),
// then the login when either part is given.
String BuildAccessLink(const String& path, const String& user, const String& password);
// A SQL Server database, with the server's integrated security or a login.
String BuildSqlServerLink(const String& server, const String& database, bool integrated, const String& user,
                          const String& password);
// A MySQL database through the MySQL ODBC driver.
String BuildMySqlLink(const String& server, const String& port, const String& database, const String& user,
                      const String& password);
