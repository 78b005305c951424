/*
 * Gives each deployment test a temporary folder tree of its own and runs real programs against it.
 * SetUp creates the folders, copies the loaders in and writes the builder script; Build then
 * starts that script, whose name=value arguments decide what it sets on the compiler. Env points
 * each program started through it at the same tree, so a package made by Build finds the same
 * folders when RunPackage starts it. The runtime cache starts empty, so a test that needs a
 * runtime calls CacheRuntime before Build.
 */
#include "DeployFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/deploy/ScrambleKey.h"

#include "Shell.h"
namespace deploytest {

const std::string kBin = MORVANE_DEPLOY_BIN;
// Built from kBin, so it must stay below it: objects in one source file are initialised in order
// of definition.
const std::string kLibrary = kBin + "/mrv-WIN32-1_0_0_33.so";
const std::string kTally = std::string(MORVANE_EXAMPLES) + "/tally/tally.xml";
const char kKey[] = "5E0B7D2A_9C41_4F6E_8A3D_1B7F0C9E2D64";
// Compares the two sizes at compile time, not the characters.
static_assert(sizeof kKey == sizeof plat::deploy::kScrambleKey, "the test knows the key");

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void CopyFile(const std::string& from, const std::string& to) {
  WriteBytes(to, ReadBytes(from));
  // A newly written file has no execute bit, and the copied loaders need theirs to run. The mask
  // keeps the permission bits alone.
  struct stat st;
  if (stat(from.c_str(), &st) == 0)
    chmod(to.c_str(), st.st_mode & 0777);
}

std::string TallyWith(const std::string& children, const std::string& name) {
  std::string text = ReadBytes(kTally);
  if (!name.empty()) {
    // The 12 replaced below is the length of this search text, quotes included. Should the tally
    // document lack it, replace throws std::out_of_range.
    size_t at = text.find("Name=\"Tally\"");
    text.replace(at, 12, "Name=\"" + name + "\"");
  }
  size_t end = text.rfind("</app-Application>");
  return text.substr(0, end) + children + text.substr(end);
}

void DeployTest::SetUp() {
  dir = harness::TempDir();
  home = dir + "/home";
  cache = dir + "/xdg/morvane/runtime";
  tmp = dir + "/tmp";
  // The cache has a mkdir to itself because -m 700 must not apply to the other folders.
  ASSERT_EQ(testshell::System(("mkdir -p '" + home + "/bin' '" + tmp + "' && mkdir -p -m 700 '" + cache + "'").c_str()), 0);
  for (const char* loader : {"ldr-WIN32-1_0_0_33", "ldr-WIN32_CONSOLE-1_0_0_33"})
    CopyFile(kBin + "/" + loader, home + "/bin/" + loader);
  builder = harness::WriteFile(
      dir, "builder.xml",
      harness::AppXml(
          "Builder", "C0DE0000000000000000000000000001", "runMode=\"console\"", "",
          "function arg(name) { return getCmdLineArgVal(name); }\n"
          "function onInit() {\n"
          "  var c = new sys.Compiler();\n"
          "  c.applicationPath = arg('app');\n"
          "  if (arg('deployment')) c.deploymentName = arg('deployment');\n"
          "  if (arg('out')) c.outputPath = arg('out');\n"
          "  if (arg('version')) c.runtimeVersion = arg('version');\n"
          "  if (arg('policy')) c.runtimePolicy = arg('policy');\n"
          "  c.onCompileMessage = function(msgType, msgText, nodeId, line) {\n"
          "    cout.printLine(msgType + ': ' + msgText + (nodeId ? ' [' + nodeId + ']' : '') + (line != -1 ? ' line ' + line : ''));\n"
          "  };\n"
          "  c.onCompileFinished = function() {\n"
          "    cout.printLine('finished ' + c.isFinished + (c.errorText ? ' with ' + c.errorText : ''));\n"
          "    if (arg('check')) { var node = id.findIdByGUID(arg('check'));\n"
          "      cout.printLine('runtimeVersion=' + node.getValue('runtimeVersion') + ' runtimePolicy=' + node.getValue('runtimePolicy')); }\n"
          "    shutdown(0);\n"
          "  };\n"
          "  try { c.start(); } catch (e) { cout.printLine('start failed: ' + e.message); shutdown(1); return; }\n"
          "  if (arg('stop')) { c.stop(); cout.printLine('stopped ' + c.isFinished); }\n"
          "}\n"));
}

// Write permission comes back first, so that rm can empty folders a test made read-only; the
// semicolon lets rm run even when chmod fails.
void DeployTest::TearDown() { testshell::System(("chmod -R u+w '" + dir + "'; rm -rf '" + dir + "'").c_str()); }

std::vector<std::string> DeployTest::Env() const {
  return {"MORVANE_HOME=" + home, "XDG_CACHE_HOME=" + dir + "/xdg", "MORVANE_REGISTRY_MACHINE=" + dir + "/machine.dat",
          "TMPDIR=" + tmp};
}

harness::Result DeployTest::Build(const std::string& document, const std::string& deployment,
                                  const std::string& output, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"_file=" + builder, "app=" + document};
  // Left out when empty, so the builder never sets deploymentName.
  if (!deployment.empty())
    args.push_back("deployment=" + deployment);
  if (!output.empty())
    args.push_back("out=" + output);
  args.insert(args.end(), extra.begin(), extra.end());
  return harness::RunMorvane(args, "", Env(), 60000);
}

harness::Result DeployTest::RunPackage(const std::string& package, const std::string& input) {
  return harness::RunProgram(package, {}, input, Env(), 30000);
}

std::string DeployTest::Read(const std::string& package, const std::string& hiveOut) {
  // Error output is merged in, so a failed read returns its message as the text.
  return testshell::ShellOutput("python3 '" + std::string(MORVANE_TEST_DATA) + "/deploy/read_package.py' '" + package +
                                "' --key " + kKey + (hiveOut.empty() ? "" : " --hive '" + hiveOut + "'") + " 2>&1");
}

void DeployTest::CacheRuntime() {
  CopyFile(kLibrary, cache + "/mrv-WIN32-1_0_0_33.so");
  CopyFile(kLibrary + ".md5", cache + "/mrv-WIN32-1_0_0_33.so.md5");
}

std::string Json(const std::string& json, const std::string& member) {
  // Plain text search: the first match at any depth counts, and exactly one space must follow the
  // colon.
  std::string key = "\"" + member + "\": ";
  size_t at = json.find(key);
  if (at == std::string::npos)
    return "(missing)";
  at += key.size();
  if (json[at] == '"')
    return json.substr(at + 1, json.find('"', at + 1) - at - 1);
  size_t end = json.find_first_of(",}", at);
  if (json[at] == '[') {
    // Commas inside an array must not end it, so brackets are counted: [[1,2],[3]] goes 1, 2, 1,
    // 2, 1, 0 and stops at the last one.
    int depth = 0;
    for (end = at; end < json.size(); ++end) {
      depth += json[end] == '[' ? 1 : json[end] == ']' ? -1 : 0;
      if (depth == 0)
        break;
    }
    // Takes in the closing bracket; if none closed, substr clips the excess.
    ++end;
  }
  return json.substr(at, end - at);
}

}  // namespace deploytest
