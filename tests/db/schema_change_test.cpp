// A connection's actual schema follows the database: tables that the
// application's own statements, or another connection, make, alter or drop
// after the open are known by their columns and keys; statements that change
// only rows leave the schema it read alone.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Provider.h"
#include "db/DT_DB_Recordset.h"
#include "db/DT_DB_SchemaObjects.h"

using namespace dbtest;

namespace {

struct EffectCase {
  const char16_t* sql;
  uint32_t effects;
};

TEST(StatementEffects, TellStatementsThatMayChangeTheSchema) {
  const uint32_t kSchema = StatementMayChangeSchema, kRollback = StatementRollsBack;
  const EffectCase cases[] = {
      {u"SELECT * FROM t", 0},
      {u"  select a, b from t where a = 'CREATE TABLE x'", 0},
      {u"INSERT INTO \"t\" (\"name\") VALUES (?)", 0},
      {u"UPDATE t SET name = ? WHERE id = ?", 0},
      {u"delete from t", 0},
      {u"WITH x AS (SELECT 1) SELECT * FROM x", 0},
      {u"(SELECT 1) UNION (SELECT 2)", 0},
      {u"-- a note\nSELECT 1; /* more */ INSERT INTO t VALUES (1);", 0},
      {u"BEGIN TRANSACTION; COMMIT TRANSACTION;", 0},
      {u"", 0},
      {u"CREATE TABLE t (id integer primary key)", kSchema},
      {u"create index i on t (name)", kSchema},
      {u"ALTER TABLE t ADD COLUMN qty integer", kSchema},
      {u"DROP TABLE t", kSchema},
      {u"INSERT INTO t VALUES (1); DROP TABLE t", kSchema},
      {u"INSERT INTO t VALUES ('a;b'); CREATE TABLE u (a)", kSchema},
      {u"SELECT * INTO copy FROM t", kSchema},
      {u"PRAGMA writable_schema = ON", kSchema},
      {u"SET search_path TO other", kSchema},
      {u"ROLLBACK TRANSACTION", kRollback},
      {u"ROLLBACK TO SAVEPOINT s", kRollback},
      {u"CREATE TABLE t (a); ROLLBACK", kSchema},
      {u"\u00e9tape", kSchema},
      {u"SELECT 'unclosed", 0},
      {u"/* unclosed", 0},
  };
  for (const EffectCase& c : cases)
    EXPECT_EQ(StatementEffects(String(c.sql)), c.effects) << Utf8(String(c.sql));
}

Ref<Connection> OpenOn(const std::string& file) {
  Ref<Connection> c(DT_NEW Connection());
  EXPECT_TRUE(c->SetDriver(u"DTSQL"));
  EXPECT_TRUE(c->SetPath(String::FromUtf8(file.c_str())));
  EXPECT_TRUE(c->SetConnectOptions(ConnectCreateDatabase | ConnectIgnoreConflicts | ConnectIgnoreSysTables));
  Status::ClearError();
  c->Open(nullptr);
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  return c;
}

String KeyOf(Connection& c, const char16_t* table) {
  Ref<Table> found = c.GetTables()->FindItem(table);
  if (!found || found->GetName().IsEmpty()) return u"(no table)";
  Ref<Column> key = found->FindPrimaryKeyColumn();
  return key ? key->GetLocalName() : String(u"(no key)");
}

TEST(SchemaChange, ATableMadeByTheApplicationIsKnownWithItsKey) {
  std::string file = ScratchDir() + "/s.kvd";
  Ref<Connection> c = OpenOn(file);
  EXPECT_EQ(Utf8(KeyOf(*c, u"t")), "(no table)");
  c->Execute(u"CREATE TABLE t (id integer primary key, name Text)");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(KeyOf(*c, u"t")), "id");
  c->Execute(u"DROP TABLE t; CREATE TABLE t (code Text primary key, id integer)");
  EXPECT_EQ(Utf8(KeyOf(*c, u"t")), "code");
  c->Execute(u"ALTER TABLE t ADD COLUMN qty integer");
  Ref<Column> qty = c->GetTables()->FindItem(u"t")->GetColumns()->FindItem(u"qty");
  ASSERT_TRUE(qty);
  EXPECT_EQ(qty->GetTypeCode(), VarTypeInt32);
  c->Execute(u"CREATE INDEX byQty ON t (qty)");
  EXPECT_TRUE(c->GetTables()->FindItem(u"t")->GetIndexes()->FindItem(u"byQty"));
  EXPECT_TRUE(c->Close());
}

// A statement kept prepared since before the change answers with the
// table's columns as they are now, header and rows alike.
TEST(SchemaChange, AQueryRunAgainAfterAColumnWasAddedHasTheColumn) {
  std::string file = ScratchDir() + "/s.kvd";
  Cli(file, "CREATE TABLE t (id integer primary key, name Text); INSERT INTO t (name) VALUES ('a');");
  Ref<Connection> c = OpenOn(file);
  Var before, after;
  c->GetRows(u"SELECT * FROM t", before);
  c->Execute(u"ALTER TABLE t ADD COLUMN qty integer DEFAULT 7");
  c->GetRows(u"SELECT * FROM t", after);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(before[0].GetValueCount(), 2);
  ASSERT_EQ(after[0].GetValueCount(), 3);
  EXPECT_EQ(Utf8(after[0][2].GetStringW()), "t.qty");
  EXPECT_EQ(after[1][2].GetInt32(), 7);
  EXPECT_TRUE(c->Close());
}

TEST(SchemaChange, RowChangesAndTransactionsKeepTheSchemaRead) {
  std::string file = ScratchDir() + "/s.kvd";
  Cli(file, "CREATE TABLE t (id integer primary key, name Text);");
  Ref<Connection> c = OpenOn(file);
  const TableArray* read = c->GetActualSchema().arrTables.Get();
  c->BeginTransaction();
  c->Execute(u"INSERT INTO t (name) VALUES ('a')");
  c->Execute(u"UPDATE t SET name = 'b'");
  c->EndTransaction();
  (void)c->ExecuteValue(u"SELECT count(*) FROM t");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(c->GetActualSchema().arrTables.Get(), read);
  // A wrapper made before a change keeps showing what it was made over.
  Ref<Tables> before = c->GetTables();
  c->Execute(u"CREATE TABLE u (a integer primary key)");
  EXPECT_NE(c->GetActualSchema().arrTables.Get(), read);
  EXPECT_FALSE(before->FindItem(u"u"));
  EXPECT_TRUE(c->GetTables()->FindItem(u"u"));
  EXPECT_TRUE(c->Close());
}

TEST(SchemaChange, ATableMadeByAnotherConnectionIsKnown) {
  std::string file = ScratchDir() + "/s.kvd";
  Ref<Connection> c = OpenOn(file);
  EXPECT_EQ(Utf8(KeyOf(*c, u"t")), "(no table)");
  Cli(file, "CREATE TABLE t (code Text primary key, name Text);");
  EXPECT_EQ(Utf8(KeyOf(*c, u"t")), "code");
  EXPECT_TRUE(c->Close());
}

TEST(SchemaChange, ARolledBackTableIsForgottenAndItsNameMadeAgainIsRead) {
  std::string file = ScratchDir() + "/s.kvd";
  Ref<Connection> c = OpenOn(file);
  c->BeginTransaction();
  c->Execute(u"CREATE TABLE v (id integer primary key)");
  EXPECT_EQ(Utf8(KeyOf(*c, u"v")), "id");
  c->AbortTransaction();
  EXPECT_EQ(Utf8(KeyOf(*c, u"v")), "(no table)");
  // A table made after the rollback brings back the engine's number for the
  // schema read inside the transaction; its key is read all the same. Both
  // ways of rolling back: the connection's, and the application's own text.
  struct Round {
    const char16_t* begin;
    const char16_t* rollback;
    const char16_t* table;
  };
  const Round rounds[] = {{nullptr, nullptr, u"t"}, {u"BEGIN", u"ROLLBACK", u"u"}};
  for (const Round& round : rounds) {
    String name(round.table);
    if (round.begin)
      c->Execute(round.begin);
    else
      c->BeginTransaction();
    c->Execute(u"CREATE TABLE " + name + u" (id integer primary key, name Text)");
    EXPECT_EQ(Utf8(KeyOf(*c, round.table)), "id");
    if (round.rollback)
      c->Execute(round.rollback);
    else
      c->AbortTransaction();
    c->Execute(u"CREATE TABLE " + name + u" (code Text primary key, name Text)");
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    EXPECT_EQ(Utf8(KeyOf(*c, round.table)), "code") << Utf8(name);
  }
  EXPECT_TRUE(c->Close());
}

// The schema's stamp read while a recordset's query ran stands only until the
// next text runs, even a text the engine runs nothing of or refuses: a table
// another connection made in between is seen by the stamp after it.
TEST(SchemaChange, TheQuerysStampIsNotKeptPastTheNextTextWhateverItRuns) {
  const char16_t* const texts[] = {u"-- nothing", u"; ;", u"SELEC nothing"};
  int round = 0;
  for (const char16_t* text : texts) {
    std::string file = ScratchDir() + "/s.kvd";
    Cli(file, "CREATE TABLE t (id integer primary key, name Text); INSERT INTO t (name) VALUES ('a');");
    Ref<Connection> c = OpenOn(file);
    Provider* provider = c->GetProvider();
    ASSERT_TRUE(provider);
    Ref<Recordset> rs = c->OpenRecordset(u"SELECT * FROM t");
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    const int64_t read = provider->GetSchemaStamp();
    Cli(file, "CREATE TABLE u" + std::to_string(round++) + " (code Text primary key);");
    c->Execute(text);
    Status::ClearError();
    EXPECT_NE(provider->GetSchemaStamp(), read) << Utf8(String(text));
    rs.Release();
    EXPECT_TRUE(c->Close());
  }
}

}  // namespace
