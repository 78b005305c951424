// Values at the edges of every column type, written by an application's
// script through each provider (the engine's own, and ODBC over SQLite,
// PostgreSQL and MariaDB): each is stored as it was typed, read back alike by
// the database's own tool (text and bytes as their hex) and by a second run
// of the application, or refused with a message and nothing stored.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Backends.h"

namespace {

// The backends in the order of Case::stored.
const char* const kBackends[] = {"Engine", "SQLite", "PostgreSQL", "MariaDB"};

struct Case {
  const char* column;
  const char* literal;  // the script expression written
  // Per backend (in the order of kBackends, null for "as the one before"): the
  // write's outcome, "ok" or the error id (DT_ERR_DB_FIELD_ left off);
  const char* outcome[4];
  // what the second run prints (typeof and escaped text, or null); and what
  // the database's tool reads. A refused write stores nothing: the row holds NULL.
  const char* read[4];
  const char* stored[4];
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes)
    out += std::string(1, digits[c >> 4]) + digits[c & 15];
  return out;
}

// The columns, as name, type and further attributes; "memo" has no declared length.
const char* const kColumns[][3] = {
    {"id", "Int32", " IsPrimaryKey=\"1\" isAutoIncrement=\"1\""},
    {"sa", "StringA", " Characters=\"40\""},
    {"sw", "StringW", " Characters=\"40\""},
    {"memo", "StringW", ""},
    {"ch", "Char", ""},
    {"uch", "UChar", ""},
    {"i16", "Int16", ""},
    {"u16", "UInt16", ""},
    {"i32", "Int32", ""},
    {"u32", "UInt32", ""},
    {"i64", "Int64", ""},
    {"u64", "UInt64", ""},
    {"f", "Float", ""},
    {"d", "Double", ""},
    {"num", "Numeric", " Scale=\"2\" Precision=\"10\""},
    {"made", "DateTime", ""},
    {"ok", "Bool", ""},
    {"bin", "Blob", ""},
};

bool IsText(const std::string& column) {
  return column == "sa" || column == "sw" || column == "memo" || column == "ch";
}

// The tool's expression for a column: text and bytes as upper-case hex,
// anything else as the database shows it; NULL as NULL.
std::string ToolExpression(const std::string& backend, const std::string& c) {
  std::string shown;
  if (backend == "PostgreSQL")
    shown = IsText(c)    ? "upper(encode(convert_to(" + c + ", 'UTF8'), 'hex'))"
            : c == "bin" ? "upper(encode(" + c + ", 'hex'))"
                         : c + "::text";
  else if (backend == "MariaDB")
    shown = IsText(c) || c == "bin" ? "HEX(" + c + ")" : "CAST(" + c + (c == "ok" ? " + 0" : "") + " AS CHAR)";
  else
    shown = IsText(c) || c == "bin" ? "hex(" + c + ")" : "quote(" + c + ")";
  return "CASE WHEN " + c + " IS NULL THEN 'NULL' ELSE " + shown + " END";
}

std::string Document(const std::string& backend, Backend& db, const std::string& body, std::string tables = "",
                     const std::string& forms = "") {
  const std::string database = backend == "Engine"
                                   ? "driver=\"kvsql\" Path=\"" + static_cast<SqliteBackend&>(db).file + "\""
                                   : "driver=\"ADO\" DataLink=\"" + XmlAttr(db.Link()) + "\"";
  // The application's own table is made and kept as declared; a table the
  // tool made is left as it is.
  const std::string options = tables.empty() ? "All|IgnoreSysTables" : "IgnoreConflicts|IgnoreSysTables";
  if (tables.empty()) {
    tables = "    <db-Table Name=\"kinds\">\n";
    for (const auto& c : kColumns)
      tables += std::string("      <db-Column Name=\"") + c[0] + "\" type=\"" + c[1] + "\"" + c[2] + "/>\n";
    tables += "    </db-Table>\n";
  }
  return std::string("<?xml version=\"1.0\"?>\n") +
         "<app-Application Name=\"Edges\" GUID=\"7B3C1E0F9B7D4C2A8E6F1D3B5A7C9E61\" Target=\"WIN32\" "
         "DefaultDatabase=\"shopDb\"" +
         (forms.empty() ? " runMode=\"console\"" : " defaultForm=\"frm\"") +
         ">\n"
         "  <db-Database Name=\"shopDb\" " +
         database + " ConnectOptions=\"" + options + "\">\n" + tables +
         "  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function shown(v) {\n"
         "  if (v === null) return \"null\";\n"
         "  if (v instanceof Date) {\n"
         "    function two(n) { return (n < 10 ? \"0\" : \"\") + n; }\n"
         "    return \"date:\" + v.getFullYear() + \"-\" + two(v.getMonth() + 1) + \"-\" + two(v.getDate()) + \" \" +\n"
         "           two(v.getHours()) + \":\" + two(v.getMinutes()) + \":\" + two(v.getSeconds());\n"
         "  }\n"
         "  var s = String(v);\n"
         "  if (typeof v == \"number\" && v == 0 && 1 / v < 0) s = \"-0\";\n"
         "  return typeof v + \":\" + (s.length > 60 ? s.length + \" chars \" + escape(s.substring(0, 24)) : "
         "escape(s));\n"
         "}\n"
         "function onInit() {\n  shopDb.open();\n" +
         body + (forms.empty() ? "\n  shutdown(0);" : "") + "\n}\n]]></app-ScriptModule>\n" + forms +
         "</app-Application>\n";
}

const std::string kLong = Repeat("\\u00e9\\u4e2d\\ud83d\\ude00x", 2500);  // 12500 units, 10000 characters

const Case kCases[] = {
    // Text: empty is not NULL; quotes, backslashes, non-ASCII and astral characters as typed.
    {"sa", "\"\"", {"ok"}, {"string:"}, {""}},
    {"sa", "null", {"ok"}, {"null"}, {"NULL"}},
    {"sa",
     "\"O'Brien \\\"q\\\" a\\\\b\"",
     {"ok"},
     {"string:O%27Brien%20%22q%22%20a%5Cb"},
     {"4F27427269656E2022712220615C62"}},
    {"sw", "\"\\u00e9\\u4e2d\\ud83d\\ude00\"", {"ok"}, {"string:%E9%u4E2D%uD83D%uDE00"}, {"C3A9E4B8ADF09F9880"}},
    {"sw", "\"'\\\\'; --\"", {"ok"}, {"string:%27%5C%27%3B%20--"}, {"275C273B202D2D"}},
    {"sa",
     "\"1234567890123456789012345678901234567890\"",
     {"ok"},
     {"string:1234567890123456789012345678901234567890"},
     {"31323334353637383930313233343536373839303132333435363738393031323334353637383930"}},
    // Forty characters beyond 16 bits fill a column of forty characters (eighty UTF-16 units).
    {"sw",
     "\"\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude0"
     "0\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00"
     "\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00"
     "\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00"
     "\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00"
     "\"",
     {"ok"},
     {"string:80 chars "
      "%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%uD83D%uDE00%"
      "uD83D%uDE00%uD83D%uDE00%uD83D%uDE00"},
     {"F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880"
      "F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880"
      "F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880F09F9880"}},
    {"memo", "" /* kLong, below */, {"ok"}, {""}, {""}},
    {"ch", "\"'\"", {"ok"}, {"string:%27"}, {"27"}},
    {"ch", "\"\\\\\"", {"ok"}, {"string:%5C"}, {"5C"}},
    // Whole numbers at the ends of each width, and one beyond.
    {"uch", "0", {"ok"}, {"number:0"}, {"'0'", "0"}},
    {"uch", "255", {"ok"}, {"number:255"}, {"'255'", "255"}},
    {"uch", "256", {"RANGE"}, {"null"}, {"NULL"}},
    {"i16", "-32768", {"ok"}, {"number:-32768"}, {"-32768"}},
    {"i16", "32767", {"ok"}, {"number:32767"}, {"32767"}},
    {"i16", "32768", {"RANGE"}, {"null"}, {"NULL"}},
    {"u16", "65535", {"ok"}, {"number:65535"}, {"65535"}},
    {"u16", "-1", {"RANGE"}, {"null"}, {"NULL"}},
    {"i32", "-2147483648", {"ok"}, {"number:-2147483648"}, {"-2147483648"}},
    {"i32", "2147483647", {"ok"}, {"number:2147483647"}, {"2147483647"}},
    {"i32", "2147483648", {"RANGE"}, {"null"}, {"NULL"}},
    {"u32", "4294967295", {"ok"}, {"number:4294967295"}, {"4294967295"}},
    {"u32", "4294967296", {"RANGE"}, {"null"}, {"NULL"}},
    {"i64", "\"-9223372036854775808\"", {"ok"}, {"string:-9223372036854775808"}, {"-9223372036854775808"}},
    {"i64", "\"9223372036854775807\"", {"ok"}, {"string:9223372036854775807"}, {"9223372036854775807"}},
    {"i64", "\"9223372036854775808\"", {"RANGE"}, {"null"}, {"NULL"}},
    {"u64",
     "\"18446744073709551615\"",
     {"ok"},
     {"string:18446744073709551615", "number:1", "string:18446744073709551615"},
     {"1.84467440737095516156e+19", nullptr, "18446744073709551615"}},
    {"u64", "\"18446744073709551616\"", {"RANGE"}, {"null"}, {"NULL"}},
    // Reals: negative zero, the smallest and largest doubles, a many-digit sum.
    {"d", "-0", {"ok"}, {"number:0", nullptr, "number:-0", "number:0"}, {"0.0", nullptr, "-0", "0"}},
    {"d",
     "0.1 + 0.2",
     {"ok"},
     {"number:0.30000000000000004", "number:0.3", "number:0.30000000000000004"},
     {"3.00000000000000044408e-01", nullptr, "0.30000000000000004"}},
    {"d",
     "1.7976931348623157e308",
     {"ok"},
     {"number:1.7976931348623157e+308", "number:Infinity", "number:1.7976931348623157e+308"},
     {"1.79769313486231562234e+308", nullptr, "1.7976931348623157e+308", "1.7976931348623157e308"}},
    {"d", "5e-324", {"ok"}, {"number:5e-324"}, {"4.94065645841247e-324", nullptr, "5e-324"}},
    {"f", "-0", {"ok"}, {"number:0", nullptr, "number:-0", "number:0"}, {"0.0", nullptr, "-0", "0"}},
    {"f",
     "3.4028234663852886e38",
     {"ok"},
     {"number:3.4028234663852886e+38"},
     {"3.40282346638528859772e+38", nullptr, "3.4028235e+38", "3.40282e38"}},
    {"f", "1e39", {"RANGE"}, {"null"}, {"NULL"}},
    // Money: the declared scale, every digit, or refused (SQLite keeps no scale: there the value is
    // stored as typed).
    {"num", "\"99999999.99\"", {"ok"}, {"number:99999999.99"}, {"99999999.99"}},
    {"num", "\"-0.01\"", {"ok"}, {"number:-0.01"}, {"-0.01"}},
    {"num", "-0", {"ok"}, {"number:0"}, {"0", "0.0", "0.00"}},
    {"num",
     "\"0.005\"",
     {"ok", nullptr, "SCALE", "SCALE"},
     {"number:0.005", nullptr, "null"},
     {"0.005", nullptr, "NULL"}},
    // Dates: the first and last moments a date holds (seconds from 30 December 1899 in 32 bits), the
    // moments either side of them refused; the Unix epoch; a day without a time.
    {"made",
     "new Date(1899, 11, 30, 0, 0, 0)",
     {"ok"},
     {"date:1899-12-30 00:00:00"},
     {"'1899-12-30 00:00:00'", "'1899-12-30 00:00:00.000'", "1899-12-30 00:00:00+00", "1899-12-30 00:00:00"}},
    {"made", "new Date(1899, 11, 29, 23, 59, 59)", {"DATE_RANGE"}, {"null"}, {"NULL"}},
    {"made",
     "new Date(1970, 0, 1, 0, 0, 0)",
     {"ok"},
     {"date:1970-01-01 00:00:00"},
     {"'1970-01-01 00:00:00'", "'1970-01-01 00:00:00.000'", "1970-01-01 00:00:00+00", "1970-01-01 00:00:00"}},
    {"made",
     "new Date(1969, 11, 31, 23, 59, 59)",
     {"ok"},
     {"date:1969-12-31 23:59:59"},
     {"'1969-12-31 23:59:59'", "'1969-12-31 23:59:59.000'", "1969-12-31 23:59:59+00", "1969-12-31 23:59:59"}},
    {"made",
     "new Date(2036, 1, 5, 6, 28, 14)",
     {"ok"},
     {"date:2036-02-05 06:28:14"},
     {"'2036-02-05 06:28:14'", "'2036-02-05 06:28:14.000'", "2036-02-05 06:28:14+00", "2036-02-05 06:28:14"}},
    {"made", "new Date(2036, 1, 5, 6, 28, 15)", {"DATE_RANGE"}, {"null"}, {"NULL"}},
    {"made", "new Date(9999, 11, 31, 23, 59, 59)", {"DATE_RANGE"}, {"null"}, {"NULL"}},
    {"made",
     "\"2004-03-07\"",
     {"ok"},
     {"date:2004-03-07 00:00:00"},
     {"'2004-03-07 00:00:00'", "'2004-03-07 00:00:00.000'", "2004-03-07 00:00:00+00", "2004-03-07 00:00:00"}},
    // Truth values.
    {"ok", "true", {"ok"}, {"boolean:true"}, {"'true'", "1", "true", "1"}},
    {"ok", "false", {"ok"}, {"boolean:false"}, {"'false'", "0", "false", "0"}},
    {"ok", "\"yes\"", {"ok"}, {"boolean:true"}, {"'true'", "1", "true", "1"}},
    {"ok", "2", {"NOT_TRUTH"}, {"null"}, {"NULL"}},
    // Bytes with zero bytes among them; no bytes is not NULL.
    {"bin", "\"\\u0000a\\u0000\\u00ff\"", {"ok"}, {"string:%00a%00%FF"}, {"006100FF"}},
    {"bin", "\"\"", {"ok"}, {"string:"}, {""}},
};

class EdgeValues : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    std::string why;
    backend = MakeBackend(Engine() ? "SQLite" : GetParam(), &why);
    ASSERT_TRUE(backend) << why;
    char pattern[] = "/tmp/mrv_edges_XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override {
    backend.reset();
    if (!dir.empty())
      testshell::ShellOutput("rm -rf '" + dir + "'");
  }
  bool Engine() const { return std::string(GetParam()) == "Engine"; }
  int Index() const {
    for (int i = 0; i < 4; ++i)
      if (std::string(kBackends[i]) == GetParam())
        return i;
    return 0;
  }
  // A case's cell for this backend.
  const char* At(const char* const (&cells)[4]) const {
    int i = Index();
    while (i > 0 && !cells[i])
      --i;
    return cells[i];
  }
  std::string Run(const std::string& body, const std::string& tables = "", const std::string& forms = "") {
    std::ofstream(dir + "/app.xml") << Document(GetParam(), *backend, body, tables, forms);
    std::string out = testshell::ShellOutput("cd '" + dir +
                                             "' && MORVANE_DISPLAY=headless timeout -s KILL 120 " MORVANE_LOADER
                                             " _file=app.xml 2>&1 </dev/null");
    std::string lines;
    for (char c : out)
      if (c != '\r')
        lines += c;
    return lines;
  }

  std::unique_ptr<Backend> backend;
  std::string dir;
};

TEST_P(EdgeValues, EveryColumnTypeStoresItsEdgeValuesAsTypedOrRefusesThem) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  std::string written, read, stored;
  std::string list;
  for (size_t k = 0; k < cases.size(); ++k) {
    Case& c = cases[k];
    std::string literal = c.literal;
    std::string expectRead = At(c.read), expectStored = At(c.stored);
    if (std::string(c.column) == "memo") {
      literal = "\"" + kLong + "\"";
      expectRead =
          "string:12500 chars "
          "%E9%u4E2D%uD83D%uDE00x%E9%u4E2D%uD83D%uDE00x%E9%u4E2D%uD83D%uDE00x%E9%u4E2D%uD83D%uDE00x%E9%u4E2D%uD83D%"
          "uDE00";
      expectStored = Hex(Repeat("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80x", 2500));
    }
    list +=
        std::string(list.empty() ? "" : ",\n    ") + "[\"" + c.column + "\", function () { return " + literal + "; }]";
    written += "w" + std::to_string(k) + " " + c.column + " " + At(c.outcome) + "\n";
    read += "r" + std::to_string(k) + " " + expectRead + "\n";
    stored += std::to_string(k + 1) + "|" + expectStored + "\n";
  }
  // Each case writes its own row: the key and its one column.
  std::string out = Run(R"(
  var cases = [
    )" + list + R"(];
  var rs = shopDb.openRecordset("SELECT * FROM kinds ORDER BY id");
  var it = rs.openIterator();
  for (var k = 0; k < cases.length; k++) {
    it.moveNew();
    it.getField("id").value = k + 1;
    try { it.getField(cases[k][0]).value = cases[k][1](); cout.printLine("w" + k + " " + cases[k][0] + " ok"); }
    catch (e) {
      var id = e.message.split(" : ")[1];
      cout.printLine("w" + k + " " + cases[k][0] + " " + id.replace("DT_ERR_DB_FIELD_", "").replace("DT_ERR_", ""));
    }
  }
  try { rs.commit(); cout.printLine("commit ok"); } catch (e) { cout.printLine("commit ERR " + e.message); })");
  EXPECT_EQ(out, written + "commit ok\n");
  // A second run reads every value back.
  std::string names;
  for (const Case& c : cases)
    names += std::string(names.empty() ? "\"" : ", \"") + c.column + "\"";
  out = Run("  var columns = [" + names + R"(];
  var it = shopDb.openRecordset("SELECT * FROM kinds ORDER BY id").openIterator();
  it.moveFirst();
  for (var k = 0; k < it.recordCount; k++, it.moveNext())
    cout.printLine("r" + (it.getField("id").value - 1) + " " + shown(it.getField(columns[it.getField("id").value - 1]).value));)");
  EXPECT_EQ(out, read);
  // The database's own tool reads what was stored.
  std::string sql;
  for (size_t k = 0; k < cases.size(); ++k)
    sql += "SELECT id, " + ToolExpression(Engine() ? "SQLite" : GetParam(), cases[k].column) +
           " FROM kinds WHERE id = " + std::to_string(k + 1) + ";\n";
  EXPECT_EQ(backend->Tool(sql), stored);
}

// A truth column in every form its writers store it (numbers, words in any
// case, NULL; PostgreSQL's boolean; MariaDB's TINYINT(1) and BIT(1)) reads as
// the truth it holds, in the field, in a check box bound to it and in a grid; a record
// whose box the user leaves alone is written back as read ("0" never became
// "false", "-1" never false); a box the user ticks or clears stores the
// provider's truth, read back as such.
struct TruthColumns {
  const char* create;  // the table, as the database's tool makes it
  std::vector<const char*> columns;
  const char* read;     // per record: id, then each column's field and box
  const char* stored;   // the tool's rows after the untouched walk: id, n, each column
  const char* flipped;  // after every box was flipped
  const char* reread;   // the next run's reading of the flipped values
};

TruthColumns Truths(const std::string& backend) {
  if (backend == "PostgreSQL")
    return {
        "CREATE TABLE flags (id integer PRIMARY KEY, n integer, ok boolean);"
        "INSERT INTO flags VALUES (1, 0, false), (2, 0, true), (3, 0, NULL);",
        {"ok"},
        "1 false/false\n2 true/true\n3 null/false\n",
        "1|1|false\n2|2|true\n3|3|NULL\n",
        "1|true\n2|false\n3|true\n",
        "1 true\n2 false\n3 true\n"};
  if (backend == "MariaDB")
    return {
        "CREATE TABLE flags (id int PRIMARY KEY, n int, ok tinyint(1), bt bit(1));"
        "INSERT INTO flags VALUES (1, 0, 0, b'0'), (2, 0, 1, b'1'), (3, 0, -1, NULL), (4, 0, 2, b'1'),"
        " (5, 0, NULL, b'0');",
        {"ok", "bt"},
        // TINYINT(1) is a small whole number to the schema (the provider makes a Bool as BIT(1)): its
        // field holds the number, its box the truth.
        "1 0/false false/false\n2 1/true true/true\n3 -1/true null/false\n4 2/true true/true\n"
        "5 null/false false/false\n",
        "1|1|0|0\n2|2|1|1\n3|3|-1|NULL\n4|4|2|1\n5|5|NULL|0\n",
        "1|1|1\n2|0|0\n3|0|1\n4|0|0\n5|1|1\n",
        "1 1 true\n2 0 false\n3 0 true\n4 0 false\n5 1 true\n"};
  const bool engine = backend == "Engine";
  return {
      "CREATE TABLE flags (id integer PRIMARY KEY, n integer, ok bool);"
      "INSERT INTO flags VALUES (1, 0, 0), (2, 0, 1), (3, 0, 'true'), (4, 0, 'TRUE'), (5, 0, 'yes'),"
      " (6, 0, NULL), (7, 0, 'false'), (8, 0, -1), (9, 0, 'no'), (10, 0, 't'), (11, 0, 'f'), (12, 0, 2);",
      {"ok"},
      "1 false/false\n2 true/true\n3 true/true\n4 true/true\n5 true/true\n6 null/false\n7 false/false\n"
      "8 true/true\n9 false/false\n10 true/true\n11 false/false\n12 true/true\n",
      "1|1|0\n2|2|1\n3|3|'true'\n4|4|'TRUE'\n5|5|'yes'\n6|6|NULL\n7|7|'false'\n8|8|-1\n9|9|'no'\n"
      "10|10|'t'\n11|11|'f'\n12|12|2\n",
      engine ? "1|'true'\n2|'false'\n3|'false'\n4|'false'\n5|'false'\n6|'true'\n7|'true'\n8|'false'\n"
               "9|'true'\n10|'false'\n11|'true'\n12|'false'\n"
             : "1|1\n2|0\n3|0\n4|0\n5|0\n6|1\n7|1\n8|0\n9|1\n10|0\n11|1\n12|0\n",
      "1 true\n2 false\n3 false\n4 false\n5 false\n6 true\n7 true\n8 false\n9 true\n10 false\n11 true\n"
      "12 false\n"};
}

TEST_P(EdgeValues, TruthColumnsReadAsTheirTruthAndUntouchedRecordsKeepTheirStoredForm) {
  const std::string name = Engine() ? "SQLite" : GetParam();
  const TruthColumns t = Truths(GetParam());
  if (name == "MariaDB") {
    auto& my = static_cast<MariaDbBackend&>(*backend);
    my.server->Sql("", "CREATE DATABASE `" + my.database + "`");
  }
  backend->Tool(t.create);
  std::string list, boxes;
  int y = 10;
  for (const char* c : t.columns) {
    list += std::string(list.empty() ? "" : ", ") + "\"" + c + "\"";
    boxes += std::string("    <ui-CheckBox Name=\"box_") + c + "\" DataSource=\"" + c + "\" caption=\"" + c +
             "\" X=\"10\" Y=\"" + std::to_string(y) + "\" Width=\"80\" Height=\"20\"/>\n";
    y += 30;
  }
  boxes += "    <ui-Grid Name=\"grid\" X=\"100\" Y=\"10\" Width=\"190\" Height=\"180\" Options=\"colLabels\"/>\n";
  // The form walks every record; "flip" ticks or clears each box as a user would.
  auto form = [&](bool flip) {
    return std::string(
               "  <ui-Form Name=\"frm\" caption=\"Flags\" IsMain=\"1\" X=\"0\" Y=\"0\" Width=\"300\" "
               "Height=\"200\" DataSource=\"SELECT * FROM flags ORDER BY id\">\n"
               "    <app-ScriptModule Name=\"code\"><![CDATA[\nvar columns = [") +
           list + "];\n" + R"(
function onAfterOpen() {
  var it = frm.value;
  var count = it.recordCount;
  grid.value = shopDb.openRecordset("SELECT * FROM flags ORDER BY id").openIterator();
  for (var r = 0; r <= grid.rowCount; r++) {  // the header row, then every record
    var cells = "grid";
    for (var g = 0; g < grid.columnCount; g++) cells += " " + grid.getCellText(r, g);
    cout.printLine(cells);
  }
  it.moveFirst();
  for (var i = 0; i < count; i++) {
    var line = String(it.getField("id").value);
    for (var c = 0; c < columns.length; c++) {
      line += " " + it.getField(columns[c]).value + "/" + eval("box_" + columns[c]).value;
      if ()" +
           (flip ? "true" : "false") + R"() eval("box_" + columns[c]).value = !eval("box_" + columns[c]).value;
    }
    if (!)" +
           (flip ? "true" : "false") + R"() it.getField("n").value = it.getField("id").value;
    cout.printLine(line);
    if (i + 1 < count) it.moveNext();
  }
  try { it.recordset.commit(); } catch (e) { cout.printLine("commit ERR " + e.message); }
  frm.close();
}
]]></app-ScriptModule>
)" + boxes +
           "  </ui-Form>\n";
  };
  std::string shown;
  for (const char* c : t.columns) {
    shown += ", ";
    if (name == "PostgreSQL")
      shown += std::string("coalesce(") + c + "::text, 'NULL')";
    else if (name == "MariaDB")
      shown += std::string("coalesce(cast(") + c + " + 0 AS char), 'NULL')";
    else
      shown += std::string("quote(") + c + ")";
  }
  const std::string undeclared = "<!-- the tool's table -->\n";
  // A grid on the same table shows each record's truth as its field reads
  // (the header row first, its row labels empty).
  std::string grid = "grid  id n", read = t.read;
  for (const char* c : t.columns)
    grid += std::string(" ") + c;
  grid += "\n";
  for (size_t at = 0; at < read.size();) {
    const size_t end = read.find('\n', at);
    std::istringstream line(read.substr(at, end - at));
    std::string id, cell;
    line >> id;
    grid += "grid  " + id + " 0";
    while (line >> cell) {
      cell = cell.substr(0, cell.find('/'));
      grid += " " + (cell == "null" ? std::string() : cell);
    }
    grid += "\n";
    at = end + 1;
  }
  EXPECT_EQ(Run("", undeclared, form(false)), grid + t.read);
  EXPECT_EQ(backend->Tool("SELECT id, n" + shown + " FROM flags ORDER BY id;"), t.stored);
  Run("", undeclared, form(true));
  EXPECT_EQ(backend->Tool("SELECT id" + shown + " FROM flags ORDER BY id;"), t.flipped);
  std::string reread = R"(
  var it = shopDb.openRecordset("SELECT * FROM flags ORDER BY id").openIterator();
  var columns = [)" + list +
                       R"(];
  it.moveFirst();
  for (var i = 0; i < it.recordCount; i++, it.moveNext()) {
    var line = String(it.getField("id").value);
    for (var c = 0; c < columns.length; c++) line += " " + it.getField(columns[c]).value;
    cout.printLine(line);
  })";
  EXPECT_EQ(Run(reread, undeclared), t.reread);
}

// Text longer than its column's declared length is never cut: SQLite keeps
// no length and stores it whole; a server refuses it, the commit fails with
// the server's words, and nothing is stored.
TEST_P(EdgeValues, TextLongerThanItsColumnIsStoredWholeOrRefusedNeverCut) {
  const std::string text = "12345678901234567890123456789012345678901";
  std::string out = Run(R"(
  var rs = shopDb.openRecordset("SELECT * FROM kinds ORDER BY id");
  var it = rs.openIterator();
  it.moveNew();
  it.getField("id").value = 1;
  it.getField("sa").value = ")" +
                        text + R"(";
  try { rs.commit(); cout.printLine("commit ok"); } catch (e) { cout.printLine("commit ERR " + e.message); })");
  if (Engine() || std::string(GetParam()) == "SQLite") {
    EXPECT_EQ(out, "commit ok\n");
    EXPECT_EQ(backend->Tool("SELECT hex(sa) FROM kinds;"), Hex(text) + "\n");
    return;
  }
  // The server's refusal, by its SQL state (string data, right truncation).
  EXPECT_EQ(out.rfind("commit ERR ", 0), 0u) << out;
  EXPECT_NE(out.find("[22001]"), std::string::npos) << out;
  EXPECT_EQ(backend->Tool("SELECT count(*) FROM kinds;"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Providers, EdgeValues, ::testing::Values("Engine", "SQLite", "PostgreSQL", "MariaDB"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
