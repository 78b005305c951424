// File search: the wildcard rules, and findFiles as scripts call it, locally
// and on the (simulated) device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ScriptRun.h"
#include "core/DT_Status.h"
#include "system/DT_FindFiles.h"
#include "system/DT_Wildcard.h"
#include "values/DT_Var.h"

namespace {

// One row of the rule table: `pattern` is tried against the whole of `name`, and `matches` is the
// answer expected.
struct WildcardCase {
  const char16_t* pattern;
  const char16_t* name;
  bool matches;
};

// The dot rules are the least obvious. `*.*` takes `Makefile` and even the empty name, and
// `readme.*` takes `README`, so a final `.*` may stand for no extension. `*.` takes `Makefile` but
// not `a.xml`. `.*` still needs the leading dot. Case is ignored beyond ASCII too, as the accented
// pair shows.
TEST(Wildcard, FollowsTheFileSearchRules) {
  const WildcardCase cases[] = {
      {u"*.*", u"a.xml", true},        {u"*.*", u"Makefile", true},     {u"*.*", u".hidden", true},
      {u"*", u"", true},               {u"*.XML", u"a.xml", true},      {u"*.xml", u"a.xmlx", false},
      {u"?.xml", u"a.xml", true},      {u"?.xml", u"ab.xml", false},    {u"?", u"", false},
      {u"a*b*c", u"aXbYc", true},      {u"a*b*c", u"aXbYcZ", false},    {u"*a", u"banana", true},
      {u"readme.*", u"README", true},  {u"readme.*", u"readme.md", true}, {u"*.", u"Makefile", true},
      {u"*.", u"a.xml", false},        {u"v1.2", u"V1.2", true},        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
      {u"", u"", true},                {u"", u"a", false},              {u"**a**", u"a", true},
      {u"*.*", u"", true},             {u"**.*", u"Makefile", true},    {u".*", u"a.xml", false},
      {u".*", u".hidden", true},       {u"**", u"a.b.c", true},         {u"*.**", u"a.b", true},
  };
  for (const WildcardCase& c : cases)
    EXPECT_EQ(MatchWildcard(String(c.pattern), String(c.name)), c.matches)
        << String(c.pattern).ToUtf8().GetChars() << " ~ " << String(c.name).ToUtf8().GetChars();
}

TEST(Wildcard, APathologicalPatternEndsQuickly) {
  // A backtracking matcher takes exponential time here.
  std::u16string pattern, name(4000, u'a');
  // The pattern becomes 200 pairs of `*a` and a final `b`. The name is 4000 times `a`, so nothing
  // can match the `b`, and naive backtracking would try the ways to share out the letters before
  // giving up.
  for (int i = 0; i < 200; ++i)
    pattern += u"*a";
  pattern += u"b";
  EXPECT_FALSE(MatchWildcard(pattern.c_str(), int(pattern.size()), name.c_str(), int(name.size())));
}

// root/ a.xml B.txt z.xml loop -> root, sub/d.xml sub/deep/deeper/x.xml v1.2/e.xml
class Tree : public testing::Test {
protected:
  void SetUp() override {
    root = MakeScratch();
    for (const char* f : {"a.xml", "B.txt", "z.xml", "sub/d.xml", "sub/deep/deeper/x.xml", "v1.2/e.xml"})
      WriteText(root + "/" + f, "x");
    // The link points back at its own parent. A recursive search that followed it would meet the
    // same files again under `loop/`, which the expected lists do not contain.
    std::filesystem::create_directory_symlink(root, root + "/loop");
  }
  void TearDown() override { RemoveTree(root); }

  // What the script prints, with the tree's folder written as "{root}".
  std::string Run(const std::string& script, const std::string& env = "") {
    // The appended `shutdown(0)` ends the application with the code that the next check expects.
    ScriptRun run = RunScript(script + "\nshutdown(0);", root, env);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string out = run.out;
    // Each round searches from the start again. The loop ends because the text put in no longer
    // contains the folder's path.
    for (size_t at; (at = out.find(root)) != std::string::npos;)
      out.replace(at, root.size(), "{root}");
    return out;
  }
  std::string root;
};

// The recursive case fixes the order: a folder's own matches come before those of its subfolders,
// so `z.xml` precedes `sub/d.xml`. Without arguments the search lists files and folders of the
// current folder and does not descend. A missing folder gives an empty array.
TEST_F(Tree, FindFilesFromAScript) {
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"findFiles('*.xml', '.', true)",
       R"(["{root}/a.xml","{root}/z.xml","{root}/sub/d.xml","{root}/sub/deep/deeper/x.xml","{root}/v1.2/e.xml"])"},
      {"findFiles('*.XML', '" "ROOT" "')", R"(["{root}/a.xml","{root}/z.xml"])"},
      {"findFiles('*.XML', '" "ROOT" "/')", R"(["{root}/a.xml","{root}/z.xml"])"},
      {"findFiles('?.txt')", R"(["{root}/B.txt"])"},
      {"findFiles('*.none', '.', true)", "[]"},
      {"findFiles('*.xml', 'missing', true)", "[]"},
      {"findFiles('*.xml', 'v1.2')", R"(["{root}/v1.2/e.xml"])"},
      {"findFiles('*', 'sub/../sub/deep')", R"(["{root}/sub/deep/deeper"])"},
      {"findFiles('deep/*', 'sub')", R"(["{root}/sub/deep/deeper"])"},
      {"findFiles()", R"(["{root}/a.xml","{root}/B.txt","{root}/loop","{root}/sub","{root}/v1.2","{root}/z.xml"])"},
  };
  std::string script, expected;
  for (const Case& c : cases) {
    std::string call = c.call;
    // The tree's path is known only at run time, so `ROOT` marks its place. One replacement is
    // enough, as no call holds the mark twice.
    if (size_t at = call.find("ROOT"); at != std::string::npos)
      call.replace(at, 4, root);
    script += "cout.printLine(JSON.stringify(" + call + "));\n";
    expected += std::string(c.expected) + "\n";
  }
  EXPECT_EQ(Run(script), expected);
}

TEST_F(Tree, FindFilesOnTheDevice) {
  // Four backslashes here are two in the script and one in its string, so the script asks for
  // `\sub`. The results keep that device form and do not show the local folder.
  std::string script =
      "cout.printLine(JSON.stringify(findFiles('*.xml', '\\\\sub', true, true)));\n"
      "cout.printLine(JSON.stringify(findFiles('*.xml', '\\\\nothing', true, true)));\n";
  EXPECT_EQ(Run(script, "MORVANE_DEVICE_ROOT='" + root + "'"),
            "[\"\\\\sub\\\\d.xml\",\"\\\\sub\\\\deep\\\\deeper\\\\x.xml\"]\n[]\n");
}

// The names are compared through a short key first and in full only when the
// keys tie: whatever the names, the order is the one CompareNoCase gives
// (exact order between names that fold alike).
TEST(FindFilesOrder, AFoldersEntriesComeInCaseFoldedOrderWhateverTheirNames) {
  std::string root = MakeScratch();
  // Several names agree in their first eight letters apart from case, such as `abcdefghij1` and
  // `ABCDEFGHIJ0`. Others hold accented letters, a character beyond 16 bits or a byte that is not
  // UTF-8.
  const char* const names[] = {
      "abcdefghij1", "ABCDEFGHIJ0", "abcdefgh", "ABCDEFGH.x", "abcdefg", "abcdefgZ", "abcdefg_",
      "_under", "Zeta", "zebra", "[bracket", "~tilde", "a", "A.b", "ab", "aB1",
      "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "e", "f", "\xCE\xA9mega", "\xCF\x89mega",
      "x\xE2\x84\xAAy", "xky", "xKz", "\xF0\x9F\x98\x80smile", "\xEF\xBD\x81wide", "abcdefg\xC3\xA9",
      "abcdefgh\xC3\xA9", "\xFFnot-utf8", "1", "10", "9",
  };
  for (const char* name : names)
    WriteText(root + "/" + name, "x");
  Var results;
  FindFiles(u"*", String::FromUtf8(root.c_str()), false, results, false);
  // The equal count shows that no name was lost and keeps the indexes below valid.
  ASSERT_EQ(results.AsArray()->GetValueCount(), int(std::size(names)));
  std::vector<String> found, sorted;
  for (int i = 0; i < results.AsArray()->GetValueCount(); ++i)
    found.push_back(results.AsArray()->GetValue(i).GetStringW());
  sorted = found;
  // Names that fold alike fall back to the exact comparison, so the expected order does not depend
  // on how `std::sort` treats ties.
  std::sort(sorted.begin(), sorted.end(), [](const String& a, const String& b) {
    int folded = CompareNoCase(a.GetWChars(), b.GetWChars());
    return folded != 0 ? folded < 0 : a.Compare(b) < 0;
  });
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_TRUE(found[i] == sorted[i]) << i << ": " << found[i].ToUtf8().GetChars() << " where "
                                       << sorted[i].ToUtf8().GetChars() << " belongs";
  RemoveTree(root);
}

TEST_F(Tree, FindFilesAppendsToWhatTheArrayHolds) {
  Var results;
  results.SetArrayCopy(nullptr);
  results.AsArray()->Append(String()).SetStringW(u"first");
  // `d.*` takes `d.xml` but not the folder `deep` beside it, so one entry joins `first` and the
  // count becomes 2.
  FindFiles(u"d.*", String::FromUtf8(root.c_str()) + u"/sub", false, results, false);
  ASSERT_EQ(results.AsArray()->GetValueCount(), 2);
  EXPECT_EQ(std::string(results.AsArray()->GetValue(1).GetStringW().ToUtf8().GetChars()), root + "/sub/d.xml");
  EXPECT_TRUE(Status::IsOK());
}

}  // namespace
