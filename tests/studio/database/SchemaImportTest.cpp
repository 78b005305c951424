// The wizard's schema page over real databases: an SQLite file made with the
// sqlite3 tool and a throw-away PostgreSQL server. The choices it offers, the
// rules that keep them consistent, and the elements an import writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Backends.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_SchemaObjects.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/database/AP_DatabaseSchema.h"

#include "Shell.h"
namespace {

// Lets gtest compare and print these strings as ordinary UTF-8 text.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// The element and its subtree as lines: name, then attributes as written.
std::string Describe(Node* node, int depth = 0) {
  // Each level indents by two spaces, so an index column inside an index inside a table starts
  // after six. The expected texts below depend on this, since the indentation is all that shows
  // which parent an element has.
  std::string out(size_t(depth) * 2, ' ');
  out += Utf8(node->GetName());
  for (int32_t i = 0; i < node->GetCount(); ++i)
    out += " " + Utf8(node->GetAt(i)->GetName()) + "=" + Utf8(node->GetAt(i)->GetValueString());
  out += "\n";
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) out += Describe(c, depth + 1);
  return out;
}

// Joins all choices into one text, so a single comparison covers their order, their captions and
// their ticks.
std::string Captions(const SchemaChoices& choices) {
  std::string out;
  for (const SchemaChoice& c : choices) out += (c.checked ? "[x] " : "[ ] ") + Utf8(c.caption) + "\n";
  return out;
}

// Returns the first match in any table, so a column name must be unique across the test's tables
// to be found reliably. The kind keeps a table apart from a column of the same name. A miss
// records a failure and returns choices.size(), which is not a valid index.
size_t Find(const SchemaChoices& choices, SchemaChoice::Kind kind, const char16_t* name) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].kind == kind && choices[i].name.EqualsNoCase(name)) return i;
  ADD_FAILURE() << "no choice " << Utf8(String(name));
  return choices.size();
}

void Click(Tables* tables, SchemaChoices& choices, SchemaChoice::Kind kind, const char16_t* name, bool on) {
  size_t i = Find(choices, kind, name);
  if (i >= choices.size()) return;
  // The box takes its new state before the rules run, as a real tick box would; ApplySchemaClick
  // then adjusts the other choices to fit the one at index i.
  choices[i].checked = on;
  ApplySchemaClick(tables, choices, i);
}

Ref<Connection> Open(const char16_t* driver, const std::string& path, const std::string& link) {
  // Status outlives a single call, so an error left by earlier work would otherwise fail the check
  // after Open.
  Status::ClearError();
  Ref<Connection> c(DT_NEW Connection());
  // These are EXPECT checks because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. The caller thus gets the connection even when a step
  // failed.
  EXPECT_TRUE(c->SetDriver(driver));
  EXPECT_TRUE(c->SetPath(String::FromUtf8(path.c_str())));
  EXPECT_TRUE(c->SetDataLink(String::FromUtf8(link.c_str())));
  EXPECT_TRUE(c->SetConnectOptions(ParseConnectOptions(u"ignoresystables|ignoreconflicts")));
  c->Open(nullptr);
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  return c;
}

class SqliteSchema : public testing::Test {
protected:
  void SetUp() override {
    // A writable array is needed because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/morvane-studiodb-XXXXXX";
    dir = mkdtemp(pattern);
    file = dir + "/shop.kvd";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before sqlite3 reads it. The doubled quotes in the last table's SQL name it a"b,
    // which tests a name that needs escaping.
    std::ofstream(dir + "/make.sql")
        << "CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, customer Text, total numeric,"
           " placed datetime);\n"
           "CREATE INDEX ix_customer ON orders(customer);\n"
           "CREATE INDEX ix_placed ON orders(placed, total);\n"
           "CREATE TABLE notes (body TEXT);\n"
           "CREATE TABLE \"a\"\"b\" (x INTEGER);\n";
    // A fatal failure here makes gtest skip the test body but still call TearDown, so the
    // directory is removed all the same.
    ASSERT_EQ(testshell::System(("sqlite3 '" + file + "' < '" + dir + "/make.sql'").c_str()), 0);
    connection = Open(u"KVSQL", file, "");
    tables = connection->GetTables();
    ASSERT_TRUE(tables);
  }
  void TearDown() override {
    // The tables came from the connection, so they are released first, and both go before the file
    // under them is deleted.
    tables = nullptr;
    connection = nullptr;
    testshell::System(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir, file;
  Ref<Connection> connection;
  Ref<Tables> tables;
};

TEST_F(SqliteSchema, OffersTablesColumnsAndIndexesAllChecked) {
  SchemaChoices choices = ListSchemaChoices(tables.Get());
  // Tables and indexes come in name order, not in the order the script makes them, while columns
  // keep their declared order. The declared types Text and TEXT both become StringA. The key is
  // listed as an index of its own, marked (PK).
  EXPECT_EQ(Captions(choices),
            "[x] Table: a\"b\n"
            "[x] Column: x - Int32\n"
            "[x] Table: notes\n"
            "[x] Column: body - StringA\n"
            "[x] Table: orders\n"
            "[x] Column: id - Int32\n"
            "[x] Column: customer - StringA\n"
            "[x] Column: total - Numeric\n"
            "[x] Column: placed - DateTime\n"
            "[x] Index: ix_customer - customer\n"
            "[x] Index: ix_placed - placed, total\n"
            "[x] Index: PrimaryKey - id (PK)\n");
}

TEST_F(SqliteSchema, ClicksKeepTheChoicesConsistent) {
  SchemaChoices choices = ListSchemaChoices(tables.Get());
  // An unchecked column unchecks the indexes that use it, not the others.
  Click(tables.Get(), choices, SchemaChoice::Column, u"customer", false);
  // ix_customer uses only customer and loses its tick; ix_placed uses placed and total and keeps
  // it.
  EXPECT_FALSE(choices[Find(choices, SchemaChoice::Index, u"ix_customer")].checked);
  EXPECT_TRUE(choices[Find(choices, SchemaChoice::Index, u"ix_placed")].checked);
  // Checking an index checks its columns and its table.
  Click(tables.Get(), choices, SchemaChoice::Table, u"orders", false);
  // Columns and indexes are matched by their table, and the table's own row by its name.
  for (const SchemaChoice& c : choices)
    if (c.table == u"orders" || c.name == u"orders") {
      EXPECT_FALSE(c.checked) << Utf8(c.caption);
    }
  // With all of orders unchecked, this one click must bring back the table, placed and total. The
  // column id is not part of the index and stays off.
  Click(tables.Get(), choices, SchemaChoice::Index, u"ix_placed", true);
  EXPECT_TRUE(choices[Find(choices, SchemaChoice::Table, u"orders")].checked);
  EXPECT_TRUE(choices[Find(choices, SchemaChoice::Column, u"placed")].checked);
  EXPECT_TRUE(choices[Find(choices, SchemaChoice::Column, u"total")].checked);
  EXPECT_FALSE(choices[Find(choices, SchemaChoice::Column, u"id")].checked);
  // Unchecking a table's only checked column unchecks the table; checking it
  // again re-checks the table box alone.
  Click(tables.Get(), choices, SchemaChoice::Column, u"body", false);
  EXPECT_FALSE(choices[Find(choices, SchemaChoice::Table, u"notes")].checked);
  Click(tables.Get(), choices, SchemaChoice::Column, u"body", true);
  EXPECT_TRUE(choices[Find(choices, SchemaChoice::Table, u"notes")].checked);
  // A table box carries its columns and indexes with it.
  Click(tables.Get(), choices, SchemaChoice::Table, u"orders", true);
  // This covers every table: a"b was never touched, notes was restored just above, and customer,
  // unchecked by the first click, returns with its table's box.
  for (const SchemaChoice& c : choices) EXPECT_TRUE(c.checked) << Utf8(c.caption);
}

TEST_F(SqliteSchema, ImportWritesTheCheckedItemsOnly) {
  SchemaChoices choices = ListSchemaChoices(tables.Get());
  Click(tables.Get(), choices, SchemaChoice::Column, u"customer", false);
  Click(tables.Get(), choices, SchemaChoice::Table, u"notes", false);
  Ref<Node> database = Node::Create(u"db-Database");
  (void)database->InsertChild(Node::Create(u"db-Table").Get(), nullptr, false);  // replaced by the import
  ImportSchema(tables.Get(), choices, database.Get());
  // Unchecking customer also removed ix_customer, and notes is missing as a whole. The PrimaryKey
  // choice is still checked but gives no db-Index; the key appears as IsPrimaryKey on id instead.
  EXPECT_EQ(Describe(database.Get()),
            "db-Database\n"
            "  db-Table Name=a\"b\n"
            "    db-Column Name=x Type=Int32\n"
            "  db-Table Name=orders\n"
            "    db-Column Name=id Type=Int32 IsPrimaryKey=true isAutoIncrement=true\n"
            "    db-Column Name=total Type=Numeric\n"
            "    db-Column Name=placed Type=DateTime\n"
            "    db-Index Name=ix_placed\n"
            "      db-IndexColumn Name=placed Ascending=true\n"
            "      db-IndexColumn Name=total Ascending=true\n");

  // Without a test connection (a new database) nothing is imported.
  ImportSchema(nullptr, choices, database.Get());
  // The element is emptied even so: the two tables written by the first import are gone.
  EXPECT_EQ(Describe(database.Get()), "db-Database\n");
}

// The declared schema an import makes matches the file: a connection allowed
// to change everything finds nothing to change.
TEST_F(SqliteSchema, AnImportedSchemaReconnectsWithoutChanges) {
  SchemaChoices choices = ListSchemaChoices(tables.Get());
  Ref<Node> database = Node::Create(u"db-Database");
  ImportSchema(tables.Get(), choices, database.Get());
  // The first connection is let go before sqlite3 reads the file and before the second connection
  // opens it.
  tables = nullptr;
  connection = nullptr;
  std::string before = testshell::ShellOutput("sqlite3 '" + file + "' .schema");

  database->SetString(u"driver", u"KVSQL");
  database->SetString(u"Path", String::FromUtf8(file.c_str()));
  // The delete and modify words matter here: with them, a column or index the import described
  // wrongly may be altered or dropped, so a mismatch shows as a change instead of being passed
  // over.
  database->SetString(u"connectoptions",
                      u"connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|createcolumn|"
                      u"createindex|deletetable|deletecolumn|deleteindex|modifycolumn");
  Repository::Init();
  {
    // The inner block makes the node and the connection end before Repository::Term, since both
    // rest on the repository.
    Ref<NodeId> node = Repository::AddXmlNode(database.Get(), 7, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(node);
    Ref<Connection> again(DT_NEW Connection());
    ASSERT_TRUE(again->Initialize(node->GetAttributes().Get(), node.Get()));
    again->Open(nullptr);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    EXPECT_FALSE(again->GetChangesMade()) << Utf8(again->GetConnectReport());
  }
  Repository::Term();
  // Compares the file's own schema text as well, so the test does not rely only on what the
  // connection reports about itself.
  EXPECT_EQ(testshell::ShellOutput("sqlite3 '" + file + "' .schema"), before);
}

TEST(PostgresSchema, KeyIndexShownNotImportedAndKeyColumnsMarked) {
  std::string why;
  PgServer* server = SharedServer<PgServer>(&why);
  if (!server) GTEST_SKIP() << why;
  // The process id keeps the name apart from that of another test process running at the same
  // time.
  std::string database = "wiz" + std::to_string(getpid());
  server->Psql("postgres", "CREATE DATABASE " + database);
  // Each detail feeds a check below: the 40 becomes the column's size, DESC must leave out the
  // Ascending attribute, and k is NOT NULL without being a key, so it must not be marked as one.
  server->Psql(database,
               "CREATE TABLE orders (id SERIAL PRIMARY KEY, customer VARCHAR(40));"
               "CREATE INDEX ix_customer ON orders (customer DESC);"
               "CREATE TABLE loose (k INTEGER NOT NULL, v TEXT);");
  std::string link = "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=" +
                     server->SocketDir() + ";Database=" + database + ";UID=" + server->User() + "\"";
  {
    Ref<Connection> connection = Open(u"ADO", "", link);
    Ref<Tables> tables = connection->GetTables();
    ASSERT_TRUE(tables);
    SchemaChoices choices = ListSchemaChoices(tables.Get());
    std::string captions = Captions(choices);
    // PostgreSQL names the key's index itself, from the table name plus "_pkey".
    EXPECT_NE(captions.find("[x] Index: orders_pkey - id (PK)\n"), std::string::npos) << captions;
    EXPECT_NE(captions.find("[x] Column: customer - StringW (40)\n"), std::string::npos) << captions;

    Ref<Node> element = Node::Create(u"db-Database");
    ImportSchema(tables.Get(), choices, element.Get());
    std::string imported = Describe(element.Get());
    EXPECT_NE(imported.find("db-Column Name=id Type=Int32 IsPrimaryKey=true"), std::string::npos) << imported;
    EXPECT_EQ(imported.find("orders_pkey"), std::string::npos) << imported;
    // The line break straight after "customer" is part of the check: it proves that no Ascending
    // attribute follows the name of the descending column.
    EXPECT_NE(imported.find("db-Index Name=ix_customer\n      db-IndexColumn Name=customer\n"), std::string::npos)
        << imported;
    EXPECT_EQ(imported.find("Name=k Type=Int32 IsPrimaryKey"), std::string::npos) << imported;

    // The data source's databases, as the wizard lists them.
    std::vector<String> names;
    connection->ListDatabases(names);
    bool listed = false;
    // The server has other databases besides this one, so only its presence in the list is
    // checked, not the whole list.
    for (const String& n : names) listed |= n == String::FromUtf8(database.c_str());
    EXPECT_TRUE(listed);

    // The imported schema connects again, allowed to add what is missing,
    // and finds nothing to add.
    element->SetString(u"driver", u"ADO");
    element->SetString(u"datalink", String::FromUtf8(link.c_str()));
    // Unlike the SQLite test, this list has no delete or modify words, so only something the
    // declared schema has and the server lacks could cause a change.
    element->SetString(u"connectoptions",
                       u"connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|createcolumn|"
                       u"createindex");
    Repository::Init();
    {
      Ref<NodeId> node = Repository::AddXmlNode(element.Get(), 7, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(node);
      Ref<Connection> again(DT_NEW Connection());
      ASSERT_TRUE(again->Initialize(node->GetAttributes().Get(), node.Get()));
      Status::ClearError();
      again->Open(nullptr);
      EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
      EXPECT_FALSE(again->GetChangesMade()) << Utf8(again->GetConnectReport());
      // Closed while the repository is still up and before the database is dropped.
      again->Close();
    }
    Repository::Term();
  }
  // Runs from the postgres database because a session cannot drop the database it is connected to.
  // FORCE ends sessions still open on it, which would otherwise make the drop fail.
  server->Psql("postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

}  // namespace
