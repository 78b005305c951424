// The function declaration scanner on a table of scripts: what it sees,
// what strings and comments hide, where names and lines are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/script/AP_FunctionScan.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// "name@start-end:line" for each declaration.
std::string Scan(const char16_t* text) {
  std::vector<FunctionDeclaration> found;
  ScanFunctionDeclarations(text, found);
  std::string out;
  for (const FunctionDeclaration& d : found) {
    if (!out.empty())
      out += " ";
    out += Utf8(d.name) + "@" + std::to_string(d.start) + "-" + std::to_string(d.end) + ":" + std::to_string(d.line);
  }
  return out;
}

TEST(FunctionScan, FindsTheNamesThatFollowTheWordFunction) {
  const struct {
    const char16_t* text;
    const char* expected;
  } cases[] = {
      {u"function a() {}", "a@9-9:0"},
      {u"var x;\nfunction load(f) {\n}\n\nfunction save() {}", "load@16-19:1 save@38-41:4"},
      // An anonymous function takes the next identifier as its name.
      {u"var f = function (a) { return a; }", "a@18-18:0"},
      {u"FUNCTION Up() {} Function mixed() {}", "Up@9-10:0 mixed@26-30:0"},
      // A longer identifier is not the word.
      {u"functions x; functional(y); function_ z;", ""},
      // Double quotes and comments hide the word; single quotes do not.
      {u"var s = \"function no()\"; // function nor()\n/* function neither() */ function yes() {}",
       "yes@77-79:1"},
      {u"var s = 'function seen()';", "seen@18-21:0"},
      {u"var s = \"a \\\" function escaped()\"; function after() {}", "after@44-48:0"},
      // A name at the very end of a line gets that line.
      {u"\r\n\r\nfunction\nlast", "last@13-16:3"},
      // An unterminated comment or string hides the rest.
      {u"function a() {} /* open function b() {}", "a@9-9:0"},
      {u"function a() {} \"open function b() {}", "a@9-9:0"},
      {u"function", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(String(c.text)));
    EXPECT_EQ(Scan(c.text), c.expected);
  }
}

TEST(FunctionScan, AppendsToWhatTheArrayHolds) {
  std::vector<FunctionDeclaration> found(1);
  ScanFunctionDeclarations(u"function a() {}", found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(Utf8(found[1].name), "a");
  ScanFunctionDeclarations(nullptr, found);
  EXPECT_EQ(found.size(), 2u);
}

// The state stack never grows past its limit however the states nest: long
// runs of stars and slashes, escapes and comment starts end in the code
// state, and a declaration after them is still found.
TEST(FunctionScan, StatesStayWithinTheStackLimit) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i)
    text += u"/* ** *** ** / */ \"\\\\\\\" \" // /* \n";
  const size_t start = text.size() + 9;
  text += u"function deep() {}";
  std::vector<FunctionDeclaration> found;
  ScanFunctionDeclarations(text.c_str(), found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Utf8(found[0].name), "deep");
  EXPECT_EQ(found[0].start, int32_t(start));
  EXPECT_EQ(found[0].line, 5000);
  FunctionScanTokenizer tokens(u"{ \"a\" } /*c*/ x");
  const ScanTokenKind kinds[] = {ScanTokenKind::Open, ScanTokenKind::String, ScanTokenKind::Close,
                                 ScanTokenKind::Comment, ScanTokenKind::Identifier, ScanTokenKind::End};
  for (ScanTokenKind k : kinds)
    EXPECT_EQ(int(tokens.Next().kind), int(k));
}

}  // namespace
