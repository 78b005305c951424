// The device catalogue over a devices folder of the test's own: which files
// and elements make entries, their order (a repeated key after the sorted
// ones), the fields read from each, a broken file reported and passed over,
// the lookups, and the picker's form over the catalogue.
#include "StudioForms.h"
#include "Devices.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "repository/DT_NodeGuid.h"
#include "studio/app/AP_App.h"
#include "ui/DT_UI_Image.h"

using namespace studio52;
using formtest::Utf8;

namespace {

const char kDesktop[] = R"(<?xml version="1.0"?>
<ComponentLibrary>
  <Device GUID="5BFEC0960ECC4dde972BF070A5131D59" Name="WINDESKTOP" LongName="Windows Desktop"
          Manufacturer="Microsoft" ManufacturerShort="MICROSOFT" Target="WIN32"/>
  <Device GUID="A0000000000000000000000000000001" Name="PAD1" LongName="Pad" Manufacturer="Acme Devices"
          ManufacturerShort="ACME" Target="WIN32_CE" ScreenWidth="240" PocketPC="Yes" Mono="1" Skin="padSkin"/>
  <Family>
    <Device GUID="A0000000000000000000000000000009" Name="NESTED" LongName="Nested" ManufacturerShort="ACME"/>
  </Family>
  <Skins>
    <DeviceEmulatorSkin Name="padSkin" GUID="A0000000000000000000000000000002"/>
  </Skins>
  <Device GUID="A0000000000000000000000000000003" Name="BOARD" LongName="Board" ManufacturerShort="Beta"
          Skin="noSuchSkin" PocketPC="no" ScreenWidth="800" ScreenHeight="600"/>
</ComponentLibrary>
)";

const char kBroken[] = "<?xml version=\"1.0\"?>\n<ComponentLibrary>\n  <Device Name=\"LOST\"\n";

const char kTwin[] = R"(<?xml version="1.0"?>
<Library>
  <Device GUID="A0000000000000000000000000000004" Name="PAD2" LongName="PAD" ManufacturerShort="acme"
          PocketPC="true" Mono="0" ScreenWidth="240" ScreenHeight="320"/>
</Library>
)";

void Write(const std::filesystem::path& path, const char* text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Devices : public StudioForms {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-devices-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    home = pattern;
    // An empty machine store: the install folder is MORVANE_HOME.
    setenv("MORVANE_REGISTRY_MACHINE", (home / "registry.dat").c_str(), 1);
    StudioForms::SetUp();
    // Files are read by folder name: a, then the broken b, then c/deeper.
    Write(home / "devices/a/config.xml", kDesktop);
    std::filesystem::copy_file(MORVANE_BUILD_HOME "/devices/ipaq5150/thumbnail.bmp",
                               home / "devices/a/thumbnail.bmp");
    Write(home / "devices/b/config.xml", kBroken);
    Write(home / "devices/c/deeper/config.xml", kTwin);
    Write(home / "devices/c/notes.xml", kTwin);  // not a definition file
  }
  void TearDown() override {
    StudioForms::TearDown();
    unsetenv("MORVANE_REGISTRY_MACHINE");
    std::filesystem::remove_all(home);
  }

  std::filesystem::path home;
};

std::vector<const DeviceInfo*> Entries() {
  std::vector<const DeviceInfo*> out;
  Ref<DeviceList> list = GetDeviceCatalogue();
  for (DeviceList::Node* n = list ? list->GetHead() : nullptr; n; n = DeviceList::GetNext(n))
    out.push_back(&n->value);
  return out;
}

}  // namespace

TEST_F(Devices, EntriesAreSortedWithRepeatsLastAndTheBrokenFileReported) {
  InstalledDevices devices(home.string());
  EXPECT_NE(Utf8(devices.errors), "");
  const struct {
    const char* model;
    const char* caption;
    const char* screen;
    bool pocketPC, mono, skin, thumbnail;
    const char* target;
  } expected[] = {
      {"PAD1", "ACME Pad", "(variable)", true, true, true, true, "WIN32_CE"},
      {"BOARD", "Beta Board", "800w x 600h", false, false, false, true, ""},
      {"WINDESKTOP", "MICROSOFT Windows Desktop", "(variable)", false, false, false, true, "WIN32"},
      // Same key as PAD1 but for case: after the sorted entries.
      {"PAD2", "acme PAD", "240w x 320h", true, false, false, false, ""},
  };
  std::vector<const DeviceInfo*> entries = Entries();
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const DeviceInfo& d = *entries[i];
    const auto& e = expected[i];
    SCOPED_TRACE(e.model);
    EXPECT_EQ(Utf8(d.model), e.model);
    EXPECT_EQ(Utf8(d.Caption()), e.caption);
    EXPECT_EQ(Utf8(d.screen), e.screen);
    EXPECT_EQ(d.pocketPC, e.pocketPC);
    EXPECT_EQ(d.mono, e.mono);
    EXPECT_EQ(bool(d.skin), e.skin);
    EXPECT_EQ(d.thumbnail && d.thumbnail->HasPicture(), e.thumbnail);
    EXPECT_EQ(Utf8(d.target), e.target);
  }
  EXPECT_EQ(Utf8(entries[0]->skin->GetAttribute(u"Name", String())), "padSkin");
  // The definitions stay in the repository for the emulator and the compiler.
  NodeGuid skin;
  skin.Parse(String(u"A0000000000000000000000000000002"));
  EXPECT_TRUE(Repository::FindById(skin));
}

TEST_F(Devices, LookupsIgnoreCaseAndAnswerNullWhenNothingIsLoaded) {
  EXPECT_EQ(FindDevice(u"Microsoft", u"WINDESKTOP"), nullptr);
  EXPECT_EQ(FindDeviceByGuid(u"5BFEC0960ECC4dde972BF070A5131D59"), nullptr);
  {
    InstalledDevices devices(home.string());
    const struct {
      const char16_t *manufacturer, *model;
      const char* found;  // the model found, "" for none
    } cases[] = {
        {u"Microsoft", u"Windows Desktop", "WINDESKTOP"},
        {u"MICROSOFT", u"WINDESKTOP", "WINDESKTOP"},
        {u"acme devices", u"pad1", "PAD1"},
        {u"ACME", u"PAD", "PAD1"},  // the first of the two in catalogue order
        {u"ACME", u"Nested", ""},    // not a direct child of its root
        {u"Beta", u"WINDESKTOP", ""},
        {u"", u"", ""},
    };
    for (const auto& c : cases) {
      const DeviceInfo* d = FindDevice(c.manufacturer, c.model);
      EXPECT_EQ(d ? Utf8(d->model) : std::string(), c.found) << Utf8(String(c.model));
    }
    const DeviceInfo* desktop = FindDeviceByGuid(u"5bfec0960ecc4dde972bf070a5131d59");
    ASSERT_TRUE(desktop);
    EXPECT_EQ(Utf8(desktop->model), "WINDESKTOP");
    EXPECT_EQ(FindDeviceByGuid(u"A0000000000000000000000000000009"), nullptr);
  }
  EXPECT_EQ(FindDevice(u"Microsoft", u"WINDESKTOP"), nullptr);
}

TEST_F(Devices, AMissingDevicesFolderGivesAnEmptyCatalogue) {
  std::filesystem::remove_all(home / "devices");
  InstalledDevices devices(home.string());
  EXPECT_EQ(Utf8(devices.errors), "");
  ASSERT_TRUE(GetDeviceCatalogue());
  EXPECT_TRUE(Entries().empty());
}

namespace {

// The first element inside the element (a group keeps its own in a container).
Element* Children(Element* element) { return element->GetChildContainer()->GetFirstChild(); }

// The captions of the element's subtree, depth first, the element first.
void Captions(Element* element, std::vector<std::string>& out) {
  if (element->IsKindOf(u"StaticText") || element->IsKindOf(u"PushButton"))
    out.push_back(Utf8(element->GetCaption()));
  for (Element* child = Children(element); child; child = child->GetNextSibling())
    Captions(child, out);
}

}  // namespace

TEST_F(Devices, ThePickerListsTheDevicesWithTheirLinesAndResults) {
  InstalledDevices devices(home.string());
  Ref<Element> form = MakeDevicePickerForm(nullptr, false);
  ASSERT_TRUE(form && form->IsKindOf(u"Form"));
  made.push_back(Ref<Form>(static_cast<Form*>(form.Get())));
  Element* list = Children(form.Get());
  ASSERT_TRUE(list && list->IsKindOf(u"Group"));
  // The desktop is left out, and no separator stands before the first row.
  std::vector<bool> separators;
  std::vector<Element*> rows;
  for (Element* child = Children(list); child; child = child->GetNextSibling()) {
    separators.push_back(child->IsKindOf(u"Separator"));
    if (!child->IsKindOf(u"Separator"))
      rows.push_back(child);
  }
  EXPECT_EQ(separators, (std::vector<bool>{false, true, false, true, false}));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::vector<std::string>> lines = {
      {"Pad", "Mfr:", "Acme Devices", "Screen:", "(variable)", "Target:", "WIN32_CE", "Pocket PC", "Monochrome Screen"},
      // An empty value leaves its label alone.
      {"Board", "Mfr:", "Screen:", "800w x 600h", "Target:", "Color Screen"},
      {"PAD", "Mfr:", "Screen:", "240w x 320h", "Target:", "Pocket PC", "Color Screen"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> captions;
    Captions(rows[i], captions);
    EXPECT_EQ(captions, lines[i]) << i;
  }
  // The first row: its button closes the popup with the device's choice,
  // its picture shows the thumbnail.
  Element* column = Children(rows[0]);
  ASSERT_TRUE(column && Children(column));
  Element* button = Children(column);
  ASSERT_TRUE(button->IsKindOf(u"PushButton"));
  Var result;
  button->GetProperty(String(u"formResult"), result);
  EXPECT_EQ(Utf8(result.GetElementStringW(u"Mfr", u"")), "ACME");
  EXPECT_EQ(Utf8(result.GetElementStringW(u"Model", u"")), "PAD1");
  EXPECT_EQ(Utf8(result.GetElementStringW(u"Targ", u"")), "WIN32_CE");
  EXPECT_EQ(Utf8(result.GetElementStringW(u"GUID", u"")), "A0000000000000000000000000000001");
  Element* picture = column->GetNextSibling();
  ASSERT_TRUE(picture && picture->IsKindOf(u"Picture"));
  Var image;
  picture->GetProperty(String(u"image"), image);
  EXPECT_TRUE(image.GetObject() && image.GetObject()->IsKindOf(u"Image"));
  // With the desktop, its entry is listed too.
  Ref<Element> all = MakeDevicePickerForm(nullptr, true);
  ASSERT_TRUE(all);
  made.push_back(Ref<Form>(static_cast<Form*>(all.Get())));
  std::vector<std::string> captions;
  Captions(Children(all.Get()), captions);
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Windows Desktop"), captions.end());
}

TEST_F(Devices, AnInformationLineWithoutValueIsTheLabelAlone) {
  Ref<Element> group = StudioApp::MakeUiElement(u"ui-Group", {});
  ASSERT_TRUE(group);
  AddDeviceInfoLine(group.Get(), u"Pocket PC", String());
  AddDeviceInfoLine(group.Get(), u"Target:", u"WIN32");
  Element* inside = group->GetChildContainer();
  ASSERT_EQ(inside->GetChildCount(), 2);
  EXPECT_TRUE(inside->GetChild(0)->IsKindOf(u"StaticText"));
  EXPECT_EQ(Utf8(inside->GetChild(0)->GetCaption()), "Pocket PC");
  Element* line = inside->GetChild(1);
  ASSERT_TRUE(line->IsKindOf(u"Group"));
  Element* parts = line->GetChildContainer();
  ASSERT_EQ(parts->GetChildCount(), 2);
  EXPECT_EQ(Utf8(parts->GetChild(0)->GetCaption()), "Target:");
  EXPECT_EQ(parts->GetChild(0)->GetPropertyString(u"width").IsEmpty(), false);
  EXPECT_EQ(Utf8(parts->GetChild(1)->GetCaption()), "WIN32");
}
