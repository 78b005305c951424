// A deployment test's world: a private install folder whose bin/ holds the
// build's loaders, a runtime cache holding the build's runtime library, a
// registry of its own, and a builder application that runs sys-Compiler on a
// document and prints every message it hears.
#pragma once

#include "Harness.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deploytest {

extern const std::string kBin;      // the build's loaders and runtime library
extern const std::string kLibrary;  // the build's runtime library
extern const std::string kTally;    // examples/tally/tally.xml
extern const char kKey[];           // the scramble key, as packages use it

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
void CopyFile(const std::string& from, const std::string& to);
// The tally document with extra children (deployments, images) and, when
// given, another Name.
std::string TallyWith(const std::string& children, const std::string& name = "");

class DeployTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The environment every program of the test runs with.
  std::vector<std::string> Env() const;
  // Runs the builder on the document: deployment name and output path (each
  // may be empty), further name=value arguments.
  harness::Result Build(const std::string& document, const std::string& deployment, const std::string& output,
                        const std::vector<std::string>& extra = {});
  harness::Result RunPackage(const std::string& package, const std::string& input = "");
  // read_package.py's JSON for the package ("" and the message on failure).
  std::string Read(const std::string& package, const std::string& hiveOut = "");
  // Places the build's runtime library (with its companion) in the cache.
  void CacheRuntime();

  std::string dir, home, cache, tmp, builder;
};

// The value of a JSON member of read_package.py's flat output, as text.
std::string Json(const std::string& json, const std::string& member);

}  // namespace deploytest
