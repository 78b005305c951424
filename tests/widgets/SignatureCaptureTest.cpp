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

// Under X: a tap and a stroke with a long jump drawn with the mouse are
// stored in a text column when OK (Enter) closes the form; a reader written from the format's description
// finds the header, the tap, the stroke's start and end and its runs; the
// value loaded into a second pad paints the same pixels.
#include "WidgetX11.h"

using SignatureX11 = widgettest::WidgetX11;

TEST_F(SignatureX11, ASignatureDrawnWithTheMouseIsStoredAndReadBack) {
  using widgettest::N;
  using widgettest::Xdo;
  widgettest::Scratch s("signature_x11.xml");
  m_run.Start(s.Path("signature_x11.xml"));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("SigX ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int ax = cx + 11, ay = cy + 11;  // the signing area: the pad inside its border
  // The dot, the stroke and the click on the copy button in one xdotool run:
  // the pad reads each move from its own mouse message, in order.
  std::vector<std::string> steps{"mousemove", N(ax + 40), N(ay + 20), "click", "1",
                                 "mousemove", N(ax + 30), N(ay + 60), "mousedown", "1"};
  const int path[][2] = {{40, 62}, {50, 64}, {60, 66}, {195, 70}, {190, 90}};
  for (const auto& p : path)
    steps.insert(steps.end(), {"mousemove", N(ax + p[0]), N(ay + p[1])});
  steps.insert(steps.end(), {"mouseup", "1", "mousemove", N(cx + 250), N(cy + 25), "click", "1"});
  Xdo(steps);
  ASSERT_TRUE(formtest::X11App::WaitForCaption("SigX copied"));

  // The copy shows once painted.
  const bool same = uitest::Await([&] {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h) || ay + 120 + 98 > h || ax + 198 > w)
      return false;
    int inked = 0;
    for (int y = 0; y < 98; ++y)
      for (int x = 0; x < 198; ++x) {
        const uint32_t a = px[size_t(ay + y) * size_t(w) + size_t(ax + x)] & 0xFFFFFF;
        if (a != (px[size_t(ay + 120 + y) * size_t(w) + size_t(ax + x)] & 0xFFFFFF))
          return false;
        inked += a == 0;
      }
    return inked > 100;
  });
  EXPECT_TRUE(same) << "the copy paints the pad's pixels";
  Xdo({"key", "Return"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "close ~mrv1.0: true\n");
  const std::string read = widgettest::Sh("sqlite3 '" + s.Path("sig.db") + "' 'SELECT sig FROM visits' | python3 '" +
                                          std::string(MORVANE_TEST_DATA) + "/widgets/sigstream.py'");
  EXPECT_EQ(read.substr(0, read.find('\n') + 1).substr(0, 22), "header 1 198 98 1 255 ");
  EXPECT_NE(read.find("\nstroke 40 20 to 40 20 types 12\n"), std::string::npos) << read;
  EXPECT_NE(read.find("\nstroke 30 60 to 190 90 types 1234\n"), std::string::npos) << read;
}

// The reset button (the square in the corner of the signing area): a press
// on it moved off before the release keeps the signature; a release on it
// clears the signature.
TEST_F(SignatureX11, TheResetButtonClearsOnlyWhenReleasedOverIt) {
  using widgettest::N;
  using widgettest::Xdo;
  m_run.Start("sigreset_x11.xml");
  ASSERT_TRUE(formtest::X11App::WaitForCaption("SigR ready"));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  const int ax = cx + 11, ay = cy + 11;  // the signing area, 198 x 98
  // The button: a = min(20% of 98, 30) = 20 pixels, 3 pixels from the corner.
  const int rx = ax + 198 - 3 - 10, ry = ay + 98 - 3 - 10;
  // Each run's steps reach the pad in order, as its mouse messages.
  Xdo({"mousemove", N(ax + 20), N(ay + 20), "mousedown", "1", "mousemove", N(ax + 60), N(ay + 40), "mouseup", "1",
       "mousemove", N(rx), N(ry), "mousedown", "1", "mousemove", N(ax + 50), N(ay + 50), "mouseup", "1",
       "mousemove", N(cx + 250), N(cy + 25), "click", "1"});
  ASSERT_TRUE(formtest::X11App::WaitForCaption("SigR 1"));
  // The reset button looks where the pointer is at the release: it stays
  // there until the stroke is gone from the pad.
  Xdo({"mousemove", N(rx), N(ry), "mousedown", "1", "mouseup", "1"});
  EXPECT_TRUE(uitest::Await([&] {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h) || ax + 60 >= w || ay + 40 >= h)
      return false;
    for (int y = ay + 20; y <= ay + 40; ++y)
      for (int x = ax + 20; x <= ax + 60; ++x)
        if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0)
          return false;
    return true;
  })) << "the stroke stays on the pad";
  Xdo({"mousemove", N(cx + 250), N(cy + 25), "click", "1"});
  ASSERT_TRUE(formtest::X11App::WaitForCaption("SigR 2"));
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(),
            "check true\n"
            "check false\n");
}
