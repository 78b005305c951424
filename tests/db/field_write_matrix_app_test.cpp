// Every kind of value a script can write into a field of every column type
// the SQLite store declares: each write is either stored as it was typed
// (read back by the sqlite3 tool) or refused with an error, and a refused
// write leaves the field NULL in the new row.
#include "DbTestSupport.h"

#include <vector>

using namespace dbtest;

namespace {

// One row of the matrix. Its position in the list is also the number the script prints and stores
// in the "kind" column.
struct Kind {
  const char* label;
  // Pasted into the script as it stands, so text brings its own quotes and an object its
  // parentheses, while bytes names a variable the script has filled beforehand.
  const char* literal;  // the script expression written
  // One cell per column of kColumns: the tool's quote() of the stored value,
  // or "!" and the error id (DT_ERR_DB_FIELD_ and DT_ERR_ left off).
  std::vector<const char*> cells;
};

struct ColumnType {
  const char* name;
  const char* type;
};

// The order matters: the cells of each Kind, the script's list of columns and the query that reads
// the rows back are all matched by position.
const ColumnType kColumns[] = {
    {"uchar", "UChar"},   {"int16", "Int16"},     {"uint16", "UInt16"}, {"int32", "Int32"},
    {"uint32", "UInt32"}, {"int64", "Int64"},     {"uint64", "UInt64"}, {"float", "Float"},
    {"double", "Double"}, {"numeric", "Numeric"}, {"bool", "Bool"},     {"dt", "DateTime"},
    {"chr", "Char"},      {"texta", "StringA"},   {"textw", "StringW"}, {"bytes", "Blob"},
};

// Builds a whole application whose script writes each kind into each column of a new row and
// prints one line per kind. A line is the kind's number followed by one outcome per column, so -7,
// the sixth kind, starts "5 !RANGE ok !RANGE ok".
std::string Document(const std::vector<Kind>& kinds) {
  std::string columns;
  for (const ColumnType& c : kColumns)
    columns += std::string("      <db-Column Name=\"") + c.name + "\" type=\"" + c.type + "\"/>\n";
  std::string list;
  for (const Kind& k : kinds) list += std::string(list.empty() ? "" : ",\n    ") + k.literal;
  std::string names;
  for (const ColumnType& c : kColumns) names += std::string(names.empty() ? "\"" : ", \"") + c.name + "\"";
  // The script first commits a row with kind -1, only to get a bytes value back from a blob. In
  // the catch branch, the error id is the second part of the message split at " : ". The longer
  // prefix is removed first, because removing DT_ERR_ first would leave DB_FIELD_ behind. Catching
  // per column lets the remaining columns of the row still be tried after a refusal.
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Matrix\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E91\" Target=\"WIN32\""
         " runMode=\"console\" DefaultDatabase=\"db\">\n"
         "  <db-Database Name=\"db\" driver=\"kvsql\" Path=\"{appdir}m.kvd\" ConnectOptions=\"CreateDatabase|CreateTable\">\n"
         "    <db-Table Name=\"t\">\n"
         "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
         "      <db-Column Name=\"kind\" type=\"Int32\"/>\n" +
         columns +
         "    </db-Table>\n  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n  db.open();\n"
         "  var rs = db.openRecordset(\"SELECT * FROM t ORDER BY id\");\n  var it = rs.openIterator();\n"
         // Bytes reach scripts as they are read from a blob.
         "  it.moveNew();\n  it.getField(\"kind\").value = -1;\n"
         "  it.getField(\"bytes\").value = \"\\u0001\\u0002\\u00ff\";\n  rs.commit();\n"
         "  var bytes = it.getField(\"bytes\").value;\n"
         "  var kinds = [\n    " + list + "];\n"
         "  var columns = [" + names + "];\n" + R"(
  for (var k = 0; k < kinds.length; k++) {
    it.moveNew();
    it.getField("kind").value = k;
    var line = String(k);
    for (var c = 0; c < columns.length; c++) {
      try {
        it.getField(columns[c]).value = kinds[k];
        line += " ok";
      } catch (e) {
        line += " !" + e.message.split(" : ")[1].replace("DT_ERR_DB_FIELD_", "").replace("DT_ERR_", "");
      }
    }
    cout.printLine(line);
  }
  rs.commit();
  cout.printLine("committed", rs.dirty);
  shutdown(0);
}
]]></app-ScriptModule>
</app-Application>
)";
}

// Keeps empty parts, so "a\n" split at the newline gives "a" and an empty string, and empty text
// gives one empty part.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Runs one step past the last character so that the final part, which has no separator after it,
  // is added too.
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == at) {
      parts.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  return parts;
}

}  // namespace

TEST(FieldWriteMatrixApp, EveryValueKindIsStoredAsTypedOrRefusedInEveryColumnType) {
  // The stored form of new Date(2004, 2, 7, 10, 30, 0) in the table below; script months count
  // from 0, so 2 is March.
  const char* const kWhen = "'2004-03-07 10:30:00'";
  // Numbers written to the DateTime column count days from 1899-12-30: 0 is that day, 2.5 is noon
  // on 1900-01-01 and 5 is 1900-01-04. Bool takes 0 but refuses -7, 2.5 and 5. 1e300 is out of
  // range for Float yet fits Double. Blank text becomes NULL in the number and Bool columns, is
  // refused by DateTime and Char, and is kept as typed by the text and Blob columns.
  const std::vector<Kind> kinds = {
      //            uchar    int16   uint16  int32   uint32  int64   uint64  float   double   numeric  bool     dt      chr     texta   textw   bytes
      {"undefined", "undefined",
       {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
        "NULL", "NULL"}},
      {"null", "null",
       {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
        "NULL", "NULL"}},
      {"true", "true",
       {"'1'", "1", "1", "1", "1", "1", "1", "1.0", "1.0", "1", "'true'", "!NOT_DATE", "!NOT_CHAR", "'true'",
        "'true'", "!NOT_BYTES"}},
      {"false", "false",
       {"'0'", "0", "0", "0", "0", "0", "0", "0.0", "0.0", "0", "'false'", "!NOT_DATE", "!NOT_CHAR", "'false'",
        "'false'", "!NOT_BYTES"}},
      {"zero", "0",
       {"'0'", "0", "0", "0", "0", "0", "0", "0.0", "0.0", "0", "'false'", "'1899-12-30 00:00:00'", "'0'", "'0'", "'0'",
        "!NOT_BYTES"}},
      {"negative", "-7",
       {"!RANGE", "-7", "!RANGE", "-7", "!RANGE", "-7", "!RANGE", "-7.0", "-7.0", "-7", "!NOT_TRUTH",
        "!DATE_RANGE", "!NOT_CHAR", "'-7'", "'-7'", "!NOT_BYTES"}},
      {"fraction", "2.5",
       {"!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "2.5", "2.5",
        "2.5", "!NOT_TRUTH", "'1900-01-01 12:00:00'", "!NOT_CHAR", "'2.5'", "'2.5'", "!NOT_BYTES"}},
      {"NaN", "NaN",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'NaN'",
        "'NaN'", "!NOT_BYTES"}},
      {"Infinity", "Infinity",
       {"!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE",
        "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'Infinity'", "'Infinity'", "!NOT_BYTES"}},
      {"huge", "1e300",
       {"!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "!RANGE", "1.0e+300", "!RANGE",
        "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'1e+300'", "'1e+300'", "!NOT_BYTES"}},
      {"number text", "\"42\"",
       {"'42'", "42", "42", "42", "42", "42", "42", "42.0", "42.0", "42", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'42'",
        "'42'", "X'3432'"}},
      {"text", "\"abc\"",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'abc'", "'abc'",
        "X'616263'"}},
      {"blank text", "\"  \"",
       {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "!NOT_DATE", "!NOT_CHAR",
        "'  '", "'  '", "X'2020'"}},
      {"Date", "new Date(2004, 2, 7, 10, 30, 0)",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", kWhen, "!NOT_CHAR",
        "'3/7/2004 10:30:00 AM'", "'3/7/2004 10:30:00 AM'", "!NOT_BYTES"}},
      {"invalid Date", "new Date(NaN)",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'{}'", "'{}'",
        "!NOT_BYTES"}},
      {"object", "({a: 1})",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR",
        "'{\"a\":\"1\"}'", "'{\"a\":\"1\"}'", "!NOT_BYTES"}},
      {"array", "[1, 2]",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR",
        "'{\"0\":\"1\", \"1\":\"2\"}'", "'{\"0\":\"1\", \"1\":\"2\"}'", "!NOT_BYTES"}},
      {"function", "function () {}",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR",
        "!NOT_TEXT", "!NOT_TEXT", "!NOT_BYTES"}},
      {"bytes", "bytes",
       {"!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER",
        "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_NUMBER", "!NOT_TRUTH", "!NOT_DATE", "!NOT_CHAR", "'\x01\x02\xC3\xBF'",
        "'\x01\x02\xC3\xBF'", "X'0102FF'"}},
      {"whole day", "5",
       {"'5'", "5", "5", "5", "5", "5", "5", "5.0", "5.0", "5", "!NOT_TRUTH", "'1900-01-04 00:00:00'", "'5'", "'5'",
        "'5'", "!NOT_BYTES"}},
      {"day and time", "5.5",
       {"!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "!NOT_WHOLE", "5.5", "5.5",
        "5.5", "!NOT_TRUTH", "'1900-01-04 12:00:00'", "!NOT_CHAR", "'5.5'", "'5.5'", "!NOT_BYTES"}},
  };
  const size_t columnCount = std::size(kColumns);
  // The loops below index cells by column number, so a row that is one cell short would be read
  // past its end. The label names the row to correct.
  for (const Kind& k : kinds) ASSERT_EQ(k.cells.size(), columnCount) << k.label;

  std::string dir = ScratchDir();
  // The document places its database at {appdir}m.kvd, which the query further down opens as m.kvd
  // in this same directory.
  WriteFile(dir + "/app.xml", Document(kinds));
  // Error output is merged in, so it appears in the failure messages, and input comes from
  // /dev/null so that nothing can wait for a key.
  std::string out = RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER " _file=app.xml 2>&1 </dev/null");
  std::string script;
  // Carriage returns are dropped so that the last outcome on a line compares equal to "ok".
  for (char c : out)
    if (c != '\r') script += c;
  std::vector<std::string> lines = Split(script, '\n');
  // One line per kind plus the "committed" line. A script that stopped early prints fewer, and the
  // indexing below would then go wrong.
  ASSERT_GE(lines.size(), kinds.size() + 1) << script;
  EXPECT_EQ(lines[kinds.size()], "committed false") << script;

  std::string select = "SELECT kind";
  // quote() makes the storage class visible: '42' is text, 42 an integer, 42.0 a real and X'3432'
  // a blob. A plain select would hide some of these differences.
  for (const ColumnType& c : kColumns) select += std::string(", quote(") + c.name + ")";
  // Tabs separate the values because some contain spaces, such as '3/7/2004 10:30:00 AM'. The
  // condition leaves out the preparatory row with kind -1, and the ordering puts kind k in row k.
  std::string stored = Cli(dir + "/m.kvd", ".separator \"\\t\"\n" + select + " FROM t WHERE kind >= 0 ORDER BY kind;");
  std::vector<std::string> rows = Split(stored, '\n');

  // Each cell as the table states it: the refusal, or the stored value.
  std::string expected, actual;
  for (size_t k = 0; k < kinds.size(); ++k) {
    // Splitting at spaces works because an outcome is either "ok" or "!" and an error id. Part 0
    // is the kind's number, so column c is found at c + 1.
    std::vector<std::string> outcomes = Split(lines[k], ' ');
    // A missing row gives an empty list, which fails the size check below with the whole query
    // output instead of reading outside rows.
    std::vector<std::string> values = k < rows.size() ? Split(rows[k], '\t') : std::vector<std::string>();
    ASSERT_EQ(outcomes.size(), columnCount + 1) << lines[k];
    ASSERT_EQ(values.size(), columnCount + 1) << stored;
    // Confirms that the row belongs to this kind before its values are compared.
    ASSERT_EQ(values[0], std::to_string(k));
    expected += kinds[k].label;
    actual += kinds[k].label;
    for (size_t c = 0; c < columnCount; ++c) {
      // Both texts are built in the same form, for example "negative ; uchar=!RANGE ; int16=-7".
      expected += std::string(" ; ") + kColumns[c].name + "=" + kinds[k].cells[c];
      const std::string& outcome = outcomes[c + 1];
      // An accepted write is judged by what the database holds, so a value that was taken but
      // stored differently still shows up as a mismatch.
      if (outcome == "ok") {
        actual += std::string(" ; ") + kColumns[c].name + "=" + values[c + 1];
      } else {
        // The refusal stands in for the value. It begins with "!" just as the table's cells do, so
        // a wrong error id is also a mismatch.
        actual += std::string(" ; ") + kColumns[c].name + "=" + outcome;
        // A refused write leaves the new row's field as it was.
        EXPECT_EQ(values[c + 1], "NULL") << kinds[k].label << " " << kColumns[c].name;
      }
    }
    expected += "\n";
    actual += "\n";
  }
  // The whole matrix is compared at once, so a single failing run shows every cell that differs
  // rather than just the first.
  EXPECT_EQ(actual, expected);
}
