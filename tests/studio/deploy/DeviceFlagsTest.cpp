// The device catalogue's truth values: an attribute is true when its text
// begins with 1, T, Y, t or y, false otherwise and when absent; a screen
// size needs both dimensions.
#include "StudioForms.h"
#include "Devices.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace studio52;
using formtest::Utf8;

namespace {

// Generates one definition file with a device per table row, loads it through InstalledDevices and
// looks each device up again to compare its fields. The fixture gives each test its own temporary
// folder, which holds both the devices and the machine registry path, and removes it afterwards.
class DeviceFlags : public StudioForms {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mrv-deviceflags-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    home = pattern;
    // Set before the base SetUp, so that anything started there already sees this test's registry
    // path.
    setenv("MORVANE_REGISTRY_MACHINE", (home / "registry.dat").c_str(), 1);
    StudioForms::SetUp();
  }
  void TearDown() override {
    StudioForms::TearDown();
    unsetenv("MORVANE_REGISTRY_MACHINE");
    std::filesystem::remove_all(home);
  }
  std::filesystem::path home;
};

}  // namespace

TEST_F(DeviceFlags, TruthValuesAndScreenTextsFollowTheirTexts) {
  // Only the first character counts: "10" is true, while " 1" is false because of its leading
  // space. The screen rows leave out PocketPC and Mono, which covers absent attributes.
  const struct {
    const char* attributes;  // PocketPC, Mono and screen attributes as written
    bool pocketPC, mono;
    const char* screen;
  } cases[] = {
      {R"(PocketPC="1" Mono="T")", true, true, "(variable)"},
      {R"(PocketPC="Yes" Mono="t")", true, true, "(variable)"},
      {R"(PocketPC="true" Mono="y")", true, true, "(variable)"},
      {R"(PocketPC="Y" Mono="10")", true, true, "(variable)"},
      {R"(PocketPC="no" Mono="0")", false, false, "(variable)"},
      {R"(PocketPC="false" Mono="")", false, false, "(variable)"},
      {R"(PocketPC=" 1" Mono="N")", false, false, "(variable)"},
      {R"(ScreenWidth="240")", false, false, "(variable)"},
      {R"(ScreenHeight="320")", false, false, "(variable)"},
      {R"(ScreenWidth="240" ScreenHeight="320")", false, false, "240w x 320h"},
  };
  std::string xml = "<?xml version=\"1.0\"?>\n<Library>\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    char guid[33];
    // The index keeps the GUIDs distinct, and 33 bytes hold 32 characters and the terminator.
    std::snprintf(guid, sizeof guid, "F00000000000000000000000000000%02zu", i);
    xml += "  <Device GUID=\"" + std::string(guid) + "\" Name=\"D" + std::to_string(i) + "\" LongName=\"Device " +
           std::to_string(i) + "\" ManufacturerShort=\"T\" " + cases[i].attributes + "/>\n";
  }
  xml += "</Library>\n";
  std::filesystem::create_directories(home / "devices/flags");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // catalogue reads it.
  std::ofstream(home / "devices/flags/config.xml") << xml;
  InstalledDevices devices(home.string());
  EXPECT_EQ(Utf8(devices.errors), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].attributes);
    // The devices share the manufacturer "T", so the model name, D0 for the first row, picks the
    // entry.
    const DeviceInfo* d = FindDevice(u"T", String::FromUtf8(("D" + std::to_string(i)).c_str()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pocketPC, cases[i].pocketPC);
    EXPECT_EQ(d->mono, cases[i].mono);
    EXPECT_EQ(Utf8(d->screen), cases[i].screen);
  }
}
