// The font dialog's controls filled from a value and read back, as its
// handlers and OK do, over the studio's own frmFontDialog; the sample's
// font; the normal form a cancelled value comes back in.
#include "StudioForms.h"

#include "studio/dialogs/AP_FontDialog.h"
#include "ui/DT_UI_Window.h"
#include "widgets/DT_UI_Grid_Win32.h"

using namespace studio52;
using formtest::Utf8;

namespace {

// The controls live in one form per test, so whatever a fill or Set leaves in them stays until the
// next fill. The helpers change or read that shared state.
class FontDialog : public StudioForms {
protected:
  void SetUp() override {
    StudioForms::SetUp();
    form = Make(u"frmFontDialog");
    ASSERT_TRUE(form);
  }
  // A missing control is only recorded as a failure, since an ASSERT cannot leave a function that
  // returns a value; the result is then null.
  Element* Find(const char16_t* name) {
    Ref<Element> e = form->FindElement(String(name));
    EXPECT_TRUE(e) << Utf8(String(name));
    return e.Get();
  }
  void Set(const char16_t* name, bool on) {
    Var v;
    v.SetBool(on);
    Find(name)->SetValue(v);
  }
  // Leaves the form filled, so some tests call it just for that and drop the returned text.
  std::string RoundTrip(const char16_t* value) {
    FillFontControls(form.Get(), FontValue::FromSpec(String(value)));
    Pump();
    return Utf8(ReadFontControls(form.Get()).GetSpec());
  }
  Grid* List() { return static_cast<Grid*>(Find(u"grdList")); }
  // Joins face and size only: a bold value still reads "DejaVu Sans;12pt".
  std::string SampleSpec() {
    FontValue v;
    static_cast<Window*>(Find(u"txtSample"))->GetFont()->GetValue(v);
    return Utf8(v.face + u";" + v.size);
  }
  Ref<Form> form;
};

}  // namespace

TEST_F(FontDialog, AValueFillsTheControlsAndOkWritesItBack) {
  const struct {
    const char16_t* value;
    const char* back;
  } cases[] = {
      {u"DejaVu Sans;10pt;bold;italic|underline;#ff0000", "DejaVu Sans;10pt;Bold;italic|underline;#ff0000"},
      {u"DejaVu Serif", "DejaVu Serif"},
      {u"dejavu serif;;REGULAR; Strikeout | italic ", "DejaVu Serif;;Regular;italic|strikeout"},  // the row's name
      {u"No Such Face;9pt", ";9pt"},  // a face not installed selects "(Default)"
      {u"", ""},
      {u";;heavy;wavy;  ", ""},  // words the dialog does not know count as defaults
  };
  // The cases share one form, so each fill must also clear what the last one set: "" after "No
  // Such Face;9pt" has to lose the 9pt.
  for (const auto& c : cases)
    EXPECT_EQ(RoundTrip(c.value), c.back) << Utf8(String(c.value));
}

TEST_F(FontDialog, TheListHasDefaultFirstAndEachFamilyOnce) {
  RoundTrip(u"");
  Grid* list = List();
  EXPECT_EQ(list->GetSelectedRow(), 1);
  EXPECT_EQ(Utf8(list->GetCellValue(1, 1).GetStringW()), "(Default)");
  std::vector<std::string> rows;
  // The row array counts the header row too.
  for (int32_t r = 2; r < list->GetRowCount(); ++r)
    rows.push_back(Utf8(list->GetCellValue(r, 1).GetStringW()));
  // With no rows the order check below would pass without comparing anything.
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "DejaVu Sans"), rows.end());
  // Strictly less than the row before proves both the order and that no name repeats, letter case
  // aside, as equal neighbours compare as 0.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LT(String::FromUtf8(rows[i - 1].c_str()).CompareNoCase(String::FromUtf8(rows[i].c_str())), 0) << rows[i];
}

TEST_F(FontDialog, ChangedControlsAreWhatOkReads) {
  RoundTrip(u"DejaVu Sans;10pt;bold");
  Set(u"rbBold", false);
  Set(u"rbDefault", true);
  Set(u"chkUnderline", true);
  Var size;
  size.SetStringW(String(u"14pt"));
  Find(u"cbSize")->SetValue(size);
  Var color;
  // The blanks around the colour must not reach the value read back.
  color.SetStringW(String(u"  #00ff00 "));
  Find(u"efColor")->SetProperty(String(u"caption"), color);
  // The untouched face stays, and the default weight leaves an empty part between size and style.
  EXPECT_EQ(Utf8(ReadFontControls(form.Get()).GetSpec()), "DejaVu Sans;14pt;;underline;#00ff00");
}

TEST_F(FontDialog, TheSampleTakesTheDefaultValueWhereTheValueIsEmpty) {
  RoundTrip(u"");
  UpdateFontSample(form.Get(), FontValue::FromSpec(String(u"DejaVu Serif;9pt")));
  EXPECT_EQ(SampleSpec(), "DejaVu Serif;9pt");
  // With the controls and the passed value both empty, the sample falls back to Verdana;8pt.
  UpdateFontSample(form.Get(), FontValue());
  EXPECT_EQ(SampleSpec(), "Verdana;8pt");
  RoundTrip(u"DejaVu Sans;12pt;bold");
  UpdateFontSample(form.Get(), FontValue::FromSpec(String(u"DejaVu Serif;9pt")));
  EXPECT_EQ(SampleSpec(), "DejaVu Sans;12pt");
}

TEST(FontValueText, ACancelledValueComesBackInItsNormalForm) {
  const struct {
    const char16_t* value;
    const char* back;
  } cases[] = {{u"Arial;;bold", "Arial;;bold"}, {u"Arial ; 8pt ;;;", "Arial;8pt"}, {u";;;;", ""}};
  // Empty parts are dropped at the end but kept between others, as in "Arial;;bold". The weight
  // keeps its lower case here, while the controls give back "Bold".
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(FontValue::FromSpec(String(c.value)).GetSpec()), c.back);
}
