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
  Document& doc = out.Doc();
  const std::string& t = doc.Text();
  const int32_t lastLine = doc.LineOf(end > 0 ? end - 1 : 0);
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    const size_t a = doc.LineStart(line), b = doc.LineStart(line + 1);
    int32_t state = doc.Line(line).lexState;
    size_t i = a;
    auto styleTo = [&](size_t to, uint8_t s) {
      for (; i < to; ++i) out.Style(i, s);
    };
    while (i < b) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      const unsigned char n = i + 1 < b ? static_cast<unsigned char>(t[i + 1]) : 0;
      if (state == InComment) {
        size_t close = FindIn(t, i, b, "*/");
        if (close == std::string::npos) {
          styleTo(b, Comment);
        } else {
          styleTo(close + 2, Comment);
          state = InCode;
        }
      } else if (state == InSingle || state == InDouble) {
        char q = state == InSingle ? '\'' : '"';
        size_t j = i;
        for (;;) {
          while (j < b && t[j] != q) ++j;
          if (j + 1 < b && t[j + 1] == q) {
            j += 2;  // a doubled quote is a quote inside the string
            continue;
          }
          break;
        }
        if (j < b) {
          styleTo(j + 1, String);
          state = InCode;
        } else {
          styleTo(b, String);
        }
      } else if (c == '/' && n == '*') {
        styleTo(i + 2, Comment);
        state = InComment;
      } else if (c == '-' && n == '-') {
        styleTo(b, CommentLine);
      } else if (c == '\'' || c == '"') {
        styleTo(i + 1, String);
        state = c == '\'' ? InSingle : InDouble;
      } else if (IsDigit(c) || (c == '.' && IsDigit(n))) {
        size_t j = i + 1;
        while (j < b && (IsWordByte(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
        styleTo(j, Number);
      } else if (IsWordByte(c)) {
        size_t j = i + 1;
        while (j < b && IsWordByte(static_cast<unsigned char>(t[j]))) ++j;
        bool keyword = settings.keywords[0].Contains(std::string_view(t.data() + i, j - i), true);
        styleTo(j, keyword ? Word : Identifier);
      } else if (IsBlank(c)) {
        styleTo(i + 1, Default);
      } else {
        styleTo(i + 1, Operator);
      }
    }
    out.LineDone(line, SC_FOLDLEVELBASE, SC_FOLDLEVELBASE, state);
  }
  doc.SetEndStyled(doc.LineStart(lastLine + 1));
}

}  // namespace plat::codeedit
