// A deployment node's build in the studio's controller over a copy of
// examples/tally and the build's runtime library: the result boxes' texts, a
// relative output taken from the application's folder, a second request
// while the build runs doing nothing, a missing output building nothing and
// a failed build showing the compiler's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Devices.h"
#include "DocumentFolder.h"
#include "TypeLibrary.h"
#include "XServer.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Templates.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/deploy/AP_DeploymentNode.h"
#include "system/DT_Event.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"

#include "Shell.h"
namespace {

std::string U(const String& text) { return text.ToUtf8().GetChars(); }

std::vector<std::string>* g_boxes = nullptr;

int Record(const char* text, const char* caption, uint32_t, void*) {
  g_boxes->push_back(std::string(caption) + "|" + text);
  return plat::IdOk;
}

// Asks the node for another build when its queued event arrives, and notes
// whether a build was running then.
struct Again : EventListener {
  DeploymentNode* node = nullptr;
  int calls = 0;
  bool sawBuilding = false;
  void OnEvent(EventRecord&) override {
    ++calls;
    sawBuilding = node->IsBuilding();
    node->CreateDeployment();
  }
};

class DeploymentBuild : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrv-deplbuild-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startFolder = cwd;
    env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
    env.emplace_back(new uitest::ScopedEnv("XDG_CACHE_HOME", dir + "/cache"));
    std::ifstream in(MORVANE_ROOT_DIR "/examples/tally/tally.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("<app-Deployment Name=\"Desktop\""), 30,
                "<app-Deployment Name=\"Desktop\" output=\"tallypkg\"");
    std::ofstream(dir + "/tally.xml") << xml;

    InitEvents();
    Repository::Init();
    std::string error;
    ASSERT_TRUE(studiodb::LoadTypeLibrary(&error)) << error;
    g_boxes = &boxes;
    plat::SetMessageBoxHook(Record, nullptr);
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = &studiotest::DocumentFolder;
    SetMacroHooks(hooks);
    root = Repository::LoadXmlDocument(String::FromUtf8((dir + "/tally.xml").c_str()), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    AppNode* app = studio->OpenApplication(root.Get(), false);
    ASSERT_TRUE(app);
    app->SetPath(String::FromUtf8((dir + "/tally.xml").c_str()));
    deployment = CastToDeploymentNode(studio->GetNodeHandler(root->FindByName(u"Desktop", u"app-Deployment").Get()));
    ASSERT_TRUE(deployment);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(startFolder.c_str()), 0);
    deployment = nullptr;
    studio = nullptr;
    root = nullptr;
    plat::SetMessageBoxHook(nullptr, nullptr);
    g_boxes = nullptr;
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = nullptr;
    SetMacroHooks(hooks);
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    env.clear();
    std::filesystem::remove_all(dir);
  }

  std::string dir, startFolder;
  std::vector<std::unique_ptr<uitest::ScopedEnv>> env;
  std::vector<std::string> boxes;
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  Ref<DeploymentNode> deployment;
};

TEST_F(DeploymentBuild, ASecondRequestDuringTheBuildDoesNothing) {
  Again again;
  again.node = deployment.Get();
  EventSource trigger;
  trigger.AddListener(&again, u"", false);
  trigger.FireEvent(u"Again", Var());
  deployment->CreateDeployment();
  trigger.RemoveListener(&again, u"");

  EXPECT_EQ(again.calls, 1);
  EXPECT_TRUE(again.sawBuilding);
  // One build, one result; the relative output lies beside the document.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(boxes[0].find('|')), "|Successfully created deployment at:\n\ntallypkg");
  EXPECT_TRUE(std::filesystem::exists(dir + "/tallypkg"));
  EXPECT_FALSE(deployment->IsBuilding());
}

TEST_F(DeploymentBuild, AMissingOutputBuildsNothing) {
  ChangeNodeValue(root->FindByName(u"Desktop", u"app-Deployment").Get(), u"output", u"");
  DispatchQueuedEvents();
  deployment->CreateDeployment();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(boxes[0].find('|')), "|Must set output in order to create a deployment.");
  EXPECT_FALSE(std::filesystem::exists(dir + "/tallypkg"));
}

TEST_F(DeploymentBuild, AFailedBuildShowsTheCompilersText) {
  // An install folder without a runtime library, and an empty cache.
  std::filesystem::create_directories(dir + "/emptyhome/bin");
  env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", dir + "/emptyhome"));
  deployment->CreateDeployment();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|')), "Morvane Error") << boxes[0];
  EXPECT_EQ(boxes[0].find("Successfully"), std::string::npos) << boxes[0];
  EXPECT_GT(boxes[0].size(), std::string("Morvane Error|").size());
  EXPECT_FALSE(std::filesystem::exists(dir + "/tallypkg"));
  // The next request builds again.
  env.pop_back();
  deployment->CreateDeployment();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Successfully created deployment at:"), std::string::npos) << boxes[1];
}

// A new device application (Get Started's device template, on the
// catalogue's default handheld) packaged as a user packages it: the
// simulator's package carries the device's skin, found beside the device in
// its definition file, so that it runs inside its emulator; the device's own
// package has no use for it.
TEST_F(DeploymentBuild, TheDeviceTemplatesSimulatorPackageCarriesTheDevicesSkin) {
  studio52::InstalledDevices devices(MORVANE_BUILD_HOME);
  ASSERT_TRUE(devices.errors.IsEmpty()) << U(devices.errors);
  Ref<NodeId> made = AddTemplateApplication(DeviceTemplateForChosenDevice());
  ASSERT_TRUE(made);
  ASSERT_TRUE(studio->OpenApplication(made.Get(), true));
  const std::string file = dir + "/pda.mvx";
  ASSERT_TRUE(studio->WriteApplication(int32_t(studio->GetOpenApps().size()) - 1, String::FromUtf8(file.c_str())));
  // A text only the skin holds (its screen's place in its picture), as the
  // hive keeps its strings.
  const std::string screen = "30,60,240,320";
  std::string wide;
  for (char c : screen)
    wide += std::string(1, c) + '\0';
  const struct {
    const char16_t* deployment;
    const char* package;
    bool skin;
  } cases[] = {{u"deplForSimulator", "app.exe", true}, {u"deplForDevice", "appPDA.exe", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    DeploymentNode* node =
        CastToDeploymentNode(studio->GetNodeHandler(made->FindByName(c.deployment, u"app-Deployment").Get()));
    ASSERT_TRUE(node);
    boxes.clear();
    node->CreateDeployment();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Successfully created deployment"), std::string::npos) << boxes[0];
    const std::string hive = dir + "/" + c.package + ".hive";
    const std::string command = "python3 '" MORVANE_ROOT_DIR "/tests/deploy/read_package.py' '" + dir + "/" +
                                c.package + "' --hive '" + hive + "' >/dev/null";
    ASSERT_EQ(testshell::System(command.c_str()), 0) << command;
    std::ifstream in(hive, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    ASSERT_FALSE(image.empty());
    const bool carried = image.find(screen) != std::string::npos || image.find(wide) != std::string::npos;
    EXPECT_EQ(carried, c.skin);
  }
}

}  // namespace
