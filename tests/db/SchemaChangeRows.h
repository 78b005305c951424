// The script function of the tests of tables an application changes itself:
// rows(db, key, value) adds a row to t through a recordset of the database
// db (the key field set first when a value is given), prints the key it
// reads back, then changes the row and commits again, printing "changed".
#pragma once

namespace schemachange {

constexpr const char* kRowsFunction = R"js(
function rows(db, key, value) {
  var rs = db.openRecordset("SELECT * FROM t");
  var it = rs.openIterator();
  it.moveNew();
  if (value) it.getField(key).value = value;
  it.getField("name").value = "a";
  rs.commit();
  it.moveFirst();
  cout.printLine(key + " " + it.getField(key).value);
  it.getField("name").value = "changed";
  rs.commit();
  cout.printLine("changed");
}
)js";

}  // namespace schemachange
