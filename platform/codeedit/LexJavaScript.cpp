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
  const std::string& t = out.Doc().Text();
  const bool fold = settings.Property("fold", 0) != 0;
  const bool ignoreCase = settings.Property("escript.case.sensitive", 0) != 1;
  LexLines(out, firstLine, end, true, [&](LexLine& l) {
    while (l.i < l.b) {
      const unsigned char c = static_cast<unsigned char>(t[l.i]);
      const unsigned char n = l.i + 1 < l.b ? static_cast<unsigned char>(t[l.i + 1]) : 0;
      if (l.state == InComment || l.state == InDocComment) {
        uint8_t s = l.state == InComment ? Comment : CommentDoc;
        if (l.CloseWith("*/", s, s)) l.state = InCode;
      } else if (l.state == InTemplate) {
        size_t j = l.i;
        while (j < l.b && t[j] != '`') j += (t[j] == '\\' && j + 1 < l.b) ? 2 : 1;
        if (l.StyleThrough(j, String)) l.state = InCode;
      } else if (c == '/' && n == '*') {
        bool docComment = l.i + 2 < l.b && t[l.i + 2] == '*' && !(l.i + 3 < l.b && t[l.i + 3] == '/');
        l.state = docComment ? InDocComment : InComment;
        l.StyleTo(l.i + 2, docComment ? CommentDoc : Comment);
      } else if (c == '/' && n == '/') {
        l.StyleTo(l.b, CommentLine);
      } else if (c == '"' || c == '\'') {
        size_t j = l.i + 1;
        while (j < l.b && t[j] != static_cast<char>(c) && t[j] != '\n' && t[j] != '\r')
          j += (t[j] == '\\' && j + 1 < l.b && t[j + 1] != '\n' && t[j + 1] != '\r') ? 2 : 1;
        if (j < l.b && t[j] == static_cast<char>(c)) {
          l.StyleTo(j + 1, String);
        } else {
          l.StyleTo(j, Error);
        }
      } else if (c == '`') {
        l.StyleTo(l.i + 1, String);
        l.state = InTemplate;
      } else if (const size_t j = NumberEnd(t, l.i, l.b); j > l.i) {
        l.StyleTo(j, Number);
      } else if (IsNameByte(c)) {
        size_t j = l.i + 1;
        while (j < l.b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
        std::string_view word(t.data() + l.i, j - l.i);
        uint8_t s = Identifier;
        if (settings.keywords[0].Contains(word, ignoreCase)) s = LanguageKeyword;
        else if (settings.keywords[1].Contains(word, ignoreCase)) s = ApplicationKeyword;
        else if (settings.keywords[2].Contains(word, ignoreCase)) s = LibraryKeyword;
        l.StyleTo(j, s);
      } else if (c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']') {
        if (fold && c == '{' && l.next < SC_FOLDLEVELNUMBERMASK) ++l.next;
        if (fold && c == '}' && l.next > SC_FOLDLEVELBASE) --l.next;
        l.StyleTo(l.i + 1, Brace);
      } else if (IsBlank(c)) {
        l.StyleTo(l.i + 1, Default);
      } else {
        l.StyleTo(l.i + 1, Operator);
      }
    }
  });
}

}  // namespace plat::codeedit
