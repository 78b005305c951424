// Running application documents with the morvane program, and the test
// library's folder substituted into them.
#pragma once

#include <string>

struct AppRun {
  int code = -1;
  std::string output;  // standard output and standard error together, without carriage returns
};

// Reads the document, replaces every "@DIR@" with the test library's
// folder, writes it to a scratch folder and runs it (input on stdin).
AppRun RunDocument(const std::string& documentPath, const std::string& input = std::string());
std::string ReadFile(const std::string& path);
