// What the widget tests on a private X server share: the fixture that skips
// without Xvfb and xdotool, finding a form by its red client area, and
// driving xdotool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X11App.h"
#include "XServer.h"

namespace widgettest {

class WidgetX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!m_run.Prepare(&why))
      GTEST_SKIP() << why;
  }
  // The form's client area: the top-left red (#ff0000) pixel on the screen.
  bool FindClient(int& left, int& top) { return m_run.Server().FindColor(0xFF0000, &left, &top); }
  formtest::X11App m_run;
};

inline void Xdo(const std::vector<std::string>& steps) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), steps.begin(), steps.end());
  uitest::XServer::Run(command);
}

inline std::string N(int v) { return std::to_string(v); }

// What a shell command wrote (standard error included).
std::string Sh(const std::string& command);

// A scratch folder holding a copy of a document of apps/, so that the
// database it names beside itself is made there; removed at the end.
struct Scratch {
  std::string dir;
  explicit Scratch(const std::string& document);
  ~Scratch();
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

}  // namespace widgettest
