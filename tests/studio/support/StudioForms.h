// The studio's own document in-process: a headless display with the forms
// fixture, the type library in its tree form and the studio's document in
// the repository, so that its dialogs can be made, filled and read as their
// handlers do, without a modal loop.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FormFixture.h"
#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

namespace studio52 {

class StudioForms : public formtest::FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    std::ifstream file(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto tree = ReadHiveXml(text.str(), "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    Repository::Init();
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    studio = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../studio/resources/studio.xml"), 7, nullptr,
                                         nullptr);
    ASSERT_TRUE(studio) << formtest::Utf8(Status::GetErrorText());
  }
  void TearDown() override {
    for (Ref<Form>& f : made)
      f->Destroy();
    made.clear();
    DispatchQueuedEvents();
    studio = nullptr;
    TermTypeInfo();
    Repository::Term();
    FormsTest::TearDown();
  }

  // A new instance of the studio's form, laid out and shown (not modal).
  Ref<Form> Make(const char16_t* name) {
    Ref<NodeId> node = studio->FindByName(String(name), String(u"ui-Form"));
    EXPECT_TRUE(node) << formtest::Utf8(String(name));
    if (!node)
      return nullptr;
    Ref<Object> object = CreateInstanceFromNode(node.Get(), Var(), true);
    EXPECT_TRUE(object && object->IsKindOf(u"Form"));
    if (!object || !object->IsKindOf(u"Form"))
      return nullptr;
    Ref<Form> form(static_cast<Form*>(object.Get()));
    Var result;
    form->Open(result, false, nullptr, String());
    Pump();
    made.push_back(form);
    return form;
  }

  Ref<NodeId> studio;
  std::vector<Ref<Form>> made;
};

}  // namespace studio52
