// The caret-context scan on a table of texts, with the styles a lexer would
// give them (comments and strings skipped), and on input that must neither
// crash nor take long.
#include <gtest/gtest.h>

#include <string>

#include "widgets/DT_UI_LineEdit_Win32.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// A text with a style for each byte: '1' comment, '6' string, else 0. The
// reads it was asked for are counted to show the scan stays linear.
class FakeSource : public CaretContextSource {
public:
  FakeSource(std::string text, std::string styles) : m_text(std::move(text)), m_styles(std::move(styles)) {}
  int32_t Length() override { return int32_t(m_text.size()); }
  std::string Range(int32_t start, int32_t end) override {
    ++reads;
    EXPECT_LE(end - start, 201);
    EXPECT_GE(start, 0);
    EXPECT_LE(end, Length());
    return m_text.substr(size_t(start), size_t(end - start));
  }
  int32_t StyleAt(int32_t pos) override {
    return size_t(pos) < m_styles.size() && m_styles[size_t(pos)] != ' ' ? m_styles[size_t(pos)] - '0' : 0;
  }
  int reads = 0;

private:
  std::string m_text, m_styles;
};

// "Scope[a,b,c] FuncScope[..] ArgIndex Filter" with "-" for an empty index.
std::string Describe(Var& out) {
  auto names = [](Var& v) {
    std::string s = "[";
    Ref<VarArray> a = v.GetArray();
    for (int32_t i = 0; i < a->GetValueCount(); ++i) {
      if (i)
        s += ",";
      Var& e = a->GetElement(i).value;
      s += e.GetType() == VarTypeUninit ? "-" : Utf8(e.GetStringW());
    }
    return s + "]";
  };
  return "Scope" + names(out[u"Scope"]) + " FuncScope" + names(out[u"FuncScope"]) + " " +
         std::to_string(out[u"ArgIndex"].GetInt32()) + " " + (out[u"Filter"].GetBool() ? "filter" : "nofilter");
}

TEST(CaretContext, NamesTheChainAndTheCallTheCaretStandsIn) {
  const struct {
    const char* text;
    const char* styles;
    bool named;
    const char* expected;
  } cases[] = {
      {"app.forms.ma", "", true, "Scope[ma,forms,app] FuncScope[] 0 filter"},
      {"app.forms.", "", true, "Scope[-,forms,app] FuncScope[] 0 nofilter"},
      {"foo.bar(1, x", "", true, "Scope[x] FuncScope[bar,foo] 1 filter"},
      {"foo.bar(1, ", "", true, "Scope[] FuncScope[bar,foo] 1 nofilter"},
      // A nested call is skipped over; its arguments count nothing.
      {"f(g(1, 2), h.", "", true, "Scope[-,h] FuncScope[f] 1 nofilter"},
      {"x = a[1].b", "", true, "Scope[b,a[1]] FuncScope[] 0 filter"},
      {"a; b.c", "", true, "Scope[c,b] FuncScope[] 0 filter"},
      // Comments and strings are passed over as if absent.
      {"f(\"a;(\", x", "  66666   ", true, "Scope[x] FuncScope[f] 1 filter"},
      {"obj /* c */ .m", "    1111111  ", true, "Scope[m,obj] FuncScope[] 0 filter"},
      // Two names in a row end the chain; so does a closing call after a name.
      {"new Foo", "", true, "Scope[Foo] FuncScope[] 0 filter"},
      {"", "", false, "Scope[] FuncScope[] 0 nofilter"},
      {"(", "", false, "Scope[] FuncScope[] 0 nofilter"},
      {")))", "", false, "Scope[] FuncScope[] 0 nofilter"},
      // A number is a name too.
      {"1 + 2", "", true, "Scope[2] FuncScope[] 0 filter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeSource source(c.text, c.styles);
    Var out;
    EXPECT_EQ(ScanCaretContext(source, source.Length(), out), c.named);
    EXPECT_EQ(Describe(out), c.expected);
    EXPECT_EQ(out[u"Pos"].GetInt32(), source.Length());
  }
}

// Arbitrary bytes and a very long line: the scan reads each window once
// and stops within the text.
TEST(CaretContext, LongAndArbitraryTextIsReadWindowByWindow) {
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "a.";
  text += "z";
  FakeSource chain(text, "");
  Var out;
  EXPECT_TRUE(ScanCaretContext(chain, int32_t(text.size()), out));
  EXPECT_LE(chain.reads, int(text.size() / 190) + 2);

  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes.push_back(char((i * 7919) & 0xFF));
  for (int32_t p : {0, 1, 5000, 99999, 100000, 200000, -3}) {
    FakeSource noise(bytes, "");
    Var o;
    ScanCaretContext(noise, p, o);
    EXPECT_LE(noise.reads, 100000 / 190 + 2);
  }
}

}  // namespace
