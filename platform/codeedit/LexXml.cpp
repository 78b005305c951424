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
// InDouble and InSingle must keep the same numbers as DoubleString and SingleString, since the
// lexer casts the state straight to a style. The state is also what the next line starts with, so
// each open construct needs its own value.
enum State : int32_t { InText = 0, InTag = 1, InDouble = 6, InSingle = 7, InComment = 9, InEndTag = 11,
                       InInstruction = 12, InDeclaration = 13, InCData = 14 };

// Bytes from 0x80 up count as letters, so names in UTF-8 are accepted without being decoded.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameByte(unsigned char c) { return IsWordByte(c) || c == '-' || c == '.' || c == ':'; }

// Needs i <= b: the subtraction is unsigned and would wrap otherwise. The length check keeps a
// match from running into the next line.
bool At(const std::string& t, size_t i, size_t b, std::string_view what) {
  return b - i >= what.size() && std::string_view(t).substr(i, what.size()) == what;
}

}  // namespace

void LexXml(StyleWriter& out, int32_t firstLine, size_t end, const LexerSettings& settings) {
  const std::string& t = out.Doc().Text();
  const bool fold = settings.Property("fold", 0) != 0;
  LexLines(out, firstLine, end, true, [&](LexLine& l) {
    while (l.i < l.b) {
      const unsigned char c = static_cast<unsigned char>(t[l.i]);
      // Each open construct handles its own bytes and continues the outer loop; only InText gets
      // through to the code after the switch.
      switch (l.state) {
        case InComment:
          if (l.CloseWith("-->", Comment, Comment)) l.state = InText;
          continue;
        case InCData:
          if (l.CloseWith("]]>", CData, CData)) l.state = InText;
          continue;
        case InInstruction:
          if (l.CloseWith("?>", Start, End)) l.state = InText;
          continue;
        case InDeclaration:
          if (l.CloseWith(">", Start, Start)) l.state = InText;
          continue;
        case InEndTag:
          if (l.CloseWith(">", TagEnd, TagEnd)) l.state = InText;
          continue;
        case InDouble:
        case InSingle:
          // The value ends only at the quote that opened it and returns to the tag, so a ">"
          // inside a value does not close the tag.
          if (l.CloseWith(l.state == InDouble ? "\"" : "'", static_cast<uint8_t>(l.state), static_cast<uint8_t>(l.state)))
            l.state = InTag;
          continue;
        case InTag:
          if (c == '>') {
            l.StyleTo(l.i + 1, Tag);
            l.state = InText;
          } else if (c == '/' && l.i + 1 < l.b && t[l.i + 1] == '>') {
            // The level went up at "<name", before it was known that the element is empty. For
            // "<br/>" the rise and this drop cancel out, and the line does not become a fold
            // header.
            if (fold && l.next > SC_FOLDLEVELBASE) --l.next;  // the empty element opened nothing
            l.StyleTo(l.i + 2, Tag);
            l.state = InText;
          } else if (c == '"' || c == '\'') {
            l.StyleTo(l.i + 1, c == '"' ? DoubleString : SingleString);
            l.state = c == '"' ? InDouble : InSingle;
          } else if (IsNameByte(c)) {
            size_t j = l.i + 1;
            while (j < l.b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
            l.StyleTo(j, Attribute);
          } else {
            l.StyleTo(l.i + 1, IsBlank(c) ? Text : Other);
          }
          continue;
        default:
          break;
      }
      // Text.
      if (c == '<') {
        // The longer marks must be tried before "<!", which would match comments and CDATA too.
        if (At(t, l.i, l.b, "<!--")) {
          l.StyleTo(l.i + 4, Comment);
          l.state = InComment;
        } else if (At(t, l.i, l.b, "<![CDATA[")) {
          l.StyleTo(l.i + 9, CData);
          l.state = InCData;
        } else if (At(t, l.i, l.b, "<?")) {
          l.StyleTo(l.i + 2, Start);
          l.state = InInstruction;
        } else if (At(t, l.i, l.b, "<!")) {
          l.StyleTo(l.i + 2, Start);
          l.state = InDeclaration;
        } else if (At(t, l.i, l.b, "</")) {
          // The block closes at "</", not at the ">" that may come lines later. The lower limit
          // keeps stray end tags from sinking below the base level.
          if (fold && l.next > SC_FOLDLEVELBASE) --l.next;
          l.StyleTo(l.i + 2, TagEnd);
          l.state = InEndTag;
        } else if (l.i + 1 < l.b && IsNameStart(static_cast<unsigned char>(t[l.i + 1]))) {
          size_t j = l.i + 2;
          while (j < l.b && IsNameByte(static_cast<unsigned char>(t[j]))) ++j;
          // The upper limit keeps very deep nesting from spilling out of the level's number bits
          // into its flags.
          if (fold && l.next < SC_FOLDLEVELNUMBERMASK) ++l.next;
          l.StyleTo(j, Tag);
          l.state = InTag;
        } else {
          l.StyleTo(l.i + 1, Text);
        }
      } else if (c == '&') {
        // Takes at most 63 bytes after the "&", so a stray one cannot colour a long stretch of
        // text. In "&amp;" the scan stops at the ";", which is then added, making 5 bytes; a lone
        // "&" is styled by itself.
        size_t j = l.i + 1;
        while (j < l.b && j - l.i < 64 && (IsNameByte(static_cast<unsigned char>(t[j])) || t[j] == '#')) ++j;
        if (j < l.b && t[j] == ';') ++j;
        l.StyleTo(j, Entity);
      } else {
        l.StyleTo(l.i + 1, Text);
      }
    }
  });
}

}  // namespace plat::codeedit
