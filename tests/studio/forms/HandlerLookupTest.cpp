// Finding an event's handler function under a node: handler modules (script
// modules without a prefix) searched depth first in child order, names
// compared exactly; an event the node's type does not declare writes
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "Designer.h"
#include "FormFixture.h"
#include "studio/panels/AP_EventHandlerFunction.h"
#include "studio/script/AP_FunctionScan.h"
#include "studio/script/AP_ScriptNode.h"

namespace {

using formtest::Utf8;

// Under pbOK: modA (oninit) holding modB (onClicked), then a prefixed
// module (onFocusGained), then modC (onClicked and onFocusLost).
const char* const kModules =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Guest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C501\">"
    "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C502\" Width=\"300\" Height=\"200\">"
    "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C503\" caption=\"OK\" Width=\"80\" Height=\"24\">"
    "<app-ScriptModule Name=\"modA\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C504\">function oninit()\n{\n}\n"
    "<app-ScriptModule Name=\"modB\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C505\">function onClicked(ByUser)\n{\n}\n"
    "</app-ScriptModule></app-ScriptModule>"
    "<app-ScriptModule Name=\"modP\" prefix=\"tools\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C506\">"
    "function onFocusGained()\n{\n}\n</app-ScriptModule>"
    "<app-ScriptModule Name=\"modC\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C507\">function onClicked(ByUser)\n{\n}\n"
    "function onFocusLost()\n{\n}\n</app-ScriptModule>"
    "</ui-PushButton></ui-Form></app-Application>\n";

class HandlerLookup : public formtest::FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    std::string error;
    ASSERT_TRUE(designtest::StartStudioGround(&error)) << error;
    ASSERT_TRUE(designer.Open(kModules, &error)) << error;
    button = designer.app->GetFirstChild()->GetFirstChild();
    ASSERT_TRUE(button);
    handler = designer.studio->GetNodeHandler(button.Get());
    ASSERT_TRUE(handler);
  }
  void TearDown() override {
    handler = nullptr;
    button = nullptr;
    designer.Close();
    designtest::StopStudioGround();
    FormsTest::TearDown();
  }
  // The node's children and theirs, by name, with each module's text.
  static std::string Tree(NodeId* node) {
    std::string out;
    for (Ref<NodeId> c = node->GetFirstChild(); c; c = c->GetNextSibling())
      out += Utf8(c->GetAttribute(u"Name", String())) + "[" + Utf8(c->GetText()) + "](" + Tree(c.Get()) + ")";
    return out;
  }
  std::string ModuleOf(const char16_t* function) {
    Ref<ScriptNode> found = FindEventHandlerFunction(*handler, function, nullptr);
    return found ? Utf8(found->GetNode()->GetAttribute(u"Name", String())) : "none";
  }

  designtest::Designer designer;
  Ref<NodeId> button;
  NodeHandler* handler = nullptr;
};

}  // namespace

TEST_F(HandlerLookup, ModulesAreSearchedDepthFirstByExactName) {
  const struct {
    const char16_t* function;
    const char* module;
  } cases[] = {
      {u"oninit", "modA"},
      {u"onInit", "none"},          // names are compared exactly
      {u"onClicked", "modB"},       // nested in modA, before the later modC
      {u"onFocusLost", "modC"},
      {u"onFocusGained", "none"},   // only in the module with a prefix
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModuleOf(c.function), c.module) << Utf8(String(c.function));
}

TEST_F(HandlerLookup, AnEventTheTypeDoesNotDeclareWritesNothing) {
  const std::string before = Tree(button.Get());
  CreateEventHandlerFunction(*handler, u"onNoSuchEvent", true);
  EXPECT_EQ(Tree(button.Get()), before);
  EXPECT_EQ(ModuleOf(u"onNoSuchEvent"), "none");
}
