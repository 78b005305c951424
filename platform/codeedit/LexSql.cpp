// The SQL lexer. Styles: 0 default, 1 comment, 2 line comment ("--"),
// 4 number, 5 keyword (list 0, any letter case), 6 string ('...' or "...",
// a doubled quote stays inside), 10 operator, 11 identifier. A block
// comment or a string may run over several lines. SQL text does not fold.
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Lexer.h"

namespace plat::codeedit {

namespace {

enum Style : uint8_t { Default = 0, Comment = 1, CommentLine = 2, Number = 4, Word = 5, String = 6,
                       Operator = 10, Identifier = 11 };
// A string's state keeps its quote: 1 comment, 2 single-quoted, 3 double-quoted.
enum State : int32_t { InCode = 0, InComment = 1, InSingle = 2, InDouble = 3 };

}  // namespace

void LexSql(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings) {
  const std::string& t = out.Doc().Text();
  // SQL text does not fold: every line stays at the base level.
  LexLines(out, firstLine, end, false, [&](LexLine& l) {
    while (l.i < l.b) {
      const unsigned char c = static_cast<unsigned char>(t[l.i]);
      const unsigned char n = l.i + 1 < l.b ? static_cast<unsigned char>(t[l.i + 1]) : 0;
      if (l.state == InComment) {
        if (l.CloseWith("*/", Comment, Comment)) l.state = InCode;
      } else if (l.state == InSingle || l.state == InDouble) {
        char q = l.state == InSingle ? '\'' : '"';
        size_t j = l.i;
        for (;;) {
          while (j < l.b && t[j] != q) ++j;
          if (j + 1 < l.b && t[j + 1] == q) {
            j += 2;  // a doubled quote is a quote inside the string
            continue;
          }
          break;
        }
        if (l.StyleThrough(j, String)) l.state = InCode;
      } else if (c == '/' && n == '*') {
        l.StyleTo(l.i + 2, Comment);
        l.state = InComment;
      } else if (c == '-' && n == '-') {
        l.StyleTo(l.b, CommentLine);
      } else if (c == '\'' || c == '"') {
        l.StyleTo(l.i + 1, String);
        l.state = c == '\'' ? InSingle : InDouble;
      } else if (const size_t j = NumberEnd(t, l.i, l.b); j > l.i) {
        l.StyleTo(j, Number);
      } else if (IsWordByte(c)) {
        size_t j = l.i + 1;
        while (j < l.b && IsWordByte(static_cast<unsigned char>(t[j]))) ++j;
        bool keyword = settings.keywords[0].Contains(std::string_view(t.data() + l.i, j - l.i), true);
        l.StyleTo(j, keyword ? Word : Identifier);
      } else if (IsBlank(c)) {
        l.StyleTo(l.i + 1, Default);
      } else {
        l.StyleTo(l.i + 1, Operator);
      }
    }
  });
}

}  // namespace plat::codeedit
