// The data-access objects as an application's script sees them: created by
// ProgID, their methods called and their properties read, run by the
// morvane program against an SQLite file through SQLite's ODBC driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Backends.h"

namespace {

// Runs the script as the body of onInit in a console application; its
// output (line ends made plain), and its exit status in *status.
std::string RunScript(const std::string& dir, const std::string& body, int* status) {
  std::ofstream(dir + "/app.xml")
      << "<?xml version=\"1.0\"?>\n"
         "<app-Application Name=\"Objects\" GUID=\"5D2A7C913E4B4F60A1B28C3D4E5F6071\" Target=\"WIN32\" "
         "runMode=\"console\">\n"
         "  <app-ScriptModule Name=\"Main\"><![CDATA[\n"
         "function onInit() {\n"
         "  try {\n" +
             body +
             "\n  } catch (e) { cout.printLine(\"ERR \" + e.message); }\n"
             "  shutdown(0);\n"
             "}\n]]></app-ScriptModule>\n</app-Application>\n";
  const testshell::ShellResult run =
      testshell::RunShell("cd '" + dir +
                          "' && env -u DISPLAY MORVANE_DISPLAY=headless timeout -s KILL 120 " MORVANE_LOADER
                          " _file=app.xml 2>&1 </dev/null");
  *status = run.code;
  std::string out;
  for (char c : run.output)
    if (c != '\r')
      out += c;
  return out;
}

class AdoScript : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv_adoscript_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    link = "Driver=SQLite3;Database=" + dir + "/shop.db";
  }
  void TearDown() override { testshell::ShellOutput("rm -rf '" + dir + "'"); }
  // RunScript with every LINK in the body standing for the database's link.
  std::string Run(std::string body, int* status) {
    for (size_t at; (at = body.find("LINK")) != std::string::npos;) body.replace(at, 4, link);
    return RunScript(dir, body, status);
  }
  // What the sqlite3 tool reads from the database.
  std::string Query(const std::string& sql) {
    return testshell::ShellOutput("sqlite3 '" + dir + "/shop.db' \"" + sql + "\"");
  }
  std::string dir, link;
};

TEST_F(AdoScript, ConnectionAndRecordsetMethodsAreCalledFromScripts) {
  std::string body = R"js(var c = createActiveXObject("ADODB.Connection");
c.Open("LINK");
cout.printLine("open " + c.State);
c.Execute("create table item(id integer, name text)");
  c.Execute("insert into item values (1, 'pen'), (2, 'ink'), (3, 'nib')");
  var r = c.Execute("select id, name from item order by id");
  while (!r.EOF) {
    cout.printLine(r.Fields.Item("id").Value + " " + r.Fields.Item(1).Value);
    r.MoveNext();
  }
  r.Close();
  cout.printLine("recordset " + r.State);
  var n = c.Execute("select count(*) from item where id > 1");
  cout.printLine("count " + n.Fields.Item(0).Value);
  n.Close();
  c.Close();
  cout.printLine("closed " + c.State);
  c.Execute("select 1");)js";
  int status = -1;
  const std::string out = Run(body, &status);
  EXPECT_EQ(out,
            "open 1\n1 pen\n2 ink\n3 nib\nrecordset 0\ncount 2\nclosed 0\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'Execute' failed, OLE HR=0x80020009 "
            "'The connection is closed.'\n");
  EXPECT_EQ(status, 0);
  // What the script wrote is in the file.
  EXPECT_EQ(Query("select group_concat(name) from item"), "pen,ink,nib\n");
}

// The start of a script: a connection open on the database and a command
// whose ActiveConnection it is.
const char kCommandOnConnection[] = R"js(var c = createActiveXObject("ADODB.Connection");
c.Open("LINK");
var cmd = createActiveXObject("ADODB.Command");
cmd.ActiveConnection = c;)js";

// A connection, table or column object the script made passes to another
// object's method or property as that same object: a record set opens on the
// connection handed to Open or set as its ActiveConnection, a command runs on
// its ActiveConnection with an array of parameters, and a catalog's
// collections take the table and column objects appended to them.
TEST_F(AdoScript, ObjectsTheScriptMadeArePassedBackAsThemselves) {
  std::string body = kCommandOnConnection + std::string(R"js(
c.Execute("create table item(id integer, name text, price real, made text)");
cmd.CommandText = "insert into item values (?, ?, ?, ?)";
cmd.Execute(null, [1, "pen", 1.5, null]);
cmd.Execute(null, [2, "ink", 2.25, "x"]);
var r = createActiveXObject("ADODB.Recordset");
r.Open("select id, name from item order by id", c);
while (!r.EOF) {
  cout.printLine(r.Fields.Item("id").Value + " " + r.Fields.Item("name").Value);
  r.MoveNext();
}
r.Close();
var n = createActiveXObject("ADODB.Recordset");
n.ActiveConnection = c;
n.Open("select count(*) from item");
cout.printLine("count " + n.Fields.Item(0).Value + " state " + n.ActiveConnection.State);
n.Close();
var cat = createActiveXObject("ADOX.Catalog");
cat.ActiveConnection = c;
var t = createActiveXObject("ADOX.Table");
t.Name = "tag";
var col = createActiveXObject("ADOX.Column");
col.Name = "label";
col.Type = 202;
col.DefinedSize = 20;
t.Columns.Append(col);
cat.Tables.Append(t);
cout.printLine("tables " + cat.Tables.Count);
try { r.Open("select 1", cout); } catch (e) { cout.printLine("ERR " + e.message); }
try { n.ActiveConnection = function () {}; } catch (e) { cout.printLine("ERR " + e.message); }
c.Close();)js");
  int status = -1;
  const std::string out = Run(body, &status);
  EXPECT_EQ(out,
            "1 pen\n2 ink\ncount 2 state 1\ntables 2\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'Open' failed, OLE HR=0x80020005 "
            "'argument 2: Morvane does not currently support changing datatype from Object (sys-cout) to COM "
            "Variant.'\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'ActiveConnection' failed, OLE "
            "HR=0x80020005 'the value: Morvane does not currently support changing datatype from JSFunc to COM "
            "Variant.'\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Query("select id, name, price, quote(made) from item order by id; "
                  "select name from pragma_table_info('tag')"),
            "1|pen|1.5|NULL\n2|ink|2.25|'x'\nlabel\n");
}

// Closing a connection ends the statements that its command and its record
// sets still hold: using them afterwards fails clearly, the command prepares
// again once the connection is open again, and nothing touches a statement
// of the closed connection when the objects go at the end.
TEST_F(AdoScript, ClosingAConnectionEndsTheStatementsItsObjectsStillHold) {
  std::string body = kCommandOnConnection + std::string(R"js(
c.Execute("create table item(id integer, name text)");
cmd.CommandText = "insert into item values (?, ?)";
cmd.Execute(null, [1, "pen"]);
cmd.Execute(null, [2, "ink"]);
var r = c.Execute("select id from item order by id");
cout.printLine("first " + r.Fields.Item(0).Value);
c.Close();
try { r.MoveNext(); } catch (e) { cout.printLine("ERR " + e.message); }
try { cmd.Execute(null, [3, "nib"]); } catch (e) { cout.printLine("ERR " + e.message); }
c.Open("LINK");
cmd.Execute(null, [3, "nib"]);
cout.printLine("again");
c.Close();)js");
  int status = -1;
  const std::string out = Run(body, &status);
  EXPECT_EQ(out,
            "first 1\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'MoveNext' failed, OLE HR=0x80020009 "
            "'The connection is closed.'\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'Execute' failed, OLE HR=0x80020009 "
            "'The command has no open connection.'\n"
            "again\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Query("select group_concat(name) from item"), "pen,ink,nib\n");
}

}  // namespace
