// A registry-store fixture that lists the test plug-in's automation classes
// (tests/widgets/control_plugin.cc) for the control host's tests: the store
// is a file of its own (MORVANE_REGISTRY_MACHINE) for as long as the fixture
// lives, in this process and the programs it starts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"

#include "Shell.h"
namespace widgettest {

constexpr char16_t kSwatchId[] = u"{E1E2E3E4-1000-4000-8000-000000000045}";
constexpr char16_t kPlainId[] = u"{E1E2E3E4-2000-4000-8000-000000000045}";

class ControlRegistry {
public:
  ControlRegistry() {
    char tmpl[] = "/tmp/mrv_controlreg_XXXXXX";
    m_dir = mkdtemp(tmpl);
    setenv("MORVANE_REGISTRY_MACHINE", (m_dir + "/registry.dat").c_str(), 1);
    const std::string lib = CONTROL_PLUGIN;
    const std::u16string plugin(lib.begin(), lib.end());
    SetDefault(u"Test.Swatch\\CLSID", kSwatchId);
    SetDefault(std::u16string(u"CLSID\\") + kSwatchId + u"\\InprocServer32", plugin);
    SetDefault(u"Test.Plain\\CLSID", kPlainId);
    SetDefault(std::u16string(u"CLSID\\") + kPlainId + u"\\InprocServer32", plugin);
  }
  ~ControlRegistry() {
    unsetenv("MORVANE_REGISTRY_MACHINE");
    testshell::System(("rm -rf '" + m_dir + "'").c_str());
  }
  ControlRegistry(const ControlRegistry&) = delete;
  ControlRegistry& operator=(const ControlRegistry&) = delete;

private:
  static void SetDefault(const std::u16string& path, const std::u16string& text) {
    plat::reg::Key* key = nullptr;
    ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::ClassesRoot, path, true, &key), 0);
    plat::reg::Value v;
    v.type = plat::reg::TypeSz;
    for (char16_t c : text) {
      v.data.push_back(uint8_t(c));
      v.data.push_back(uint8_t(c >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    ASSERT_EQ(plat::reg::SetValue(key, u"", v), 0);
    plat::reg::CloseKey(key);
  }

  std::string m_dir;
};

}  // namespace widgettest
