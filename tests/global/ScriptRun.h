// Running a script as an application: the script becomes the main module of
// an application document, which the morvane program runs.
#pragma once

#include <string>

struct ScriptRun {
  int code = -1;
  std::string out;  // standard output, line ends without carriage returns
  std::string err;
};

// Runs the script with `folder` as the working folder (a fresh one when
// empty); `env` is put before the command ("A=1 B=2"), `args` after it;
// `attributes` are more attributes of the application node.
ScriptRun RunScript(const std::string& script, const std::string& folder = "", const std::string& env = "",
                    const std::string& args = "", const std::string& attributes = "");

// Runs a whole application document the same way.
ScriptRun RunDocument(const std::string& document, const std::string& folder = "", const std::string& env = "",
                      const std::string& args = "");

// A new empty folder under the temporary folder, removed by the caller
// (RemoveTree).
std::string MakeScratch();
void RemoveTree(const std::string& path);
// Writes the text to the file, making its folders.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
