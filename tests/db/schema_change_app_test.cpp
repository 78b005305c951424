// Tables that an application makes, alters or drops with its own SQL, run
// by the morvane program: a recordset over such a table reads the keys of
// the rows it adds back and changes them afterwards, whichever way the
// statement ran (execute, a recordset, getRows, another connection to the
// same file) and also after a transaction that made the table rolled back.
// The file is read back with the sqlite3 tool.
#include "DbTestSupport.h"
#include "SchemaChangeRows.h"

using namespace dbtest;

namespace {

// Two connections to one file; ddl(how, sql) runs a statement one of the
// ways; rows (SchemaChangeRows.h) writes t through db.
const char* kPrelude = R"(
function ddl(how, sql) {
  if (how == "execute") db.execute(sql);
  else if (how == "recordset") db.openRecordset(sql);
  else if (how == "getRows") db.getRows(sql);
  else other.execute(sql);
}
)";

std::string Document(const std::string& body) {
  const std::string db = "driver=\"kvsql\" Path=\"{appdir}ddl.kvd\" "
                         "ConnectOptions=\"CreateDatabase|IgnoreConflicts|IgnoreSysTables\"/>\n";
  return "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Ddl\" GUID=\"B6800000000000000000000000000B01\" Target=\"WIN32\" "
         "runMode=\"console\">\n"
         "  <db-Database Name=\"db\" " + db +
         "  <db-Database Name=\"other\" " + db +
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n" + kPrelude + schemachange::kRowsFunction +
         "function onInit() {\n  try {\n" + body +
         "\n  } catch (e) { cout.printLine(\"error \" + (e.message || e)); }\n  shutdown(0);\n}\n"
         "]]></app-ScriptModule>\n</app-Application>\n";
}

const char* kCreateT = "CREATE TABLE t (id integer primary key, name Text)";
const char* kCreateKeyed = "CREATE TABLE t (code Text primary key, name Text)";

struct DdlCase {
  const char* name;
  std::string body;
  const char* output;
  const char* stored;  // SELECT * FROM t afterwards
};

void PrintTo(const DdlCase& c, std::ostream* os) { *os << c.name; }

std::string Ddl(const char* how, const std::string& sql) { return std::string("ddl(\"") + how + "\", \"" + sql + "\");\n"; }

class SchemaChangeApp : public ::testing::TestWithParam<DdlCase> {};

TEST_P(SchemaChangeApp, RowsOfTheChangedTableCommitWithTheirKeys) {
  const DdlCase& c = GetParam();
  std::string dir = ScratchDir();
  WriteFile(dir + "/ddl.xml", Document(c.body));
  int status = -1;
  std::string out = RunCommand("cd '" + dir + "' && MORVANE_DISPLAY=headless " MORVANE_LOADER " _file=ddl.xml 2>&1 </dev/null",
                               &status);
  // Lines end in CR LF, as the program writes them.
  std::string expected;
  for (const char* p = c.output; *p; ++p) expected += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Cli(dir + "/ddl.kvd", "SELECT * FROM t;"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaChangeApp,
    ::testing::Values(
        DdlCase{"CreateByExecute", Ddl("execute", kCreateT) + "rows(db, \"id\");", "id 1\nchanged\n", "1|changed\n"},
        DdlCase{"CreateByRecordset", Ddl("recordset", kCreateT) + "rows(db, \"id\");", "id 1\nchanged\n", "1|changed\n"},
        DdlCase{"CreateByGetRows", Ddl("getRows", kCreateKeyed) + "rows(db, \"code\", \"k1\");", "code k1\nchanged\n",
                "k1|changed\n"},
        DdlCase{"CreateByAnotherConnection",
                "db.getRows(\"SELECT 1\");\n" + Ddl("other", kCreateT) + "rows(db, \"id\");", "id 1\nchanged\n",
                "1|changed\n"},
        DdlCase{"AlterAddColumn",
                Ddl("execute", kCreateT) + "rows(db, \"id\");\n" + Ddl("execute", "ALTER TABLE t ADD COLUMN qty integer") +
                    "var rs = db.openRecordset(\"SELECT * FROM t\"); var it = rs.openIterator(); it.moveFirst();\n"
                    "var f = it.getField(\"qty\"); cout.printLine(\"qty \" + (f.column ? f.column.type : \"unknown\"));\n"
                    "f.value = 7; rs.commit(); cout.printLine(\"qty set\");",
                "id 1\nchanged\nqty Int32\nqty set\n", "1|changed|7\n"},
        DdlCase{"DropAndCreateWithAnotherKey",
                Ddl("execute", kCreateT) + "rows(db, \"id\");\n" + Ddl("execute", "DROP TABLE t") +
                    Ddl("recordset", kCreateKeyed) + "rows(db, \"code\", \"k1\");",
                "id 1\nchanged\ncode k1\nchanged\n", "k1|changed\n"},
        DdlCase{"NewPrimaryKeyByRebuild",
                Ddl("execute", "CREATE TABLE t (code Text, name Text)") + "db.openRecordset(\"SELECT * FROM t\");\n" +
                    Ddl("execute",
                        "CREATE TABLE n (code Text primary key, name Text); INSERT INTO n SELECT * FROM t; "
                        "DROP TABLE t; ALTER TABLE n RENAME TO t") +
                    "rows(db, \"code\", \"k1\");",
                "code k1\nchanged\n", "k1|changed\n"},
        DdlCase{"CreateInATransactionThenRollBack",
                "db.beginTransaction();\n" + Ddl("execute", kCreateT) + "rows(db, \"id\");\ndb.abortTransaction();\n" +
                    Ddl("execute", kCreateKeyed) + "rows(db, \"code\", \"k1\");",
                "id 1\nchanged\ncode k1\nchanged\n", "k1|changed\n"}),
    [](const ::testing::TestParamInfo<DdlCase>& info) { return std::string(info.param.name); });

}  // namespace
