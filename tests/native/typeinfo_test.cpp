// Type information of automation classes: a plug-in test class registered in
// a scratch registry store, and a built-in class registered in code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/DT_Status.h"
#include "system/DT_COM.h"
#include "platform/registry/Registry.h"

#include "Shell.h"
namespace {

// Takes a class id to its type library and on to its default and event interfaces, through
// GetClassTypeInfo and GetDefaultInterfaces. The fixture writes CLSID and TypeLib keys into a
// store in a new temporary directory, so a lookup runs from the class key to a library id and
// version, from there to the plug-in file, and then to the class inside that library. Failures are
// read back from the global Status, which is why it is cleared before failing cases and after the
// tests. The last test needs no registry: it passes GetDefaultInterfaces a stub class that fails
// at a chosen step.
plat::ClassId Id(const char16_t* text) {
  plat::ClassId id;
  EXPECT_TRUE(plat::ParseClassId(text, &id));
  return id;
}

// The ids of the gauge, the dial, the meter and the two interfaces repeat literals in the plug-in
// library and must change together with them. kPlain, kLost and kWrongVersion are known to the
// registry alone.
const char16_t kLib[] = u"{A1B2C3D4-FFFF-4000-8000-000000000017}";
const char16_t kGauge[] = u"{A1B2C3D4-1000-4000-8000-000000000017}";
const char16_t kDial[] = u"{A1B2C3D4-2000-4000-8000-000000000017}";
const char16_t kMeter[] = u"{A1B2C3D4-3000-4000-8000-000000000017}";
const char16_t kPlain[] = u"{A1B2C3D4-4000-4000-8000-000000000017}";
const char16_t kLost[] = u"{A1B2C3D4-5000-4000-8000-000000000017}";
const char16_t kWrongVersion[] = u"{A1B2C3D4-6000-4000-8000-000000000017}";
const char16_t kIGauge[] = u"{A1B2C3D4-0001-4000-8000-000000000017}";
const char16_t kIGaugeEvents[] = u"{A1B2C3D4-0002-4000-8000-000000000017}";

// Writes the unnamed value of a key. The ASSERTs leave just this helper when they fail, so the
// caller goes on with the test already marked as failed.
void SetDefault(const std::u16string& path, const std::u16string& text) {
  plat::reg::Key* key = nullptr;
  ASSERT_EQ(plat::reg::OpenKey(plat::reg::Root::ClassesRoot, path, true, &key), 0);
  plat::reg::Value v;
  v.type = plat::reg::TypeSz;
  // Text is stored as UTF-16 with the low byte first: the character 2 (0x0032) becomes the bytes
  // 0x32 0x00.
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c));
    v.data.push_back(uint8_t(c >> 8));
  }
  // Two zero bytes make the one UTF-16 terminator, which counts as part of the data.
  v.data.push_back(0);
  v.data.push_back(0);
  ASSERT_EQ(plat::reg::SetValue(key, u"", v), 0);
  plat::reg::CloseKey(key);
}

// Each char is widened on its own, so the path has to be ASCII.
std::u16string Plugin() {
  std::string path = TYPELIB_PLUGIN;
  return std::u16string(path.begin(), path.end());
}

std::u16string Text(const plat::ClassId& id) { return plat::FormatClassId(id); }

class TypeInfo : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so the template must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/mrv_typeinfo_XXXXXX";
    m_dir = mkdtemp(tmpl);
    // Set before the first SetDefault, so that the keys below go to the scratch store.
    setenv("MORVANE_REGISTRY_MACHINE", (m_dir + "/registry.dat").c_str(), 1);
    std::u16string lib = kLib;
    // Version 2.0 is left out on purpose: a later test expects it to be missing although 2.1 is
    // there.
    for (const char16_t* version : {u"1.0", u"2.1", u"3.0"}) {
      SetDefault(u"TypeLib\\" + lib + u"\\" + version, std::u16string(u"Gauge Library ") + version);
      SetDefault(u"TypeLib\\" + lib + u"\\" + version + u"\\0\\linux", Plugin());
    }
    // A null library or version leaves that key out altogether, which is a case of its own and not
    // the same as an empty text.
    auto declare = [&](const char16_t* cls, const char16_t* typelib, const char16_t* version) {
      std::u16string key = std::u16string(u"CLSID\\") + cls;
      SetDefault(key + u"\\InprocServer32", Plugin());
      if (typelib)
        SetDefault(key + u"\\Typelib", typelib);
      if (version)
        SetDefault(key + u"\\Version", version);
    };
    declare(kGauge, kLib, u"2.1");
    declare(kDial, kLib, nullptr);  // no version: 1.0
    declare(kMeter, kLib, u"3");    // 3.0
    declare(kPlain, nullptr, nullptr);
    // No TypeLib key exists for this library id, so loading the library is the step that fails.
    declare(kLost, u"{A1B2C3D4-EEEE-4000-8000-000000000017}", u"1.0");
    declare(kWrongVersion, kLib, u"3.0");  // the class is not in 3.0
  }
  void TearDown() override {
    unsetenv("MORVANE_REGISTRY_MACHINE");
    std::string cmd = "rm -rf '" + m_dir + "'";
    EXPECT_EQ(testshell::System(cmd.c_str()), 0);
    Status::ClearError(true);
  }

  std::string m_dir;
};

std::u16string Name(plat::AutoTypeInfo* info) {
  std::u16string name;
  EXPECT_EQ(info->GetName(&name), plat::AR_OK);
  return name;
}

// The plug-in lists the event interface of Gauge before IGauge, so the two can be told apart by
// their flags but not by their order.
TEST_F(TypeInfo, AClassWithBothInterfacesAnswersDefaultAndEvents) {
  ComTypeInfoPtr gauge = GetClassTypeInfo(Id(kGauge));
  ASSERT_TRUE(gauge.Exists()) << Status::GetErrorText().ToUtf8().GetChars();
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(Name(gauge.Get()), u"Gauge");

  ComTypeInfoPtr main, events;
  ASSERT_TRUE(GetDefaultInterfaces(gauge.Get(), &main, &events));
  ASSERT_TRUE(main.Exists());
  ASSERT_TRUE(events.Exists());
  plat::AutoTypeAttr* attr = nullptr;
  ASSERT_EQ(main->GetTypeAttr(&attr), plat::AR_OK);
  EXPECT_EQ(Text(attr->guid), kIGauge);
  // The property level counts twice, once for reading and once for writing, and reset makes three.
  EXPECT_EQ(attr->memberCount, 3);
  // The attributes go back to the info that handed them out, before attr is used again for the
  // other one.
  main->ReleaseTypeAttr(attr);
  ASSERT_EQ(events->GetTypeAttr(&attr), plat::AR_OK);
  EXPECT_EQ(Text(attr->guid), kIGaugeEvents);
  events->ReleaseTypeAttr(attr);

  // The default interface's members by name, id and kind.
  plat::AutoMemberDesc member;
  // Index and id are different things: both entries of level have id 1 at indexes 0 and 1, so
  // reset with id 2 sits at index 2. Index 3 equals the member count and is the first one refused.
  ASSERT_EQ(main->GetMemberDesc(2, &member), plat::AR_OK);
  EXPECT_EQ(member.name, u"reset");
  EXPECT_EQ(member.id, 2);
  EXPECT_EQ(member.kind, uint32_t(plat::AI_METHOD));
  EXPECT_EQ(main->GetMemberDesc(3, &member), plat::AR_INVALIDARG);
}

// Dial lists IDialExtra without flags ahead of IGauge; it must be passed over and become neither
// the default nor the event interface. Having no events is a success with an empty pointer, not an
// error.
TEST_F(TypeInfo, AClassWithOnlyADefaultInterfaceHasNoEvents) {
  for (const char16_t* cls : {kDial, kMeter}) {
    ComTypeInfoPtr info = GetClassTypeInfo(Id(cls));
    ASSERT_TRUE(info.Exists());
    ComTypeInfoPtr main, events;
    ASSERT_TRUE(GetDefaultInterfaces(info.Get(), &main, &events));
    ASSERT_TRUE(main.Exists());
    EXPECT_EQ(Name(main.Get()), u"IGauge");
    EXPECT_FALSE(events.Exists());
    EXPECT_TRUE(Status::IsOK());
  }
}

TEST_F(TypeInfo, TheVersionTextChoosesTheLibrary) {
  struct Case {
    const char16_t* cls;
    const char16_t* name;
    uint16_t major, minor;
  } cases[] = {{kGauge, u"Gauge Library 2.1", 2, 1}, {kDial, u"Gauge Library 1.0", 1, 0}, {kMeter, u"Gauge Library 3.0", 3, 0}};
  for (const Case& c : cases) {
    // The class is found only in the library of its version.
    EXPECT_TRUE(GetClassTypeInfo(Id(c.cls)).Exists());
    plat::AutoTypeLib* lib = nullptr;
    ASSERT_EQ(plat::LoadRegTypeLib(Id(kLib), c.major, c.minor, 0, &lib), plat::AR_OK);
    std::u16string name;
    lib->GetName(&name);
    EXPECT_EQ(name, c.name);
    plat::AutoTypeInfo* info = nullptr;
    // A failed EXPECT lets the test go on, so info can still be null here and is checked before
    // its release.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(Id(c.cls), &info), plat::AR_OK);
    if (info)
      info->Release();
    lib->Release();
  }
  plat::AutoTypeLib* lib = nullptr;
  // Major version 2 is registered as 2.1 alone, and that does not stand in for 2.0.
  EXPECT_EQ(plat::LoadRegTypeLib(Id(kLib), 2, 0, 0, &lib), plat::AR_LIBNOTREGISTERED);
  EXPECT_EQ(lib, nullptr);
}

// The first class has a key that names no library, the second id is nowhere in the store. Both
// answer an empty pointer with a clean Status, unlike a class whose named library cannot be found.
TEST_F(TypeInfo, AClassWithoutTypeLibraryHasNoneAndNoError) {
  for (const char16_t* cls : {kPlain, u"{A1B2C3D4-9999-4000-8000-000000000017}"}) {
    EXPECT_FALSE(GetClassTypeInfo(Id(cls)).Exists());
    EXPECT_TRUE(Status::IsOK()) << Status::GetErrorText().ToUtf8().GetChars();
  }
}

// The two classes fail at different steps. kLost stops at loading its library; kWrongVersion gets
// its library 3.0, which holds just Meter, and stops at the search for the class. The text is
// compared whole, so the call's wording and the lower-case hex code are part of what is checked.
TEST_F(TypeInfo, AMissingLibraryOrClassRecordsTheFailingCall) {
  struct Case {
    const char16_t* cls;
    const char* text;
    int32_t code;
  } cases[] = {
      {kLost, "The method 'LoadRegTypeLib(guid, iMajor, iMinor, 0x00, &(ITypeLib *)rtl)' failed, OLE HR=0x8002801d ''",
       plat::AR_LIBNOTREGISTERED},
      {kWrongVersion, "The method 'rtl->GetTypeInfoOfGuid(clsid, &(ITypeInfo *)rti)' failed, OLE HR=0x8002802b ''",
       plat::AR_ELEMENTNOTFOUND},
  };
  for (const Case& c : cases) {
    // Without this the second case would start with the error of the first.
    Status::ClearError(true);
    EXPECT_FALSE(GetClassTypeInfo(Id(c.cls)).Exists());
    EXPECT_EQ(Status::GetErrorId(), String(u"DT_ERR_COM_METHOD_FAILED"));
    EXPECT_EQ(std::string(Status::GetErrorText().ToUtf8().GetChars()), c.text);
    EXPECT_EQ(Status::GetErrorValue(), c.code);
  }
}

TEST_F(TypeInfo, ALibraryTheStoreDoesNotNameIsNeverLoaded) {
  // A version key without its plug-in library, and one naming a file that
  // is no library: both fail without loading anything else.
  SetDefault(std::u16string(u"TypeLib\\") + kLib + u"\\4.0", u"Gauge Library 4.0");
  SetDefault(std::u16string(u"TypeLib\\") + kLib + u"\\5.0", u"Gauge Library 5.0");
  SetDefault(std::u16string(u"TypeLib\\") + kLib + u"\\5.0\\0\\linux", u"/etc/hostname");
  plat::AutoTypeLib* lib = nullptr;
  // Both versions have a key, so the answer is that the library cannot be loaded, not that it is
  // unregistered.
  EXPECT_EQ(plat::LoadRegTypeLib(Id(kLib), 4, 0, 0, &lib), plat::AR_CANTLOADLIBRARY);
  EXPECT_EQ(plat::LoadRegTypeLib(Id(kLib), 5, 0, 0, &lib), plat::AR_CANTLOADLIBRARY);
  EXPECT_EQ(lib, nullptr);
}

TEST_F(TypeInfo, BuiltInClassesRegisterTheirLibraryInCode) {
  plat::AutoTypeLibSpec spec;
  spec.name = u"Built-in Library";
  spec.guid = Id(u"{A1B2C3D4-BBBB-4000-8000-000000000017}");
  spec.major = 1;
  spec.minor = 2;
  plat::AutoTypeSpec events;
  events.name = u"IClockEvents";
  events.guid = Id(u"{A1B2C3D4-BBB1-4000-8000-000000000017}");
  events.members = {{u"Tick", 1, plat::AI_METHOD}};
  plat::AutoTypeSpec clock;
  clock.name = u"Clock";
  clock.guid = Id(u"{A1B2C3D4-BBB2-4000-8000-000000000017}");
  clock.kind = plat::ATK_COCLASS;
  // The 0 is an index into spec.types, where events must therefore stay first. The type is default
  // and source at once, so the class has an event interface and no main one.
  clock.implemented = {{0, plat::AIF_DEFAULT | plat::AIF_SOURCE}};
  spec.types = {events, clock};
  ASSERT_TRUE(plat::RegisterAutoTypeLib(spec));
  EXPECT_FALSE(plat::RegisterAutoTypeLib(spec));  // taken
  // The second half of the registration: the class id is tied to the library id and version, which
  // GetClassTypeInfo needs to get from one to the other.
  ASSERT_TRUE(plat::RegisterAutoClassTypeLib(clock.guid, spec.guid, 1, 2));

  ComTypeInfoPtr info = GetClassTypeInfo(clock.guid);
  ASSERT_TRUE(info.Exists()) << Status::GetErrorText().ToUtf8().GetChars();
  ComTypeInfoPtr main, raised;
  ASSERT_TRUE(GetDefaultInterfaces(info.Get(), &main, &raised));
  EXPECT_FALSE(main.Exists());
  ASSERT_TRUE(raised.Exists());
  EXPECT_EQ(Name(raised.Get()), u"IClockEvents");

  // A description whose implemented type does not exist is refused.
  spec.types[1].implemented = {{7, plat::AIF_DEFAULT}};
  // The spec holds two types, so index 7 points past them and no library is made.
  EXPECT_EQ(plat::CreateAutoTypeLib(spec), nullptr);
  // This removes the library but not the tie from the class to it, so the lookup now fails with an
  // error instead of reporting a class that has no library.
  plat::UnregisterAutoTypeLib(spec.guid, 1, 2);
  EXPECT_FALSE(GetClassTypeInfo(clock.guid).Exists());
  EXPECT_EQ(Status::GetErrorValue(), plat::AR_LIBNOTREGISTERED);
}

// A class info whose implemented types cannot be followed.
class BrokenClass : public plat::AutoTypeInfo {
public:
  int32_t failAt = 0;  // 1: attributes, 2: reference number, 3: referenced info
  // The object lives on the test's stack, so the counting calls do nothing and Release must not
  // delete it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Attributes are allocated for each call and freed in ReleaseTypeAttr, so a successful call
  // needs its matching release.
  int32_t GetTypeAttr(plat::AutoTypeAttr** out) override {
    if (failAt == 1)
      return plat::AR_OUTOFMEMORY;
    *out = new plat::AutoTypeAttr;
    (*out)->kind = plat::ATK_COCLASS;
    (*out)->implTypeCount = 2;
    return plat::AR_OK;
  }
  void ReleaseTypeAttr(plat::AutoTypeAttr* attr) override { delete attr; }
  int32_t GetName(std::u16string* out) override {
    *out = u"Broken";
    return plat::AR_OK;
  }
  int32_t GetImplTypeFlags(uint32_t index, int32_t* flags) override {
    *flags = index == 0 ? plat::AIF_DEFAULT : plat::AIF_DEFAULT | plat::AIF_SOURCE;
    return plat::AR_OK;
  }
  int32_t GetRefTypeOfImplType(uint32_t, uint32_t* ref) override {
    *ref = 0;
    return failAt == 2 ? plat::AR_INVALIDARG : plat::AR_OK;
  }
  // Fails whatever failAt holds. The value 3 merely lets the two earlier steps succeed so that
  // this one is reached.
  int32_t GetRefTypeInfo(uint32_t, plat::AutoTypeInfo** out) override {
    *out = nullptr;
    return plat::AR_ELEMENTNOTFOUND;
  }
  int32_t GetMemberDesc(uint32_t, plat::AutoMemberDesc*) override { return plat::AR_INVALIDARG; }
};

// A failure at any of the three steps has to leave main empty, keep the step's own code and name
// the call in the error text.
TEST(TypeInfoSteps, EachFailingStepIsNamed) {
  struct Case {
    int failAt;
    const char* method;
    int32_t code;
  } cases[] = {{1, "rti->GetTypeAttr(&pTypeAttr)", plat::AR_OUTOFMEMORY},
               {2, "rti->GetRefTypeOfImplType(iDefault, &hrt)", plat::AR_INVALIDARG},
               {3, "rti->GetRefTypeInfo(hrt, &(ITypeInfo *)rtiDefault)", plat::AR_ELEMENTNOTFOUND}};
  for (const Case& c : cases) {
    BrokenClass broken;
    broken.failAt = c.failAt;
    ComTypeInfoPtr main, events;
    Status::ClearError(true);
    EXPECT_FALSE(GetDefaultInterfaces(&broken, &main, &events));
    EXPECT_FALSE(main.Exists());
    EXPECT_EQ(Status::GetErrorValue(), c.code);
    std::string text = Status::GetErrorText().ToUtf8().GetChars();
    EXPECT_NE(text.find(std::string("The method '") + c.method + "' failed"), std::string::npos) << text;
  }
  // There is no fixture here whose TearDown would clear the last error.
  Status::ClearError(true);
}

}  // namespace
