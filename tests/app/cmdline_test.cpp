// Command-line tokens, named arguments and the version and target tests.
#include "host/DT_CmdLine.h"

#include <gtest/gtest.h>

namespace {

std::string U8(const String& s) { return std::string(s.ToUtf8().GetChars()); }

struct TokenCase {
  const char16_t* text;
  std::vector<std::string> tokens;
};

TEST(CmdLine, TokenizesBlanksQuotesAndEquals) {
  // Quotes group text and are dropped, whether they open the token or follow the equals sign, but
  // a pair with nothing between them stays in the token as two quote characters. An equals sign
  // with blanks on both sides becomes its own token; the second one in _x=a=b is plain text.
  const TokenCase cases[] = {
      {u"prog _file=a.xml", {"prog", "_file=a.xml"}},
      {u"prog _appdir = /opt/x-y", {"prog", "_appdir", "=", "/opt/x-y"}},
      {u"prog \"_file=my doc.xml\"", {"prog", "_file=my doc.xml"}},
      {u"prog _file=\"my doc.xml\" x", {"prog", "_file=my doc.xml", "x"}},
      {u"prog \"\"", {"prog", "\"\""}},
      {u"  a\t b  ", {"a", "b"}},
      {u"prog _x=a=b", {"prog", "_x=a=b"}},
  };
  for (const TokenCase& c : cases) {
    std::vector<String> tokens = TokenizeCommandLine(c.text);
    std::vector<std::string> got;
    for (const String& t : tokens)
      got.push_back(U8(t));
    EXPECT_EQ(got, c.tokens) << U8(c.text);
  }
}

TEST(CmdLine, NamedArgumentsInTheirForms) {
  // The text mixes the spellings of an argument: equals sign attached, with blanks on both sides,
  // and with a blank before it alone. _FILE is looked up as _file below, so names must match
  // without regard to case.
  SetCommandLineText(u"prog _FILE=one.xml _appdir = /a/b _runmode =console _hive=\"/x y/h.hive\" _file=two.xml");
  EXPECT_EQ(U8(GetCommandLineArg(u"_appdir")), "/a/b");
  EXPECT_EQ(U8(GetCommandLineArg(u"_runmode")), "console");
  EXPECT_EQ(U8(GetCommandLineArg(u"_hive")), "/x y/h.hive");
  EXPECT_EQ(U8(GetCommandLineArg(u"_missing")), "");
  // Repeated arguments come back in order through the index.
  int index = 0;
  EXPECT_EQ(U8(GetCommandLineArg(u"_file", &index)), "one.xml");
  EXPECT_EQ(U8(GetCommandLineArg(u"_file", &index)), "two.xml");
  EXPECT_EQ(U8(GetCommandLineArg(u"_file", &index)), "");
  // The failed search leaves the index at the token count, past the last token.
  EXPECT_EQ(index, GetCommandLineTokenCount());
  EXPECT_TRUE(HasCommandLineSwitch(u"_RUNMODE"));
  EXPECT_FALSE(HasCommandLineSwitch(u"_service_install"));
  TermCommandLine();
}

TEST(CmdLine, NameWithoutEqualsIsNoArgument) {
  SetCommandLineText(u"prog _appdir /a/b");
  EXPECT_EQ(U8(GetCommandLineArg(u"_appdir")), "");
  SetCommandLineText(u"prog _appdir =");
  // An equals sign with nothing after it gives the same empty text as a missing argument, so this
  // result alone cannot tell the two apart.
  EXPECT_EQ(U8(GetCommandLineArg(u"_appdir")), "");
  TermCommandLine();
}

TEST(CmdLine, ArgumentsFromArgvKeepBlanks) {
  const char* argv[] = {"prog", "_file=/tmp/my app.xml", "_appid=ABC"};
  SetCommandLineArguments(3, argv);
  EXPECT_EQ(U8(GetCommandLineArg(u"_file")), "/tmp/my app.xml");
  // The text rebuilt from argv quotes the whole token that holds a blank, a form the tokenizer
  // reads back as one token.
  EXPECT_EQ(U8(GetCommandLineText()), "prog \"_file=/tmp/my app.xml\" _appid=ABC");
  TermCommandLine();
}

TEST(CmdLine, NextVersionNumber) {
  const char16_t* p = u"1.20.3";
  // Each call reads one component and moves the pointer past its dot. The last component sets the
  // pointer to null, and a call on null gives 0.
  EXPECT_EQ(NextVersionNumber(&p), 1);
  EXPECT_EQ(NextVersionNumber(&p), 20);
  EXPECT_EQ(NextVersionNumber(&p), 3);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(NextVersionNumber(&p), 0);
  const char16_t* empty = u"..5";
  // An empty component counts as 0: one before the first dot, one between the dots, then 5.
  EXPECT_EQ(NextVersionNumber(&empty), 0);
  EXPECT_EQ(NextVersionNumber(&empty), 0);
  EXPECT_EQ(NextVersionNumber(&empty), 5);
  // A component longer than 19 characters is cut to its first 19.
  const char16_t* longText = u"0000000000000000001234";
  EXPECT_EQ(NextVersionNumber(&longText), 1);
}

TEST(CmdLine, TargetsEqualIgnoringCaseAreCompatible) {
  EXPECT_TRUE(IsTargetCompatible(u"win32", u"WIN32"));
  EXPECT_FALSE(IsTargetCompatible(u"PPC2003", u"WIN32"));
}

}  // namespace
