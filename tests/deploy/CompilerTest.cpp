// sys-Compiler as scripts see it: the messages of a build in order, runtime
// overrides that reach the package but not the application, loaders chosen
// by policy and run mode, failures that end the build with one message, and
// a stopped build that leaves the previous package alone.
#include "DeployFixture.h"

#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/deploy/Package.h"
#include "platform/deploy/Version.h"

#include "Shell.h"
using namespace deploytest;
using namespace plat::deploy;

namespace {

// The lines of the text that do not come from the hive writer (those name a node).
std::string BuildLines(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.find(" [") == std::string::npos)
      kept += line + "\n";
  }
  return kept;
}

// The program part of a package (what precedes its resources).
std::string ProgramOf(const std::string& package) {
  std::string bytes = ReadBytes(package);
  MemorySource source(bytes.data(), bytes.size());
  std::vector<ResourceEntry> entries;
  uint64_t program = 0;
  const char* why = "";
  EXPECT_EQ(ReadResourceTable(source, &entries, &program, &why), TableResult::Ok) << why;
  return bytes.substr(0, program);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.')
        names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

class Compile : public DeployTest {
protected:
  std::string Document(const std::string& appAttributes, const std::string& deployment) {
    std::string text = TallyWith("    " + deployment + "\n");
    if (!appAttributes.empty())
      text.replace(text.find("runMode="), 8, appAttributes + " runMode=");
    return harness::WriteFile(dir, "app.xml", text);
  }
};

TEST_F(Compile, ABuildReportsEachStepInOrder) {
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\" runtime=\"1\" compress=\"1\" codeObfuscation=\"Simple\" "
                                       "requireCurrent=\"1\" runtimePolicy=\"Required\"/>");
  harness::Result r = Build(document, "", dir + "/out/tally.pkg");
  EXPECT_EQ(BuildLines(r.out),
            "information: Building tally.pkg for target WIN32\n"
            "information: Setting app runtime version to 1.0.0.33\n"
            "information: Setting app runtime policy to Required\n"
            "information: Compressing runtime\n"
            "information: Binding runtime\n"
            "information: Building app\n"
            "information: Obfuscating app\n"
            "information: Compressing app\n"
            "information: tally.pkg built successfully.\n"
            "finished true\n")
      << r.err;
  // The package is named by the output path as given, and nothing temporary stays.
  EXPECT_EQ(FilesIn(dir + "/out"), std::vector<std::string>{"tally.pkg"});
  EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(Compile, RequireCurrentBuildsForThisRuntimeAndTheApplicationKeepsItsOwnAttributes) {
  CacheRuntime();
  std::string document = Document("runtimeVersion=\"1.0.0.30\" runtimePolicy=\"Latest\"",
                                  "<app-Deployment Name=\"Pack\" requireCurrent=\"1\" runtimePolicy=\"Required\"/>");
  harness::Result r =
      Build(document, "Pack", dir + "/tally", {"check=5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E01"});
  EXPECT_NE(r.out.find("information: Setting app runtime version to 1.0.0.33\n"
                       "information: Setting app runtime policy to Required\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_NE(r.out.find("runtimeVersion=1.0.0.30 runtimePolicy=Latest"), std::string::npos) << r.out;
  std::string json = Read(dir + "/tally");
  EXPECT_EQ(Json(json, "version"), "1.0.0.33");
  EXPECT_EQ(Json(json, "policy"), "Required");
}

TEST_F(Compile, LatestTakesTheNewestLoaderAndAFixedVersionItsOwnFile) {
  CacheRuntime();
  // A loader and a runtime library of 1.0.0.30 beside those of 1.0.0.33.
  for (const char* loader : {"ldr-WIN32-1_0_0_30", "ldr-WIN32_CONSOLE-1_0_0_30"}) {
    std::string path = home + "/bin/" + loader;
    CopyFile(kBin + "/ldr-WIN32-1_0_0_33", path);
    ASSERT_EQ(WriteVersionNote(path, ParseVersion("1.0.0.30")), 0);
  }
  std::string old = cache + "/mrv-WIN32-1_0_0_30.so";
  CopyFile(kLibrary, old);
  ASSERT_EQ(WriteVersionNote(old, ParseVersion("1.0.0.30")), 0);
  harness::RunProgram("/usr/bin/python3", {std::string(MORVANE_ROOT_DIR) + "/loader/write_md5.py", old});

  const struct {
    const char* attributes;
    const char* loader;
  } cases[] = {
      {"runtimePolicy=\"Latest\"", "ldr-WIN32_CONSOLE-1_0_0_33"},
      {"runtimePolicy=\"Required\" runtimeVersion=\"1.0.0.30\"", "ldr-WIN32_CONSOLE-1_0_0_30"},
      {"runtimePolicy=\"Latest\" runMode=\"desktop\"", "ldr-WIN32-1_0_0_33"},
  };
  for (const auto& c : cases) {
    std::string text = TallyWith("    <app-Deployment Name=\"Pack\"/>\n");
    text.replace(text.find("runMode=\"console\""), 17, c.attributes);
    if (std::string(c.attributes).find("runMode") == std::string::npos)
      text.replace(text.find("Target="), 7, "runMode=\"console\" Target=");
    std::string document = harness::WriteFile(dir, "app.xml", text);
    std::string package = dir + "/pkg";
    harness::Result r = Build(document, "Pack", package);
    ASSERT_NE(r.out.find("built successfully"), std::string::npos) << c.attributes << r.out << r.err;
    EXPECT_EQ(ProgramOf(package), ReadBytes(home + "/bin/" + c.loader)) << c.attributes;
  }
}

// A package replaces its output the way every file is replaced: a rebuild
// over an output that may not be written is refused and the old package
// stays as it was, with nothing temporary left beside it.
TEST_F(Compile, ARebuildOverAReadOnlyPackageIsRefusedAndKeepsIt) {
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\" runtime=\"1\" requireCurrent=\"1\"/>");
  const std::string package = dir + "/out/tally.pkg";
  harness::Result first = Build(document, "Pack", package);
  ASSERT_NE(first.out.find("built successfully"), std::string::npos) << first.out << first.err;
  const std::string before = ReadBytes(package);
  ASSERT_EQ(chmod(package.c_str(), 0444), 0);
  harness::Result second = Build(document, "Pack", package);
  EXPECT_EQ(second.out.find("built successfully"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("error: "), std::string::npos) << second.out;
  EXPECT_EQ(ReadBytes(package), before);
  EXPECT_EQ(FilesIn(dir + "/out"), std::vector<std::string>{"tally.pkg"});
}

TEST_F(Compile, WithoutARuntimeTheBuildEndsWithOneErrorMessage) {
  std::string document = Document("runtimeVersion=\"1.0.0.30\" runtimePolicy=\"Required\"", "<app-Deployment Name=\"Pack\"/>");
  harness::Result r = Build(document, "Pack", dir + "/tally");
  const std::string text =
      "Unable to locate suitable runtime for target.  Check your application runtime policy against your current "
      "Morvane installation. (Policy:Required, Version:1.0.0.30)";
  EXPECT_EQ(r.out,
            "information: Building tally for target WIN32\n"
            "information: Setting app runtime version to 1.0.0.30\n"
            "information: Setting app runtime policy to Required\n"
            "error: " + text + "\n"
            "finished true with " + text + "\n")
      << r.err;
  EXPECT_TRUE(FilesIn(dir).size() > 0);
  EXPECT_EQ(access((dir + "/tally").c_str(), F_OK), -1);
}

TEST_F(Compile, AMissingDeploymentFailsTheStartWithoutABuild) {
  std::string document = Document("", "<app-Deployment Name=\"Pack\"/>");
  harness::Result r = Build(document, "Other", dir + "/tally");
  EXPECT_EQ(r.out.find("finished"), std::string::npos) << r.out;
  EXPECT_NE((r.out + r.err).find("Failed to locate deployment 'Other'"), std::string::npos) << r.out << r.err;
}

TEST_F(Compile, AHiveWriterErrorNamesTheNodeItIsAbout) {
  CacheRuntime();
  std::string document = Document(
      "", "<app-Deployment Name=\"Pack\"/>\n    <app-ScriptModule Name=\"Lost\" GUID=\"0BAD0000000000000000000000000001\" "
          "path=\"" + dir + "/missing.js\"/>");
  harness::Result r = Build(document, "Pack", dir + "/tally");
  EXPECT_NE(r.out.find("error: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[0BAD0000000000000000000000000001]"), std::string::npos) << r.out;
}

// A script module whose file cannot be read would leave the package without
// its code: the build fails with the module's error, names the file, and
// keeps the previous package; with the file back the next build is whole.
TEST_F(Compile, AScriptModuleWhoseFileCannotBeReadFailsTheBuildAndKeepsThePreviousPackage) {
  CacheRuntime();
  const std::string module = dir + "/lib/extra.js";
  const std::string missing =
      "The external ScriptModule '" + module + "' was not found, could not instantiate module 'Extra'.";
  const struct {
    const char* what;
    std::string prepare;  // a shell line that leaves the module's path as the case wants it
    std::string text;     // the error text, empty for "names the file" only
  } cases[] = {
      {"missing", "rm -rf '" + dir + "/lib'", missing},
      {"a folder", "rm -rf '" + dir + "/lib' && mkdir -p '" + module + "'", ""},
  };
  std::string document = Document(
      "", "<app-Deployment Name=\"Pack\"/>\n    <app-ScriptModule Name=\"Extra\" GUID=\"0BAD0000000000000000000000000001\" "
          "path=\"" + module + "\"/>");
  const std::string package = dir + "/out/tally";
  ASSERT_EQ(testshell::System(("mkdir -p '" + dir + "/out'").c_str()), 0);
  for (const auto& c : cases) {
    WriteBytes(package, "the previous package");
    ASSERT_EQ(testshell::System(c.prepare.c_str()), 0) << c.what;
    harness::Result r = Build(document, "Pack", package);
    size_t error = r.out.find("error: ");
    ASSERT_NE(error, std::string::npos) << c.what << r.out << r.err;
    std::string line = r.out.substr(error, r.out.find('\n', error) - error);
    EXPECT_NE(line.find(module), std::string::npos) << c.what << line;
    EXPECT_NE(line.find("[0BAD0000000000000000000000000001]"), std::string::npos) << c.what << line;
    if (!c.text.empty())
      EXPECT_EQ(line, "error: " + c.text + " [0BAD0000000000000000000000000001]") << c.what;
    // One error line; the build ends with its text.
    EXPECT_EQ(r.out.find("error: ", error + 1), std::string::npos) << c.what << r.out;
    EXPECT_EQ(r.out.find("built successfully"), std::string::npos) << c.what << r.out;
    std::string finished = r.out.substr(r.out.find("finished "));
    EXPECT_EQ(finished.rfind("finished true with ", 0), 0u) << c.what << finished;
    EXPECT_NE(finished.find(module), std::string::npos) << c.what << finished;
    EXPECT_EQ(ReadBytes(package), "the previous package") << c.what;
    EXPECT_EQ(FilesIn(dir + "/out"), std::vector<std::string>{"tally"}) << c.what;
    EXPECT_TRUE(FilesIn(tmp).empty()) << c.what;
  }
  // The file back: the next build carries the module and runs it.
  ASSERT_EQ(testshell::System(("rm -rf '" + dir + "/lib' && mkdir -p '" + dir + "/lib'").c_str()), 0);
  WriteBytes(module, "cout.printLine('extra module runs');\n");
  // (A replaced file keeps its permission bits: the placeholder goes.)
  ASSERT_EQ(unlink(package.c_str()), 0);
  harness::Result r = Build(document, "Pack", package);
  EXPECT_NE(r.out.find("tally built successfully.\nfinished true\n"), std::string::npos) << r.out << r.err;
  ASSERT_EQ(testshell::System(("rm -rf '" + dir + "/lib'").c_str()), 0);
  harness::Result run = RunPackage(package);
  EXPECT_NE(run.out.find("extra module runs"), std::string::npos) << run.out << run.err;
}

TEST_F(Compile, AStoppedBuildKeepsThePreviousPackageAndLeavesNothingBehind) {
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\" runtime=\"1\" compress=\"1\"/>");
  std::string package = dir + "/out/tally";
  ASSERT_EQ(testshell::System(("mkdir -p '" + dir + "/out'").c_str()), 0);
  WriteBytes(package, "the previous package");
  harness::Result r = Build(document, "Pack", package, {"stop=1"});
  EXPECT_NE(r.out.find("stopped true"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("error: The build was stopped"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("built successfully"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(package), "the previous package");
  EXPECT_EQ(FilesIn(dir + "/out"), std::vector<std::string>{"tally"});
  EXPECT_TRUE(FilesIn(tmp).empty());
}

// An output folder that fills while the new package is put together beside
// the old one (a small file system of its own, mounted in a private
// namespace): the build ends with an error, and the previous package stays
// whole with nothing left beside it.
TEST_F(Compile, AFullDiskEndsTheBuildWithAnErrorAndKeepsThePreviousPackage) {
  if (getuid() != 0 || harness::RunProgram("/usr/bin/unshare", {"-m", "true"}).code != 0)
    GTEST_SKIP() << "a file system of its own is mounted by the superuser";
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\"/>");
  const std::string out = dir + "/out";
  ASSERT_EQ(testshell::System(("mkdir -p '" + out + "'").c_str()), 0);
  // The package (the loader and the application) is put together in an
  // output folder far too small for it.
  const std::string script = "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 90\n"
                             "printf 'the previous package' > \"$1/tally\" || exit 91\n"
                             "\"$2\" \"_file=$3\" \"app=$4\" deployment=Pack \"out=$1/tally\"\n"
                             "echo \"package: $(cat \"$1/tally\")\"\n"
                             "echo \"files: $(ls -A \"$1\")\"\n";
  harness::Result r = harness::RunProgram(
      "/usr/bin/unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh", out, MORVANE_LOADER, builder, document},
      "", Env(), 60000);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("built successfully"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\npackage: the previous package\nfiles: tally\n"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(FilesIn(tmp).empty());
}

// A build killed while it writes the package (the moment its temporary
// appears beside the output) leaves the previous package or the new one,
// whole: never part of one.
TEST_F(Compile, ABuildKilledWhileWritingLeavesTheOldPackageOrTheNewWhole) {
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\" runtime=\"1\"/>");
  const std::string out = dir + "/out";
  ASSERT_EQ(testshell::System(("mkdir -p '" + out + "'").c_str()), 0);
  const std::string package = out + "/tally";
  WriteBytes(package, "the previous package");
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
  harness::Background build({"_file=" + builder, "app=" + document, "deployment=Pack", "out=" + package}, Env());
  bool killed = false;
  alignas(inotify_event) char events[4096];
  pollfd p{watch, POLLIN, 0};
  while (!killed && poll(&p, 1, 60000) == 1) {
    ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n && !killed;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len && std::string(e->name).rfind("tally.~", 0) == 0)
        killed = kill(build.Pid(), SIGKILL) == 0;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  harness::Result r = build.Wait(60000);
  ASSERT_TRUE(killed) << r.out << r.err;
  EXPECT_EQ(r.code, 128 + SIGKILL) << r.out << r.err;
  const std::string bytes = ReadBytes(package);
  if (bytes != "the previous package") {
    MemorySource source(bytes.data(), bytes.size());
    std::vector<ResourceEntry> entries;
    uint64_t program = 0;
    const char* why = "";
    EXPECT_EQ(ReadResourceTable(source, &entries, &program, &why), TableResult::Ok) << why;
  }
}

// A script that keeps no variable of its compiler still hears the whole
// build: a collection while the build runs must not take the compiler (and
// its handlers) away, or the build is stopped and the application waits for
// an end it is never told of.
TEST_F(Compile, ABuildThatNoScriptVariableHoldsRunsToItsEndThroughACollection) {
  CacheRuntime();
  std::string document = Document("", "<app-Deployment Name=\"Pack\" runtime=\"1\" compress=\"1\"/>");
  std::string unheld = harness::WriteFile(
      dir, "unheld.xml",
      harness::AppXml("Unheld", "C0DE0000000000000000000000000002", "runMode=\"console\"", "",
                      "function startBuild() {\n"
                      "  var c = new sys.Compiler();\n"
                      "  c.applicationPath = getCmdLineArgVal('app');\n"
                      "  c.outputPath = getCmdLineArgVal('out');\n"
                      "  c.onCompileMessage = function(msgType, msgText) { cout.printLine(msgType + ': ' + msgText); };\n"
                      "  c.onCompileFinished = function() {\n"
                      "    cout.printLine('finished ' + c.isFinished + (c.errorText ? ' with ' + c.errorText : ''));\n"
                      "    shutdown(0);\n"
                      "  };\n"
                      "  c.start();\n"
                      "}\n"
                      "function onInit() { startBuild(); doProcessing(true); }\n"));
  harness::Result r =
      harness::RunMorvane({"_file=" + unheld, "app=" + document, "out=" + dir + "/out/tally"}, "", Env(), 30000);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("information: tally built successfully.\nfinished true\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST_F(Compile, TheDeviceDefinitionComesFromTheInstallFoldersCatalogueWithItsSkin) {
  CacheRuntime();
  ASSERT_EQ(testshell::System(("mkdir -p '" + home + "/devices/pocket/skins' '" + home + "/devices/broken'").c_str()), 0);
  WriteBytes(home + "/devices/broken/config.xml", "<not xml");
  const std::string skin =
      "<DeviceEmulatorSkin Name=\"Grey\" GUID=\"DE000000000000000000000000000002\" "
      "BackgroundImage=\"imgGrey\" ScreenRect=\"10,20,110,140\">\n"
      "        <rsc-Image Name=\"imgGrey\" GUID=\"DE000000000000000000000000000003\" Path=\"" MORVANE_TEST_DATA
      "/widgets/apps/pad.bmp\"/>\n    </DeviceEmulatorSkin>\n";
  // The skin inside the device's element, and beside it in a catalogue
  // file's library, as the studio's own definitions keep it.
  const struct {
    const char* layout;
    std::string file;
  } layouts[] = {
      {"inside", "<?xml version=\"1.0\"?>\n<DeviceDefinition Name=\"Pocket\" "
                 "GUID=\"DE000000000000000000000000000001\" Skin=\"Grey\">\n    " + skin + "</DeviceDefinition>\n"},
      {"beside", "<?xml version=\"1.0\"?>\n<ComponentLibrary>\n  <DeviceDefinition Name=\"Pocket\" "
                 "GUID=\"DE000000000000000000000000000001\" Skin=\"Grey\"/>\n  " + skin + "</ComponentLibrary>\n"},
  };
  std::string document = harness::WriteFile(
      dir, "device.xml",
      harness::AppXml("Device", "DE000000000000000000000000000010",
                      "runMode=\"console\" deviceGUID=\"DE000000000000000000000000000001\"",
                      "<app-Deployment Name=\"Pack\"/>\n",
                      "function onInit() {\n"
                      "  for (var g of ['DE000000000000000000000000000001', 'DE000000000000000000000000000002']) {\n"
                      "    var n = id.findIdByGUID(g); cout.printLine(n ? n.type + ' ' + n.getValue('Name') : 'none'); }\n"
                      "  shutdown(0); }\n"));
  // The application's own target is not the desktop's: the skin goes with the
  // device, and the application runs inside its emulator (a skin with its
  // picture, so that nothing warns).
  std::string text = ReadBytes(document);
  text.replace(text.find("Target=\"WIN32\""), 14, "Target=\"POCKET\"");
  WriteBytes(document, text);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.layout);
    WriteBytes(home + "/devices/pocket/skins/config.xml", layout.file);
    std::string out = dir + "/device-" + layout.layout;
    harness::Result r = Build(document, "Pack", out);
    ASSERT_NE(r.out.find("built successfully"), std::string::npos) << r.out << r.err;
    harness::Result run = RunPackage(out);
    EXPECT_EQ(run.out, "DeviceDefinition Pocket\nDeviceEmulatorSkin Grey\n") << run.err;
  }
}

}  // namespace
