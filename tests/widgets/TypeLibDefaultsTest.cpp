// Every optional argument the type library declares with a default is
// checked against its native: an application document calls each member
// without the argument and with the declared default and compares what the
// two calls did. The table of the document must cover every declared
// default, so a new one cannot go unchecked.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "WidgetX11.h"
#include "X11App.h"

namespace {

// "Interface.method.arg" of every optional argument with a Default.
std::set<std::string> DeclaredDefaults() {
  std::istringstream lines(formtest::Slurp(MORVANE_TEST_DATA "/../resources/typelib.xml"));
  const std::regex name("Name=\"([^\"]*)\"");
  std::set<std::string> keys;
  std::string iface, method, line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, m, name))
      continue;
    if (line.find("<Interface ") != std::string::npos)
      iface = m[1];
    else if (line.find("<Method ") != std::string::npos)
      method = m[1];
    else if (line.find("<Arg ") != std::string::npos && line.find("Optional=\"1\"") != std::string::npos &&
             line.find("Default=\"") != std::string::npos)
      keys.insert(iface + "." + method + "." + std::string(m[1]));
  }
  return keys;
}

}  // namespace

TEST(TypeLibraryDefaults, EveryDeclaredDefaultDoesWhatTheArgumentGivenDoes) {
  std::set<std::string> declared = DeclaredDefaults();
  ASSERT_GT(declared.size(), 20u);
  // Checked outside the document's table: shutdown() is the document's last
  // call, and the exit code 0 with nothing asked of the form is its
  // defaults. Drawing on paper is observed through measureText, which lays
  // text out as drawText does; a line's thickness shows only on paper.
  const std::set<std::string> elsewhere = {"global.shutdown.returnCode", "global.shutdown.force",
                                           "Printer.drawText.widthWrap", "Printer.drawText.heightClip",
                                           "Printer.drawLine.thickness"};
  widgettest::Scratch s("defaults.xml");
  formtest::AppOutcome r = formtest::RunAppHeadless(s.Path("defaults.xml"));
  EXPECT_EQ(r.code, 0) << r.err;
  std::set<std::string> checked;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    const size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    EXPECT_EQ(line.substr(blank + 1), "same") << line;
    checked.insert(line.substr(0, blank));
  }
  for (const std::string& key : elsewhere)
    EXPECT_TRUE(checked.insert(key).second) << key << " is in the table and in the list of the others";
  EXPECT_EQ(checked, declared);
}
