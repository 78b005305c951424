// db-Database connections with the "ADO" driver against SQLite's ODBC driver
// and throw-away PostgreSQL and MariaDB servers: declared schemas, reading,
// commits with identities and optimistic checks, second writers, rollbacks,
// zero dates, bad links and wrong passwords.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Backends.h"
#include "core/DT_Status.h"
#include "db/DT_DB_ADO_Provider.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "system/DT_Event.h"
#include "values/DT_Buffer.h"
#include "values/DT_DateTime.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// The tests lean on this layout: id comes first, so column 0 of a SELECT * is the identity, and
// the index follows the columns, so a test can slip another column in before it.
const char* kOrders =
    "<db-Table Name=\"orders\">"
    "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
    "<db-Column Name=\"customer\" type=\"StringW\" Characters=\"40\"/>"
    "<db-Column Name=\"qty\" type=\"Int32\"/>"
    "<db-Column Name=\"made\" type=\"DateTime\"/>"
    "<db-Index Name=\"byCustomer\"><db-IndexColumn Name=\"customer\"/></db-Index>"
    "</db-Table>";

// The parameter names the server to run against. A test usually calls Connect to open the
// database, Load to read rows into the recordset, Set to change fields of the iterator's current
// row, and then commits the recordset; backend->Tool looks at the server without going through the
// connection under test.
class AdoDatabase : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // TearDown does not stop the events, so a later test in the same process finds them running
    // and must not start them again.
    if (!EventsRunning()) {
      InitEvents();
      SetMainThreadId();
    }
    Status::ClearError();
    Repository::Init();
    std::string why;
    backend = MakeBackend(GetParam(), &why);
    // When this fails the test body is skipped but TearDown still runs, with no connection yet;
    // hence the null check there.
    ASSERT_TRUE(backend) << why;
  }
  void TearDown() override {
    // Released from the user down to what it uses: iterator, recordset, connection, document,
    // repository. The backend goes last, so the server is still there while the connection closes.
    it.Release();
    recordset.Release();
    if (connection) connection->Close();
    connection.Release();
    root.Release();
    Repository::Term();
    Status::ClearError();
    backend.reset();
  }
  // Loads the document with the database's declarations and opens it.
  void Connect(const std::string& tables, const std::string& options = "All|IgnoreSysTables|Report") {
    // Drops what an earlier call left, in TearDown's order, so a test can connect again to the
    // same backend and see what the first connection stored there.
    it.Release();
    recordset.Release();
    if (connection) connection->Close();
    connection.Release();
    root.Release();
    // Each call gets a GUID of its own for up to ten calls. The remainder keeps the counter to one
    // digit, so the GUID's length does not change: the tenth call ends in 0, not in 10.
    std::string xml = "<app-Application Name=\"A\" GUID=\"A0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C" + std::to_string(++m_docs % 10) +
                      "\"><db-Database Name=\"shopDb\" driver=\"ADO\" DataLink=\"" + XmlAttr(backend->Link()) +
                      "\" ConnectOptions=\"" + options + "\">" + tables + "</db-Database></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    root = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
    ASSERT_TRUE(root) << Utf8(Status::GetErrorText());
    // The db-Database element is the only child of the application, so the first child is the node
    // that describes the connection.
    Ref<NodeId> node = root->GetFirstChild();
    connection = DT_NEW Connection();
    connection->Initialize(node->GetAttributes().Get(), node.Get());
    // Cleared just before Open, so the status a test reads after Connect comes from opening.
    // Connect does not check it itself, because what counts as success is left to each test.
    Status::ClearError();
    connection->Open(root.Get());
  }
  void Load(const char16_t* sql = u"SELECT * FROM orders ORDER BY id") {
    recordset = connection->OpenRecordset(sql);
    ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
    // The iterator also shows a row for new records, which is why the stored rows are read from
    // index 1 in the tests below.
    it = recordset->OpenIterator(-1, RecordsetShowNew);
  }
  // Changes the field in the recordset; the tests send it to the server with Commit. A failed
  // ASSERT in here ends only this helper, not the test that called it.
  void Set(const char16_t* column, const Var& value) {
    Ref<Field> field = it->FindField(column, true);
    ASSERT_TRUE(field) << Utf8(column);
    field->SetValue(value);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }

  std::unique_ptr<Backend> backend;
  Ref<NodeId> root;
  Ref<Connection> connection;
  Ref<Recordset> recordset;
  Ref<RecordsetIterator> it;
  int m_docs = 0;
};

// Declared schemas run the same on every server, MariaDB's included.
class AdoDeclaredSchema : public AdoDatabase {};

TEST_P(AdoDeclaredSchema, ADeclaredSchemaIsCreatedAndASecondOpenFindsNoDifferences) {
  Connect(kOrders);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText()) << Utf8(connection->GetConnectReport());
  // Looks for the report's own words, so a change of wording in the connection's messages has to
  // be made here too.
  EXPECT_NE(Utf8(connection->GetConnectReport()).find("Successfully created table 'orders'."), std::string::npos)
      << Utf8(connection->GetConnectReport());
  EXPECT_TRUE(connection->GetChangesMade());
  // The same declaration again, now against the table the first open made. If a type or index were
  // read back differently from how it was declared, this open would count it as a change.
  Connect(kOrders);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_FALSE(connection->GetChangesMade()) << Utf8(connection->GetConnectReport());
  // The flags are taken from the actual schema of the second connection, which had nothing to
  // create.
  const SchemaInfo& actual = connection->GetActualSchema();
  const TableInfo* orders = actual.arrTables->Find(u"orders");
  ASSERT_TRUE(orders);
  EXPECT_TRUE(orders->arrColumns->Find(u"id")->fAutoIncrement);
  EXPECT_TRUE(orders->arrColumns->Find(u"id")->fPrimaryKey);
  EXPECT_TRUE(orders->arrIndexes->Find(u"byCustomer"));
}

TEST_P(AdoDeclaredSchema, AnAddedColumnRebuildsWithRowsAndKeysKept) {
  Connect(kOrders);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  connection->Execute(u"INSERT INTO orders (customer, qty) VALUES ('a', 1)");
  connection->Execute(u"INSERT INTO orders (customer, qty) VALUES ('b', 2)");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The new column goes in before the index element, so it follows "made" as the last column and
  // the declaration is otherwise the same as before.
  std::string wider = kOrders;
  wider.insert(wider.find("<db-Index"), "<db-Column Name=\"note\" type=\"StringW\" Characters=\"20\"/>");
  Connect(wider);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText()) << Utf8(connection->GetConnectReport());
  EXPECT_NE(Utf8(connection->GetConnectReport()).find("re-created"), std::string::npos);
  // Inserted after the rebuild without an id: getting 3 shows that the new table's counter goes on
  // after the copied keys 1 and 2.
  connection->Execute(u"INSERT INTO orders (customer, qty, note) VALUES ('c', 3, 'n')");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The tool's view proves the rows were carried over. The rtrim makes the expected text the same
  // whether or not a server pads the customer column.
  EXPECT_EQ(backend->Tool("SELECT id, rtrim(customer) FROM orders ORDER BY id;"), "1|a\n2|b\n3|c\n");
  // The rebuilt table must match its declaration, or each later open would rebuild it again.
  Connect(wider);
  EXPECT_FALSE(connection->GetChangesMade()) << Utf8(connection->GetConnectReport());
}

// What commits write runs the same on every server, MariaDB's included.
class AdoWriting : public AdoDatabase {};

TEST_P(AdoWriting, CommitWritesIdentitiesBackAndGuardsUpdates) {
  Connect(kOrders);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Load();
  it->MoveNew();
  // One character that takes two bytes in UTF-8 and one that takes three; the bytes expected from
  // the tool below would show a wrong conversion or a "?" put in their place.
  Set(u"customer", Var::VarFromString(u"caf\u00e9 \u4e2d"));
  Set(u"qty", Var::VarFromInt32(3));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(recordset->GetValue(1, 0).GetInt32(), 1);  // the identity written back
  EXPECT_EQ(backend->Tool("SELECT id, rtrim(customer), qty FROM orders;"), "1|caf\xC3\xA9 \xE4\xB8\xAD|3\n");

  // Sets up the conflict: the recordset has read qty 3 and changes it to 4, while the tool sets
  // the stored value to 8 behind its back. The update is guarded by the value read, so the first
  // commit must report the conflict and leave 8 in place.
  it->MoveFirst();
  Set(u"qty", Var::VarFromInt32(4));
  backend->Tool("UPDATE orders SET qty = 8 WHERE id = 1;");
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_ASYNC_UPDATE") << Utf8(Status::GetErrorText());
  Status::ClearError();
  EXPECT_EQ(backend->Tool("SELECT qty FROM orders;"), "8\n");
  recordset->Commit();  // the second commit overwrites
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(backend->Tool("SELECT qty FROM orders;"), "4\n");

  it->MoveFirst();
  // Deleted without loading again, straight after the overwriting commit; the count of 0 shows
  // that the delete still found its row.
  it->DeleteCurrent();
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(backend->Tool("SELECT count(*) FROM orders;"), "0\n");
}

// One column for each kind of value that is easily damaged on its way to the server. The test
// fills them by different routes: the integers and the decimal through recordsets, the bytes
// through a statement parameter.
const char* kWidths =
    "<db-Table Name=\"widths\">"
    "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
    "<db-Column Name=\"i64\" type=\"Int64\"/>"
    "<db-Column Name=\"u64\" type=\"UInt64\"/>"
    "<db-Column Name=\"bin\" type=\"Blob\"/>"
    "<db-Column Name=\"num\" type=\"Numeric\" Scale=\"2\" Precision=\"10\"/>"
    "</db-Table>";

// 64-bit integers, unsigned ones beyond the signed range, bytes and exact
// decimals reach the server as themselves; a value that has no form to bind
// fails the statement, and nothing of it is stored.
TEST_P(AdoWriting, WideValuesAreBoundAsThemselvesAndAnUnbindableOneIsAnError) {
  // Kept as a string because what the tool prints, and which values can be stored, differ between
  // the three servers.
  std::string server = GetParam();
  Connect(kWidths);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText()) << Utf8(connection->GetConnectReport());
  Load(u"SELECT id, i64, u64 FROM widths ORDER BY id");
  // Each value needs more than 32 bits. 4294967305 is 2^32 + 9, so cut to 32 bits it would come
  // back as 9; 9223372036854775807 is 2^63 - 1, the largest a signed 64-bit integer holds.
  struct Row {
    int64_t i64;
    uint64_t u64;
  } rows[] = {{-9000000000000000000LL, 4294967305ULL}, {5000000001LL, 9223372036854775807ULL}};
  for (const Row& r : rows) {
    it->MoveNew();
    Var i64, u64;
    i64.SetInt64(r.i64);
    u64.SetUInt64(r.u64);
    Set(u"i64", i64);
    Set(u"u64", u64);
  }
  // SQLite has no unsigned 64-bit integers: beyond 2^63-1 only the servers take part.
  if (server != "SQLite") {
    // 2^64 - 1 would turn into -1 if it were bound as signed. The row's i64 is never set, so it is
    // expected back as no value.
    it->MoveNew();
    Var top;
    top.SetUInt64(18446744073709551615ULL);
    Set(u"u64", top);
  }
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Byte data is left out of results: it travels only as a statement's parameter.
  Ref<Buffer> bytes(DT_NEW Buffer(3));
  // The zero byte in the middle is the point: code that took the bytes for a C string would stop
  // after "A", and the hex form would be 41 instead of 410042.
  bytes->Write(0, "A\0B", 3);
  Var params;
  // Append adds an element and gives it back, and SetBlob then turns that element into the byte
  // value; it becomes the parameter for the single "?".
  params.GetArray()->Append(String()).SetBlob(bytes.Get());
  // Only the first row matches: 4294967305 is below 5000000000, the other u64 values are far above
  // it. The other rows keep no value in bin.
  connection->Execute(u"UPDATE widths SET bin = ? WHERE u64 < 5000000000", &params);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Each server has its own way to print bytes as hex; PostgreSQL's encode gives lower case, so
  // upper brings it in line with hex().
  std::string hex = server == "PostgreSQL" ? "upper(encode(bin, 'hex'))" : "hex(bin)";
  std::string null = server == "MariaDB" ? "NULL" : "";  // how each tool prints no value
  std::string want = "-9000000000000000000|4294967305|410042\n5000000001|9223372036854775807|" + null + "\n";
  if (server != "SQLite") want += null + "|18446744073709551615|" + null + "\n";
  EXPECT_EQ(backend->Tool("SELECT i64, u64, " + hex + " FROM widths ORDER BY id;"), want);

  // A second recordset over the same rows, this time with num. Its id column is needed as well,
  // since the commit has to name the row it updates.
  Load(u"SELECT id, num FROM widths ORDER BY id");
  it->MoveFirst();
  const uint8_t twelveFifty[12] = {1, 0, 0, 0, 125};  // 12.5: scale 1, magnitude 125
  Var numeric;
  numeric.SetNumeric(twelveFifty);
  Set(u"num", numeric);
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // SQLite's driver keeps a numeric as a double.
  EXPECT_EQ(backend->Tool("SELECT num FROM widths WHERE num IS NOT NULL;"), server == "SQLite" ? "12.5\n" : "12.50\n");

  Var object;
  object.SetObject(bytes.Get());
  // Replaces the one parameter in place: the same buffer, but now held as an object and not as
  // bytes.
  params.GetArray()->GetValue(0) = object;
  connection->Execute(u"UPDATE widths SET num = ? WHERE u64 < 5000000000", &params);
  // The statement is aimed at the row that already holds 12.5. Had the object been bound as NULL,
  // that number would be gone and the final count would be 0, not 1; so the count shows that
  // nothing was written.
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL_SQL");
  EXPECT_NE(Utf8(Status::GetErrorText()).find("holds a value of type Object, which cannot be bound"), std::string::npos)
      << Utf8(Status::GetErrorText());
  Status::ClearError();
  EXPECT_EQ(backend->Tool("SELECT count(*) FROM widths WHERE num IS NOT NULL;"), "1\n");
}

// What only servers with exact decimals show (SQLite's driver keeps doubles).
class AdoExactServers : public AdoDatabase {};

// A numeric column reads back with every digit: the field's Numeric holds
// what the server holds, beyond what a double can.
TEST_P(AdoExactServers, NumericColumnsReadBackWithEveryDigit) {
  // Precision 20 with scale 2 leaves 18 digits before the point. A double keeps about 15 to 17
  // significant digits, too few for the first amount below.
  Connect("<db-Table Name=\"amounts\">"
          "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
          "<db-Column Name=\"num\" type=\"Numeric\" Scale=\"2\" Precision=\"20\"/></db-Table>");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Stored through the tool, so the test covers reading alone and an error in writing cannot hide
  // one in reading.
  backend->Tool("INSERT INTO amounts (num) VALUES (123456789012345678.91), (-0.05), (7);");
  Load(u"SELECT id, num FROM amounts ORDER BY id");
  const char* wants[] = {"123456789012345678.91", "-0.05", "7.00"};
  it->MoveFirst();
  for (const char* want : wants) {
    Var value = it->FindField(u"num", true)->GetValue();
    EXPECT_EQ(value.GetType(), VarTypeNumeric);
    // Compared as text, since going through a double would lose the digits the test is about. The
    // 7 comes back as 7.00, because the scale belongs to the column.
    EXPECT_EQ(Utf8(value.GetStringW()), want);
    it->MoveNext(false);
  }
}

TEST_P(AdoWriting, AFailingStatementRollsTheCommitBack) {
  Connect(kOrders);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  connection->Execute(u"INSERT INTO orders (customer, qty) VALUES ('a', 1)");
  // Made after Connect and outside the declaration, so the clash comes to light only when the
  // server refuses the row.
  backend->Tool("CREATE UNIQUE INDEX oneqty ON orders (qty);");
  Load();
  it->MoveNew();
  Set(u"customer", Var::VarFromString(u"new"));
  Set(u"qty", Var::VarFromInt32(2));
  // The first new row, with qty 2, is valid and would be stored on its own. The second repeats the
  // qty 1 of row "a" and fails; finding only "a" afterwards shows that the whole commit was
  // undone, not just the refused row.
  it->MoveNew();
  Set(u"customer", Var::VarFromString(u"clash"));
  Set(u"qty", Var::VarFromInt32(1));  // refused by the unique index
  recordset->Commit();
  EXPECT_FALSE(Status::IsOK());
  Status::ClearError();
  EXPECT_EQ(backend->Tool("SELECT rtrim(customer) FROM orders ORDER BY id;"), "a\n");
}

TEST_P(AdoDatabase, TablesMadeByTheToolAreReadWithTheirTypes) {
  // This suite is run for SQLite and PostgreSQL only, so "not pg" means SQLite throughout the
  // test.
  bool pg = std::string(GetParam()) == "PostgreSQL";
  backend->Tool(pg ? "CREATE TABLE kinds (k serial primary key, t varchar(12), n numeric(8,3), d timestamp, "
                     "b boolean, big bigint, f double precision, bin bytea, pad char(4));"
                     "CREATE INDEX kdesc ON kinds (t DESC, d);"
                     "INSERT INTO kinds (t, n, pad, bin) VALUES ('x', 1.5, 'ab', 'zz');"
                   : "CREATE TABLE kinds (k integer primary key autoincrement, t varchar(12), n numeric(8,3), "
                     "d timestamp, b bit, big bigint, f double, bin blob, pad char(4));"
                     "CREATE INDEX kdesc ON kinds (t DESC, d);"
                     "INSERT INTO kinds (t, n, pad, bin) VALUES ('x', 1.5, 'ab  ', x'7a7a');");
  // Nothing is declared, so everything found comes from reading the server. The options leave out
  // IgnoreSysTables; a system table is looked up further down.
  Connect("", "IgnoreConflicts");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  const TableInfo* kinds = connection->GetActualSchema().arrTables->Find(u"kinds");
  ASSERT_TRUE(kinds);
  // For text the size is the number of characters, for numeric the scale: numeric(8,3) gives 3.
  // The loop compares it for those types alone, so the 0 beside the others is not checked.
  struct Want {
    const char16_t* name;
    int32_t tag, size;
  } wants[] = {{u"k", VarTypeInt32, 0},      {u"t", pg ? VarTypeStringW : VarTypeStringA, 12},
               // SQLite's driver reports numeric columns as doubles.
               {u"n", pg ? VarTypeNumeric : VarTypeDouble, pg ? 3 : 0}, {u"d", VarTypeDateTime, 0},
               {u"b", VarTypeBool, 0},       {u"big", VarTypeInt64, 0},
               {u"f", VarTypeDouble, 0},     {u"bin", VarTypeBlob, 0}};
  for (const auto& w : wants) {
    const ColumnInfo* c = kinds->arrColumns->Find(w.name);
    ASSERT_TRUE(c) << Utf8(w.name);
    EXPECT_EQ(c->nType, w.tag) << Utf8(w.name);
    if (w.tag == VarTypeStringA || w.tag == VarTypeStringW || w.tag == VarTypeNumeric)
      EXPECT_EQ(c->nSize, w.size) << Utf8(w.name);
  }
  EXPECT_TRUE(kinds->arrColumns->Find(u"k")->fAutoIncrement);
  EXPECT_TRUE(kinds->arrColumns->Find(u"k")->fPrimaryKey);
  const IndexInfo* kdesc = kinds->arrIndexes->Find(u"kdesc");
  ASSERT_TRUE(kdesc);
  ASSERT_EQ(kdesc->arrColumns->GetCount(), 2);
  // The index was made on (t DESC, d): the direction is kept for each column, and one without a
  // direction is ascending.
  EXPECT_FALSE(kdesc->arrColumns->At(0)->fAscending);
  EXPECT_TRUE(kdesc->arrColumns->At(1)->fAscending);
  // SQLite makes sqlite_sequence by itself as soon as a table uses AUTOINCREMENT. It must be
  // listed, but marked as a system table.
  if (!pg) {
    const TableInfo* sequence = connection->GetActualSchema().arrTables->Find(u"sqlite_sequence");
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->fSystem);
  }
  // Results hold byte data as its bytes (they used to leave it out); a fixed-length column comes back
  // without the blanks the server padded it with, while SQLite, which pads nothing, gives back the
  // blanks that were stored.
  Var rows;
  connection->GetRows(u"SELECT t, bin, pad FROM kinds", rows);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // One stored row gives two entries, and its values are at index 1. Within it the columns follow
  // the SELECT: t is 0, bin is 1 and pad is 2.
  ASSERT_EQ(rows.GetValueCount(), 2);
  ASSERT_EQ(rows[0].GetValueCount(), 3);
  ASSERT_EQ(rows[1][1].GetType(), VarTypeStringA);
  // Built from pointer and length, as byte data need not end at the first zero byte.
  EXPECT_EQ(std::string(rows[1][1].PeekStringA()->GetChars(), size_t(rows[1][1].PeekStringA()->Length())), "zz");
  EXPECT_EQ(Utf8(rows[1][2].GetStringW()), pg ? "ab" : "ab  ");
}

// An instantiation covers only the tests defined on the suite it names, so each derived suite
// below needs one of its own, with its own list of servers. The name generator puts the server
// into the test's name in place of a number.
INSTANTIATE_TEST_SUITE_P(Servers, AdoDatabase, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Servers, AdoDeclaredSchema, ::testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Servers, AdoWriting, ::testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Servers, AdoExactServers, ::testing::Values("PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });

// Needs no server, so it does without the fixture and does the set-up for events and repository
// itself.
TEST(AdoDatabaseBadLinks, EachFailsWithTheMethodAndAClosedConnection) {
  if (!EventsRunning()) {
    InitEvents();
    SetMainThreadId();
  }
  Repository::Init();
  // Three ways to fail: a driver that is not installed, a driver pointed at a server folder that
  // does not exist, and a provider other than the ODBC one. The second also carries a password,
  // which must not turn up in any message.
  const char* links[] = {
      "Provider=MSDASQL;Extended Properties=\"DRIVER=No Such Driver;Database=x\"",
      "Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=/nonexistent;Database=x;"
      "UID=u;PWD=hunter2\"",
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/none.mdb",
  };
  int n = 0;
  for (const char* link : links) {
    // The driver name is in lower case here, unlike in the other tests. The counter gives each
    // document its own GUID.
    std::string xml = std::string("<app-Application Name=\"B\" GUID=\"B0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C") +
                      std::to_string(++n) + "\">"
                      "<db-Database Name=\"badDb\" driver=\"ado\" DataLink=\"" +
                      XmlAttr(link) + "\" ConnectOptions=\"All|Report\"/></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    Ref<NodeId> root = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
    ASSERT_TRUE(root);
    Ref<NodeId> node = root->GetFirstChild();
    // Declared inside the loop, like the document and the root, so the references are gone before
    // Repository::Term runs after the last link.
    Ref<Connection> connection(DT_NEW Connection());
    connection->Initialize(node->GetAttributes().Get(), node.Get());
    Status::ClearError();
    connection->Open(root.Get());
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_COM_METHOD_FAILED") << link;
    std::string text = Utf8(Status::GetErrorText());
    // Every failure has to come out in the same form, the failed method with its result code,
    // whatever went wrong underneath.
    EXPECT_NE(text.find("failed, OLE HR=0x80020009"), std::string::npos) << text << link;
    // Both the error text and the connect report are searched, since either could quote the link.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(Utf8(connection->GetConnectReport()).find("hunter2"), std::string::npos);
    EXPECT_FALSE(connection->IsOpen());
    Status::ClearError();
    // Closes a connection that never opened; the error is cleared first, as it has been checked by
    // then.
    connection->Close();
  }
  Repository::Term();
}

}  // namespace

namespace {

// MySQL's dialect against MariaDB: SHOW statements, backticks, BEGIN WORK,
// the database made when missing, zero dates, passwords.
class AdoMariaDb : public AdoDatabase {
protected:
  // The cast holds because this suite is instantiated for "MariaDB" alone. Adding another server
  // to its list would break it.
  MariaDbBackend& Maria() { return static_cast<MariaDbBackend&>(*backend); }
};

// "order" and "desc" are reserved words in SQL, so a statement that left either of them unquoted
// would be a syntax error.
const char* kShelf =
    "<db-Table Name=\"shelf\">"
    "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
    "<db-Column Name=\"order\" type=\"Int32\"/>"
    "<db-Column Name=\"desc\" type=\"StringW\" Characters=\"40\"/>"
    "<db-Index Name=\"byOrder\"><db-IndexColumn Name=\"order\"/></db-Index>"
    "</db-Table>";

// Covers the whole way with reserved names: creating the database and table, reading the schema
// back, then an insert and an update.
TEST_P(AdoMariaDb, AMissingDatabaseIsCreatedUnderItsOwnNameWithTablesInBackticks) {
  Connect(kShelf);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText()) << Utf8(connection->GetConnectReport());
  std::string report = Utf8(connection->GetConnectReport());
  EXPECT_NE(report.find("Created new database '" + Maria().database + "'"), std::string::npos) << report;
  EXPECT_NE(report.find("Successfully created table 'shelf'."), std::string::npos) << report;
  // The name keeps its case: MariaDB's names are case-sensitive here.
  EXPECT_EQ(Maria().server->Sql("", "SHOW DATABASES LIKE '" + Maria().database + "'"), Maria().database + "\n");

  Connect(kShelf);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_FALSE(connection->GetChangesMade()) << Utf8(connection->GetConnectReport());
  const TableInfo* shelf = connection->GetActualSchema().arrTables->Find(u"shelf");
  ASSERT_TRUE(shelf);
  EXPECT_TRUE(shelf->arrColumns->Find(u"id")->fAutoIncrement);
  EXPECT_TRUE(shelf->arrColumns->Find(u"id")->fPrimaryKey);
  EXPECT_FALSE(shelf->arrColumns->Find(u"order")->fAutoIncrement);
  ASSERT_TRUE(shelf->arrIndexes->Find(u"byOrder"));
  // PRIMARY is the name MySQL and MariaDB give to the index behind a primary key. It is listed
  // although the declaration names only byOrder.
  EXPECT_TRUE(shelf->arrIndexes->Find(u"PRIMARY"));

  // Reserved words as column names go through backticks in every statement.
  Load(u"SELECT * FROM shelf");
  it->MoveNew();
  Set(u"order", Var::VarFromInt32(3));
  Set(u"desc", Var::VarFromString(u"caf\u00e9"));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The identity is written back into the first stored row, as with the other servers.
  EXPECT_EQ(recordset->GetValue(1, 0).GetInt32(), 1);
  it->MoveFirst();
  // The same row again without loading, so this commit sends an UPDATE where the one before sent
  // an INSERT; both have to quote "order".
  Set(u"order", Var::VarFromInt32(4));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(backend->Tool("SELECT id, `order`, `desc` FROM shelf;"), "1|4|caf\xC3\xA9\n");
}

TEST_P(AdoMariaDb, TablesMadeByTheClientAreReadThroughShowStatements) {
  // Opened once with nothing declared so that the database exists; the tool needs it before it can
  // create a table there.
  Connect("");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText()) << Utf8(connection->GetConnectReport());
  backend->Tool(
      "CREATE TABLE kinds (k int auto_increment primary key, t varchar(12), n decimal(8,3), d datetime, "
      "big bigint, f double, `group` int);"
      "CREATE INDEX kdesc ON kinds (t DESC, d);");
  Connect("", "IgnoreConflicts");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  const TableInfo* kinds = connection->GetActualSchema().arrTables->Find(u"kinds");
  ASSERT_TRUE(kinds);
  // Without sizes, unlike the similar list for the other servers: the one column whose size
  // matters here, t, is checked on its own below.
  struct Want {
    const char16_t* name;
    int32_t tag;
  } wants[] = {{u"k", VarTypeInt32},  {u"n", VarTypeNumeric}, {u"d", VarTypeDateTime},
               {u"big", VarTypeInt64}, {u"f", VarTypeDouble},  {u"group", VarTypeInt32}};
  for (const auto& w : wants) {
    const ColumnInfo* c = kinds->arrColumns->Find(w.name);
    ASSERT_TRUE(c) << Utf8(w.name);
    EXPECT_EQ(c->nType, w.tag) << Utf8(w.name);
  }
  const ColumnInfo* t = kinds->arrColumns->Find(u"t");
  ASSERT_TRUE(t);
  // Either kind of string is accepted for a varchar; only its length of 12 is fixed.
  EXPECT_TRUE(t->nType == VarTypeStringA || t->nType == VarTypeStringW) << t->nType;
  EXPECT_EQ(t->nSize, 12);
  EXPECT_TRUE(kinds->arrColumns->Find(u"k")->fAutoIncrement);
  EXPECT_TRUE(kinds->arrColumns->Find(u"k")->fPrimaryKey);
  // A column named with a reserved word must be read like the others, and must not pick up the key
  // column's auto-increment flag.
  EXPECT_FALSE(kinds->arrColumns->Find(u"group")->fAutoIncrement);
  const IndexInfo* kdesc = kinds->arrIndexes->Find(u"kdesc");
  ASSERT_TRUE(kdesc);
  ASSERT_EQ(kdesc->arrColumns->GetCount(), 2);
  EXPECT_EQ(Utf8(kdesc->arrColumns->At(0)->strName), "t");
  EXPECT_FALSE(kdesc->arrColumns->At(0)->fAscending);
  EXPECT_TRUE(kdesc->arrColumns->At(1)->fAscending);
}

const char* kStock =
    "<db-Table Name=\"stock\">"
    "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
    "<db-Column Name=\"name\" type=\"StringA\" Characters=\"20\"/>"
    "<db-Column Name=\"due\" type=\"DateTime\"/>"
    "</db-Table>";

TEST_P(AdoMariaDb, AZeroDateReadsAsNoValueAndTheGuardFindsIt) {
  // As in the test before, this first open is there to have the database made.
  Connect("");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  backend->Tool(
      "CREATE TABLE stock (id int auto_increment primary key, name varchar(20), due datetime);"
      "INSERT INTO stock (name, due) VALUES ('a', '0000-00-00 00:00:00'), ('b', '0000-00-00 00:00:00');");
  Connect(kStock, "IgnoreConflicts");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Load(u"SELECT * FROM stock ORDER BY id");
  // Two rows were inserted; the third entry is the one for new records. So index 1 is the row with
  // id 1, and column 2 is due.
  ASSERT_EQ(recordset->GetStoreCount(), 3);
  EXPECT_EQ(recordset->GetValue(1, 2).GetType(), VarTypeNull);
  DateTime due;
  due.ParseIso(u"2004-03-07 17:04:09");
  Var value;
  value.SetDateTime(due.GetSeconds());
  // No move is needed first: after Load the iterator stands on the first stored row, as the
  // changed id 1 at the end shows.
  Set(u"due", value);
  // The recordset holds no value while the server stores a zero date. A guard of IS NULL alone
  // would match no row, and the commit would be taken for a conflict with another writer; so for
  // dates the test accepts both forms.
  EXPECT_EQ(Utf8(connection->FormatIsNull(u"due", VarTypeDateTime)),
            "(`due` IS NULL OR `due` = '0000-00-00 00:00:00')");
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Only the row the guard names: the other zero date stays.
  EXPECT_EQ(backend->Tool("SELECT id, due FROM stock ORDER BY id;"),
            "1|2004-03-07 17:04:09\n2|0000-00-00 00:00:00\n");
}

TEST_P(AdoMariaDb, AWrongPasswordFailsClearlyAndIsShownNowhere) {
  // Sql returns "" on failure, and creating or granting prints nothing either. The closing SELECT
  // 1 gives a successful run some output to tell the two apart.
  ASSERT_NE(Maria().server->Sql("", "CREATE USER IF NOT EXISTS 'clerk'@'localhost' IDENTIFIED BY 'right-horse';"
                                    "GRANT ALL ON *.* TO 'clerk'@'localhost'; SELECT 1;"),
            "");
  // An unusual string, so that finding it in any output can only mean the password was shown.
  const std::string secret = "Tr0ub4dor-staple";
  std::string link = Maria().LinkAs("clerk", secret);
  // Both streams are captured from before the document is loaded until after the connection is
  // closed, so anything printed on the way is searched too.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string xml = "<app-Application Name=\"P\" GUID=\"P0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C1\">"
                    "<db-Database Name=\"clerkDb\" driver=\"ADO\" DataLink=\"" +
                    XmlAttr(link) + "\" ConnectOptions=\"All|Report\"/></app-Application>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
  uint32_t result = 0;
  // The fixture's own members are used, so TearDown releases them like those of any other test.
  root = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
  ASSERT_TRUE(root);
  Ref<NodeId> node = root->GetFirstChild();
  connection = DT_NEW Connection();
  connection->Initialize(node->GetAttributes().Get(), node.Get());
  Status::ClearError();
  connection->Open(root.Get());
  // Copied now, because the error is cleared and the connection closed before the checks. The
  // checks in turn wait until the capture has ended, so their messages reach the real output.
  std::string id = Utf8(Status::GetErrorId()), text = Utf8(Status::GetErrorText());
  std::string report = Utf8(connection->GetConnectReport());
  bool open = connection->IsOpen();
  Status::ClearError();
  connection->Close();
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(id, "DT_ERR_COM_METHOD_FAILED") << text;
  // The server's own reason has to come through, with the user's name, or a wrong password could
  // not be told from another failure.
  EXPECT_NE(text.find("Access denied for user 'clerk'"), std::string::npos) << text;
  EXPECT_FALSE(open);
  for (const std::string& shown : {text, report, out}) EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
  // The link does appear in the report, with stars where the password was; this rules out that the
  // search above passed only because the link was left out.
  EXPECT_NE(report.find("PWD=****"), std::string::npos) << report;
}

// Limited to MariaDB, since these tests use its dialect and its backend type directly.
INSTANTIATE_TEST_SUITE_P(Servers, AdoMariaDb, ::testing::Values("MariaDB"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
