// Applications with an "ADO" database, run by the morvane program against
// an SQLite file through SQLite's ODBC driver and throw-away PostgreSQL and
// MariaDB servers: what their scripts print, and what each database's own
// tool reads back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backends.h"
#include "db/SchemaChangeRows.h"

namespace {

std::string ScratchDir() {
  char pattern[] = "/tmp/mrv_adoapp_XXXXXX";
  return mkdtemp(pattern);
}

// The application: one ADO database with the declarations, and a module
// whose onInit runs the body. step(label, f) prints "label ok" or
// "label ERR message".
std::string Document(const std::string& link, const std::string& tables, const std::string& body,
                     const std::string& options = "All|IgnoreSysTables|Report") {
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Shop\" GUID=\"7B3C1E0F9B7D4C2A8E6F1D3B5A7C9E21\" Target=\"WIN32\" "
         "runMode=\"console\" DefaultDatabase=\"shopDb\">\n"
         "  <db-Database Name=\"shopDb\" driver=\"ADO\" DataLink=\"" +
         XmlAttr(link) + "\" ConnectOptions=\"" + options + "\">\n" + tables +
         "  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function step(label, f) {\n"
         "  try { f(); cout.printLine(label + \" ok\"); } catch (e) { cout.printLine(label + \" ERR \" + e.message); }\n"
         "}\n"
         "function onInit() {\n" +
         body + "\n  shutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
}

// A declared table: each column as its name, its type and any further
// attributes ("id Int32 IsPrimaryKey=\"1\"").
std::string Table(const std::string& name, const std::vector<std::string>& columns) {
  std::string xml = "    <db-Table Name=\"" + XmlAttr(name) + "\">\n";
  for (const std::string& column : columns) {
    const size_t type = column.find(' ') + 1, attrs = column.find(' ', type);
    xml += "      <db-Column Name=\"" + column.substr(0, type - 1) + "\" type=\"" +
           column.substr(type, attrs == std::string::npos ? std::string::npos : attrs - type) + "\"" +
           (attrs == std::string::npos ? "" : column.substr(attrs)) + "/>\n";
  }
  return xml + "    </db-Table>\n";
}

class AdoApp : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    std::string why;
    backend = MakeBackend(GetParam(), &why);
    ASSERT_TRUE(backend) << why;
    dir = ScratchDir();
  }
  void TearDown() override {
    backend.reset();
    if (!dir.empty())
      testshell::ShellOutput("rm -rf '" + dir + "'");
  }
  // Runs the application; its output (standard output and error).
  std::string Run(const std::string& tables, const std::string& body, int* status = nullptr,
                  const std::string& options = "All|IgnoreSysTables|Report") {
    std::ofstream(dir + "/app.xml") << Document(backend->Link(), tables, body, options);
    const testshell::ShellResult run = testshell::RunShell(
        "cd '" + dir +
        "' && MORVANE_DISPLAY=headless timeout -s KILL 120 " MORVANE_LOADER " _file=app.xml 2>&1 </dev/null");
    if (status)
      *status = run.code;
    return run.output;
  }
  bool Pg() const { return std::string(GetParam()) == "PostgreSQL"; }

  std::unique_ptr<Backend> backend;
  std::string dir;
};

// A table of every column type a document can declare.
const char* kEveryType =
    "    <db-Table Name=\"kinds\">\n"
    "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
    "      <db-Column Name=\"sa\" type=\"StringA\" Characters=\"40\"/>\n"
    "      <db-Column Name=\"sw\" type=\"StringW\" Characters=\"40\"/>\n"
    "      <db-Column Name=\"longa\" type=\"StringA\" Characters=\"300\"/>\n"
    "      <db-Column Name=\"ch\" type=\"Char\"/>\n"
    "      <db-Column Name=\"uch\" type=\"UChar\"/>\n"
    "      <db-Column Name=\"i16\" type=\"Int16\"/>\n"
    "      <db-Column Name=\"u16\" type=\"UInt16\"/>\n"
    "      <db-Column Name=\"i32\" type=\"Int32\"/>\n"
    "      <db-Column Name=\"u32\" type=\"UInt32\"/>\n"
    "      <db-Column Name=\"i64\" type=\"Int64\"/>\n"
    "      <db-Column Name=\"u64\" type=\"UInt64\"/>\n"
    "      <db-Column Name=\"f\" type=\"Float\"/>\n"
    "      <db-Column Name=\"d\" type=\"Double\"/>\n"
    "      <db-Column Name=\"num\" type=\"Numeric\" Scale=\"2\" Precision=\"10\"/>\n"
    "      <db-Column Name=\"made\" type=\"DateTime\"/>\n"
    "      <db-Column Name=\"ok\" type=\"Bool\"/>\n"
    "      <db-Column Name=\"bin\" type=\"Blob\"/>\n"
    "      <db-Index Name=\"bySa\"><db-IndexColumn Name=\"sa\"/></db-Index>\n"
    "    </db-Table>\n";

const char* kOpenAndReport = R"(
  step("open", function () { shopDb.open(); });
  cout.printLine("changes " + shopDb.connectChangesMade);
  if (shopDb.connectChangesMade) cout.print(shopDb.connectReport);)";

// The schema the provider made is the schema it finds at the next start: the
// second run of the same application connects without a change.
TEST_P(AdoApp, TheSecondRunOfAnApplicationConnectsWithoutChanges) {
  int status = -1;
  std::string first = Run(kEveryType, kOpenAndReport, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(first.rfind("open ok\r\nchanges true\r\n", 0), 0u) << first;
  EXPECT_NE(first.find("Successfully created table 'kinds'."), std::string::npos) << first;
  std::string again = Run(kEveryType, kOpenAndReport, &status);
  EXPECT_EQ(again, "open ok\r\nchanges false\r\n");
  EXPECT_EQ(status, 0);
  // The columns hold what their types say, MySQL's dates made as text included.
  std::string used = Run(kEveryType, std::string(kOpenAndReport) + R"(
  var rs = shopDb.openRecordset("SELECT * FROM kinds");
  var it = rs.openIterator();
  step("write", function () {
    it.moveNew();
    it.getField("made").value = new Date(2004, 2, 7, 17, 4, 9);
    it.getField("sw").value = "caf\u00e9";
    it.getField("ok").value = true;
    it.getField("d").value = 2.5;
    rs.commit();
  });
  var back = shopDb.openRecordset("SELECT * FROM kinds").openIterator();
  var made = back.getField("made").value;
  cout.printLine(made.getFullYear(), made.getMonth(), made.getDate(), made.getHours(), made.getMinutes(),
                 made.getSeconds(), back.getField("sw").value, back.getField("ok").value,
                 back.getField("d").value === 2.5);)", &status);
  EXPECT_EQ(used, "open ok\r\nchanges false\r\nwrite ok\r\n2004 2 7 17 4 9 caf\xC3\xA9 true true\r\n");
  EXPECT_EQ(status, 0);
}

const std::string kLedger =
    Table("ledger", {"id Int64 IsPrimaryKey=\"1\"", "amount Int32", "big UInt64", "note StringW Characters=\"20\""});

struct LedgerStep {
  const char* name;
  const char* body;    // after the open
  const char* output;  // what it prints after "open ok"
  const char* rows;    // the tool's "SELECT id, amount, big, note FROM ledger ORDER BY id"
};

// 64-bit keys and values above 2^32 travel as themselves: a row inserted
// under a key the script chose, updated and deleted by that key, each step
// an application run of its own, each checked with the database's own tool.
TEST_P(AdoApp, SixtyFourBitKeysAboveTwoToTheThirtyTwoAreInsertedUpdatedAndDeleted) {
  const LedgerStep steps[] = {
      {"insert", R"(
  var rs = shopDb.openRecordset("SELECT * FROM ledger");
  var it = rs.openIterator();
  step("insert", function () {
    it.moveNew();
    it.getField("id").value = 5000000001;
    it.getField("amount").value = 7;
    it.getField("big").value = 4294967305;
    it.getField("note").value = "first";
    rs.commit();
  });
  cout.printLine(rs.dirty, it.getField("id").value == 5000000001);)",
       "insert ok\r\nfalse true\r\n", "5000000001|7|4294967305|first\n"},
      {"insert by the server's other writer, then update both", R"(
  var rs = shopDb.openRecordset("SELECT * FROM ledger ORDER BY id");
  var it = rs.openIterator();
  step("update", function () {
    it.moveFirst();
    it.getField("amount").value = 8;
    it.moveNext();
    it.getField("note").value = "second";
    it.getField("big").value = 4294967306;
    rs.commit();
  });
  cout.printLine(rs.dirty, it.recordFlags);)",
       "update ok\r\nfalse 0\r\n", "5000000001|8|4294967305|first\n6000000002|1|4294967306|second\n"},
      {"delete", R"(
  var rs = shopDb.openRecordset("SELECT * FROM ledger ORDER BY id");
  var it = rs.openIterator();
  step("delete", function () {
    it.moveLast();
    it.deleteCurrent();
    rs.commit();
  });
  cout.printLine(it.recordCount);)",
       "delete ok\r\n1\r\n", "5000000001|8|4294967305|first\n"},
  };
  std::string open = R"(
  step("open", function () { shopDb.open(); });)";
  for (const LedgerStep& s : steps) {
    SCOPED_TRACE(s.name);
    int status = -1;
    std::string out = Run(kLedger, open + s.body, &status);
    EXPECT_EQ(out, std::string("open ok\r\n") + s.output);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(backend->Tool("SELECT id, amount, big, rtrim(note) FROM ledger ORDER BY id;"), s.rows);
    if (std::string(s.name) == "insert")
      backend->Tool("INSERT INTO ledger (id, amount, big, note) VALUES (6000000002, 1, 4294967295, 'other');");
  }
}

// A table whose name is two words is written as itself: its rows were
// taken for a table named by the last word, and dropped.
TEST_P(AdoApp, ATableNamedWithASpaceIsInsertedUpdatedAndDeleted) {
  const std::string tables =
      Table("my notes", {"id Int32 IsPrimaryKey=\"1\" isAutoIncrement=\"1\"", "note StringA Characters=\"20\""});
  const std::string quoted = std::string(GetParam()) == "MariaDB" ? "`my notes`" : "\"my notes\"";
  const std::string open = "\n  step(\"open\", function () { shopDb.open(); });\n"
                           "  var rs = shopDb.openRecordset('SELECT * FROM " + quoted + " ORDER BY id');\n"
                           "  var it = rs.openIterator();\n";
  struct Step {
    const char* body;
    const char* rows;
  } steps[] = {
      {R"(step("insert", function () {
    for (var i = 1; i <= 2; i++) { it.moveNew(); it.getField("note").value = "n" + i; }
    rs.commit();
  });)", "n1\nn2\n"},
      {R"(step("change", function () {
    it.moveFirst();
    it.getField("note").value = "changed";
    it.moveNext();
    it.deleteCurrent();
    rs.commit();
  });)", "changed\n"},
  };
  for (const Step& s : steps) {
    std::string out = Run(tables, open + s.body);
    EXPECT_EQ(out.substr(out.find("open ok")), std::string("open ok\r\n") + (s.rows[0] == 'n' ? "insert" : "change") +
                                                  " ok\r\n");
    EXPECT_EQ(backend->Tool("SELECT rtrim(note) FROM " + quoted + " ORDER BY id;"), s.rows);
  }
}

// A Char column holds its character, on every server.
TEST_P(AdoApp, CharColumnsHoldTheirCharacter) {
  const std::string tables =
      Table("marks", {"id Int32 IsPrimaryKey=\"1\" isAutoIncrement=\"1\"", "mark Char"});
  int status = -1;
  std::string out = Run(tables, R"(
  step("open", function () { shopDb.open(); });
  var rs = shopDb.openRecordset("SELECT * FROM marks");
  var it = rs.openIterator();
  var marks = ["Z", "9", "\u00e9"];
  step("write", function () {
    for (var i = 0; i < marks.length; i++) { it.moveNew(); it.getField("mark").value = marks[i]; }
    rs.commit();
  });
  var back = shopDb.openRecordset("SELECT * FROM marks ORDER BY id").openIterator();
  back.moveFirst();
  for (var r = 0; r < back.recordCount; r++, back.moveNext()) cout.printLine(escape(back.getField("mark").value));)",
                        &status);
  EXPECT_EQ(out, "open ok\r\nwrite ok\r\nZ\r\n9\r\n%E9\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(backend->Tool("SELECT mark FROM marks ORDER BY id;"), "Z\n9\n\xC3\xA9\n");
}

// A table made by the database's own tool, which the application does not
// declare: rows are inserted (the identity written back), updated and
// deleted by the key the database gives the table.
TEST_P(AdoApp, ATableTheApplicationDoesNotDeclareIsWrittenByItsOwnKey) {
  std::string create;
  if (Pg()) {
    create = "CREATE TABLE people (id serial primary key, name varchar(40), score double precision);";
  } else if (std::string(GetParam()) == "MariaDB") {
    auto* my = static_cast<MariaDbBackend*>(backend.get());
    my->server->Sql("", "CREATE DATABASE `" + my->database + "`");
    create = "CREATE TABLE people (id int auto_increment primary key, name varchar(40), score double);";
  } else {
    create = "CREATE TABLE people (id integer primary key autoincrement, name varchar(40), score double);";
  }
  backend->Tool(create + "INSERT INTO people (name, score) VALUES ('Ada', 1.5);"
                         "INSERT INTO people (name, score) VALUES ('Bob', 2);");
  int status = -1;
  std::string out = Run("", R"(
  step("open", function () { shopDb.open(); });
  var rs = shopDb.openRecordset("SELECT * FROM people ORDER BY id");
  var it = rs.openIterator();
  it.moveFirst();
  cout.printLine(typeof it.getField("score").value, it.getField("score").value === 1.5);
  step("commit", function () {
    it.getField("score").value = 4.25;
    it.moveNext();
    it.deleteCurrent();
    it.moveNew();
    it.getField("name").value = "Jonas M\u00fcller";
    it.getField("score").value = 0.5;
    rs.commit();
  });
  cout.printLine("new id", it.getField("id").value, rs.dirty);)",
                        &status, "IgnoreConflicts");
  EXPECT_EQ(out, "open ok\r\nnumber true\r\ncommit ok\r\nnew id 3 false\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(backend->Tool("SELECT id, name, score FROM people ORDER BY id;"), "1|Ada|4.25\n3|Jonas M\xC3\xBCller|0.5\n");
}

// A field the user clears holds no value: its row stores NULL, a date and a
// number alike (a cleared date kept the old date, a cleared number stored
// 0). A character beyond Latin-1 set into a Char field is refused with a
// message and the field keeps its character (it was cut to its low byte,
// "中" stored as "-").
TEST_P(AdoApp, AClearedFieldStoresNullAndACharacterBeyondLatin1IsRefused) {
  const std::string tables =
      Table("cleared", {"id Int32 IsPrimaryKey=\"1\"", "made DateTime", "amount Int32", "grade Char"});
  int status = -1;
  std::string out = Run(tables, R"(
  step("open", function () { shopDb.open(); });
  var rs = shopDb.openRecordset("SELECT * FROM cleared");
  var it = rs.openIterator();
  step("insert", function () {
    it.moveNew();
    it.getField("id").value = 1;
    it.getField("made").value = new Date(2004, 2, 7, 17, 4, 9);
    it.getField("amount").value = 7;
    it.getField("grade").value = "S";
    rs.commit();
  });
  var again = shopDb.openRecordset("SELECT * FROM cleared").openIterator();
  step("grade", function () { again.getField("grade").value = "\u4e2d"; });
  step("clear", function () {
    again.getField("made").value = "";
    again.getField("amount").value = "";
    again.recordset.commit();
  });
  cout.printLine(again.getField("made").value === null, again.getField("amount").value === null,
                 again.getField("grade").value);)",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "open ok\r\ninsert ok\r\n"
            "grade ERR Morvane Runtime Error : DT_ERR_DB_FIELD_CHAR_RANGE : Field 'grade' takes one Latin-1 "
            "character: '\xE4\xB8\xAD' is beyond them. The field keeps its value.\r\n"
            "clear ok\r\ntrue true S\r\n");
  EXPECT_EQ(backend->Tool("SELECT id, made IS NULL, amount IS NULL, grade FROM cleared;"),
            Pg() ? "1|t|t|S\n" : "1|1|1|S\n");
}

// A blob goes out as it came in: written from a script's text of one
// character per byte, it is stored as those bytes, a query's rows hold the
// blob column, and copied to another row it stays byte for byte.
TEST_P(AdoApp, ABlobIsStoredAndReadAsItsBytes) {
  const std::string tables =
      Table("photos", {"id Int32 IsPrimaryKey=\"1\"", "photo Blob"});
  int status = -1;
  std::string out = Run(tables, R"(
  step("open", function () { shopDb.open(); });
  var bytes = "";
  for (var i = 0; i < 256; i++) bytes += String.fromCharCode(i);
  var rs = shopDb.openRecordset("SELECT * FROM photos");
  var it = rs.openIterator();
  step("write", function () {
    it.moveNew();
    it.getField("id").value = 1;
    it.getField("photo").value = bytes;
    it.moveNew();
    it.getField("id").value = 2;
    rs.commit();
  });
  var back = shopDb.openRecordset("SELECT * FROM photos ORDER BY id").openIterator();
  back.moveFirst();
  var photo = back.getField("photo").value;
  cout.printLine(back.fieldCount, typeof photo, photo === bytes);
  back.moveNext();
  step("copy", function () { back.getField("photo").value = photo; back.recordset.commit(); });)",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "open ok\r\nwrite ok\r\n2 string true\r\ncopy ok\r\n");
  std::string all;
  for (int i = 0; i < 256; ++i) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", i);
    all += hex;
  }
  const std::string sql = Pg() ? "SELECT id, length(photo), encode(photo, 'hex') = '" + all + "' FROM photos ORDER BY id;"
                               : "SELECT id, length(photo), lower(hex(photo)) = '" + all + "' FROM photos ORDER BY id;";
  EXPECT_EQ(backend->Tool(sql), Pg() ? "1|256|t\n2|256|t\n" : "1|256|1\n2|256|1\n");
}

// Text is stored as written or refused, never cut: a zero character inside
// text does not come back whole through the drivers (PostgreSQL's text holds
// none and stored "a"; SQLite's driver cuts it on the way in, MariaDB's on
// the way back), so writing it into a field is refused with a message naming
// the field. Blanks at the end of text are kept in the columns the
// application makes (they were made fixed-length, whose padding took the
// typed blanks with it), while a fixed-length column made by another program
// still reads without its padding.
TEST_P(AdoApp, TextIsStoredWholeOrRefusedNeverCut) {
  const std::string tables =
      Table("notes", {"id Int32 IsPrimaryKey=\"1\"", "na StringA Characters=\"40\"", "nw StringW Characters=\"40\"",
                      "longa StringA Characters=\"300\""}) +
      Table("padded", {"id Int32 IsPrimaryKey=\"1\"", "p StringA Characters=\"8\""});
  // A fixed-length column made before, as the application declares it: kept as it is.
  if (std::string(GetParam()) == "MariaDB") {  // its database is made by the first open otherwise
    auto* my = static_cast<MariaDbBackend*>(backend.get());
    my->server->Sql("", "CREATE DATABASE `" + my->database + "`");
  }
  backend->Tool("CREATE TABLE padded (id int primary key, p char(8)); INSERT INTO padded VALUES (1, 'ab');");
  int status = -1;
  std::string out = Run(tables, R"js(
  step("open", function () { shopDb.open(); });
  cout.printLine(shopDb.connectReport.indexOf("padded") < 0);
  var rs = shopDb.openRecordset("SELECT * FROM notes");
  var it = rs.openIterator();
  it.moveNew();
  it.getField("id").value = 1;
  step("zero a", function () { it.getField("na").value = "a\u0000b"; });
  step("zero w", function () { it.getField("nw").value = "\u00e9\u0000"; });
  it.moveNew();
  it.getField("id").value = 2;
  it.getField("na").value = "ab  ";
  it.getField("nw").value = " \u00e9 \t";
  it.getField("longa").value = "x\n ";
  step("commit", function () { rs.commit(); });
  var back = shopDb.openRecordset("SELECT * FROM notes ORDER BY id").openIterator();
  back.moveFirst();
  for (var r = 0; r < back.recordCount; r++, back.moveNext())
    cout.printLine(escape(back.getField("na").value), escape(back.getField("nw").value),
                   escape(back.getField("longa").value));
  var padded = shopDb.openRecordset("SELECT * FROM padded").openIterator();
  cout.printLine(escape(padded.getField("p").value));)js",
                        &status);
  EXPECT_EQ(status, 0);
  const std::string refused =
      "Morvane Runtime Error : DT_ERR_DB_FIELD_ZERO_CHAR : Field 'na' cannot hold 'a\\0b': this database keeps no "
      "text with a zero character in it. The field keeps its value.";
  EXPECT_EQ(out, "open ok\r\ntrue\r\nzero a ERR " + refused + "\r\nzero w ERR " +
                     "Morvane Runtime Error : DT_ERR_DB_FIELD_ZERO_CHAR : Field 'nw' cannot hold '\xC3\xA9\\0': "
                     "this database keeps no text with a zero character in it. The field keeps its value.\r\n"
                     "commit ok\r\nnull null null\r\nab%20%20 %20%E9%20%09 x%0A%20\r\nab\r\n");
  const std::string hex = Pg() ? "SELECT id, encode(convert_to(na, 'UTF8'), 'hex'), encode(convert_to(nw, 'UTF8'), "
                                 "'hex'), encode(convert_to(longa, 'UTF8'), 'hex') FROM notes ORDER BY id;"
                               : "SELECT id, hex(na), hex(nw), hex(longa) FROM notes ORDER BY id;";
  const std::string refusedRow = std::string(GetParam()) == "MariaDB" ? "1|NULL|NULL|NULL\n" : "1|||\n";
  const std::string keptRow = Pg() ? "2|61622020|20c3a92009|780a20\n" : "2|61622020|20C3A92009|780A20\n";
  EXPECT_EQ(backend->Tool(hex), refusedRow + keptRow);
}

// A character beyond 16 bits (an emoji) in 8-bit and wide text columns is
// stored whole, read back by the database's own tool as its UTF-8 bytes, and
// read back whole by the application.
TEST_P(AdoApp, ACharacterBeyondSixteenBitsIsStoredWhole) {
  const std::string tables =
      Table("notes", {"id Int32 IsPrimaryKey=\"1\"", "na StringA Characters=\"40\"", "nw StringW Characters=\"40\""});
  int status = -1;
  ASSERT_EQ(Run(tables, R"(step("open", function () { shopDb.open(); });)", &status), "open ok\r\n");
  backend->Tool("INSERT INTO notes (id, na, nw) VALUES (2, 'Seed  ', 'Seed  ');");
  std::string out = Run(tables, R"js(
  var rs = shopDb.openRecordset("SELECT * FROM notes");
  var it = rs.openIterator();
  it.moveNew();
  it.getField("id").value = 1;
  it.getField("na").value = "a\uD83D\uDE00";
  it.getField("nw").value = "\uD83D\uDE00w";
  step("commit", function () { rs.commit(); });
  var urs = shopDb.openRecordset("SELECT * FROM notes WHERE id = 2");
  var up = urs.openIterator();
  up.getField("na").value = "b\uD83D\uDE00";
  up.getField("nw").value = "\uD83D\uDE00x";
  step("update", function () { urs.commit(); });
  var back = shopDb.openRecordset("SELECT * FROM notes ORDER BY id").openIterator();
  for (back.moveFirst(); back.recordExists; back.moveNext())
    cout.printLine(back.getField("na").value == "a\uD83D\uDE00" || back.getField("na").value == "b\uD83D\uDE00",
                   back.getField("nw").value.length);)js",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "commit ok\r\nupdate ok\r\ntrue 3\r\ntrue 3\r\n");
  const std::string hex = Pg() ? "SELECT id, encode(convert_to(na, 'UTF8'), 'hex'), encode(convert_to(nw, 'UTF8'), "
                                 "'hex') FROM notes ORDER BY id;"
                               : "SELECT id, hex(na), hex(nw) FROM notes ORDER BY id;";
  EXPECT_EQ(backend->Tool(hex), Pg() ? "1|61f09f9880|f09f988077\n2|62f09f9880|f09f988078\n"
                                     : "1|61F09F9880|F09F988077\n2|62F09F9880|F09F988078\n");
}

// Tables the application makes, alters and drops with its own SQL after the
// connection opened: rows added through a recordset get their keys read back
// and change afterwards, by whatever key the table has now; also after a
// transaction that made a table rolled back (MariaDB keeps what a statement
// made: its DDL commits at once).
TEST_P(AdoApp, TablesTheApplicationMakesItselfAreWrittenByTheirKeys) {
  const std::string identity = Pg() ? "id serial primary key"
                               : std::string(GetParam()) == "MariaDB" ? "id int auto_increment primary key"
                                                                      : "id integer primary key autoincrement";
  int status = -1;
  std::string out = Run("", "  var identity = \"" + identity + "\";\n" + schemachange::kRowsFunction + R"js(
  step("create", function () {
    shopDb.execute("CREATE TABLE t (" + identity + ", name varchar(40))");
    rows(shopDb, "id");
  });
  step("alter", function () {
    shopDb.execute("ALTER TABLE t ADD COLUMN qty integer");
    var rs = shopDb.openRecordset("SELECT * FROM t");
    var it = rs.openIterator();
    it.moveFirst();
    var f = it.getField("qty");
    cout.printLine("qty " + (f.column ? "known" : "unknown"));
    f.value = 7;
    rs.commit();
  });
  step("another key", function () {
    shopDb.execute("DROP TABLE t");
    shopDb.execute("CREATE TABLE t (code varchar(10) primary key, name varchar(40))");
    rows(shopDb, "code", "k1");
  });
  step("rolled back", function () {
    shopDb.beginTransaction();
    shopDb.execute("DROP TABLE t");
    shopDb.execute("CREATE TABLE t (" + identity + ", name varchar(40))");
    rows(shopDb, "id");
    shopDb.abortTransaction();
    shopDb.execute("DROP TABLE IF EXISTS t");
    shopDb.execute("CREATE TABLE t (ref varchar(10) primary key, name varchar(40))");
    rows(shopDb, "ref", "r1");
  });)js",
                        &status);
  EXPECT_EQ(out, "id 1\r\nchanged\r\ncreate ok\r\nqty known\r\nalter ok\r\ncode k1\r\nchanged\r\nanother key ok\r\n"
                 "id 1\r\nchanged\r\nref r1\r\nchanged\r\nrolled back ok\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(backend->Tool("SELECT * FROM t;"), "r1|changed\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, AdoApp, ::testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

namespace {

// Exact decimals on the servers that keep them: what a script writes into a
// Numeric field, a number or a text, reaches the column with every digit,
// also beyond what a double holds, read back by the server's own tool.
class AdoServerApp : public AdoApp {};

TEST_P(AdoServerApp, NumericColumnsTakeNumbersAndTextWithEveryDigit) {
  struct Case {
    const char* script;  // what the script writes
    const char* stored;  // what the tool reads
  } cases[] = {
      {"12.5", "12.50"},
      {"-0.05", "-0.05"},
      {"\"1234.56\"", "1234.56"},
      {"\"123456789012345678.91\"", "123456789012345678.91"},  // 20 digits: no double holds them
      {"\"-99999999999999999.99\"", "-99999999999999999.99"},
  };
  const std::string tables = Table("amounts", {"id Int32 IsPrimaryKey=\"1\" isAutoIncrement=\"1\"",
                                               "num Numeric Scale=\"2\" Precision=\"20\""});
  std::string body = R"(
  step("open", function () { shopDb.open(); });
  var rs = shopDb.openRecordset("SELECT * FROM amounts");
  var it = rs.openIterator();
  step("write", function () {)";
  std::string stored;
  for (const Case& c : cases) {
    body += std::string("\n    it.moveNew();\n    it.getField(\"num\").value = ") + c.script + ";";
    stored += std::string(c.stored) + "\n";
  }
  body += R"(
    rs.commit();
  });
  var back = shopDb.openRecordset("SELECT * FROM amounts ORDER BY id").openIterator();
  back.moveFirst();
  cout.printLine(back.getField("num").value === 12.5);)";
  int status = -1;
  EXPECT_EQ(Run(tables, body, &status), "open ok\r\nwrite ok\r\ntrue\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(backend->Tool("SELECT num FROM amounts ORDER BY id;"), stored);
}

// A numeric of more digits than the runtime's decimal holds, written by the
// server's other writer, reads without an error: as its exact digits where
// the runtime cannot hold them.
TEST_P(AdoServerApp, ALargeNumericReadsWithoutAnError) {
  const std::string tables =
      Table("amounts", {"id Int32 IsPrimaryKey=\"1\"", "num Numeric Scale=\"4\" Precision=\"28\""});
  int status = -1;
  ASSERT_EQ(Run(tables, R"(step("open", function () { shopDb.open(); });)", &status), "open ok\r\n");
  backend->Tool("INSERT INTO amounts (id, num) VALUES (1, 123456789012345678901234.5678), (2, 12.5);");
  std::string out = Run(tables, R"(
  var it = shopDb.openRecordset("SELECT * FROM amounts ORDER BY id").openIterator();
  it.moveFirst();
  step("read", function () { cout.printLine(String(it.getField("num").value)); });
  it.moveNext();
  step("read", function () { cout.printLine(String(it.getField("num").value)); });)",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "123456789012345678901234.5678\r\nread ok\r\n12.5\r\nread ok\r\n");
}

// A server keeps a time with fractions of a second and a real beyond a
// float: a change to such a row commits (every commit failed with "no
// conflict found"), and a real change by another writer is still reported,
// then overwritten by committing again.
TEST_P(AdoServerApp, ARowTheServerKeepsMorePreciselyStillCommits) {
  const std::string tables =
      Table("visits", {"id Int32 IsPrimaryKey=\"1\"", "seen DateTime", "f Float", "note StringA Characters=\"20\""});
  int status = -1;
  ASSERT_EQ(Run(tables, R"(step("open", function () { shopDb.open(); });)", &status), "open ok\r\n");
  backend->Tool(Pg() ? "INSERT INTO visits (id, seen, f, note) VALUES (1, '2001-02-03 04:05:06.789', 0.1, 'a');"
                     : "INSERT INTO visits (id, seen, f, note) VALUES (1, '2001-02-03 04:05:06', 0.1, 'a');");
  std::string out = Run(tables, R"(
  var rs = shopDb.openRecordset("SELECT * FROM visits WHERE id = 1");
  var it = rs.openIterator();
  it.getField("seen").value = new Date(2010, 0, 2, 3, 4, 5);
  it.getField("f").value = 2.5;
  step("change", function () { rs.commit(); });
  rs = shopDb.openRecordset("SELECT * FROM visits WHERE id = 1");
  it = rs.openIterator();
  it.getField("note").value = "mine";
  shopDb.execute("UPDATE visits SET note = 'theirs' WHERE id = 1");
  step("conflict", function () { rs.commit(); });
  step("again", function () { rs.commit(); });)",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.substr(0, out.find("conflict")), "change ok\r\n");
  EXPECT_NE(out.find("conflict ERR "), std::string::npos) << out;
  EXPECT_NE(out.find("again ok"), std::string::npos) << out;
  EXPECT_EQ(backend->Tool("SELECT seen, f, rtrim(note) FROM visits;"),
            Pg() ? "2010-01-02 03:04:05+00|2.5|mine\n" : "2010-01-02 03:04:05|2.5|mine\n");
}

// A date kept with a fraction of a second (MariaDB's driver hands it over as
// text) reads as the date, rounded to the whole second the value holds; the
// row opens, takes its own date back unchanged and commits another change,
// and the stored date keeps its fraction.
TEST_P(AdoServerApp, ADateWithAFractionOfASecondReadsAsTheDateAndItsRowCommits) {
  const std::string tables =
      Table("visits", {"id Int32 IsPrimaryKey=\"1\"", "seen DateTime", "note StringA Characters=\"20\""});
  int status = -1;
  ASSERT_EQ(Run(tables, R"(step("open", function () { shopDb.open(); });)", &status), "open ok\r\n");
  backend->Tool("INSERT INTO visits (id, seen, note) VALUES (1, '2001-02-03 04:05:06.789', 'a'), "
                "(2, '2001-02-03 23:59:59.5', 'b'), (3, '2001-02-03 04:05:06.25', 'c');");
  std::string out = Run(tables, R"(
  var rs = shopDb.openRecordset("SELECT * FROM visits ORDER BY id");
  var it = rs.openIterator();
  for (it.moveFirst(); it.recordExists; it.moveNext()) {
    var d = it.getField("seen").value;
    cout.printLine(d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds());
    step("same date", function () { it.getField("seen").value = it.getField("seen").value; });
    it.getField("note").value = "mine";
  }
  step("commit", function () { rs.commit(); });)",
                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "2001 2 3 4 5 7\r\nsame date ok\r\n2001 2 4 0 0 0\r\nsame date ok\r\n2001 2 3 4 5 6\r\n"
            "same date ok\r\ncommit ok\r\n");
  EXPECT_EQ(backend->Tool("SELECT seen, rtrim(note) FROM visits ORDER BY id;"),
            Pg() ? "2001-02-03 04:05:06.789+00|mine\n2001-02-03 23:59:59.5+00|mine\n2001-02-03 04:05:06.25+00|mine\n"
                 : "2001-02-03 04:05:06.789|mine\n2001-02-03 23:59:59.5|mine\n2001-02-03 04:05:06.25|mine\n");
}


}  // namespace

namespace {

// Every kind of value a script writes, into every column type but the
// numeric (whose scale the servers keep and SQLite does not), over each
// provider. What the runtime refuses is refused alike everywhere, and what
// it takes a fresh recordset reads back alike.
const char* const kMatrixKinds[] = {
    "undefined", "null", "true", "false", "0", "-7", "2.5", "NaN", "Infinity", "1e300", "\"42\"", "\"abc\"",
    "\"  \"", "\"\"", "\"x\"", "\"\\u00e9\"", "new Date(2004, 2, 7, 10, 30, 0)", "new Date(NaN)", "({a: 1})",
    "[1, 2]", "function () {}", "5", "5.5", "255", "65535", "4294967295", "-2147483648", "9007199254740991",
    "\"18446744073709551615\"", "1.5e-7", "\"Jonas M\\u00fcller\"", "\"2004-03-07 10:30:00\""};
const char* const kMatrixColumns[] = {"uch", "i16", "u16", "i32", "u32", "i64", "u64", "f",
                                      "d",   "ok",  "made", "ch", "sa",  "sw",  "bin"};

// Per kind, "w" and each write's outcome (ok, or the error id with
// DT_ERR_DB_FIELD_ left off); then the commit; then per row "r" and each
// field as the script reads it back (its type and escaped text, or null).
const char* const kMatrixExpected = R"(w0 ok ok ok ok ok ok ok ok ok ok ok ok ok ok ok
w1 ok ok ok ok ok ok ok ok ok ok ok ok ok ok ok
w2 ok ok ok ok ok ok ok ok ok ok !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w3 ok ok ok ok ok ok ok ok ok ok !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w4 ok ok ok ok ok ok ok ok ok ok ok ok ok ok !NOT_BYTES
w5 !RANGE ok !RANGE ok !RANGE ok !RANGE ok ok !NOT_TRUTH !DATE_RANGE !NOT_CHAR ok ok !NOT_BYTES
w6 !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE ok ok !NOT_TRUTH ok !NOT_CHAR ok ok !NOT_BYTES
w7 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w8 !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w9 !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE ok !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w10 ok ok ok ok ok ok ok ok ok !NOT_TRUTH !DATE_TEXT !NOT_CHAR ok ok ok
w11 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !DATE_TEXT !NOT_CHAR ok ok ok
w12 ok ok ok ok ok ok ok ok ok ok !DATE_TEXT !NOT_CHAR ok ok ok
w13 ok ok ok ok ok ok ok ok ok ok ok ok ok ok ok
w14 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !DATE_TEXT ok ok ok ok
w15 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !DATE_TEXT ok ok ok ok
w16 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH ok !NOT_CHAR ok ok !NOT_BYTES
w17 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w18 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w19 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w20 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !NOT_DATE !NOT_CHAR !NOT_TEXT !NOT_TEXT !NOT_BYTES
w21 ok ok ok ok ok ok ok ok ok !NOT_TRUTH ok ok ok ok !NOT_BYTES
w22 !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE ok ok !NOT_TRUTH ok !NOT_CHAR ok ok !NOT_BYTES
w23 ok ok ok ok ok ok ok ok ok !NOT_TRUTH ok !NOT_CHAR ok ok !NOT_BYTES
w24 !RANGE !RANGE ok ok ok ok ok ok ok !NOT_TRUTH !DATE_RANGE !NOT_CHAR ok ok !NOT_BYTES
w25 !RANGE !RANGE !RANGE !RANGE ok ok ok ok ok !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w26 !RANGE !RANGE !RANGE ok !RANGE ok !RANGE ok ok !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w27 !RANGE !RANGE !RANGE !RANGE !RANGE ok ok ok ok !NOT_TRUTH !NOT_DATE !NOT_CHAR ok ok !NOT_BYTES
w28 !RANGE !RANGE !RANGE !RANGE !RANGE !RANGE ok ok ok !NOT_TRUTH !DATE_TEXT !NOT_CHAR ok ok ok
w29 !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE !NOT_WHOLE ok ok !NOT_TRUTH ok !NOT_CHAR ok ok !NOT_BYTES
w30 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH !DATE_TEXT !NOT_CHAR ok ok ok
w31 !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_NUMBER !NOT_TRUTH ok !NOT_CHAR ok ok ok
commit ok
r0 | null | null | null | null | null | null | null | null | null | null | null | null | null | null | null
r1 | null | null | null | null | null | null | null | null | null | null | null | null | null | null | null
r2 | number:1 | number:1 | number:1 | number:1 | number:1 | number:1 | number:1 | number:1 | number:1 | boolean:true | null | null | string:true | string:true | null
r3 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | boolean:false | null | null | string:false | string:false | null
r4 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | number:0 | boolean:false | object:1899-12-30T00%3A00%3A00.000Z | string:0 | string:0 | string:0 | null
r5 | null | number:-7 | null | number:-7 | null | number:-7 | null | number:-7 | number:-7 | null | null | null | string:-7 | string:-7 | null
r6 | null | null | null | null | null | null | null | number:2.5 | number:2.5 | null | object:1900-01-01T12%3A00%3A00.000Z | null | string:2.5 | string:2.5 | null
r7 | null | null | null | null | null | null | null | null | null | null | null | null | string:NaN | string:NaN | null
r8 | null | null | null | null | null | null | null | null | null | null | null | null | string:Infinity | string:Infinity | null
r9 | null | null | null | null | null | null | null | null | number:1e+300 | null | null | null | string:1e+300 | string:1e+300 | null
r10 | number:42 | number:42 | number:42 | number:42 | number:42 | number:42 | number:42 | number:42 | number:42 | null | null | null | string:42 | string:42 | string:42
r11 | null | null | null | null | null | null | null | null | null | null | null | null | string:abc | string:abc | string:abc
r12 | null | null | null | null | null | null | null | null | null | null | null | null | string:%20%20 | string:%20%20 | string:%20%20
r13 | null | null | null | null | null | null | null | null | null | null | null | null | string: | string: | string:
r14 | null | null | null | null | null | null | null | null | null | null | null | string:x | string:x | string:x | string:x
r15 | null | null | null | null | null | null | null | null | null | null | null | string:%E9 | string:%E9 | string:%E9 | string:%E9
r16 | null | null | null | null | null | null | null | null | null | null | object:2004-03-07T10%3A30%3A00.000Z | null | string:3/7/2004%2010%3A30%3A00%20AM | string:3/7/2004%2010%3A30%3A00%20AM | null
r17 | null | null | null | null | null | null | null | null | null | null | null | null | string:%7B%7D | string:%7B%7D | null
r18 | null | null | null | null | null | null | null | null | null | null | null | null | string:%7B%22a%22%3A%221%22%7D | string:%7B%22a%22%3A%221%22%7D | null
r19 | null | null | null | null | null | null | null | null | null | null | null | null | string:%7B%220%22%3A%221%22%2C%20%221%22%3A%222%22%7D | string:%7B%220%22%3A%221%22%2C%20%221%22%3A%222%22%7D | null
r20 | null | null | null | null | null | null | null | null | null | null | null | null | null | null | null
r21 | number:5 | number:5 | number:5 | number:5 | number:5 | number:5 | number:5 | number:5 | number:5 | null | object:1900-01-04T00%3A00%3A00.000Z | string:5 | string:5 | string:5 | null
r22 | null | null | null | null | null | null | null | number:5.5 | number:5.5 | null | object:1900-01-04T12%3A00%3A00.000Z | null | string:5.5 | string:5.5 | null
r23 | number:255 | number:255 | number:255 | number:255 | number:255 | number:255 | number:255 | number:255 | number:255 | null | object:1900-09-11T00%3A00%3A00.000Z | null | string:255 | string:255 | null
r24 | null | null | number:65535 | number:65535 | number:65535 | number:65535 | number:65535 | number:65535 | number:65535 | null | null | null | string:65535 | string:65535 | null
r25 | null | null | null | null | number:4294967295 | number:4294967295 | number:4294967295 | number:4294967296 | number:4294967295 | null | null | null | string:4294967295 | string:4294967295 | null
r26 | null | null | null | number:-2147483648 | null | number:-2147483648 | null | number:-2147483648 | number:-2147483648 | null | null | null | string:-2147483648 | string:-2147483648 | null
r27 | null | null | null | null | null | number:9007199254740991 | number:9007199254740991 | number:9007199254740992 | number:9007199254740991 | null | null | null | string:9007199254740991 | string:9007199254740991 | null
r28 | null | null | null | null | null | null | string:18446744073709551615 | number:18446744073709552000 | number:18446744073709552000 | null | null | null | string:18446744073709551615 | string:18446744073709551615 | string:18446744073709551615
r29 | null | null | null | null | null | null | null | number:1.500000053056283e-7 | number:1.5e-7 | null | object:1899-12-30T00%3A00%3A00.000Z | null | string:1.5e-07 | string:1.5e-07 | null
r30 | null | null | null | null | null | null | null | null | null | null | null | null | string:Jonas%20M%FCller | string:Jonas%20M%FCller | string:Jonas%20M%FCller
r31 | null | null | null | null | null | null | null | null | null | null | object:2004-03-07T10%3A30%3A00.000Z | null | string:2004-03-07%2010%3A30%3A00 | string:2004-03-07%2010%3A30%3A00 | string:2004-03-07%2010%3A30%3A00
)";

// Replaces one field of a row of the read-back lines with "*".
void Blank(std::string& text, const std::string& row, int column) {
  size_t from = text.find("\n" + row + " | ") + 1;
  for (int c = 0; c <= column; ++c) from = text.find(" | ", from) + 3;
  const size_t to = std::min(text.find(" | ", from), text.find('\n', from));
  text.replace(from, to - from, "*");
}

}  // namespace

TEST_P(AdoApp, EveryValueKindIsRefusedOrReadBackAlikeOnEveryProvider) {
  std::string list, names;
  for (const char* k : kMatrixKinds) list += std::string(list.empty() ? "" : ",\n    ") + k;
  for (const char* c : kMatrixColumns) names += std::string(names.empty() ? "\"" : ", \"") + c + "\"";
  const std::string body = R"(
  shopDb.open();
  var kinds = [
    )" + list + R"(];
  var columns = [)" + names + R"(];
  var rs = shopDb.openRecordset("SELECT * FROM kinds ORDER BY id");
  var it = rs.openIterator();
  for (var k = 0; k < kinds.length; k++) {
    it.moveNew();
    it.getField("id").value = k + 1;
    var line = "w" + k;
    for (var c = 0; c < columns.length; c++) {
      try { it.getField(columns[c]).value = kinds[k]; line += " ok"; }
      catch (e) { line += " !" + e.message.split(" : ")[1].replace("DT_ERR_DB_FIELD_", "").replace("DT_ERR_", ""); }
    }
    cout.printLine(line);
  }
  step("commit", function () { rs.commit(); });
  var back = shopDb.openRecordset("SELECT * FROM kinds ORDER BY id").openIterator();
  back.moveFirst();
  for (var n = 0; n < back.recordCount; n++, back.moveNext()) {
    var line = "r" + (back.getField("id").value - 1);
    for (var c = 0; c < columns.length; c++) {
      var v = back.getField(columns[c]).value;
      line += " | " + (v === null ? "null" : typeof v + ":" + escape(v instanceof Date ? v.toISOString() : String(v)));
    }
    cout.printLine(line);
  })";
  int status = -1;
  const std::string out = Run(kEveryType, body, &status);
  EXPECT_EQ(status, 0);
  std::string lines;
  for (char c : out)
    if (c != '\r') lines += c;
  std::string expected = kMatrixExpected;
  if (std::string(GetParam()) == "SQLite") {
    // SQLite's ODBC driver reads a double through 15 digits of text, and the
    // engine keeps an unsigned beyond 2^63 as a real: those cells are the
    // driver's and the engine's doing, not the runtime's.
    for (std::string* text : {&lines, &expected}) {
      Blank(*text, "r27", 8);
      Blank(*text, "r28", 6);
      Blank(*text, "r28", 8);
    }
  }
  EXPECT_EQ(lines, expected);
}

// A server holds a numeric to its declared precision and scale: more whole
// digits are refused at the write (the commit failed with the server's own
// words, or the value was stored), and so are more decimal places in text,
// what a user types, which the server rounded away ("2.555" was stored as
// 2.56). A script's number is the server's to round, as before.
TEST_P(AdoServerApp, ANumericTakesTheDeclaredDigitsOrIsRefused) {
  const struct {
    const char* written;
    const char* outcome;  // "ok", or the error with the field's part of the message
    const char* stored;   // what the tool reads, "" when refused
  } cases[] = {
      {"\"2.50\"", "ok", "2.50"},
      {"\"-99999999.99\"", "ok", "-99999999.99"},
      {"\" 7.1000 \"", "ok", "7.10"},
      {"2.125", "ok", "2.13"},
      {"\"2.555\"", "SCALE : Field 'num' keeps 2 decimal places: '2.555' has more.", ""},
      {"\"1.5e-7\"", "SCALE : Field 'num' keeps 2 decimal places: '1.5e-7' has more.", ""},
      {"\"123456789.5\"",
       "RANGE : Field 'num' takes numbers from -99999999.99 to 99999999.99: '123456789.5' is out of range.", ""},
      {"123456789",
       "RANGE : Field 'num' takes numbers from -99999999.99 to 99999999.99: '123456789' is out of range.", ""},
  };
  const std::string tables = Table("amounts", {"id Int32 IsPrimaryKey=\"1\" isAutoIncrement=\"1\"",
                                               "num Numeric Scale=\"2\" Precision=\"10\""});
  std::string body = R"(
  step("open", function () { shopDb.open(); });
  var rs = shopDb.openRecordset("SELECT * FROM amounts");
  var it = rs.openIterator();)";
  std::string expected = "open ok\n", stored;
  for (const auto& c : cases) {
    body += std::string("\n  it.moveNew();\n  try { it.getField(\"num\").value = ") + c.written +
            "; cout.printLine(\"ok\"); } catch (e) { cout.printLine(e.message.split(\"DT_ERR_DB_FIELD_\")[1]); }";
    expected += std::string(c.outcome) + (std::string(c.outcome) == "ok" ? "" : " The field keeps its value.") + "\n";
    if (*c.stored) stored += std::string(c.stored) + "\n";
  }
  body += R"(
  step("commit", function () { rs.commit(); });)";
  expected += "commit ok\n";
  int status = -1;
  std::string out, raw = Run(tables, body, &status);
  for (char ch : raw)
    if (ch != '\r') out += ch;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(backend->Tool("SELECT num FROM amounts WHERE num IS NOT NULL ORDER BY id;"), stored);
}

INSTANTIATE_TEST_SUITE_P(Servers, AdoServerApp, ::testing::Values("PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });
