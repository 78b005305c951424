// The widget tests' shared helpers (see WidgetX11.h).
#include "WidgetX11.h"

#include <cstdlib>

namespace widgettest {

bool FindColor(uitest::XServer& server, uint32_t rgb, int& left, int& top, bool wait) {
  auto look = [&] {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!server.Screenshot(&px, &w, &h))
      return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == rgb) {
          left = x;
          top = y;
          return true;
        }
    return false;
  };
  return wait ? uitest::Await(look) : look();
}

std::string Sh(const std::string& command) { return uitest::XServer::Output(command + " 2>&1"); }

Scratch::Scratch(const std::string& document) {
  char tmpl[] = "/tmp/mrv_widget_app_XXXXXX";
  dir = mkdtemp(tmpl);
  Sh("cp '" MORVANE_FORM_APPS "/" + document + "' '" + dir + "/'");
}

Scratch::~Scratch() { Sh("rm -rf '" + dir + "'"); }

}  // namespace widgettest
