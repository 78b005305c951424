// The automation control host on a headless form, with the test plug-in
// listed in a registry-store fixture: which class loads for a ProgId and a
// class id, what the placeholder says when none does, and when the control
// gets its rectangles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <memory>

#include "ControlRegistry.h"
#include "FormFixture.h"
#include "widgets/DT_UI_ActiveXHost_Win32.h"


using namespace formtest;

namespace {

using widgettest::kPlainId;
using widgettest::kSwatchId;

class Hosts : public FormsTest {
protected:
  void SetUp() override {
    m_registry = std::make_unique<widgettest::ControlRegistry>();
    FormsTest::SetUp();
  }
  void TearDown() override {
    FormsTest::TearDown();
    m_registry.reset();
  }
  Ref<ActiveXHost> Host(CommonForm* form, const char16_t* progId, const char16_t* clsid, int32_t w) {
    Ref<ActiveXHost> h(DT_NEW ActiveXHost());
    h->SetIdentifiers(String(progId ? progId : u""), String(clsid ? clsid : u""), String());
    h->Width().SetPixels(w);
    h->Height().SetPixels(40);
    form->ChildInsert(h.Get(), nullptr, true);
    return h;
  }
  std::unique_ptr<widgettest::ControlRegistry> m_registry;
};

// Reads the object's property; -1 when there is no object.
int32_t Member(ActiveXHost* h, const char16_t* name) {
  plat::AutoObject* o = h->GetControlObject();
  if (!o)
    return -1;
  plat::AutoValue v;
  const int32_t hr = o->Invoke(name, plat::AI_PROPERTYGET, nullptr, 0, &v);
  o->Release();
  return hr == plat::AR_OK ? v.I4() : -2;
}

}  // namespace

TEST_F(Hosts, AControlLoadsByItsClassIdOrProgIdAndOtherwiseTheHostSaysWhy) {
  const struct {
    const char* what;
    const char16_t* progId;
    const char16_t* clsid;
    bool loads;
    const char* reason;  // in the load error
  } cases[] = {
      {"by ProgId", u"Test.Swatch", nullptr, true, ""},
      {"a valid clsid beats an unregistered ProgId", u"Not.Registered", kSwatchId, true, ""},
      {"a bad clsid text falls back to the ProgId", u"Test.Swatch", u"not a class id", true, ""},
      {"an unknown ProgId", u"No.Such.Control", nullptr, false, "The method 'CLSIDFromProgID' failed, OLE HR=0x80040154"},
      {"a class without a visual side", u"Test.Plain", nullptr, false, "The method 'OleCreate' failed, OLE HR=0x80004002"},
      {"neither", nullptr, nullptr, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<CommonForm> form = MakeForm(300, 200);
    Ref<ActiveXHost> h = Host(form.Get(), c.progId, c.clsid, 100);
    Open(form.Get());
    EXPECT_TRUE(Status::IsOK()) << "the form opens normally";
    EXPECT_EQ(Member(h.Get(), u"color") == 0x00FFFF, c.loads);
    EXPECT_NE(Utf8(h->GetLoadError()).find(c.reason), std::string::npos) << Utf8(h->GetLoadError());
    EXPECT_EQ(h->GetLoadError().IsEmpty(), std::string(c.reason).empty());
  }
}

// A host of width 0 shows its control but gives it no rectangles until it
// has an area.
TEST_F(Hosts, AZeroSizedHostSetsNoRectanglesUntilResized) {
  Ref<CommonForm> form = MakeForm(300, 200);
  Ref<ActiveXHost> h = Host(form.Get(), u"Test.Swatch", nullptr, 0);
  Open(form.Get());
  ASSERT_EQ(Member(h.Get(), u"color"), 0x00FFFF);
  EXPECT_EQ(Member(h.Get(), u"rectCalls"), 0);
  h->SetRect(plat::Rect{0, 0, 80, 40});
  h->OnSize(true);
  EXPECT_GE(Member(h.Get(), u"rectCalls"), 1);
}
