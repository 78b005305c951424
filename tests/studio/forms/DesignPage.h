// A test fixture holding the design page of an application's first form,
// opened in-process on the headless display as the studio opens it (see
// Designer.h), and taken down again after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Designer.h"
#include "FormFixture.h"

namespace designtest {

class DesignPageTest : public formtest::FormsTest {
protected:
  // Opens the page of the document's first form; the test fails when it
  // cannot be had.
  void OpenPage(const char* xml) {
    FormsTest::SetUp();
    std::string error;
    ASSERT_TRUE(StartStudioGround(&error)) << error;
    ASSERT_TRUE(designer.Open(xml, &error)) << error;
    form = designer.app->GetFirstChild();
  }
  void TearDown() override {
    designer.Close();
    form = nullptr;
    StopStudioGround();
    FormsTest::TearDown();
  }

  Designer designer;
  Ref<NodeId> form;  // the form's node
};

}  // namespace designtest
