// The XML lexer. Styles: 0 text, 1 start tag ("<name", ">" and "/>"),
// 3 attribute name, 6 double-quoted value, 7 single-quoted value, 8 other
// marks inside tags ("="), 9 comment, 10 entity ("&amp;"), 11 end tag
// ("</name>"), 12 the start of a processing instruction or declaration
// ("<?xml", "<!DOCTYPE") and its content, 13 its end ("?>"), 14 CDATA.
// Elements fold: a start tag opens a block that its end tag closes; an
// empty element ("/>") opens none.
//
// Every construct may run over lines; the state at a line's start says
// which one is open.
#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Lexer.h"

namespace plat::codeedit {

namespace {

enum Style : uint8_t { Text = 0, Tag = 1, Attribute = 3, DoubleString = 6, SingleString = 7, Other = 8,
                       Comment = 9, Entity = 10, TagEnd = 11, Start = 12, End = 13, CData = 14 };
enum State : int32_t { InText = 0, InTag = 1, InDouble = 6, InSingle = 7, InComment = 9, InEndTag = 11,
                       InInstruction = 12, InDeclaration = 13, InCData = 14 };

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameByte(unsigned char c) { return IsWordByte(c) || c == '-' || c == '.' || c == ':'; }

bool At(const std::string& t, size_t i, size_t b, std::string_view what) {
  return b - i >= what.size() && std::string_view(t).substr(i, what.size()) == what;
}

}  // namespace

void LexXml(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings) {
  Document& doc = out.Doc();
  const std::string& t = doc.Text();
  const bool fold = settings.Property("fold", 0) != 0;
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
    // Runs to the closing mark inside this line, styling it too; answers
    // whether it was found.
    auto closeWith = [&](std::string_view mark, uint8_t body, uint8_t closing) {
      size_t at = FindIn(t, i, b, mark);
      if (at == std::string::npos) {
        styleTo(b, body);
        return false;
      }
      styleTo(at, body);
      styleTo(at + mark.size(), closing);
      return true;
    };
    while (i < b) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      switch (state) {
        case InComment:
          if (closeWith("-->", Comment, Comment)) state = InText;
          continue;
        case InCData:
          if (closeWith("]]>", CData, CData)) state = InText;
          continue;
        case InInstruction:
          if (closeWith("?>", Start, End)) state = InText;
          continue;
        case InDeclaration:
          if (closeWith(">", Start, Start)) state = InText;
          continue;
        case InEndTag:
          if (closeWith(">", TagEnd, TagEnd)) state = InText;
          continue;
        case InDouble:
        case InSingle:
          if (closeWith(state == InDouble ? "\"" : "'", static_cast<uint8_t>(state), static_cast<uint8_t>(state)))
            state = InTag;
          continue;
        case InTag:
          if (c == '>') {
            styleTo(i + 1, Tag);
            state = InText;
          } else if (c == '/' && i + 1 < b && t[i + 1] == '>') {
            if (fold && next > SC_FOLDLEVELBASE) --next;  // the empty element opened nothing
            styleTo(i + 2, Tag);
            state = InText;
          } else if (c == '"' || c == '\'') {
            styleTo(i + 1, c == '"' ? DoubleString : SingleString);
            state = c == '"' ? InDouble : InSingle;
          } else if (IsNameByte(c)) {
            size_t j = i + 1;
            while (j < b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
            styleTo(j, Attribute);
          } else {
            styleTo(i + 1, IsBlank(c) ? Text : Other);
          }
          continue;
        default:
          break;
      }
      // Text.
      if (c == '<') {
        if (At(t, i, b, "<!--")) {
          styleTo(i + 4, Comment);
          state = InComment;
        } else if (At(t, i, b, "<![CDATA[")) {
          styleTo(i + 9, CData);
          state = InCData;
        } else if (At(t, i, b, "<?")) {
          styleTo(i + 2, Start);
          state = InInstruction;
        } else if (At(t, i, b, "<!")) {
          styleTo(i + 2, Start);
          state = InDeclaration;
        } else if (At(t, i, b, "</")) {
          if (fold && next > SC_FOLDLEVELBASE) --next;
          styleTo(i + 2, TagEnd);
          state = InEndTag;
        } else if (i + 1 < b && IsNameStart(static_cast<unsigned char>(t[i + 1]))) {
          size_t j = i + 2;
          while (j < b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
          if (fold && next < SC_FOLDLEVELNUMBERMASK) ++next;
          styleTo(j, Tag);
          state = InTag;
        } else {
          styleTo(i + 1, Text);
        }
      } else if (c == '&') {
        size_t j = i + 1;
        while (j < b && j - i < 64 && (IsNameByte(static_cast<unsigned char>(t[j])) || t[j] == '#')) ++j;
        if (j < b && t[j] == ';') ++j;
        styleTo(j, Entity);
      } else {
        styleTo(i + 1, Text);
      }
    }
    int32_t flags = next > level ? SC_FOLDLEVELHEADERFLAG : 0;
    out.LineDone(line, level | flags, next, state);
  }
  doc.SetEndStyled(doc.LineStart(lastLine + 1));
}

}  // namespace plat::codeedit
