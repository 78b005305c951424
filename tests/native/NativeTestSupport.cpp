/*
 * Runs an application document in a child process: the text is read, filled in and written with
 * its input to a new scratch folder, the loader runs on it through the shell, and the folder goes
 * once the output is captured.
 */
#include "NativeTestSupport.h"

#include "Shell.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

AppRun RunDocument(const std::string& documentPath, const std::string& input) {
  std::string text = ReadFile(documentPath);
  for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at))
    text.replace(at, 5, NATIVE_TEST_DIR);
  char tmpl[] = "/tmp/mrv_native_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string doc = dir + "/app.xml";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // program starts.
  std::ofstream(doc) << text;
  std::string in = dir + "/input.txt";
  std::ofstream(in) << input;
  std::string command = std::string(MORVANE_LOADER) + " _file=" + doc + " <" + in + " 2>&1";
  const testshell::ShellResult shell = testshell::RunShell(command);
  AppRun run;
  run.code = shell.code;
  // Console lines end with a carriage return and a line feed.
  for (char c : shell.output)
    if (c != '\r')
      run.output += c;
  std::string cleanup = "rm -rf '" + dir + "'";
  // A failed cleanup replaces the program's own exit code with -2.
  if (testshell::System(cleanup.c_str()) != 0)
    run.code = -2;
  return run;
}
