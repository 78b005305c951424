// morvane-studio shop.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// the database's page, a column renamed in its dialog and taken back with
// Ctrl+Z, Database > Connect creating the declared schema (read back with
// sqlite3), rows typed into Edit table data and saved, a count run with F5,
// a failed connect showing its report, and a new database made by the
// wizard.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Await.h"
#include "Child.h"
#include "StudioHome.h"
#include "XServer.h"

namespace {

using uitest::XServer;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Sqlite(const std::string& db, const std::string& sql) {
  return testshell::ShellOutput("sqlite3 '" + db + "' \"" + sql + "\" 2>&1");
}

class StudioDb : public testing::Test {
protected:
  void SetUp() override {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    dir = home.root;
    rects = dir + "/rects.txt";
    document = dir + "/shop.mvx";
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/database/data/shop.xml", document);
    std::ofstream(dir + "/notes.txt") << "not a database\n";
    for (auto [name, value] : {std::pair<const char*, std::string>{"MORVANE_DISPLAY", "x11"},
                               {"MORVANE_ELEMENT_RECTS", rects}})
      env.emplace_back(new uitest::ScopedEnv(name, value));
  }
  void TearDown() override {
    if (studio.pid > 0) {
      kill(studio.pid, SIGTERM);
      debugtest::Finish(studio, 60);
    }
    env.clear();
  }

  // The box of a line of the rectangle file: "form name x y w h", the name
  // being everything between the form (empty for a popup, asked for as
  // "popup") and the numbers; the first match.
  Box Find(const std::string& name, const std::string& form = "") {
    std::istringstream lines(FileText(rects));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream words(line);
      for (std::string w; words >> w;) f.push_back(w);
      if (!line.empty() && line[0] == ' ') f.insert(f.begin(), std::string("popup"));
      if (f.size() < 6 || (!form.empty() && f[0] != form)) continue;
      std::string n = f[1];
      for (size_t i = 2; i + 4 < f.size(); ++i) n += " " + f[i];
      if (n == name) {
        size_t k = f.size();
        return Box{std::stoi(f[k - 4]), std::stoi(f[k - 3]), std::stoi(f[k - 2]), std::stoi(f[k - 1])};
      }
    }
    return Box{};
  }
  // Waits (generously) until the line is there and holds still.
  Box Await(const std::string& name, const std::string& form = "") {
    Box last;
    bool still = uitest::Await([&] {
      Box now = Find(name, form);
      bool same = !now.Empty() && now == last;
      last = now;
      return same;
    });
    return still ? last : Box{};
  }
  static bool AwaitWindow(const std::string& pattern, bool shown = true) {
    return uitest::Await([&] {
      return XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty() != shown;
    });
  }
  static bool AwaitFile(const std::function<bool()>& done) { return uitest::Await(done); }
  static void Xdo(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    XServer::Run(command);
  }
  static void At(int px, int py, int clicks = 1) {
    Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "--repeat", std::to_string(clicks), "--delay",
         "80", "1"});
  }
  void Click(const std::string& name, const std::string& form = "", int clicks = 1) {
    Box b = Await(name, form);
    ASSERT_FALSE(b.Empty()) << name;
    At(b.x + std::min(20, b.w / 2), b.y + b.h / 2, clicks);
  }
  // Starts the studio on the document: true once its window shows, titled
  // with the application's name, and the project tree lists the item.
  // A loaded machine may take long to start it: up to a minute.
  bool StartStudio(const std::string& title, const std::string& treeItem) {
    // (What an earlier studio reported describes windows that are gone.)
    std::filesystem::remove(rects);
    studio = debugtest::Spawn({MORVANE_STUDIO, document});
    bool shown = false;
    for (int i = 0; i < 3 && !shown && studio.pid > 0; ++i)
      shown = AwaitWindow("^Morvane Studio - " + title + " - " + document + "$");
    if (!shown) debugtest::Collect(studio);
    return shown && !Await("tvDoc[" + treeItem + "]", "frmMain").Empty();
  }
  // Whether the screen shows the colour (0xRRGGBB) in the 20 pixels left of
  // the box's row (the icon cell of a page grid row), waiting for it.
  bool IconLeftOf(const Box& row, uint32_t rgb) { return ColourIn(Box{row.x - 20, row.y, 20, row.h}, rgb); }
  // Whether the screen shows the colour (0xRRGGBB) inside the box, waiting
  // for it up to the seconds given (0: the screen as it is now).
  bool ColourIn(const Box& area, uint32_t rgb, int seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (bool first = true; first || std::chrono::steady_clock::now() < until;
         first = false, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      std::vector<uint32_t> pixels;
      int32_t width = 0, height = 0;
      if (!x.Screenshot(&pixels, &width, &height)) return false;
      for (int py = std::max(0, area.y); py < area.y + area.h && py < height; ++py)
        for (int px = std::max(0, area.x); px < area.x + area.w && px < width; ++px)
          if ((pixels[size_t(py) * size_t(width) + size_t(px)] & 0xFFFFFF) == rgb) return true;
    }
    return false;
  }
  // Database > item, from the menu bar.
  void DatabaseMenu(const std::string& item) {
    Click("DatabaseMenu", "frmMain");
    Click("\"" + item + "\"", "popup");
  }

  XServer x;
  studiotest::Home home{"studiodb"};
  std::string dir, rects, document;
  std::vector<std::unique_ptr<uitest::ScopedEnv>> env;
  debugtest::Child studio;
};

TEST_F(StudioDb, DesignConnectEditAndQueryAsAUser) {
  // What a user types below, on the keyboard before the studio starts.
  ASSERT_TRUE(XServer::PutOnKeyboard(U"\u00fc\u4e2d\u6587"));
  studio = debugtest::Spawn({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Shop - " + document + "$")) << studio.output;
  if (Await("tvDoc[dbShop]").Empty()) GTEST_SKIP() << "the studio shows no project tree in this layout";

  // The database's page: the link, a group per table, the grids' rows.
  Click("tvDoc[dbShop]", "frmMain");
  for (const char* name : {"txtDBAddTable", "\"Orders\"", "\"order by\"", "\"Empty\"", "[OrdersID]", "[Customer]",
                           "[a\"b]"})
    EXPECT_FALSE(Await(name, "frmMain").Empty()) << name;

  // Show Column Types adds the types to the grids: the groups grow.
  int narrow = Await("\"Orders\"", "frmMain").w;
  DatabaseMenu("Show Column Types");
  EXPECT_TRUE(uitest::Await([&] { return Find("\"Orders\"", "frmMain").w > narrow; }));
  DatabaseMenu("Show Column Types");
  EXPECT_TRUE(uitest::Await([&] { return Find("\"Orders\"", "frmMain").w == narrow; }));

  // A column renamed in its dialog (opened from its row), then taken back.
  Click("[OrdersID]", "frmMain", 2);
  ASSERT_TRUE(AwaitWindow("^Database Column Properties$"));
  Click("efName", "frmColumnEdit");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "30", "OrderNo"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Database Column Properties$", false));
  EXPECT_FALSE(Await("[OrderNo]", "frmMain").Empty());
  EXPECT_TRUE(AwaitWindow("^Morvane Studio - Shop\\* - "));
  Xdo({"key", "ctrl+z"});
  EXPECT_FALSE(Await("[OrdersID]", "frmMain").Empty());

  // Database > Connect makes the file with the declared schema.
  Click("tvDoc[dbShop]", "frmMain");
  DatabaseMenu("Connect");
  std::string db = dir + "/shop.kvd";
  ASSERT_TRUE(AwaitFile([&] { return Sqlite(db, ".schema").find("ixCustomer") != std::string::npos; }));
  std::string schema = Sqlite(db, ".schema");
  EXPECT_NE(schema.find("CREATE TABLE [Orders] ([OrdersID] integer primary key, [Customer] Text);"), std::string::npos)
      << schema;
  EXPECT_NE(schema.find("CREATE INDEX [ixCustomer] ON [Orders] ([Customer]);"), std::string::npos) << schema;

  // Two rows typed into Edit table data of Orders and saved.
  Click("\"Orders\"", "frmMain");
  DatabaseMenu("Edit table data");
  ASSERT_TRUE(AwaitWindow("^Edit Table$"));
  Box grid = Await("grdResults", "frmEditDBTable");
  ASSERT_FALSE(grid.Empty());
  At(grid.x + 106, grid.y + 24);
  Xdo({"type", "--delay", "30", "Anna Berg"});
  Xdo({"key", "Return"});
  At(grid.x + 106, grid.y + 39);
  Xdo({"type", "--delay", "30", "M\xc3\xbcller \xe4\xb8\xad\xe6\x96\x87"});
  Xdo({"key", "Return"});
  Click("btnSave", "frmEditDBTable");
  ASSERT_TRUE(AwaitFile([&] { return Sqlite(db, "SELECT count(*) FROM Orders;") == "2\n"; }))
      << Sqlite(db, "SELECT * FROM Orders;");
  EXPECT_EQ(Sqlite(db, "SELECT OrdersID, Customer FROM Orders ORDER BY OrdersID;"),
            "1|Anna Berg\n2|M\xc3\xbcller \xe4\xb8\xad\xe6\x96\x87\n");

  // Any SQL, run with F5. A row typed first is asked about; the question
  // belongs to the editor, which has the keyboard again after it: the next
  // F5 runs the query again, not the application behind the editor.
  At(grid.x + 106, grid.y + 54);
  Xdo({"type", "--delay", "30", "Carl Dahl"});
  Xdo({"key", "Return"});
  Click("efSQL", "frmEditDBTable");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "30", "SELECT count(*) AS n FROM Orders"});
  Xdo({"key", "F5"});
  ASSERT_TRUE(AwaitWindow("^Morvane Question$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane Question$", false));
  EXPECT_TRUE(AwaitFile([&] { return Sqlite(db, "SELECT count(*) FROM Orders;") == "3\n"; }));
  EXPECT_FALSE(Await("grdResults[3]", "frmEditDBTable").Empty());
  auto active = [] { return XServer::Output("xdotool getwindowfocus getwindowname 2>/dev/null"); };
  EXPECT_TRUE(uitest::Await([&] { return active() == "Edit Table\n"; })) << active();
  Xdo({"key", "F5"});
  EXPECT_FALSE(Await("grdResults[3]", "frmEditDBTable").Empty());
  EXPECT_EQ(active(), "Edit Table\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/debug_WIN32_shop.exe"));
  Click("btnClose", "frmEditDBTable");
  ASSERT_TRUE(AwaitWindow("^Edit Table$", false));

  // The unnamed database on a text file cannot connect: its report shows and
  // the file stays as it was.
  Click("tvDoc[db-Database]", "frmMain");
  DatabaseMenu("Connect");
  ASSERT_TRUE(AwaitWindow("^Connect Results$"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Connect Results$", false));
  EXPECT_EQ(FileText(dir + "/notes.txt"), "not a database\n");

  // A new database from the toolbox runs the wizard: a new database of the
  // embedded kind, the suggested path and name, Finish.
  Click("tvDoc[Shop]", "frmMain");
  Click("btnInsDbDatabase", "frmMain", 1);
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$"));
  for (const char* page : {"rbStartNew", "rbTypePty", "efPtyPath", "efName"}) {
    ASSERT_FALSE(Await(page, "frmDBWiz").Empty()) << page;
    Xdo({"key", "Return"});  // Next
  }
  // Attempt Creation Now makes the file (saving the changed application
  // first) and says so.
  Click("pbAttemptCreate", "frmDBWiz");
  ASSERT_TRUE(AwaitWindow("^Morvane$"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/db.kvd"));
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Morvane$", false));
  Click("pbFinish", "frmDBWiz");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$", false));
  EXPECT_FALSE(Await("tvDoc[dbDb]", "frmMain").Empty());

  // An existing SQLite file linked through the wizard: its schema page
  // lists the file's tables; an unticked column is not imported.
  std::string legacy = dir + "/legacy.kvd";
  Sqlite(legacy, "CREATE TABLE legacy (id INTEGER PRIMARY KEY, label Text, note Text);");
  Click("tvDoc[Shop*]", "frmMain");
  Click("btnInsDbDatabase", "frmMain", 1);
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$"));
  Click("rbStartExisting", "frmDBWiz");
  Xdo({"key", "Return"});
  ASSERT_FALSE(Await("rbTypePty", "frmDBWiz").Empty());
  Xdo({"key", "Return"});
  Click("efPtyPath", "frmDBWiz");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "20", legacy});
  Xdo({"key", "Return"});
  ASSERT_FALSE(Await("\"Table: legacy\"", "frmDBWiz").Empty());
  Click("\"Column: note - StringA\"", "frmDBWiz");
  for (const char* page : {"chkSyncAdd", "efName", "chkMakeDefault"}) {
    Xdo({"key", "Return"});
    ASSERT_FALSE(Await(page, "frmDBWiz").Empty()) << page;
  }
  Click("pbFinish", "frmDBWiz");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$", false));
  EXPECT_FALSE(Await("tvDoc[dbLegacy]", "frmMain").Empty());

  // Saved without the renamed column, with the new database.
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Shop - " + document + "$"));
  std::string saved = FileText(document);
  EXPECT_NE(saved.find("Name=\"OrdersID\""), std::string::npos);
  EXPECT_NE(saved.find("Name=\"dbDb\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("path=\"{appDir}db.kvd\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("connectOptions=\"connectreport|ignoresystables|ignoreconflicts|createdatabase|createtable|"
                       "createcolumn|createindex|deletetable|deletecolumn|deleteindex|modifycolumn\""),
            std::string::npos)
      << saved;
  size_t linked = saved.find("Name=\"dbLegacy\"");
  ASSERT_NE(linked, std::string::npos) << saved;
  std::string imported = saved.substr(linked);
  EXPECT_NE(imported.find("<db-Column Name=\"label\""), std::string::npos) << imported;
  EXPECT_EQ(imported.find("Name=\"note\""), std::string::npos) << imported;
}

// Every GUID value the original text does not hold made "*" when it is 32
// hexadecimal digits; any other value stays and shows in a comparison.
std::string MaskNewGuids(const std::string& text, const std::string& original) {
  std::string out = text;
  for (size_t at = out.find("GUID=\""); at != std::string::npos; at = out.find("GUID=\"", at + 1)) {
    size_t end = out.find('"', at + 6);
    if (end == std::string::npos) break;
    std::string value = out.substr(at + 6, end - at - 6);
    bool hex = value.size() == 32 && value.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    if (hex && original.find("\"" + value + "\"") == std::string::npos) out.replace(at + 6, end - at - 6, "*");
  }
  return out;
}

// A saved application without a database: Insert > Database runs the wizard,
// the page adds a table with its key, two columns and an index as a user
// does it, the column types are shown, Ctrl+Z takes the last column back
// from page and tree, and Ctrl+S writes the expected document. Connect then
// makes the declared schema, and the saved application run by morvane in a
// fresh folder makes the same.
TEST_F(StudioDb, ATableDesignedOnThePageIsSavedAsExpected) {
  std::string original = FileText(MORVANE_TEST_DATA "/studio/database/data/shop_nodb.xml");
  std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/database/data/shop_nodb.xml", document,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(StartStudio("Shop", "Shop")) << studio.output;

  // Insert > Database: a new database of the embedded kind at the suggested
  // path, named as suggested, the application's default.
  Click("tvDoc[Shop]", "frmMain");
  Click("InsertMenu", "frmMain");
  Click("\"Database\"", "popup");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$"));
  for (const char* page : {"rbStartNew", "rbTypePty", "efPtyPath", "efName", "chkMakeDefault"}) {
    ASSERT_FALSE(Await(page, "frmDBWiz").Empty()) << page;
    if (std::string(page) != "chkMakeDefault") Xdo({"key", "Return"});  // Next
  }
  Click("pbFinish", "frmDBWiz");
  ASSERT_TRUE(AwaitWindow("^Morvane Database Wizard$", false));

  // The page's link adds a table; its dialog's "Create primary key" gives
  // the key column.
  Click("tvDoc[dbDb]", "frmMain");
  Click("txtDBAddTable", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$"));
  Click("efTableName", "frmTableEdit");
  Xdo({"type", "--delay", "30", "Orders"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$", false));
  EXPECT_FALSE(Await("[OrdersID]", "frmMain").Empty());

  // Add a column: Customer, StringA of 40 characters (the type offered first).
  auto addColumn = [&](const std::string& name, const std::string& size, int typeSteps) {
    Click("pbDBAddColumn", "frmMain");
    ASSERT_TRUE(AwaitWindow("^Database Column Properties$"));
    Click("efName", "frmColumnEdit");
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", name});
    if (typeSteps > 0) {
      Click("efCaption", "frmColumnEdit");
      Xdo({"key", "Tab"});
      for (int i = 0; i < typeSteps; ++i) Xdo({"key", "Down"});
    }
    if (!size.empty()) {
      Click("efSize", "frmColumnEdit");
      Xdo({"key", "ctrl+a"});
      Xdo({"type", "--delay", "30", size});
    }
    Xdo({"key", "Return"});
    ASSERT_TRUE(AwaitWindow("^Database Column Properties$", false));
  };
  // The page shows every column after every change, the key column first.
  auto keyShown = [&] {
    Box key = Await("[OrdersID]", "frmMain");
    return !key.Empty() && key.y < Find("[Customer]", "frmMain").y;
  };
  addColumn("Customer", "40", 0);
  EXPECT_FALSE(Await("[Customer]", "frmMain").Empty());
  EXPECT_TRUE(keyShown()) << FileText(rects);
  EXPECT_FALSE(Await("tvDoc[Customer - StringA (40)]", "frmMain").Empty());

  // Add an index on Customer: its name and the column's "Use" tick.
  Click("pbDBAddIndex", "frmMain");
  ASSERT_TRUE(AwaitWindow("^Database Index Properties$"));
  Click("efName", "frmIndexOptions");
  Xdo({"type", "--delay", "30", "ixCustomer"});
  Box grid = Await("grdCol", "frmIndexOptions");
  Box row = Await("grdCol[Customer]", "frmIndexOptions");
  ASSERT_FALSE(grid.Empty() || row.Empty());
  // The row's box is its last cell ("Asc"); "Use" is the first column, as
  // wide, and a press inside the tick box toggles it.
  At(grid.x + 1 + row.w / 2, row.y + row.h / 2);
  Click("pbOK", "frmIndexOptions");
  ASSERT_TRUE(AwaitWindow("^Database Index Properties$", false));
  EXPECT_FALSE(Await("tvDoc[ixCustomer]", "frmMain").Empty());
  // The key column shows the gold key, the indexed column the index bars.
  EXPECT_TRUE(IconLeftOf(Await("[OrdersID]", "frmMain"), 0xD7A519));
  EXPECT_TRUE(IconLeftOf(Await("[Customer]", "frmMain"), 0xC8781E));

  // Then Placed, a DateTime (thirteen steps down the type list).
  addColumn("Placed", "", 13);
  EXPECT_FALSE(Await("[Placed]", "frmMain").Empty());
  EXPECT_FALSE(Await("tvDoc[Placed - DateTime]", "frmMain").Empty());
  EXPECT_TRUE(keyShown()) << FileText(rects);

  // Show Column Types widens the table's group.
  int narrow = Await("\"Orders\"", "frmMain").w;
  DatabaseMenu("Show Column Types");
  EXPECT_TRUE(uitest::Await([&] { return Find("\"Orders\"", "frmMain").w > narrow; }));

  // Ctrl+Z takes Placed back from the page and the tree.
  Xdo({"key", "ctrl+z"});
  EXPECT_TRUE(uitest::Await(
      [&] { return Find("[Placed]", "frmMain").Empty() && Find("tvDoc[Placed - DateTime]", "frmMain").Empty(); }));
  EXPECT_FALSE(Await("[Customer]", "frmMain").Empty());

  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Shop - " + document + "$"));
  std::string expected = FileText(MORVANE_TEST_DATA "/studio/database/data/shop_designed.xml");
  EXPECT_EQ(MaskNewGuids(FileText(document), original), MaskNewGuids(expected, original));

  // Connect makes the declared schema; the tree's picture of the database
  // gets the green mark of a connected one.
  Click("tvDoc[dbDb]", "frmMain");
  EXPECT_FALSE(ColourIn(Await("tvDoc[dbDb]", "frmMain"), 0x28C83C, 0));
  DatabaseMenu("Connect");
  std::string db = dir + "/db.kvd";
  ASSERT_TRUE(AwaitFile([&] { return Sqlite(db, ".schema").find("ixCustomer") != std::string::npos; }));
  EXPECT_TRUE(ColourIn(Await("tvDoc[dbDb]", "frmMain"), 0x28C83C));
  std::string schema = Sqlite(db, ".schema");
  EXPECT_EQ(schema,
            "CREATE TABLE [Orders] ([OrdersID] integer primary key, [Customer] Text);\n"
            "CREATE INDEX [ixCustomer] ON [Orders] ([Customer]);\n");

  // The saved application, run by morvane in a fresh folder, opens its
  // default database and makes the same schema.
  std::string fresh = dir + "/fresh";
  std::filesystem::create_directories(fresh);
  std::filesystem::copy_file(document, fresh + "/shop.mvx");
  uitest::ScopedEnv headless("MORVANE_DISPLAY", "headless");
  debugtest::Child run = debugtest::Spawn({MORVANE_LOADER, "_file=" + fresh + "/shop.mvx"});
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(debugtest::Finish(run, 60), 0) << run.output;
  EXPECT_NE(run.output.find("dbDb open"), std::string::npos) << run.output;
  EXPECT_EQ(Sqlite(fresh + "/db.kvd", ".schema"), schema);
}

// The table editor's failures as a user meets them: bad SQL asks whether to
// try again (No closes the editor when it is the first query, keeps the rows
// shown later); a row the database refuses (a CHECK constraint added with the
// sqlite3 tool) shows the error on Save and again on Close, which then keeps
// the editor open; No on Close drops the row.
TEST_F(StudioDb, TheTableEditorReportsBadSqlAndRefusedRows) {
  ASSERT_TRUE(StartStudio("Shop", "dbShop")) << studio.output;
  Click("tvDoc[dbShop]", "frmMain");
  DatabaseMenu("Connect");
  std::string db = dir + "/shop.kvd";
  ASSERT_TRUE(AwaitFile([&] { return Sqlite(db, ".schema").find("ixCustomer") != std::string::npos; }));
  Sqlite(db,
         "CREATE TABLE o2 ([OrdersID] integer primary key, [Customer] Text CHECK (length([Customer]) <= 8)); "
         "INSERT INTO o2 (Customer) VALUES ('Anna'); DROP TABLE Orders; ALTER TABLE o2 RENAME TO Orders; "
         "CREATE INDEX [ixCustomer] ON [Orders] ([Customer]);");
  ASSERT_EQ(Sqlite(db, "SELECT Customer FROM Orders;"), "Anna\n");
  auto answer = [&](const char* title, bool yes) {
    ASSERT_TRUE(AwaitWindow(title)) << title;
    if (!yes) Xdo({"key", "Tab"});  // from Yes to No
    Xdo({"key", "Return"});
    ASSERT_TRUE(AwaitWindow(title, false)) << title;
  };

  // Edit query opens on no SQL: an empty result, no question; Close ends it.
  Click("\"Orders\"", "frmMain");
  DatabaseMenu("Edit query");
  ASSERT_TRUE(AwaitWindow("^Edit Table$"));
  ASSERT_FALSE(Await("btnClose", "frmEditDBTable").Empty());
  EXPECT_TRUE(Await("grdResults[1]", "frmEditDBTable").Empty());
  Click("btnClose", "frmEditDBTable");
  ASSERT_TRUE(AwaitWindow("^Edit Table$", false));

  // The table without columns has no table in the file: its first query
  // fails, and No closes the editor.
  Box empty = Await("\"Empty\"", "frmMain");
  ASSERT_FALSE(empty.Empty());
  At(empty.x + 20, empty.y + 6);  // its caption, above the buttons
  DatabaseMenu("Edit table data");
  answer("Question$", false);
  EXPECT_TRUE(AwaitWindow("^Edit Table$", false));

  // Edit table data shows the row; bad SQL then keeps it.
  Click("\"Orders\"", "frmMain");
  DatabaseMenu("Edit table data");
  ASSERT_TRUE(AwaitWindow("^Edit Table$"));
  ASSERT_FALSE(Await("grdResults[1]", "frmEditDBTable").Empty());
  Click("efSQL", "frmEditDBTable");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "30", "SELEC nothing"});
  Xdo({"key", "F5"});
  answer("Question$", false);
  EXPECT_TRUE(AwaitWindow("^Edit Table$"));
  EXPECT_FALSE(Await("grdResults[1]", "frmEditDBTable").Empty());

  // A customer too long for the constraint: Save shows the error.
  Box grid = Await("grdResults", "frmEditDBTable");
  ASSERT_FALSE(grid.Empty());
  At(grid.x + 106, grid.y + 39);
  Xdo({"type", "--delay", "30", "Bartholomew"});
  Xdo({"key", "Return"});
  Click("btnSave", "frmEditDBTable");
  answer("Error$", true);
  // Close asks to save; Yes fails again and keeps the editor open.
  Click("btnClose", "frmEditDBTable");
  answer("Warning$", true);
  answer("Error$", true);
  EXPECT_TRUE(AwaitWindow("^Edit Table$"));
  EXPECT_FALSE(Await("btnClose", "frmEditDBTable").Empty());
  // No drops the row.
  Click("btnClose", "frmEditDBTable");
  answer("Warning$", false);
  EXPECT_TRUE(AwaitWindow("^Edit Table$", false));
  EXPECT_EQ(Sqlite(db, "SELECT Customer FROM Orders;"), "Anna\n");
}

// Every button of the table editor's questions, clicked with the pointer as
// a user clicks it, does what it says, read back from the file with the
// sqlite3 tool: before a query runs again, Yes saves the edited row and No
// drops the edit; at Close, Cancel keeps the editor and the edit, No closes without
// saving and Yes saves and closes.
TEST_F(StudioDb, TheTableEditorsQuestionsDoWhatTheirClickedButtonsSay) {
  ASSERT_TRUE(StartStudio("Shop", "dbShop")) << studio.output;
  Click("tvDoc[dbShop]", "frmMain");
  DatabaseMenu("Connect");
  std::string db = dir + "/shop.kvd";
  ASSERT_TRUE(AwaitFile([&] { return Sqlite(db, ".schema").find("ixCustomer") != std::string::npos; }));
  Sqlite(db, "INSERT INTO Orders (Customer) VALUES ('Anna');");
  // Clicks the button (from 0, of so many) of the box whose title ends so.
  auto clickButton = [&](const char* title, int button, int buttons) {
    std::string id;
    ASSERT_TRUE(uitest::Await([&] {
      id = XServer::Output("xdotool search --onlyvisible --name '" + std::string(title) + "' 2>/dev/null | head -1");
      return !id.empty();
    })) << title;
    id = id.substr(0, id.find('\n'));
    std::istringstream geometry(XServer::Output("xdotool getwindowgeometry --shell " + id));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(geometry, line);) {
      auto value = [&](const char* key) { return line.rfind(key, 0) == 0 ? std::stoi(line.substr(std::strlen(key))) : -1; };
      if (int v = value("X="); v >= 0) x = v;
      if (int v = value("Y="); v >= 0) y = v;
      if (int v = value("WIDTH="); v >= 0) w = v;
      if (int v = value("HEIGHT="); v >= 0) h = v;
    }
    // The box's buttons: 80 x 26 pixels, 8 apart, centred in a row 12
    // pixels above its bottom edge.
    int row = buttons * 80 + (buttons - 1) * 8;
    At(x + (w - row) / 2 + button * 88 + 40, y + h - 12 - 13 - 2);
    ASSERT_TRUE(AwaitWindow(title, false)) << title;
  };
  auto openEditor = [&] {
    Click("\"Orders\"", "frmMain");
    DatabaseMenu("Edit table data");
    ASSERT_TRUE(AwaitWindow("^Edit Table$"));
    ASSERT_FALSE(Await("grdResults[1]", "frmEditDBTable").Empty());
  };
  const struct {
    const char* step;
    const char* typed;  // the customer typed in, or none
    const char* trigger;
    const char* box;
    int button, buttons;
    const char* stored;
    bool stillOpen;
  } steps[] = {{"a query, Yes: a new row", "Bea", "btnExecute", "Question$", 0, 2, "Anna\nBea\n", true},
               {"a query, No", "Cleo", "btnExecute", "Question$", 1, 2, "Anna\nBea\n", true},
               {"Close, Cancel", "Dora", "btnClose", "Warning$", 2, 3, "Anna\nBea\n", true},
               {"Close, No", nullptr, "btnClose", "Warning$", 1, 3, "Anna\nBea\n", false},
               {"Close, Yes", "Eve", "btnClose", "Warning$", 0, 3, "Anna\nEve\n", false}};
  // The second row: a new one at first, then the row saved there.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    if (XServer::Output("xdotool search --onlyvisible --name '^Edit Table$' 2>/dev/null").empty())
      openEditor();
    if (step.typed) {
      Box grid = Await("grdResults", "frmEditDBTable");
      ASSERT_FALSE(grid.Empty());
      At(grid.x + 106, grid.y + 39);
      Xdo({"type", "--delay", "30", step.typed});
      Xdo({"key", "Return"});
    }
    Click(step.trigger, "frmEditDBTable");
    clickButton(step.box, step.button, step.buttons);
    EXPECT_TRUE(AwaitWindow("^Edit Table$", step.stillOpen));
    EXPECT_EQ(Sqlite(db, "SELECT Customer FROM Orders ORDER BY OrdersID;"), step.stored);
  }
}

// Each options dialog is one step for Ctrl+Z: the table's (its name and
// caption), a column's (eight attributes), the database's (five) and an
// index's (the index taken out and the edited one put in its place).
TEST_F(StudioDb, EachOptionsDialogIsOneUndoStep) {
  ASSERT_TRUE(StartStudio("Shop", "dbShop")) << studio.output;
  Click("tvDoc[dbShop]", "frmMain");
  auto options = [&](const char* title) {
    Click("ViewMenu", "frmMain");
    Click("\"Properties\"", "popup");
    ASSERT_TRUE(AwaitWindow(title)) << title;
  };
  auto typeInto = [&](const char* form, const char* field, const char* text) {
    Click(field, form);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", text});
  };
  auto undone = [&](const std::string& before, const std::string& after) {
    EXPECT_FALSE(Await(after, "frmMain").Empty()) << after;
    Xdo({"key", "ctrl+z"});
    EXPECT_TRUE(uitest::Await([&] { return Find(after, "frmMain").Empty(); })) << after;
    EXPECT_FALSE(Await(before, "frmMain").Empty()) << before;
  };

  // The table, selected by its group's caption.
  Box orders = Await("\"Orders\"", "frmMain");
  ASSERT_FALSE(orders.Empty());
  At(orders.x + 20, orders.y + 6);
  options("^Database Table Properties$");
  typeInto("frmTableEdit", "efTableName", "Sales");
  typeInto("frmTableEdit", "efTableCaption", "Sales list");
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$", false));
  // (The tree's labels; the path under the page follows them too, see below.)
  undone("tvDoc[Orders]", "tvDoc[Sales]");

  // A column, from a double click on its row.
  Click("[Customer]", "frmMain", 2);
  ASSERT_TRUE(AwaitWindow("^Database Column Properties$"));
  typeInto("frmColumnEdit", "efName", "Buyer");
  typeInto("frmColumnEdit", "efCaption", "Buyer name");
  typeInto("frmColumnEdit", "efSize", "60");
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Database Column Properties$", false));
  undone("[Customer]", "[Buyer]");

  // The database.
  Click("tvDoc[dbShop]", "frmMain");
  options("^Database Properties$");
  typeInto("frmDBOptions", "efName", "dbStore");
  typeInto("frmDBOptions", "efPath", "{appDir}store.kvd");
  Click("chkDeleteTable", "frmDBOptions");
  Click("pbOK", "frmDBOptions");
  ASSERT_TRUE(AwaitWindow("^Database Properties$", false));
  undone("tvDoc[dbShop]", "tvDoc[dbStore]");

  // The index, renamed and given a second column.
  Click("[Customer]", "frmMain");  // shows the table's items in the tree
  Click("tvDoc[ixCustomer]", "frmMain");
  options("^Database Index Properties$");
  typeInto("frmIndexOptions", "efName", "ixBuyer");
  Box grid = Await("grdCol", "frmIndexOptions");
  Box row = Await("grdCol[OrdersID]", "frmIndexOptions");
  ASSERT_FALSE(grid.Empty() || row.Empty());
  At(grid.x + 1 + row.w / 2, row.y + row.h / 2);  // its "Use" tick
  Click("pbOK", "frmIndexOptions");
  ASSERT_TRUE(AwaitWindow("^Database Index Properties$", false));
  undone("tvDoc[ixCustomer]", "tvDoc[ixBuyer]");

  // Saved, the document holds the values it started with.
  Xdo({"key", "ctrl+s"});
  // (The caption loses its change mark once the file is written.)
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Shop - "));
  std::string saved = FileText(document);
  for (const char* gone : {"Sales", "Buyer", "dbStore", "store.kvd", "ixBuyer", "deletetable"})
    EXPECT_EQ(saved.find(gone), std::string::npos) << gone << "\n" << saved;
  for (const char* kept : {"Name=\"Orders\"", "Name=\"Customer\" type=\"StringA\" characters=\"40\"",
                           "Name=\"dbShop\"", "{appDir}shop.kvd", "Name=\"ixCustomer\""})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
  size_t index = saved.find("Name=\"ixCustomer\"");
  ASSERT_NE(index, std::string::npos);
  std::string indexText = saved.substr(index, saved.find("</db-Index>", index) - index);
  EXPECT_NE(indexText.find("Name=\"Customer\""), std::string::npos) << indexText;
  EXPECT_EQ(indexText.find("OrdersID"), std::string::npos) << indexText;
}

}  // namespace

// The path under the page names the shown node as it is now: after a rename
// in the table's dialog, and again after Ctrl+Z takes the rename back.
TEST_F(StudioDb, ThePathUnderThePageFollowsARenameAndItsUndo) {
  ASSERT_TRUE(StartStudio("Shop", "dbShop")) << studio.output;
  Click("tvDoc[dbShop]", "frmMain");
  Box orders = Await("\"Orders\"", "frmMain");
  ASSERT_FALSE(orders.Empty());
  At(orders.x + 20, orders.y + 6);
  // Lines of frmMain naming an element by a caption.
  auto captions = [&](const std::string& caption) {
    std::istringstream lines(FileText(rects));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.rfind("frmMain \"" + caption + "\" ", 0) == 0;
    return count;
  };
  int shown = 0;
  ASSERT_TRUE(uitest::Await([&] { return (shown = captions("Orders")) >= 2; })) << FileText(rects);
  Click("ViewMenu", "frmMain");
  Click("\"Properties\"", "popup");
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$"));
  Click("efTableName", "frmTableEdit");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "30", "Sales"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(AwaitWindow("^Database Table Properties$", false));
  EXPECT_FALSE(Await("tvDoc[Sales]", "frmMain").Empty());
  EXPECT_TRUE(uitest::Await([&] { return captions("Sales") == shown && captions("Orders") == 0; })) << FileText(rects);
  Xdo({"key", "ctrl+z"});
  EXPECT_FALSE(Await("tvDoc[Orders]", "frmMain").Empty());
  EXPECT_TRUE(uitest::Await([&] { return captions("Orders") == shown && captions("Sales") == 0; })) << FileText(rects);
}
