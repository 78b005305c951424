// Values between databases and scripts as applications see them: columns of
// every number type and 8-bit text, written by the sqlite3 tool and read by a
// document run by the morvane program, written back by a commit and read
// again with the tool; settings of numbers and of any character.
#include "DbTestSupport.h"

#include <vector>

using namespace dbtest;

namespace {

struct Column {
  const char* type;     // the column's type word for the tool, also its declared type ("Text" is StringA)
  const char* literal;  // what the tool stores (reading) or what the script writes (writing)
  const char* expect;   // typeof and escape(String(value)) (reading), or the tool's value|typeof (writing)
};

std::string Document(const std::vector<Column>& columns, const std::string& script) {
  std::string table = "    <db-Table Name=\"t\">\n"
                      "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n";
  for (size_t i = 0; i < columns.size(); ++i)
    table += "      <db-Column Name=\"c" + std::to_string(i) + "\" type=\"" +
             (std::string(columns[i].type) == "Text" ? "StringA" : columns[i].type) + "\"/>\n";
  table += "    </db-Table>\n";
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Values\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E71\" Target=\"WIN32\" runMode=\"console\""
         " DefaultDatabase=\"db\">\n"
         "  <db-Database Name=\"db\" driver=\"kvsql\" Path=\"{appdir}v.kvd\" ConnectOptions=\"CreateDatabase|CreateTable\">\n" +
         table +
         "  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n  db.open();\n"
         "  var rs = db.openRecordset(\"SELECT * FROM t ORDER BY id\");\n  var it = rs.openIterator();\n" +
         script + "  shutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
}

std::string RunApp(const std::string& dir, const std::string& document) {
  WriteFile(dir + "/app.xml", document);
  std::string out = RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER " _file=app.xml 2>&1 </dev/null");
  std::string lines;
  for (char c : out)
    if (c != '\r') lines += c;
  return lines;
}

std::string CreateTable(const std::vector<Column>& columns) {
  std::string sql = "CREATE TABLE t (id integer primary key";
  for (size_t i = 0; i < columns.size(); ++i) sql += std::string(", c") + std::to_string(i) + " " + columns[i].type;
  return sql + ");";
}

// Every column reaches scripts in its type: numbers as numbers (a 64-bit
// number beyond 2^53 as its exact digits), 8-bit text decoded as UTF-8 with
// bytes that are not UTF-8 read as Latin-1.
TEST(ValuesApp, ColumnsWrittenByTheToolReachScriptsInTheirTypes) {
  const std::vector<Column> columns = {
      {"int16", "-300", "number:-300"},
      {"int16", "32767", "number:32767"},
      {"uint16", "65535", "number:65535"},
      {"uchar", "200", "number:200"},
      {"char", "'A'", "string:A"},
      {"float", "1.5", "number:1.5"},
      {"float", "-0.25", "number:-0.25"},
      {"numeric", "12.25", "number:12.25"},
      {"numeric", "-0.5", "number:-0.5"},
      {"double", "1e-7", "number:1e-7"},
      {"uint32", "4294967295", "number:4294967295"},
      {"int64", "-5", "number:-5"},
      {"int64", "9007199254740993", "string:9007199254740993"},
      {"uint64", "12345", "number:12345"},
      // Above 2^63-1 the tool keeps a REAL; the largest reads as the largest UInt64.
      {"uint64", "18446744073709551615", "string:18446744073709551615"},
      {"uint64", "9223372036854775808", "string:9223372036854775808"},
      {"Text", "'\xE5\x9C\xB0\xE5\x9D\x80'", "string:%u5730%u5740"},
      {"Text", "CAST(X'636166E9' AS TEXT)", "string:caf%E9"},  // Latin-1, stored before text was UTF-8
      {"Text", "'\xE2\x82\xAC 5'", "string:%u20AC%205"},
      {"char", "'9'", "string:9"},
      {"char", "'\xC3\xA9'", "string:%E9"},
      {"char", "''''", "string:%27"},
  };
  std::string dir = ScratchDir();
  std::string sql = CreateTable(columns) + " INSERT INTO t VALUES (1";
  for (const Column& c : columns) sql += std::string(", ") + c.literal;
  Cli(dir + "/v.kvd", sql + ");");
  std::string out = RunApp(dir, Document(columns, "  var count = " + std::to_string(columns.size()) + ";\n" + R"(
  for (var i = 0; i < count; i++) {
    var v = it.getField("c" + i).value;
    cout.printLine("c" + i + " " + typeof v + ":" + escape(String(v)));
  }
  // Text stored before it was UTF-8 is changed and committed: the row is found
  // by the bytes it held, and the new text is UTF-8.
  it.getField("c17").value = it.getField("c17").value + "!";
  rs.commit();
  cout.printLine("committed", rs.dirty);
)"));
  std::string expected;
  for (size_t i = 0; i < columns.size(); ++i) expected += "c" + std::to_string(i) + " " + columns[i].expect + "\n";
  EXPECT_EQ(out, expected + "committed false\n");
  EXPECT_EQ(Cli(dir + "/v.kvd", "SELECT hex(c17) FROM t;"), "636166C3A921\n");
}

// Numbers written into fields of every type are committed in that type, and
// 8-bit text is stored as UTF-8, a character as itself. (What a field
// refuses is in the table of refusals below.)
TEST(ValuesApp, NumbersAndTextWrittenByScriptsAreCommittedInTheColumnsTypes) {
  const std::vector<Column> columns = {
      {"int16", "1234", "1234|integer"},
      {"int16", "-32768", "-32768|integer"},
      {"uint16", "65535", "65535|integer"},
      {"uchar", "255", "255|text"},  // "uchar" names a column of text affinity for the engine
      {"float", "2.5", "2.5|real"},
      {"numeric", "3.75", "3.75|real"},
      {"double", "1e-7", "1.0e-07|real"},
      {"uint32", "4294967295", "4294967295|integer"},
      {"int64", "-1099511627776", "-1099511627776|integer"},
      {"Text", "\"\\u5730\\u5740\\u20ac\"", "\xE5\x9C\xB0\xE5\x9D\x80\xE2\x82\xAC|text"},
      {"Text", "\"caf\\u00e9\"", "caf\xC3\xA9|text"},
      // A Char holds the character, not its number ("Z" was stored as "90"); longer text is
      // refused (see the refusals below).
      {"char", "\"Z\"", "Z|text"},
      {"char", "\"9\"", "9|text"},
      {"char", "\"\\u00e9\"", "\xC3\xA9|text"},
      {"char", "\"'\"", "'|text"},
  };
  std::string dir = ScratchDir();
  std::string script = "  it.moveNew();\n";
  for (size_t i = 0; i < columns.size(); ++i)
    script += "  it.getField(\"c" + std::to_string(i) + "\").value = " + columns[i].literal + ";\n";
  script += R"(
  rs.commit();
  cout.printLine("committed", rs.dirty);
)";
  std::string out = RunApp(dir, Document(columns, script));
  EXPECT_EQ(out, "committed false\n");
  std::string select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i)
    select += std::string(i ? " || '\n' || " : "") + "c" + std::to_string(i) + " || '|' || typeof(c" + std::to_string(i) + ")";
  std::string expected;
  for (const Column& c : columns) expected += std::string(c.expect) + "\n";
  EXPECT_EQ(Cli(dir + "/v.kvd", select + " FROM t;"), expected);

  // The next run reads the same values back and updates the row.
  out = RunApp(dir, Document(columns, R"(
  cout.printLine(it.getField("c0").value + 1, escape(it.getField("c9").value), escape(it.getField("c10").value));
  it.getField("c0").value = 4321;
  it.getField("c3").value = 7;
  it.getField("c9").value = "\u00e9t\u00e9 \u6771";
  rs.commit();
  cout.printLine("updated", rs.dirty);
)"));
  EXPECT_EQ(out, "1235 %u5730%u5740%u20AC caf%E9\nupdated false\n");
  EXPECT_EQ(Cli(dir + "/v.kvd", "SELECT c0, c3, c9 FROM t;"), "4321|7|\xC3\xA9t\xC3\xA9 \xE6\x9D\xB1\n");
}

// The ADO provider over SQLite's ODBC driver: 8-bit text crosses to the
// driver as UTF-8 both ways, an Int16 column reads as a number, and the
// commit's guard finds the row by the text it read.
TEST(ValuesApp, TextAndSmallIntegersCrossOdbcAsTheyAre) {
  const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  if (!Exists(driver)) GTEST_SKIP() << "no SQLite ODBC driver";
  std::string dir = ScratchDir();
  WriteFile(dir + "/odbcinst.ini", std::string("[SQLite3]\nDriver=") + driver + "\n");
  WriteFile(dir + "/odbc.ini", "");
  Cli(dir + "/a.db", "CREATE TABLE t (id integer primary key, s varchar(40), n smallint);"
                     "INSERT INTO t VALUES (1, '\xE5\x9C\xB0\xE5\x9D\x80', -300);");
  std::string doc =
      "<?xml version=\"1.0\"?>\n<app-Application Name=\"AdoValues\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E73\""
      " Target=\"WIN32\" runMode=\"console\">\n"
      "  <db-Database Name=\"db\" driver=\"ADO\" DataLink=\"Provider=MSDASQL.1;Extended Properties=&quot;"
      "DRIVER=SQLite3;Database=" + dir + "/a.db&quot;\" ConnectOptions=\"IgnoreConflicts\">\n"
      "    <db-Table Name=\"t\"><db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
      "<db-Column Name=\"s\" type=\"StringA\" Characters=\"40\"/><db-Column Name=\"n\" type=\"Int16\"/></db-Table>\n"
      "  </db-Database>\n<app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n"
      "  var rs = db.openRecordset(\"SELECT * FROM t ORDER BY id\");\n  var it = rs.openIterator();\n"
      "  cout.printLine(escape(it.getField(\"s\").value), typeof it.getField(\"n\").value, it.getField(\"n\").value);\n"
      "  it.getField(\"s\").value = \"\\u20acuro\\u5730\";\n  it.getField(\"n\").value = 1234;\n"
      "  rs.commit();\n  cout.printLine(\"committed\", rs.dirty);\n  shutdown(0);\n}\n]]></app-ScriptModule>\n"
      "</app-Application>\n";
  WriteFile(dir + "/app.xml", doc);
  std::string out = RunCommand("cd '" + dir + "' && ODBCSYSINI='" + dir + "' ODBCINI='" + dir +
                               "/odbc.ini' MORVANE_DISPLAY=headless " MORVANE_LOADER " _file=app.xml 2>&1 </dev/null");
  EXPECT_EQ(out, "%u5730%u5740 number -300\r\ncommitted false\r\n");
  EXPECT_EQ(Cli(dir + "/a.db", "SELECT hex(s), n FROM t;"), "E282AC75726FE59CB0|1234\n");
}

// A zero character is text like any other: 8-bit and 16-bit text columns
// (both stored as UTF-8) and settings keep what follows it,
// in the file and read back by the next run.
TEST(ValuesApp, TextHoldingAZeroCharacterIsStoredAndReadBackWhole) {
  const std::vector<Column> columns = {{"Text", "", ""}, {"StringW", "", ""}};
  std::string dir = ScratchDir();
  std::string run = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "/cfg' MORVANE_DISPLAY=headless " MORVANE_LOADER
                    " _file=app.xml 2>&1 </dev/null";
  WriteFile(dir + "/app.xml", Document(columns, R"(
  it.moveNew();
  it.getField("c0").value = "a\u0000b";
  it.getField("c1").value = "\u5730\u0000\u00e9\u0000";
  rs.commit();
  saveSetting("k\u0000ey", "x\u0000y");
  cout.printLine("committed", rs.dirty);
)"));
  EXPECT_EQ(RunCommand(run), "committed false\r\n");
  EXPECT_EQ(Cli(dir + "/v.kvd", "SELECT length(CAST(c0 AS BLOB)), hex(c0), length(CAST(c1 AS BLOB)), hex(c1) FROM t;"),
            "3|610062|7|E59CB000C3A900\n");
  EXPECT_EQ(Cli(dir + "/cfg/morvane/Values_settings.kvd",
                "SELECT hex(substr(CAST(name AS BLOB), 34)), hex(value) FROM property;"),
            "6B006579|780079\n");

  WriteFile(dir + "/app.xml", Document(columns, R"(
  cout.printLine(escape(it.getField("c0").value), it.getField("c0").value === "a\u0000b");
  cout.printLine(escape(it.getField("c1").value), it.getField("c1").value === "\u5730\u0000\u00e9\u0000");
  var kept = loadSetting("k\u0000ey", "missing");
  cout.printLine(escape(kept), kept === "x\u0000y", loadSetting("k", "no prefix match"));
)"));
  EXPECT_EQ(RunCommand(run),
            "a%00b true\r\n%u5730%00%E9%00 true\r\nx%00y true no prefix match\r\n");
}

// Settings keep a number's digits and any character of keys and values.
TEST(ValuesApp, SettingsKeepNumbersAndEveryCharacter) {
  std::string dir = ScratchDir();
  std::string doc =
      "<?xml version=\"1.0\"?>\n<app-Application Name=\"Prefs\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E72\""
      " Target=\"WIN32\" runMode=\"console\">\n<app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n"
      "  var cases = [[\"small\", 1e-7], [\"third\", 1/3], [\"big\", 12345678901234567890], [\"int\", 42],\n"
      "               [\"\\u5730\\u5740\", \"\\u5730\\u5740\\u20ac\"], [\"caf\\u00e9\", \"na\\u00efve\"]];\n"
      "  for (var i = 0; i < cases.length; i++) saveSetting(cases[i][0], cases[i][1]);\n"
      "  closeSettingsDatabase();\n"
      "  for (var i = 0; i < cases.length; i++) {\n"
      "    var back = loadSetting(cases[i][0], \"missing\");\n"
      "    cout.printLine(escape(cases[i][0]), escape(back), back == cases[i][1]);\n"
      "  }\n  shutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
  WriteFile(dir + "/s.xml", doc);
  std::string out = RunCommand("cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "/cfg' MORVANE_DISPLAY=headless " MORVANE_LOADER
                               " _file=s.xml 2>&1 </dev/null");
  EXPECT_EQ(out,
            "small 1e-07 true\r\n"
            "third 0.3333333333333333 true\r\n"
            "big 12345678901234567168 true\r\n"
            "int 42 true\r\n"
            "%u5730%u5740 %u5730%u5740%u20AC true\r\n"
            "caf%E9 na%EFve true\r\n");
  EXPECT_EQ(Cli(dir + "/cfg/morvane/Prefs_settings.kvd",
                "SELECT substr(name, 34) || '|' || value FROM property WHERE name LIKE '%' || char(0x5730) || '%' OR name LIKE '%small';"),
            "small|1e-07\n\xE5\x9C\xB0\xE5\x9D\x80|\xE5\x9C\xB0\xE5\x9D\x80\xE2\x82\xAC\n");
}

}  // namespace

// A value a field cannot hold as it is meant is refused with a message that
// names the field and the value, and the row keeps what it held: text that
// is no number, a fraction for a whole number, a number out of the column's
// range, a date outside the date value's range (30 December 1899 to
// 5 February 2036), text that is no date, a character beyond a Char's byte.
// What is taken is stored exactly; blank text for a number or a date is NULL.
TEST(ValuesApp, ValuesAFieldCannotHoldAreRefusedNamingFieldAndValue) {
  struct Case {
    const char* type;
    const char* initial;  // script literal stored first
    const char* write;    // script literal written next
    const char* error;    // the error id, empty when the value is taken
    const char* message;  // the message before "The field keeps its value."
    const char* stored;   // the tool's value|typeof after the commit
  };
  const std::string kDates = "takes dates from 1899-12-30 00:00:00 to 2036-02-05 06:28:14: ";
  const char* const kWhen = "\"2004-03-07 10:00:00\"";
  const char* const kWhenStored = "2004-03-07 10:00:00|text";
  const Case cases[] = {
      {"int16", "1", "\"abc\"", "NOT_NUMBER", "takes a number: 'abc' is not one.", "1|integer"},
      {"int16", "1", "\"12,5\"", "NOT_NUMBER", "takes a number: '12,5' is not one.", "1|integer"},
      {"int16", "1", "\"1.2.3\"", "NOT_NUMBER", "takes a number: '1.2.3' is not one.", "1|integer"},
      {"int16", "1", "\"12abc\"", "NOT_NUMBER", "takes a number: '12abc' is not one.", "1|integer"},
      {"int16", "1", "\"40000\"", "RANGE", "takes numbers from -32768 to 32767: '40000' is out of range.", "1|integer"},
      {"int16", "1", "70000", "RANGE", "takes numbers from -32768 to 32767: '70000' is out of range.", "1|integer"},
      {"uchar", "1", "\"300\"", "RANGE", "takes numbers from 0 to 255: '300' is out of range.", "1|text"},
      {"int32", "1", "99999999999", "RANGE",
       "takes numbers from -2147483648 to 2147483647: '99999999999' is out of range.", "1|integer"},
      {"int32", "1", "\"12.7\"", "NOT_WHOLE", "takes whole numbers: '12.7' has a fraction.", "1|integer"},
      {"int32", "1", "12.7", "NOT_WHOLE", "takes whole numbers: '12.7' has a fraction.", "1|integer"},
      {"int64", "1", "\"9223372036854775808\"", "RANGE",
       "takes numbers from -9223372036854775808 to 9223372036854775807: '9223372036854775808' is out of range.",
       "1|integer"},
      {"double", "1", "\"1e400\"", "RANGE",
       "takes numbers from -1.7976931348623157e+308 to 1.7976931348623157e+308: '1e400' is out of range.",
       "1.0|real"},
      {"float", "1", "\"1e39\"", "RANGE", "takes numbers from -3.40282347e+38 to 3.40282347e+38: '1e39' is out of range.",
       "1.0|real"},
      {"uint32", "1", "\"-1\"", "RANGE", "takes numbers from 0 to 4294967295: '-1' is out of range.", "1|integer"},
      {"numeric", "1", "\"12abc\"", "NOT_NUMBER", "takes a number: '12abc' is not one.", "1|integer"},
      // An object or a function is no number (the column kept it as it was, and the next write failed).
      {"int32", "1", "({at: 1})", "NOT_NUMBER", "takes a number: '[object]' is not one.", "1|integer"},
      {"double", "1", "new Date(NaN)", "NOT_NUMBER", "takes a number: '[object]' is not one.", "1.0|real"},
      {"numeric", "1", "[1, 2]", "NOT_NUMBER", "takes a number: '[object]' is not one.", "1|integer"},
      {"int16", "1", "function () {}", "NOT_NUMBER", "takes a number: '[function]' is not one.", "1|integer"},
      {"DateTime", kWhen, "\"2040-01-01\"", "DATE_RANGE", "'2040-01-01' is out of range.", kWhenStored},
      {"DateTime", kWhen, "new Date(2040, 0, 1)", "DATE_RANGE", "'2040-01-01 00:00:00' is out of range.", kWhenStored},
      {"DateTime", kWhen, "\"1753-01-01\"", "DATE_RANGE", "'1753-01-01' is out of range.", kWhenStored},
      {"DateTime", kWhen, "\"soon\"", "NOT_DATE", "takes a date: 'soon' is not one.", kWhenStored},
      // Values of other kinds that are no date: refused with the field's message too.
      {"DateTime", kWhen, "new Date(NaN)", "NOT_DATE", "takes a date: '[object]' is not one.", kWhenStored},
      {"DateTime", kWhen, "true", "NOT_DATE", "takes a date: 'true' is not one.", kWhenStored},
      {"DateTime", kWhen, "({at: 1})", "NOT_DATE", "takes a date: '[object]' is not one.", kWhenStored},
      {"DateTime", kWhen, "NaN", "NOT_DATE", "takes a date: 'nan' is not one.", kWhenStored},
      {"DateTime", kWhen, "function () {}", "NOT_DATE", "takes a date: '[function]' is not one.", kWhenStored},
      // A Char holds one byte: a character beyond Latin-1 was cut to its low byte ("\u4e2d" stored as "-").
      {"char", "\"S\"", "\"\\u4e2d\"", "CHAR_RANGE", "takes one Latin-1 character: '\xE4\xB8\xAD' is beyond them.",
       "S|text"},
      // A date is no number (its seconds landed in an Int32, its text in a Double), and a day
      // number before the first day or beyond the calendar is no date (-7 wrapped to 2036).
      {"int32", "1", "new Date(2004, 2, 7)", "NOT_NUMBER", "takes a number: '2004-03-07 00:00:00' is not one.",
       "1|integer"},
      {"double", "1", "new Date(2004, 2, 7)", "NOT_NUMBER", "takes a number: '2004-03-07 00:00:00' is not one.",
       "1.0|real"},
      {"DateTime", kWhen, "-7", "DATE_RANGE", "'-7' is out of range.", kWhenStored},
      {"DateTime", kWhen, "1e300", "NOT_DATE", "takes a date: '1e+300' is not one.", kWhenStored},
      // Truth, character and byte columns hold only what they hold as written ("abc" was false,
      // true an empty Char, an array the text of an object in a blob); text takes no function.
      {"bool", "true", "\"abc\"", "NOT_TRUTH", "takes true or false (or yes, no, 1, 0, -1): 'abc' is none of them.",
       "true|text"},
      {"bool", "true", "2", "NOT_TRUTH", "takes true or false (or yes, no, 1, 0, -1): '2' is none of them.",
       "true|text"},
      {"char", "\"S\"", "true", "NOT_CHAR", "takes one character: 'true' is not one.", "S|text"},
      {"char", "\"S\"", "42", "NOT_CHAR", "takes one character: '42' is not one.", "S|text"},
      // Longer text was cut to its first character ("ab" stored as "a").
      {"char", "\"S\"", "\"ab\"", "NOT_CHAR", "takes one character: 'ab' is not one.", "S|text"},
      {"blob", "\"ab\"", "[1, 2]", "NOT_BYTES", "takes bytes or text: '[object]' is neither.", "ab|blob"},
      {"Text", "\"x\"", "function () {}", "NOT_TEXT", "takes text: '[function]' has none.", "x|text"},
      // Taken as written.
      {"int16", "1", "\" -32768 \"", "", "", "-32768|integer"},
      {"int32", "1", "\"1e3\"", "", "", "1000|integer"},
      {"int32", "1", "\"  \"", "", "", "|null"},
      // A cleared date or number is NULL (a date stored the current time, a number 0).
      {"DateTime", kWhen, "\"\"", "", "", "|null"},
      {"double", "1", "\"\"", "", "", "|null"},
      {"int64", "1", "\"-9223372036854775808\"", "", "", "-9223372036854775808|integer"},
      {"double", "1", "\"2.5\"", "", "", "2.5|real"},
      {"numeric", "1", "\" 3.75 \"", "", "", "3.75|real"},
      {"DateTime", kWhen, "\"2036-02-05 06:28:14\"", "", "", "2036-02-05 06:28:14|text"},
      {"Text", "\"x\"", "\"Jonas M\\u00fcller\"", "", "", "Jonas M\xC3\xBCller|text"},
      // undefined is no value, like null, in every column (numbers stored 0, dates the current time).
      {"int32", "1", "undefined", "", "", "|null"},
      {"DateTime", kWhen, "undefined", "", "", "|null"},
      {"Text", "\"x\"", "undefined", "", "", "|null"},
      // A day number's fraction is its time of day.
      {"DateTime", kWhen, "5.5", "", "", "1900-01-04 12:00:00|text"},
      {"Text", "\"x\"", "2.5", "", "", "2.5|text"},
      {"bool", "true", "\" No \"", "", "", "false|text"},
      {"char", "\"S\"", "7", "", "", "7|text"},
      // Empty text clears a character field.
      {"char", "\"S\"", "\"\"", "", "", "|null"},
  };
  std::vector<Column> columns;
  std::string script = "  it.moveNew();\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    columns.push_back({cases[i].type, cases[i].initial, ""});
    script += "  it.getField(\"c" + std::to_string(i) + "\").value = " + cases[i].initial + ";\n";
  }
  script += "  rs.commit();\n  var changed = 0;\n  it.onFieldChanged = function () { changed++; };\n";
  std::string expected;
  bool refusing = true;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string field = "c" + std::to_string(i);
    if (refusing && !*c.error) {
      // Every refusal left the row as it was: clean, unflagged, no event.
      script += "  cout.printLine(\"after refusals\", rs.dirty, it.recordFlags, changed);\n";
      expected += "after refusals false 0 0\n";
      refusing = false;
    }
    script += "  try { it.getField(\"" + field + "\").value = " + c.write +
              "; cout.printLine(\"ok\"); } catch (e) { cout.printLine(e.message); }\n";
    if (!*c.error)
      expected += "ok\n";
    else if (std::string(c.error).rfind("DT_ERR_", 0) == 0)  // an error of the value, not of the field
      expected += "Morvane Runtime Error : " + std::string(c.error) + " : " + c.message + "\n";
    else
      expected += "Morvane Runtime Error : DT_ERR_DB_FIELD_" + std::string(c.error) + " : Field '" + field + "' " +
                  (std::string(c.error) == "DATE_RANGE" ? kDates : "") + c.message + " The field keeps its value.\n";
  }
  script += "  rs.commit();\n  cout.printLine(\"committed\", rs.dirty);\n";
  expected += "committed false\n";
  // A field stored as NULL reads as null.
  for (size_t i = 0; i < std::size(cases); ++i)
    if (std::string(cases[i].stored) == "|null") {
      script += "  cout.printLine(it.getField(\"c" + std::to_string(i) + "\").value === null);\n";
      expected += "true\n";
    }
  std::string dir = ScratchDir();
  EXPECT_EQ(RunApp(dir, Document(columns, script)), expected);
  std::string select = "SELECT ";
  std::string stored;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string c = "c" + std::to_string(i);
    select += std::string(i ? " || '\n' || " : "") + "ifnull(" + c + ", '') || '|' || typeof(" + c + ")";
    stored += std::string(cases[i].stored) + "\n";
  }
  EXPECT_EQ(Cli(dir + "/v.kvd", select + " FROM t;"), stored);
}

// A zero character is field data like any other character: a bound entry
// field, static text, editable combo box and grid show text holding one whole, a
// form closed without edits writes it back unchanged, and a script's value
// holding one set into an entry field is stored whole (the entry field cut
// its text at the zero, so a form that only showed "a\0b" stored "a").
TEST(ValuesApp, BoundElementsShowAndStoreTextHoldingAZeroCharacterWhole) {
  std::string dir = ScratchDir();
  const std::string doc = R"(<?xml version="1.0"?>
<app-Application Name="Zeros" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E74" Target="WIN32" DefaultDatabase="db" defaultForm="frmMain">
  <db-Database Name="db" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E75" driver="kvsql" Path="{appdir}z.kvd" ConnectOptions="CreateDatabase|CreateTable">
    <db-Table Name="t" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E76">
      <db-Column Name="id" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E77" type="Int32" IsPrimaryKey="1" isAutoIncrement="1"/>
      <db-Column Name="e" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E78" type="StringA"/>
      <db-Column Name="s" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E79" type="StringW"/>
      <db-Column Name="k" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7A" type="StringA"/>
    </db-Table>
  </db-Database>
  <app-ScriptModule Name="main" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7B"><![CDATA[
var edit = null, rowSql = "";
function show(sql) {
  rowSql = sql;
  frmRec.dataSource = sql;
  frmRec.open(true);
}
function run() {
  var rs = db.openRecordset("SELECT * FROM t");
  var it = rs.openIterator();
  it.moveNew();
  it.getField("e").value = "a\u0000b";
  it.getField("s").value = "\u5730\u0000";
  it.getField("k").value = "\u0000x";
  it.moveNew();
  it.getField("e").value = "keep";
  rs.commit();
  show("SELECT * FROM t WHERE id = 1");
  edit = "m\u0000n";
  show("SELECT * FROM t WHERE id = 2");
  shutdown(0);
}
]]></app-ScriptModule>
  <ui-Form Name="frmMain" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7C" caption="Main" IsMain="1" Width="100" Height="60">
    <app-ScriptModule Name="mainCode" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7D"><![CDATA[
function onAfterOpen() { run(); }
]]></app-ScriptModule>
  </ui-Form>
  <ui-Form Name="frmRec" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7E" caption="Row" Width="300" Height="200" CommitOnClose="1">
    <app-ScriptModule Name="recCode" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E7F"><![CDATA[
function onAfterOpen() {
  grid.value = db.openRecordset(rowSql).openIterator();
  cout.printLine(escape(e.value), escape(e.text), escape(s.value), escape(k.value), escape(grid.getCellText(1, 2)),
                 e.dirty, k.dirty);
  if (edit !== null) e.value = edit;
  frmRec.close();
}
]]></app-ScriptModule>
    <ui-EntryField Name="e" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E80" DataSource="e" X="10" Y="10" Width="150" Height="24"/>
    <ui-StaticText Name="s" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E81" DataSource="s" X="10" Y="40" Width="150" Height="24"/>
    <ui-ComboBox Name="k" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E82" DataSource="k" Editable="1" X="10" Y="70" Width="150" Height="24"/>
    <ui-Grid Name="grid" GUID="5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E83" X="10" Y="100" Width="250" Height="80"/>
  </ui-Form>
</app-Application>
)";
  WriteFile(dir + "/app.xml", doc);
  int status = -1;
  std::string out = RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER
                               " _file=app.xml 2>&1 </dev/null", &status);
  EXPECT_EQ(out,
            "a%00b a%00b %u5730%00 %00x a%00b false false\r\n"
            "keep keep   keep false false\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Cli(dir + "/z.kvd", "SELECT id, hex(e), hex(s), hex(k) FROM t ORDER BY id;"),
            "1|610062|E59CB000|0078\n"
            "2|6D006E||\n");
}
