// What a user types into a data-bound form reaches the database as typed,
// or is refused with a message and nothing changes; what the user does not
// touch comes back byte for byte. One table, driven as a user types: every
// column type x the element kinds a user types into or reads x classes of
// values, on an SQLite file and on throw-away PostgreSQL and MariaDB servers
// (one test each, so the three run side by side). One form per database
// binds every element kind to every type; a run of the application opens it
// once per row of values, the test types the row on a private X server, and
// the database's own tool reads the rows back. A second, headless run
// reopens each row and prints what the elements show.
//
// A cell the system does not yet get right is listed in kKnown with the
// defect that breaks it; such a cell must still fail, so that the list
// shrinks as the defects are mended.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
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

// The element kinds: the two a user types into, and one that only shows.
enum Kind { Entry, Combo, Static, KindCount };
const char* const kKindNames[KindCount] = {"entry", "combo", "static"};
// Columns are named by kind and type: e3, c3, s3 are the UChar columns.
std::string ColumnName(Kind k, int type) { return std::string(1, kKindNames[k][0]) + std::to_string(type); }

// What each row holds before the user types: the cells the user leaves alone
// must read back exactly so. The literal is the same in every database's SQL.
// Text is plain with trailing blanks, and in the row of untouched text
// accented.
const char* SeedLiteral(char family, bool accented) {
  switch (family) {
    case 't': return accented ? "'Seed \xC3\xA9t\xC3\xA9  '" : "'Seed  '";
    case 'c': return "'S'";
    case 'i': return "7";
    case 'r': return "0.1";
    case 'n': return "12.3456";
    case 'd': return "'2001-02-03 04:05:06'";
    default:  return "TRUE";
  }
}

// A class of values: what is typed into a column of each type (null: the
// cell is left alone in that row). Rows of valid values are stored as typed;
// in a refused row every typed value must be refused with a message.
struct ValueClass {
  const char* name;
  bool refused;
  const char* typed[kTypeCount];
};

// StringA, StringW, Char, UChar, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, Numeric, DateTime, Bool
const ValueClass kClasses[] = {
    // Accented text left alone in a row whose number the user changes.
    {"untouched", false,
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr}},
    {"ascii", false,
     {"Ada Lovelace", "Ada Lovelace", "A", "65", "-1234", "1234", "123456", "123456", "1234567890123",
      "1234567890123", "2.5", "0.125", "12.5", "2004-03-07 17:04:09", nullptr}},
    {"latin1", false,
     {"Jonas M\xC3\xBCller", "\xC3\x89mile Zola", "\xC3\xBC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cjk", false,
     {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"empty", false,
     {"", "", nullptr, "", "", "", "", "", "", "", "", "", "", "", nullptr}},
    {"smallest", false,
     {nullptr, nullptr, nullptr, "0", "-32768", "0", "-2147483648", "0", "-9223372036854775808", "0", "-1e+38",
      "-1e+308", "-99999999999.9999", nullptr, nullptr}},
    {"largest", false,
     {nullptr, nullptr, nullptr, "255", "32767", "65535", "2147483647", "4294967295", "9223372036854775807",
      "18446744073709551615", "1e+38", "1e+308", "99999999999.9999", nullptr, nullptr}},
    {"past largest", true,
     {nullptr, nullptr, nullptr, "256", "32768", "65536", "2147483648", "4294967296", "9223372036854775808",
      "18446744073709551616", nullptr, "1e+400", "1000000000000000000000000", "2036-02-06 00:00:00", nullptr}},
    {"no number", true,
     {nullptr, nullptr, nullptr, "12abc", "abc", "1.2.3", "12,5", "x", "12abc", "abc", "abc", "1.2.3", "12abc",
      "abc", nullptr}},
    {"fraction", true,
     {nullptr, nullptr, nullptr, "12.7", "12.7", "12.7", "12.7", "12.7", "12.7", "12.7", nullptr, nullptr, nullptr,
      nullptr, nullptr}},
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

// The typed kinds, in the order a row is typed: a combo box takes typed text
// only when it is editable.
const Kind kTypedKinds[] = {Combo, Entry};

// A cell: a row (value class), a column type and an element kind.
struct Cell {
  int row, type;
  Kind kind;
};

std::string CellName(const Cell& c) {
  return std::string(kClasses[c.row].name) + " / " + kTypes[c.type].word + " / " + kKindNames[c.kind];
}

// Typed cells that fail today, by backend ("*" for all), with the defect that
// breaks them.
struct Known {
  const char* backend;
  const char* row;
  const char* type;
  const char* kind;
  const char* why;
};
const Known kKnown[] = {
    {"", "", "", "", ""},  // none today
};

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

constexpr int kCellWidth = 150, kCellHeight = 24, kRowStep = 27, kLeft = 10, kTop = 10;
int CellX(Kind k) { return kLeft + int(k) * (kCellWidth + 10); }
int CellY(int type) { return kTop + type * kRowStep; }

// The document: a table with a column per element kind and type, a main form
// that opens the record form once per row (modally), and the record form.
// Each opening prints what the elements show.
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
      d << "      <db-Column Name=\"" << ColumnName(Kind(k), t) << "\" GUID=\"" << guid() << "\" type=\""
        << kTypes[t].word << "\"" << kTypes[t].attrs << "/>\n";
  d << "    </db-Table>\n  </db-Database>\n";
  d << "  <app-ScriptModule Name=\"main\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "var rows = " << kRowCount << ";\n"
    << "function onInit() {\n"
    << "  if (db.getRows(\"SELECT id FROM rt\").length <= 1) { cout.printLine(\"made\"); shutdown(0); }\n"
    << "}\n"
    << "function show(e) { var t = e.text; return t === undefined || t === null ? \"<none>\" : String(t); }\n"
    << "function runRows() {\n"
    << "  for (var n = 1; n <= rows; ++n) {\n"
    << "    frmRec.dataSource = \"SELECT * FROM rt WHERE id = \" + n;\n"
    << "    frmRec.caption = \"Row \" + n;\n"
    << "    try { frmRec.open(true); } catch (e) { cout.printLine(\"row \" + n + \" error \" + e.message); }\n"
    << "    cout.printLine(\"row \" + n + \" closed \" + frmRec.wasCancelled);\n"
    << "  }\n"
    << "  shutdown(0);\n"
    << "}\n"
    << "]]></app-ScriptModule>\n";
  d << "  <ui-Form Name=\"frmMain\" GUID=\"" << guid()
    << "\" caption=\"Main\" IsMain=\"1\" X=\"700\" Y=\"0\" Width=\"100\" Height=\"60\">\n"
    << "    <app-ScriptModule Name=\"mainCode\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "function onAfterOpen() { runRows(); }\n"
    << "]]></app-ScriptModule>\n  </ui-Form>\n";
  d << "  <ui-Form Name=\"frmRec\" GUID=\"" << guid()
    << "\" caption=\"Row\" X=\"0\" Y=\"0\" Width=\"" << CellX(KindCount) + 20 << "\" Height=\""
    << CellY(kTypeCount) + 80 << "\" escapeEnabled=\"1\" CommitOnClose=\"1\" BkColor=\"#ff0000\">\n"
    << "    <app-ScriptModule Name=\"recCode\" GUID=\"" << guid() << "\"><![CDATA[\n"
    << "function onAfterOpen() {\n"
    << "  var shown = [];\n";
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t)
      d << "  shown.push(\"" << ColumnName(Kind(k), t) << "=[\" + show(" << ColumnName(Kind(k), t) << ") + \"]\");\n";
  d << "  cout.printLine(frmRec.caption + \" shows \" + shown.join(\" \"));\n"
    << "  frmRec.caption = frmRec.caption + \" ready\";\n"
    << "}\n"
    << "]]></app-ScriptModule>\n";
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t) {
      const std::string name = ColumnName(Kind(k), t);
      const char* element = k == Entry ? "ui-EntryField" : k == Combo ? "ui-ComboBox" : "ui-StaticText";
      d << "    <" << element << " Name=\"" << name << "\" GUID=\"" << guid() << "\" DataSource=\"" << name
        << "\" X=\"" << CellX(Kind(k)) << "\" Y=\"" << CellY(t) << "\" Width=\"" << kCellWidth << "\" Height=\""
        << kCellHeight << "\"" << (k == Combo ? " Editable=\"1\"" : "") << "/>\n";
    }
  d << "    <ui-PushButton Name=\"ok\" GUID=\"" << guid()
    << "\" caption=\"OK\" IsDefault=\"true\" IsClose=\"true\" X=\"" << CellX(Static) << "\" Y=\""
    << CellY(kTypeCount) + 10 << "\" Width=\"80\" Height=\"30\"/>\n";
  d << "  </ui-Form>\n</app-Application>\n";
  return d.str();
}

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
    return RunCommand("sqlite3 '" + file + "' < '" + file + ".sql' 2>&1");
  }
  // A cell as text, NULL as <null>, each cell on a line of its own.
  std::string CellText(const std::string& column) const {
    if (name == "SQLite") return "COALESCE(CAST(" + column + " AS TEXT), '<null>')";
    if (name == "MariaDB") return "COALESCE(CAST(" + column + " AS CHAR), '<null>')";
    return "COALESCE(CAST(" + column + " AS TEXT), '<null>')";
  }
  // Every cell of the table, by column name and row id.
  std::map<std::string, std::string> ReadAll() const {
    std::map<std::string, std::string> cells;
    for (int k = 0; k < KindCount; ++k)
      for (int t = 0; t < kTypeCount; ++t) {
        const std::string column = ColumnName(Kind(k), t);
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

// Whether the tool's reading of a cell is the typed value stored as typed:
// text and integers byte for byte, decimals and dates as the database spells
// them (a numeric column's scale, PostgreSQL's time zone), reals as the same
// number of their type. SQLite has no unsigned 64-bit integers: a UInt64
// beyond the signed range is a REAL there.
bool StoredAsTyped(const std::string& db, const Type& type, const std::string& typed, const std::string& got) {
  if (typed.empty() && type.family != 't') return got == "<null>";
  switch (type.family) {
    case 'n': return Decimal(got) == Decimal(typed);
    case 'd': return got == typed || (db == "PostgreSQL" && got == typed + "+00");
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

class RoundTripTable : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!XServer::Have("Xvfb") || !XServer::Have("xdotool") || !XServer::Have("xwd"))
      GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    char pattern[] = "/tmp/mrv_roundtrip_XXXXXX";
    dir = mkdtemp(pattern);
    RunCommand("mkdir -m 700 '" + dir + "/run' '" + dir + "/config'");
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
    if (!dir.empty()) RunCommand("rm -rf '" + dir + "'");
  }
  // Runs the application (x11 on the server, or headless); its exit code,
  // its output in *out.
  int Run(const std::string& display, std::string* out) {
    std::string command = "cd '" + dir + "' && XDG_RUNTIME_DIR='" + dir + "/run' XDG_CONFIG_HOME='" + dir +
                          "/config' MORVANE_DISPLAY=" + display + " timeout -s KILL 280 " MORVANE_LOADER
                          " _file=rt.xml >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
    int status = std::system(command.c_str());
    *out = RunCommand("tr -d '\\r' < '" + dir + "/out'") + RunCommand("cat '" + dir + "/err'");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string dir;
  Db db;
};

TEST_P(RoundTripTable, TypedValuesAreStoredAsTypedOrRefusedAndUntouchedOnesComeBackAsRead) {
  std::string out;
  ASSERT_EQ(Run("headless", &out), 0) << out;
  ASSERT_EQ(out, "made\n");
  // One row per value class, every cell seeded.
  std::string columns;
  for (int k = 0; k < KindCount; ++k)
    for (int t = 0; t < kTypeCount; ++t) {
      columns += (columns.empty() ? "" : ", ") + ColumnName(Kind(k), t);
    }
  std::string seed;
  for (int r = 0; r < kRowCount; ++r) {
    std::string values;
    for (int k = 0; k < KindCount; ++k)
      for (int t = 0; t < kTypeCount; ++t)
        values += std::string(values.empty() ? "" : ", ") + SeedLiteral(kTypes[t].family, r == 0);
    seed += "INSERT INTO rt (" + columns + ") VALUES (" + values + ");\n";
  }
  const std::string seeded = db.Tool(seed);
  const std::map<std::string, std::string> before = db.ReadAll();
  ASSERT_EQ(before.size(), size_t(KindCount * kTypeCount * kRowCount)) << seeded;

  std::vector<std::string> messages(kRowCount);
  XServer server;
  ASSERT_TRUE(server.Start(1024, 768));
  ASSERT_TRUE(XServer::PutOnKeyboard(U"\u00fc\u00e9\u00c9\u4e2d\u6587"));
  int code = -1;
  std::thread app([&] { code = Run("x11", &out); });
  for (int r = 0; r < kRowCount; ++r) {
    const std::string caption = "Row " + std::to_string(r + 1) + " ready";
    std::string form;
    ASSERT_TRUE(WaitFor([&] { return !(form = VisibleWindow("^" + caption + "$")).empty(); }, 60)) << caption;
    int cx = 0, cy = 0;
    ASSERT_TRUE(server.FindColor(0xFF0000, &cx, &cy));
    for (Kind k : kTypedKinds)
      for (int t = 0; t < kTypeCount; ++t) {
        const char* typed = kClasses[r].typed[t];
        if (!typed) continue;
        const int x = cx + CellX(k) + 20, y = cy + CellY(t) + kCellHeight / 2;
        // Into the field, everything it shows selected and cleared, then the value.
        std::vector<std::string> steps{"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05",
                                       "click", "1", "sleep", "0.05", "key", "End", "shift+Home", "BackSpace"};
        if (*typed) steps.insert(steps.end(), {"type", "--delay", "10", "--", typed});
        XServer::Run(steps);
      }
    XServer::Run({"xdotool", "key", "Return"});
    // A refused value shows a message: the user reads it, closes it and
    // cancels the form.
    const std::string next = r + 1 < kRowCount ? "^Row " + std::to_string(r + 2) + " ready$" : "";
    WaitFor(
        [&] {
          if (!next.empty() && !VisibleWindow(next).empty()) return true;
          if (next.empty() && VisibleWindow("^" + caption + "$").empty() && VisibleWindow("^Main$").empty())
            return true;
          std::istringstream ids(Output("xdotool search --onlyvisible --name . 2>/dev/null"));
          std::string id;
          while (std::getline(ids, id)) {
            std::string name = Output("xdotool getwindowname " + id + " 2>/dev/null");
            if (name.empty() || name.rfind("Row ", 0) == 0 || name == "Main") continue;
            messages[size_t(r)] += "[window " + name + "]";
            XServer::Run({"xdotool", "key", "Return"});
            if (!VisibleWindow("^" + caption + "$").empty()) XServer::Run({"xdotool", "key", "Escape"});
            return false;
          }
          return false;
        },
        60);
  }
  app.join();
  EXPECT_EQ(code, 0) << out;
  // A commit that failed is told to the script, which prints it.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    int n = 0;
    if (sscanf(line.c_str(), "row %d", &n) == 1 && n >= 1 && n <= kRowCount && line.find(" error ") != std::string::npos)
      messages[size_t(n - 1)] += line.substr(line.find(" error ") + 7);
  }
  const std::map<std::string, std::string> after = db.ReadAll();

  // Each cell against what it must hold: a typed value of a refused class
  // leaves the cell as it was and a message was shown; any other typed value
  // is stored as typed without a message; a cell left alone reads as seeded.
  std::string failures, unexpectedPasses;
  for (int r = 0; r < kRowCount; ++r)
    for (int t = 0; t < kTypeCount; ++t)
      for (int k = 0; k < KindCount; ++k) {
        const Cell cell{r, t, Kind(k)};
        const std::string key = ColumnName(Kind(k), t) + "#" + std::to_string(r + 1);
        const char* typed = k == Static ? nullptr : kClasses[r].typed[t];
        const bool refused = typed && kClasses[r].refused;
        const std::string want = !typed || refused ? before.at(key) : typed;
        auto got = after.find(key);
        const std::string& message = messages[size_t(r)];
        const bool stored = got != after.end() && (!typed || refused ? got->second == want
                                                                     : StoredAsTyped(db.name, kTypes[t], typed, got->second));
        const bool ok = stored && (!typed || refused == !message.empty());
        if (const char* known = typed ? KnownFailure(db.name, cell) : nullptr) {
          if (ok) unexpectedPasses += "  " + CellName(cell) + " (" + known + ")\n";
          continue;
        }
        if (!ok)
          failures += "  " + CellName(cell) + ": typed [" + (typed ? typed : "<untouched>") + "] want [" + want +
                      "] got [" + (got == after.end() ? "<no row>" : got->second) + "]" +
                      (message.empty() ? "" : " message " + message.substr(0, message.find('\n'))) + "\n";
      }
  EXPECT_EQ(failures, "") << "cells that do not hold on " << db.name;
  EXPECT_EQ(unexpectedPasses, "") << "cells listed as failing that hold now";
}

INSTANTIATE_TEST_SUITE_P(Databases, RoundTripTable, ::testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
