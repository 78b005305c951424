// The JavaScript lexer. Styles: 0 default, 1 comment, 2 line comment, 3 doc
// comment, 4 number, 5 library keyword (list 2), 6 string, 7 operator,
// 8 identifier, 9 brace, 10 application keyword (list 1), 11 language
// keyword (list 0), 12 a string left open at its line's end. Keywords match
// without regard to case unless "escript.case.sensitive" is 1. With "fold"
// at 1, braces outside comments and strings open and close fold blocks.
//
// States carried from one line to the next: inside a block comment, a doc
// comment or a back-quoted template string.
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Lexer.h"

namespace plat::codeedit {

namespace {

enum Style : uint8_t {
  Default = 0, Comment = 1, CommentLine = 2, CommentDoc = 3, Number = 4, LibraryKeyword = 5, String = 6,
  Operator = 7, Identifier = 8, Brace = 9, ApplicationKeyword = 10, LanguageKeyword = 11, Error = 12,
};
enum State : int32_t { InCode = 0, InComment = 1, InDocComment = 3, InTemplate = 6 };

bool IsNameByte(unsigned char c) { return IsWordByte(c) || c == '$'; }

}  // namespace

void LexJavaScript(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings) {
  Document& doc = out.Doc();
  const std::string& t = doc.Text();
  const bool fold = settings.Property("fold", 0) != 0;
  const bool ignoreCase = settings.Property("escript.case.sensitive", 0) != 1;
  const int32_t lastLine = doc.LineOf(end > 0 ? end - 1 : 0);
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    const size_t a = doc.LineStart(line), b = doc.LineStart(line + 1);
    int32_t state = doc.Line(line).lexState;
    const int32_t level = std::max<int32_t>(doc.Line(line).level & SC_FOLDLEVELNUMBERMASK, SC_FOLDLEVELBASE);
    int32_t next = level;
    size_t i = a;
    auto styleTo = [&](size_t to, uint8_t s) {
      for (; i < to; ++i) out.Style(i, s);
    };
    while (i < b) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      const unsigned char n = i + 1 < b ? static_cast<unsigned char>(t[i + 1]) : 0;
      if (state == InComment || state == InDocComment) {
        size_t close = FindIn(t, i, b, "*/");
        uint8_t s = state == InComment ? Comment : CommentDoc;
        if (close == std::string::npos) {
          styleTo(b, s);
        } else {
          styleTo(close + 2, s);
          state = InCode;
        }
      } else if (state == InTemplate) {
        size_t j = i;
        while (j < b && t[j] != '`') j += (t[j] == '\\' && j + 1 < b) ? 2 : 1;
        if (j < b) {
          styleTo(j + 1, String);
          state = InCode;
        } else {
          styleTo(b, String);
        }
      } else if (c == '/' && n == '*') {
        bool docComment = i + 2 < b && t[i + 2] == '*' && !(i + 3 < b && t[i + 3] == '/');
        state = docComment ? InDocComment : InComment;
        styleTo(i + 2, docComment ? CommentDoc : Comment);
      } else if (c == '/' && n == '/') {
        styleTo(b, CommentLine);
      } else if (c == '"' || c == '\'') {
        size_t j = i + 1;
        while (j < b && t[j] != static_cast<char>(c) && t[j] != '\n' && t[j] != '\r')
          j += (t[j] == '\\' && j + 1 < b && t[j + 1] != '\n' && t[j + 1] != '\r') ? 2 : 1;
        if (j < b && t[j] == static_cast<char>(c)) {
          styleTo(j + 1, String);
        } else {
          styleTo(j, Error);
        }
      } else if (c == '`') {
        styleTo(i + 1, String);
        state = InTemplate;
      } else if (IsDigit(c) || (c == '.' && IsDigit(n))) {
        size_t j = i + 1;
        while (j < b && (IsWordByte(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
        styleTo(j, Number);
      } else if (IsNameByte(c)) {
        size_t j = i + 1;
        while (j < b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
        std::string_view word(t.data() + i, j - i);
        uint8_t s = Identifier;
        if (settings.keywords[0].Contains(word, ignoreCase)) s = LanguageKeyword;
        else if (settings.keywords[1].Contains(word, ignoreCase)) s = ApplicationKeyword;
        else if (settings.keywords[2].Contains(word, ignoreCase)) s = LibraryKeyword;
        styleTo(j, s);
      } else if (c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']') {
        if (fold && c == '{' && next < SC_FOLDLEVELNUMBERMASK) ++next;
        if (fold && c == '}' && next > SC_FOLDLEVELBASE) --next;
        styleTo(i + 1, Brace);
      } else if (IsBlank(c)) {
        styleTo(i + 1, Default);
      } else {
        styleTo(i + 1, Operator);
      }
    }
    int32_t flags = next > level ? SC_FOLDLEVELHEADERFLAG : 0;
    out.LineDone(line, level | flags, next, state);
  }
  doc.SetEndStyled(doc.LineStart(lastLine + 1));
}

}  // namespace plat::codeedit
