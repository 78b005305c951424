// The ActiveX control wizard over a registry store of the test's own:
// which classes it lists and how, the row of a preselected ProgID, the
// store left as it was, and the interfaces of a plug-in class read from its
// registered type library.
#include "StudioForms.h"

#include <fstream>
#include <sstream>
#include <filesystem>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "studio/dialogs/AP_COMWizDialog.h"
#include "widgets/DT_UI_Grid_Win32.h"

using namespace studio52;
using formtest::Utf8;

namespace {

// The plug-in's class and, below it, its type library. SetUp writes kLib both as the class's
// Typelib value and as the key under TypeLib, and the two must agree for the library to be found
// from the class.
const char16_t kGauge[] = u"{A1B2C3D4-1000-4000-8000-000000000017}";
const char16_t kLib[] = u"{A1B2C3D4-FFFF-4000-8000-000000000017}";

// Stores the text as the unnamed value of a key under the classes root, creating the key where
// needed. A failed ASSERT leaves only this helper: the caller runs on, with the test marked as
// failed.
void SetDefault(const std::u16string& path, const std::u16string& text) {
  plat::reg::Key* key = nullptr;
  ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::ClassesRoot, path, true, &key), 0);
  plat::reg::Value v;
  v.type = plat::reg::TypeSz;
  // A registry string is UTF-16 with the low byte first, so "2" becomes 32 00 in hexadecimal.
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c));
    v.data.push_back(uint8_t(c >> 8));
  }
  // The closing zero character counts as data: "2.1" is stored as 8 bytes, not 6.
  v.data.push_back(0);
  v.data.push_back(0);
  ASSERT_EQ(plat::reg::SetValue(key, u"", v), 0);
  plat::reg::CloseKey(key);
}

// For keys whose mere presence is the mark, such as Control; no value is written.
void MakeKey(const std::u16string& path) {
  plat::reg::Key* key = nullptr;
  ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::ClassesRoot, path, true, &key), 0);
  plat::reg::CloseKey(key);
}

// Widens byte by byte, which is right for an ASCII path only.
std::u16string Plugin() {
  std::string path = TYPELIB_PLUGIN;
  return std::u16string(path.begin(), path.end());
}

// Binary, so that two readings compare byte for byte. A file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class COMWizard : public StudioForms {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and dir is
    // taken from it only afterwards.
    char pattern[] = "/tmp/mrv-comwiz-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    store = dir + "/registry.dat";
    // Set before the base class starts, so that whatever it reads from the registry already comes
    // from this store.
    setenv("MORVANE_REGISTRY_MACHINE", store.c_str(), 1);
    StudioForms::SetUp();
    // A class per case: named control, control by category, neither, the
    // same name twice but for case, no ProgID, and the plug-in's gauge.
    Class(u"{00000001-0000-0000-0000-000000000001}", u"Alpha Control", u"Test.Alpha", true, false);
    SetDefault(u"CLSID\\{00000001-0000-0000-0000-000000000001}\\ToolboxBitmap32", u"/opt/alpha.so, 3");
    Class(u"{00000002-0000-0000-0000-000000000002}", u"Beta Control", u"Test.Beta", false, true);
    SetDefault(u"CLSID\\{00000002-0000-0000-0000-000000000002}\\ToolboxBitmap32", u"/opt/beta.bmp");
    Class(u"{00000003-0000-0000-0000-000000000003}", u"Gamma Object", u"Test.Gamma", false, false);
    Class(u"{00000004-0000-0000-0000-000000000004}", u"Twin Control", u"Test.TwinOne", true, false);
    Class(u"{00000005-0000-0000-0000-000000000005}", u"TWIN control", u"Test.TwinTwo", true, false);
    Class(u"{00000006-0000-0000-0000-000000000006}", u"Nameless", u"", true, false);
    Class(kGauge, u"Gauge Control", u"Test.Gauge", true, false);
    // The chain from class to library: Typelib gives the library's id and Version the key below
    // it, whose own text is the library's name; the path of the file to read stands further down.
    std::u16string gauge = std::u16string(u"CLSID\\") + kGauge;
    SetDefault(gauge + u"\\InprocServer32", Plugin());
    SetDefault(gauge + u"\\Typelib", kLib);
    SetDefault(gauge + u"\\Version", u"2.1");
    SetDefault(std::u16string(u"TypeLib\\") + kLib + u"\\2.1", u"Gauge Library 2.1");
    SetDefault(std::u16string(u"TypeLib\\") + kLib + u"\\2.1\\0\\linux", Plugin());
  }
  // The reverse of SetUp: the forms go first, while the variable and the store they may still use
  // are there.
  void TearDown() override {
    StudioForms::TearDown();
    unsetenv("MORVANE_REGISTRY_MACHINE");
    std::filesystem::remove_all(dir);
  }
  void Class(const std::u16string& id, const std::u16string& name, const std::u16string& progId, bool control,
             bool category) {
    std::u16string key = u"CLSID\\" + id;
    SetDefault(key, name);
    // An empty ProgID leaves the key out altogether instead of storing an empty value.
    if (!progId.empty())
      SetDefault(key + u"\\ProgId", progId);
    if (control)
      MakeKey(key + u"\\Control");
    if (category)
      MakeKey(key + u"\\Implemented Categories\\" + std::u16string(kControlCategory));
  }
  // Keeps the order of the records, so a comparison checks the sorting as well.
  static std::vector<std::string> Names(const std::vector<COMClassRecord>& classes) {
    std::vector<std::string> names;
    for (const COMClassRecord& c : classes)
      names.push_back(Utf8(c.name));
    return names;
  }

  std::string dir, store;
};

}  // namespace

TEST_F(COMWizard, ControlsAreListedByNameOncePerNameAndTheStoreStaysAsItWas) {
  // Taken after SetUp has written its classes, so that only the enumerations below can make a
  // difference.
  std::string before = FileBytes(store);
  std::vector<COMClassRecord> controls = EnumerateCOMClasses(true, false);
  // Gamma has neither mark; the nameless one has no ProgID; the twins make
  // one row, the later class's.
  EXPECT_EQ(Names(controls), (std::vector<std::string>{"Alpha Control", "Beta Control", "Gauge Control", "TWIN control"}));
  EXPECT_EQ(Utf8(controls[3].progId), "Test.TwinTwo");
  EXPECT_EQ(Utf8(controls[0].toolboxPath), "/opt/alpha.so");
  EXPECT_EQ(controls[0].toolboxIndex, 3);
  EXPECT_EQ(Utf8(controls[1].toolboxPath), "");  // no comma: both unset
  EXPECT_EQ(controls[1].toolboxIndex, -1);
  EXPECT_EQ(Utf8(controls[2].typeLibName), "Gauge Library 2.1");
  EXPECT_EQ(Utf8(controls[2].server), Utf8(String(Plugin().c_str())));
  EXPECT_TRUE(EnumerateCOMClasses(false, false).empty());
  // Seven classes are registered; without the nameless one, and with the twins as one row, five
  // remain.
  EXPECT_EQ(EnumerateCOMClasses(false, true).size(), 5u);  // Gamma too
  EXPECT_EQ(FileBytes(store), before);
}

TEST_F(COMWizard, APreselectedProgIdSelectsItsRowInAnyCase) {
  Ref<Form> form = Make(u"frmWizCOM");
  ASSERT_TRUE(form);
  auto* grid = static_cast<Grid*>(form->FindGrid(String(u"grdObjects")).Get());
  ASSERT_TRUE(grid);
  std::vector<COMClassRecord> controls = EnumerateCOMClasses(true, false);
  // Registered as "Test.Beta": the lower case here is what the test is about.
  FillCOMClassList(grid, controls, String(u"test.beta"));
  // Rows count from 1 here: Alpha is 1, Beta 2 and Gauge 3, one more than the index in controls.
  EXPECT_EQ(grid->GetSelectedRow(), 2);
  EXPECT_EQ(Utf8(grid->GetCellValue(3, 1).GetStringW()), "Gauge Control");
  EXPECT_EQ(Utf8(grid->GetCellValue(3, 2).GetStringW()), "Gauge Library 2.1");
}

// The expected ids are nowhere in the registry that SetUp writes, so they can only have been read
// from the plug-in file.
TEST_F(COMWizard, TheInterfacesComeFromTheClassTypeLibrary) {
  String main, events;
  ReadDefaultInterfaces(String(kGauge), main, events);
  EXPECT_EQ(Utf8(main), "{A1B2C3D4-0001-4000-8000-000000000017}");
  EXPECT_EQ(Utf8(events), "{A1B2C3D4-0002-4000-8000-000000000017}");
  // A class without a type library answers none.
  String none1, none2;
  // Alpha's class, registered without a Typelib key.
  ReadDefaultInterfaces(String(u"{00000001-0000-0000-0000-000000000001}"), none1, none2);
  EXPECT_TRUE(none1.IsEmpty() && none2.IsEmpty());
}

// The text is split at its first comma, and blanks before the number are skipped. So "a,b,2" gives
// the path "a" and, as "b,2" starts with no digit, index 0; a number too large for 32 bits stops
// at INT32_MAX.
TEST(ToolboxBitmap, PathCommaIndex) {
  const struct {
    const char16_t* text;
    bool ok;
    const char* path;
    int32_t index;
  } cases[] = {
      {u"/a/b.so,3", true, "/a/b.so", 3},     {u"/a/b.so,  12", true, "/a/b.so", 12},
      {u"/a/b.bmp", false, "keep", 7},         {u",", true, "", 0},
      {u"x,99999999999", true, "x", INT32_MAX}, {u"a,b,2", true, "a", 0},
  };
  for (const auto& c : cases) {
    // Starting values no good parse here yields: without a comma the call must return false and
    // leave both as they are.
    String path(u"keep");
    int32_t index = 7;
    EXPECT_EQ(ParseToolboxBitmap(String(c.text), path, index), c.ok) << Utf8(String(c.text));
    EXPECT_EQ(Utf8(path), c.path);
    EXPECT_EQ(index, c.index);
  }
}
