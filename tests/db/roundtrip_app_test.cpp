// Data comes back as it went in, as applications see it: documents run by
// the morvane program against SQLite files, read back with the sqlite3 tool.
// Text a statement names and the same text a commit binds are the same
// bytes; files written before read as they always did; a table the
// application does not declare is written with the key and the types the
// file gives it. (Values of every column type, and what a field refuses, are
// the tables of values_app_test.cpp.)
#include "DbTestSupport.h"

#include <iterator>
#include <vector>

using namespace dbtest;

namespace {

std::string Document(const std::string& options, const std::string& tables, const std::string& script) {
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"People\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E81\" Target=\"WIN32\" "
         "runMode=\"console\" DefaultDatabase=\"db\">\n"
         "  <db-Database Name=\"db\" driver=\"kvsql\" Path=\"{appdir}people.kvd\" ConnectOptions=\"" +
         options + "\">\n" + tables +
         "  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function step(label, f) {\n"
         "  try { f(); } catch (e) { cout.printLine(label + \" ERR \" + e.message); }\n"
         "}\n"
         "function onInit() {\n" +
         script + "\n  shutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
}

// The output of one run, without carriage returns, and its exit status.
std::string RunApp(const std::string& dir, const std::string& document, int* status) {
  WriteFile(dir + "/app.xml", document);
  std::string out = RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER
                               " _file=app.xml 2>&1 </dev/null", status);
  std::string lines;
  for (char c : out)
    if (c != '\r') lines += c;
  return lines;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

struct Name {
  const char* sql;     // as the document's SQL writes it (UTF-8)
  const char* script;  // as a script literal
  const char* stored;  // the bytes the file holds
};

// Names written by the document's InitSQL and by a recordset's commit, into
// an 8-bit and a 16-bit text column: a statement's WHERE finds both rows, and
// the tool sees the same bytes in both.
TEST(RoundTripApp, TextInStatementsAndTextBoundByCommitsIsTheSameUtf8) {
  const Name names[] = {
      {"Jonas M\xC3\xBCller", "Jonas M\\u00fcller", "Jonas M\xC3\xBCller"},
      {"\xC3\x89mile", "\\u00c9mile", "\xC3\x89mile"},
      {"Stra\xC3\x9F" "e", "Stra\\u00dfe", "Stra\xC3\x9F" "e"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"\xF0\x9F\x98\x80 smile", "\\ud83d\\ude00 smile", "\xF0\x9F\x98\x80 smile"},
      // A backslash is itself, also where it would read as an escape of old files.
      {"C:\\users\\ada", "C:\\\\users\\\\ada", "C:\\users\\ada"},
      {"x\\u00e9y", "x\\\\u00e9y", "x\\u5c00u00e9y"},
  };
  const int count = int(std::size(names));
  std::string init, list;
  for (const Name& n : names) {
    init += std::string("INSERT INTO people (name, wide) VALUES ('") + n.sql + "', '" + n.sql + "');\n";
    list += std::string(list.empty() ? "" : ", ") + "\"" + n.script + "\"";
  }
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"name\" type=\"StringA\"/>\n"
      "      <db-Column Name=\"wide\" type=\"StringW\"/>\n"
      "      <db-InitSQL>" + init + "</db-InitSQL>\n"
      "    </db-Table>\n";
  const std::string script = "  var names = [" + list + "];\n" + R"(
  step("commit", function () {
    var rs = db.openRecordset("SELECT * FROM people");
    var it = rs.openIterator();
    for (var i = 0; i < names.length; i++) {
      it.moveNew();
      it.getField("name").value = names[i];
      it.getField("wide").value = names[i];
    }
    rs.commit();
  });
  for (var i = 0; i < names.length; i++) {
    var quoted = names[i].replace(/'/g, "''");
    var byName = db.openRecordset("SELECT * FROM people WHERE name = '" + quoted + "'").openIterator();
    var byWide = db.openRecordset("SELECT * FROM people WHERE wide = '" + quoted + "'").openIterator();
    var back = byName.getField("name").value;
    cout.printLine(i, byName.recordCount, byWide.recordCount, back === names[i], byName.getField("wide").value === names[i]);
  })";
  std::string dir = ScratchDir();
  int status = -1;
  std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", tables, script), &status);
  std::string expected;
  for (int i = 0; i < count; ++i) expected += std::to_string(i) + " 2 2 true true\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status, 0);
  std::string rows;
  for (int pass = 0; pass < 2; ++pass)
    for (const Name& n : names) rows += Hex(n.stored) + "|" + Hex(n.stored) + "\n";
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT hex(name), hex(wide) FROM people ORDER BY id;"), rows);
}

// A file written before text was UTF-8 holds Latin-1 bytes and escapes; the
// application reads them as it always did (a row another program added in
// UTF-8 too), and a row it changes is found by the bytes it held and written
// back in the file's own form.
TEST(RoundTripApp, TextOfFilesWrittenBeforeReadsAsItDid) {
  std::string dir = ScratchDir();
  Cli(dir + "/people.kvd",
      "CREATE TABLE people (id integer primary key, name Text);"
      "INSERT INTO people VALUES (1, CAST(X'4A6F6E6173204DFC6C6C6572' AS TEXT));"  // Latin-1
      "INSERT INTO people VALUES (2, '\\u2d4e\\u8765');"                          // escaped, low byte first
      "INSERT INTO people VALUES (3, 'Jonas M\xC3\xBCller');");                   // UTF-8
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"name\" type=\"StringA\"/>\n"
      "    </db-Table>\n";
  int status = -1;
  std::string out = RunApp(dir, Document("", tables, R"(
  var it = db.openRecordset("SELECT * FROM people ORDER BY id").openIterator();
  it.moveFirst();
  for (var r = 0; r < it.recordCount; r++, it.moveNext()) cout.printLine(escape(it.getField("name").value));
  step("commit", function () {
    var rs = db.openRecordset("SELECT * FROM people ORDER BY id");
    var w = rs.openIterator();
    w.moveFirst();
    w.getField("name").value = w.getField("name").value + "!";
    rs.commit();
  });)"), &status);
  EXPECT_EQ(out, "Jonas%20M%FCller\n%u4E2D%u6587\nJonas%20M%FCller\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT id, hex(name) FROM people ORDER BY id;"),
            "1|4A6F6E6173204DFC6C6C657221\n2|5C75326434655C7538373635\n3|4A6F6E6173204DC3BC6C6C6572\n");
}

// A file whose names were written in the old form (a Latin-1 column name)
// keeps working with the application that made it: its statements and its
// commits name the column as the file holds it, and its values are written
// in that form too (one encoding in the file).
TEST(RoundTripApp, AFileWhoseNamesAreInTheOldFormKeepsWorking) {
  std::string dir = ScratchDir();
  Cli(dir + "/people.kvd",
      "CREATE TABLE people (id integer primary key, name Text, [Gr\xF6\xDF" "e] int32);"
      "INSERT INTO people VALUES (1, 'Ada', 170);");
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"name\" type=\"StringA\"/>\n"
      "      <db-Column Name=\"Gr\xC3\xB6\xC3\x9F" "e\" type=\"Int32\"/>\n"
      "    </db-Table>\n";
  int status = -1;
  std::string out = RunApp(dir, Document("", tables, R"(
  step("commit", function () {
    var rs = db.openRecordset("SELECT * FROM people ORDER BY id");
    var it = rs.openIterator();
    it.moveFirst();
    it.getField("Gr\u00f6\u00dfe").value = 171;
    it.getField("name").value = "J\u00fcrgen";
    rs.commit();
  });
  var found = db.openRecordset("SELECT * FROM people WHERE [Gr\u00f6\u00dfe] = 171").openIterator();
  cout.printLine(found.recordCount, escape(found.getField("name").value));)"), &status);
  EXPECT_EQ(out, "1 J%FCrgen\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT hex(name) FROM pragma_table_info('people') WHERE cid = 2;"
                                     "SELECT * FROM people;"),
            "4772F6DF65\n1|J\xFCrgen|171\n");
}

// One file, one encoding: a file keeps the form its text was written in. A
// file written before text was UTF-8 (Latin-1 bytes, escapes for characters
// beyond Latin-1, plain ASCII names), made here by the sqlite3 tool, and a
// file of UTF-8 get the same application: its own SQL finds the rows stored
// before, a commit adds, changes and deletes rows (values, guards and keys
// bound), the new rows are found again, and the tool reads every text cell
// of the file in the one form the file was in. Neither file is converted.
TEST(RoundTripApp, AFileKeepsTheOneEncodingItsTextWasWrittenIn) {
  struct Form {
    const char* name;
    const char* rows;     // the tool's rows: Jonas Müller, Émile, 中文, Zoë (deleted), Ada
    const char* written;  // hex of the names afterwards, in id order
  } forms[] = {
      {"old",
       "INSERT INTO people VALUES (1, CAST(X'4A6F6E6173204DFC6C6C6572' AS TEXT), 'caf' || CAST(X'E9' AS TEXT));"
       "INSERT INTO people VALUES (2, CAST(X'C96D696C65' AS TEXT), NULL);"
       "INSERT INTO people VALUES (3, '\\u2d4e\\u8765', NULL);"
       "INSERT INTO people VALUES (4, CAST(X'5A6FEB' AS TEXT), NULL);"
       "INSERT INTO people VALUES (5, 'Ada', NULL);",
       "1|4A6F6E6173204DFC6C6C6572|636166E9\n"
       "2|C96D696C65205A6F6C61|5A6F6C61\n"
       "3|5C75326434655C7538373635|\n"
       "5|416461|\n"
       "6|4AFC7267656E|5C75326434655C7538373635\n"
       "7|5C7563333030A9|\n"},  // U+00C3 escaped: its byte and the next would read as UTF-8
      {"UTF-8",
       "INSERT INTO people VALUES (1, 'Jonas M\xC3\xBCller', 'caf\xC3\xA9');"
       "INSERT INTO people VALUES (2, '\xC3\x89mile', NULL);"
       "INSERT INTO people VALUES (3, '\xE4\xB8\xAD\xE6\x96\x87', NULL);"
       "INSERT INTO people VALUES (4, 'Zo\xC3\xAB', NULL);"
       "INSERT INTO people VALUES (5, 'Ada', NULL);",
       "1|4A6F6E6173204DC3BC6C6C6572|636166C3A9\n"
       "2|C3896D696C65205A6F6C61|5A6F6C61\n"
       "3|E4B8ADE69687|\n"
       "5|416461|\n"
       "6|4AC3BC7267656E|E4B8ADE69687\n"
       "7|C383C2A9|\n"},
  };
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"name\" type=\"StringA\"/>\n"
      "      <db-Column Name=\"note\" type=\"StringW\"/>\n"
      "    </db-Table>\n";
  // Found by the application's own SQL, before and after its commit. "Ã©"
  // is Latin-1 text whose bytes are also UTF-8: it must come back as typed.
  const std::string script = R"(
  function count(name, column) {
    return db.getRows("SELECT id FROM people WHERE " + (column || "name") + " = '" + name + "'").length - 1;
  }
  var stored = ["Jonas M\u00fcller", "\u00c9mile", "\u4e2d\u6587", "Zo\u00eb", "Ada"];
  cout.printLine("before", stored.map(function (n) { return count(n); }).join(" "), count("caf\u00e9", "note"));
  step("commit", function () {
    var rs = db.openRecordset("SELECT * FROM people ORDER BY id");
    var it = rs.openIterator();
    it.moveAbsolute(2);
    it.getField("name").value = "\u00c9mile Zola";
    it.getField("note").value = "Zola";
    it.moveAbsolute(4);
    it.deleteCurrent();
    it.moveNew();
    it.getField("name").value = "J\u00fcrgen";
    it.getField("note").value = "\u4e2d\u6587";
    it.moveNew();
    it.getField("name").value = "\u00c3\u00a9";
    rs.commit();
  });
  var now = ["Jonas M\u00fcller", "\u00c9mile Zola", "\u4e2d\u6587", "Zo\u00eb", "J\u00fcrgen", "\u00c3\u00a9"];
  cout.printLine("after", now.map(function (n) { return count(n); }).join(" "),
                 db.getRows("SELECT id FROM people WHERE note = '\u4e2d\u6587' OR note = 'caf\u00e9'").length - 1);
  var back = db.openRecordset("SELECT * FROM people WHERE id = 7").openIterator();
  cout.printLine(escape(back.getField("name").value));)";
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    std::string dir = ScratchDir();
    Cli(dir + "/people.kvd",
        std::string("CREATE TABLE people (id integer primary key, name Text, note Text);") + f.rows);
    int status = -1;
    EXPECT_EQ(RunApp(dir, Document("", tables, script), &status),
              "before 1 1 1 1 1 1\nafter 1 1 1 0 1 1 2\n%C3%A9\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT id, hex(name), hex(note) FROM people ORDER BY id;"), f.written);
  }
}

// A table made by another program, used without a declaration or declared
// with the types the file gives it: rows are inserted (the key written
// back), updated and deleted by the file's own key, and columns read in
// the file's types.
TEST(RoundTripApp, ATableTheApplicationDoesNotDeclareIsWrittenByTheFilesKey) {
  const std::string declared =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"name\" type=\"StringA\"/>\n"
      "      <db-Column Name=\"score\" type=\"Double\"/>\n"
      "    </db-Table>\n";
  struct Case {
    const char* name;
    const char* options;
    std::string tables;
  } cases[] = {
      {"undeclared", "IgnoreConflicts", ""},
      {"declared with the file's types", "IgnoreSysTables|Report", declared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = ScratchDir();
    Cli(dir + "/people.kvd",
        "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, score REAL);"
        "INSERT INTO people (name, score) VALUES ('Ada', 1.5), ('Bob', 2), ('Cy', 3);");
    int status = -1;
    std::string out = RunApp(dir, Document(c.options, c.tables, R"(
  step("open", function () { db.open(); });
  cout.printLine("changes", db.connectChangesMade);
  var rs = db.openRecordset("SELECT * FROM people ORDER BY id");
  var it = rs.openIterator();
  it.moveFirst();
  cout.printLine(typeof it.getField("id").value, typeof it.getField("score").value, it.getField("score").value === 1.5);
  step("commit", function () {
    it.getField("score").value = 4.25;
    it.moveNext();
    it.deleteCurrent();
    it.moveNew();
    it.getField("name").value = "Jonas M\u00fcller";
    it.getField("score").value = 0.5;
    rs.commit();
    cout.printLine("new id", it.getField("id").value, rs.dirty);
  });)"), &status);
    EXPECT_EQ(out, "changes false\nnumber number true\nnew id 4 false\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT id, name, score, typeof(score) FROM people ORDER BY id;"),
              "1|Ada|4.25|real\n3|Cy|3.0|real\n4|Jonas M\xC3\xBCller|0.5|real\n");
  }
}

}  // namespace

// A file keeps more than the runtime's value of a cell shows (a REAL written
// by another program into a Float column, a date with fractions of a second
// kept as text): a change to the cell commits, and writes over the cell.
// Another writer's change in between is still a conflict, and committing
// again overwrites it.
TEST(RoundTripApp, ACellTheFileKeepsMorePreciselyThanItReadsStillCommits) {
  std::string dir = ScratchDir();
  Cli(dir + "/people.kvd",
      "CREATE TABLE people (id integer primary key, f Float, d Double, n NUMERIC);"
      "INSERT INTO people VALUES (1, 0.1, 0.1, '12345678901234567890.1234');");
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"f\" type=\"Float\"/>\n"
      "      <db-Column Name=\"d\" type=\"Double\"/>\n"
      "      <db-Column Name=\"n\" type=\"Numeric\" Precision=\"28\" Scale=\"4\"/>\n"
      "    </db-Table>\n";
  int status = -1;
  std::string out = RunApp(dir, Document("", tables, R"(
  function change(label, column, value, between) {
    var rs = db.openRecordset("SELECT * FROM people WHERE id = 1");
    var it = rs.openIterator();
    it.getField(column).value = value;
    if (between) db.execute(between);
    step(label, function () { rs.commit(); cout.printLine(label + " ok"); });
    step(label + " again", function () { rs.commit(); cout.printLine(label + " again ok"); });
  }
  change("float", "f", 2.5);
  change("both", "d", 0.75, "UPDATE people SET d = 0.5 WHERE id = 1");)"), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.substr(0, out.find("both ERR")),
            "float ok\n"
            "float again ok\n");
  // The other writer's change is reported and the second commit overwrites it.
  EXPECT_NE(out.find("both ERR "), std::string::npos) << out;
  EXPECT_NE(out.find("Column 'people.d' originally had the value of '0.100000' but was then changed to '0.5'."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("both again ok"), std::string::npos) << out;
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT f, d FROM people;"), "2.5|0.75\n");
}

// A blob goes out as it came in: copied by a script from one row to another,
// its 256 bytes are stored as the same 256 bytes, a blob (they were stored as
// 384 bytes of UTF-8 text); a script sees one character per byte; text with a
// character beyond a byte is no blob and is refused.
TEST(RoundTripApp, ABlobCopiedByAScriptIsStoredAsTheSameBytes) {
  std::string dir = ScratchDir();
  std::string all;
  for (int i = 0; i < 256; ++i) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", i);
    all += hex;
  }
  Cli(dir + "/people.kvd",
      "CREATE TABLE people (id integer primary key, photo Blob);"
      "INSERT INTO people VALUES (1, X'" + all + "'), (2, NULL), (3, X'C3BC');");
  const std::string tables =
      "    <db-Table Name=\"people\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"photo\" type=\"Blob\"/>\n"
      "    </db-Table>\n";
  int status = -1;
  std::string out = RunApp(dir, Document("", tables, R"(
  var rs = db.openRecordset("SELECT * FROM people ORDER BY id");
  var it = rs.openIterator();
  it.moveFirst();
  var photo = it.getField("photo").value;
  cout.printLine(typeof photo, photo.length, photo.charCodeAt(0), photo.charCodeAt(200), photo.charCodeAt(255));
  it.moveNext();
  it.getField("photo").value = photo;
  it.moveNext();
  cout.printLine(it.getField("photo").value.length);
  step("wide", function () { it.getField("photo").value = "\u4e2d"; });
  step("commit", function () { rs.commit(); });)"),
                           &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "string 256 0 200 255\n2\n"
            "wide ERR Morvane Runtime Error : DT_ERR_DB_FIELD_BYTE_RANGE : Field 'photo' takes bytes, one character "
            "each from U+0000 to U+00FF: '\xE4\xB8\xAD' holds a character beyond them. The field keeps its value.\n");
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT id, typeof(photo), length(photo), hex(photo) = '" + all +
                                         "' FROM people ORDER BY id;"),
            "1|blob|256|1\n2|blob|256|1\n3|blob|2|0\n");
}

// A numeric the file can keep exactly is stored as written; one of more
// significant digits than it keeps (15: the engine holds a decimal as an
// integer or a double) is refused with a message, never rounded.
TEST(RoundTripApp, ANumericOrAnUnsignedIsStoredExactlyOrRefused) {
  // The commit's refusal of the insert, with the provider's reason.
  auto Refused = [](const std::string& why) {
    return "ERR Morvane Runtime Error : DT_ERR_DB_GENERAL_SQL : General database failure, SQL 'INSERT INTO "
           "people([n]) VALUES(?);', '" + why + "'";
  };
  const struct {
    const char* type;
    const char* written;
    std::string out;     // what the commit says
    const char* stored;  // what the tool reads, "" when nothing was stored
  } cases[] = {
      {"Numeric", "1234567890123.45", "ok", "1234567890123.45"},
      {"Numeric", "-0.05", "ok", "-0.05"},
      {"Numeric", "12.50", "ok", "12.5"},
      {"Numeric", "123456789012345432.19",
       Refused("The value 123456789012345432.19 has more significant digits than an SQLite file keeps exactly (15)."),
       ""},
      // Beyond 2^63-1 the file keeps a real, which holds multiples of 2048 only
      // (18446744073709551000 was stored as 2^64). The largest is kept as 2^64,
      // as files have always held it, and reads back as itself.
      {"UInt64", "9223372036854775807", "ok", "9223372036854775807"},
      {"UInt64", "9223372036854775808", "ok", "9223372036854775808"},
      {"UInt64", "18446744073709549568", "ok", "18446744073709549568"},
      {"UInt64", "18446744073709551615", "ok", "18446744073709551616"},
      {"UInt64", "18446744073709551614", Refused("The value 18446744073709551614 is beyond the whole numbers an SQLite file keeps exactly "
                                             "(9223372036854775807, and beyond it multiples of 2048)."), ""},
      {"UInt64", "18446744073709551000", Refused("The value 18446744073709551000 is beyond the whole numbers an SQLite file keeps exactly "
                                             "(9223372036854775807, and beyond it multiples of 2048)."), ""},
      {"UInt64", "9223372036854775809",
       "ERR Morvane Runtime Error : DT_ERR_DB_GENERAL_SQL : General database failure, SQL 'INSERT INTO "
       "people([n]) VALUES(?);', 'The value 9223372036854775809 is beyond the whole numbers an SQLite file keeps "
       "exactly (9223372036854775807, and beyond it multiples of 2048).'",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.written);
    const std::string tables = std::string("    <db-Table Name=\"people\">\n"
                                           "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" "
                                           "isAutoIncrement=\"1\"/>\n"
                                           "      <db-Column Name=\"n\" type=\"") +
                               c.type + "\" Precision=\"20\" Scale=\"2\"/>\n    </db-Table>\n";
    std::string dir = ScratchDir();
    int status = -1;
    std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", tables, std::string(R"(
  var rs = db.openRecordset("SELECT * FROM people");
  var it = rs.openIterator();
  it.moveNew();
  it.getField("n").value = ")") + c.written + R"(";
  try { rs.commit(); cout.printLine("ok"); } catch (e) { cout.printLine("ERR " + e.message); })"),
                             &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, c.out + "\n");
    // A whole number kept as a real is read in all its digits (the tool shows 15).
    const std::string stored =
        std::string(c.type) == "UInt64"
            ? RunCommand("python3 -c \"import sqlite3, sys\nfor (n,) in sqlite3.connect(sys.argv[1]).execute("
                         "'SELECT n FROM people'): print(int(n))\" '" + dir + "/people.kvd'")
            : Cli(dir + "/people.kvd", "SELECT n FROM people;");
    EXPECT_EQ(stored, *c.stored ? std::string(c.stored) + "\n" : "");
  }
}

// New rows committed together, each column of a kind the insert binds
// straight from the cell (whole number, double, date, 8-bit and 16-bit text)
// taking in row after row its own type, null, no value at all and values the
// field converts; a row with a key the script chose in between; a first
// commit refused by the file part way, which leaves the rows as they were,
// and the same rows committed after the one value is put right. The tool
// reads back every cell exactly, and each row holds the key it got.
TEST(RoundTripApp, NewRowsWhoseColumnsMixTypesNullsAndNoValueAreStoredExactly) {
  std::string dir = ScratchDir();
  Cli(dir + "/people.kvd",
      "CREATE TABLE mixed (id integer primary key, n int32 CHECK (n >= 0), d double, at datetime, a Text, w Text);");
  const std::string declared =
      "    <db-Table Name=\"mixed\">\n"
      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
      "      <db-Column Name=\"n\" type=\"Int32\"/>\n"
      "      <db-Column Name=\"d\" type=\"Double\"/>\n"
      "      <db-Column Name=\"at\" type=\"DateTime\"/>\n"
      "      <db-Column Name=\"a\" type=\"StringA\"/>\n"
      "      <db-Column Name=\"w\" type=\"StringW\"/>\n"
      "    </db-Table>\n";
  struct Row {
    const char* values;  // the fields the script writes, as a script object
    const char* stored;  // what the tool reads back: quote() of n, d, at, a, w
  } rows[] = {
      {"{n: 7, d: 0.25, at: \"2004-03-07 17:04:09\", a: \"plain\", w: \"M\\u00fcller\"}",
       "7|0.25|'2004-03-07 17:04:09'|'plain'|'M\xC3\xBCller'"},
      {"{n: null, d: null, at: null, a: null, w: \"n\"}", "NULL|NULL|NULL|NULL|'n'"},
      {"{n: \"12\", d: \"1.5\", at: \"2004-03-08 00:00:00\", a: 42, w: 2.5}",
       "12|1.5|'2004-03-08 00:00:00'|'42'|'2.5'"},
      {"{n: -1}", "0|NULL|NULL|NULL|NULL"},  // refused by the file at first, then 0
      {"{n: null, d: 2, at: null, a: 2.5, w: null}", "NULL|2.0|NULL|'2.5'|NULL"},
      {"{id: 100, n: 5, at: \"2004-03-07 17:04:09\", w: \"w\"}", "5|NULL|'2004-03-07 17:04:09'|NULL|'w'"},
      {"{n: 2147483647, d: -0.5, at: \"2036-02-05 06:28:14\", a: \"b\\\\u0041\", w: \"\\u4e2d\\\\u0041\"}",
       "2147483647|-0.5|'2036-02-05 06:28:14'|'b\\u5c00u0041'|'\xE4\xB8\xAD\\u5c00u0041'"},
      {"{d: 0.1, a: \"\", w: \"\"}", "NULL|0.1|NULL|''|''"},
      {"{n: 0, d: 0, at: \"1899-12-30 00:00:00\", a: \"plain\", w: \"M\\u00fcller\"}",
       "0|0.0|'1899-12-30 00:00:00'|'plain'|'M\xC3\xBCller'"},
  };
  std::string list, expected;
  for (const Row& r : rows) list += std::string(list.empty() ? "" : ",\n    ") + r.values;
  // The keyed row keeps its key; the others get theirs in row order.
  const int keys[] = {1, 2, 3, 4, 5, 100, 101, 102, 103};
  for (size_t i = 0; i < std::size(rows); ++i) expected += std::to_string(keys[i]) + "|" + rows[i].stored + "\n";
  int status = -1;
  std::string out = RunApp(dir, Document("IgnoreConflicts", declared, R"(
  var rows = [
    )" + list + R"(
  ];
  var rs = db.openRecordset("SELECT * FROM mixed");
  var it = rs.openIterator();
  rows.forEach(function (r) {
    it.moveNew();
    for (var k in r) it.getField(k).value = r[k];
  });
  function keys() {
    var seen = [];
    it.moveFirst();
    for (var r = 0; r < it.recordCount; r++, it.moveNext()) seen.push(it.getField("id").value);
    return seen.join(",");
  }
  step("first", function () { rs.commit(); cout.printLine("first committed"); });
  cout.printLine(rs.dirty, keys());
  it.moveAbsolute(4);
  it.getField("n").value = 0;
  step("second", function () { rs.commit(); });
  cout.printLine(rs.dirty, keys());)"), &status);
  const size_t refused = out.find("first ERR ");
  EXPECT_NE(refused, std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find('\n', refused) + 1), "true ,,,,,100,,,\nfalse 1,2,3,4,5,100,101,102,103\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Cli(dir + "/people.kvd", "SELECT id, quote(n), quote(d), quote(at), quote(a), quote(w) FROM mixed ORDER BY id;"),
            expected);
}
