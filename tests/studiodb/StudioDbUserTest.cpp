// morvane-studio shop.mvx on a private X server, driven with xdotool as a
// user drives it, clicking by the names the element rectangle file gives:
// the database's page, a column renamed in its dialog and taken back with
// Ctrl+Z, Database > Connect creating the declared schema (read back with
// sqlite3), rows typed into Edit table data and saved, a count run with F5,
// a failed connect showing its report, and a new database made by the
// wizard.
#include <gtest/gtest.h>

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
  std::string out;
  if (FILE* pipe = popen(("sqlite3 '" + db + "' \"" + sql + "\" 2>&1").c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

void Tick() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

class StudioDb : public testing::Test {
protected:
  void SetUp() override {
    if (!x.Start(1280, 1024) || !XServer::Have("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    dir = home.root;
    rects = dir + "/rects.txt";
    document = dir + "/shop.mvx";
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studiodb/data/shop.xml", document);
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
    for (int i = 0; i < 400; ++i) {
      Box now = Find(name, form);
      if (!now.Empty() && now == last) return now;
      last = now;
      Tick();
    }
    return Box{};
  }
  static bool AwaitWindow(const std::string& pattern, bool shown = true) {
    for (int i = 0; i < 400; ++i) {
      bool there = !XServer::Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty();
      if (there == shown) return true;
      Tick();
    }
    return false;
  }
  static bool AwaitFile(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Tick();
    }
    return false;
  }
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
  bool grew = false;
  for (int i = 0; i < 400 && !grew; ++i, Tick()) grew = Find("\"Orders\"", "frmMain").w > narrow;
  EXPECT_TRUE(grew);
  DatabaseMenu("Show Column Types");
  bool back = false;
  for (int i = 0; i < 400 && !back; ++i, Tick()) back = Find("\"Orders\"", "frmMain").w == narrow;
  EXPECT_TRUE(back);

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

  // Any SQL, run with F5.
  Click("efSQL", "frmEditDBTable");
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "30", "SELECT count(*) AS n FROM Orders"});
  Xdo({"key", "F5"});
  EXPECT_FALSE(Await("grdResults[2]", "frmEditDBTable").Empty());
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

}  // namespace
