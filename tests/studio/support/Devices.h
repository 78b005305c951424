// The device catalogue of an install folder, for as long as the object lives:
// the folder becomes the install folder, the catalogue is loaded from its
// devices/ and released again at the end.
#pragma once

#include <cstdlib>
#include <string>

#include "studio/dialogs/AP_Device.h"

namespace studio52 {

class InstalledDevices {
public:
  explicit InstalledDevices(const std::string& home) {
    if (const char* old = getenv("MORVANE_HOME")) {
      m_had = true;
      m_old = old;
    }
    setenv("MORVANE_HOME", home.c_str(), 1);
    errors = LoadDeviceCatalogue();
  }
  ~InstalledDevices() {
    FreeDeviceCatalogue();
    if (m_had)
      setenv("MORVANE_HOME", m_old.c_str(), 1);
    else
      unsetenv("MORVANE_HOME");
  }
  InstalledDevices(const InstalledDevices&) = delete;
  InstalledDevices& operator=(const InstalledDevices&) = delete;

  String errors;  // the texts of the definition files that did not load

private:
  bool m_had = false;
  std::string m_old;
};

}  // namespace studio52
