// Fuzzes the JavaScript lexer with folding: any bytes, lexed whole and then
// again after an edit in the middle, must give every byte a style of the
// lexer's table, fold levels inside the level range, and the same styles as
// lexing the edited text from scratch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codeedit/CodeEditMessages.h"
#include "platform/codeedit/Lexer.h"

using namespace plat;
using namespace plat::codeedit;

namespace {

void LexAll(Document& doc, const LexerSettings& settings, int32_t firstLine) {
  StyleWriter out(doc);
  LexJavaScript(out, firstLine, doc.Length(), settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  LexerSettings settings;
  settings.keywords[0].Set("function var if for return");
  settings.keywords[1].Set("app");
  settings.keywords[2].Set("Math");
  settings.properties["fold"] = "1";
  settings.properties["escript.case.sensitive"] = size % 2 ? "1" : "0";
  Document doc;
  doc.Insert(0, text);
  LexAll(doc, settings, 0);
  for (size_t i = 0; i < doc.Length(); ++i)
    if (doc.StyleAt(i) > 12) __builtin_trap();
  for (int32_t line = 0; line < doc.LineCount(); ++line) {
    int32_t level = doc.Line(line).level;
    if ((level & SC_FOLDLEVELNUMBERMASK) < SC_FOLDLEVELBASE || (level & ~(SC_FOLDLEVELNUMBERMASK | SC_FOLDLEVELHEADERFLAG)))
      __builtin_trap();
  }
  // An edit in the middle, restyled from its line, must match a fresh lex.
  size_t at = size / 2;
  doc.Insert(at, "/*{\"");
  LexAll(doc, settings, doc.LineOf(doc.EndStyled()));
  Document fresh;
  fresh.Insert(0, doc.Text());
  LexAll(fresh, settings, 0);
  for (size_t i = 0; i < doc.Length(); ++i)
    if (doc.StyleAt(i) != fresh.StyleAt(i)) __builtin_trap();
  if (doc.Check()) __builtin_trap();
  return 0;
}
