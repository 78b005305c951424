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
  body.replace(body.find("LINK"), 4, link);
  int status = -1;
  const std::string out = RunScript(dir, body, &status);
  EXPECT_EQ(out,
            "open 1\n1 pen\n2 ink\n3 nib\nrecordset 0\ncount 2\nclosed 0\n"
            "ERR Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method 'Execute' failed, OLE HR=0x80020009 "
            "'The connection is closed.'\n");
  EXPECT_EQ(status, 0);
  // What the script wrote is in the file.
  EXPECT_EQ(testshell::ShellOutput("sqlite3 '" + dir + "/shop.db' 'select group_concat(name) from item'"),
            "pen,ink,nib\n");
}

}  // namespace
