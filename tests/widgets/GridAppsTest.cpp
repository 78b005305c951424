// Grids as applications see them: documents of apps/ run by the morvane
// program, headless and on a private X server driven with xdotool, over
// database files made and read back with the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Await.h"
#include "Shell.h"
#include "X11App.h"
#include "XServer.h"

using formtest::X11App;
using uitest::XServer;

namespace {

std::string N(int v) { return std::to_string(v); }

// Runs a shell command; its standard output without carriage returns and
// the last line break.
std::string Shell(const std::string& command) {
  std::string out = testshell::ShellOutput(command);
  std::erase(out, '\r');
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// A scratch folder holding a copy of a document of apps/ and the orders
// database the sqlite3 tool made from the statements.
class OrdersFolder {
public:
  OrdersFolder(const std::string& document, const std::string& sql) {
    char tmpl[] = "/tmp/mrv_grid_XXXXXX";
    m_dir = mkdtemp(tmpl);
    std::ifstream in(std::string(MORVANE_FORM_APPS) + "/" + document);
    std::ofstream(m_dir + "/" + document) << in.rdbuf();
    std::ofstream(m_dir + "/seed.sql") << sql;
    m_ok = testshell::System(("sqlite3 '" + m_dir + "/orders.db' < '" + m_dir + "/seed.sql'").c_str()) == 0;
    m_document = m_dir + "/" + document;
  }
  ~OrdersFolder() { testshell::System(("rm -rf '" + m_dir + "'").c_str()); }
  bool Ok() const { return m_ok; }
  const std::string& Document() const { return m_document; }
  std::string Query(const std::string& sql) const { return Shell("sqlite3 '" + m_dir + "/orders.db' \"" + sql + "\""); }

private:
  std::string m_dir, m_document;
  bool m_ok = false;
};

const char* kSchema = "CREATE TABLE [orders] ([id] integer primary key, [name] Text, [total] double);\n";

// Ten orders whose names hold characters beyond Latin-1.
std::string TenOrders() {
  return std::string(kSchema) +
         "INSERT INTO orders VALUES(1,'Ærø',1.5),(2,'Bob',2.5),(3,'Čapek',3.5),(4,'Dee',4.5),(5,'Eve',5.5),"
         "(6,'Fay',6.5),(7,'Gus',7.5),(8,'Hal',8.5),(9,'Ida',9.5),(10,'Jo',10.5);\n";
}

// Two hundred orders with distinct totals.
std::string TwoHundredOrders() {
  std::string sql = std::string(kSchema) + "INSERT INTO orders VALUES ";
  for (int i = 1; i <= 200; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%s(%d,'Čapek %03d',%d.25)", i > 1 ? "," : "", i, i, (i * 37) % 211);
    sql += row;
  }
  return sql + ";\n";
}

bool HaveSqlite() { return testshell::System("command -v sqlite3 >/dev/null 2>&1") == 0; }

}  // namespace

// The grid's own cells from a script: option texts and presets (written in
// their fixed order, names of several bits never written), growth on demand,
// writes beyond the limits ignored, identifiers that follow their rows and
// die with them, the tree of rows, a selection put by the script, cell
// attributes and "CellChanged" only from attribute writes.
TEST(GridApps, ScriptsDriveTheGridsOwnCells) {
  formtest::AppOutcome r = formtest::RunAppHeadless("grid_model.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "options colLabels|vGridLines\n"
            "DataSet colResize|vScroll|hScroll|colLabels|colClickFit|rowIndicator|allowNewRow|autoEdit|solidNonCell|"
            "border\n"
            "propertySheet colResize|vScroll|rowLabels|colClickFit|rowSelect|autoEdit|snapRight|hGridLines|"
            "vGridLines|solidNonCell|showTreeMargin|border\n"
            "empty [] 2 1\n"
            "grown 6 4 x 60\n"
            "cursor cell a\n"
            "out of range ignored 6 4\n"
            "id follows 6 x\n"
            "dead id -1 0\n"
            "tree 2 3 4 4 3 -1\n"
            "selected 3 3,1\n"
            "no attrs undefined\n"
            "attrs v true false false\n"
            "width 120 undefined\n"
            "selection 1 1 false\n"
            "selection 1 1 false\n"
            "collapsed 2 false\n"
            "selection 3 -1 false\n"
            "changed 1 1 false\n"
            "changed 1 2 false\n");
}

// A grid bound to a recordset: one column per field (captions without the
// table), reads through the grid's own cursor (the script's stays), an equal
// write changes nothing, a write past the records adds exactly one, the last
// record can be deleted, declared columns match their fields ignoring case
// and are not editable over an auto-increment column or with a format (whose
// cell text is the format expanded), a refresh from 10 to 4 records clamps the selection, unbinding keeps the
// declared columns; the file holds the committed values.
TEST(GridApps, ABoundGridReadsAndWritesTheRecordset) {
  if (!HaveSqlite())
    GTEST_SKIP() << "sqlite3 missing";
  OrdersFolder folder("grid_bound.xml", TenOrders());
  ASSERT_TRUE(folder.Ok());
  formtest::AppOutcome r = formtest::RunAppHeadless(folder.Document());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "bound 10 4 id name total true true\n"
            "cells Ærø 10.5 caller at 2\n"
            "value 1 false\n"
            "appended 11\n"
            "last deleted 10\n"
            "out of range 10\n"
            "declared 4 false true false Who Dee Dee (4)\n"
            "shrunk 4 4\n"
            "unbound 1 1 4\n"
            "changed 2 2 false\n"
            "refreshed\n"
            "refreshed\n");
  EXPECT_EQ(folder.Query("SELECT id, name, total FROM orders ORDER BY id"),
            "1|Ærø|1.5\n2|Robert|2.5\n3|Čapek|7.25\n4|Dee|4.5");
}

// A bound column with a format shows its format expanded against the row's
// record (the width fitted to it is the formatted text's), with or without a
// data source of its own; getCellText answers that text, with the record's
// 8-bit text read as the database holds it (UTF-8).
TEST(GridApps, ABoundColumnWithAFormatShowsTheFormattedText) {
  if (!HaveSqlite())
    GTEST_SKIP() << "sqlite3 missing";
  OrdersFolder folder("grid_format.xml",
                      std::string(kSchema) + "INSERT INTO orders VALUES(1,'Jonas M\xC3\xBCller',2.5);\n");
  ASSERT_TRUE(folder.Ok());
  formtest::AppOutcome r = formtest::RunAppHeadless(folder.Document());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "values 2.5 Jonas M\xC3\xBCller ordered for a total of 2.5 Jonas M\xC3\xBCller ordered for "
                   "a total of 2.5\n"
                   "formatted wider true true\n");
}

// An application built for a runtime older than 0.0.0.95 gets the border on
// every grid.
TEST(GridApps, GridsOfOlderApplicationsGetTheirBorder) {
  formtest::AppOutcome r = formtest::RunAppHeadless("grid_old.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "options colLabels|border\n");
}

// Column widths of a grid that keeps its state come back in the next run of
// the application ("_Cols" and "_ColW<n>" in the settings).
TEST(GridApps, ColumnWidthsComeBackInTheNextRun) {
  char tmpl[] = "/tmp/mrv_grid_persist_XXXXXX";
  const std::string home = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("mkdir -m 700 '" + home + "/run'").c_str()), 0);
  const std::string run = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + home + "/run' XDG_CONFIG_HOME='" + home +
                          "/config' XDG_STATE_HOME='" + home + "/state' MORVANE_DISPLAY=headless timeout -s KILL 120 " +
                          MORVANE_LOADER " _file=grid_persist.xml </dev/null";
  EXPECT_EQ(Shell(run), "widths 60 60 50");
  EXPECT_EQ(Shell(run), "widths 60 97 33");
  testshell::System(("rm -rf '" + home + "'").c_str());
}

namespace {

class GridRoadX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!HaveSqlite())
      GTEST_SKIP() << "sqlite3 missing";
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  // The form's client area (the red background's first pixel) and the
  // height of a row (the grid lines, the colour of the line right of
  // column 1), measured once the form shows its grid.
  bool Measure() { return uitest::Await([&] { return MeasureOnce(); }); }
  bool MeasureOnce() {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    m_w = w;
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
    bool found = false;
    for (int y = 0; y < h && !found; ++y)
      for (int x = 0; x < w && !found; ++x)
        if (at(x, y) == 0xFF0000) {
          m_cx = x;
          m_cy = y;
          found = true;
        }
    if (!found)
      return false;
    const uint32_t line = at(GX(76), GY(40));
    std::vector<int> ys;
    for (int y = GY(1); y < GY(120); ++y)
      if (at(GX(190), y) == line)
        ys.push_back(y - GY(0));
    if (ys.size() < 2)
      return false;
    m_rowPitch = ys[1] - ys[0];
    return m_rowPitch > 3;
  }
  // Screen points of grid coordinates (the grid sits at 10, 10).
  int GX(int x) const { return m_cx + 10 + x; }
  int GY(int y) const { return m_cy + 10 + y; }
  // The middle of a row shown at position k (0 the labels), of a column.
  int RowY(int k) const { return GY(1 + k * m_rowPitch + m_rowPitch / 2); }
  static constexpr int kCol1 = 46, kCol2 = 137, kCol3 = 238;
  int Button(int i) const { return m_cx + 10 + 45 + 100 * i; }
  int ButtonY() const { return m_cy + 255; }
  void Press(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), steps.begin(), steps.end());
    XServer::Run(command);
  }
  void Click(int x, int y, const char* keys = nullptr) {
    if (keys)
      Press({"mousemove", N(x), N(y), "keydown", keys, "click", "1", "keyup", keys});
    else
      Press({"mousemove", N(x), N(y), "click", "1"});
  }
  bool Step(const std::string& what) {
    const std::string caption = m_prefix + " " + what + " " + N(++m_steps[what]);
    if (X11App::WaitForCaption(caption))
      return true;
    ADD_FAILURE() << "no " << caption << "; the application wrote:\n" << m_run.Out() << m_run.Err();
    return false;
  }
  // The first screen point of the magenta popup.
  bool FindPopup(int& x, int& y) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        if ((px[size_t(yy) * size_t(w) + size_t(xx)] & 0xFFFFFF) == 0xFF00FF) {
          x = xx;
          y = yy;
          return true;
        }
    return false;
  }

  // Whether the screen pixel is the form's red, from a new screenshot.
  bool IsRed(int x, int y) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
      return false;
    return (px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0xFF0000;
  }

  X11App m_run;
  std::string m_prefix = "Road";
  int m_cx = 0, m_cy = 0, m_w = 0, m_rowPitch = 0;
  std::map<std::string, int> m_steps;
};

}  // namespace

// The main road as a user takes it over 200 orders: a click selects and
// edits, Enter stores, Tab goes to the next editable column and wraps to the
// next data row, Esc discards; the blank new row takes a new order; Commit
// writes; header clicks sort ascending, then descending, Ctrl on a second
// header adds it (the rows come back in the database's order); a column
// border dragged far left stops at 10 pixels; DELETE asks the application,
// whose handler deletes the row, the last record included; a popup placed
// against the grid opens at the selected cell. The file is read back with
// the sqlite3 tool.
TEST_F(GridRoadX11, AUserEditsSortsAddsAndDeletesOrders) {
  OrdersFolder folder("grid_road.xml", TwoHundredOrders());
  ASSERT_TRUE(folder.Ok());
  m_run.Start(folder.Document());
  ASSERT_TRUE(X11App::WaitForCaption("Road ready")) << m_run.Err();
  ASSERT_TRUE(Measure());

  // Enter stores; Tab moves on and wraps; Esc discards.
  Click(GX(kCol2), RowY(2));
  Press({"type", "Zed"});
  Press({"key", "Return"});
  ASSERT_TRUE(Step("changed"));
  Click(GX(kCol2), RowY(3));
  Press({"type", "Kim"});
  Press({"key", "Tab"});
  ASSERT_TRUE(Step("changed"));
  Press({"type", "9.5"});
  Press({"key", "Tab"});
  ASSERT_TRUE(Step("changed"));
  Press({"type", "junk"});
  Press({"key", "Escape"});
  Click(Button(1), ButtonY());
  ASSERT_TRUE(Step("report"));

  // The blank new row: "Last" selects it (scrolled to the bottom).
  Click(Button(2), ButtonY());
  ASSERT_TRUE(Step("last"));
  const int areaRows = (219 - (1 + m_rowPitch)) / m_rowPitch;
  Click(GX(kCol2), RowY(areaRows));
  Press({"type", "Newbie"});
  Press({"key", "Return"});
  ASSERT_TRUE(Step("changed"));
  Click(Button(0), ButtonY());
  ++m_steps["refreshed"];  // the commit, then the reload after it
  ASSERT_TRUE(Step("refreshed"));
  EXPECT_EQ(folder.Query("SELECT id, name, total FROM orders WHERE id IN (2, 3, 4, 201)"),
            "2|Zed|74.25\n3|Kim|9.5\n4|Čapek 004|148.25\n201|Newbie|");
  EXPECT_EQ(folder.Query("SELECT count(*) FROM orders"), "201");

  // Sorting by the total column, then adding the name column. (The second
  // click on the header lands apart from the first by more than the
  // double-click rectangle, so that however quick it is it makes no double
  // click.)
  Click(GX(kCol3), RowY(0));
  ASSERT_TRUE(Step("refreshed"));
  Click(GX(kCol3) + 8, RowY(0));
  ASSERT_TRUE(Step("refreshed"));
  Click(GX(kCol2), RowY(0), "ctrl");
  ASSERT_TRUE(Step("refreshed"));
  const std::string ascending = folder.Query("SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY total LIMIT 3)");
  const std::string descending =
      folder.Query("SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY total DESC, name LIMIT 3)");

  // A border dragged 200 pixels to the left (past the grid) stops at 10
  // pixels.
  X11App::Drag(GX(199), RowY(0), -200, 0);
  Click(Button(1), ButtonY());
  ASSERT_TRUE(Step("report"));

  // DELETE on the first row (the wheel scrolls back to it), then on the last
  // record. A click starts an edit, which Esc ends.
  Press({"mousemove", N(GX(150)), N(RowY(5)), "click", "--repeat", "210", "--delay", "2", "4"});
  Click(GX(kCol1), RowY(1));
  Press({"key", "Escape", "key", "Delete"});
  ASSERT_TRUE(Step("deleted"));
  Click(Button(2), ButtonY());
  ASSERT_TRUE(Step("last"));
  Click(GX(kCol1), RowY(areaRows));
  Press({"key", "Escape", "key", "Delete"});
  ASSERT_TRUE(Step("deleted"));
  Click(Button(0), ButtonY());
  ++m_steps["refreshed"];  // the commit, then the reload after it
  ASSERT_TRUE(Step("refreshed"));

  // The popup opens below the selected cell (column 3 now starts at 88).
  Press({"mousemove", N(GX(150)), N(RowY(5)), "click", "--repeat", "210", "--delay", "2", "4"});
  Click(GX(128), RowY(2));
  Press({"key", "Escape"});
  Click(Button(3), ButtonY());
  ASSERT_TRUE(X11App::WaitForCaption("Road popup"));
  int px = 0, py = 0;
  ASSERT_TRUE(FindPopup(px, py));
  // The popup's one-pixel frame stands at the cell's left and bottom edge.
  EXPECT_EQ(px - 1, GX(88));
  EXPECT_EQ(py - 1, GY(1 + 2 * m_rowPitch + m_rowPitch - 1));
  Click(m_cx + 400, m_cy + 290);
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();

  // The blank row's total is empty, which sorts first; "refreshed" comes
  // twice after a commit (the commit and the reload after it).
  EXPECT_EQ(m_run.Out(), "bound 201 4 name Čapek 001 1,2,3\n"
                         "changed 2 2 true Zed\n"
                         "changed 3 2 true Kim\n"
                         "changed 3 3 true 9.5\n"
                         "report 120 4\n"
                         "changed 201 2 true Newbie\n"
                         "committed 202\n"
                         "refreshed 1,2,3\n"
                         "refreshed 1,2,3\n"
                         "refreshed " + ascending + "\n"
                         "refreshed " + descending + "\n"
                         "refreshed " + descending + "\n"
                         "report 10 0\n"
                         "delete 1 Čapek 057\n"
                         "delete 200 Newbie\n"
                         "committed 200\n"
                         "refreshed 114,171,17\n"
                         "refreshed 114,171,17\n"
                         "popup closed\n");
  EXPECT_EQ(ascending, "201,154,97");
  EXPECT_EQ(descending, "57,114,171");
  EXPECT_EQ(folder.Query("SELECT count(*), sum(id = 57), sum(id = 201) FROM orders"), "199|0|0");
  EXPECT_EQ(folder.Query("SELECT id, name, total FROM orders WHERE id IN (2, 3)"), "2|Zed|74.25\n3|Kim|9.5");
}

// Edits as a user makes them over six orders, each a fault once: Down during
// an edit selects the next cell's text, so typing replaces it; a case-only
// edit is stored; text in a number column is refused with a message and the
// value stays; Ctrl+click with an edit open adds the row to the selection; a
// press released outside the grid selects nothing; the pop-out over a long
// name shows on the screen; a row dragged within the grid answers "move" to
// the script that started the drag; opening the bound grid announces its
// first selection once. The file is read back with the sqlite3 tool.
TEST_F(GridRoadX11, EditsStoreWhatTheUserTypedAndClicksKeepTheirKeys) {
  m_prefix = "Edit";
  const std::string longName = "Zacharias Wolfgang Maximilian Alexander von Hohenzollern-Sigmaringen";
  OrdersFolder folder("grid_edit_x11.xml", std::string(kSchema) +
                                               "INSERT INTO orders VALUES(1,'Greta 4',4),(2,'Hans 2',2),(3,'Kira 1',1),"
                                               "(4,'Lena',3),(5,'Max',5),(6,'" + longName + "',6);\n");
  ASSERT_TRUE(folder.Ok());
  m_run.Start(folder.Document());
  ASSERT_TRUE(X11App::WaitForCaption("Edit ready")) << m_run.Err();
  ASSERT_TRUE(Measure());

  // Down moves the edit to the next row with its text selected.
  Click(GX(kCol2), RowY(1));
  Press({"key", "Down"});
  Press({"type", "Wes"});
  Press({"key", "Return"});
  ASSERT_TRUE(Step("changed"));
  // Only the case changes.
  Click(GX(kCol2), RowY(3));
  Press({"type", "KIRA 1"});
  Press({"key", "Return"});
  ASSERT_TRUE(Step("changed"));
  // Text in the number column: a message, and the value stays.
  Click(GX(kCol3), RowY(1));
  Press({"type", "abc"});
  Press({"key", "Return"});
  ASSERT_TRUE(X11App::WaitForCaption("GridEdit Error")) << m_run.Out() << m_run.Err();
  ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^GridEdit Error$"))) << "the message never took the keyboard";
  Press({"key", "Return"});
  Click(Button(1), ButtonY());
  ASSERT_TRUE(Step("report"));

  // Ctrl+click while the click before opened an edit.
  Click(GX(kCol2), RowY(1));
  Click(GX(kCol2), RowY(4), "ctrl");
  Press({"key", "Escape"});
  Click(Button(1), ButtonY());
  ASSERT_TRUE(Step("report"));
  // A press on row 5 released below the grid.
  Press({"mousemove", N(GX(kCol2)), N(RowY(5)), "mousedown", "1", "mousemove", N(m_cx + 205), N(m_cy + 235),
         "mousemove", N(m_cx + 210), N(m_cy + 288), "mouseup", "1"});
  Click(Button(1), ButtonY());
  ASSERT_TRUE(Step("report"));

  // The pop-out over the long name reaches over the form right of the grid.
  ASSERT_TRUE(IsRed(GX(404), RowY(6)));
  X11App::Move(GX(kCol2), RowY(6));
  // The pop-out comes once the pointer has rested over the cell for the
  // hover time; a move by a pixel at each look keeps it there as a hand does.
  int wiggle = 0;
  const bool shown = uitest::Await([&] {
    if (!IsRed(GX(404), RowY(6)))
      return true;
    Press({"mousemove", N(GX(kCol2) + 1 + wiggle++ % 2), N(RowY(6))});
    return false;
  });
  EXPECT_TRUE(shown) << "no pop-out over the long name";
  X11App::Move(m_cx + 210, m_cy + 288);

  // A row dragged from row 2 to the upper half of row 4.
  Click(Button(2), ButtonY());
  ASSERT_TRUE(Step("armed"));
  X11App::Drag(GX(kCol2), RowY(2), 0, RowY(4) - RowY(2) - m_rowPitch / 4);
  ASSERT_TRUE(Step("dragged"));

  // Commit ends the application.
  Click(Button(0), ButtonY());
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(folder.Query("SELECT id, name, total FROM orders WHERE id <= 4"),
            "1|Greta 4|4.0\n2|Wes|2.0\n3|KIRA 1|1.0\n4|Lena|3.0");
  EXPECT_EQ(m_run.Out(), "selection 1 1\n"
                         "selection 1 2\n"
                         "selection 2 2\n"
                         "changed 2 2 true Wes\n"
                         "selection 3 2\n"
                         "changed 3 2 true KIRA 1\n"
                         "selection 1 3\n"
                         "report 1 1 4\n"
                         "selection 1 2\n"
                         "selection 4 2\n"
                         "report 4 1,4 4\n"
                         "report 4 1,4 4\n"
                         "drop move 2 4\n"
                         "dragged move\n"
                         "committed\n");
}

namespace {

// The orders 1..1,000,000, made by the sqlite3 tool.
std::string MillionOrders() {
  return std::string(kSchema) +
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) "
         "INSERT INTO orders SELECT i, printf('Name %07d', i), i * 0.5 FROM c;\n";
}

// The pixels of a rectangle of the screen (0xRRGGBB), row after row; empty
// when the screen could not be read.
std::vector<uint32_t> Area(uitest::XServer& server, int x, int y, int w, int h) {
  std::vector<uint32_t> px, out;
  int32_t sw = 0, sh = 0;
  if (!server.Screenshot(&px, &sw, &sh) || x < 0 || y < 0 || x + w > sw || y + h > sh)
    return out;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx)
      out.push_back(px[size_t(yy) * size_t(sw) + size_t(xx)] & 0xFFFFFF);
  return out;
}

// Reads the rectangle until the test holds, within the test's time for
// waits.
template <class Test>
bool WaitForArea(uitest::XServer& server, int x, int y, int w, int h, Test test) {
  return uitest::Await([&] { return test(Area(server, x, y, w, h)); }, uitest::kTestWaitSeconds);
}

}  // namespace

// A grid bound to 1,000,000 rows of a database file keeps its window alive
// while the table loads: the application loads it again and again (no message
// loop runs meanwhile) until the test lets it stop. A window put over the form
// and taken away again shows the form exactly as it was, Escape pressed
// during the load reaches the form, which closes cancelled, and the rows the
// grid reads back are the file's.
TEST_F(GridRoadX11, AWindowExposedWhileALargeTableLoadsShowsAgain) {
  OrdersFolder folder("grid_large_x11.xml", MillionOrders());
  ASSERT_TRUE(folder.Ok());
  ASSERT_EQ(folder.Query("SELECT count(*), max(name) FROM orders"), "1000000|Name 1000000");
  m_run.Start(folder.Document());
  ASSERT_TRUE(X11App::WaitForCaption("Large ready")) << m_run.Err();
  // The caption can change before the form's first paint reaches the screen.
  int left = 0, top = 0;
  ASSERT_TRUE(uitest::Await([&] {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0xFF0000) {
          left = x;
          top = y;
          return true;
        }
    return false;
  })) << "the form never showed";
  Press({"mousemove", N(left + 55), N(top + 255)});
  Press({"click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Large loading")) << m_run.Err();

  // The form as the display shows it once the load runs; then a window over
  // all of it, then the window gone.
  const int w = 420, h = 300;
  const std::vector<uint32_t> before = Area(m_run.Server(), left, top, w, h);
  ASSERT_FALSE(before.empty());
  const std::string pidFile = folder.Document() + ".cover";
  ASSERT_EQ(testshell::System(("DISPLAY='" + m_run.Server().Name() + "' xlogo -bg '#00ff00' -geometry " + N(w) + "x" + N(h) +
                         "+" + N(left) + "+" + N(top) + " >/dev/null 2>&1 & echo $! >'" + pidFile + "'")
                            .c_str()),
            0);
  const bool covered = WaitForArea(m_run.Server(), left, top, w, h, [&](const std::vector<uint32_t>& now) {
    return !now.empty() && now[size_t(h / 2) * size_t(w) + size_t(w - 2)] == 0x00FF00;
  });
  testshell::System(("kill $(cat '" + pidFile + "')").c_str());
  ASSERT_TRUE(covered) << "the covering window never showed";
  EXPECT_TRUE(WaitForArea(m_run.Server(), left, top, w, h,
                          [&](const std::vector<uint32_t>& now) { return now == before; }))
      << "the form was not shown again while its table loaded";

  // Escape while the load goes on; then the load may end.
  Press({"key", "Escape"});
  std::ofstream(folder.Document().substr(0, folder.Document().rfind('/')) + "/stop") << "stop";
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  const std::string out = m_run.Out();
  EXPECT_NE(out.find("loaded true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("closed true true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rows 1000000 Name 0000001 Name 0500000 Name 1000000 500000\n"), std::string::npos) << out;
  EXPECT_LT(out.find("loaded true"), out.find("closed")) << out;
}
