// Applications as a user runs them: each case starts the morvane program on
// an application document of apps/ (from a working folder of its own), and
// compares what the scripts print and the exit code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

std::string Apps() { return MORVANE_E2E_APPS; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs "morvane <args>" in the folder (the apps folder when empty), with the
// text on standard input.
Outcome Morvane(const std::string& args, const std::string& folder = std::string(), const std::string& input = "") {
  char tmpl[] = "/tmp/mrv_e2e_XXXXXX";
  std::string scratch = mkdtemp(tmpl);
  std::ofstream(scratch + "/in") << input;
  std::string command = "cd '" + (folder.empty() ? Apps() : folder) + "' && " + MORVANE_LOADER + " " + args +
                        " <'" + scratch + "/in' >'" + scratch + "/out' 2>'" + scratch + "/err'";
  int status = std::system(command.c_str());
  Outcome r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Scripts end their lines with CR LF; the cases are written with LF.
  for (char c : Slurp(scratch + "/out"))
    if (c != '\r')
      r.out += c;
  r.err = Slurp(scratch + "/err");
  std::system(("rm -rf '" + scratch + "'").c_str());
  return r;
}

struct Case {
  const char* name;
  const char* args;     // "{apps}" stands for the apps folder
  const char* folder;   // working folder: "" the apps folder, "/" the root
  const char* expected; // standard output, exactly
  int code;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Expand(std::string text) {
  for (size_t at; (at = text.find("{apps}")) != std::string::npos;)
    text.replace(at, 6, Apps());
  return text;
}

class Applications : public testing::TestWithParam<Case> {};

TEST_P(Applications, PrintWhatTheirScriptsPrintAndEndWithTheirCode) {
  const Case& c = GetParam();
  Outcome r = Morvane(Expand(c.args), c.folder);
  EXPECT_EQ(r.out, Expand(c.expected)) << "stderr:\n" << r.err;
  EXPECT_EQ(r.code, c.code) << "stderr:\n" << r.err;
}

const Case kCases[] = {
    {"ChildAndPrefixModulesSeeTheApplication", "_file={apps}/scope.xml", "/",
     "init called by prefix 42 250\n"
     "timer called by child 42 2.5 tmrTwo\n"
     "nested called by grandchild tmrOne 42\n",
     0},
};

INSTANTIATE_TEST_SUITE_P(E2E, Applications, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
