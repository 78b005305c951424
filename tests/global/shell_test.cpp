// The shell members as scripts call them: special folders, shortcuts as
// desktop entries (checked with desktop-file-validate), starting programs
// and opening documents, and file types.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "ScriptRun.h"
#include "TestWait.h"

#include "Shell.h"
namespace {

// Each test gives Run a script, compares what it prints, then looks at the files, registry values
// or started programs it left behind. Home, config, data and both registry files point into one
// scratch folder, made before and removed after each test, so tests share nothing and the user's
// own settings stay out. Started programs can outlive the script, so their output is read through
// AwaitFile and not straight after Run.
class Shell : public testing::Test {
protected:
  void SetUp() override {
    root = MakeScratch();
    // The desktop gets a name other than the usual one, so a result ending in Schreibtisch shows
    // that this file was read. $HOME stays unexpanded here.
    WriteText(root + "/config/user-dirs.dirs", "# made by a test\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    env = "HOME='" + root + "' XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root +
          "/data' MORVANE_REGISTRY_USER='" + root + "/user.reg' MORVANE_REGISTRY_MACHINE='" + root + "/machine.reg'";
  }
  void TearDown() override { RemoveTree(root); }

  // extraEnv follows the common settings. A non-zero exit code is recorded as a failure, yet the
  // output is still returned, so the caller's comparison runs too.
  std::string Run(const std::string& script, const std::string& extraEnv = "") {
    ScriptRun run = RunScript(script + "\nshutdown(0);", root, env + " " + extraEnv);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string out = run.out;
    // The scratch path differs from run to run, so expected texts hold {root} in its place. Each
    // search restarts at the beginning and ends because the replacement does not contain the path;
    // root must not be empty.
    for (size_t at; (at = out.find(root)) != std::string::npos;)
      out.replace(at, root.size(), "{root}");
    return out;
  }

  // Waits up to five seconds for a file that a started process writes.
  std::string AwaitFile(const std::string& path) {
    // The marker is awaited, not the file itself, because the programs touch it last: a file that
    // merely exists may be half written. A timeout is not reported here, so callers must check the
    // text.
    testwait::Until([&] { return std::filesystem::exists(path + ".done"); }, testwait::kEventSeconds, 50);
    return ReadText(path);
  }

  std::string root, env;
};

TEST_F(Shell, SpecialFolders) {
  // When a call throws, show prints the second line of the error's short description, so one
  // failing folder does not stop the rest.
  std::string out = Run(
      "function show(what, f) { try { cout.printLine(what + ' ' + f()); } catch (e) { cout.printLine(what + ' ' + "
      "err.shortDescription.split('\\n')[1]); } }\n"
      "show('0', function () { return getSpecialFolder(0); });\n"
      "show('programfiles', function () { return getSpecialFolder('ProgramFiles'); });\n"
      "show('desktop', function () { return getSpecialFolder('desktop', false); });\n"
      "show('1', function () { return getSpecialFolder(1, false); });\n"
      "show('documents', function () { return getSpecialFolder('documents'); });\n"
      "show('common desktop', function () { return getSpecialFolder(1, true, true); });\n"
      "show('startmenu', function () { return getSpecialFolder('startmenu'); });\n"
      "show('common startmenu', function () { return getSpecialFolder(2, false, true); });\n"
      "show('device 0', function () { return getSpecialFolder(0, false, false, true); });\n"
      "show('device 2', function () { return getSpecialFolder(2, false, false, true); });\n",
      "MORVANE_DEVICE_ROOT='" + root + "/device'");
  // Number and name give the same folder (0 and ProgramFiles, 1 and desktop). An undefined result
  // and a thrown error are distinct outcomes: documents gives the first, the common desktop the
  // second.
  EXPECT_EQ(out,
            "0 /opt/\nprogramfiles /opt/\ndesktop {root}/Schreibtisch\n1 {root}/Schreibtisch\ndocuments undefined\n"
            "common desktop SHGetSpecialFolderPathW\nstartmenu {root}/data/applications\n"
            "common startmenu /usr/local/share/applications\n"
            "device 0 \\Windows\\Start Menu\\Programs\ndevice 2 \\Windows\\Start Menu\\\n");
  EXPECT_FALSE(std::filesystem::exists(root + "/Schreibtisch"));  // not asked to create it
  EXPECT_TRUE(std::filesystem::is_directory(root + "/data/applications"));  // created by default
}

// The Exec value as the desktop reads it: the string escapes undone, then
// the one quoted argument unquoted and "%%" made "%".
std::string ExecTarget(const std::string& entry) {
  // The leading newline keeps keys that merely end in Exec, such as TryExec, from matching; the
  // value starts six characters on.
  size_t at = entry.find("\nExec=");
  std::string raw = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6), value, arg;
  // A backslash is dropped and the next character kept, whatever it is. A target's single
  // backslash is thus four in the file, two after this pass and one after the next.
  for (size_t i = 0; i < raw.size(); ++i)
    value += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
  bool quoted = !value.empty() && value[0] == '"';
  // The closing quote is taken to be the last character. An empty value counts as unquoted, so the
  // bound stays 0 and does not wrap.
  for (size_t i = quoted ? 1 : 0; i < value.size() - (quoted ? 1 : 0); ++i) {
    if (quoted && value[i] == '\\')
      ++i;
    else if (value[i] == '%')
      ++i;
    arg += value[i];
  }
  return arg;
}

TEST_F(Shell, ALocalShortcutIsAValidDesktopEntryThatRunsTheTargetAsItIs) {
  // Space, quote, percent, dollar, backtick and backslash each need care in an Exec value, so one
  // target holds them all.
  const std::string target = "/opt/my app/run \"now\" 100% $HOME `x` \\.sh";
  std::string out = Run("createShortcut(getSpecialFolder('desktop') + '/Menu/My App.lnk', " +
                        std::string("'/opt/my app/run \"now\" 100% $HOME `x` \\\\.sh', false, '/srv/work dir');\n") +
                        "createShortcut('plain.lnk', '/usr/bin/true');\ncout.printLine('made');");
  EXPECT_EQ(out, "made\n");
  // The script asked for .lnk in a Menu folder that did not exist: the extension becomes .desktop
  // and the folder is made.
  std::string path = root + "/Schreibtisch/Menu/My App.desktop";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(testshell::System(("desktop-file-validate '" + path + "' && desktop-file-validate '" + root + "/plain.desktop'").c_str()), 0);
  std::string entry = ReadText(path);
  EXPECT_EQ(ExecTarget(entry), target);
  EXPECT_NE(entry.find("\nName=My App\n"), std::string::npos);
  EXPECT_NE(entry.find("\nPath=/srv/work dir\n"), std::string::npos);
  EXPECT_EQ(ExecTarget(ReadText(root + "/plain.desktop")), "/usr/bin/true");
}

TEST_F(Shell, ADeviceShortcutIsReplacedAndItsTargetQuotedOnce) {
  std::string device = root + "/device";
  WriteText(device + "/Windows/Desktop/app.lnk", "old");
  std::string out = Run("createShortcut('\\\\Windows\\\\Desktop\\\\app.lnk', '\\\\Program Files\\\\app.exe', true);\n"
                        "createShortcut('\\\\Windows\\\\Desktop\\\\two.lnk', '\"\\\\x.exe\"', true);\n"
                        "cout.printLine('made');",
                        "MORVANE_DEVICE_ROOT='" + device + "'");
  EXPECT_EQ(out, "made\n");
  // The number counts the characters after the #, quotes included: 22 for the path plus 2 is 24.
  // Nothing of the old content remains.
  EXPECT_EQ(ReadText(device + "/Windows/Desktop/app.lnk"), "24#\"\\Program Files\\app.exe\"");
  EXPECT_EQ(ReadText(device + "/Windows/Desktop/two.lnk"), "8#\"\\x.exe\"");
}

TEST_F(Shell, AProgramStartsWithItsArgumentsInItsFolderAndADocumentGoesToTheOpener) {
  // The output file is named after $0, so it lands beside the tool although the tool runs in the
  // work folder.
  WriteText(root + "/tool.sh", "#!/bin/sh\npwd > \"$0.out\"\nfor a in \"$@\"; do echo \"[$a]\" >> \"$0.out\"; done\ntouch \"$0.out.done\"\n");
  chmod((root + "/tool.sh").c_str(), 0755);
  WriteText(root + "/bin/xdg-open",
            "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> \"" + root + "/opened\"; done\ntouch \"" + root + "/opened.done\"\n");
  chmod((root + "/bin/xdg-open").c_str(), 0755);
  std::filesystem::create_directory(root + "/work");
  // After C++ and script unescaping the last argument reads a\"b, which must reach the tool as
  // a"b.
  std::string out = Run("shellExecute('tool.sh', 'one \"two three\" a\\\\\"b', '" + root + "/work', 'open');\n"
                        "shellExecute('my document; rm -rf x.txt');\n"
                        "shellExecute('--help');\n"
                        "cout.printLine('started');",
                        "PATH='" + root + "/bin':\"$PATH\"");
  EXPECT_EQ(out, "started\n");
  EXPECT_EQ(AwaitFile(root + "/tool.sh.out"), root + "/work\n[one]\n[two three]\n[a\"b]\n");
  std::string opened = AwaitFile(root + "/opened");
  // Both openers touch the same marker, so it may appear when only one has finished; the text is
  // read again until the second document shows up.
  testwait::Until(
      [&] {
        opened = ReadText(root + "/opened");
        return opened.find("--help") != std::string::npos;
      },
      testwait::kEventSeconds, 50);
  // Each document is the opener's one argument; one that looks like an option is made a path.
  EXPECT_NE(opened.find("[my document; rm -rf x.txt]\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find("[./--help]\n"), std::string::npos) << opened;
}

TEST_F(Shell, FileTypesAreTheSameWithOrWithoutTheDotAndRemovalWantsIt) {
  // The '-' default makes a missing value visible in the printed line.
  std::string script =
      "function keys() { var k = 'HKEY_CLASSES_ROOT\\\\';\n"
      "  return [getRegistryValue(k + '.abc', '', '-'), getRegistryValue(k + 'abc.file', '', '-'),\n"
      "          getRegistryValue(k + 'abc.file\\\\Shell\\\\Open\\\\Command', '', '-')].join('|'); }\n"
      "addFileExtension('EXT', 'Abc documents', '/opt/abc/bin/abc viewer');\n"
      "cout.printLine(keys());\n"
      "removeFileExtension('abc');\n"
      "cout.printLine(keys());\n"
      "removeFileExtension('.abc');\n"
      "cout.printLine(getRegistrySubKeyCount('HKEY_CLASSES_ROOT\\\\abc.file'));\n";
  std::string withDot = script, without = script;
  withDot.replace(withDot.find("EXT"), 3, ".abc");
  without.replace(without.find("EXT"), 3, "abc");
  for (const std::string& s : {withDot, without}) {
    // The script is cut before the first removal to print mimeapps.list while the type is
    // registered. Both rounds use the same folder, so the second starts from what the first left.
    std::string out = Run(s.substr(0, s.find("removeFileExtension('abc')")) +
                          "cout.printLine(loadFileAsText('" + root + "/config/mimeapps.list'));\n" +
                          s.substr(s.find("removeFileExtension('abc')")));
    // The keys are unchanged after removing 'abc'; only '.abc' takes the type away, leaving 0
    // subkeys.
    EXPECT_EQ(out,
              "abc.file|Abc documents|/opt/abc/bin/abc viewer \"%1\"\n"
              "[Default Applications]\napplication/x-morvane-abc=morvane-abc.desktop\n\n"
              "abc.file|Abc documents|/opt/abc/bin/abc viewer \"%1\"\n"
              "0\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/data/mime/packages/morvane-abc.xml"));
    EXPECT_FALSE(std::filesystem::exists(root + "/data/applications/morvane-abc.desktop"));
    EXPECT_EQ(ReadText(root + "/config/mimeapps.list"), "[Default Applications]\n");
  }
}

TEST_F(Shell, ARegisteredFileTypeIsAValidDesktopEntryAndMimePackage) {
  // The description needs escaping in XML, and the program path holds a space and a percent sign,
  // which Exec must quote and double.
  std::string out = Run("addFileExtension('.q-z', 'Q <files> & more', '/opt/q z/bin/q%d');\ncout.printLine('ok');");
  EXPECT_EQ(out, "ok\n");
  std::string entry = root + "/data/applications/morvane-q-z.desktop";
  EXPECT_EQ(testshell::System(("desktop-file-validate '" + entry + "'").c_str()), 0);
  EXPECT_EQ(testshell::System(("xmllint --noout '" + root + "/data/mime/packages/morvane-q-z.xml'").c_str()), 0);
  EXPECT_NE(ReadText(entry).find("\nExec=\"/opt/q z/bin/q%%d\" %f\n"), std::string::npos);
}

}  // namespace
