// Serial ports over pseudo-terminal pairs made by socat: an application run by
// the morvane program talks to a device peer (serial_peer.py) on the other
// end, and the line settings are read back through a descriptor of the
// application's end opened before the port.
#include "AppRun.h"
#include "comm/DT_SerialPort.h"
#include "core/DT_Status.h"
#include "platform/kernel/SerialPort.h"
#include "system/DT_Registry.h"

#include <gtest/gtest.h>

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "TestWait.h"

#include "Shell.h"
extern "C" int ioctl(int fd, unsigned long request, ...);

using namespace commtest;

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A socat pseudo-terminal pair A <-> B in a folder of its own, and a machine
// registry of the test's own that maps COM3 to A.
class SerialLine : public testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir();
    a = dir + "/A";
    b = dir + "/B";
    socat = Spawn({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    struct stat st;
    testwait::Until([&] { return stat(a.c_str(), &st) == 0 && stat(b.c_str(), &st) == 0; }, testwait::kEventSeconds,
                    20);
    ASSERT_EQ(stat(b.c_str(), &st), 0) << "socat made no pair";
    setenv("MORVANE_REGISTRY_MACHINE", (dir + "/machine.dat").c_str(), 1);
    RegistryKey key =
        RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane\\SerialPorts", true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetString(u"COM3", String::FromUtf8(a.c_str())));
    ASSERT_TRUE(key.SetString(u"COM12", String::FromUtf8(a.c_str())));
  }
  void TearDown() override {
    if (socat.pid > 0) kill(socat.pid, SIGTERM);
    Finish(socat, nullptr, 10);
    unsetenv("MORVANE_REGISTRY_MACHINE");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)testshell::System(cmd.c_str());
    Status::ClearError();
  }
  Child StartDevice(const std::string& scenario, const std::string& extra = "") {
    std::vector<std::string> argv{"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/serial_peer.py", b, scenario};
    if (!extra.empty()) argv.push_back(extra);
    Child peer = Spawn(argv);
    EXPECT_TRUE(WaitReady(peer)) << peer.early;
    return peer;
  }
  void ExpectDeviceOk(Child& peer) {
    std::string out;
    EXPECT_EQ(Finish(peer, &out, 30), 0) << out;
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
  }

  std::string dir, a, b;
  Child socat;
};

TEST_F(SerialLine, TextAndBytesGoOutByteForByteAndEachChunkIsOneDataReceived) {
  // COM3 through the registry, and A's path as it stands.
  for (const std::string& name : {std::string("COM3"), a}) {
    Child peer = StartDevice("exchange");
    AppResult r = RunApp("serial.xml", {"scenario=exchange", "port=" + name}, 30);
    ExpectDeviceOk(peer);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(Join(r.lines), Join({"Open false", "Open true", "DataReceived 5 5 65,66,0,67,68", "Closed false"}))
        << name;
  }
}

// A device that sends every byte value and a break, then goes away with its
// line (socat ends): the application hears all 256 bytes, its next write
// fails with the serial error instead of passing, closing reports the dead
// line yet closes, and nothing hangs or spins meanwhile.
TEST_F(SerialLine, ADeviceThatSendsGarbageAndVanishesLeavesTheApplicationAnswering) {
  Child peer = StartDevice("vanish");
  Child app = StartApp("serial.xml", {"scenario=vanish", "port=" + a});
  ExpectDeviceOk(peer);
  kill(socat.pid, SIGTERM);
  Finish(socat, nullptr, 10);
  socat.pid = -1;
  AppResult r = FinishApp(app, 60);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"Received 256", "PrintAfterVanish DT_ERR_SER_IO", "IsOpen true",
                                 "Close DT_ERR_SER_IO", "Closed false", "Reopen DT_ERR_SER_IO"}));
}

// A port that no script variable holds keeps reading through a collection.
TEST_F(SerialLine, APortNoScriptVariableHoldsIsHeardThroughACollection) {
  Child peer = StartDevice("unheld");
  AppResult r = RunApp("serial.xml", {"scenario=unheld", "port=" + a}, 20);
  ExpectDeviceOk(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"Collected", "DataReceived ping"}));
}

TEST_F(SerialLine, ADocumentElementStartsClosedWithTheDefaults) {
  AppResult r = RunApp("serial.xml", {"scenario=defaults"}, 30);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"Defaults COM1 n 8 1 19200 false"}));
}

TEST_F(SerialLine, AutoStartOpensThePortWhenTheApplicationStarts) {
  Child peer = StartDevice("autostart");
  AppResult r = RunApp("serial_auto.xml", {}, 30);
  ExpectDeviceOk(peer);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Join(r.lines), Join({"AutoStart true COM3 9600"}));
}

TEST_F(SerialLine, ChangingASettingClosesAndBadSettingsRecordTheSerialError) {
  AppResult r = RunApp("serial.xml", {"scenario=settings", "port=" + a}, 30);
  EXPECT_EQ(r.code, 0) << r.output;
  // The error names the port that failed.
  const std::string error = "DT_ERR_SER_IO The following serial communication error occurred: " + a + " A comms error has occured|";
  EXPECT_EQ(Join(r.lines), Join({"Open ok", "IsOpen true", "AfterBaud false 9600", "Print ok", "AfterPrint true",
                                 "Baud1000 " + error, "Stop3 " + error, "NoParity " + error}));
}

TEST_F(SerialLine, PortsThatCannotOpenSayWhyAndNothingIsWritten) {
  const std::string file = dir + "/plain.txt";
  std::ofstream(file) << "keep";
  struct Case {
    std::string name;
    std::string why;
  } cases[] = {
      {dir + "/missing", "No such file or directory"},
      {file, "No such device"},
      {dir, "No such device"},
      {"/dev/null", "Inappropriate ioctl for device"},
      {std::string(300, 'x'), "File name too long"},
      {"COM0", "No such file or directory"},
  };
  for (const Case& c : cases) {
    AppResult r = RunApp("serial.xml", {"scenario=errors", "port=" + c.name, "port2=" + a}, 30);
    EXPECT_EQ(r.code, 0) << r.output;
    const std::string shown = c.name.size() > 64 ? c.name.substr(0, 64) + "..." : c.name;
    const std::string error = "DT_ERR_SER_IO The following serial communication error occurred: " + shown +
                              " A comms error has occured| (Win32: " + c.why + ")";
    EXPECT_EQ(Join(r.lines), Join({"Open " + error, "IsOpen true", "IsOpen false", "Print " + error, "Open2 ok"}))
        << c.name;
  }
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

// Reads A's settings through a descriptor opened before the port.
struct LineSettings {
  tcflag_t rate;
  speed_t speed;
  bool twoStop;
};
LineSettings ReadSettings(int fd) {
  termios2 t{};
  EXPECT_EQ(ioctl(fd, TCGETS2, &t), 0);
  return {t.c_cflag & CBAUD, t.c_ospeed, (t.c_cflag & CSTOPB) != 0};
}

// A pseudo-terminal keeps the rate and the stop bits it is given; its driver
// forces eight data bits without parity, so those are checked on the flags
// the line is given (below).
TEST_F(SerialLine, RatesAndStopBitsReachTheLine) {
  int fd = open(a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  Ref<SerialPort> port = DT_NEW SerialPort();
  struct Case {
    int32_t baud;
    int32_t stop;
    tcflag_t rate;
    bool twoStop;
  } cases[] = {
      {19200, 1, B19200, false},
      {14400, 2, BOTHER, true},
      {256000, 1, BOTHER, false},
      {9600, 2, B9600, true},
  };
  for (const Case& c : cases) {
    port->Open(StringA(a.c_str()), c.baud, "e", 7, c.stop);
    EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    LineSettings s = ReadSettings(fd);
    EXPECT_EQ(s.rate, c.rate) << c.baud;
    EXPECT_EQ(s.speed, speed_t(c.baud));
    EXPECT_EQ(s.twoStop, c.twoStop) << c.baud;
  }
  // A rate the port does not know and three stop bits change nothing: the
  // open's own start (the rate after ":", one stop bit) stays.
  port->Open(StringA(a.c_str()), 19200, "o", 7, 2);
  EXPECT_TRUE(ReadSettings(fd).twoStop);
  port->Open(StringA((a + ":9600").c_str()), 1000, "o", 7, 3);
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_SER_IO");
  EXPECT_TRUE(port->IsOpen());
  const LineSettings after = ReadSettings(fd);
  EXPECT_EQ(after.speed, speed_t(9600));
  EXPECT_FALSE(after.twoStop);
  port->Close();
  // Every leading digit counts: "12" is COM12 (A in the registry), not COM1.
  port->Open("12", 57600, "n", 8, 1);
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(ReadSettings(fd).speed, speed_t(57600));
  port->Close();
  close(fd);
}

TEST(SerialFormat, ParityDataAndStopBitsBecomeTheLinesControlFlags) {
  struct Case {
    plat::SerialParity parity;
    int32_t data, stop;
    bool ok;
    uint32_t flags;
  } cases[] = {
      {plat::SerialParity::Even, 7, 1, true, CS7 | PARENB},
      {plat::SerialParity::None, 8, 2, true, CS8 | CSTOPB},
      {plat::SerialParity::Odd, 8, 1, true, CS8 | PARENB | PARODD},
      {plat::SerialParity::Odd, 5, 2, true, CS5 | PARENB | PARODD | CSTOPB},
      {plat::SerialParity::None, 9, 1, false, 0},
      {plat::SerialParity::None, 8, 3, false, 0},
      {plat::SerialParity::None, 8, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Other bits (the receiver, the rate) are kept; the old format goes.
    uint32_t flags = CREAD | B9600 | CS6 | PARODD | CSTOPB;
    EXPECT_EQ(plat::ComposeFormatFlags(flags, c.parity, c.data, c.stop), c.ok) << c.data << " " << c.stop;
    if (c.ok)
      EXPECT_EQ(flags, uint32_t(CREAD | B9600) | c.flags) << c.data << " " << c.stop;
    else
      EXPECT_EQ(flags, uint32_t(CREAD | B9600 | CS6 | PARODD | CSTOPB));
  }
}

TEST_F(SerialLine, TheLineIsNotSharedWhileOpen) {
  Ref<SerialPort> first = DT_NEW SerialPort();
  Ref<SerialPort> second = DT_NEW SerialPort();
  first->Open(StringA(a.c_str()), 19200, "n", 8, 1);
  ASSERT_TRUE(Status::IsOK());
  second->Open(StringA(a.c_str()), 19200, "n", 8, 1);
  EXPECT_NE(Utf8(Status::GetErrorText()).find("(Win32: "), std::string::npos);
  first->Close();
  second->Close();
  second->Open(StringA(a.c_str()), 19200, "n", 8, 1);
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
}

TEST(SerialNames, ComNamesMapToDevicesAndPathsStandAsTheyAre) {
  setenv("MORVANE_REGISTRY_MACHINE", "/nonexistent/machine.dat", 1);
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"}, {"com12", "/dev/ttyS11"}, {"COM0", ""},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COMx", "COMx"},
  };
  for (const Case& c : cases) EXPECT_STREQ(SerialDevicePath(c.name).GetChars(), c.path) << c.name;
  unsetenv("MORVANE_REGISTRY_MACHINE");
}

}  // namespace
