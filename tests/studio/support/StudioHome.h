// A home of a test's own for the studio program: a fresh folder as HOME with
// the XDG configuration, state and cache folders under it, and studio
// settings in which the Quick Overview counts as shown, so that no first
// start opens it over the windows a test drives (no update server is set
// either). The environment comes back and the folder goes on destruction.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Shell.h"
#include "XServer.h"

namespace studiotest {

class Home {
public:
  // The folder is /tmp/mrv-<tag>-XXXXXX.
  explicit Home(const std::string& tag = "studio") {
    std::string pattern = "/tmp/mrv-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      ADD_FAILURE() << "no temporary folder " << pattern;
      return;
    }
    root = pattern;
    for (auto [name, folder] : {std::pair<const char*, const char*>{"HOME", ""},
                                {"XDG_CONFIG_HOME", "/config"},
                                {"XDG_STATE_HOME", "/state"},
                                {"XDG_CACHE_HOME", "/cache"}})
      m_env.emplace_back(new uitest::ScopedEnv(name, root + folder));
    settings = root + "/config/morvane/MorvaneStudio_settings.kvd";
    std::filesystem::create_directories(root + "/config/morvane");
    Sql("CREATE TABLE [property] ([propid] integer primary key, [user] Text, [name] Text, [value] Text);\n"
        "CREATE INDEX [idxName] ON [property] ([name]);\n");
    Preset("lastOverviewVer", "1.0.0.33");
  }
  ~Home() {
    m_env.clear();
    if (!root.empty())
      std::filesystem::remove_all(root);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  // Stores a common setting of the studio (its name under "~cmn\"), to be
  // read when the studio starts; the value is taken as it stands.
  void Preset(const std::string& name, const std::string& value) const {
    // (A value stored before, by a test or a studio, gives way.)
    Sql("DELETE FROM property WHERE name = " + Literal("~cmn\\" + name) + ";\nINSERT INTO property(name, value) VALUES(" +
        Literal("~cmn\\" + name) + ", " + Literal(value) + ");\n");
  }

  std::string root;      // HOME
  std::string settings;  // the studio's settings database

private:
  // A quoted SQL string literal.
  static std::string Literal(const std::string& text) {
    std::string out = "'";
    for (char c : text)
      out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  // Runs statements on the settings with the sqlite3 tool, given on its
  // standard input so that no shell reads them.
  void Sql(const std::string& statements) const {
    testshell::RunOptions options;
    options.seconds = testshell::kChildSeconds;
    options.capture = false;
    options.input = statements;
    const testshell::ShellResult result = testshell::Run({"sqlite3", settings}, options);
    if (result.code != 0)
      ADD_FAILURE() << "sqlite3 did not take" << (result.timedOut ? " (timed out)" : "") << ": " << statements;
  }

  std::vector<std::unique_ptr<uitest::ScopedEnv>> m_env;
};

// Runs the sqlite3 tool on a database (the settings, a test's own file): its
// output, one line per row, with any error text. The studio writes its
// settings while it runs: the tool waits for its lock.
inline std::string Query(const std::string& db, const std::string& sql) {
  return testshell::ShellOutput("sqlite3 -cmd '.timeout 10000' '" + db + "' \"" + sql + "\" 2>&1");
}

// A copy of an example at `to` as a document written before applications
// named their device: its root without "manufacturer", "model" and
// "deviceGUID", so that the studio repairs it behind its fix report and
// opens it changed. Answers `to`.
inline std::string CopyWithoutDevice(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  size_t start = xml.find("<app-Application"), end = xml.find('>', start);
  std::string root = xml.substr(start, end - start);
  root = std::regex_replace(root, std::regex(R"re(\s(manufacturer|model|deviceGUID)="[^"]*")re"), "");
  std::ofstream(to, std::ios::binary) << xml.substr(0, start) << root << xml.substr(end);
  return to;
}

}  // namespace studiotest
