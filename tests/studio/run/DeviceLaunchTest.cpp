// The device launcher against the simulated device: a program uploaded to
// the device's start-menu folder is launched through the device's launch
// library (copied to the device's bin folder as the upload copies it), runs
// inside the device folder, and is watched until it ends or the studio
// stops it.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/deploy/Locator.h"
#include "studio/run/AP_DeviceRun.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"
#include "TestWait.h"

namespace {

// The launcher's events as they are fired (on its worker).
class Heard : public EventListener {
public:
  void OnEvent(EventRecord& record) override {
    std::lock_guard<std::mutex> guard(lock);
    std::string name = record.GetName().ToUtf8().GetChars();
    names.push_back(name);
    codes.push_back(record.GetArgs().GetElementInt32(u"ReturnCode", -99));
    texts.push_back(record.GetArgs().GetElementStringW(u"ErrorText", u"").ToUtf8().GetChars());
    changed.notify_all();
  }
  bool AwaitEnd() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), [&] {
      for (const std::string& name : names)
        if (name == "ProcessTerminated" || (name == "RAPILaunchFailed" && names.size() == 1 && !watching))
          return true;
      return false;
    });
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> names, texts;
  std::vector<int32_t> codes;
  bool watching = true;
};

class DeviceLaunch : public testing::Test {
protected:
  void SetUp() override {
    // The install folder of the build tree, as the studio started from it
    // takes it: the device's library is found there.
    unsetenv("MORVANE_HOME");
    ASSERT_TRUE(plat::deploy::UseBuildTreeHome());
    InitEvents();
    char pattern[] = "/tmp/mrv-devicerun-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    device = pattern;
    setenv("MORVANE_DEVICE_ROOT", device.c_str(), 1);
    bin = device + "/Program Files/Kelvarn Software/Morvane/bin";
    startMenu = device + "/Windows/Start Menu";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(startMenu);
  }
  void TearDown() override {
    unsetenv("MORVANE_DEVICE_ROOT");
    unsetenv("MORVANE_HOME");
    std::filesystem::remove_all(device);
  }
  void Upload(const std::string& program) {
    std::filesystem::copy_file(MORVANE_DEPLOY_BIN "/librapilaunch_ce.so", bin + "/librapilaunch_ce.so");
    std::string path = startMenu + "/Orders.exe";
    std::ofstream(path) << program;
    chmod(path.c_str(), 0755);
  }
  Ref<DeviceLaunchThread> Launch(Heard& heard, const char16_t* line) {
    Ref<DeviceLaunchThread> launcher(DT_NEW DeviceLaunchThread());
    launcher->Events().AddListener(&heard, u"", true);
    launcher->m_exePath = String(kDeviceStartMenuFolder) + u"\\Orders.exe";
    launcher->m_commandLine = line;
    EXPECT_TRUE(launcher->Start());
    return launcher;
  }
  std::string device, bin, startMenu;
};

TEST_F(DeviceLaunch, AProgramRunsInsideTheDeviceAndItsEndIsReported) {
  Upload("#!/bin/sh\necho \"$@\" > ran.txt\n");
  Heard heard;
  heard.watching = false;
  Ref<DeviceLaunchThread> launcher = Launch(heard, u"one \"two words\"");
  ASSERT_TRUE(heard.AwaitEnd());
  launcher->Stop(5000);
  EXPECT_EQ(heard.names, std::vector<std::string>{"ProcessTerminated"});
  EXPECT_EQ(heard.codes[0], 0);
  EXPECT_GT(launcher->m_process, 0u);
  // Its current folder is the device folder.
  std::ifstream ran(device + "/ran.txt");
  std::stringstream text;
  text << ran.rdbuf();
  EXPECT_EQ(text.str(), "one two words\n");
}

TEST_F(DeviceLaunch, StoppingTheLauncherKillsTheProgramAndSaysSo) {
  Upload("#!/bin/sh\nexec sleep 120\n");
  Heard heard;
  Ref<DeviceLaunchThread> launcher = Launch(heard, u"Orders.exe");
  testwait::Until([&] { return launcher->m_process != 0; }, testwait::kEventSeconds, 10);
  uint32_t pid = launcher->m_process;
  ASSERT_GT(pid, 0u);
  EXPECT_EQ(kill(pid_t(pid), 0), 0) << "it runs";
  auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(launcher->Stop(5000));
  // The stop ends the launcher's wait at once.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
  ASSERT_TRUE(heard.AwaitEnd());
  EXPECT_EQ(heard.names, std::vector<std::string>{"ProcessTerminated"});
  EXPECT_EQ(heard.codes[0], 1);
  EXPECT_EQ(heard.texts[0], "Process terminated abnormally");
  EXPECT_TRUE(testwait::Until([&] { return kill(pid_t(pid), 0) != 0; }, testwait::kEventSeconds, 10));
}

TEST_F(DeviceLaunch, FailuresOfTheLaunchAreReportedWithTheDevicesReason) {
  const struct {
    const char* name;
    bool library, program;
    const char* text;  // part of the error text
  } cases[] = {
      {"no launch library on the device", false, true, "CeRapiInvoke"},
      {"no program", true, false, "CeRapiInvoke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bin);
    std::filesystem::remove_all(startMenu);
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(startMenu);
    if (c.library)
      std::filesystem::copy_file(MORVANE_DEPLOY_BIN "/librapilaunch_ce.so", bin + "/librapilaunch_ce.so");
    if (c.program) {
      std::ofstream(startMenu + "/Orders.exe") << "#!/bin/sh\n";
      chmod((startMenu + "/Orders.exe").c_str(), 0755);
    }
    Heard heard;
    heard.watching = false;
    Ref<DeviceLaunchThread> launcher = Launch(heard, u"Orders.exe");
    ASSERT_TRUE(heard.AwaitEnd());
    launcher->Stop(5000);
    // A failed launch ends the run with that event alone.
    EXPECT_EQ(heard.names, std::vector<std::string>{"RAPILaunchFailed"});
    EXPECT_LT(heard.codes[0], 0);
    EXPECT_NE(heard.texts[0].find(c.text), std::string::npos) << heard.texts[0];
    EXPECT_EQ(launcher->m_process, 0u);
  }
}

}  // namespace
