// The widget tests' shared helpers (see WidgetX11.h).
#include "WidgetX11.h"

#include <cstdlib>

namespace widgettest {

// With wait set, the search repeats until the colour appears or Await gives up; otherwise the
// screen is looked at once.
bool FindColor(uitest::XServer& server, uint32_t rgb, int& left, int& top, bool wait) {
  auto look = [&] { return server.FindColor(rgb, &left, &top); };
  return wait ? uitest::Await(look) : look();
}

std::string Sh(const std::string& command) { return uitest::XServer::Output(command + " 2>&1"); }

Scratch::Scratch(const std::string& document) {
  // mkdtemp writes the folder's final name over the X characters, so the template must be a
  // writable array.
  char tmpl[] = "/tmp/mrv_widget_app_XXXXXX";
  dir = mkdtemp(tmpl);
  Sh("cp '" MORVANE_FORM_APPS "/" + document + "' '" + dir + "/'");
}

Scratch::~Scratch() { Sh("rm -rf '" + dir + "'"); }

}  // namespace widgettest
