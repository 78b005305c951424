// The hardware abstraction: the desktop's answers and devices built from
// their definition nodes.
#include <gtest/gtest.h>

#include "core/DT_Status.h"
#include "platform/ui/Input.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"
#include "repository/DT_Repository.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_SIP_Win32.h"
#include "UiTestTypes.h"

namespace {

// Checks what the program learns about its device from three sources: the real desktop, a
// definition node in the repository, and an emulator attached to a device. Definition nodes are
// built from XML, added to the repository and handed to an EmulatedHAL, which reads scheme,
// pointer, maker and skin from them. An emulator supplies window, scanner and screen areas only
// while it is attached, and has to be detached before it is destroyed. The last test replaces the
// global UI HAL and puts the earlier one back.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

class HalTest : public testing::Test {
protected:
  void SetUp() override { Repository::Init(); }
  void TearDown() override { Repository::Term(); }

  Ref<NodeId> Add(const std::string& xml) {
    Ref<Document> doc = Document::Create();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // method that returns one.
    EXPECT_TRUE(doc->SetXmlText(String::FromUtf8(xml.c_str())));
    return Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  }
  Ref<NodeId> Device(const std::string& attributes) {
    // The counter is shared by the whole run, so no two devices get the same GUID: the first ends
    // in DE71CE01, the next in DE71CE02. The number is padded to 32 hex digits, and the buffer has
    // one more place for the terminator.
    static int n = 0;
    char guid[33];
    snprintf(guid, sizeof guid, "%032X", 0xDE71CE00 + ++n);
    return Add("<Device GUID=\"" + std::string(guid) + "\" " + attributes + "/>");
  }
};

TEST_F(HalTest, TheDesktopNamesItselfAndCountsMouseButtons) {
  Ref<DesktopHAL> hal(DT_NEW DesktopHAL());
  EXPECT_EQ(Utf8(hal->GetManufacturer()), "MICROSOFT");
  EXPECT_EQ(Utf8(hal->GetModel()), "WINDESKTOP");
  EXPECT_EQ(Utf8(hal->GetPlatform()), "WIN32");
  EXPECT_EQ(hal->GetColorScheme(), 1);
  EXPECT_TRUE(hal->IsDesktop());
  EXPECT_FALSE(hal->IsEmulated());
  EXPECT_EQ(std::u16string(hal->GetClassName()), u"HAL");
  plat::SetHeadlessMouseButtons(0);
  EXPECT_FALSE(hal->HasPointer());
  plat::SetHeadlessMouseButtons(2);
  EXPECT_TRUE(hal->HasPointer());
  // The count is set for the whole platform layer, so the 2 must not stay behind for later tests.
  plat::SetHeadlessMouseButtons(-1);
  // The keyboard is made on the first request, hidden, and kept; no scanner
  // type is registered here.
  Ref<SIP> sip = hal->GetSIP();
  ASSERT_TRUE(sip);
  EXPECT_FALSE(sip->IsVisible());
  EXPECT_EQ(hal->GetSIP().Get(), sip.Get());
  EXPECT_FALSE(hal->GetScanner());
  // The test gives up its own reference first, so that it doesn't keep the keyboard alive past
  // Shutdown.
  sip.Release();
  hal->Shutdown();
}

TEST_F(HalTest, DeviceDefinitionsChooseTheSchemeAndPointer) {
  const struct {
    const char* attributes;
    int32_t scheme;
    bool pointer;
  } cases[] = {
      {"Model=\"WINDESKTOP\" Mono=\"1\"", 1, true},
      {"Model=\"windesktop\"", 1, true},
      {"Model=\"MC9000\" Mono=\"1\"", 2, true},
      {"Model=\"MC9000\" Mono=\"yes\"", 2, true},
      {"Model=\"MC9000\"", 0, true},
      {"Model=\"MC9000\" NoPointer=\"yes\"", 0, false},
      {"Model=\"MC9000\" NoPointer=\"no\"", 0, true},
      {"Model=\"MC9000\" NoPointer=\"0\"", 0, true},
      {"Model=\"MC9000\" NoPointer=\"false\"", 0, true},
  };
  // The model is compared without regard to case and decides first: WINDESKTOP gets scheme 1 even
  // with Mono set. Other models get 2 when Mono is on and 0 otherwise. For NoPointer the words
  // "no", "0" and "false" count as off, so the attribute's presence alone doesn't remove the
  // pointer.
  for (auto c : cases) {
    Ref<NodeId> node = Device(c.attributes);
    ASSERT_TRUE(node);
    Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(node.Get()));
    EXPECT_EQ(hal->GetColorScheme(), c.scheme) << c.attributes;
    EXPECT_EQ(hal->HasPointer(), c.pointer) << c.attributes;
    EXPECT_TRUE(Status::IsOK());
  }
}

TEST_F(HalTest, AMissingSkinLeavesTheErrorNamingItAndAnEmptySkinNothing) {
  Ref<NodeId> node = Device("Model=\"MC9000\" Skin=\"NoSuchSkin\" ManufacturerShort=\"SYM\"");
  // The error status is global; clearing it makes sure the error checked below comes from the
  // constructor.
  Status::ClearError();
  Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(node.Get()));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_MISSING_SKIN");
  EXPECT_NE(Utf8(Status::GetErrorText()).find("'NoSuchSkin'"), std::string::npos);
  // A missing skin doesn't stop the rest of the definition from being read: the device still knows
  // its maker.
  EXPECT_EQ(Utf8(hal->GetManufacturer()), "SYM");
  EXPECT_FALSE(hal->GetSkin());
  Status::ClearError();
  Ref<EmulatedHAL> plain(DT_NEW EmulatedHAL(Device("Model=\"MC9000\" Skin=\"\"").Get()));
  EXPECT_TRUE(Status::IsOK());
  // The device names its skin by the Name attribute, not by GUID, so this node has to be in the
  // repository before the device is built.
  Add("<DeviceEmulatorSkin Name=\"Real\" GUID=\"5C1A5C1A5C1A5C1A5C1A5C1A5C1A5C1A\"/>");
  Ref<EmulatedHAL> skinned(DT_NEW EmulatedHAL(Device("Model=\"MC9000\" Skin=\"Real\"").Get()));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_TRUE(skinned->GetSkin());
}


// A stand-in for the device emulator.
struct FakeScanner : Scanner {
  int32_t GetState() override { return 1; }
  void SetReady(bool) override {}
  void SetTrigger(bool) override {}
  bool IsSupportedDevice() override { return true; }
};

// Hands out fixed objects and rectangles and records the forms it is told about. The tests change
// its members directly to see whether the HAL asks again instead of keeping an old answer.
struct FakeEmulator : EmulatorLink {
  Ref<Element> screen{DT_NEW TestBox()};
  Ref<Scanner> scanner{DT_NEW FakeScanner()};
  // Plain pointers are enough, as they are only compared and the form outlives the list.
  std::vector<Element*> laidOut;
  // A 240 x 320 screen at (30, 60) of the skin; a 26 px taskbar at its top.
  plat::Rect screenArea{30, 86, 270, 380}, skinScreen{30, 60, 270, 380};
  bool shading = true;
  Ref<Element> GetScreenWindow() override { return screen; }
  plat::Rect GetScreenArea() override { return screenArea; }
  plat::Rect GetSkinScreenRect() override { return skinScreen; }
  bool UsesShading() override { return shading; }
  Ref<Scanner> GetSimulatedScanner() override { return scanner; }
  void OnFormLayoutComplete(Element* form) override { laidOut.push_back(form); }
};

TEST_F(HalTest, TheEmulatorShowingADeviceGivesItsRootWindowScannerAndLayoutNotice) {
  Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(Device("Model=\"MC9000\"").Get()));
  Ref<TestBox> form(DT_NEW TestBox());
  // Shown by no emulator: no root window, and never the desktop's scanner.
  EXPECT_FALSE(hal->GetRootWindow());
  EXPECT_FALSE(hal->GetScanner());
  // With no emulator attached this notice goes nowhere. The list checked below holds the form
  // once, so the notice isn't saved up for a later emulator either.
  hal->OnFormLayoutComplete(form.Get());
  FakeEmulator emulator;
  hal->SetEmulator(&emulator);
  EXPECT_EQ(hal->GetRootWindow().Get(), emulator.screen.Get());
  EXPECT_EQ(hal->GetScanner().Get(), emulator.scanner.Get());
  hal->OnFormLayoutComplete(form.Get());
  EXPECT_EQ(emulator.laidOut, std::vector<Element*>{form.Get()});
  // The emulator is a local declared after the HAL and so is destroyed before it. Detaching it
  // keeps the HAL from holding a pointer to a dead object.
  hal->SetEmulator(nullptr);
  EXPECT_FALSE(hal->GetRootWindow());
  EXPECT_FALSE(hal->GetScanner());
}

TEST_F(HalTest, TheEmulatedWorkAreaIsTheScreenAreaWithoutTheTaskbarAndTheScreenRectIncludesIt) {
  Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(Device("Model=\"MC9000\"").Get()));
  // Taken before an emulator is attached, to compare with the answer after it has gone.
  plat::Rect desktop = hal->GetScreenRect();
  FakeEmulator emulator;
  hal->SetEmulator(&emulator);
  plat::Rect w = hal->GetWorkArea(false);
  // Skin coordinates are moved to the origin: 270 - 30 gives the width 240 and 380 - 86 the height
  // 294. The screen rectangle starts at 60 instead of 86, so its height is 380 - 60 = 320.
  EXPECT_EQ(w, (plat::Rect{0, 0, 240, 294}));
  EXPECT_EQ(hal->GetScreenRect(), (plat::Rect{0, 0, 240, 320}));
  EXPECT_TRUE(hal->UsesShading());
  emulator.shading = false;
  EXPECT_FALSE(hal->UsesShading());
  // The on-screen keyboard is made first; hidden, it takes nothing.
  EXPECT_EQ(hal->GetWorkArea(true), (plat::Rect{0, 0, 240, 294}));
  EXPECT_TRUE(hal->GetSIP());
  hal->SetEmulator(nullptr);
  EXPECT_EQ(hal->GetScreenRect(), desktop) << "without an emulator, the real screen";
  hal->Shutdown();
}

}  // namespace

namespace {

TEST(GlobalScheme, ScriptsFixAndForgetColoursOfTheUiHalsScheme) {
  InitColorSchemes();
  // The UI HAL is global; the reference keeps the earlier one alive until it is put back at the
  // end.
  Ref<HAL> saved = GetUIHAL();
  // The temporary Ref ends with this statement, so SetUIHAL has to hold a reference of its own for
  // the calls below.
  SetUIHAL(Ref<DesktopHAL>(DT_NEW DesktopHAL()).Get());
  const NativeMember* set = FindNativeMember(u"runtime-global-setColorSchemeColor");
  const NativeMember* reset = FindNativeMember(u"runtime-global-resetColorScheme");
  // Both members are called through these pointers, so the test stops here if either name isn't
  // registered.
  ASSERT_TRUE(set && reset);
  Var named, further, result;
  named[u"ColorName"].SetStringW(u"highlight");
  named[u"color"].SetStringW(u"#00ff00");
  set->AsMethod()(nullptr, named, further, result);
  EXPECT_EQ(GetUIHAL()->GetSchemeColor(4), 0x00FF00u);
  // An unknown name must change nothing, so entry 4 keeps the green set before.
  named[u"ColorName"].SetStringW(u"NoSuchColour");
  named[u"color"].SetStringW(u"#0000ff");
  set->AsMethod()(nullptr, named, further, result);
  EXPECT_EQ(GetUIHAL()->GetSchemeColor(4), 0x00FF00u);
  // The other capital letter still reaches entry 4, as colour names ignore case. The text "red" is
  // no colour, because only the # form is read here.
  named[u"ColorName"].SetStringW(u"Highlight");
  named[u"color"].SetStringW(u"red");
  set->AsMethod()(nullptr, named, further, result);
  EXPECT_EQ(GetUIHAL()->GetSchemeColor(4), 0xFFFFFFu);  // no colour reads as white
  // Forgetting the fixed colours brings back the scheme's own value for the entry.
  reset->AsMethod()(nullptr, named, further, result);
  EXPECT_EQ(GetUIHAL()->GetSchemeColor(4), 0x94D2FFu);
  SetUIHAL(saved.Get());
}

}  // namespace
