// What a user types into a data-bound form reaches the database as typed, or
// is refused with a message and nothing changes: apps/bound_edits.xml run by
// the morvane program on a private X server, typed into with xdotool, the
// file read back with the sqlite3 tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Await.h"
#include "WidgetX11.h"

using formtest::X11App;
using uitest::XServer;
using namespace widgettest;

namespace {

class BoundEditsX11 : public WidgetX11 {
protected:
  void SetUp() override {
    WidgetX11::SetUp();
    if (IsSkipped())
      return;
    if (!XServer::Have("sqlite3"))
      GTEST_SKIP() << "sqlite3 missing";
    m_run.Start(m_folder.Path("bound_edits.xml"));
    ASSERT_TRUE(X11App::WaitForCaption("People ready")) << m_run.Err();
    ASSERT_TRUE(FindClient(m_cx, m_cy));
  }
  // Replaces the text of the entry field at (x, y) of the form with text.
  void Type(int x, int y, const std::string& text) {
    Xdo({"mousemove", N(m_cx + x), N(m_cy + y), "click", "1", "key", "ctrl+a", "type", text});
  }
  void Click(int x, int y) { Xdo({"mousemove", N(m_cx + x), N(m_cy + y), "click", "1"}); }
  // Clicks the grid's cell of the first record, in column col (95 pixels
  // each), types text and presses Return, all at once as a fast typist
  // does: the keys queued behind the click reach the editor the click
  // opens. (xdotool's "type" takes every word after it as text, so Return
  // is a command of its own.)
  void TypeInCell(int col, const std::string& text) {
    const int x = m_cx + 10 + 1 + 95 * (col - 1) + 47, y = m_cy + 160 + 6;
    Xdo({"mousemove", N(x), N(y), "click", "1", "type", text});
    Xdo({"key", "Return"});
  }
  // Waits for the message box the application shows and answers it.
  bool AnswerMessage() {
    std::string box;
    if (!uitest::Await([&] { return !(box = uitest::WindowNamed("^People Error$")).empty(); }))
      return false;
    if (!uitest::AwaitFocus(box))
      return false;
    Xdo({"key", "Return"});
    return uitest::Await([&] { return uitest::WindowNamed("^People Error$").empty(); });
  }
  std::string Rows() {
    return Sh("sqlite3 '" + m_folder.Path("people.db") + "' 'SELECT id, hex(name), qty, born FROM people ORDER BY id'");
  }
  // The boxes the application showed, as it logged them.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    const std::string err = m_run.Err();
    const std::string mark = "message box: People Error: ";
    for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
      size_t end = err.find('\n', at);
      out.push_back(err.substr(at + mark.size(), end - at - mark.size()));
    }
    return out;
  }

  uitest::ScopedEnv m_log{"MORVANE_LOG_MESSAGE_BOXES", "1"};
  Scratch m_folder{"bound_edits.xml"};
  int m_cx = 0, m_cy = 0;
};

const char* const kJonas = "4A6F6E6173204DC3BC6C6C6572";      // "Jonas Müller" in UTF-8
const char* const kEmile = "C3896D696C6520E4B8AD";            // "Émile 中" in UTF-8
const char* const kLoaded = "loaded 1 Jonas%20M%FCller Jonas%20M%FCller Jonas%20M%FCller Jonas%20M%FCller "
                            "Jonas%20M%FCller%20%285%29 Jonas%20M%FCller 5 ";

// Refused values leave the row as it was and keep the form open with what
// the user typed; a commit the database refuses at close keeps the form open
// too; what is taken is stored as typed, and text the user did not touch
// comes back byte for byte.
TEST_F(BoundEditsX11, RefusedValuesAndAFailedCommitKeepTheFormOpenAndTheRowsAsTheyWere) {
  // A number out of the Int16 range, then a move: refused, the move goes on.
  Type(60, 56, "40000");
  Click(370, 24);
  ASSERT_TRUE(AnswerMessage()) << m_run.Err();
  ASSERT_TRUE(X11App::WaitForCaption("People moved 1")) << m_run.Err();
  // Text that is no number, then OK: refused, the form stays open.
  Type(60, 56, "abc");
  Click(370, 295);
  ASSERT_TRUE(AnswerMessage()) << m_run.Err();
  // A date past the date value's range.
  Type(60, 56, "13");
  Type(60, 90, "2040-01-01");
  Click(370, 295);
  ASSERT_TRUE(AnswerMessage()) << m_run.Err();
  // The database refuses 13 at the commit: the form stays open.
  Type(60, 90, "2001-01-02");
  Click(370, 295);
  ASSERT_TRUE(AnswerMessage()) << m_run.Err();
  Type(60, 56, "8");
  Click(370, 295);
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Field 'qty' takes numbers from -32768 to 32767: '40000' is out of range. The field keeps its value.",
                "Field 'qty' takes a number: 'abc' is not one. The field keeps its value.",
                "Field 'born' takes dates from 1899-12-30 00:00:00 to 2036-02-05 06:28:14: '2040-01-01' is out of "
                "range. The field keeps its value.",
                "General database failure, SQL 'UPDATE people SET [qty] = ?, [born] = ? WHERE people.[id] = ? AND "
                "people.[qty] = ? AND people.[born] = ?;', 'thirteen is refused'"}))
      << m_run.Err();
  EXPECT_EQ(m_run.Out().substr(0, std::string(kLoaded).size()), kLoaded);
  EXPECT_EQ(Rows(), std::string("1|") + kJonas + "|5|2004-03-07 00:00:00\n2|" + kEmile + "|8|2001-01-02 00:00:00\n");
}

// A cancelled form writes none of the user's edits: not the field of the
// record moved away from, not the grid's cell, not the field being edited.
// A refused grid edit fires no "CellChanged".
TEST_F(BoundEditsX11, ACancelledFormWritesNoneOfTheEditsOnAnyRecord) {
  Type(60, 56, "99");
  Click(370, 24);
  ASSERT_TRUE(X11App::WaitForCaption("People moved 1")) << m_run.Err();
  // The grid shows the first record: a refused edit, then one taken.
  TypeInCell(3, "12.7");
  ASSERT_TRUE(AnswerMessage()) << m_run.Err() << m_run.Out();
  TypeInCell(4, "soon");
  ASSERT_TRUE(AnswerMessage()) << m_run.Err();
  TypeInCell(3, "9");
  ASSERT_TRUE(uitest::Await([&] { return m_run.Out().find("cell changed") != std::string::npos; })) << m_run.Out();
  Type(60, 56, "77");
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Field 'qty' takes whole numbers: '12.7' has a fraction. The field keeps its value.",
                            "Field 'born' takes a date: 'soon' is not one. The field keeps its value."}));
  const std::string out = m_run.Out();
  EXPECT_NE(out.find("cell changed 1 3 9\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("cell changed 1 4"), std::string::npos) << out;
  EXPECT_NE(out.find("close true\n"), std::string::npos) << out;
  EXPECT_EQ(Rows(), std::string("1|") + kJonas + "|5|2004-03-07 00:00:00\n2|" + kEmile + "|7|2001-01-01 00:00:00\n");
}

}  // namespace
