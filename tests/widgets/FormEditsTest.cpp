// Forms and their fields as a user meets them: documents of apps/ run by the
// morvane program, headless, and on a private X server driven with xdotool
// (separate mousemove and click); rows read back with the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "WidgetX11.h"
#include "X11App.h"
#include "XServer.h"

using formtest::X11App;
using uitest::XServer;

namespace {

using widgettest::N;
using FormEditsX11 = widgettest::WidgetX11;

std::string Sql(const widgettest::Scratch& s, const std::string& file, const std::string& sql) {
  return XServer::Output("sqlite3 '" + s.Path(file) + "' \"" + sql + "\"");
}

}  // namespace

// Event data in the order scripts read it by position: the event's own
// arguments, then Source, SourceElement and SourceForm ("Changed" has no
// arguments of its own, so it starts with Source).
TEST(FormEvents, EventDataCarriesItsOwnArgumentsThenSourceSourceElementAndSourceForm) {
  formtest::AppOutcome r = formtest::RunAppHeadless("eventdata.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "box dirty onChanged 3 flag <flag> <frmData>\n"
            "entry dirty onChanged 3 who <who> <frmData>\n"
            "entry clean onChanged 3 who <who> <frmData>\n"
            "box set onClicked 4 false flag <flag> <frmData>\n");
}

// The main form's close ends the application, which closes the second open
// form: "Close" is the last event a form hears; neither form is told of an
// activation change after it.
TEST(FormEvents, AClosedFormHearsNoActivationAfterItsClose) {
  formtest::AppOutcome r = formtest::RunAppHeadless("twoforms.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "main Activate false\n"
            "other Activate true\n"
            "opened\n"
            "main Close false\n"
            "other Close\n");
}

// "{appdir}" in a record macro, which is expanded without a scope, is the
// application's folder (the document's, beside its database), not the
// program's.
TEST(FormMacros, AppDirWithoutAScopeIsTheApplicationsFolder) {
  widgettest::Scratch s("appdir.xml");
  formtest::AppOutcome r = formtest::RunAppHeadless(s.Path("appdir.xml"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, s.dir + "/here\n" + s.dir + "/appdir.db\n");
}

// A handler set on a navigated XML node (the script keeps only the
// document) still runs after collections: it lives as long as the node.
TEST(ScriptedNodes, AHandlerOnANavigatedNodeOutlivesCollections) {
  formtest::AppOutcome r = formtest::RunAppHeadless("xmlkeep.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "edit 1 heard 2\nedit 2 heard 4\nedit 3 heard 6\n");
}

// Keys as a user gives them: a click on a read-only field gives it the focus
// (typing then changes neither it nor the field before); Tab out of a
// multi-line field into a push button or a check box and Shift+Tab back
// leave no TAB in the field; a check box's accelerator toggles it as the
// user's act, read-only or not, and leaves it unmarked.
TEST_F(FormEditsX11, ClicksTabsAndAcceleratorsChangeOnlyWhatTheUserMeant) {
  m_run.Start("keys_x11.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Keys ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  widgettest::Xdo({"mousemove", N(cx + 60), N(cy + 22), "click", "1", "type", "ab"});
  ASSERT_TRUE(X11App::WaitForCaption("Typed ab"));
  widgettest::Xdo({"mousemove", N(cx + 60), N(cy + 56), "click", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Focus ro"));
  widgettest::Xdo({"type", "Z"});
  const struct {
    int y;
    const char* field;
    const char* next;
  } tabs[] = {{105, "Notes", "Focus btn"}, {165, "Notes2", "Focus box"}};
  for (const auto& t : tabs) {
    SCOPED_TRACE(t.field);
    widgettest::Xdo({"mousemove", N(cx + 60), N(cy + t.y), "click", "1", "type", "X"});
    ASSERT_TRUE(X11App::WaitForCaption(std::string(t.field) + " 1"));
    widgettest::Xdo({"key", "Tab"});
    ASSERT_TRUE(X11App::WaitForCaption(t.next));
    widgettest::Xdo({"key", "shift+Tab", "type", "Y"});
    ASSERT_TRUE(X11App::WaitForCaption(std::string(t.field) + " 2"));
  }
  widgettest::Xdo({"key", "F6"});
  ASSERT_TRUE(X11App::WaitForCaption("rwBox true"));
  widgettest::Xdo({"key", "F5"});
  ASSERT_TRUE(X11App::WaitForCaption("roBox true"));
  widgettest::Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "ro FocusGained\n"
            "rwBox Clicked true true false\n"
            "roBox Clicked true true false\n"
            "a [ab] ro [fixed]\n"
            "notes XY notes2 XY\n");
}

// A record opened and closed with OK is stored as it was, byte for byte,
// over every kind of bound field: text with trailing blanks and non-ASCII
// letters, CR LF, a check box's 7, a combo box value it does not list and a
// NULL, dates with and without a time, NULL numbers. A field the user
// changes is written; the others stay as read.
TEST_F(FormEditsX11, ARecordSavedUntouchedIsStoredUnchangedAndAnEditStillSaves) {
  widgettest::Scratch s("untouched_x11.xml");
  formtest::AppOutcome made = formtest::RunAppHeadless(s.Path("untouched_x11.xml"));
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_EQ(made.out, "made\n");
  const std::string row =
      "SELECT quote(name), quote(notes), quote(active), quote(lang), quote(lang2), quote(city), quote(born), "
      "quote(seen), quote(day), quote(size), quote(amount), quote(pick) FROM rec";
  Sql(s, "untouched.db",
      "INSERT INTO rec (name, notes, active, lang, lang2, city, born, seen, day, size, amount, pick) VALUES "
      "('Jonas M\xC3\xBCller  ', 'a' || char(13, 10) || 'b', 7, '', NULL, 'Z\xC3\xBCrich', '1999-12-31 23:59:58', "
      "NULL, '2020-02-29 00:00:00', 0.1, NULL, 0)");
  const std::string before = Sql(s, "untouched.db", row);
  ASSERT_EQ(before,
            "'Jonas M\xC3\xBCller  '|'a\r\nb'|7|''|NULL|'Z\xC3\xBCrich'|'1999-12-31 23:59:58'|NULL|"
            "'2020-02-29 00:00:00'|0.1|NULL|0\n");
  const struct {
    const char* typed;  // into the amount field; null: nothing touched
    const char* amount;
  } runs[] = {{nullptr, "NULL"}, {"5", "5"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.typed ? run.typed : "untouched");
    m_run.Start(s.Path("untouched_x11.xml"));
    ASSERT_TRUE(X11App::WaitForCaption("Record ready"));
    if (run.typed) {
      int cx = 0, cy = 0;
      ASSERT_TRUE(FindClient(cx, cy));
      widgettest::Xdo({"mousemove", N(cx + 170), N(cy + 292), "click", "1", "type", run.typed});
    }
    widgettest::Xdo({"key", "Return"});
    EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
    EXPECT_EQ(m_run.Out(), std::string("close false ") + (run.typed ? run.typed : "") + "\n");
    std::string expected = before;
    expected.replace(expected.rfind("|NULL|"), 6, std::string("|") + run.amount + "|");
    EXPECT_EQ(Sql(s, "untouched.db", row), expected);
  }
}

// An application's own error template keeps its text as written, as the
// built-in list does: trailing blanks and line breaks stay, whether written
// plainly, as character references or in a CDATA section.
TEST(AppErrorTemplates, AnApplicationsTemplateKeepsItsTrailingBlanks) {
  const struct {
    const char* written;
    const char* message;
  } cases[] = {
      {"X {err} ", "X%20no%20element%20found%20"},
      {"X {err}  &#13;&#10;", "X%20no%20element%20found%20%20%0D%0A"},
      {"<![CDATA[X {err} ]]>", "X%20no%20element%20found%20"},
      {"X {err}", "X%20no%20element%20found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    widgettest::Scratch s("errtemplate.xml");
    const std::string path = s.Path("errtemplate.xml");
    std::string doc = formtest::Slurp(path);
    doc.replace(doc.find("TEMPLATE"), 8, c.written);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << doc;
    formtest::AppOutcome r = formtest::RunAppHeadless(path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("[") + c.message + "]\n");
  }
}
