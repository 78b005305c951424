// The live copy of a form on its design page follows the document: attribute
// changes, new and removed children, renames and pages, while the page is
// open and not once it has closed. The page is opened in-process on the
// headless display as the studio opens it.
#include <gtest/gtest.h>

#include <string>

#include "DesignPage.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository_XML.h"

namespace {

using formtest::Utf8;

const char* const kGuest =
    "<?xml version=\"1.0\"?>\n<app-Application Name=\"Guest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C401\">"
    "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C402\" Width=\"300\" Height=\"200\">"
    "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C403\" caption=\"OK\" x=\"13\" y=\"27\" "
    "Width=\"80\" Height=\"24\"/>"
    "<app-ScriptModule Name=\"code\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C404\"/>"
    "<ui-StaticText Name=\"txtNote\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C405\" caption=\"note\" x=\"13\" y=\"80\" "
    "Width=\"100\" Height=\"24\"/>"
    "</ui-Form></app-Application>\n";

class Mirror : public designtest::DesignPageTest {
protected:
  void SetUp() override { OpenPage(kGuest); }
  Ref<NodeId> Named(const char16_t* name) {
    for (Ref<NodeId> n = form->GetFirstChild(); n; n = n->GetNextSibling())
      if (n->GetAttribute(u"Name", String()) == name)
        return n;
    return nullptr;
  }
  static void Set(NodeId* node, const char16_t* name, const char16_t* value) {
    static_cast<NodeId_XML*>(node)->GetNode()->SetString(name, value);
  }
  static std::string Property(Element* e, const char16_t* name) {
    Var v;
    return e && e->GetProperty(String(name), v) ? Utf8(v.GetStringW()) : "<none>";
  }
  Ref<Element> Live(const char16_t* name) {
    Ref<NodeId> node = Named(name);
    return node ? designer.form->FindLiveElement(node->GetGuid()) : nullptr;
  }
  // The design form's children, by name, in order.
  std::string LiveOrder() {
    Ref<Form> design = designer.form->GetDesignForm();
    std::string out;
    Element* box = design ? design->GetChildContainerWindow() : nullptr;
    for (int32_t i = 0; box && i < box->GetChildCount(); ++i)
      out += (out.empty() ? "" : " ") + Utf8(box->GetChild(i)->GetName());
    return out;
  }
  // A new child of the form made in the document, before the node given.
  Ref<NodeId> Add(const char16_t* type, const char16_t* name, NodeId* before) {
    Ref<Node> node = Node::Create(type);
    node->SetString(u"GUID", NodeGuid::Create().ToString());
    node->SetString(u"Name", name);
    node->SetString(u"Width", u"50");
    node->SetString(u"Height", u"20");
    return Repository::AddXmlNode(node.Get(), 7, nullptr, form.Get(), before, nullptr);
  }
};

}  // namespace

TEST_F(Mirror, AttributeChangesReachTheLiveElementWhileThePageIsOpen) {
  struct Case {
    const char16_t* attribute;
    const char16_t* value;
    const char* shown;  // as the live element reads it back
  };
  for (Case c : {Case{u"caption", u"Hello", "Hello"}, Case{u"page", u"Two", "Two"}, Case{u"Width", u"120", "120px"}}) {
    Set(Named(u"pbOK").Get(), c.attribute, c.value);
    EXPECT_EQ(Property(Live(u"pbOK").Get(), c.attribute), c.shown) << Utf8(String(c.attribute));
  }
  // A rename: the element is found under its node as before, with its new name.
  Set(Named(u"pbOK").Get(), u"Name", u"pbYes");
  ASSERT_TRUE(Live(u"pbYes"));
  EXPECT_EQ(Utf8(Live(u"pbYes")->GetName()), "pbYes");
  // The form's own position stays at the emulator's origin.
  Set(form.Get(), u"x", u"40");
  EXPECT_EQ(Property(designer.form->GetDesignForm().Get(), u"x"), "0px");
}

TEST_F(Mirror, AClosedPageIsLeftAlone) {
  designer.form->CloseDesign();
  EXPECT_FALSE(designer.form->GetDesignForm());
  Set(Named(u"pbOK").Get(), u"caption", u"Later");
  EXPECT_FALSE(Live(u"pbOK"));
  // Opened again, the page is built from the document as it is now.
  Ref<List<String>> selection = DT_NEW List<String>();
  selection->AddTail(GuidTextOf(form.Get()));
  designer.form->OpenDesign(selection.Get(), designer.container.Get());
  EXPECT_EQ(Property(Live(u"pbOK").Get(), u"caption"), "Later");
}

TEST_F(Mirror, ANewChildGoesBeforeTheNextSiblingThatHasALiveElement) {
  // Before the script module, which has no live element: before txtNote.
  Add(u"ui-EntryField", u"efA", Named(u"code").Get());
  EXPECT_EQ(LiveOrder(), "pbOK efA txtNote");
  // With no following sibling: last.
  Add(u"ui-EntryField", u"efB", nullptr);
  EXPECT_EQ(LiveOrder(), "pbOK efA txtNote efB");
  // A removed child leaves the surface; a node that was never built
  // (the script module) changes nothing there.
  Named(u"efA")->Remove();
  Named(u"code")->Remove();
  EXPECT_EQ(LiveOrder(), "pbOK txtNote efB");
}

TEST_F(Mirror, ANodeTakenOutAndPutBackUnderItsIdentityIsFoundAgain) {
  // As an undo of a deletion does: the old live element goes, a new one is
  // built for the same node identity, and changes reach the new one.
  Ref<Element> before = Live(u"pbOK");
  ASSERT_TRUE(before);
  Ref<NodeId> ok = Named(u"pbOK");
  Ref<Node> copy = static_cast<NodeId_XML*>(ok.Get())->GetNode()->Duplicate(true);
  Ref<NodeId> next = ok->GetNextSibling();
  const NodeGuid id = ok->GetGuid();
  ok->Remove();
  EXPECT_FALSE(designer.form->FindLiveElement(id)) << "the removed element is no longer the node's";
  ASSERT_TRUE(Repository::AddXmlNode(copy.Get(), 7, nullptr, form.Get(), next.Get(), nullptr));
  Ref<Element> after = Live(u"pbOK");
  ASSERT_TRUE(after);
  EXPECT_NE(after.Get(), before.Get());
  Set(Named(u"pbOK").Get(), u"caption", u"Back");
  EXPECT_EQ(Property(after.Get(), u"caption"), "Back");
  EXPECT_EQ(LiveOrder(), "pbOK txtNote");
}
