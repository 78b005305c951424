// The morvane program as a child process: its exit codes and messages.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
  int code;
  std::string output;  // standard output and standard error together
};

Result RunLoader(const std::string& args) {
  std::string command = std::string(MORVANE_LOADER) + " " + args + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Result r{-1, {}};
  if (!pipe)
    return r;
  std::array<char, 512> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
    r.output.append(buf.data(), n);
  int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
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

}  // namespace
