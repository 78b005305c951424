// The rules of the application options and deployment dialogs apart from
// their forms: the policy description, the instance and runtime policy
// buttons, the attributes one OK writes, the target advice and the presets
// of a new deployment; the description and illustration files beside an
// application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/run/AP_AppOptions.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_Templates.h"
#include "studio/deploy/AP_Deployment.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Image.h"

namespace {

using namespace appoptions;

// Turns the store's UTF-16 text into UTF-8 so that the test framework can compare and print it.
// The characters are copied into the returned string before the temporary that ToUtf8 makes goes
// away.
std::string U(const String& s) { return s.ToUtf8().GetChars(); }

TEST(OptionRules, PolicyDescription) {
  const std::string lead = "Using the settings specified above, your application will ";
  struct Case {
    bool requireCurrent, specific;
    const char16_t* version;
    std::string rest;
  } cases[] = {
      {true, true, u"", "ONLY use the current runtime version (1.0.0.33) when run."},
      {true, false, u"", "use the current runtime version (1.0.0.33) or HIGHER when run."},
      // The current version wins over a typed one.
      {true, false, u"1.0.0.20", "use the current runtime version (1.0.0.33) or HIGHER when run."},
      {false, true, u"", "use the latest version of the runtime when run."},
      {false, false, u"", "use the latest version of the runtime when run."},
      {false, true, u"1.0.0.20", "ONLY use runtime version 1.0.0.20 when run."},
      {false, false, u"1.0.0.20", "use runtime version 1.0.0.20 or HIGHER when run."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(PolicyDescription(c.requireCurrent, c.specific, c.version)), lead + c.rest) << c.rest;
}

// Both settings are matched without regard to case. The runtime policy has just two outcomes, so
// all but "latest" counts as specific; the instance policy also has "no button", -1.
TEST(OptionRules, PolicyAndInstanceButtons) {
  // An empty or unknown runtime policy selects the specific version.
  for (auto [policy, specific] : {std::pair{u"", true}, {u"latest", false}, {u"LATEST", false}, {u"required", true},
                                   {u"Required", true}, {u"other", true}})
    EXPECT_EQ(PolicySelectsSpecific(policy), specific) << U(policy);
  // Each row goes from the stored text to a button and back. The way back gives one fixed
  // spelling: "ALLOWVERSION" selects button 1, which writes "allowVersion". Unknown text such as
  // "sometimes" gives -1, and that writes empty text, so it does not survive the round trip.
  struct Case {
    const char16_t* stored;
    int32_t choice;
    const char* written;
  } cases[] = {{u"disallow", 0, "disallow"},     {u"allowVersion", 1, "allowVersion"},
               {u"ALLOWVERSION", 1, "allowVersion"}, {u"Ignore", 2, "ignore"},
               {u"", -1, ""},                    {u"sometimes", -1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(InstanceChoice(c.stored), c.choice) << U(c.stored);
    EXPECT_EQ(U(InstancePolicyText(InstanceChoice(c.stored))), c.written) << U(c.stored);
  }
}

// Flattens a list of changes to one line, "Name=Stock Version=2.5", so that a single comparison
// checks names, values and order. An empty value still shows as "Icon=", which tells an attribute
// written empty from one not written.
std::string Names(const std::vector<AttributeChange>& changes) {
  std::string out;
  for (const AttributeChange& c : changes)
    out += (out.empty() ? "" : " ") + U(c.name) + "=" + U(c.value);
  return out;
}

// Fields left unset here are still expected in the list, as empty text or "false", so an OK also
// clears what the user emptied. The instance policy is the exception: with no button chosen it is
// missing from the list.
TEST(OptionRules, OneOkWritesEveryAttributeInOrder) {
  OptionValues v;
  v.name = u"Stock";
  v.version = u"2.5";
  v.runMode = u"Console";
  v.runtimePolicy = u"latest";
  v.manufacturer = u"Generic";
  v.model = u"PocketPC";
  v.target = u"WIN32_CE";
  v.defaultForm = u"frmStock";
  v.requireCurrent = true;
  EXPECT_EQ(Names(ChangesOf(v)),
            "Name=Stock Version=2.5 RunMode=Console RuntimeVersion= uiShading=false RuntimePolicy=latest Icon= "
            "SplashImage= Manufacturer=Generic Model=PocketPC deviceGUID= Target=WIN32_CE LogDir= SettingDir= "
            "defaultForm=frmStock defaultDatabase= requireCurrent=true");
  // The instance policy is written only when one of its buttons is chosen.
  v.instancePolicy = 1;
  // Button 1 is the one InstanceChoice gives for "allowVersion". Its attribute comes after
  // requireCurrent, at the very end, which is why back() finds it.
  std::vector<AttributeChange> changes = ChangesOf(v);
  EXPECT_EQ(U(changes.back().name) + "=" + U(changes.back().value), "MultipleInstancePolicy=allowVersion");
}

// The new model is looked at first: WINDESKTOP, in any case, advises Desktop whatever the old
// model was, even WINDESKTOP itself. Otherwise leaving WINDESKTOP advises FullWorkspace and clears
// the fixed sizes. A change between two other models, PocketPC from Smartphone, advises no size.
TEST(OptionRules, TargetAdviceAsksOnlyAcrossTheDesktop) {
  struct Case {
    const char16_t *newModel, *oldModel;
    const char* size;
    bool clear;
    const char* ends;
  } cases[] = {
      {u"WINDESKTOP", u"PocketPC", "Desktop", false, "Change your non-popup form sizes to Desktop?"},
      {u"windesktop", u"", "Desktop", false, "Change your non-popup form sizes to Desktop?"},
      {u"PocketPC", u"WINDESKTOP", "FullWorkspace", true, "Change your non-popup form sizes to FullWorkspace?"},
      {u"PocketPC", u"Smartphone", "", false, ""},
      {u"WINDESKTOP", u"WINDESKTOP", "Desktop", false, "Change your non-popup form sizes to Desktop?"},
  };
  for (const Case& c : cases) {
    TargetAdvice advice = AdviceForModelChange(c.newModel, c.oldModel);
    EXPECT_EQ(U(advice.size), c.size) << U(c.newModel) << " from " << U(c.oldModel);
    EXPECT_EQ(advice.clearFixedSizes, c.clear);
    std::string question = U(advice.question);
    // The length test has to come first: for a question shorter than the expected ending the
    // unsigned subtraction would wrap round, and compare would throw for a start past the end.
    EXPECT_EQ(question.size() >= strlen(c.ends) && question.compare(question.size() - strlen(c.ends), std::string::npos,
                                                                  c.ends) == 0,
              true)
        << question;
  }
  EXPECT_EQ(U(AdviceForModelChange(u"WINDESKTOP", u"").question),
            "You are changing your application's target device to the desktop device\n"
            "and you may wish to change your form sizes.  Typically, when creating\n"
            "applications for the desktop you set your non-popup form sizes to Desktop\n"
            "in order to overlap other desktop applications.  Morvane can make this change\n"
            "automatically to your existing forms.\n\n"
            "Change your non-popup form sizes to Desktop?");
  // A model nobody knows, "X", gets the handheld text as well: what counts is that the old model
  // was the desktop and the new one is not.
  EXPECT_EQ(U(AdviceForModelChange(u"X", u"WINDESKTOP").question),
            "You are changing your application's target device to a non-desktop device\n"
            "and you may wish to change your form sizes.  Typically, when creating\n"
            "applications for non-desktop devices you set your non-popup form sizes\n"
            "to FullWorkspace in order to take advantage of the limited screen size.\n"
            "Morvane can make this change automatically to your existing forms.\n\n"
            "Change your non-popup form sizes to FullWorkspace?");
}

// Gives each test a folder of its own and a freshly started repository. A test's own references
// are released when its body returns, before TearDown ends the repository they belong to.
class Documents : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/mrv-studioapp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    InitEvents();
    Repository::Init();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the repository first, then the events.
    Repository::Term();
    TermEvents();
    std::filesystem::remove_all(dir);
  }
  // Loads a copy in the test's folder, so the shared test data is not the file being worked on. A
  // load that fails shows as an empty reference, which the callers assert on before going further.
  Ref<NodeId> Load(const std::string& name) {
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/app/data/" + name, dir + "/" + name);
    return Repository::LoadXmlDocument(String::FromUtf8((dir + "/" + name).c_str()), 7, nullptr, nullptr);
  }
  std::string dir;
};

// FormChangesOf only lists changes and leaves the document alone. The second call shows it:
// frmStock, listed for Desktop by the first, still needs no size change to FullWorkspace. Its four
// fixed-size attributes are listed for clearing all the same.
TEST_F(Documents, TheAdviceTouchesEveryNonPopupFormThatDiffers) {
  Ref<NodeId> root = Load("inventory.xml");
  ASSERT_TRUE(root);
  // Each change ends in a space, the last one too, so the expected texts do as well.
  auto show = [](const std::vector<FormChange>& changes) {
    std::string out;
    for (const FormChange& c : changes)
      out += U(c.form->GetAttribute(u"Name", String())) + "." + U(c.name) + "=" + U(c.value) + " ";
    return out;
  };
  // To the desktop: only the size of the form that is not a desktop one yet;
  // widths and heights stay.
  EXPECT_EQ(show(FormChangesOf(root.Get(), AdviceForModelChange(u"WINDESKTOP", u"PocketPC"))),
            "frmStock.size=Desktop ");
  // To a handheld: sizes and the fixed sizes of both non-popup forms.
  EXPECT_EQ(show(FormChangesOf(root.Get(), AdviceForModelChange(u"PocketPC", u"WINDESKTOP"))),
            "frmStock.width= frmStock.height= frmStock.isSizeable= frmStock.persistState= frmAbout.size=FullWorkspace "
            "frmAbout.width= frmAbout.height= frmAbout.isSizeable= frmAbout.persistState= ");
  EXPECT_EQ(show(FormChangesOf(root.Get(), AdviceForModelChange(u"PocketPC", u"Smartphone"))), "");
}

// The output is built from the application's Name, with {appDir} left as a macro in the text. The
// device mark is set for the handheld application and left off for one whose Target is win32.
TEST_F(Documents, ANewDeploymentIsPresetFromItsApplication) {
  Ref<NodeId> root = Load("inventory.xml");
  ASSERT_TRUE(root);
  Ref<Node> handheld = Node::Create(u"app-Deployment");
  deployment::PresetNewDeployment(handheld.Get(), root.Get());
  EXPECT_EQ(U(handheld->GetString(u"output", String())), "{appDir}Inventory.exe");
  EXPECT_EQ(U(handheld->GetString(u"device", String(u"(none)"))), "true");

  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the load below reads it.
  std::ofstream(dir + "/desk.xml") << "<?xml version=\"1.0\"?>\n<app-Application Name=\"Desk\" "
                                      "GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2B11\" Target=\"win32\"/>\n";
  Ref<NodeId> desk = Repository::LoadXmlDocument(String::FromUtf8((dir + "/desk.xml").c_str()), 7, nullptr, nullptr);
  ASSERT_TRUE(desk);
  Ref<Node> desktop = Node::Create(u"app-Deployment");
  deployment::PresetNewDeployment(desktop.Get(), desk.Get());
  EXPECT_EQ(U(desktop->GetString(u"output", String())), "{appDir}Desk.exe");
  // The fallback "(none)" comes back, so the attribute is absent and not merely false or empty.
  EXPECT_EQ(U(desktop->GetString(u"device", String(u"(none)"))), "(none)");
}

// Picking the first form, or turning a form's isMain on, moves the main
// form's mark to that form alone (an application has one main form, whose
// closing ends it); anything else moves nothing.
TEST_F(Documents, PickingTheMainFormMovesTheMarkToItAlone) {
  // Two forms carry the mark, one of them inside a group and written as "1", so the cases show
  // that nested forms are reached and that "1" counts as on.
  std::ofstream(dir + "/forms.xml")
      << "<?xml version=\"1.0\"?>\n<app-Application Name=\"Forms\" GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2C01\" "
         "defaultForm=\"frmMain\">\n"
         "<ui-Form Name=\"frmMain\" GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2C02\" isMain=\"true\"/>\n"
         "<ui-Form Name=\"frmOther\" GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2C03\"/>\n"
         "<ui-Group Name=\"grp\" GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2C04\">"
         "<ui-Form Name=\"frmThird\" GUID=\"4E1A0C7B2D9F4A3E8B6C5D7E9F1A2C05\" isMain=\"1\"/></ui-Group>\n"
         "</app-Application>\n";
  Ref<NodeId> root = Repository::LoadXmlDocument(String::FromUtf8((dir + "/forms.xml").c_str()), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  // This reference keeps the form alive for the plain pointers in the table below.
  Ref<NodeId> other = root->FindByName(u"frmOther", u"ui-Form");
  ASSERT_TRUE(other);
  struct Case {
    NodeId* target;
    const char16_t* name;
    const char16_t* value;
    // The changes expected, in document order. A form that already has the right mark is not
    // listed: picking frmMain only clears frmThird.
    std::string moves;
  } cases[] = {
      {root.Get(), u"defaultForm", u"frmOther", "frmMain.isMain= frmOther.isMain=true frmThird.isMain= "},
      {root.Get(), u"DEFAULTFORM", u"frmother", "frmMain.isMain= frmOther.isMain=true frmThird.isMain= "},
      {root.Get(), u"defaultForm", u"frmMain", "frmThird.isMain= "},
      {root.Get(), u"defaultForm", u"", ""},
      {root.Get(), u"defaultForm", u"frmMissing", ""},
      {root.Get(), u"caption", u"frmOther", ""},
      // The form's own change is the caller's.
      {other.Get(), u"isMain", u"true", "frmMain.isMain= frmThird.isMain= "},
      {other.Get(), u"isMain", u"false", ""},
      {other.Get(), u"defaultForm", u"frmOther", ""},
  };
  // The moves are collected and not applied, so each row starts from the same document. After the
  // first row frmMain still has its mark, or the third would have to set it again.
  for (const Case& c : cases) {
    Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
    AppendMainFormMove(*changes, c.target, c.name, c.value);
    std::string moves;
    for (PropertyValueList::Node* n = changes->GetHead(); n; n = n->next)
      moves += U(n->value.target->GetAttribute(u"Name", String())) + "." + U(n->value.name) + "=" + U(n->value.value) +
               " ";
    EXPECT_EQ(moves, c.moves) << U(c.name) << "=" << U(c.value);
  }
}

// Unlike the application's runtime policy, an empty text has a button of its own here, 0. Any
// other text that is not "latest" falls to button 1, so a stored "1.0" is written back as
// "Required".
TEST(DeploymentRules, PolicyButtonsReadAndWriteTheSameChoice) {
  struct Case {
    const char16_t* stored;
    int32_t button;
    const char* written;
  } cases[] = {{u"", 0, ""},          {u"Latest", 2, "latest"}, {u"latest", 2, "latest"},
               {u"Required", 1, "Required"}, {u"required", 1, "Required"}, {u"1.0", 1, "Required"}};
  for (const Case& c : cases) {
    EXPECT_EQ(deployment::PolicyButton(c.stored), c.button) << U(c.stored);
    EXPECT_EQ(U(deployment::PolicyText(deployment::PolicyButton(c.stored))), c.written);
  }
}

// The description lies beside the application, named after it with "_description.txt" in place of
// the extension. A missing file reads as empty text.
TEST_F(Documents, DescriptionFilesRoundTripAndRefusalsAreReported) {
  String app = String::FromUtf8((dir + "/Inventory.mvx").c_str());
  EXPECT_EQ(U(ReadTemplateDescription(app)), "");
  ASSERT_TRUE(WriteTemplateDescription(app, u"Stock on hand \u20ac\nsecond line"));
  EXPECT_EQ(U(ReadTemplateDescription(app)), "Stock on hand \xe2\x82\xac\nsecond line");
  // Read as raw bytes to check the form on disk: UTF-8 with no byte order mark and a plain line
  // feed. The euro sign, U+20AC, takes the three bytes E2 82 AC.
  std::ifstream file(dir + "/Inventory_description.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(bytes, "Stock on hand \xe2\x82\xac\nsecond line");

  // A file that cannot be replaced (another application's folder of that
  // name) is refused with its name in the status record.
  String other = String::FromUtf8((dir + "/Other.mvx").c_str());
  // A folder in the file's place makes the write fail whatever rights the user running the test
  // has, which permission bits would not do for root.
  std::filesystem::create_directories(dir + "/Other_description.txt");
  EXPECT_FALSE(WriteTemplateDescription(other, u"replaced"));
  EXPECT_FALSE(Status::IsOK());
  EXPECT_NE(U(Status::GetErrorText()).find("Other_description.txt"), std::string::npos) << U(Status::GetErrorText());
  // The refusal was expected, so its record is cleared before the checks go on.
  Status::ClearError();
  EXPECT_EQ(U(ReadTemplateDescription(other)), "");
  EXPECT_EQ(U(ReadTemplateDescription(u"")), "");
}

// A picture is looked for among the files whose name starts with the application's own, so Other's
// bitmap is not taken for Inventory.
TEST_F(Documents, TheIllustrationIsTheFirstPictureNamedAfterTheApplication) {
  String app = String::FromUtf8((dir + "/Inventory.mvx").c_str());
  EXPECT_FALSE(FindTemplateIllustration(app));
  std::ofstream(dir + "/Inventory_illustration.txt") << "not a picture";
  std::ofstream(dir + "/Other_illustration.bmp") << "x";
  EXPECT_FALSE(FindTemplateIllustration(app));  // the first in name order is no picture
  // The copy sorts ahead of the text file, ".bmp" before ".txt", so it becomes the first candidate
  // and the same call now finds a picture.
  std::filesystem::copy_file(MORVANE_TEST_DATA "/platform/golden/images/bmp24.bmp",
                             dir + "/Inventory_illustration.bmp");
  Ref<Image> image = FindTemplateIllustration(app);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->HasPicture());
  EXPECT_TRUE(Status::IsOK());
}

}  // namespace
