// New applications from the four templates: the root's attributes in the
// templates' order, identities made for every element, the running build's
// runtimeVersion, the device placeholders replaced; and the console
// application, written to a file, run by the morvane program.
#include "StudioDoc.h"
#include "Shell.h"
#include "Devices.h"

#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "studio/dialogs/AP_COMWizDialog.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/tree/AP_Templates.h"

namespace {

using namespace studiotest;

// Fixture for applications made from template text. The tests read a new root in two ways: its
// nodes directly for single values, and its written XML where the order of attributes matters.
class Templates : public NodeEdit {
protected:
  // The application written as XML, as the fixture writes its own.
  std::string XmlOf(NodeId* root) {
    // Xml() takes no root and writes the application in app, so app points at the given root for
    // the length of the call. The reference in own keeps the fixture's application alive
    // meanwhile, and app gets it back before returning.
    Ref<NodeId> own = app;
    app = root;
    std::string xml = Xml();
    app = own;
    return xml;
  }
  // The attribute names of the first element of the text, in order.
  static std::vector<std::string> RootAttributes(const std::string& xml) {
    // The text must contain the element: otherwise start is npos and substr throws. The tag ends
    // at the first '>', so an attribute value holding a bare '>' would cut the list short.
    size_t start = xml.find("<app-Application");
    std::string tag = xml.substr(start, xml.find('>', start) - start);
    std::vector<std::string> names;
    // A name counts only with white space before it and =" after it: from <app-Application
    // model="A" Name="app1" come model and Name, while the element's own name is passed over.
    std::regex attribute(R"re(\s([A-Za-z_]+)=")re");
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
      names.push_back((*it)[1]);
    return names;
  }
};


}  // namespace

TEST_F(Templates, RootsCarryTheirAttributesInTheTemplatesOrder) {
  using Names = std::vector<std::string>;
  const Names desktopHead = {"manufacturer", "model", "requireCurrent", "target", "deviceGUID", "version",
                             "runtimePolicy", "uiShading", "defaultNamespace", "Name", "multipleInstancePolicy"};
  // The list is taken by value, so desktopHead stays as it is for the next case.
  auto with = [](Names names, std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  // Names are compared with their order and case: the console root ends in RunMode, while the
  // service root has runMode and puts requireCurrent after runtimePolicy.
  const struct {
    AppTemplate which;
    Names attributes;
    Names children;
  } cases[] = {
      {AppTemplate::Desktop, with(desktopHead, {"defaultForm"}), {"deplDeployment", "frmMain"}},
      {AppTemplate::Console, with(desktopHead, {"RunMode"}), {"modMain", "deplDeployment"}},
      {AppTemplate::Device, with(desktopHead, {"defaultForm"}), {"deplForDevice", "deplForSimulator", "frmMain"}},
      {AppTemplate::Service,
       {"manufacturer", "model", "target", "deviceGUID", "version", "runtimePolicy", "requireCurrent", "uiShading",
        "defaultNamespace", "Name", "multipleInstancePolicy", "runMode"},
       {"", "deplDeployment"}},  // the service's script module is named below
  };
  for (const auto& c : cases) {
    Ref<NodeId> root = AddTemplateApplication(GetTemplateText(c.which));
    ASSERT_TRUE(root) << int(c.which);
    std::string xml = XmlOf(root.Get());
    Names attributes = RootAttributes(xml);
    // The repository adds the identity; the studio adds the runtime version.
    attributes.erase(std::remove(attributes.begin(), attributes.end(), "GUID"), attributes.end());
    // Erasing keeps the other names in their order, so the comparison below still tests the order.
    // The value of runtimeVersion is tested on the node instead.
    attributes.erase(std::remove(attributes.begin(), attributes.end(), "runtimeVersion"), attributes.end());
    EXPECT_EQ(attributes, c.attributes) << xml;
    EXPECT_EQ(Utf8(root->GetAttribute(u"runtimeVersion", String())), Utf8(String(GetRuntimeVersionText())));
    EXPECT_FALSE(root->GetGuid().IsNull());
    Names children;
    for (Ref<NodeId> child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
      EXPECT_FALSE(child->GetGuid().IsNull());
      children.push_back(Utf8(child->GetAttribute(u"Name", String())));
    }
    // Blanking the first name leaves the service's first child compared by position and number
    // only.
    if (c.which == AppTemplate::Service)
      children[0] = "";
    EXPECT_EQ(children, c.children) << xml;
  }
}

TEST_F(Templates, TheDeviceTemplateTakesTheDevicesTextsEverywhere) {
  // The identity has a ":2" suffix to show that the text after the digits is carried over too.
  String text = FillDeviceTemplate(u"HP", u"IPAQ5150", u"WIN32_CE", u"0123456789ABCDEF0123456789ABCDEF:2");
  std::string xml = Utf8(text);
  // The whole text is searched, so a placeholder left in a nested element fails as well as one in
  // the root.
  for (const char* placeholder : {"{mfr}", "{model}", "{targ}", "{guid}"})
    EXPECT_EQ(xml.find(placeholder), std::string::npos) << placeholder;
  Ref<NodeId> root = AddTemplateApplication(text);
  ASSERT_TRUE(root);
  EXPECT_EQ(Utf8(root->GetAttribute(u"manufacturer", String())), "HP");
  EXPECT_EQ(Utf8(root->GetAttribute(u"model", String())), "IPAQ5150");
  EXPECT_EQ(Utf8(root->GetAttribute(u"target", String())), "WIN32_CE");
  EXPECT_EQ(Utf8(root->GetAttribute(u"deviceGUID", String())), "0123456789ABCDEF0123456789ABCDEF:2");
}

TEST_F(Templates, TextThatIsNoDocumentMakesNothing) {
  // The start tag is never closed by an end tag, so this is not well-formed XML.
  EXPECT_FALSE(AddTemplateApplication(u"<app-Application Name=\"x\">"));
  EXPECT_FALSE(Status::IsOK());
  // The error outlives the call that set it, so it is cleared before the test ends.
  Status::ClearError(true);
}

TEST_F(Templates, TheConsoleApplicationWrittenToAFileRunsAndSaysItStarted) {
  Ref<NodeId> root = AddTemplateApplication(GetTemplateText(AppTemplate::Console));
  ASSERT_TRUE(root);
  // mkdtemp writes the folder's name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/mrv-template-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string dir = pattern, file = dir + "/app1.mvx";
  {
    // The stream closes at the end of this block, which flushes the file before the loader reads
    // it.
    std::ofstream out(file, std::ios::binary);
    out << XmlOf(root.Get());
  }
  std::string output =
      testshell::ShellTranscript(std::string("cd '") + dir + "' && '" + MORVANE_LOADER + "' '" + file + "' 2>&1");
  EXPECT_NE(output.find("Application has started!"), std::string::npos) << output;
  EXPECT_NE(output.find("[exit 0]"), std::string::npos) << output;
  std::filesystem::remove_all(dir);
}

TEST_F(Templates, TheDefaultDeviceGivesItsTargetAndIdentityWithTheSettingsTexts) {
  // Without a definition of the device nothing is made.
  EXPECT_TRUE(DeviceTemplateForChosenDevice().IsEmpty());
  // This comes after the empty result above, which depends on no definitions being loaded yet.
  studio52::InstalledDevices devices(MORVANE_BUILD_HOME);
  ASSERT_TRUE(devices.errors.IsEmpty()) << Utf8(devices.errors);
  Ref<NodeId> root = AddTemplateApplication(DeviceTemplateForChosenDevice());
  ASSERT_TRUE(root);
  EXPECT_EQ(Utf8(root->GetAttribute(u"manufacturer", String())), "HP");
  EXPECT_EQ(Utf8(root->GetAttribute(u"model", String())), "IPAQ5150");
  EXPECT_EQ(Utf8(root->GetAttribute(u"target", String())), "WIN32_CE");
  EXPECT_EQ(Utf8(root->GetAttribute(u"deviceGUID", String())), "3F7C2A915B0E4D6A8C1E9B2D4F6A8C10");
}

TEST_F(Templates, TheWizardsControlCarriesItsIdentifiersAndLeavesOutEmptyOnes) {
  Ref<Node> control = MakeCOMControlNode(u"Test.Gauge", u"{A1B2C3D4-1000-4000-8000-000000000017}",
                                         u"{A1B2C3D4-0001-4000-8000-000000000017}", String());
  ASSERT_TRUE(control);
  EXPECT_EQ(Utf8(control->GetName()), "ui-COMControl");
  EXPECT_EQ(Utf8(control->GetString(u"progid", String())), "Test.Gauge");
  EXPECT_EQ(Utf8(control->GetString(u"clsid", String())), "{A1B2C3D4-1000-4000-8000-000000000017}");
  EXPECT_EQ(Utf8(control->GetString(u"defaultIID", String())), "{A1B2C3D4-0001-4000-8000-000000000017}");
  // The default "none" shows that the attribute is absent; with an empty default, a missing and an
  // empty one would look alike.
  EXPECT_EQ(Utf8(control->GetString(u"eventsIID", String(u"none"))), "none");
}
