// A date picker follows later changes of its node's "format" attribute, as
// the studio's form designer makes them: the shown text and the natural
// width change at once, without reopening the form.
#include <string>

#include "FormFixture.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "widgets/DT_UI_DateTimePicker_Win32.h"

using formtest::Utf8;

namespace {

class DatePickerFormats : public formtest::FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    Repository::Init();
  }
  void TearDown() override {
    if (form)
      form->Destroy();
    DispatchQueuedEvents();
    picker.Release();
    form.Release();
    node.Release();
    Repository::Term();
    FormsTest::TearDown();
  }
  void Make(const std::string& format) {
    const std::string xml = "<ui-DatePicker Name=\"day\" format=\"" + format + "\"/>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    node = Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr);
    ASSERT_TRUE(node);
    form = MakeForm(300, 100);
    picker = Ref<DateTimePicker>(DT_NEW DateTimePicker());
    picker->SetNode(node.Get());
    ASSERT_TRUE(picker->InitDatePicker(node->GetAttributes().Get(), node.Get()));
    picker->X().SetPixels(10);
    picker->Y().SetPixels(10);
    form->ChildInsert(picker.Get(), nullptr, true);
    Open(form.Get());
    DateTime day;
    day.ParseIso(String(u"2016-06-05 00:00:00"));
    picker->SetDate(day);
  }
  Ref<NodeId> node;
  Ref<CommonForm> form;
  Ref<DateTimePicker> picker;
};

}  // namespace

TEST_F(DatePickerFormats, AChangeOfTheFormatAttributeIsShownAtOnce) {
  Make("{this.YearNum}");
  EXPECT_EQ(Utf8(picker->DisplayText(picker->GetDate())), "2016");
  double narrow = 0;
  ASSERT_TRUE(picker->GetNaturalWidth(narrow, 0));
  const struct {
    const char16_t* attribute;
    const char16_t* value;
    const char* shown;
  } cases[] = {
      {u"format", u"{this.DayNum=%02d}.{this.MonthNum=%02d}.{this.YearNum}", "05.06.2016"},
      {u"Format", u"{this.MonthLong} {this.DayNum}", "June 5"},
      {u"caption", u"other", "June 5"},  // another attribute changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    node->GetAttributes()->SetString(String(c.attribute), String(c.value));
    EXPECT_EQ(Utf8(picker->DisplayText(picker->GetDate())), c.shown);
  }
  double wide = 0;
  ASSERT_TRUE(picker->GetNaturalWidth(wide, 0));
  EXPECT_GT(wide, narrow);
}

// Taking the attribute away (the designer undoing the edit that added it)
// gives the field back its default form, as a field built without it shows;
// a format set again afterwards is shown again.
TEST_F(DatePickerFormats, ARemovedFormatAttributeShowsTheDefaultForm) {
  Make("{this.YearNum}");
  node->GetAttributes()->Remove(String(u"format"));
  EXPECT_EQ(Utf8(picker->DisplayText(picker->GetDate())), "05 / 06 / 2016");
  Ref<DateTimePicker> plain(DT_NEW DateTimePicker());
  EXPECT_EQ(Utf8(plain->DisplayText(picker->GetDate())), "05 / 06 / 2016");
  node->GetAttributes()->SetString(String(u"format"), String(u"{this.YearNum}"));
  EXPECT_EQ(Utf8(picker->DisplayText(picker->GetDate())), "2016");
}
