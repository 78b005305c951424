// Each lexer on a fixture script: the style at chosen places and the fold
// levels of nested blocks, through the control's messages.
#include <fstream>
#include <sstream>

#include "Host.h"

using namespace plat;
using namespace cetest;

namespace {

std::string Fixture(const char* name) {
  // Binary mode keeps line ends as they are in the file, so offsets match the control's positions.
  // A file that cannot be opened gives an empty string, which Load rejects.
  std::ifstream in(std::string(MORVANE_TEST_DATA) + "/codeedit/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The style at the start of the n-th (from 0) occurrence of a piece of text.
struct StyleAt {
  const char* piece;
  int occurrence;
  int style;
};

class CodeEditLexer : public CodeEditTest {
protected:
  // A copy of the control's document. Offsets found here are sent as positions, so a test that
  // edits the control must make the same edit here.
  std::string text;
  void Load(int lexer, const char* fixture) {
    Make();
    SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
    Send(SCI_SETLEXER, static_cast<WPARAM>(lexer));
    text = Fixture(fixture);
    ASSERT_FALSE(text.empty());
    SetText(text);
  }
  void ExpectStyles(const std::vector<StyleAt>& table) {
    for (const StyleAt& s : table) {
      size_t at = std::string::npos;
      // Runs occurrence + 1 times: the first search starts at 0, each later one a byte after the
      // previous match. Occurrence 1 therefore skips one match and checks the second.
      for (int k = 0; k <= s.occurrence; ++k) {
        at = text.find(s.piece, at == std::string::npos ? 0 : at + 1);
        ASSERT_NE(at, std::string::npos) << s.piece;
      }
      EXPECT_EQ(Send(SCI_GETSTYLEAT, at), s.style) << "\"" << s.piece << "\" #" << s.occurrence << " at " << at;
    }
  }
  // The raw level, with the header flag still in it.
  LRESULT Level(int line) { return Send(SCI_GETFOLDLEVEL, static_cast<WPARAM>(line)); }
};

TEST_F(CodeEditLexer, JavaScriptColoursByTheKeywordListsAndFoldsBraces) {
  Load(SCLEX_ESCRIPT, "script.js");
  // Words from lists 0, 1 and 2 get styles 11, 10 and 5; a name in none of them, such as
  // loadForms, gets 8.
  SendText(SCI_SETKEYWORDS, 0, "function var for if return");
  SendText(SCI_SETKEYWORDS, 1, "app");
  SendText(SCI_SETKEYWORDS, 2, "Math typeof");
  ExpectStyles({
      {"/**", 0, 3},      {"Reads", 0, 3},   {"function", 0, 11}, {"loadForms", 0, 8}, {"(", 0, 9},
      {"app", 0, 10},     {"var", 0, 11},    {"0", 0, 4},         {"// how", 0, 2},    {"many", 0, 2},
      {"=", 0, 7},        {"1.5e3", 0, 4},   {"\"main\"", 0, 6},  {"/* a", 0, 1},      {"\"quotes\"", 0, 1},
      {"Math", 0, 5},     {"'done'", 0, 6},  {"\"untermin", 0, 12}, {"`template", 0, 6}, {"over lines $", 0, 6},
      {"return", 0, 11},  {"forms", 1, 8},
  });
  // Keywords match in any letter case unless the script says otherwise.
  SendText(SCI_SETKEYWORDS, 2, "typeof");
  ExpectStyles({{"TypeOf", 0, 5}});
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("escript.case.sensitive"), "1");
  // With case now significant, "TypeOf" no longer matches "typeof" and falls back to the style of
  // a plain name.
  ExpectStyles({{"TypeOf", 0, 8}});
  const LRESULT H = SC_FOLDLEVELHEADERFLAG;
  const std::vector<LRESULT> levels = {1024, 1024 | H, 1025, 1025 | H, 1026 | H, 1027, 1027, 1026, 1025,
                                       1025, 1025,     1025, 1025, 1025,      1025,     1024};
  for (size_t line = 0; line < levels.size(); ++line) EXPECT_EQ(Level(static_cast<int>(line)), levels[line]) << line;
  EXPECT_EQ(Send(SCI_GETLASTCHILD, 1, -1), 14);
}

TEST_F(CodeEditLexer, JavaScriptRestylesWhatAnEditChanges) {
  Load(SCLEX_ESCRIPT, "script.js");
  SendText(SCI_SETKEYWORDS, 0, "function var");
  // The state before the edit. Only list 0 is set in this test, so Math is a plain name here.
  ExpectStyles({{"function", 0, 11}, {"count", 0, 8}, {"Math", 0, 8}});
  // Opening a comment before the function colours everything up to the
  // next comment's end, over several lines.
  const size_t at = text.find("function");
  SendText(SCI_INSERTTEXT, at, "/*");
  text.insert(at, "/*");
  // Math keeps style 8, which shows that the opened comment ends before it.
  ExpectStyles({{"function", 0, 1}, {"count", 0, 1}, {"i++", 0, 1}, {"Math", 0, 8}});
  // Replacing the two selected bytes with nothing deletes them, and the styles must return to
  // those before the insertion.
  Send(SCI_SETSEL, at, at + 2);
  SendText(SCI_REPLACESEL, 0, "");
  text.erase(at, 2);
  ExpectStyles({{"function", 0, 11}, {"count", 0, 8}, {"Math", 0, 8}});
}

TEST_F(CodeEditLexer, SqlColoursWordsStringsAndComments) {
  Load(SCLEX_SQL, "query.sql");
  // The list is in lower case while the script has SELECT and GROUP, so matching ignores case. The
  // string pieces show that neither a doubled quote nor a line break ends a string.
  SendText(SCI_SETKEYWORDS, 0, "select sum as from inner join on where and group by");
  ExpectStyles({
      {"-- totals", 0, 2}, {"SELECT", 0, 5},  {"c.name", 0, 11}, {".", 0, 10},     {"sum", 0, 5},
      {"'it''s", 0, 6},    {"s\n late'", 0, 6}, {"late'", 0, 6},  {"/* a", 0, 1},    {"over lines", 0, 1},
      {"AND", 0, 5},       {"12.50", 0, 4},   {"GROUP", 0, 5},   {"customers", 0, 11},
  });
  // Folding is switched on in Load, yet these lines all stay at the base level.
  for (int line = 0; line < 7; ++line) EXPECT_EQ(Level(line), SC_FOLDLEVELBASE);
}

TEST_F(CodeEditLexer, XmlColoursMarkupAndFoldsElements) {
  Load(SCLEX_XML, "form.xml");
  // An entity inside a quoted value keeps the value's style 7, while one in the text gets 10.
  // Markup inside CDATA stays 14.
  ExpectStyles({
      {"<?xml", 0, 12}, {"version", 0, 12}, {"?>", 0, 13},   {"<!-- a", 0, 9},  {"<form", 0, 1},
      {"name", 0, 3},   {"=", 1, 8},        {"\"main\"", 0, 6}, {"'Main", 0, 7}, {"&amp;", 0, 7},
      {"/>", 0, 1},     {"text", 0, 0},     {"&lt;", 0, 10},  {"</field>", 0, 11}, {"<![CDATA[", 0, 14},
      {"<raw>", 0, 14}, {"</form>", 0, 11},
  });
  const LRESULT H = SC_FOLDLEVELHEADERFLAG;
  const std::vector<LRESULT> levels = {1024, 1024, 1024 | H, 1025, 1025 | H, 1026, 1026, 1025, 1025, 1024};
  for (size_t line = 0; line < levels.size(); ++line) EXPECT_EQ(Level(static_cast<int>(line)), levels[line]) << line;
}

TEST_F(CodeEditLexer, ArbitraryBytesAndVeryLongLinesLexWithoutHarm) {
  // Each lexer gets its own host, destroyed at the end of the round because Make overwrites the
  // handles.
  for (int lexer : {SCLEX_ESCRIPT, SCLEX_SQL, SCLEX_XML}) {
    Make();
    SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
    Send(SCI_SETLEXER, static_cast<WPARAM>(lexer));
    std::string bytes;
    // A fixed seed produces the same bytes on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
      seed = seed * 1103515245u + 12345u;
      bytes += static_cast<char>((seed >> 16) & 0xFF);
    }
    // Adds deeply nested braces, then a comment, a quote and a markup comment that are never
    // closed, for 400,007 bytes in all.
    bytes += std::string(100000, '{') + "/*" + std::string(100000, 'x') + "\"" + "<!--";
    // Sent with its length, since the random bytes can include zeros, at which SetText's C string
    // would end.
    Send(SCI_APPENDTEXT, bytes.size(), reinterpret_cast<LPARAM>(bytes.data()));
    Send(SCI_COLOURISE, 0, -1);
    // Styling must reach the very last byte, whatever state the lexer is in there.
    EXPECT_EQ(static_cast<size_t>(Send(SCI_GETENDSTYLED)), bytes.size());
    // The level is not checked; asking for the last line's is enough to exercise folding on this
    // input.
    Send(SCI_GETFOLDLEVEL, static_cast<WPARAM>(Send(SCI_GETLINECOUNT) - 1));
    uitest::Pump();
    DestroyWindow(host);
  }
}

}  // namespace
