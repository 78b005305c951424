// The signature pad headless, driven from C++: what a press records, the
// entry cap, values in and out (a damaged value changes nothing, and the
// next transfer back writes the old value), and a stored value painting the
// same pixels on a second pad.
#include "FormFixture.h"

#include "core/DT_Status.h"
#include "platform/ui/Window.h"
#include "widgets/DT_UI_SignatureCapture_Win32.h"

using namespace formtest;

namespace {

class SignaturePads : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = MakeForm(240, 260);
    pad = Add(plat::Rect{10, 10, 210, 110});
    copy = Add(plat::Rect{10, 130, 210, 230});
    Open(form.Get());
  }
  Ref<SignatureCapture> Add(plat::Rect at) {
    Ref<SignatureCapture> p(DT_NEW SignatureCapture());
    p->X().SetPixels(at.left);
    p->Y().SetPixels(at.top);
    p->Width().SetPixels(at.Width());
    p->Height().SetPixels(at.Height());
    form->ChildInsert(p.Get(), nullptr, true);
    return p;
  }
  // Without an application the press ends at once: a tap.
  void Tap(SignatureCapture* p, int32_t x, int32_t y) {
    MouseInput m;
    m.x = x;
    m.y = y;
    m.button = MouseButtonLeft;
    p->LButtonDown(m);
  }
  Var ValueOf(SignatureCapture* p) {
    Var v;
    p->GetValue(v);
    return v;
  }
  Signature Decoded(SignatureCapture* p) {
    Signature s;
    EXPECT_TRUE(ReadSignatureText(ValueOf(p).GetStringA(), s));
    return s;
  }
  Ref<CommonForm> form;
  Ref<SignatureCapture> pad, copy;
};

}  // namespace

TEST_F(SignaturePads, ATapIsAStartAndAnEndAndMarksTheElementChanged) {
  EXPECT_TRUE(ValueOf(pad.Get()).GetStringA().IsEmpty());
  Tap(pad.Get(), 30, 40);
  const std::vector<SignatureEntry> tap{{SigStrokeStart, 30, 40}, {SigStrokeEnd, 0, 0}};
  EXPECT_EQ(pad->GetEntries(), tap);
  EXPECT_TRUE(pad->IsDirty());
  const Signature s = Decoded(pad.Get());
  EXPECT_EQ(s.entries, tap);
  EXPECT_EQ(s.width, 200);
  EXPECT_EQ(s.height, 100);
  EXPECT_EQ(s.penThickness, 1);
}

TEST_F(SignaturePads, ReadOnlyPadsIgnorePresses) {
  pad->SetSigFlag(SigReadOnly, true);
  Tap(pad.Get(), 30, 40);
  EXPECT_TRUE(pad->GetEntries().empty());
}

// The stream counts entries in 16 bits: a press that cannot keep room for
// its end records nothing, and a stroke always gets its end.
TEST_F(SignaturePads, CaptureStopsAtTheLargestEntryCount) {
  const struct {
    size_t before;
    size_t after;
  } cases[] = {{kSignatureMaxEntries - 2, kSignatureMaxEntries}, {kSignatureMaxEntries - 1, kSignatureMaxEntries - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Signature s;
    s.width = 200;
    s.height = 100;
    s.entries.assign(c.before, SignatureEntry{SigMarker, 0, 0});
    StringA text;
    ASSERT_TRUE(WriteSignatureText(s, text));
    Var v;
    v.SetStringA(text);
    pad->SetValue(v);
    ASSERT_EQ(pad->GetEntries().size(), c.before);
    Tap(pad.Get(), 5, 5);
    EXPECT_EQ(pad->GetEntries().size(), c.after);
    EXPECT_EQ(pad->GetEntries().back().type, c.after > c.before ? uint32_t(SigStrokeEnd) : uint32_t(SigMarker));
    Var back;
    pad->GetValue(back);
    EXPECT_TRUE(Status::IsOK());
  }
}

// A stored value brings its pen and baseline until a reset; an empty text
// resets; a damaged value leaves the pad as it was.
TEST_F(SignaturePads, ValuesReplaceTheSignatureWholeOrNotAtAll) {
  pad->SetPenThickness(3);
  pad->SetBaselinePosition(40);
  pad->SetBaselineShown(true);
  Tap(pad.Get(), 30, 40);
  const Var stored = ValueOf(pad.Get());

  copy->SetBaselineShown(false);
  copy->SetValue(stored);
  EXPECT_EQ(copy->GetEntries(), pad->GetEntries());
  EXPECT_EQ(copy->GetPenThickness(), 3);
  EXPECT_TRUE(copy->GetSigFlags() & SigBaseline);
  EXPECT_EQ(copy->GetBaselinePosition(), 40);
  copy->Reset();
  EXPECT_TRUE(copy->GetEntries().empty());
  EXPECT_EQ(copy->GetPenThickness(), 1);
  EXPECT_FALSE(copy->GetSigFlags() & SigBaseline);

  StringA text = stored.GetStringA();
  const struct {
    const char* what;
    StringA value;
    const char16_t* id;
  } bad[] = {
      {"not the text form", StringA("a text that is not a signature at all, none"), u"DT_ERR_NOT_BUFF"},
      {"a changed character", text.Left(text.Length() - 2) + "!!", u"DT_ERR_BUFF_CORRUPT"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    Var v;
    v.SetStringA(b.value);
    pad->SetValue(v);
    EXPECT_EQ(Status::GetErrorId(), String(b.id));
    EXPECT_EQ(ValueOf(pad.Get()).GetStringA(), text) << "the transfer back writes the old value";
  }
  Var empty;
  empty.SetStringA(StringA());
  pad->SetValue(empty);
  EXPECT_TRUE(pad->GetEntries().empty());
  EXPECT_EQ(pad->GetPenThickness(), 3) << "the configured pen";
}

// The first stroke fixes the signing area: a signature loaded into a pad of
// the same size is painted with the same pixels.
TEST_F(SignaturePads, AStoredSignaturePaintsTheSamePixelsOnASecondPad) {
  pad->SetPenThickness(2);
  pad->SetBaselineShown(true);
  Signature s;
  s.width = 200;
  s.height = 100;
  s.penThickness = 2;
  s.baseline = 30;
  s.entries = {{SigStrokeStart, 20, 20}, {SigOffset, 10, 5},    {SigOffset, 10, 5}, {SigPoint, 150, 80},
               {SigOffset, -3, -40},     {SigStrokeEnd, 0, 0},  {SigStrokeStart, 100, 30}, {SigStrokeEnd, 0, 0}};
  StringA text;
  ASSERT_TRUE(WriteSignatureText(s, text));
  Var v;
  v.SetStringA(text);
  pad->SetValue(v);
  copy->SetValue(ValueOf(pad.Get()));
  Pump();
  form->UpdateNow();
  plat::RECT wr;
  plat::GetWindowRect(form->GetNativeWindow(), &wr);
  std::vector<uint32_t> px(size_t(wr.Width()) * size_t(wr.Height()));
  ASSERT_TRUE(plat::CaptureWindowPixels(form->GetNativeWindow(), px.data(), wr.Width(), wr.Height()));
  auto at = [&](int32_t x, int32_t y) {
    const plat::POINT p = Screen(form.Get(), x, y);
    return px[size_t(p.y - wr.top) * size_t(wr.Width()) + size_t(p.x - wr.left)] & 0xFFFFFF;
  };
  // Inside the focus rectangle, which only the focused pad draws.
  int inked = 0;
  for (int32_t y = 2; y < 98; ++y)
    for (int32_t x = 2; x < 198; ++x) {
      ASSERT_EQ(at(10 + x, 10 + y), at(10 + x, 130 + y)) << x << "," << y;
      inked += at(10 + x, 10 + y) == 0;
    }
  EXPECT_GT(inked, 150) << "the strokes and the tap's dot are drawn in black";
}
