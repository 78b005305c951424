// The application node's check of its default form and database.
#include "host/DT_App.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Collects what Validate writes so that the test can compare the exact text, line ends included.
class Lines : public OutputStream {
public:
  std::string text;
  int Write(const void* data, int n) override {
    text.append(static_cast<const char*>(data), size_t(n));
    return n;
  }
};

class AppValidate : public testing::Test {
protected:
  void SetUp() override { Repository::Init(); }
  void TearDown() override { Repository::Term(); }
  Ref<NodeId> Load(const char* xml) {
    Ref<Document> doc = Document::Create();
    EXPECT_TRUE(doc->SetXmlText(String::FromUtf8(xml)));
    return Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  }
};

// The same fault is met three times. Without clearing it is reported, the attribute stays and the
// answer is false. With clearing the attribute goes and the answer is true. On the third call
// nothing is left to clear, so the answer is false again: it tells whether something was cleared,
// not whether the node is in order. DefaultForm names a form that exists and is left alone.
TEST_F(AppValidate, ReportsOrClearsMissingDefaults) {
  Ref<NodeId> app = Load(
      "<app-Application Name=\"V\" GUID=\"56565656565656565656565656565656\" DefaultForm=\"frmMain\" "
      "DefaultDatabase=\"dbMissing\"><ui-Form Name=\"frmMain\"/></app-Application>");
  ASSERT_TRUE(app);
  Lines out;
  EXPECT_FALSE(App::Validate(app.Get(), false, &out));
  EXPECT_EQ(out.text, "Default database 'dbMissing' not found\r\n");
  EXPECT_TRUE(app->GetAttributes()->Has(u"DefaultDatabase"));
  out.text.clear();
  EXPECT_TRUE(App::Validate(app.Get(), true, &out));
  EXPECT_EQ(out.text, "Default database 'dbMissing' not found, clearing default database\r\n");
  EXPECT_FALSE(app->GetAttributes()->Has(u"DefaultDatabase"));
  EXPECT_TRUE(app->GetAttributes()->Has(u"DefaultForm"));
  EXPECT_FALSE(App::Validate(app.Get(), true, nullptr));
}

}  // namespace
