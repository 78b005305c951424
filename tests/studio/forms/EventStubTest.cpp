// The handler stub's text: its lines byte for byte, nothing in the comment
// able to end it, long lines cut between whole characters.
#include <gtest/gtest.h>

#include <string>

#include "studio/panels/AP_EventHandlerFunction.h"

namespace {

std::string Utf8(const String& s) { return std::string(s.ToUtf8().GetChars()); }

}  // namespace

TEST(EventStub, ListsTheArgumentsAndDeclaresThem) {
  String stub = BuildEventHandlerStub(u"grdList", u"ui-Grid", u"onCellClicked", u"A cell was clicked",
                                      {{u"Row", u"The row"}, {u"Col", u"The column"}});
  EXPECT_EQ(Utf8(stub),
            "\n\n/**************************************\n"
            " *      Object: grdList (ui-Grid)\n"
            " *       Event: onCellClicked\n"
            " * Description: A cell was clicked\n"
            " *   Arguments:\n"
            " *               Row             - The row\n"
            " *               Col             - The column\n"
            " */\nfunction onCellClicked(Row, Col)\n{\n\n}\n");
}

TEST(EventStub, WithoutArgumentsTheListAndParametersAreEmpty) {
  EXPECT_EQ(Utf8(BuildEventHandlerStub(u"frmMain", u"ui-Form", u"onInit", u"", {})),
            "\n\n/**************************************\n"
            " *      Object: frmMain (ui-Form)\n"
            " *       Event: onInit\n"
            " * Description: \n"
            " *   Arguments:\n"
            " */\nfunction onInit()\n{\n\n}\n");
}

TEST(EventStub, TextsCannotCloseTheComment) {
  String stub = BuildEventHandlerStub(u"a*/b", u"ui-X*/", u"onGo", u"ends */ here */",
                                      {{u"x", u"*/ alert(1); /*"}});
  std::string text = Utf8(stub);
  // One comment: its only close is the one before the function.
  EXPECT_EQ(text.find("*/"), text.find(" */\nfunction onGo(x)") + 1);
  EXPECT_NE(text.find("a* /b (ui-X* /)"), std::string::npos);
  EXPECT_NE(text.find("ends * / here * /"), std::string::npos);
}

TEST(EventStub, ALongLineIsCutBeforeASplitSurrogatePair) {
  // " * Description: " is 16 characters; 1,982 more fill the line to 1,998,
  // so the 1,999th would be the first half of a pair: it goes with its pair.
  String description;
  for (int i = 0; i < 1982; ++i)
    description += u'd';
  description += u"\U0001F600\U0001F600tail";
  String stub = BuildEventHandlerStub(u"o", u"ui-X", u"onGo", description, {});
  std::u16string text(stub.GetWChars(), size_t(stub.Length()));
  size_t at = text.find(u" * Description: ");
  ASSERT_NE(at, std::u16string::npos);
  size_t end = text.find(u" *   Arguments:", at);
  ASSERT_NE(end, std::u16string::npos);
  EXPECT_EQ(end - at, 1998u);
  EXPECT_EQ(text[end - 1], u'd');
  EXPECT_EQ(text.find(u"tail"), std::u16string::npos);
  // The function still follows, whole.
  EXPECT_NE(text.find(u" */\nfunction onGo()\n{\n\n}\n"), std::u16string::npos);
}
