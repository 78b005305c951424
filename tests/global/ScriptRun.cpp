/*
 * Runs a script or a whole application document in a separate loader process and returns its exit
 * code and output. RunScript only wraps the script in a document; RunDocument writes that document
 * to a scratch folder, builds one shell command from the folder, the environment, the loader and
 * the redirections, and reads both output files back before it removes the scratch folder.
 */
#include "ScriptRun.h"

#include "Shell.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

std::string MakeScratch() {
  char tmpl[] = "/tmp/mrv_global_XXXXXX";
  // mkdtemp fills in the X's of tmpl in place and returns tmpl itself; the std::string result
  // copies it before the array goes.
  return mkdtemp(tmpl);
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The environment the test program started with for the variables that
// some tests of this program change for themselves (a runtime folder they
// remove again, a registry store of their own): applications run with the
// original values.
std::string StartingEnvironment() {
  std::string env = "env -u MORVANE_REGISTRY_MACHINE -u MORVANE_REGISTRY_USER";
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  env += runtime ? std::string(" XDG_RUNTIME_DIR='") + runtime + "'" : std::string(" -u XDG_RUNTIME_DIR");
  return env;
}
// Taken during static initialization, before any test body runs, so a later setenv in a test does
// not reach the applications.
const std::string g_startingEnvironment = StartingEnvironment();

}  // namespace

ScriptRun RunScript(const std::string& script, const std::string& folder, const std::string& env,
                    const std::string& args, const std::string& attributes) {
  return RunDocument("<?xml version=\"1.0\"?>\n<app-Application Name=\"GlobalTest\" "
                     "GUID=\"6C0BA1000000000000000000000000A1\" " + attributes + ">\n<app-ScriptModule Name=\"Main\"><![CDATA[\n" +
                         script + "\n]]></app-ScriptModule>\n</app-Application>\n",
                     folder, env, args);
}

ScriptRun RunDocument(const std::string& document, const std::string& folder, const std::string& env,
                      const std::string& args) {
  std::string scratch = MakeScratch();
  // The document and the output files stay in the scratch folder even when a folder is given, so
  // the caller's folder holds just what the script leaves there.
  std::string work = folder.empty() ? scratch : folder;
  WriteText(scratch + "/app.xml", document);
  std::string command = "cd '" + work + "' && " + g_startingEnvironment + " " + env + " " + MORVANE_LOADER + " _file='" + scratch + "/app.xml' " +
                        args + " </dev/null >'" + scratch + "/out' 2>'" + scratch + "/err'";
  int status = testshell::System(command.c_str());
  ScriptRun run;
  // A process ended by a signal has no exit status and reports -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (char c : ReadText(scratch + "/out"))
    if (c != '\r')
      run.out += c;
  run.err = ReadText(scratch + "/err");
  RemoveTree(scratch);
  return run;
}
