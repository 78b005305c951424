// The morvane program as a child process: its exit codes and messages.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "Shell.h"

namespace {

using Result = testshell::ShellResult;  // standard output and standard error together

// `shell` runs before the program in the same shell (limits, environment).
Result RunLoader(const std::string& args, const std::string& shell = "") {
  return testshell::RunShell(shell + std::string(MORVANE_LOADER) + " " + args + " 2>&1 </dev/null");
}

std::string WriteTemp(const char* name, const std::string& text) {
  char tmpl[] = "/tmp/mrv_loader_XXXXXX";
  std::string path = std::string(mkdtemp(tmpl)) + "/" + name;
  std::ofstream(path) << text;
  return path;
}

TEST(Loader, MissingDocumentReportsAndExitsOne) {
  // A bare path names the application only when the file exists (else it is
  // a token for the scripts; the end-to-end tests show that case).
  Result r = RunLoader("_file=/no/such/app.xml");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Message ID: DT_ERR_FILE_OPEN"), std::string::npos) << r.output;
}

TEST(Loader, BadDocumentReportsAndExitsOne) {
  std::string path = WriteTemp("bad.xml", "<app-Application><x></app-Application>");
  Result r = RunLoader("_file=" + path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Message ID: "), std::string::npos) << r.output;
}

TEST(Loader, ObjectThatIsNoApplicationEndsWithZeroAndNoMessage) {
  std::string path = WriteTemp(
      "app.xml",
      "<app-Application Name=\"A\" GUID=\"12121212121212121212121212121212\">"
      "<Note GUID=\"34343434343434343434343434343434\"/></app-Application>");
  Result r = RunLoader("_file=" + path + " _appid=34343434343434343434343434343434");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "");
}

// Plain elements (no attributes) of a loaded application are given their
// identities when first asked for: a script reads each element's identity,
// always the same one, distinct from its siblings', and finds the element by
// it; the GUID attribute reads the same text.
TEST(Loader, ScriptsReadAndFindThePlainElementsIdentities) {
  std::string path = WriteTemp(
      "app.xml",
      "<?xml version=\"1.0\"?>\n<app-Application Name=\"A\" GUID=\"12121212121212121212121212121212\">\n"
      "<app-ScriptModule Name=\"Main\">function onInit() {\n"
      "  var seen = {}, n = 0, bad = 0;\n"
      "  for (var f = this.id.childHead.next; 100 > n; f = f.next) {\n"
      "    if (!f || !f.type) break;\n"
      "    var g = f.guid;\n"
      "    if (g.length != 32 || f.guid != g || seen[g] || f.getValue('GUID') != g) ++bad;\n"
      "    var back = this.id.findIdByGUID(g);\n"
      "    if (!back || back.guid != g || back.type != f.type) ++bad;\n"
      "    seen[g] = 1; ++n;\n"
      "  }\n"
      "  cout.printLine('elements ' + n + ' bad ' + bad);\n"
      "  shutdown(0);\n"
      "}</app-ScriptModule>\n"
      "<app-Folder/>\n<app-Folder/>\n<app-Folder><app-Folder/></app-Folder>\n<app-Folder/>\n"
      "</app-Application>\n");
  Result r = RunLoader("_file=" + path);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "elements 4 bad 0\r\n");
}

// An application saving documents: through a symbolic link (the file it
// names is replaced, mode kept, the link stays), onto a read-only file (the
// script gets the access error, the file keeps its content) and past the
// file-size limit (the script gets the error, the process lives on, the old
// file stays whole and no temporary is left).
TEST(Loader, SavesFollowLinksRefuseReadOnlyFilesAndSurviveTheFileSizeLimit) {
  namespace fs = std::filesystem;
  std::string app = WriteTemp("app.xml", "");
  fs::path dir = fs::path(app).parent_path();
  auto put = [&](const char* name, const std::string& text, unsigned mode) {
    std::ofstream(dir / name) << text;
    chmod((dir / name).c_str(), mode);
  };
  auto slurp = [&](const char* name) {
    std::ifstream f(dir / name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  put("real.xml", "<old/>", 0640);
  fs::create_symlink("real.xml", dir / "link.xml");
  put("locked.xml", "<keep/>", 0444);
  put("big.xml", "<small/>", 0644);
  fs::create_directories(dir / "state");
  std::string d = dir.string();
  std::ofstream(app) << "<?xml version=\"1.0\"?>\n"
      "<app-Application Name=\"Saver\" GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E77\" Target=\"WIN32\" runMode=\"console\">\n"
      "<app-ScriptModule Name=\"Main\"><![CDATA[\n"
      "function attempt(what, doc, file) {\n"
      "  try { doc.saveFile('" + d + "/' + file); cout.printLine(what + ': saved'); }\n"
      "  catch (e) { cout.printLine(what + ': ' + e.message); }\n"
      "}\n"
      "function onInit() {\n"
      "  var doc = new xml.Document(); doc.text = '<fresh/>';\n"
      "  attempt('link', doc, 'link.xml');\n"
      "  attempt('locked', doc, 'locked.xml');\n"
      "  var big = new xml.Document(); big.text = '<big a=\"' + new Array(65536).join('x') + '\"/>';\n"
      "  attempt('big', big, 'big.xml');\n"
      "  shutdown(0);\n"
      "}\n"
      "]]></app-ScriptModule>\n</app-Application>\n";
  // 16 blocks of 512 bytes: far below the big document.
  Result r = RunLoader("_file=" + app, "XDG_STATE_HOME=" + d + "/state; export XDG_STATE_HOME; ulimit -f 16; ");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("link: saved"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("locked: Morvane Runtime Error : DT_ERR_FILE_OPEN"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("big: Morvane Runtime Error : DT_ERR_FILE_WRITE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;

  EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
  EXPECT_NE(slurp("real.xml").find("<fresh/>"), std::string::npos);
  EXPECT_EQ(fs::status(dir / "real.xml").permissions() & fs::perms::mask, fs::perms(0640));
  EXPECT_EQ(slurp("locked.xml"), "<keep/>");
  EXPECT_EQ(slurp("big.xml"), "<small/>");
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path() << " was left behind";
  fs::remove_all(dir);
}

}  // namespace
