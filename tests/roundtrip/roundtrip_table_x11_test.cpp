// What a user types into a data-bound form reaches the database as typed,
// or is refused with a message and nothing changes; what the user does not
// touch comes back byte for byte. One table, driven as a user types: every
// column type x every data-bound element kind (typed into, picked, clicked
// or only shown) x classes of values, on an SQLite file and on throw-away
// PostgreSQL and MariaDB servers (one test each, so the three run side by
// side). One form per database binds every element kind to every type it
// holds; a run of the application opens it once per row of values, the test
// types, picks and clicks the row on a private X server, and the database's
// own tool reads the rows back. A second, headless run reopens each row:
// every element shows what was typed, or what it showed before.
//
// A cell the system does not yet get right is listed in kKnown with the
// defect that breaks it; such a cell must still fail, so that the list
// shrinks as the defects are mended.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Backends.h"
#include "XServer.h"

#include "Shell.h"
namespace {

using uitest::XServer;

// --- The table ---------------------------------------------------------------

// A column type as a document declares it, and how the tools spell its cells.
struct Type {
  const char* word;   // the db-Column type
  const char* attrs;  // further attributes
  char family;        // t text, c character, i integer, r real, n numeric, d date, b boolean
};

const Type kTypes[] = {
    {"StringA", " Characters=\"40\"", 't'}, {"StringW", " Characters=\"40\"", 't'},
    {"Char", "", 'c'},                       {"UChar", "", 'i'},
    {"Int16", "", 'i'},                      {"UInt16", "", 'i'},
    {"Int32", "", 'i'},                      {"UInt32", "", 'i'},
    {"Int64", "", 'i'},                      {"UInt64", "", 'i'},
    {"Float", "", 'r'},                      {"Double", "", 'r'},
    {"Numeric", " Precision=\"28\" Scale=\"4\"", 'n'},
    {"DateTime", "", 'd'},                   {"Bool", "", 'b'},
};
constexpr int kTypeCount = int(std::size(kTypes));

// The element kinds bound to the columns. A user types into an entry field,
// an editable combo box and a grid cell; picks from a combo box that is not
// editable and from a list; clicks a check box, a radio group's other button
// and a date picker's drop-down; a static text only shows.
enum Kind { Entry, Combo, Static, Pick, Check, Radio, Date, List, GridCell, KindCount };
const char* const kKindNames[KindCount] = {"entry",       "combo",       "static", "combo fixed", "check box",
                                           "radio group", "date picker", "list",   "grid cell"};
// Columns are named by kind and type: e3, c3, s3, p3 and g3 are the UChar
// columns. The radio group's second button stores into q<type>.
const char kKindLetters[KindCount + 1] = "ecspkrdlg";
std::string ColumnName(Kind k, int type) { return std::string(1, kKindLetters[k]) + std::to_string(type); }
std::string PartnerColumn(int type) { return "q" + std::to_string(type); }

// Which column types each kind binds: a check box and a radio button hold a
// Bool, a date picker a date, a list the text of its items.
bool Binds(Kind k, const Type& type) {
  switch (k) {
    case Check:
    case Radio: return type.family == 'b';
    case Date: return type.family == 'd';
    case List: return type.family == 't';
    default: return true;
  }
}

// What each row holds before the user types: the cells the user leaves alone
// must read back exactly so. The literal is the same in every database's SQL.
// Text is plain with trailing blanks; in the row of untouched values text is
// accented and a date has a fraction of a second; the row of NULLs holds
// NULL everywhere. A radio group's second button starts unchecked.
const char* SeedLiteral(const std::string& db, char family, int row, bool partner = false);

// A class of values: what is typed into a column of each type (null: the
// cell is left alone in that row). Rows of valid values are stored as typed;
// in a refused row every typed value must be refused with a message. A Bool
// is never typed: "0" in its place asks the check box and the radio group
// for the click that unchecks them.
struct ValueClass {
  const char* name;
  bool refused;
  const char* typed[kTypeCount];
};

#define EMOJI "\xF0\x9F\x98\x80"
// StringA, StringW, Char, UChar, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, Numeric, DateTime, Bool
const ValueClass kClasses[] = {
    // Accented text and a date with a fraction left alone in a row whose
    // number the user changes.
    {"untouched", false,
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr}},
    {"null", false,
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr}},
    {"ascii", false,
     {"Ada Lovelace", "Ada Lovelace", "A", "65", "-1234", "1234", "123456", "123456", "1234567890123",
      "1234567890123", "2.5", "0.125", "12.5", "2004-03-07 17:04:09", "0"}},
    {"latin1", false,
     {"Jonas M\xC3\xBCller", "\xC3\x89mile Zola", "\xC3\xBC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cjk", false,
     {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"emoji", false,
     {"Smile " EMOJI, "Smile " EMOJI, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"empty", false,
     {"", "", nullptr, "", "", "", "", "", "", "", "", "", "", "", nullptr}},
    {"smallest", false,
     {nullptr, nullptr, nullptr, "0", "-32768", "0", "-2147483648", "0", "-9223372036854775808", "0", "-1e+38",
      "-1e+308", "-99999999999.9999", "1899-12-30 00:00:00", nullptr}},
    {"largest", false,
     {nullptr, nullptr, nullptr, "255", "32767", "65535", "2147483647", "4294967295", "9223372036854775807",
      "18446744073709551615", "1e+38", "1e+308", "99999999999.9999", "2036-02-05 06:28:14", nullptr}},
    {"past largest", true,
     {nullptr, nullptr, nullptr, "256", "32768", "65536", "2147483648", "4294967296", "9223372036854775808",
      "18446744073709551616", nullptr, "1e+400", "1000000000000000000000000", "2036-02-06 00:00:00", nullptr}},
    {"no number", true,
     {nullptr, nullptr, nullptr, "12abc", "abc", "1.2.3", "12,5", "x", "12abc", "abc", "abc", "1.2.3", "12abc",
      "abc", nullptr}},
    {"fraction", true,
     {nullptr, nullptr, nullptr, "12.7", "12.7", "12.7", "12.7", "12.7", "12.7", "12.7", nullptr, nullptr, nullptr,
      "2004-03-07 17:04:09.25", nullptr}},
    {"outside Latin-1", true,
     {nullptr, nullptr, "\xE4\xB8\xAD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    {"early date", true,
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, "1753-01-01 00:00:00", nullptr}},
    {"late date", true,
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, "9999-12-31 00:00:00", nullptr}},
};
constexpr int kRowCount = int(std::size(kClasses));
constexpr int kUntouchedRow = 0, kNullRow = 1;

const char* SeedLiteral(const std::string& db, char family, int row, bool partner) {
  if (row == kNullRow) return "NULL";
  switch (family) {
    case 't': return row == kUntouchedRow ? "'Seed \xC3\xA9t\xC3\xA9  '" : "'Seed  '";
    case 'c': return "'S'";
    case 'i': return "7";
    case 'r': return "0.1";
    case 'n': return "12.3456";
    case 'd': return row == kUntouchedRow ? "'2001-02-03 04:05:06.789'" : "'2001-02-03 04:05:06'";
    default:  return partner ? "FALSE" : "TRUE";
  }
}

// The values of a type that a user can pick from a list or a fixed combo
// box: the valid, non-empty values of the table, in row order.
std::vector<std::string> Choices(int type) {
  std::vector<std::string> items;
  if (kTypes[type].family == 'b') return items;
  for (const ValueClass& c : kClasses)
    if (!c.refused && c.typed[type] && *c.typed[type] &&
        std::find(items.begin(), items.end(), c.typed[type]) == items.end())
      items.push_back(c.typed[type]);
  return items;
}

// What the user does to the element of a kind bound to a type in a row:
// nothing (null), or the value typed, picked or clicked for. A date picker
// takes "Today" for a valid date ("today") and "None" for the empty one.
const char* Action(int row, Kind k, int type) {
  const ValueClass& c = kClasses[row];
  const char* typed = c.typed[type];
  if (!typed || !Binds(k, kTypes[type])) return nullptr;
  const bool isBool = kTypes[type].family == 'b';
  switch (k) {
    case Entry:
    case Combo:
    case GridCell: return isBool ? nullptr : typed;
    case Pick:
    case List: return !c.refused && *typed && !isBool ? typed : nullptr;
    case Check:
    case Radio: return typed;
    case Date: return c.refused || row == kUntouchedRow || row == kNullRow ? nullptr : *typed ? "today" : "";
    default: return nullptr;
  }
}

// A cell: a row (value class), a column type and an element kind.
struct Cell {
  int row, type;
  Kind kind;
};

std::string CellName(const Cell& c) {
  return std::string(kClasses[c.row].name) + " / " + kTypes[c.type].word + " / " + kKindNames[c.kind];
}

// Cells that fail today, by backend ("*" for all), with the defect that
// breaks them.
struct Known {
  const char* backend;
  const char* row;
  const char* type;
  const char* kind;
  const char* why;
};
const std::vector<Known> kKnown = {};

const char* KnownFailure(const std::string& backend, const Cell& c) {
  for (const Known& k : kKnown) {
    if (!*k.why) continue;
    auto match = [](const char* pattern, const std::string& value) { return !strcmp(pattern, "*") || value == pattern; };
    if (match(k.backend, backend) && match(k.row, kClasses[c.row].name) && match(k.type, kTypes[c.type].word) &&
        match(k.kind, kKindNames[c.kind]))
      return k.why;
  }
  return nullptr;
}

// --- The application -----------------------------------------------------------

std::string Guid(int n) {
  char text[40];
  snprintf(text, sizeof text, "A7B9C1D3E5F746A8B0C2D4E6F8A1%04X", n);
  return text;
}

// The form: a column of elements per kind a user types into or reads, a row
// per type; beside them the elements of one type each (check box, radio
// group, date picker, lists); below them the grid, a column per type.
constexpr int kCellWidth = 150, kCellHeight = 24, kRowStep = 27, kLeft = 10, kTop = 10;
constexpr int kGridColWidth = 60, kListHeight = 4 * kRowStep - 3;
int CellX(Kind k) { return kLeft + int(k) * (kCellWidth + 10); }
int CellY(int type) { return kTop + type * kRowStep; }
// Where an element is: its rectangle on the form.
struct Rect {
  int x, y, w, h;
};
Rect Place(Kind k, int type) {
  const int side = CellX(Check);
  switch (k) {
    case Entry:
    case Combo:
    case Static:
    case Pick: return {CellX(k), CellY(type), kCellWidth, kCellHeight};
    case Check: return {side, CellY(0), kCellWidth, kCellHeight};
    case Radio: return {side, CellY(1), kCellWidth, kCellHeight};
    case Date: return {side, CellY(3), kCellWidth, kCellHeight};
    case List: return {side, CellY(type == 0 ? 4 : 8), kCellWidth, kListHeight};
    default: return {kLeft + 2 + type * kGridColWidth, CellY(kTypeCount) + 2, kGridColWidth, kCellHeight};
  }
}
Rect PartnerPlace() { return {CellX(Check), CellY(2), kCellWidth, kCellHeight}; }
Rect GridPlace() { return {kLeft, CellY(kTypeCount), kGridColWidth * kTypeCount + 40, 3 * kCellHeight}; }
Rect OkPlace() { return {CellX(Check), CellY(kTypeCount) + 3 * kCellHeight + 10, 80, 30}; }

std::string Js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// The columns the record form edits (the grid keeps its own), and the grid's.
std::string FormColumns() {
  std::string columns = "id";
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t)
      if (k != GridCell && Binds(Kind(k), kTypes[t])) {
        columns += ", " + ColumnName(Kind(k), t);
        if (k == Radio) columns += ", " + PartnerColumn(t);
      }
  return columns;
}
std::string GridColumns() {
  std::string columns;
  for (int t = 0; t < kTypeCount; ++t) columns += ColumnName(GridCell, t) + ", ";
  return columns + "id";
}

// The document: a table with a column per element kind and type, a main form
// that opens the record form once per row (modally), and the record form.
// Each opening prints what the elements show. Once the test has marked the
// run as a reopening (rows in rtmode), each row is opened, shown and closed
// unedited, as a user closes it with OK: the form's elements go back into the
// row and the row and the grid's rows are committed.
std::string Document(const std::string& database) {
  int counter = 1;
  auto guid = [&] { return Guid(counter++); };
  std::ostringstream d;
  d << "<?xml version=\"1.0\"?>\n<app-Application Name=\"RoundTrip\" GUID=\"" << guid()
    << "\" Target=\"WIN32\" DefaultDatabase=\"db\" defaultForm=\"frmMain\">\n"
    << database.substr(0, database.find('>') + 1) << "\n    <db-Table Name=\"rt\" GUID=\"" << guid() << "\">\n"
    << "      <db-Column Name=\"id\" GUID=\"" << guid()
    << "\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n";
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t)
      if (Binds(Kind(k), kTypes[t])) {
        d << "      <db-Column Name=\"" << ColumnName(Kind(k), t) << "\" GUID=\"" << guid() << "\" type=\""
          << kTypes[t].word << "\"" << kTypes[t].attrs << "/>\n";
        if (k == Radio)
          d << "      <db-Column Name=\"" << PartnerColumn(t) << "\" GUID=\"" << guid() << "\" type=\""
            << kTypes[t].word << "\"/>\n";
      }
  d << "    </db-Table>\n    <db-Table Name=\"rtmode\" GUID=\"" << guid() << "\">\n"
    << "      <db-Column Name=\"id\" GUID=\"" << guid() << "\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>\n"
    << "    </db-Table>\n  </db-Database>\n";
  d << "  <app-ScriptModule Name=\"main\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "var rows = " << kRowCount << ", reopening = false, gridRows = null;\n"
    << "function onInit() {\n"
    << "  if (db.getRows(\"SELECT id FROM rt\").length <= 1) { cout.printLine(\"made\"); shutdown(0); }\n"
    << "  reopening = db.getRows(\"SELECT id FROM rtmode\").length > 1;\n"
    << "}\n"
    << "function runRows() {\n"
    << "  for (var n = 1; n <= rows; ++n) {\n"
    << "    frmRec.dataSource = \"SELECT " << FormColumns() << " FROM rt WHERE id = \" + n;\n"
    << "    frmRec.caption = \"Row \" + n;\n"
    << "    gridRows = db.openRecordset(\"SELECT " << GridColumns() << " FROM rt WHERE id = \" + n);\n"
    << "    try { frmRec.open(true); } catch (e) { cout.printLine(\"row \" + n + \" error \" + e.message); }\n"
    << "    cout.printLine(\"row \" + n + \" closed \" + frmRec.wasCancelled);\n"
    << "    if (!frmRec.wasCancelled) {\n"
    << "      try { gridRows.commit(); } catch (e) { cout.printLine(\"row \" + n + \" error \" + e.message); }\n"
    << "    }\n"
    << "    frmRec.findFormElement(\"grid\").value = null;\n"
    << "    gridRows = null;\n"
    << "  }\n"
    << "  shutdown(0);\n"
    << "}\n"
    << "]]></app-ScriptModule>\n";
  d << "  <ui-Form Name=\"frmMain\" GUID=\"" << guid()
    << "\" caption=\"Main\" IsMain=\"1\" X=\"1100\" Y=\"0\" Width=\"100\" Height=\"60\">\n"
    << "    <app-ScriptModule Name=\"mainCode\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "function onAfterOpen() { runRows(); }\n"
    << "]]></app-ScriptModule>\n  </ui-Form>\n";
  const Rect ok = OkPlace(), grid = GridPlace();
  d << "  <ui-Form Name=\"frmRec\" GUID=\"" << guid() << "\" caption=\"Row\" X=\"0\" Y=\"0\" Width=\""
    << std::max(CellX(Check) + kCellWidth, grid.x + grid.w) + 20 << "\" Height=\"" << ok.y + ok.h + 20
    << "\" escapeEnabled=\"1\" CommitOnClose=\"1\" BkColor=\"#ff0000\">\n"
    << "    <app-ScriptModule Name=\"recCode\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "var changes = 0;\n"
    << "function show(e, how) {\n"
    << "  var v = how == 1 ? e.value : how == 2 ? grid.getCellText(1, e) : e.text;\n"
    << "  return v === undefined ? \"<none>\" : v === null ? \"<null>\" : String(v);\n"
    << "}\n"
    << "function fill(list, items) {\n"
    << "  if (list.itemCount == 0) for (var i = 0; i < items.length; ++i) list.addItem(items[i], items[i]);\n"
    << "}\n"
    << "function onOpen() {\n";
  for (int t = 0; t < kTypeCount; ++t)
    if (Binds(List, kTypes[t])) {
      d << "  fill(" << ColumnName(List, t) << ", [";
      for (const std::string& item : Choices(t)) d << Js(item) << ", ";
      d << "]);\n";
    }
  d << "}\n"
    << "function onAfterOpen() {\n"
    << "  grid.value = gridRows.openIterator();\n"
    << "  for (var c = 1; c <= " << kTypeCount + 1 << "; ++c) grid.setColWidth(c, \"" << kGridColWidth << "\");\n"
    << "  changes = 0;\n"
    << "  grid.onCellChanged = function(Row, Col, ByUser) {\n"
    << "    frmRec.caption = frmRec.caption.replace(/ ready.*/, \" ready \") + (++changes);\n"
    << "  };\n"
    << "  var shown = function(name, text) { cout.printLine(frmRec.caption + \" show \" + name + \" [\" + text + \"]\"); };\n";
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t) {
      if (!Binds(Kind(k), kTypes[t])) continue;
      const std::string name = ColumnName(Kind(k), t);
      const int how = k == Entry || k == Static ? 0 : 1;
      if (k == GridCell)
        d << "  shown(\"" << name << "\", show(" << t + 1 << ", 2));\n";
      else
        d << "  shown(\"" << name << "\", show(" << name << ", " << how << "));\n";
      if (k == Radio) d << "  shown(\"" << PartnerColumn(t) << "\", show(" << PartnerColumn(t) << ", 1));\n";
    }
  // A close that is refused leaves the form open: the row is reported and
  // the run ends there.
  d << "  if (reopening) {\n"
    << "    frmRec.close();\n"
    << "    if (frmRec.visible) { cout.printLine(frmRec.caption + \" error the unedited form did not close\"); shutdown(3); }\n"
    << "    return;\n"
    << "  }\n"
    << "  frmRec.caption = frmRec.caption + \" ready\";\n"
    << "}\n"
    << "]]></app-ScriptModule>\n";
  auto at = [&](const Rect& r) {
    std::ostringstream a;
    a << " X=\"" << r.x << "\" Y=\"" << r.y << "\" Width=\"" << r.w << "\" Height=\"" << r.h << "\"";
    return a.str();
  };
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t) {
      if (k == GridCell || !Binds(Kind(k), kTypes[t])) continue;
      const std::string name = ColumnName(Kind(k), t);
      const Rect r = Place(Kind(k), t);
      const char* element = k == Entry ? "ui-EntryField"
                            : k == Combo || k == Pick ? "ui-ComboBox"
                            : k == Static           ? "ui-StaticText"
                            : k == Check            ? "ui-CheckBox"
                            : k == Radio            ? "ui-RadioButton"
                            : k == Date             ? "ui-DatePicker"
                                                    : "ui-ListBox";
      d << "    <" << element << " Name=\"" << name << "\" GUID=\"" << guid() << "\" DataSource=\"" << name << "\""
        << at(r) << (k == Combo ? " Editable=\"1\"" : "");
      if (k == Check || k == Radio) d << " caption=\"Yes\"";
      if (k == Radio) d << " RadioGroup=\"answer\"";
      if (k == Date) d << " Format=\"{this.LongYearNum}-{this.MonthNum=%02d}-{this.DayNum=%02d}\"";
      if (k == Pick) {
        // A first item without data: a value no item has shows it.
        d << ">\n      <ui-ComboBoxValue Name=\"" << name << "none\" GUID=\"" << guid() << "\" Data=\"\" Caption=\"-\"/>\n";
        for (const std::string& item : Choices(t))
          d << "      <ui-ComboBoxValue Name=\"" << name << "v" << counter << "\" GUID=\"" << guid() << "\" Data=\""
            << XmlAttr(item) << "\" Caption=\"" << XmlAttr(item) << "\"/>\n";
        d << "    </" << element << ">\n";
      } else {
        d << "/>\n";
      }
      if (k == Radio)
        d << "    <ui-RadioButton Name=\"" << PartnerColumn(t) << "\" GUID=\"" << guid() << "\" DataSource=\""
          << PartnerColumn(t) << "\"" << at(PartnerPlace()) << " caption=\"No\" RadioGroup=\"answer\"/>\n";
    }
  d << "    <ui-Grid Name=\"grid\" GUID=\"" << guid() << "\"" << at(grid) << " Options=\"autoEdit|vGridLines\"/>\n";
  d << "    <ui-PushButton Name=\"ok\" GUID=\"" << guid() << "\" caption=\"OK\" IsDefault=\"true\" IsClose=\"true\""
    << at(ok) << "/>\n";
  d << "  </ui-Form>\n</app-Application>\n";
  return d.str();
}

// The list items: a list box takes them from the script when its form opens.
// --- The databases -------------------------------------------------------------

// One database of the table: the document's database element, the tool's
// reading of a cell as text, and the tool itself.
struct Db {
  std::string name;
  std::unique_ptr<Backend> ado;  // PostgreSQL and MariaDB
  std::string file;              // SQLite
  std::string Element() const {
    if (!ado)
      return "  <db-Database Name=\"db\" GUID=\"A7B9C1D3E5F746A8B0C2D4E6F8A1FF00\" driver=\"kvsql\" Path=\"" + file +
             "\" ConnectOptions=\"createdatabase|createtable|createcolumn|ignoresystables\">";
    return "  <db-Database Name=\"db\" GUID=\"A7B9C1D3E5F746A8B0C2D4E6F8A1FF00\" driver=\"ADO\" DataLink=\"" +
           XmlAttr(ado->Link()) + "\" ConnectOptions=\"All|IgnoreSysTables\">";
  }
  std::string Tool(const std::string& sql) const {
    if (ado) return ado->Tool(sql);
    std::ofstream(file + ".sql") << sql;
    return testshell::ShellOutput("sqlite3 '" + file + "' < '" + file + ".sql' 2>&1");
  }
  // A cell as text, NULL as <null>, each cell on a line of its own.
  std::string CellText(const std::string& column) const {
    if (name == "SQLite") return "COALESCE(CAST(" + column + " AS TEXT), '<null>')";
    if (name == "MariaDB") return "COALESCE(CAST(" + column + " AS CHAR), '<null>')";
    return "COALESCE(CAST(" + column + " AS TEXT), '<null>')";
  }
  // Every cell of the columns, by column name and row id.
  std::map<std::string, std::string> ReadAll(const std::vector<std::string>& columns) const {
    std::map<std::string, std::string> cells;
    for (const std::string& column : columns) {
      // Each value on a line of its own, as hex, so that blanks, line ends
      // and bytes of every kind survive the tool's output.
      std::string hex = name == "PostgreSQL" ? "encode(convert_to(" + CellText(column) + ", 'UTF8'), 'hex')"
                                             : "hex(" + CellText(column) + ")";
      std::string out = Tool("SELECT id, " + hex + " FROM rt ORDER BY id;");
      std::istringstream lines(out);
      std::string line;
      while (std::getline(lines, line)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string bytes;
        for (size_t i = bar + 1; i + 2 <= line.size(); i += 2)
          bytes += char(std::stoi(line.substr(i, 2), nullptr, 16));
        cells[column + "#" + line.substr(0, bar)] = bytes;
      }
    }
    return cells;
  }
};

// A decimal without the zeros that only its scale adds ("12.5000" is 12.5).
std::string Decimal(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Today's date as the tools spell it (YYYY-MM-DD), local time.
std::string Today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The day the run began: a date picked before midnight and checked after it
// is on this day, not on the day the check runs.
const std::string kRunStartDay = Today();

// Whether a stored date falls on a day between the run's start and now.
bool OnADayOfTheRun(const std::string& got) {
  return got.rfind(kRunStartDay, 0) == 0 || got.rfind(Today(), 0) == 0;
}

// Whether a text is the value typed, as the type compares: text and integers
// byte for byte, decimals without the zeros a scale adds, dates as the
// database spells them (PostgreSQL's time zone), reals as the same number of
// their type, a Bool as false or true in any spelling. "today" stands for a
// date on a day of the run. SQLite has no unsigned 64-bit integers: a UInt64
// beyond the signed range is a REAL there.
bool SameValue(const std::string& db, const Type& type, const std::string& typed, const std::string& got) {
  if (typed == "today") return OnADayOfTheRun(got);
  switch (type.family) {
    case 'n': return Decimal(got) == Decimal(typed);
    case 'd': return got == typed || (db == "PostgreSQL" && got == typed + "+00");
    case 'b': {
      // MariaDB's tool writes a BIT as its byte.
      auto truth = [](const std::string& v) { return v == "1" || v == "t" || v == "true" || v == "TRUE" || v == "\x01"; };
      return truth(got) == truth(typed) && !got.empty() && got != "<null>";
    }
    case 'r':
      if (!strcmp(type.word, "Float")) return strtof(got.c_str(), nullptr) == strtof(typed.c_str(), nullptr);
      return strtod(got.c_str(), nullptr) == strtod(typed.c_str(), nullptr);
    case 'i':
      if (db == "SQLite" && !strcmp(type.word, "UInt64") &&
          (typed.size() > 19 || (typed.size() == 19 && typed > "9223372036854775807"))) {
        // The tool writes a REAL with 15 digits.
        double want = strtod(typed.c_str(), nullptr);
        return std::fabs(strtod(got.c_str(), nullptr) - want) <= want * 1e-14;
      }
      return got == typed;
    default: return got == typed;
  }
}

// Whether the tool's reading of a cell is the typed value stored as typed;
// an empty value is NULL but in a text column of a form field (a grid cell
// cleared is NULL).
bool StoredAsTyped(const std::string& db, Kind kind, const Type& type, const std::string& typed,
                   const std::string& got) {
  if (typed.empty() && (type.family != 't' || kind == GridCell)) return got == "<null>";
  return SameValue(db, type, typed, got);
}

// A date as an element shows it ("3/7/2004 5:04:09 PM", "12/30/1899" at
// midnight, a script's Date
// "Sun Mar 07 2004 17:04:09 GMT+0000 (...)", or as typed) in the form typed:
// "2004-03-07 17:04:09"; other text as it is.
std::string TypedDate(const std::string& shown) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char half[3] = "", name[4] = "";
  const int parts = sscanf(shown.c_str(), "%d/%d/%d %d:%d:%d %2s", &month, &day, &year, &hour, &minute, &second, half);
  if (parts == 7) {
    hour = hour % 12 + (half[0] == 'P' ? 12 : 0);
  } else if (parts == 3) {
    hour = minute = second = 0;  // midnight shows as the date alone
  } else if (sscanf(shown.c_str(), "%*3s %3s %d %d %d:%d:%d", name, &day, &year, &hour, &minute, &second) == 6) {
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* at = strstr(kMonths, name);
    if (!at) return shown;
    month = int(at - kMonths) / 3 + 1;
  } else {
    return shown;
  }
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

// Whether an element reopened shows the value typed: an empty value shows
// empty (a date picker shows no date, a grid's empty cell NULL); a date shows
// its date and time, whatever the element's format adds.
bool ShownAsTyped(Kind kind, const Type& type, const std::string& typed, const std::string& shown) {
  if (typed.empty())
    return shown.empty() || shown == "<null>" || shown == "<none>" || shown == "Invalid Date";
  return SameValue("", type, typed, type.family == 'd' ? TypedDate(shown) : shown);
}

// What a run printed each row's elements showing ("Row 3 show e4 [text]"):
// by column name and row.
std::map<std::string, std::string> Shown(const std::string& out) {
  std::map<std::string, std::string> shown;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    int n = 0;
    char name[16];
    if (sscanf(line.c_str(), "Row %d show %15s [", &n, name) != 2 || line.back() != ']') continue;
    const size_t open = line.find(" [");
    shown[std::string(name) + "#" + std::to_string(n)] = line.substr(open + 2, line.size() - open - 3);
  }
  return shown;
}

// --- Driving the form ----------------------------------------------------------

std::string Output(const std::string& command) {
  std::string out = XServer::Output(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Waits for the condition, bounded by wall-clock time.
bool WaitFor(const std::function<bool()>& condition, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string VisibleWindow(const std::string& pattern) {
  std::string id = Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
  return id.substr(0, id.find('\n'));
}

// A visible window that is neither a row's form, the main form nor a
// drop-down: a message. Its caption, or empty.
std::string MessageWindow() {
  std::istringstream ids(Output("xdotool search --onlyvisible --name . 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    std::string name = Output("xdotool getwindowname " + id + " 2>/dev/null");
    if (name.empty() || name.rfind("Row ", 0) == 0 || name == "Main" || name == "Morvane DateTime") continue;
    return name;
  }
  return "";
}

std::string N(int v) { return std::to_string(v); }

// A click as a user makes it: the pointer moves there, then the button.
std::vector<std::string> ClickAt(int x, int y) {
  return {"mousemove", N(x), N(y), "sleep", "0.05", "click", "1", "sleep", "0.05"};
}

void Xdotool(std::vector<std::string> steps) {
  steps.insert(steps.begin(), "xdotool");
  XServer::Run(steps);
}

std::vector<std::string> Keys(const char* key, int times) {
  std::vector<std::string> steps;
  for (int i = 0; i < times; ++i) steps.insert(steps.end(), {"key", key});
  return steps;
}

class RoundTripTable : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!XServer::Have("Xvfb") || !XServer::Have("xdotool") || !XServer::Have("xwd"))
      GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    char pattern[] = "/tmp/mrv_roundtrip_XXXXXX";
    dir = mkdtemp(pattern);
    testshell::ShellOutput("mkdir -m 700 '" + dir + "/run' '" + dir + "/config'");
    db.name = GetParam();
    if (db.name == "SQLite") {
      db.file = dir + "/rt.db";
    } else {
      std::string why;
      db.ado = MakeBackend(db.name, &why);
      ASSERT_TRUE(db.ado) << why;
    }
    std::ofstream(dir + "/rt.xml") << Document(db.Element());
  }
  void TearDown() override {
    if (!dir.empty())
      testshell::ShellOutput("rm -rf '" + dir + "'");
  }
  // Runs the application (x11 on the server, or headless); its exit code,
  // its output in *out. Its life is bounded for a run that never ends: the
  // run on the server, driven row by row as a user does, took over 280 s at
  // a load of 40 on 8 cores; the three runs stay within the test's limit.
  int Run(const std::string& display, std::string* out) {
    const std::string life = display == "x11" ? "800" : "280";
    std::string command = "cd '" + dir + "' && XDG_RUNTIME_DIR='" + dir + "/run' XDG_CONFIG_HOME='" + dir +
                          "/config' MORVANE_DISPLAY=" + display + " timeout -s KILL " + life + " " MORVANE_LOADER
                          " _file=rt.xml >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
    // The run's own bound is the life above; the shell's wait must not end it
    // sooner.
    int status = testshell::System(command.c_str(), std::stod(life) + 30);
    *out = testshell::ShellOutput("tr -d '\\r' < '" + dir + "/out'") + testshell::ShellOutput("cat '" + dir + "/err'");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Does to one row's form what the user does: types, picks and clicks the
  // row's values into every element, then OK. A refused value shows a
  // message, which the user reads and closes; messages collects them.
  void DriveRow(XServer& server, int r, std::string* messages);
  std::string dir;
  Db db;
};

void RoundTripTable::DriveRow(XServer& server, int r, std::string* messages) {
  const std::string ready = "^Row " + std::to_string(r + 1) + " ready";
  int cx = 0, cy = 0;
  // The caption is set before the form is painted: wait for its red face.
  ASSERT_TRUE(WaitFor([&] { return server.FindColor(0xFF0000, &cx, &cy); }, 60));
  auto closeMessage = [&] {
    const std::string name = MessageWindow();
    if (name.empty()) return false;
    *messages += "[window " + name + "]";
    Xdotool({"key", "Return"});
    WaitFor([&] { return MessageWindow().empty(); }, 30);
    return true;
  };
  for (int t = 0; t < kTypeCount; ++t) {
    // Typed: into the field, everything it shows selected and cleared, then the value.
    for (Kind k : {Combo, Entry}) {
      const char* typed = Action(r, k, t);
      if (!typed) continue;
      const Rect at = Place(k, t);
      std::vector<std::string> steps = ClickAt(cx + at.x + 20, cy + at.y + at.h / 2);
      steps.insert(steps.end(), {"key", "End", "shift+Home", "BackSpace"});
      if (*typed) steps.insert(steps.end(), {"type", "--delay", "10", "--", typed});
      Xdotool(steps);
    }
    // Picked from a fixed combo box: its list opens, up to the first item, down to the value, Enter.
    if (const char* picked = Action(r, Pick, t)) {
      const std::vector<std::string> items = Choices(t);
      const int index = int(std::find(items.begin(), items.end(), picked) - items.begin());
      const Rect at = Place(Pick, t);
      std::vector<std::string> steps = ClickAt(cx + at.x + 20, cy + at.y + at.h / 2);
      for (auto& keys : {Keys("Up", int(items.size()) + 1), Keys("Down", index + 1), Keys("Return", 1)})
        steps.insert(steps.end(), keys.begin(), keys.end());
      Xdotool(steps);
    }
    // Picked from a list: a click on its first item, then down to the value.
    if (const char* picked = Action(r, List, t)) {
      const std::vector<std::string> items = Choices(t);
      const int index = int(std::find(items.begin(), items.end(), picked) - items.begin());
      const Rect at = Place(List, t);
      std::vector<std::string> steps = ClickAt(cx + at.x + 30, cy + at.y + 6);
      const std::vector<std::string> down = Keys("Down", index);
      steps.insert(steps.end(), down.begin(), down.end());
      Xdotool(steps);
    }
    // Clicked: the check box unchecked, the radio group's other button checked.
    if (Action(r, Check, t)) {
      const Rect at = Place(Check, t);
      Xdotool(ClickAt(cx + at.x + 8, cy + at.y + at.h / 2));
    }
    if (Action(r, Radio, t)) {
      const Rect at = PartnerPlace();
      Xdotool(ClickAt(cx + at.x + 8, cy + at.y + at.h / 2));
    }
    // The date picker's drop-down: "Today" at its top left, "None" at its top right.
    if (const char* picked = Action(r, Date, t)) {
      const Rect at = Place(Date, t);
      Xdotool(ClickAt(cx + at.x + 20, cy + at.y + at.h / 2));
      std::string drop;
      ASSERT_TRUE(WaitFor([&] { return !(drop = VisibleWindow("^Morvane DateTime$")).empty(); }, 30));
      std::string geometry = Output("xdotool getwindowgeometry --shell " + drop);
      int x = 0, y = 0, w = 0;
      sscanf(geometry.substr(geometry.find("X=")).c_str(), "X=%d", &x);
      sscanf(geometry.substr(geometry.find("Y=")).c_str(), "Y=%d", &y);
      sscanf(geometry.substr(geometry.find("WIDTH=")).c_str(), "WIDTH=%d", &w);
      Xdotool(ClickAt(*picked ? x + 6 : x + w - 8, y + 6));
      EXPECT_TRUE(WaitFor([&] { return VisibleWindow("^Morvane DateTime$").empty(); }, 30)) << "drop-down stays";
    }
  }
  // The grid, as a user fills a row: a click on its first cell opens the
  // edit, then each value typed (an empty one typed and erased) and Tab,
  // which stores it and opens the next cell; the grid has stored it, or
  // says why not, before the next.
  bool gridTyped = false;
  for (int t = 0; t < kTypeCount; ++t) gridTyped = gridTyped || Action(r, GridCell, t);
  int changes = 0;
  if (gridTyped) {
    const Rect first = Place(GridCell, 0);
    Xdotool(ClickAt(cx + first.x + first.w / 2, cy + first.y + 6));
  }
  for (int t = 0; gridTyped && t < kTypeCount; ++t) {
    const char* typed = Action(r, GridCell, t);
    if (!typed) {
      Xdotool({"key", "Tab"});
      continue;
    }
    if (*typed)
      Xdotool({"type", "--delay", "10", "--", typed});
    else
      Xdotool({"type", "--delay", "10", "--", "x"});
    Xdotool({"key", *typed ? "Tab" : "BackSpace"});
    if (!*typed) Xdotool({"key", "Tab"});
    const std::string counted = ready + " " + std::to_string(changes + 1) + "$";
    bool changed = false;
    WaitFor([&] { return (changed = !VisibleWindow(counted).empty()) || closeMessage(); }, 30);
    if (changed) ++changes;
  }
  // A click on the row's key (a cell no one edits) ends the last edit.
  if (gridTyped) {
    const Rect key = Place(GridCell, kTypeCount);
    Xdotool(ClickAt(cx + key.x + key.w / 2, cy + key.y + 6));
  }
  // OK; a refused value shows a message: the user reads it, closes it and
  // cancels the form.
  const Rect ok = OkPlace();
  Xdotool(ClickAt(cx + ok.x + ok.w / 2, cy + ok.y + ok.h / 2));
  WaitFor(
      [&] {
        if (VisibleWindow(ready).empty()) return true;
        if (closeMessage() && !VisibleWindow(ready).empty()) Xdotool({"key", "Escape"});
        return false;
      },
      60);
}

TEST_P(RoundTripTable, TypedValuesAreStoredAsTypedOrRefusedAndShownAgainAndUntouchedOnesComeBackAsRead) {
  std::string out;
  ASSERT_EQ(Run("headless", &out), 0) << out;
  ASSERT_EQ(out, "made\n");
  // One row per value class, every cell seeded.
  std::vector<std::string> columns;
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t)
      if (Binds(Kind(k), kTypes[t])) {
        columns.push_back(ColumnName(Kind(k), t));
        if (k == Radio) columns.push_back(PartnerColumn(t));
      }
  std::string seed;
  for (int r = 0; r < kRowCount; ++r) {
    std::string names, values;
    for (const std::string& column : columns) {
      const int t = std::stoi(column.substr(1));
      names += (names.empty() ? "" : ", ") + column;
      values += std::string(values.empty() ? "" : ", ") + SeedLiteral(db.name, kTypes[t].family, r, column[0] == 'q');
    }
    seed += "INSERT INTO rt (" + names + ") VALUES (" + values + ");\n";
  }
  const std::string seeded = db.Tool(seed);
  const std::map<std::string, std::string> before = db.ReadAll(columns);
  ASSERT_EQ(before.size(), columns.size() * kRowCount) << seeded;

  std::vector<std::string> messages(kRowCount);
  std::string firstShown;
  {
    XServer server;
    ASSERT_TRUE(server.Start(1280, 800));
    ASSERT_TRUE(XServer::PutOnKeyboard(U"\u00fc\u00e9\u00c9\u4e2d\u6587\U0001F600"));
    int code = -1;
    std::thread app([&] { code = Run("x11", &firstShown); });
    for (int r = 0; r < kRowCount; ++r) {
      const std::string caption = "^Row " + std::to_string(r + 1) + " ready$";
      if (!WaitFor([&] { return !VisibleWindow(caption).empty(); }, 60)) {
        ADD_FAILURE() << "no form for row " << r + 1 << ": "
                      << testshell::ShellOutput("cat '" + dir + "/out' '" + dir + "/err'");
        break;
      }
      DriveRow(server, r, &messages[size_t(r)]);
    }
    app.join();
    EXPECT_EQ(code, 0) << firstShown;
  }
  // A commit that failed is told to the script, which prints it.
  std::istringstream lines(firstShown);
  for (std::string line; std::getline(lines, line);) {
    int n = 0;
    if (sscanf(line.c_str(), "row %d", &n) == 1 && n >= 1 && n <= kRowCount && line.find(" error ") != std::string::npos)
      messages[size_t(n - 1)] += line.substr(line.find(" error ") + 7);
  }
  const std::map<std::string, std::string> after = db.ReadAll(columns);

  // Reopened (headless, untouched), every row shows again what it holds;
  // closed with OK, unedited, it leaves the database as it was: the tool
  // reads every cell again, byte for byte the same.
  db.Tool("INSERT INTO rtmode (id) VALUES (1); INSERT INTO rtmode (id) VALUES (2);");
  std::string reopened;
  EXPECT_EQ(Run("headless", &reopened), 0) << reopened;
  const std::map<std::string, std::string> shownBefore = Shown(firstShown), shownAfter = Shown(reopened);
  const std::map<std::string, std::string> again = db.ReadAll(columns);
  std::string reopenErrors;
  std::istringstream reopenLines(reopened);
  for (std::string line; std::getline(reopenLines, line);)
    if (line.find(" error ") != std::string::npos) reopenErrors += "  " + line + "\n";
  EXPECT_EQ(reopenErrors, "") << "rows whose unedited close failed on " << db.name;

  // Each cell against what it must hold: a typed value of a refused class
  // leaves the cell as it was and a message was shown; any other typed value
  // is stored as typed without a message, and the element shows it when
  // reopened; a cell left alone reads as seeded and shows as it showed; no
  // cell changes when its form is reopened and closed unedited.
  std::string failures, unexpectedPasses;
  for (int r = 0; r < kRowCount; ++r)
    for (int t = 0; t < kTypeCount; ++t)
      for (int k = 0; k < KindCount; ++k) {
        if (!Binds(Kind(k), kTypes[t])) continue;
        const Cell cell{r, t, Kind(k)};
        const char* typed = Action(r, Kind(k), t);
        const bool refused = typed && kClasses[r].refused;
        const std::string& message = messages[size_t(r)];
        std::string why;
        // The element's column, and the radio group's second button's.
        std::vector<std::pair<std::string, const char*>> stores{{ColumnName(Kind(k), t), typed}};
        if (k == Radio) stores.push_back({PartnerColumn(t), typed ? "1" : nullptr});
        for (const auto& [column, value] : stores) {
          const std::string key = column + "#" + std::to_string(r + 1);
          const std::string was = before.count(key) ? before.at(key) : "<no row>";
          auto got = after.find(key);
          const std::string stored = got == after.end() ? "<no row>" : got->second;
          const bool held = !value || refused ? stored == was : StoredAsTyped(db.name, Kind(k), kTypes[t], value, stored);
          if (!held)
            why += " stored [" + stored + "] want [" + (!value || refused ? was : std::string(value)) + "]";
          auto shownThen = shownBefore.find(key), shownNow = shownAfter.find(key);
          const std::string now = shownNow == shownAfter.end() ? "<not shown>" : shownNow->second;
          const std::string then = shownThen == shownBefore.end() ? "<not shown>" : shownThen->second;
          const bool shows = !value || refused ? now == then : ShownAsTyped(Kind(k), kTypes[t], value, now);
          if (!shows) why += " reopened shows [" + now + "] first showed [" + then + "]";
          auto closed = again.find(key);
          const std::string unedited = closed == again.end() ? "<no row>" : closed->second;
          if (unedited != stored) why += " closed unedited stored [" + unedited + "] where it held [" + stored + "]";
        }
        if (typed && refused == message.empty())
          why += refused ? " no message" : " message " + message.substr(0, message.find('\n'));
        if (const char* known = typed ? KnownFailure(db.name, cell) : nullptr) {
          if (why.empty()) unexpectedPasses += "  " + CellName(cell) + " (" + known + ")\n";
          continue;
        }
        if (!why.empty())
          failures += "  " + CellName(cell) + ": " + (typed ? "typed [" + std::string(typed) + "]" : "untouched") +
                      why + "\n";
      }
  EXPECT_EQ(failures, "") << "cells that do not hold on " << db.name;
  EXPECT_EQ(unexpectedPasses, "") << "cells listed as failing that hold now";
}

INSTANTIATE_TEST_SUITE_P(Databases, RoundTripTable, ::testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
