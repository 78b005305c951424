// The database wizard's rules apart from its form: page flow and buttons,
// what each kind writes on the element, connect options and the suggested
// name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/database/AP_DatabaseWizard.h"

namespace {

using namespace dbwizard;

// Checks the wizard's rules through direct calls, without building a form. Walk follows NextPage
// or BackPage until an empty page name comes back and joins the pages visited into one string, so
// a whole flow is compared at once. The other tests feed tables or single calls to the button,
// settings, option and name functions and compare exact results, with Utf8 turning the wizard's
// strings into text that gtest can print. The tests share no state, so their order does not
// matter.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// The pages Next walks through from pageStart, and Back walks back.
std::string Walk(bool isNew, int kind, bool forward, const char16_t* from) {
  std::string out;
  String page = from;
  // The longest flow expected below has seven pages, so the cap of twelve matters only if the
  // rules loop. The walk then still ends, and the overlong trail fails the comparison.
  for (int i = 0; i < 12 && !page.IsEmpty(); ++i) {
    // Each page is followed by a space, the last one too, which is why the expected strings end in
    // one.
    out += Utf8(page) + " ";
    page = forward ? NextPage(page, isNew, kind) : BackPage(page, isNew, kind);
  }
  return out;
}

TEST(WizardRules, NewAndExistingFlowsEachWay) {
  EXPECT_EQ(Walk(true, KindProprietary, true, u"pageStart"), "pageStart pageType pagePty pageName pageDone ");
  EXPECT_EQ(Walk(true, KindProprietary, false, u"pageDone"), "pageDone pageName pagePty pageType pageStart ");
  EXPECT_EQ(Walk(false, KindMySql, true, u"pageStart"),
            "pageStart pageType pageMySQL pageSchema pageSync pageName pageDone ");
  EXPECT_EQ(Walk(false, KindMySql, false, u"pageDone"),
            "pageDone pageName pageSync pageSchema pageMySQL pageType pageStart ");
  // The page after pageType depends on the kind, so each kind is checked for its own connection
  // page.
  struct { int kind; const char* page; } kinds[] = {{KindProprietary, "pagePty"}, {KindAccess, "pageAccess"},
                                                    {KindSqlServer, "pageSQLServer"}, {KindMySql, "pageMySQL"},
                                                    {KindOther, "pageOther"}};
  for (auto k : kinds) EXPECT_EQ(Utf8(NextPage(u"pageType", false, k.kind)), k.page);
}

TEST(WizardRules, ButtonMatrix) {
  struct Row {
    const char16_t* page;
    bool next, back, finish;
  };
  // Finish is already offered from pageSchema on, before the last page. An unknown page name gets
  // no buttons at all.
  const std::vector<Row> rows = {
      {u"pageStart", true, false, false},   {u"pageType", true, true, false},     {u"pagePty", true, true, false},
      {u"pageAccess", true, true, false},   {u"pageSQLServer", true, true, false}, {u"pageMySQL", true, true, false},
      {u"pageOther", true, true, false},    {u"pageSchema", true, true, true},    {u"pageSync", true, true, true},
      {u"pageName", true, true, true},      {u"pageDone", false, true, true},     {u"pageNowhere", false, false, false},
  };
  for (const Row& r : rows) {
    Buttons b = ButtonsOf(r.page);
    EXPECT_EQ(b.next, r.next) << Utf8(r.page);
    EXPECT_EQ(b.back, r.back) << Utf8(r.page);
    EXPECT_EQ(b.finish, r.finish) << Utf8(r.page);
  }
}

TEST(WizardRules, EachKindWritesItsDriverAttributeAndName) {
  // One filled set of fields serves all the kinds, so a kind that reads another's field shows up
  // in the text. The SQL Server name is "Shop" and the MySQL one "shop": the connection strings
  // must keep that difference, though both suggest "dbShop".
  ConnectionFields f;
  f.ptyPath = u"{appDir}db.kvd";
  f.mdbPath = u"{appDir}Sales.mdb";
  f.accessUser = u"admin";
  f.sqlServer = u"localhost";
  f.sqlName = u"Shop";
  f.sqlIntegrated = true;
  f.myServer = u"127.0.0.1";
  f.myPort = u"3306";
  f.myName = u"shop";
  f.myUser = u"u";
  f.myPassword = u"p";
  f.otherLink = u"Provider=MSDASQL.1;Extended Properties=\"DSN=x\"";
  struct Expect {
    int kind;
    const char* driver;
    const char* attribute;
    const char* value;
    const char* name;
  };
  // The comparison is case-sensitive, so the table also fixes the attribute's spelling, "datalink"
  // or "dataLink", for each kind. KindOther passes its link through unchanged and suggests no
  // name.
  const std::vector<Expect> expected = {
      {KindProprietary, "KVSQL", "Path", "{appDir}db.kvd", "dbDb"},
      {KindAccess, "ADO", "datalink",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='{appDir}Sales.mdb';Jet OLEDB:Engine Type=5;User ID=admin;",
       "dbSales"},
      {KindSqlServer, "ADO", "dataLink",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Shop;Data Source=localhost;"
       "Integrated Security=SSPI;",
       "dbShop"},
      {KindMySql, "ADO", "datalink",
       "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER={MySQL ODBC 3.51 Driver};"
       "SERVER=127.0.0.1;PORT=3306;DATABASE=shop;USER=u;PASSWORD=p;OPTION=3;\"",
       "dbShop"},
      {KindOther, "ADO", "dataLink", "Provider=MSDASQL.1;Extended Properties=\"DSN=x\"", ""},
  };
  for (const Expect& e : expected) {
    // The proprietary name comes from the expanded path.
    ConnectionSettings s = SettingsOf(e.kind, f, u"/home/u/apps/db.kvd");
    EXPECT_EQ(Utf8(s.driver), e.driver);
    EXPECT_EQ(Utf8(s.attribute), e.attribute);
    // The stored proprietary path keeps its {appDir} placeholder, although the name is taken from
    // the expanded path.
    EXPECT_EQ(Utf8(s.value), e.value);
    EXPECT_EQ(Utf8(SuggestedName(s.baseName)), e.name) << e.kind;
  }
}

TEST(WizardRules, ConnectOptionsFollowTheRights) {
  // The first flag alone grants every right, whatever the other three say. Without it, the second
  // adds the create options, the third the delete options and the fourth modifycolumn, after three
  // options that are present in each case.
  EXPECT_EQ(Utf8(ConnectOptionsOf(true, false, false, false)),
            "connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|createcolumn|createindex|"
            "deletetable|deletecolumn|deleteindex|modifycolumn");
  EXPECT_EQ(Utf8(ConnectOptionsOf(false, false, false, false)), "connectreport|ignoresystables|ignoreconflicts");
  EXPECT_EQ(Utf8(ConnectOptionsOf(false, true, false, true)),
            "connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|createcolumn|createindex|"
            "modifycolumn");
  EXPECT_EQ(Utf8(ConnectOptionsOf(false, false, true, false)),
            "connectreport|ignoresystables|ignoreconflicts|deletetable|deletecolumn|deleteindex");
}

TEST(WizardRules, SuggestedNames) {
  // The name is "db" plus the base name with its first letter raised, after a leading {appDir} is
  // dropped: "{appDir}orders" gives "dbOrders". When nothing remains, the result is empty and not
  // a bare "db".
  EXPECT_EQ(Utf8(SuggestedName(u"db")), "dbDb");
  EXPECT_EQ(Utf8(SuggestedName(u"{appDir}orders")), "dbOrders");
  EXPECT_EQ(Utf8(SuggestedName(u"{appDir}")), "");
  EXPECT_EQ(Utf8(SuggestedName(u"")), "");
}

}  // namespace
