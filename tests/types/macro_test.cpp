// Macro expansion: placeholder syntax, built-in names, caller resolvers,
// keeping unresolved placeholders and bounded re-expansion.
#include <gtest/gtest.h>

#include <map>

#include "types/DT_Macro.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"

namespace {

// Resolves from a fixed table of texts.
class TableResolver : public MacroExpander {
public:
  std::map<std::u16string, std::u16string> values;
  String Resolve(const String& name, const String& format) override {
    auto it = values.find(name.GetWChars());
    return it == values.end() ? String() : FormatMacroValue(String(it->second.c_str()), format);
  }
};

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

class Macro : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GetMacroHooks();
    MacroHooks hooks;
    hooks.setting = [](NodeId*, const String& key, String& out) {
      if (key.EqualsNoCase(u"logs")) {
        out = u"{tmpdir}logs/";
        return true;
      }
      if (key.EqualsNoCase(u"loop")) {
        out = u"<{setting.loop}>";
        return true;
      }
      return false;
    };
    SetMacroHooks(hooks);
    resolver.values = {{u"name", u"World"}, {u"self", u"x{self}"}, {u"count", u"42"}, {u"a{b", u"brace"}};
  }
  void TearDown() override { SetMacroHooks(saved); }
  MacroHooks saved;
  TableResolver resolver;
};

TEST_F(Macro, ExpansionTable) {
  String tmp = MacroExpander::ResolveBuiltin(u"tmpdir", u"%s", nullptr);
  ASSERT_FALSE(tmp.IsEmpty());
  struct Case {
    const char16_t* text;
    bool keep;
    String expected;
  } cases[] = {
      {u"Hello {name}!", false, u"Hello World!"},
      {u"no braces", false, u"no braces"},
      {u"{unknown}", false, u""},
      {u"[{unknown}]", true, u"[{unknown}]"},
      {u"[{unknown=%05d}]", true, u"[{unknown=%05d}]"},  // a kept placeholder keeps its format
      {u"abc{name", false, u"abc"},                      // unterminated: dropped
      {u"abc{name=%s", true, u"abc"},
      {u"{count=%05d}", false, u"00042"},
      {u"{count=%x}", false, u"2a"},
      {u"{a{b}", false, u"brace"},                       // "{" inside a name is part of it
      {u"{VersionStamp}", false, u"1.0.0.33"},
      {u"{versionstamp=%d}", false, u"1"},               // integer formats read the text as a number
      {u"{VersionStamp=%f}", false, u"1.0.0.33"},        // other formats take it as text
      {u"{w4.tmpdir}", false, tmp},
      {u"{setting.logs}", false, tmp + u"logs/"},        // a value holding placeholders is expanded again
      {u"{this.DayNum=%02d}", false, u"07"},
      {u"{THIS.daynum=%02d}", false, u"07"},
      {u"{DayNum}", false, u"7"},                        // an unknown plain name is a date part
      {u"{this.YearNum}", false, u"2004"},
      {u"{this.nothing}", false, u""},
      {u"{app.name}", false, u""},                       // no application: no value
      {u"{other.thing}", true, u"{other.thing}"},
  };
  DateTime date;  // 7 March 2004, 14:05:09
  date.ParseIso(u"2004-03-07 14:05:09");
  ASSERT_TRUE(date.IsValid());
  for (const auto& c : cases) {
    MacroContext context;
    context.keep = c.keep;
    context.date = &date;
    EXPECT_EQ(Utf8(resolver.Expand(c.text, &context)), Utf8(c.expected)) << Utf8(String(c.text));
  }
}

TEST_F(Macro, SelfReferencingValuesStop) {
  String out = resolver.Expand(u"{self}");
  EXPECT_EQ(Utf8(out), std::string(kMacroMaxDepth + 1, 'x') + "{self}");
  String loop = resolver.Expand(u"{setting.loop}");
  std::string expected;
  for (int i = 0; i <= kMacroMaxDepth; ++i)
    expected += "<";
  expected += "{setting.loop}";
  for (int i = 0; i <= kMacroMaxDepth; ++i)
    expected += ">";
  EXPECT_EQ(Utf8(loop), expected);
}

TEST_F(Macro, DateResolverAndTheCurrentTime) {
  DateTime date;
  date.ParseIso(u"2004-03-07 14:05:09");
  DateMacroResolver resolver(date);
  EXPECT_EQ(Utf8(resolver.Resolve(u"Hour24", u"%02d")), "14");
  EXPECT_EQ(Utf8(resolver.Resolve(u"nothing", u"%s")), "");
  // Plain names are date parts of the context's date.
  MacroContext context;
  context.date = &date;
  EXPECT_EQ(Utf8(resolver.Expand(u"{Hour24=%02d}:{minute=%02d} on {monthnum}/{DAYNUM}", &context)), "14:05 on 3/7");
  // Without a date in the context, date parts come from the current local time.
  EXPECT_FALSE(MacroExpander().Expand(u"{this.LongYearNum}").IsEmpty());
}

TEST_F(Macro, NullTextAndNamedArguments) {
  EXPECT_TRUE(resolver.Expand(static_cast<const char16_t*>(nullptr)).IsEmpty());
  MacroArg args[] = {{u"file", {FormatValue::Text, 0, 0, u"a.txt"}},
                     {u"code", {FormatValue::Int, 255, 0, nullptr}},
                     {nullptr, {FormatValue::Int, 0, 0, nullptr}}};
  NamedArgResolver named(args);
  EXPECT_EQ(Utf8(named.Expand(u"{file} failed with {code=0x%08x}; {File}")), "a.txt failed with 0x000000ff; ");
}

TEST_F(Macro, BuiltinFolders) {
  String exe = MacroExpander::ResolveBuiltin(u"EXEDIR", u"%s", nullptr);
  ASSERT_FALSE(exe.IsEmpty());
  EXPECT_EQ(exe.GetAt(0), u'/');
  EXPECT_EQ(exe.GetAt(exe.Length() - 1), u'/');
  // Without an application or an _appdir value there is no application
  // folder: the executable's is no stand-in for it.
  EXPECT_EQ(Utf8(MacroExpander::ResolveBuiltin(u"appdir", u"%s", nullptr)), "");
  EXPECT_FALSE(MacroExpander::ResolveBuiltin(u"BuildDate", u"%s", nullptr).IsEmpty());
}

}  // namespace
