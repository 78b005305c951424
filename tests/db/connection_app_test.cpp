// Connections as applications see them: documents with a db-Database run by
// the morvane program, their connect reports compared byte for byte and the
// database files read back with the sqlite3 tool.
#include "DbTestSupport.h"

using namespace dbtest;

namespace {

// The document: one database with the given options and table declarations,
// and a script that opens it and prints the report and the changes flag.
std::string Document(const std::string& options, const std::string& tables, const std::string& script = "") {
  // An empty script selects the default one. Its open() sits in a try block, so a refused connect
  // still prints the report and the flag after the "ERR " line. The report goes out through print,
  // not printLine, because its text already ends with its own line break.
  std::string body = script.empty() ? R"(
    try { shopDb.open(); } catch (e) { cout.printLine("ERR " + e.message); }
    cout.print(shopDb.connectReport);
    cout.printLine("changes " + shopDb.connectChangesMade);
)"
                                    : script;
  // The arguments are pasted in without escaping. The options land inside a quoted XML attribute,
  // so they must hold no double quote, ampersand or angle bracket. The script lands in a CDATA
  // section, so quotes and "<" are fine there but "]]>" would end it early. The appended
  // shutdown(0) gives the run its exit status and must stay after the body.
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Shop\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E11\" Target=\"WIN32\" runMode=\"console\""
         " DefaultDatabase=\"shopDb\">\n"
         "  <db-Database Name=\"shopDb\" driver=\"kvsql\" Path=\"{appdir}shop.kvd\" ConnectOptions=\"" +
         options + "\">\n" + tables +
         "  </db-Database>\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n" +
         body + "    shutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
}

// Runs one document in the given folder and returns what it printed. A second call with the same
// folder replaces app.xml but leaves shop.kvd in place, which lets a test reopen the database an
// earlier run left behind. The folder is wrapped in single quotes for the shell, so its path must
// not contain one.
std::string RunApp(const std::string& dir, const std::string& document, int* status = nullptr) {
  WriteFile(dir + "/app.xml", document);
  // The change of directory lets _file=app.xml be relative. Error output is merged into standard
  // output, so a stray diagnostic breaks the exact comparisons too, and the empty standard input
  // keeps a run from waiting for a terminal. MORVANE_LOADER has to be a string literal macro,
  // because it is joined to its neighbours at compile time.
  return RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER " _file=app.xml 2>&1 </dev/null",
                    status);
}

// The declaration that kSameOrders mirrors in SQL: the auto-increment Int32 key becomes "integer
// primary key" and StringA becomes Text. The length of 40 has no counterpart in the created SQL. A
// change to a column or index here has to be made in kSameOrders and in the expected schemas as
// well.
const char* kOrders =
    "    <db-Table Name=\"orders\">\n"
    "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
    "      <db-Column Name=\"customer\" type=\"StringA\" Characters=\"40\"/>\n"
    "      <db-Index Name=\"byCustomer\"><db-IndexColumn Name=\"customer\"/></db-Index>\n"
    "    </db-Table>\n";

// The second half of a report when the connect had nothing to change. It is a plain char pointer,
// so an expression that joins it to a literal needs a std::string on one side; the cases below
// wrap one operand for that reason.
const char* kReconciledNothing =
    "[Schema Reconciliation Report]\r\n"
    "No tables were deleted.\r\n"
    "No tables were created.\r\n"
    "No tables were modified.\r\n"
    "> Schema reconciled successfully (connect complete).\r\n";

// One connect to an existing file: what the file holds, what the document declares and allows, and
// what must come out. A new case needs only a new entry in the list, not a new test body.
struct ReconcileCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
  // and digits, as GoogleTest requires.
  const char* name;
  // "CREATE TABLE x (a); DROP TABLE x;" leaves a database file that exists but has no tables.
  // Cases that want an empty database use it, so that the report does not begin with the creation
  // of a new file.
  std::string before;   // SQL run by the tool on a fresh file first (empty: no file)
  // Names the schema changes the connect may make, joined with "|". A needed change that is not
  // named is a conflict: in "Conflict" the table extra would have to go, but only DeleteColumn is
  // given and not DeleteTable, so the connect stops. IgnoreConflicts lets it continue and leaves
  // the table alone.
  std::string options;
  std::string tables;
  // Compared byte for byte, line ends included. Report lines end in "\r\n", but the closing line
  // of the conflict section ends in a bare "\n" followed by "\r\n"; that mix is part of the
  // expected output and must not be evened out.
  std::string report;   // connect report and the changes line
  // An empty string is not the same as null: it demands that the file hold no tables or indexes at
  // all. The cases that fail halfway use it to show that nothing of the attempt stayed in the
  // file.
  const char* schema;   // ".schema" afterwards (null: not checked)
};

class Reconcile : public ::testing::TestWithParam<ReconcileCase> {};

// Prepares the file with the tool, lets the program connect to it, then inspects the result with
// the tool again. The order matters: the schema is read after the program has exited, so it shows
// what was really committed. The checks are EXPECTs, so a wrong report does not hide a wrong
// schema.
TEST_P(Reconcile, ReportsAndResults) {
  const ReconcileCase& c = GetParam();
  std::string dir = ScratchDir();
  std::string file = dir + "/shop.kvd";
  if (!c.before.empty()) Cli(file, c.before);
  // Starts at -1 so that a run which never delivers a status cannot pass for a successful one.
  int status = -1;
  std::string out = RunApp(dir, Document(c.options, c.tables), &status);
  EXPECT_EQ(out, c.report);
  EXPECT_EQ(status, 0);
  if (c.schema) EXPECT_EQ(Cli(file, ".schema"), c.schema);
}

// Spelled exactly as the program itself creates the table, which is why "CreateTableOnly" expects
// the same text back from the tool. It is a std::string so that cases can append further
// statements with "+".
const std::string kSameOrders =
    "CREATE TABLE [orders] ([id] integer primary key, [customer] Text);"
    "CREATE INDEX [byCustomer] ON [orders] ([customer]);";

// Less obvious cases: in "AllDeletes" the surplus column gone makes the program re-create orders;
// that takes ixOld along without a line of its own, and byCustomer has to be created again.
// "IndexRebuilt" differs only in the index columns, so the table itself stays. SQLite adds
// sqlite_sequence for AUTOINCREMENT, and the two SystemTables cases differ in whether it counts as
// an undeclared table. "FailingInitSqlRollsBack" still lists its successful steps, yet ends with
// "changes false" and an empty schema; the "%" in its SQL must reach the report unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reconcile,
    ::testing::Values(
        ReconcileCase{"Equal", kSameOrders, "Report", kOrders,
                      std::string("[Schema Conflict Report]\r\n"
                                  "> No schema conflicts exist (connect continuing).\n\r\n") +
                          kReconciledNothing + "changes false\r\n",
                      nullptr},
        ReconcileCase{"CreateTableOnly", "CREATE TABLE x (a); DROP TABLE x;", "CreateTable|Report", kOrders,
                      "[Schema Conflict Report]\r\n"
                      "Table 'orders' needs to be created.\r\n"
                      "> No schema conflicts exist (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "No tables were deleted.\r\n"
                      "Successfully created index 'byCustomer' on table 'orders'.\r\n"
                      "Successfully created table 'orders'.\r\n"
                      "No tables were modified.\r\n"
                      "> Schema reconciled successfully (connect complete).\r\n"
                      "changes true\r\n",
                      "CREATE TABLE [orders] ([id] integer primary key, [customer] Text);\n"
                      "CREATE INDEX [byCustomer] ON [orders] ([customer]);\n"},
        ReconcileCase{"Conflict", (kSameOrders + "CREATE TABLE extra (a int32);"),
                      "CreateTable|DeleteColumn|Report", kOrders,
                      "ERR Morvane Runtime Error : DT_ERR_DB_SCHEMA_CONFLICT : Could not connect to database 'shopDb' "
                      "because of schema conflicts.  See ConnectReport for details.\r\n"
                      "[Schema Conflict Report]\r\n"
                      "Table 'extra' needs to be deleted. Action disallowed.\r\n"
                      "> Error status generated (stopping connect).\n\r\n"
                      "changes false\r\n",
                      nullptr},
        ReconcileCase{"ConflictIgnored", (kSameOrders + "CREATE TABLE extra (a int32);"),
                      "CreateTable|DeleteColumn|IgnoreConflicts|Report", kOrders,
                      "[Schema Conflict Report]\r\n"
                      "Table 'extra' needs to be deleted. Action disallowed. Conflict ignored.\r\n"
                      "> Schema conflicts exist but were ignored (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "No tables were deleted.\r\n"
                      "No tables were created.\r\n"
                      "No tables were modified.\r\n"
                      "> Schema reconciled successfully (connect complete).\r\n"
                      "changes false\r\n",
                      nullptr},
        ReconcileCase{"AllDeletes",
                      (kSameOrders + "CREATE TABLE extra (a int32); CREATE INDEX ixOld ON orders (customer, id);"
                                     "ALTER TABLE orders ADD COLUMN gone Text;")
                          ,
                      "DeleteTable|DeleteColumn|DeleteIndex|DeleteIndexColumn|Report", kOrders,
                      "[Schema Conflict Report]\r\n"
                      "> No schema conflicts exist (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "Successfully deleted table 'extra'.\r\n"
                      "No tables were created.\r\n"
                      "Successfully created index 'byCustomer' on table 'orders'.\r\n"
                      "Successfully re-created table 'orders'.\r\n"
                      "> Schema reconciled successfully (connect complete).\r\n"
                      "changes true\r\n",
                      "CREATE TABLE [orders] ([id] integer primary key, [customer] Text);\n"
                      "CREATE INDEX [byCustomer] ON [orders] ([customer]);\n"},
        ReconcileCase{"CompoundKey", "CREATE TABLE x (a); DROP TABLE x;", "All|Report",
                      "    <db-Table Name=\"pair\">\n"
                      "      <db-Column Name=\"a\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
                      "      <db-Column Name=\"b\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
                      "    </db-Table>\n",
                      "ERR Morvane Runtime Error : DT_ERR_DTSQL_COMPOUND_PRIMARY_KEY : Primary Key on table 'pair' can "
                      "not contain more than one column\r\n"
                      "[Schema Conflict Report]\r\n"
                      "> No schema conflicts exist (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "No tables were deleted.\r\n"
                      "> Error status generated (connect stopping).\r\n"
                      "changes false\r\n",
                      ""},
        ReconcileCase{"IndexRebuilt", (kSameOrders + "DROP INDEX byCustomer; CREATE INDEX byCustomer ON orders (customer, id);"),
                      "All|Report", kOrders,
                      "[Schema Conflict Report]\r\n"
                      "> No schema conflicts exist (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "No tables were deleted.\r\n"
                      "No tables were created.\r\n"
                      "Successfully deleted index 'byCustomer'.\r\n"
                      "Successfully created index 'byCustomer' on table 'orders'.\r\n"
                      "> Schema reconciled successfully (connect complete).\r\n"
                      "changes true\r\n",
                      "CREATE TABLE [orders] ([id] integer primary key, [customer] Text);\n"
                      "CREATE INDEX [byCustomer] ON [orders] ([customer]);\n"},
        ReconcileCase{"SystemTablesIgnored",
                      "CREATE TABLE [orders] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [customer] Text);"
                      "CREATE INDEX [byCustomer] ON [orders] ([customer]);",
                      "IgnoreSysTables|Report", kOrders,
                      std::string("[Schema Conflict Report]\r\n"
                                  "> No schema conflicts exist (connect continuing).\n\r\n") +
                          kReconciledNothing + "changes false\r\n",
                      nullptr},
        ReconcileCase{"SystemTablesCompared",
                      "CREATE TABLE [orders] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [customer] Text);"
                      "CREATE INDEX [byCustomer] ON [orders] ([customer]);",
                      "IgnoreConflicts|Report", kOrders,
                      "[Schema Conflict Report]\r\n"
                      "Table 'sqlite_sequence' needs to be deleted. Action disallowed. Conflict ignored.\r\n"
                      "> Schema conflicts exist but were ignored (connect continuing).\n\r\n" +
                          std::string(kReconciledNothing) + "changes false\r\n",
                      nullptr},
        ReconcileCase{"FailingInitSqlRollsBack", "CREATE TABLE x (a); DROP TABLE x;", "CreateTable|Report",
                      std::string(kOrders) +
                          "    <db-Table Name=\"notes\">\n"
                          "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
                          "      <db-InitSQL>INSERT INTO nowhere VALUES ('100%');</db-InitSQL>\n"
                          "    </db-Table>\n",
                      "ERR Morvane Runtime Error : DT_ERR_DB_GENERAL : General database failure: 'no such table: "
                      "nowhere'\r\n"
                      "[Schema Conflict Report]\r\n"
                      "Table 'orders' needs to be created.\r\n"
                      "Table 'notes' needs to be created.\r\n"
                      "> No schema conflicts exist (connect continuing).\n\r\n"
                      "[Schema Reconciliation Report]\r\n"
                      "No tables were deleted.\r\n"
                      "Successfully created index 'byCustomer' on table 'orders'.\r\n"
                      "Successfully created table 'orders'.\r\n"
                      "Successfully created table 'notes'.\r\n"
                      "Failed to execute the following InitSQL for table 'notes':\r\n"
                      "INSERT INTO nowhere VALUES ('100%');\r\n"
                      "General database failure: 'no such table: nowhere'\r\n"
                      "> Error status generated (connect stopping).\r\n"
                      "changes false\r\n",
                      ""}),
    [](const ::testing::TestParamInfo<ReconcileCase>& info) { return std::string(info.param.name); });

// Walks one database object through its states: closed, open, closed again, then opened on another
// file. Path and options can be read in both states, but assigning them while connected throws and
// leaves the old values, which the line printed after the two attempts confirms.
TEST(DatabaseScript, MembersAsScriptsSeeThem) {
  std::string dir = ScratchDir();
  int status = -1;
  // Script months count from zero, so new Date(2004, 2, 7, 17, 4, 9) is formatted as '2004-03-07
  // 17:04:09', with the SQL quotes included. Closing a closed database still returns true.
  // Assigning the driver "nosuch" does not throw; the error comes with the first call that needs
  // the driver, here beginTransaction and formatDate. The second open() in a row is accepted, and
  // connectChangesMade then reads false although second.kvd was only just given its table.
  std::string out = RunApp(dir,
                        Document("CreateDatabase|CreateTable|Report", kOrders, R"(
    cout.printLine(shopDb.driver, shopDb.path, shopDb.connectOptions);
    shopDb.open();
    cout.printLine(shopDb.connectReport.split("\r\n")[0]);
    try { shopDb.path = "other.kvd"; } catch (e) { cout.printLine(e.message); }
    try { shopDb.connectOptions = "All"; } catch (e) { cout.printLine(e.message); }
    cout.printLine(shopDb.path, shopDb.connectOptions);
    cout.printLine(shopDb.formatDate(new Date(2004, 2, 7, 17, 4, 9)));
    shopDb.useUTCDates = true;
    cout.printLine(shopDb.useUTCDates, shopDb.noUnicodeEscapes);
    cout.printLine(this.defaultConnection === shopDb, this.defaultDatabase === shopDb, shopDb.close(), shopDb.close());
    shopDb.path = "second.kvd";
    shopDb.driver = "nosuch";
    try { shopDb.beginTransaction(); } catch (e) { cout.printLine(e.message); }
    try { shopDb.formatDate(new Date()); } catch (e) { cout.printLine(e.message); }
    shopDb.driver = "DTSQL";
    shopDb.open();
    shopDb.open();
    cout.printLine(shopDb.connectChangesMade, shopDb.pathActual.indexOf("second.kvd") >= 0);
)"),
                        &status);
  // {appdir} is the application document's folder.
  EXPECT_EQ(out,
            "kvsql {appdir}shop.kvd CreateDatabase|CreateTable|Report\r\n"
            "Created new database 'shopDb' file '" + dir + "/shop.kvd'.\r\n"
            "Morvane Runtime Error : DT_ERR_DB_CONNECTED : This operation is not allowed while the database is "
            "connected.\r\n"
            "Morvane Runtime Error : DT_ERR_DB_CONNECTED : This operation is not allowed while the database is "
            "connected.\r\n"
            "{appdir}shop.kvd CreateDatabase|CreateTable|Report\r\n"
            "'2004-03-07 17:04:09'\r\n"
            "true false\r\n"
            "true true true true\r\n"
            "Morvane Runtime Error : DT_ERR_DB_NO_DRIVER :  Database driver 'nosuch' is not supported\r\n"
            "Morvane Runtime Error : DT_ERR_DB_NO_DRIVER :  Database driver 'nosuch' is not supported\r\n"
            "false true\r\n");
  EXPECT_EQ(status, 0);
  // The orders table in the second file shows that the declared tables and the original options
  // apply to the new path too, since the attempt to set "All" was refused.
  EXPECT_EQ(Cli(dir + "/second.kvd", ".tables"), "orders\n");
}

}  // namespace

namespace {

// The deprecated column attribute is repaired when the document loads: it
// counts where "isAutoIncrement" is missing, and an existing one wins.
TEST(DatabaseScript, DeprecatedAutoIncrementIsRepairedAtLoad) {
  // Each entry supplies the attributes that follow IsPrimaryKey in the column element and the
  // first output line they lead to. Without Report in the options a successful open prints no
  // report text, so that first line is already "changes true"; a refused one starts with the "ERR
  // " line.
  struct Case {
    const char* attributes;
    const char* firstLine;
  } cases[] = {
      {"AutoIncrement=\"1\"", "changes true"},
      {"AutoIncrement=\"1\" isAutoIncrement=\"0\"",
       "ERR Morvane Runtime Error : DT_ERR_DTSQL_INCREMENT_PRIMARY_KEY : Primary Key column 'id' of table 't' must be "
       "Auto Increment"},
  };
  // A new folder for each entry makes the connect create the table every time. With a database
  // left from the entry before, the key check would not be exercised in the same way.
  for (const Case& c : cases) {
    std::string dir = ScratchDir();
    std::string tables = std::string("    <db-Table Name=\"t\">\n      <db-Column Name=\"id\" type=\"Int32\" "
                                     "IsPrimaryKey=\"1\" ") +
                         c.attributes + "/>\n    </db-Table>\n";
    std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", tables));
    // Cuts the output at its first line end. If there is none, find returns npos and substr yields
    // the whole output, so the comparison fails with the text shown instead of throwing.
    EXPECT_EQ(out.substr(0, out.find("\r\n")), c.firstLine) << out;
  }
}

}  // namespace

namespace {

// The InitSQL runs when the table is created, so a new database starts with exactly one row. The
// insert leaves out id, and SQLite assigns 1. The sum 0.1 + 0.2 is computed by the engine, which
// lets a script compare it with its own sum to see that no digit was lost on the way.
const char* kTyped =
    "    <db-Table Name=\"orders\">\n"
    "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
    "      <db-Column Name=\"qty\" type=\"Int32\"/>\n"
    "      <db-Column Name=\"price\" type=\"Double\"/>\n"
    "      <db-Column Name=\"made\" type=\"DateTime\"/>\n"
    "      <db-Column Name=\"note\" type=\"StringA\" Characters=\"20\"/>\n"
    "      <db-InitSQL>INSERT INTO orders (qty, price, made, note) VALUES (5, 0.1 + 0.2, '2004-03-07 17:04:09', 'x');"
    "</db-InitSQL>\n"
    "    </db-Table>\n";

// Scripts read rows through iterators and fields; values arrive in the
// declared column types; events reach "on" handlers in order.
TEST(RecordsetScript, FieldsDeliverDeclaredTypesAndHandlersSeeEvents) {
  std::string dir = ScratchDir();
  // Adding 1 tells numbers from text: qty gives 6 at first, and after the assignment of "6" it
  // gives 7 rather than "61", so the value was converted to the column's type. The log holds only
  // rs.Changed at that point. A refused date leaves the field as it was, while null is accepted.
  // Column 9 does not exist and yields null. The first close() returns false while the script
  // still holds the recordset, iterator and fields; once those variables are cleared it returns
  // true.
  std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", kTyped, R"(
    var rs = shopDb.openRecordset("SELECT * FROM orders");
    var it = rs.openIterator();
    var log = [];
    rs.onChanged = function() { log.push("rs.Changed"); };
    it.onFieldChanged = function(row, col) { log.push("FieldChanged"); };
    var qty = it.getField("qty"), price = it.getField("price"), made = it.getField("made");
    cout.printLine(typeof qty.value, qty.value + 1, price.value === 0.1 + 0.2, made.value.getFullYear(), made.value.getHours());
    cout.printLine(qty.name, qty.fullName, qty.column.type, it.getField("note").column.characters);
    qty.value = "6";
    cout.printLine(qty.value + 1, rs.dirty, it.recordFlags, log.join(","));
    try { made.value = "soon"; } catch (e) { cout.printLine(e.message); }
    made.value = null;
    cout.printLine(made.value === null, it.getRecord().qty, it.getField(9) === null);
    cout.printLine(shopDb.close());
    rs = null; it = null; qty = null; price = null; made = null;
    cout.printLine(shopDb.close());
)"));
  EXPECT_EQ(out,
            "number 6 true 2004 17\r\n"
            "qty orders.qty Int32 20\r\n"
            "7 true 66 rs.Changed\r\n"
            "Morvane Runtime Error : DT_ERR_DB_FIELD_NOT_DATE : Field 'made' takes a date: 'soon' is not one. The "
            "field keeps its value.\r\n"
            "true 6 true\r\n"
            "false\r\n"
            "true\r\n");
}

}  // namespace

namespace {

// Follows one new row through commit and one edit through refresh, with the order of the events as
// the main result. The handlers look up the variable log when they are called, so assigning a new
// array between the two halves starts a clean record without attaching them again.
TEST(RecordsetScript, CommitAndRefreshFromScripts) {
  std::string dir = ScratchDir();
  // Two fields are set on the new row, but only one Changed precedes CommitRequest; the other
  // falls between request and completion, and afterwards the row shows the id 2 it got from the
  // engine. The refresh drops the uncommitted 12, so qty is 11 again. getRows puts the column
  // names in its first row: two records give length 3, rows[0][1] is "orders.qty" and rows[2] is
  // the second record. execute returns the count for the query and prints as nothing for the
  // UPDATE.
  std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", kTyped, R"(
    var rs = shopDb.openRecordset("SELECT * FROM orders");
    var it = rs.openIterator();
    var log = [];
    function note(name) { return function() { log.push(name); }; }
    it.onCommitRequest = note("CommitRequest");
    it.onCommitComplete = note("CommitComplete");
    it.onChanged = note("Changed");
    it.onRowAdded = note("RowAdded");
    it.onRefreshRequest = note("RefreshRequest");
    it.onRefreshComplete = note("RefreshComplete");
    it.moveNew();
    it.getField("qty").value = 11;
    it.getField("note").value = "it's";
    rs.commit();
    cout.printLine(log.join(","), it.getField("id").value, rs.dirty);
    log = [];
    it.getField("qty").value = 12;
    rs.refresh(false);
    cout.printLine(log.join(","), rs.dirty, it.recordCount);
    var rows = shopDb.getRows("SELECT id, qty, note FROM orders ORDER BY id");
    cout.printLine(rows.length, rows[0][1], rows[2][1], rows[2][2]);
    cout.printLine(shopDb.execute("SELECT count(*) FROM orders"), shopDb.execute("UPDATE orders SET qty = 0 WHERE 0"));
)"));
  EXPECT_EQ(out,
            "RowAdded,Changed,CommitRequest,Changed,CommitComplete 2 false\r\n"
            "Changed,RefreshRequest,RefreshComplete false 2\r\n"
            "3 orders.qty 11 it's\r\n"
            "2 \r\n");
  // Checks in the file what the script saw in memory: 12 was not written, and the apostrophe in
  // "it's" survived the statement the commit built.
  EXPECT_EQ(Cli(dir + "/shop.kvd", "SELECT id, qty, note FROM orders ORDER BY id;"), "1|5|x\n2|11|it's\n");
}

// Tables whose names are keywords or no single word: a commit inserts,
// updates and deletes their rows like any other table's (the names were
// written unquoted, or the last word of the name taken for the table, and
// the rows dropped while the commit reported success).
TEST(RecordsetScript, CommitsWriteTablesWhoseNamesAreKeywordsOrSeveralWords) {
  // The program gets the bare name in the document and the bracketed one in the query, so it has
  // to do its own quoting when it writes rows. The entry "plain" shows the same steps for a name
  // that needs no quoting.
  struct Case {
    const char* table;  // as the document declares it
    const char* query;  // its name quoted for the query and the tool
  } cases[] = {
      {"plain", "plain"}, {"Order", "[Order]"}, {"select", "[select]"},
      {"my table", "[my table]"}, {"x-y", "[x-y]"},
  };
  // Three runs share one folder per name, and each builds on the rows the previous one left:
  // insert, then update and delete, then a conflicting update. They cannot be reordered or run
  // alone.
  for (const Case& c : cases) {
    std::string dir = ScratchDir();
    std::string table = std::string("    <db-Table Name=\"") + c.table + "\">\n"
                        "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
                        "      <db-Column Name=\"note\" type=\"StringA\"/>\n"
                        "    </db-Table>\n";
    // The ORDER BY fixes which row the later moves reach: moveFirst lands on id 1 and moveNext on
    // id 2. The query sits inside a double-quoted script string, so a table name in the list must
    // not contain a double quote.
    std::string open = std::string("    var rs = shopDb.openRecordset(\"SELECT * FROM ") + c.query + " ORDER BY id\");\n"
                       "    var it = rs.openIterator();\n";
    std::string out = RunApp(dir, Document("CreateDatabase|CreateTable", table, open + R"(
    for (var i = 1; i <= 3; i++) { it.moveNew(); it.getField("note").value = "n" + i; }
    rs.commit();
    cout.printLine("inserted", rs.dirty);
)"));
    EXPECT_EQ(out, "inserted false\r\n") << c.table;
    EXPECT_EQ(Cli(dir + "/shop.kvd", std::string("SELECT id, note FROM ") + c.query + ";"), "1|n1\n2|n2\n3|n3\n")
        << c.table;
    // Row 1 is changed and row 2 deleted before a single commit, so one call has to write both
    // kinds of change. Rows 1 and 3 remain.
    out = RunApp(dir, Document("CreateDatabase|CreateTable", table, open + R"(
    it.moveFirst();
    it.getField("note").value = "changed";
    it.moveNext();
    it.deleteCurrent();
    rs.commit();
    cout.printLine("changed", rs.dirty);
)"));
    EXPECT_EQ(out, "changed false\r\n") << c.table;
    EXPECT_EQ(Cli(dir + "/shop.kvd", std::string("SELECT id, note FROM ") + c.query + ";"), "1|changed\n3|n3\n")
        << c.table;
    // A change made after the row was read is reported with the values found.
    std::string other = std::string("    shopDb.execute(\"UPDATE ") + c.query + " SET note = 'other' WHERE id = 1\");\n";
    // The recordset is opened first, so it still holds 'changed' from the second run when the
    // direct UPDATE writes 'other'. The commit then finds a value it did not read and throws
    // instead of overwriting it. The lines of the message are separated by a bare "\n", and the
    // second one, index 1, names the column.
    out = RunApp(dir, Document("CreateDatabase|CreateTable", table, open + other + R"(
    it.moveFirst();
    it.getField("note").value = "mine";
    try { rs.commit(); } catch (e) { cout.printLine(e.message.split("\n")[1]); }
)"));
    // The message uses the table name as declared, without brackets, hence c.table and not
    // c.query.
    EXPECT_EQ(out, std::string("Column '") + c.table + ".note' originally had the value of 'changed' but was then "
                   "changed to 'other'.\r\n") << c.table;
  }
}

}  // namespace

namespace {

const char* kVisits =
    "    <db-Table Name=\"visits\">\n"
    "      <db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
    "      <db-Column Name=\"seen\" type=\"DateTime\"/>\n"
    "      <db-Column Name=\"note\" type=\"StringA\" Characters=\"20\"/>\n"
    "    </db-Table>\n";

// One script change against the prepared two-row table, with the printed result and the file
// contents both checked, because a commit that reports success could still have written the wrong
// rows.
struct StaleCase {
  const char* name;
  // Runs directly after openIterator, which already stands on the first row, so no moveFirst is
  // needed. A snippet may move on and change row 2 as well.
  const char* change;  // the script's change to row 1 before the commit
  const char* output;
  const char* rows;    // the file's rows afterwards
};

class UnreadableDate : public ::testing::TestWithParam<StaleCase> {};

// A row whose date column holds text that is no date (written by another
// program): the failed conversion of that cell never leaks into the
// statement of a commit: a change to the other columns is written.
TEST_P(UnreadableDate, ChangesToTheOtherColumnsAreWritten) {
  const StaleCase& c = GetParam();
  std::string dir = ScratchDir();
  // SQLite keeps text that it cannot convert in a datetime column, so 'soon' is stored as it is.
  // Row 2 has a proper date for contrast. The file is made here and not by the program, so the
  // options need no CreateDatabase.
  Cli(dir + "/shop.kvd", "CREATE TABLE visits (id integer primary key, seen datetime, note Text);"
                         "INSERT INTO visits VALUES (1, 'soon', 'x'), (2, '2004-03-07 17:04:09', 'y');");
  // The snippet is spliced between two script parts; the first is wrapped in std::string because
  // two character pointers cannot be joined with "+".
  std::string out = RunApp(dir, Document("IgnoreConflicts", kVisits, std::string(R"(
    var rs = shopDb.openRecordset("SELECT * FROM visits ORDER BY id");
    var it = rs.openIterator();
    )") + c.change + R"(
    try { rs.commit(); cout.printLine("commit ok"); } catch (e) { cout.printLine(e.message); }
)"));
  EXPECT_EQ(out, c.output);
  // The date column is part of the query so that a commit which altered or cleared 'soon' while
  // writing note would be noticed.
  EXPECT_EQ(Cli(dir + "/shop.kvd", "SELECT id, seen, note FROM visits ORDER BY id;"), c.rows);
}

// The second case edits both rows before one commit. The cell that failed to convert belongs to
// row 1, so row 2 shows whether that failure carries over into the next row's statement.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableDate,
    ::testing::Values(
        StaleCase{"OtherColumn", "it.getField(\"note\").value = \"changed\";", "commit ok\r\n",
                  "1|soon|changed\n2|2004-03-07 17:04:09|y\n"},
        StaleCase{"SecondRowAfterTheFirst",
                  "it.getField(\"note\").value = \"one\"; it.moveNext(); it.getField(\"note\").value = \"two\";",
                  "commit ok\r\n", "1|soon|one\n2|2004-03-07 17:04:09|two\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The engine's answer is read by its result code, never by its wording: a
// statement refused with a message that merely reads like the engine's
// schema-change notice is an error like any other, and the text it ended
// is not run a second time.
TEST(EngineErrors, AMessageThatReadsLikeASchemaChangeIsNoRetry) {
  // The trigger makes SQLite refuse each insert into guarded with a text chosen by the test. The
  // harmless insert into log comes first in the same script and acts as a counter of how often the
  // text was run.
  std::string dir = ScratchDir();
  Cli(dir + "/shop.kvd",
      "CREATE TABLE log (n int32); CREATE TABLE guarded (n int32);"
      "CREATE TRIGGER refuse BEFORE INSERT ON guarded BEGIN SELECT RAISE(ABORT, 'database schema has changed'); END;");
  // Neither table is declared in the document, so both would count as tables to delete;
  // IgnoreConflicts is what lets the connect go through.
  std::string out = RunApp(dir, Document("IgnoreConflicts", "", R"(
    try { shopDb.execute("INSERT INTO log VALUES (1); INSERT INTO guarded VALUES (1);"); cout.printLine("ran"); }
    catch (e) { cout.printLine(e.message); }
)"));
  // Only a part of the message is looked for, since the program puts its own wording around the
  // engine's text. The next check searches the whole output, error text included, for the success
  // line.
  EXPECT_NE(out.find("database schema has changed"), std::string::npos) << out;
  EXPECT_EQ(out.find("ran"), std::string::npos) << out;
  // A count of 1 means the first insert was kept and ran once. Running the text again after the
  // refusal would have made it 2.
  EXPECT_EQ(Cli(dir + "/shop.kvd", "SELECT count(*) FROM log;"), "1\n");
}

}  // namespace
