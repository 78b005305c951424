// The ADO provider's text rules, dialect by dialect: data links, literals,
// quoting, key index names and the column types it creates.
#include <gtest/gtest.h>

#include "db/DT_DB_ADO_Provider.h"
#include "values/DT_DateTime.h"

namespace {

// Copies the text into a std::string, so comparisons go by content and a failure prints readable
// text. The copy is made before the temporary that ToUtf8 returns goes away.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Key and provider name match in any letter case and with blanks around the equals sign, but the
// version suffix counts: SQLOLEDB and SQLOLEDB.1 are separate dialects. MSDASQL.1 also needs the
// MySQL driver named in its extended properties to become MySql; the same driver under plain
// MSDASQL gives Other, as does a link with no Provider key.
TEST(AdoProviderText, TheProviderKeyDecidesTheDialect) {
  struct Case {
    const char16_t* link;
    int32_t dialect;
  } cases[] = {
      {u"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=a.mdb", Provider_ADO::Jet351},
      {u"provider = microsoft.jet.oledb.4.0;Data Source=a.mdb", Provider_ADO::Jet40},
      {u"Provider=SQLOLEDB;Data Source=s", Provider_ADO::SqlServer},
      {u"Provider=SQLOLEDB.1;Data Source=s", Provider_ADO::SqlServer1},
      {u"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MariaDB MySQL};Database=shop\"", Provider_ADO::MySql},
      {u"Provider=MSDASQL;Extended Properties=\"DRIVER={MariaDB MySQL}\"", Provider_ADO::Other},
      {u"Provider=MSDASQL.1;Extended Properties=\"DRIVER=SQLite3\"", Provider_ADO::Other},
      {u"DSN=x", Provider_ADO::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(Provider_ADO::DialectOfLink(c.link), c.dialect) << Utf8(c.link);
}

// Keys are found whatever their case or surrounding blanks, while values come back as written,
// less their quotes: 'Orders' yields Orders. A missing key yields an empty string.
TEST(AdoProviderText, ConnectionStringValuesKeepTheirCase) {
  String link = u"Provider=SQLOLEDB.1;Data Source=Srv;Initial Catalog = 'Orders';User ID=Sa";
  EXPECT_EQ(Utf8(Provider_ADO::ConnectionStringValue(link, u"initial catalog")), "Orders");
  EXPECT_EQ(Utf8(Provider_ADO::ConnectionStringValue(link, u"Data Source")), "Srv");
  EXPECT_EQ(Utf8(Provider_ADO::ConnectionStringValue(link, u"Password")), "");
  // The whole catalog pair goes, quoted value and one semicolon included, so the neighbouring
  // pairs stay joined by a single separator.
  EXPECT_EQ(Utf8(Provider_ADO::LinkWithoutCatalog(link, Provider_ADO::SqlServer1)),
            "Provider=SQLOLEDB.1;Data Source=Srv;User ID=Sa");
}

// The mask must cover the whole value, or part of a password would show. In the second row PWD
// sits inside a quoted property and its value is braced: }} stands for one literal brace, so the
// value runs on through ;c to the last brace. In the third, the quotes protect the semicolon, and
// the blank after the equals sign is replaced too.
TEST(AdoProviderText, PasswordsAreMaskedInLinks) {
  struct Case {
    const char16_t* link;
    const char* masked;
  } cases[] = {
      {u"Provider=SQLOLEDB;Password=s3cret;User ID=sa", "Provider=SQLOLEDB;Password=****;User ID=sa"},
      {u"Provider=MSDASQL;Extended Properties=\"DRIVER=x;PWD={a;b}};c};UID=u\"",
       "Provider=MSDASQL;Extended Properties=\"DRIVER=x;PWD=****;UID=u\""},
      {u"pwd = 'x;y';DSN=d", "pwd =****;DSN=d"},
      {u"DSN=d;UID=u", "DSN=d;UID=u"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(Provider_ADO::MaskLink(c.link)), c.masked) << Utf8(c.link);
}

TEST(AdoProviderText, LiteralsQuotesAndKeyNamesFollowTheDialect) {
  DateTime date;
  // The afternoon hour and single-digit parts make the formats differ: Jet expects month first, no
  // leading zeros and a 12-hour clock, so 14:05:09 becomes 2:5:9 PM, while the others keep the ISO
  // order and padding.
  date.ParseIso(u"2004-03-07 14:05:09");
  TableInfo table;
  table.strName = u"my table";
  struct Case {
    // The server kind tells apart databases that share the Other dialect; the rows of the
    // remaining dialects leave it 0.
    int32_t dialect, server;
    const char* date;
    // The part before the dot stays bare and the rest is quoted. Only the dialect's own closing
    // mark is doubled: ] in brackets, ` in backticks, " in double quotes.
    const char* quoted;  // of orders.i]d`"x
    // The SQL Server name replaces the blank in the table name with an underscore, the PostgreSQL
    // name keeps it, and the other names ignore the table.
    const char* key;
    const char* isNull;
  } cases[] = {
      {Provider_ADO::Jet40, 0, "#3/7/2004 2:5:9 PM#", "orders.[i]]d`\"x]", "PrimaryKey", "[qty] IS NULL"},
      {Provider_ADO::SqlServer1, 0, "'2004-03-07 14:05:09'", "orders.[i]]d`\"x]", "PK_my_table", "[qty] IS NULL"},
      {Provider_ADO::MySql, 0, "'2004-03-07 14:05:09'", "orders.`i]d``\"x`", "PRIMARY", "`qty` IS NULL"},
      {Provider_ADO::Other, Provider_ADO::ServerPostgreSQL, "'2004-03-07 14:05:09'", "orders.\"i]d`\"\"x\"",
       "my table_pkey", "\"qty\" IS NULL"},
      {Provider_ADO::Other, Provider_ADO::ServerSQLite, "'2004-03-07 14:05:09'", "orders.\"i]d`\"\"x\"",
       "PrimaryKey", "[qty] IS NULL"},
  };
  for (const auto& c : cases) {
    // A new provider for each row keeps one dialect's settings from reaching the next. No
    // connection is opened; SetDialectForText alone selects the rules.
    Ref<Provider_ADO> p(DT_NEW Provider_ADO());
    p->SetDialectForText(c.dialect, c.server);
    String out;
    EXPECT_EQ(Utf8(p->FormatDate(out, date)), c.date) << c.dialect;
    // An invalid date becomes an unquoted NULL in every dialect here. As out still holds the
    // previous literal, this also shows that the formatter replaces its contents instead of
    // appending.
    EXPECT_EQ(Utf8(p->FormatDate(out, DateTime(DateTime::Invalid))), "NULL");
    EXPECT_EQ(Utf8(p->QuoteName(out, u"orders.i]d`\"x")), c.quoted) << c.dialect;
    EXPECT_EQ(Utf8(p->GetPrimaryKeyIndexName(out, table)), c.key) << c.dialect;
    EXPECT_EQ(Utf8(p->FormatIsNull(out, u"qty", VarTypeInt32)), c.isNull) << c.dialect;
    // MySQL's zero date counts as no value, inside parentheses of its own.
    EXPECT_EQ(Utf8(p->FormatIsNull(out, u"due", VarTypeDateTime)),
              c.dialect == Provider_ADO::MySql ? std::string("(`due` IS NULL OR `due` = '0000-00-00 00:00:00')")
                                               : Utf8(p->FormatIsNull(out, u"due", VarTypeInt32)))
        << c.dialect;
    // Jet 4.0 makes 8-bit text columns wide; the servers' drivers choose the text type they report.
    bool textSame = p->IsSameType(VarTypeStringA, VarTypeStringW);
    // Among these rows only SQL Server keeps the two text types distinct.
    EXPECT_EQ(textSame, (c.dialect == Provider_ADO::Other && c.server != 0) || c.dialect == Provider_ADO::MySql ||
                            c.dialect == Provider_ADO::Jet40)
        << c.dialect;
  }
}

// The order of arguments matters: declared type first, the type read back second. Int16 declared
// and Int32 found is a match, but Int32 declared and Int16 found is not. Unsigned types need the
// next wider type to hold their range: a UInt32 can reach 4294967295, beyond Int32's 2147483647,
// so it reads back as Int64.
TEST(AdoProviderText, ADeclaredColumnMatchesWhatTheServerMadeOfIt) {
  const int32_t pg = Provider_ADO::ServerPostgreSQL;
  struct Case {
    int32_t dialect, server, declared, actual;
    bool same;
  } cases[] = {
      // Integers the server widens read back as the wider type.
      {Provider_ADO::Other, pg, VarTypeInt16, VarTypeInt32, true},
      {Provider_ADO::Other, pg, VarTypeUChar, VarTypeInt32, true},
      {Provider_ADO::Other, pg, VarTypeUInt32, VarTypeInt64, true},
      {Provider_ADO::Other, pg, VarTypeUInt64, VarTypeNumeric, true},
      // A declared change of type still counts: a narrower or different column is made again.
      {Provider_ADO::Other, pg, VarTypeInt32, VarTypeInt16, false},
      {Provider_ADO::Other, pg, VarTypeInt64, VarTypeInt32, false},
      {Provider_ADO::Other, pg, VarTypeInt32, VarTypeStringW, false},
      {Provider_ADO::Other, pg, VarTypeDateTime, VarTypeStringW, false},
      // MySQL's (and SQL Server's) dates are made as text; MySQL's driver reports either text type.
      {Provider_ADO::MySql, 0, VarTypeDateTime, VarTypeStringA, true},
      {Provider_ADO::MySql, 0, VarTypeDateTime, VarTypeStringW, true},
      {Provider_ADO::MySql, 0, VarTypeStringA, VarTypeStringW, true},
      {Provider_ADO::MySql, 0, VarTypeDateTime, VarTypeInt32, false},
      {Provider_ADO::SqlServer, 0, VarTypeDateTime, VarTypeStringA, true},
      {Provider_ADO::SqlServer, 0, VarTypeStringA, VarTypeStringW, false},
      {Provider_ADO::SqlServer, 0, VarTypeInt32, VarTypeStringA, false},
  };
  for (const auto& c : cases) {
    Ref<Provider_ADO> p(DT_NEW Provider_ADO());
    p->SetDialectForText(c.dialect, c.server);
    // Both types are printed because many rows share a dialect.
    EXPECT_EQ(p->IsSameType(c.declared, c.actual), c.same)
        << c.dialect << " " << c.declared << " as " << c.actual;
  }
}

// The mapping depends on the dialect as well as the type: Int64 is refused for Jet 4.0 yet
// accepted for SQL Server. No provider object is needed, since ColumnTypeFor takes the dialect as
// an argument.
TEST(AdoProviderText, ColumnTypesForCreationWalkTheTable) {
  struct Case {
    int32_t tag, size, dialect;
    // An adoType of 0 does not by itself mean failure: the VarTypeJSObj row expects 0 with no
    // error, so success has to be read from error.
    int32_t adoType, error;
  } cases[] = {
      // Text of any size is of varying length: a fixed-length column's padding takes typed blanks with it.
      {VarTypeStringA, 50, Provider_ADO::Jet351, 200, 0},  {VarTypeStringA, 300, Provider_ADO::Jet351, 200, 0},
      {VarTypeStringA, 50, Provider_ADO::Jet40, 202, 0},   {VarTypeStringW, 300, Provider_ADO::Jet40, 202, 0},
      {VarTypeStringA, 40, Provider_ADO::Other, 200, 0},   {VarTypeStringW, 40, Provider_ADO::Other, 202, 0},
      {VarTypeStringA, 40, Provider_ADO::MySql, 200, 0},   {VarTypeStringW, 1, Provider_ADO::SqlServer, 202, 0},
      {VarTypeStringW, 10, Provider_ADO::Jet351, 0, 2},    {VarTypeInt64, 0, Provider_ADO::Jet40, 0, 2},
      {VarTypeInt64, 0, Provider_ADO::SqlServer, 20, 0},   {VarTypeUInt64, 0, Provider_ADO::Other, 21, 0},
      {VarTypeNumeric, 2, Provider_ADO::Jet351, 0, 2},     {VarTypeNumeric, 2, Provider_ADO::Other, 131, 0},
      {VarTypeDateTime, 0, Provider_ADO::SqlServer1, 129, 0}, {VarTypeDateTime, 0, Provider_ADO::MySql, 129, 0},
      {VarTypeDateTime, 0, Provider_ADO::Other, 7, 0},     {VarTypeBool, 0, Provider_ADO::Other, 11, 0},
      {VarTypeChar, 0, Provider_ADO::Jet40, 130, 0},       {VarTypeChar, 0, Provider_ADO::Other, 129, 0},
      {VarTypeBlob, 0, Provider_ADO::Other, 128, 0},       {VarTypeNull, 0, Provider_ADO::Other, 0, 1},
      {VarTypeArray, 0, Provider_ADO::SqlServer, 0, 1},    {VarTypeJSObj, 0, Provider_ADO::Other, 0, 0},
  };
  for (const auto& c : cases) {
    ColumnInfo column;
    column.nType = c.tag;
    // The size has two uses: a length for text, and the number of decimals for VarTypeNumeric.
    column.nSize = c.size;
    column.nPrecision = 9;
    Provider_ADO::ColumnType t = Provider_ADO::ColumnTypeFor(c.dialect, column);
    EXPECT_EQ(t.error, c.error) << c.tag << " " << c.dialect;
    // In rows that expect an error, the 0 given as adoType is only a filler and is not compared.
    if (c.error) continue;
    EXPECT_EQ(t.adoType, c.adoType) << c.tag << " " << c.dialect;
    // Scale and precision are checked for the numeric row alone: its size of 2 must arrive as the
    // scale, and the 9 set on every column as the precision.
    if (c.adoType == 131) {
      EXPECT_EQ(t.numericScale, 2);
      EXPECT_EQ(t.precision, 9);
    }
  }
}

}  // namespace
