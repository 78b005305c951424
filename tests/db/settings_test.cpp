// The settings database: through its C++ interface in the common scope, and
// from application documents run by the morvane program, read back with the
// sqlite3 tool.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "types/DT_Macro.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace dbtest;

namespace {

// Gives each test a settings database of its own below a new scratch directory. Settings,
// Repository and Status are reached through static calls, so what one test leaves in them has to
// be cleared here for the next.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureEvents();
    Status::ClearError();
    Repository::Init();
    dir = ScratchDir();
    // Must precede the test's first Settings call, since the database is created below this
    // directory; the last argument replaces a value that is already set.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    file = dir + "/morvane/_settings.kvd";  // no application: no name
  }
  void TearDown() override {
    // Without this the database would stay open into the next test, whose file lies in another
    // directory.
    Settings::Close();
    Repository::Term();
    Status::ClearError();
  }
  std::string dir, file;
};

TEST_F(SettingsTest, NamesRoundTripExactlyAndPatternsMatchWholeKeys) {
  // Apart from the first, each name holds something with a meaning in SQL, in LIKE patterns or in
  // the stored key, where a backslash separates scope and name.
  const char16_t* names[] = {u"plain", u"it's", u"100%", u"a_b", u"back\\slash", u"x'); DROP TABLE property;--"};
  for (const char16_t* name : names) Settings::Save(nullptr, name, Var::VarFromString(String(u"v:") + name));
  // Saving an existing name replaces its value, so the count below is 1 for this key and six rows
  // remain after seven saves.
  Settings::Save(nullptr, u"plain", Var::VarFromString(u"second"));
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM property WHERE name = '~cmn\\plain';"), "1\n");
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"plain", Var()).GetStringW()), "second");
  // Starts at 1 because names[0], "plain", now holds "second" instead of its "v:" value.
  for (size_t i = 1; i < sizeof names / sizeof *names; ++i)
    EXPECT_EQ(Settings::Load(nullptr, names[i], Var()).GetStringW(), String(u"v:") + names[i]);
  Var fallback = Var::VarFromString(u"default");
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"never", fallback).GetStringW()), "default");
  // Taken as a LIKE pattern, a%b would match the stored a_b and return "v:a_b"; the fallback shows
  // that names are compared exactly.
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"a%b", fallback).GetStringW()), "default");  // no wildcard in a name

  Var found;
  ASSERT_TRUE(Settings::Enumerate(nullptr, u"%", found));
  EXPECT_EQ(found.GetValueCount(), 6);
  // The first element of a found entry is the full key, with the "~cmn" scope in front, not the
  // bare name that was saved.
  EXPECT_EQ(Utf8(found[0][0].GetStringW()), "~cmn\\plain");
  Var untouched = Var::VarFromString(u"kept");
  // Without a match the result variable is left alone, so a caller has to go by the return value.
  EXPECT_FALSE(Settings::Enumerate(nullptr, u"zz%", untouched));
  EXPECT_EQ(Utf8(untouched.GetStringW()), "kept");
  ASSERT_TRUE(Settings::Enumerate(nullptr, u"100%", found));  // the pattern's own % is a wildcard
  EXPECT_EQ(found.GetValueCount(), 1);
  Settings::DeleteMatching(nullptr, u"a_b");
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"a_b", fallback).GetStringW()), "default");
  Settings::Delete(nullptr, u"it's");
  // Six keys less a_b and it's leave 4, so neither deletion took a neighbour with it.
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM property;"), "4\n");
  EXPECT_EQ(Cli(file, ".tables"), "property\n");

  String expanded = MacroExpander().Expand(u"[{setting.plain}]");
  EXPECT_EQ(Utf8(expanded), "[second]");
}

TEST_F(SettingsTest, NestedBatchesReachOtherReadersOnlyAtTheOutermostEnd) {
  // Saved outside a batch, so the file already has one committed row to compare with.
  Settings::Save(nullptr, u"start", Var::VarFromString(u"0"));
  Settings::BeginBatch();
  Settings::BeginBatch();
  Settings::Save(nullptr, u"a", Var::VarFromString(u"1"));
  Settings::EndBatch();
  EXPECT_EQ(Settings::GetBatchLevel(), 1);
  // The tool is a separate reader and sees only what is committed: "a" is missing although the
  // inner batch, level 2 to 1, has ended.
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM property;"), "1\n");  // still inside the outer batch
  Settings::EndBatch();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM property;"), "2\n");
  Settings::EndBatch();  // unbalanced: nothing, and the level stays 0
  EXPECT_EQ(Settings::GetBatchLevel(), 0);
  // Had the extra EndBatch taken the level to -1, this would bring it to 0 and not 1.
  Settings::BeginBatch();
  EXPECT_EQ(Settings::GetBatchLevel(), 1);
  Settings::EndBatch();
}

// Application documents: the script members, the scopes and the file's mode.
std::string App(const char* name, const char* guid, bool common, const std::string& script) {
  // The arguments are pasted in unescaped, so name and guid must be fit for an attribute and the
  // script must not contain the end of a CDATA section. The appended shutdown ends the run.
  return std::string("<?xml version=\"1.0\"?>\n<app-Application Name=\"") + name + "\" GUID=\"" + guid +
         "\" Target=\"WIN32\" runMode=\"console\"" + (common ? " commonSettings=\"1\"" : "") +
         ">\n<app-ScriptModule Name=\"Main\"><![CDATA[\nfunction onInit() {\n" + script +
         "\nshutdown(0);\n}\n]]></app-ScriptModule>\n</app-Application>\n";
}

std::string RunIn(const std::string& dir, const std::string& doc, const std::string& fileName) {
  // The document is named relative to dir, hence the cd in the command. Error output is merged
  // into the result, so a message from the program also fails the exact comparisons.
  WriteFile(dir + "/" + fileName, doc);
  return RunCommand("cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "/cfg' MORVANE_DISPLAY=headless " MORVANE_LOADER
                    " _file=" + fileName + " 2>&1 </dev/null");
}

TEST(SettingsScript, ApplicationsSaveLoadAndShareTheCommonScope) {
  std::string dir = ScratchDir();
  // The raw string hands \\x to the script unchanged, where it means one backslash and an x; the
  // key in the file therefore ends in a single \x.
  std::string out = RunIn(dir, App("One", "5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E51", false, R"(
    saveSetting("color", "red");
    saveSetting("color", "blue");
    saveSetting("it's 100%_\\x", "odd");
    cout.printLine(loadSetting("color", "none"), loadSetting("missing", "dflt"), loadSetting("it's 100%_\\x", "?"));
    closeSettingsDatabase();
    cout.printLine(loadSetting("color", "none"));
)"), "one.xml");
  // The second line is printed after closeSettingsDatabase, so that "blue" was read from the file
  // again.
  EXPECT_EQ(out, "blue dflt odd\r\nblue\r\n");
  std::string file = dir + "/cfg/morvane/One_settings.kvd";
  // Without commonSettings the key starts with the application's GUID, while the file carries its
  // Name. Two saves of color left one row.
  EXPECT_EQ(Cli(file, "SELECT name, value FROM property ORDER BY propid;"),
            "5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E51\\color|blue\n5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E51\\it's 100%_\\x|odd\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Two applications with commonSettings that use one file (the same Name) see each other's values.
  RunIn(dir, App("Shared", "5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E52", true, "saveSetting(\"k\", \"from first\");"), "a.xml");
  out = RunIn(dir, App("Shared", "5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E53", true, "cout.printLine(loadSetting(\"k\", \"none\"));"),
              "b.xml");
  EXPECT_EQ(out, "from first\r\n");
  // Same Name and so the same file, but without commonSettings "k" is looked up under this
  // application's own GUID, where nobody saved it.
  out = RunIn(dir, App("Shared", "5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E54", false, "cout.printLine(loadSetting(\"k\", \"none\"));"),
              "c.xml");
  EXPECT_EQ(out, "none\r\n");
}

TEST(SettingsScript, TwoProcessesSavingAtOnceLoseNothing) {
  std::string dir = ScratchDir();
  auto doc = [](const char* guid, const char* prefix) {
    // Both applications share the Name and the common scope, so they write to one file; the
    // prefixes keep their keys apart, p0 to p39 and q0 to q39.
    return App("Busy", guid, true,
               std::string("for (var i = 0; i < 40; ++i) saveSetting(\"") + prefix + "\" + i, \"v\" + i);");
  };
  WriteFile(dir + "/p.xml", doc("5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E61", "p"));
  WriteFile(dir + "/q.xml", doc("5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E62", "q"));
  std::string env = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "/cfg' MORVANE_DISPLAY=headless ";
  // The first program runs in the background while the second runs in front; wait holds the shell
  // until both have ended, so the count is not taken early.
  RunCommand("mkdir -p '" + dir + "/cfg/morvane' && " + env + MORVANE_LOADER " _file=p.xml </dev/null & " + env +
             MORVANE_LOADER " _file=q.xml </dev/null; wait");
  // 2 x 40 distinct keys: a smaller number would mean that a save was lost while the other process
  // was writing.
  EXPECT_EQ(Cli(dir + "/cfg/morvane/Busy_settings.kvd", "SELECT count(*) FROM property;"), "80\n");
}

}  // namespace
