// The wizard's data links: the texts it writes for ordinary values, and
// values holding separators, quotes and braces read back by the data-link
// mapping to the same keys and values; passwords gone once masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MyServer.h"
#include "OdbcPairs.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_SchemaObjects.h"
#include "db/DT_DB_ADO_Provider.h"
#include "platform/automation/ado/AdoClasses.h"
#include "studio/database/AP_DataLinkText.h"

namespace {

// Builds Access, SQL Server and MySQL links and checks them as literal text, through the ODBC
// mapping, after masking and against a running server. For the mapping, a link becomes an ODBC
// string, is parsed into pairs and is looked up by key, so a value has to survive the quoting of
// each layer it passes. One list of awkward values serves both the read-back and the masking
// tests.
std::string Utf8(const String& s) { return std::string(s.ToUtf8().GetChars()); }
// Copies by length, so the result does not depend on a terminator.
std::u16string Units(const String& s) { return std::u16string(s.GetWChars(), size_t(s.Length())); }

// Uses EXPECT because the fatal ASSERT forms of gtest only work in functions returning void. After
// a failure the pairs gathered so far are still returned, and the caller's lookups then report
// too.
odbcpairs::Pairs Mapped(const String& link) {
  std::u16string odbc, error;
  EXPECT_TRUE(plat::MapDataLinkToOdbc(Units(link), &odbc, &error)) << Utf8(link);
  odbcpairs::Pairs pairs;
  EXPECT_TRUE(odbcpairs::Parse(odbc, &pairs)) << Utf8(String(odbc.c_str()));
  return pairs;
}

// Keeps a missing key apart from a key with an empty value: the first reads as "<absent>", the
// second as "".
std::string Value(const odbcpairs::Pairs& pairs, const char16_t* key) {
  const std::u16string* v = odbcpairs::Find(pairs, key);
  return v ? Utf8(String(v->c_str())) : "<absent>";
}

TEST(DataLinkText, OrdinaryValuesGiveTheWizardsTexts) {
  struct Case {
    String link;
    const char* text;
  };
  // Empty credentials are left out of an Access link instead of being written as empty pairs: with
  // a password alone there is no User ID. With integrated security the SQL Server link drops both
  // credentials even when they are given.
  const std::vector<Case> cases = {
      {BuildAccessLink(u"{appDir}db.mdb", u"", u""),
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='{appDir}db.mdb';Jet OLEDB:Engine Type=5"},
      {BuildAccessLink(u"/d/a.mdb", u"admin", u"pw"),
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='/d/a.mdb';Jet OLEDB:Engine Type=5;User ID=admin;Password=pw;"},
      {BuildAccessLink(u"/d/a.mdb", u"", u"pw"),
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='/d/a.mdb';Jet OLEDB:Engine Type=5;Password=pw;"},
      {BuildSqlServerLink(u"localhost", u"Shop", true, u"ignored", u"ignored"),
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Shop;Data Source=localhost;"
       "Integrated Security=SSPI;"},
      {BuildSqlServerLink(u"srv", u"Shop", false, u"sa", u"pw"),
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Shop;Data Source=srv;User ID=sa;Password=pw"},
      {BuildMySqlLink(u"localhost", u"3306", u"shop", u"root", u"pw"),
       "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER={MySQL ODBC 3.51 Driver};"
       "SERVER=localhost;PORT=3306;DATABASE=shop;USER=root;PASSWORD=pw;OPTION=3;\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.link), c.text);
}

// Values that would end a pair early, open a quote or add a key when
// spliced as they stand.
const std::vector<String> kAwkward = {u"a;b",         u"it's",  u"say \"hi\"", u"{x}}", u" padded ",
                                      u";PWD=stolen", u"'",     u"\"",         u"}",    u"Müller 中文"};

TEST(DataLinkText, AwkwardValuesReadBackAsTyped) {
  for (const String& v : kAwkward) {
    SCOPED_TRACE(Utf8(v));
    // The MySQL link nests a whole ODBC string inside the quoted Extended Properties, so a value
    // such as say "hi" must pass the inner pair quoting and the outer double quotes. The port
    // stays an ordinary number.
    odbcpairs::Pairs my = Mapped(BuildMySqlLink(v, u"3306", v, v, v));
    EXPECT_EQ(Value(my, u"DRIVER"), "MySQL ODBC 3.51 Driver");
    for (const char16_t* key : {u"SERVER", u"DATABASE", u"USER", u"PASSWORD"}) EXPECT_EQ(Value(my, key), Utf8(v));
    // This link writes its password under PASSWORD, so a PWD key could only come from a value such
    // as ";PWD=stolen" breaking out of its pair.
    EXPECT_EQ(Value(my, u"PWD"), "<absent>");

    odbcpairs::Pairs sql = Mapped(BuildSqlServerLink(v, v, false, v, v));
    // The mapping renames the keys: Data Source is read back as SERVER, Initial Catalog as
    // DATABASE, User ID as UID and Password as PWD.
    for (const char16_t* key : {u"SERVER", u"DATABASE", u"UID", u"PWD"}) EXPECT_EQ(Value(sql, key), Utf8(v));

    // Access links are refused by the mapping; under another provider name
    // the same pairs pass as they are.
    String access = BuildAccessLink(v, v, v);
    std::u16string odbc, error;
    EXPECT_FALSE(plat::MapDataLinkToOdbc(Units(access), &odbc, &error));
    EXPECT_NE(Utf8(String(error.c_str())).find("Jet"), std::string::npos);
    // No awkward value contains the provider's name, so replacing every occurrence changes the
    // provider alone.
    access.ReplaceAll(u"Microsoft.Jet.OLEDB.4.0", u"Other");
    odbcpairs::Pairs other = Mapped(access);
    for (const char16_t* key : {u"Data Source", u"User ID", u"Password"}) EXPECT_EQ(Value(other, key), Utf8(v));
    EXPECT_EQ(Value(other, u"Jet OLEDB:Engine Type"), "5");
  }
}

TEST(DataLinkText, IntegratedSecurityMapsToATrustedConnection) {
  odbcpairs::Pairs pairs = Mapped(BuildSqlServerLink(u"srv", u"Shop", true, u"", u""));
  EXPECT_EQ(Value(pairs, u"Trusted_Connection"), "yes");
  // Absent is stricter than empty: a UID pair with no value would fail here.
  EXPECT_EQ(Value(pairs, u"UID"), "<absent>");
  EXPECT_EQ(Value(pairs, u"PWD"), "<absent>");
}

TEST(DataLinkText, MaskedLinksHoldNoPassword) {
  for (const String& v : kAwkward) {
    SCOPED_TRACE(Utf8(v));
    // Zq7 occurs nowhere else in these links, so finding it after masking means that the start of
    // the password survived.
    String secret = u"Zq7" + v;
    for (const String& link : {BuildAccessLink(u"/a.mdb", u"u", secret),
                               BuildSqlServerLink(u"s", u"d", false, u"u", secret),
                               BuildMySqlLink(u"s", u"1", u"d", u"u", secret)}) {
      String masked = Provider_ADO::MaskLink(link);
      EXPECT_FALSE(masked.Find(u"Zq7")) << Utf8(masked);
      // The case is ignored because the MySQL link spells the key PASSWORD and the other two spell
      // it Password.
      EXPECT_TRUE(masked.FindNoCase(u"Password=****")) << Utf8(masked);
    }
  }
}

}  // namespace

namespace {

// The MySQL kind reaches MariaDB over TCP under the driver name the link
// gives, with a password that needs quoting.
TEST(DataLinkText, MySqlLinkOpensMariaDbOverTcp) {
  MyServer server(true);
  std::string why;
  // Where the server cannot be started the test is skipped with the reason, not failed.
  if (!server.Start(&why)) GTEST_SKIP() << why;
  ASSERT_EQ(server.Sql("", "CREATE DATABASE shop; CREATE TABLE shop.orders (id INT PRIMARY KEY, customer VARCHAR(40));"),
            "");
  // MySQL clients commonly take the name localhost to mean the Unix socket; the numeric address
  // makes them use TCP and the given port.
  String link = BuildMySqlLink(u"127.0.0.1", String().Format(u"%d", server.Port()), u"shop",
                               String(MyServer::NetUser()), String(MyServer::NetPassword()));
  // The status is shared state, not part of a connection, so an older error would otherwise be
  // blamed on this Open.
  Status::ClearError();
  Ref<Connection> connection(DT_NEW Connection());
  ASSERT_TRUE(connection->SetDriver(u"ADO"));
  ASSERT_TRUE(connection->SetDataLink(link));
  ASSERT_TRUE(connection->SetConnectOptions(ParseConnectOptions(u"ignoresystables|ignoreconflicts")));
  connection->Open(nullptr);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Ref<Tables> tables = connection->GetTables();
  ASSERT_TRUE(tables);
  bool found = false;
  for (int32_t i = 0; i < tables->GetCount(); ++i) found |= tables->GetItem(i)->GetName().EqualsNoCase(u"orders");
  EXPECT_TRUE(found);

  // The wizard's list of the server's databases, from a connection made
  // over the same link and never opened.
  Status::ClearError();
  Ref<Connection> lister(DT_NEW Connection());
  ASSERT_TRUE(lister->SetDriver(u"ADO"));
  ASSERT_TRUE(lister->SetDataLink(link));
  std::vector<String> names;
  lister->ListDatabases(names);
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  bool listed = false;
  // A server lists its own databases as well, so the test looks for one name and not for an exact
  // list.
  for (const String& n : names) listed |= n == u"shop";
  EXPECT_TRUE(listed);

  // A wrong password is refused, and the error holds no password.
  Status::ClearError();
  Ref<Connection> refused(DT_NEW Connection());
  ASSERT_TRUE(refused->SetDriver(u"ADO"));
  // Address, port, database and user are those of the connection that worked, which leaves the
  // password as the only cause of the refusal.
  ASSERT_TRUE(refused->SetDataLink(BuildMySqlLink(u"127.0.0.1", String().Format(u"%d", server.Port()), u"shop",
                                                  String(MyServer::NetUser()), u"Zq7wrong")));
  refused->Open(nullptr);
  EXPECT_FALSE(Status::IsOK());
  EXPECT_FALSE(Status::GetErrorText().Find(u"Zq7wrong")) << Utf8(Status::GetErrorText());
  // The expected error is cleared so that a later test does not start with it.
  Status::ClearError();
}

}  // namespace
