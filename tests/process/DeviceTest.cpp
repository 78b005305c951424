// The device connection: waiting for a device that is not there, and a
// runtime without the device library.
#include "Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DT_Status.h"
#include "system/DT_Rapi.h"
#include "TestWait.h"

#include "Shell.h"
using namespace harness;

namespace {

// This test program has no device library beside it or on the library path.
TEST(DeviceConnection, WithoutTheLibraryItStaysNotConnectedWithTheLoadersError) {
  Status::ClearError(true);
  EXPECT_FALSE(RapiConnect(nullptr, true));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_NO_DLL");
  EXPECT_FALSE(RapiIsConnected());
  Status::ClearError(true);
  EXPECT_EQ(RapiDisconnect(), 0);
  EXPECT_EQ(RapiDisconnect(), 0) << "a second disconnect finds no wait";
}

TEST(DeviceConnection, WithoutADeviceTheWaitCountsUpInTensUntilStopped) {
  std::string dir = TempDir();
  std::string script =
      "var seen = [];\nfunction onInit() { this.fc;\n"
      "  fc.onRAPIWaitStarted = function() { cout.printLine('started'); };\n"
      "  fc.onRAPIProgress = function(Percent) { seen.push(Percent);\n"
      "    if (seen.length == 13) { cout.printLine(seen.join(',')); fc.stop(); } };\n"
      "  fc.onRAPIWaitAbort = function() { cout.printLine('aborted'); };\n"
      "  fc.onFileCopyStateChanged = function(NewState) { cout.printLine('state ' + NewState);"
      "    if (NewState == 0) shutdown(0); };\n"
      "  fc.start('/etc/hostname', '\\\\x', false, true);\n}\n";
  std::string xml = AppXml("NoDevice", "C1000000000000000000000000000001", "runMode=\"console\"",
                           "<sys-FileCopy Name=\"fc\" GUID=\"C1000000000000000000000000000002\"/>\n", script);
  Result r = RunMorvane({"_file=" + WriteFile(dir, "app.xml", xml)}, "", {"MORVANE_DEVICE_ROOT=" + dir + "/absent"});
  EXPECT_EQ(r.code, 0);
  // The copier forwards the connection's events, so its own state changes
  // come first; stopping changes its state at once. The ticks are those seen
  // when the script stops the wait: on a loaded machine the next tick may
  // already wait in the queue then.
  EXPECT_EQ(r.out, "state 1\nstarted\n10,20,30,40,50,60,70,80,90,100,0,10,20\nstate 2\nstate 0\naborted\n")
      << r.err;
}

TEST(DeviceConnection, ASynchronousConnectFailsWithoutADevice) {
  std::string dir = TempDir();
  std::string script =
      "function onInit() { this.proc;\n"
      "  try { proc.start(false, '\\\\x.exe', '', true); } catch (e) { cout.printLine(e.message); }\n"
      "  shutdown(0);\n}\n";
  std::string xml = AppXml("NoDevice2", "C2000000000000000000000000000001", "runMode=\"console\"",
                           "<sys-Process Name=\"proc\" GUID=\"C2000000000000000000000000000002\"/>\n", script);
  Result r = RunMorvane({"_file=" + WriteFile(dir, "app.xml", xml)}, "", {"MORVANE_DEVICE_ROOT=" + dir + "/absent"});
  EXPECT_NE(r.out.find("DT_ERR_COM_METHOD_FAILED"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("The method 'CeRapiInit' failed, OLE HR=0x80004005"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Device programs started one after another while the device goes away and
// comes back: a connection whose device has gone is reset and made again.
TEST(DeviceConnection, AConnectionToADeviceThatWentAwayIsMadeAgain) {
  std::string dir = TempDir();
  std::string device = dir + "/device";
  auto makeDevice = [&] {
    mkdir(device.c_str(), 0700);
    std::string program = WriteFile(device, "ok.sh", "#!/bin/sh\nexit 0\n");
    chmod(program.c_str(), 0755);
  };
  makeDevice();
  std::string script =
      "function onInit() { this.proc; cout.printLine('ready'); }\n"
      "function onInput(line) {\n"
      "  try { proc.start(false, '\\\\ok.sh', '', true); cout.printLine('started'); }\n"
      "  catch (e) { cout.printLine('failed ' + e.message.split('\\n')[0]); }\n"
      "}\n";
  std::string xml = AppXml("Again", "C3000000000000000000000000000001", "runMode=\"console\"",
                           "<sys-Process Name=\"proc\" GUID=\"C3000000000000000000000000000002\"/>\n", script);
  Background app({"_file=" + WriteFile(dir, "app.xml", xml)}, {"MORVANE_DEVICE_ROOT=" + device});
  ASSERT_TRUE(app.WaitForOutput("ready\n"));
  app.Send("go\n");
  ASSERT_TRUE(app.WaitForOutput("started\n")) << app.Out() << app.Err();
  ASSERT_EQ(testshell::System(("rm -rf '" + device + "'").c_str()), 0);
  app.Send("go\n");
  ASSERT_TRUE(app.WaitForOutput("failed ")) << app.Out() << app.Err();
  makeDevice();
  app.Send("go\n");
  const bool again = testwait::Until(
      [&] {
        std::string out = app.Out();
        return out.rfind("started\n") > out.find("failed ") && out.find("failed ") != std::string::npos;
      },
      testwait::kEventSeconds, 20);
  EXPECT_TRUE(again) << app.Out() << app.Err();
  kill(app.Pid(), SIGTERM);
  app.Wait();
}

}  // namespace
