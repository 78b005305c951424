// The data-access classes against SQLite's ODBC driver: connections,
// statements, record sets, bound parameters and the catalog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "AdoSupport.h"
#include "Shell.h"
#include "platform/automation/ado/AdoClasses.h"
#include "platform/automation/ado/AdoSupport.h"

using namespace adotest;
using namespace plat;

namespace {

// Gives each test an open ADODB.Connection on a new database file in a folder of its own.
// Statements go through that connection with Exec, while Sqlite3 looks at the same file with the
// command-line tool, so a result can be checked without the classes under test.
class SqliteFile : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvane-ado-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_db = m_dir + "/test.db";
    m_conn = Create(u"ADODB.Connection");
    ASSERT_TRUE(m_conn);
    int32_t hr = 0;
    m_conn.Call(u"Open", {Text(Link())}, &hr);
    ASSERT_EQ(hr, AR_OK) << Utf8(TakeError());
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no connection yet.
    // Closing comes before the folder is removed, so the driver is done with the file by then.
    if (m_conn)
      m_conn.Call(u"Close");
    std::filesystem::remove_all(m_dir);
  }
  // The path is widened one char at a time, which is right for the ASCII paths SetUp makes. The
  // inner quotes keep the semicolon between DRIVER and Database inside the one Extended Properties
  // value.
  std::u16string Link() const {
    std::u16string path(m_db.begin(), m_db.end());
    return u"Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER=SQLite3;Database=" + path +
           u"\"";
  }
  int32_t Exec(const std::u16string& sql, int32_t* affected = nullptr) { return ExecSql(m_conn, sql, affected); }
  // The statement stands between double quotes in a shell command, so it may hold single quotes
  // but no double quote, dollar sign or backtick. Error output is joined in, which lets a test
  // look for the tool's message.
  std::string Sqlite3(const std::string& sql) {
    return testshell::ShellOutput("sqlite3 '" + m_db + "' \"" + sql + "\" 2>&1");
  }

  std::string m_dir, m_db;
  Obj m_conn;
};

// The expected strings spell out the mapping. MSDASQL parts keep the order of the link, with Data
// Source turned into DSN, User ID into UID and Password into PWD. SQLOLEDB parts come out in a
// fixed order: SERVER leads even where Integrated Security stands first in the link. BoolsAsChar=0
// is added for the PostgreSQL driver unless the link sets a value itself.
TEST(AdoLink, DataLinksMapToOdbcConnectionStrings) {
  // Quoting is the delicate part of these rows. An unquoted p;w ends at the semicolon and gives
  // PWD=p, while the quoted 'se;cret' stays whole and is put in braces. In the last row the
  // doubled quote stands for one quote and the closing brace is doubled inside the braces, so
  // a"b}c becomes {a"b}}c}.
  struct Case {
    const char16_t* link;
    const char16_t* odbc;  // null: refused
  } cases[] = {
      {u"Provider=MSDASQL.1;Persist Security Info=False;Data Source=orders", u"DSN=orders;"},
      {u"Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=/tmp/s;Database=x\"",
       u"DRIVER={PostgreSQL Unicode};Server=/tmp/s;Database=x;BoolsAsChar=0;"},
      {u"Provider=MSDASQL;Extended Properties=\"DRIVER=SQLite3;Database=/a b/c.db\";User ID=me;Password=p;w",
       u"DRIVER={SQLite3};Database=/a b/c.db;UID=me;PWD=p;"},
      {u"Provider=MSDASQL;DRIVER={PostgreSQL Unicode};BoolsAsChar=1",
       u"DRIVER={PostgreSQL Unicode};BoolsAsChar=1;"},
      {u"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Orders;User ID=sa;Password='se;cret'",
       u"DRIVER={SQL Server};SERVER=srv;DATABASE=Orders;UID=sa;PWD={se;cret};"},
      {u"provider=sqloledb;Integrated Security=SSPI;Data Source=srv",
       u"DRIVER={SQL Server};SERVER=srv;Trusted_Connection=yes;"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb", nullptr},
      {u"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=x.mdb", nullptr},
      {u"Provider=Other.1;DRIVER=SQLite3;Database=x.db", u"DRIVER={SQLite3};Database=x.db;"},
      {u"DSN=plain;UID=u", u"DSN=plain;UID=u;"},
      {u"Provider=MSDASQL;Password=\"a\"\"b}c\";DSN=d", u"PWD={a\"b}}c};DSN=d;"},
  };
  for (const Case& c : cases) {
    std::u16string odbc, error;
    bool ok = MapDataLinkToOdbc(c.link, &odbc, &error);
    // A refused link must also say why: the error has to name Jet.
    if (!c.odbc) {
      EXPECT_FALSE(ok) << Utf8(c.link);
      EXPECT_NE(error.find(u"Jet"), std::u16string::npos);
      continue;
    }
    EXPECT_TRUE(ok) << Utf8(c.link);
    EXPECT_EQ(Utf8(odbc), Utf8(c.odbc)) << Utf8(c.link);
  }
}

TEST_F(SqliteFile, ConnectionReportsItsDatabaseAndTransactions) {
  Obj props = m_conn.GetObj(u"Properties");
  Obj name = props.GetObj(u"Item", {Text(u"DBMS Name")});
  EXPECT_EQ(AsText(name.Get(u"Value")), u"SQLite");
  Obj ddl = props.GetObj(u"Item", {Text(u"Transaction DDL")});
  EXPECT_NE(ddl.Get(u"Value").I4(), 0);
  int32_t hr = 0;
  // An unknown name has to fail the lookup itself instead of giving an empty property, and the
  // error record must carry ADO's own number, which scripts compare against.
  props.Get(u"Item", {Text(u"No Such Property")}, &hr);
  EXPECT_EQ(hr, AR_EXCEPTION);
  AutoErrorInfo info;
  ASSERT_TRUE(TakeAutoErrorInfo(&info));
  EXPECT_EQ(uint32_t(info.code), 0x800A0CC1u);  // ADO's "item not found"
  // The failed lookup must not have closed the connection.
  EXPECT_EQ(m_conn.Get(u"State").I4(), 1);
}

TEST_F(SqliteFile, ExecuteCountsRowsAndAnUpdateMatchingNothingIsSuccess) {
  // Starts at -1, a value no statement here should report, so a count that was never written would
  // show.
  int32_t n = -1;
  ASSERT_EQ(Exec(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20))"), AR_OK) << Utf8(TakeError());
  ASSERT_EQ(Exec(u"INSERT INTO t (name) VALUES ('a'), ('b'), ('c')", &n), AR_OK);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(Exec(u"UPDATE t SET name = 'x' WHERE id > 1", &n), AR_OK);
  EXPECT_EQ(n, 2);
  // Ids run from 1 to 3, so this matches nothing. ODBC has a separate return code for no data, and
  // the classes must turn that into AR_OK with a count of 0, not into an error.
  ASSERT_EQ(Exec(u"UPDATE t SET name = 'x' WHERE id > 100", &n), AR_OK);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(Exec(u"DELETE FROM t WHERE id = 1", &n), AR_OK);
  EXPECT_EQ(n, 1);
  // Row 1 is gone and rows 2 and 3 were both renamed by the first update, which leaves two x.
  EXPECT_EQ(Sqlite3("SELECT group_concat(name) FROM t"), "x,x\n");
}

TEST_F(SqliteFile, AFailingStatementAnswersAnExceptionWithTheSqlState) {
  EXPECT_EQ(Exec(u"SELECT * FROM missing_table"), AR_EXCEPTION);
  std::u16string error = TakeError();
  // Only the opening bracket is checked, not the state behind it, so the test does not depend on
  // the code the driver picks.
  EXPECT_EQ(error.substr(0, 1), u"[") << Utf8(error);
  EXPECT_NE(error.find(u"missing_table"), std::u16string::npos) << Utf8(error);
}

TEST_F(SqliteFile, RecordsetReadsValuesOfEveryKindWithBaseNames) {
  ASSERT_EQ(Exec(u"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40), qty INTEGER, "
                 u"big BIGINT, price DOUBLE, made TIMESTAMP, flag BIT, data BLOB)"),
            AR_OK);
  Obj cmd = Create(u"ADODB.Command");
  cmd.Put(u"ActiveConnection", Object(m_conn));
  cmd.Put(u"CommandText", Text(u"INSERT INTO items (name, qty, big, price, made, flag, data) VALUES (?,?,?,?,?,?,?)"));
  // Seven elements counted from 0, one for each question mark, in the order of the column list; id
  // is left out for the database to fill in.
  AutoBound bound{7, 0};
  AutoArray* params = AutoArray::Create(AV_VARIANT, 1, &bound);
  AutoValue v;
  int32_t i = 0;
  // The two trailing spaces are there to be kept: both checks further down would fail if the text
  // were trimmed on the way in or out. The accented and Chinese letters test the conversion to
  // UTF-8.
  params->PutElement(&i, Text(u"caf\u00e9 \u4e2d  "));
  v.SetI4(7);
  // The assignment inside the brackets sets the index and yields i itself, whose address
  // PutElement wants.
  params->PutElement(&(i = 1), v);
  // Two to the power 40 does not fit in 32 bits, so a value cut to an int on either way would
  // show.
  v.SetI8(int64_t(1) << 40);
  params->PutElement(&(i = 2), v);
  v.SetR8(2.5);
  params->PutElement(&(i = 3), v);
  v.SetDate(45000.5);  // 15 March 2023, noon
  params->PutElement(&(i = 4), v);
  v.SetBool(true);
  params->PutElement(&(i = 5), v);
  // The length is passed because the third byte is zero, which would end an ordinary C string
  // after two bytes.
  v.SetBlob("\x01\x02\x00\x03", 4);
  params->PutElement(&(i = 6), v);
  AutoValue array;
  array.SetArray(params);
  AutoValue count;
  AutoValue ref;
  // Execute reports the affected rows through its first argument, so count is handed over by
  // reference and read after the call.
  ref.SetByRef(AV_VARIANT, &count);
  cmd.Call(u"Execute", {ref, array});
  EXPECT_EQ(count.I4(), 1);
  // The first bar is the one joined to the name and makes its trailing spaces visible; the second
  // is the tool's column separator. In the name, C3 A9 and E4 B8 AD are the UTF-8 forms of the two
  // non-ASCII letters.
  EXPECT_EQ(Sqlite3("SELECT name || '|', hex(data) FROM items"), "caf\xC3\xA9 \xE4\xB8\xAD  ||01020003\n");

  Obj rs = Create(u"ADODB.Recordset");
  rs.Put(u"ActiveConnection", Object(m_conn));
  rs.Put(u"CursorLocation", Int(2));
  rs.Call(u"Open", {Text(u"SELECT id, name AS label, qty, big, price, made, flag, data FROM items"), AutoValue(),
                    Int(0), Int(1), Int(0)});
  EXPECT_FALSE(rs.Get(u"EOF").BoolRaw());
  Obj fields = rs.GetObj(u"Fields");
  ASSERT_EQ(fields.Get(u"Count").I4(), 8);
  // Looks the field up by position, counted from 0 in the order of the select list.
  auto field = [&](int n) { return fields.GetObj(u"Item", {Int(n)}); };
  EXPECT_EQ(field(0).Get(u"Value").I4(), 1);
  EXPECT_EQ(AsText(field(1).Get(u"Value")), u"caf\u00e9 \u4e2d  ");
  EXPECT_EQ(field(2).Get(u"Value").I4(), 7);
  EXPECT_EQ(field(3).Get(u"Value").I8(), int64_t(1) << 40);
  EXPECT_DOUBLE_EQ(field(4).Get(u"Value").R8(), 2.5);
  AutoValue made = field(5).Get(u"Value");
  EXPECT_EQ(made.Type(), AV_DATE);
  EXPECT_DOUBLE_EQ(made.Date(), 45000.5);
  EXPECT_EQ(field(7).Get(u"Value").Type(), AV_ARRAY | AV_UI1);
  // The alias: SQLite's driver reports it as the base column.
  Obj props = field(1).GetObj(u"Properties");
  EXPECT_EQ(AsText(props.GetObj(u"Item", {Text(u"BASETABLENAME")}).Get(u"Value")), u"items");
  EXPECT_EQ(AsText(props.GetObj(u"Item", {Text(u"BASECOLUMNNAME")}).Get(u"Value")), u"label");
  EXPECT_EQ(field(1).Get(u"Type").I4(), 200);

  // The table has one row, so this step goes past the end. A field read there must answer an
  // exception, not the value of the row just left.
  rs.Call(u"MoveNext");
  EXPECT_TRUE(rs.Get(u"EOF").BoolRaw());
  int32_t hr = 0;
  field(0).Get(u"Value", {}, &hr);
  EXPECT_EQ(hr, AR_EXCEPTION);
  TakeError();
  rs.Call(u"Close");
}

TEST_F(SqliteFile, LongTextIsReadWholeInChunks) {
  ASSERT_EQ(Exec(u"CREATE TABLE big (t TEXT)"), AR_OK);
  std::u16string text;
  // Even positions get a letter (a, c, e and so on, since i % 26 is even there) and odd ones a
  // Chinese character. In UTF-8 these take one and three bytes, 60000 in all, so a chunk may end
  // in the middle of a character. A chunk lost, doubled or split badly changes the text compared
  // at the end.
  for (int i = 0; i < 30000; ++i)
    text += char16_t(i % 2 ? u'\u4e2d' : u'a' + i % 26);
  Obj cmd = Create(u"ADODB.Command");
  cmd.Put(u"ActiveConnection", Object(m_conn));
  cmd.Put(u"CommandText", Text(u"INSERT INTO big VALUES (?)"));
  // A single value stands in for the parameter array when there is one placeholder; the empty
  // first argument asks for no row count.
  cmd.Call(u"Execute", {AutoValue(), Text(text)});
  Obj rs = m_conn.CallObj(u"Execute", {Text(u"SELECT t FROM big")});
  EXPECT_EQ(AsText(rs.GetObj(u"Fields").GetObj(u"Item", {Int(0)}).Get(u"Value")), text);
}

TEST_F(SqliteFile, CatalogCreatesReadsRenamesAndDropsTables) {
  Obj cat = Create(u"ADOX.Catalog");
  cat.Put(u"ActiveConnection", Object(m_conn));
  Obj table = Create(u"ADOX.Table");
  table.Put(u"Name", Text(u"orders"));
  table.Put(u"ParentCatalog", Object(cat));
  Obj cols = table.GetObj(u"Columns");
  // The size is 0 for the columns whose type has no length to give. The loop sets type and size on
  // the column and passes them to Append as well, with the same values both times.
  struct ColumnSpec {
    const char16_t* name;
    int32_t type, size;
    bool autoIncrement;
  } specs[] = {{u"id", 3, 0, true}, {u"code", 130, 10, false}, {u"note", 202, 300, false}, {u"amount", 5, 0, false}};
  for (const auto& s : specs) {
    Obj col = Create(u"ADOX.Column");
    col.Put(u"Name", Text(s.name));
    col.Put(u"Type", Int(s.type));
    col.Put(u"DefinedSize", Int(s.size));
    AutoValue yes;
    yes.SetBool(s.autoIncrement);
    col.GetObj(u"Properties").GetObj(u"Item", {Text(u"Autoincrement")}).Put(u"Value", yes);
    cols.Call(u"Append", {Object(col), Int(s.type), Int(s.size)});
  }
  // The table is put together as an object first and joins the catalog's tables with its four
  // columns in place.
  cat.GetObj(u"Tables").Call(u"Append", {Object(table)});

  // Indexes go to the table as the catalog finds it.
  auto addIndex = [&](const char16_t* name, bool primary, const char16_t* column, bool ascending) {
    // Builds an index over one column and hands back the answer of the append, so each caller
    // checks its own result. The column here carries just a name and a sort order, 1 for ascending
    // and 2 for descending; its type and size are passed as 0 because the table already defines
    // them.
    Obj idx = Create(u"ADOX.Index");
    idx.Put(u"Name", Text(name));
    AutoValue pk;
    pk.SetBool(primary);
    idx.Put(u"PrimaryKey", pk);
    Obj ic = Create(u"ADOX.Column");
    ic.Put(u"Name", Text(column));
    ic.Put(u"SortOrder", Int(ascending ? 1 : 2));
    idx.GetObj(u"Columns").Call(u"Append", {Object(ic), Int(0), Int(0)});
    Obj found = cat.GetObj(u"Tables").GetObj(u"Item", {Text(u"orders")});
    int32_t hr = 0;
    found.GetObj(u"Indexes").Call(u"Append", {Object(idx)}, &hr);
    return hr;
  };
  // In SQLite a column that numbers itself is the table's INTEGER PRIMARY KEY, so a key on id has
  // to be accepted even where the table already has it.
  EXPECT_EQ(addIndex(u"PrimaryKey", true, u"id", true), AR_OK);
  EXPECT_EQ(addIndex(u"by_code", false, u"code", false), AR_OK);
  // The statement leaves out id, so the insert relies on the database to number the row.
  ASSERT_EQ(Exec(u"INSERT INTO orders (code, note, amount) VALUES ('A', 'n', 1.5)"), AR_OK);

  // Fetched anew from the catalog, so the checks below see what the catalog reports and not the
  // object the table was built from.
  Obj read = cat.GetObj(u"Tables").GetObj(u"Item", {Text(u"orders")});
  EXPECT_EQ(AsText(read.Get(u"Type")), u"TABLE");
  Obj readCols = read.GetObj(u"Columns");
  ASSERT_EQ(readCols.Get(u"Count").I4(), 4);
  Obj id = readCols.GetObj(u"Item", {Text(u"id")});
  EXPECT_EQ(id.Get(u"Type").I4(), 3);
  auto isAuto = [](const Obj& c) {
    return c.GetObj(u"Properties").GetObj(u"Item", {Text(u"Autoincrement")}).Get(u"Value").BoolRaw() != 0;
  };
  EXPECT_TRUE(isAuto(id));
  EXPECT_FALSE(isAuto(readCols.GetObj(u"Item", {Text(u"code")})));
  Obj note = readCols.GetObj(u"Item", {Text(u"note")});
  EXPECT_EQ(note.Get(u"DefinedSize").I4(), 300);
  Obj indexes = read.GetObj(u"Indexes");
  bool sawKey = false, sawCode = false;
  // The indexes are recognised by what they say of themselves, not by position, so their order
  // does not matter. The two flags catch an index that is absent, which the checks inside the loop
  // would pass over in silence.
  for (int i = 0; i < indexes.Get(u"Count").I4(); ++i) {
    Obj idx = indexes.GetObj(u"Item", {Int(i)});
    Obj ic = idx.GetObj(u"Columns").GetObj(u"Item", {Int(0)});
    if (idx.Get(u"PrimaryKey").BoolRaw()) {
      sawKey = true;
      EXPECT_EQ(AsText(ic.Get(u"Name")), u"id");
    } else if (AsText(idx.Get(u"Name")) == u"by_code") {
      sawCode = true;
      // The descending order asked for in addIndex must survive the trip through the database.
      EXPECT_EQ(ic.Get(u"SortOrder").I4(), 2);
    }
  }
  EXPECT_TRUE(sawKey);
  EXPECT_TRUE(sawCode);

  // Writing the name of a table read from the catalog renames it in the database at once. The
  // pattern in the query matches the old name too, so a copy left behind would add a second line
  // to the output.
  read.Put(u"Name", Text(u"orders_old"));
  EXPECT_EQ(Sqlite3("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'orders%'"), "orders_old\n");
  cat.GetObj(u"Tables").Call(u"Delete", {Text(u"orders_old")});
  // There is no filter on the type here, so any object whose name begins with orders would be
  // counted.
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM sqlite_master WHERE name LIKE 'orders%'"), "0\n");
  int32_t hr = 0;
  // A Jet database cannot be created here, and the call must say so instead of answering AR_OK.
  cat.Call(u"Create", {Text(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb")}, &hr);
  EXPECT_NE(hr, AR_OK);
  TakeError();
}

// SQLite's ALTER TABLE cannot add a primary key, so the table has to be made again and its
// contents carried over. The checks cover what could get lost on the way: the two rows, the index
// on label and the new key itself.
TEST_F(SqliteFile, APrimaryKeyOnAnExistingSqliteTableRebuildsItWithRowsAndIndexes) {
  ASSERT_EQ(Exec(u"CREATE TABLE codes (code VARCHAR(10), label VARCHAR(20))"), AR_OK);
  ASSERT_EQ(Exec(u"CREATE INDEX by_label ON codes (label)"), AR_OK);
  ASSERT_EQ(Exec(u"INSERT INTO codes VALUES ('a', 'x'), ('b', 'y')"), AR_OK);
  Obj cat = Create(u"ADOX.Catalog");
  cat.Put(u"ActiveConnection", Object(m_conn));
  Obj idx = Create(u"ADOX.Index");
  idx.Put(u"Name", Text(u"PrimaryKey"));
  AutoValue yes;
  yes.SetBool(true);
  idx.Put(u"PrimaryKey", yes);
  // The column is given by its name alone, where the catalog test passes an ADOX.Column object;
  // the index takes both.
  idx.GetObj(u"Columns").Call(u"Append", {Text(u"code")});
  cat.GetObj(u"Tables").GetObj(u"Item", {Text(u"codes")}).GetObj(u"Indexes").Call(u"Append", {Object(idx)});
  EXPECT_EQ(Sqlite3("SELECT group_concat(code) FROM codes"), "a,b\n");
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM sqlite_master WHERE name = 'by_label'"), "1\n");
  // A second 'a' must be turned down. The tool's message arrives in the returned text because its
  // error output is joined in.
  EXPECT_NE(Sqlite3("INSERT INTO codes VALUES ('a', 'z')").find("UNIQUE"), std::string::npos);
}

// The links fail for different reasons: a driver that is not installed, a provider the mapping
// refuses, and a server folder that does not exist. Each must end the same way, with an exception,
// a text to show and State 0.
TEST(AdoConnection, BadLinksFailClearlyAndLeaveTheConnectionClosed) {
  const char16_t* links[] = {
      u"Provider=MSDASQL;Extended Properties=\"DRIVER=No Such Driver;Database=x\"",
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/x.mdb",
      u"Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=/nonexistent;Database=x\"",
  };
  for (const char16_t* link : links) {
    Obj conn = Create(u"ADODB.Connection");
    int32_t hr = 0;
    conn.Call(u"Open", {Text(link)}, &hr);
    EXPECT_EQ(hr, AR_EXCEPTION) << Utf8(link);
    std::u16string error = TakeError();
    EXPECT_FALSE(error.empty()) << Utf8(link);
    EXPECT_EQ(conn.Get(u"State").I4(), 0);
  }
}

}  // namespace

// Every method of every class, read or written as a property, answers "no
// such member" (what tells a script bridge to call it instead) and does not
// run: the connection stays open, the record set stays on its row, the
// tables stay as they are.
TEST_F(SqliteFile, MethodsRunOnlyWhenCalled) {
  ASSERT_EQ(Exec(u"create table t(a integer primary key, b text)"), AR_OK);
  ASSERT_EQ(Exec(u"insert into t values (1, 'one'), (2, 'two')"), AR_OK);
  // The ordering fixes the first row as 'one' and the second as 'two', which the checks at the end
  // use to tell whether the record set has moved.
  Obj rs = m_conn.CallObj(u"Execute", {Text(u"select a, b from t order by a")});
  Obj fields = rs.GetObj(u"Fields");
  Obj props = m_conn.GetObj(u"Properties");
  Obj cat = Create(u"ADOX.Catalog");
  cat.Put(u"ActiveConnection", Object(m_conn));
  Obj tables = cat.GetObj(u"Tables");
  Obj table = tables.GetObj(u"Item", {Text(u"t")});
  Obj columns = table.GetObj(u"Columns");
  // Holds at least one live object for each class in the method table. A class added to that table
  // needs an object here too, or the comparison of the two sets below fails.
  const Obj reached[] = {m_conn,
                         rs,
                         Create(u"ADODB.Command"),
                         fields,
                         fields.GetObj(u"Item", {Int(0)}),
                         props,
                         props.GetObj(u"Item", {Int(0)}),
                         Create(u"DataLinks"),
                         cat,
                         tables,
                         table,
                         columns,
                         columns.GetObj(u"Item", {Int(0)}),
                         table.GetObj(u"Indexes"),
                         Create(u"ADOX.Index")};
  // Taken before the loop, for comparison once the methods have been named.
  const int32_t tableCount = tables.Get(u"Count").I4();

  // The sets are checked in both directions: an object whose class has no entry in the table stops
  // the test, and an entry whose class no object reached fails it at the end.
  std::set<std::u16string> listed, seen;
  for (const ado::AdoClassMethods& entry : ado::AdoMethodTable())
    listed.insert(entry.className);
  for (const Obj& o : reached) {
    ASSERT_TRUE(o);
    const std::u16string cls = o.get()->ClassName();
    seen.insert(cls);
    ASSERT_TRUE(listed.count(cls)) << Utf8(cls) << " is missing from the method table";
    for (const ado::AdoClassMethods& entry : ado::AdoMethodTable()) {
      if (cls != entry.className)
        continue;
      for (const char16_t* method : entry.methods) {
        int32_t hr = AR_OK;
        AutoValue got = o.Get(method, {}, &hr);
        EXPECT_EQ(hr, AR_MEMBERNOTFOUND) << Utf8(cls) << "." << Utf8(method);
        EXPECT_EQ(got.Type(), AV_EMPTY) << Utf8(cls) << "." << Utf8(method);
        // Reset so that the answer of the read cannot pass for that of the write.
        hr = AR_OK;
        o.Put(method, Text(u"select 1"), &hr);
        EXPECT_EQ(hr, AR_MEMBERNOTFOUND) << Utf8(cls) << "." << Utf8(method) << " written";
      }
    }
  }
  EXPECT_EQ(seen, listed) << "a class of the method table was not reached";

  EXPECT_EQ(m_conn.Get(u"State").I4(), 1);
  EXPECT_EQ(rs.Get(u"State").I4(), 1);
  EXPECT_EQ(AsText(fields.GetObj(u"Item", {Int(1)}).Get(u"Value")), u"one");
  EXPECT_EQ(tables.Get(u"Count").I4(), tableCount);
  EXPECT_EQ(Sqlite3("select count(*) from t"), "2\n");
  // Called, they run.
  rs.Call(u"MoveNext");
  // The fields object was fetched before the move, yet gives the new row's value: it follows the
  // record set instead of keeping a copy of one row.
  EXPECT_EQ(AsText(fields.GetObj(u"Item", {Int(1)}).Get(u"Value")), u"two");
  rs.Call(u"Close");
  EXPECT_EQ(rs.Get(u"State").I4(), 0);
}
