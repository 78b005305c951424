// The global object's members, called as the script binding calls them:
// arguments prepared by the method's type information (counts and defaults),
// then the registered native.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "GlobalFixture.h"
#include "Shell.h"
#include "TestWait.h"
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_RuntimeGlobal.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_RepId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "system/DT_Registry.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"

namespace {

// Creating a `runtime-global` through the type factory also makes it the singleton. The replaced
// object lives on through the references still held, here `first` and `m_global`, and
// `GetRuntimeGlobal` adds a reference of its own for the caller.
TEST_F(Global, FactoryReplacesTheSingleton) {
  Ref<ScriptW4> first = GetRuntimeGlobal();
  ASSERT_TRUE(first);
  EXPECT_EQ(static_cast<Object*>(first.Get()), m_global.Get());
  EXPECT_TRUE(m_global->IsKindOf(u"ScriptObject"));
  EXPECT_TRUE(m_global->IsScriptType(u"rep-RepositoryNode"));

  Ref<Object> second = CreateInstanceByType(nullptr, u"runtime-global", Var(), nullptr);
  ASSERT_TRUE(second);
  EXPECT_NE(second.Get(), m_global.Get());
  EXPECT_EQ(static_cast<Object*>(GetRuntimeGlobal().Get()), second.Get());
  // The singleton, this test's reference and the one just taken.
  EXPECT_EQ(first->GetRefCount(), 2);  // first and m_global
  first.Release();
  // Releasing answers the count that remains: only `second`.
  EXPECT_EQ(ReleaseRuntimeGlobal(), 1);
  EXPECT_FALSE(GetRuntimeGlobal());
  // With no singleton left, a further release answers 0 and changes nothing.
  EXPECT_EQ(ReleaseRuntimeGlobal(), 0);

  Ref<Object> root = CreateInstanceByType(nullptr, u"runtime-root", Var(), nullptr);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->IsKindOf(u"ScriptRoot"));
  EXPECT_TRUE(root->IsScriptType(u"sys-ScriptObject"));
  EXPECT_FALSE(GetRuntimeGlobal());  // the root's factory keeps no singleton
}

// The type information of the root names `runtime-global` as the target of its `global` member.
// Scripts find the object through this member, as the last test does with a running engine.
TEST_F(Global, RootDeclaresTheGlobalInstance) {
  Ref<InterfaceTI> root = FindInterfaceTI(nullptr, u"runtime-root");
  ASSERT_TRUE(root);
  Ref<IdentifierTI> global = root->FindMember(u"global");
  ASSERT_TRUE(global);
  // The kind must be known before the cast to `InstanceTI` below, which checks nothing itself.
  ASSERT_EQ(global->GetKind(), IdentifierInstance);
  EXPECT_EQ(Utf8(static_cast<InstanceTI*>(global.Get())->GetTarget()), "runtime-global");
  EXPECT_FALSE(global->IsLazyLoad());
}

TEST_F(Global, ShutdownRequestsTheExitWithItsDefaults) {
  // The exit request belongs to the process and not to the object, so one left from earlier would
  // make the checks below pass or fail for the wrong reason.
  ClearExitRequest();
  // With 0 as second argument the exit is requested but no quit is posted, and `isShuttingDown`
  // stays false. The later call without arguments replaces the code 7 by 0 and posts the quit.
  Call(u"shutdown", {Int(7), Int(0)});
  EXPECT_TRUE(IsExitRequested());
  EXPECT_FALSE(IsQuitPosted());
  EXPECT_EQ(GetReturnCode(), 7);
  EXPECT_FALSE(Get(u"isShuttingDown").GetBool());

  Call(u"shutdown");  // return code 0, forced
  EXPECT_TRUE(IsQuitPosted());
  EXPECT_EQ(GetReturnCode(), 0);
  EXPECT_TRUE(Get(u"isShuttingDown").GetBool());
}

TEST_F(Global, CommandLine) {
  // This makes five arguments, counted from 0 with no program name in front: index 0 is
  // `_file=a.xml` and index 1 is `color=red`. The quotes keep `dark blue` together and are not
  // part of the value. `color` appears twice on purpose: `getCmdLineArgVal` answers the first
  // value, `getCmdLineArgValues` both in order.
  SetCommandLineText(u"_file=a.xml color=red size=3 color=\"dark blue\" _verbose");
  EXPECT_EQ(Call(u"getCmdLineArgCount").GetInt32(), 5);
  EXPECT_EQ(Utf8(Call(u"getCmdLineArg", {Int(1)}).GetStringW()), "color=red");
  EXPECT_EQ(Utf8(Call(u"getCmdLineArg", {Int(9)}).GetStringW()), "");
  EXPECT_EQ(Utf8(Call(u"getCmdLineArgVal", {Text(u"COLOR")}).GetStringW()), "red");
  EXPECT_EQ(Utf8(Call(u"getCmdLineArgVal", {Text(u"missing")}).GetStringW()), "");

  Var values = Call(u"getCmdLineArgValues", {Text(u"color")});
  ASSERT_TRUE(values.IsArray());
  ASSERT_EQ(values.GetValueCount(), 2);
  EXPECT_EQ(Utf8(values.ElementAt(0).GetStringW()), "red");
  EXPECT_EQ(Utf8(values.ElementAt(1).GetStringW()), "dark blue");
  // A key that is not there still gives an array, with no elements, so a script can read its
  // length without a check.
  Var none = Call(u"getCmdLineArgValues", {Text(u"missing")});
  EXPECT_TRUE(none.IsArray());
  EXPECT_EQ(none.GetValueCount(), 0);

  // Keys compare without case.
  EXPECT_TRUE(Call(u"cmdLineArgExists", {Text(u"_VERB")}).GetBool());
  // The key `_VERB` above was found in `_verbose`, so a key need not be the whole argument.
  EXPECT_FALSE(Call(u"cmdLineArgExists", {Text(u"absent")}).GetBool());
  TermCommandLine();
}

// The digest covers the two bytes of each UTF-16 unit, low byte first, with no terminator: the
// empty text gives the well-known MD5 of no bytes.
TEST_F(Global, HashMD5DigestsTheUtf16Units) {
  struct Case {
    const char16_t* text;
    const char* digest;
  } cases[] = {
      {u"", "d41d8cd98f00b204e9800998ecf8427e"},
      // The six bytes 61 00 62 00 63 00.
      {u"abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(Call(u"hashMD5", {Text(c.text)}).GetStringW()), c.digest);
}

// An object answers its script type, while a plain value answers the name of its `Var` type, such
// as `Int32`.
TEST_F(Global, ObjectTypeName) {
  Var object;
  object.SetObject(m_global.Get());
  EXPECT_EQ(Utf8(Call(u"objectTypeName", {object}).GetStringW()), "runtime-global");
  Var number;
  number.SetDouble(2.5);
  EXPECT_EQ(Utf8(Call(u"objectTypeName", {number}).GetStringW()), Utf8(number.GetTypeName()));
  EXPECT_EQ(Utf8(Call(u"objectTypeName", {Int(1)}).GetStringW()), "Int32");
}

// The lookup ignores the case of the hex digits. An unknown GUID and a text that is no GUID both
// still answer a `rep-Id` object, but one without a node, so callers must test the node and not
// the object.
TEST_F(Global, FindIdByGUIDAsksTheRepository) {
  Repository::Init();
  const char* xml = "<app-Application GUID=\"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E01\" Name=\"Tally\"/>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml, strlen(xml)));
  uint32_t flags = 0;
  ASSERT_TRUE(Repository::AddXmlDocument(doc.Get(), 1, &flags, nullptr));
  struct Case {
    const char16_t* text;
    const char* type;  // of the node found; empty: none
  } cases[] = {
      {u"5A3C1E0F9B7D4C2A8E6F1D3B5A7C9E01", "app-Application"},
      {u"5a3c1e0f9b7d4c2a8e6f1d3b5a7c9e01", "app-Application"},
      {u"00000000000000000000000000000001", ""},
      {u"not a guid", ""},
  };
  for (const Case& c : cases) {
    Var id = Call(u"findIdByGUID", {Text(c.text)});
    Ref<Object> object = id.GetObject();
    ASSERT_TRUE(object) << Utf8(c.text);
    ASSERT_TRUE(object->IsScriptType(u"rep-Id"));
    auto* node = static_cast<NodeIdScript*>(object.Get())->GetNode();
    EXPECT_EQ(node ? Utf8(node->GetType()) : std::string(), c.type) << Utf8(c.text);
  }
  Repository::Term();
}

// A server that answers one request with "re:" and the request.
TEST_F(Global, CallNamedPipeMakesOneTransaction) {
  // A private runtime folder of this test's own.
  char scratch[] = "/tmp/morvane-global-XXXXXX";
  // `mkdtemp` writes the folder's real name over the X letters, so the template must be a writable
  // array.
  ASSERT_TRUE(mkdtemp(scratch));
  // The native looks for pipe `tally` as the socket `morvane/pipe-tally` below this folder, so the
  // variable must be set before the call.
  setenv("XDG_RUNTIME_DIR", scratch, 1);
  std::string dir = std::string(scratch) + "/morvane";
  mkdir(dir.c_str(), 0700);
  // The mode given to `mkdir` is reduced by the process's umask, while `chmod` sets it exactly.
  chmod(dir.c_str(), 0700);
  std::string path = dir + "/pipe-tally";
  unlink(path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy has no bound of its own. The path is 45 characters long here, within the 108 bytes
  // that Linux gives `sun_path`; a longer template or pipe name must still fit.
  strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening before the thread starts lets the client connect at once, even if `accept` has not
  // run yet.
  ASSERT_EQ(listen(listener, 1), 0);
  std::string received;
  std::thread server([&] {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, size_t(n));
    // The read loop above ends when the client shuts its sending side. The client must therefore
    // do that after the request and keep its receiving side open for this reply.
    std::string reply = "re:" + received;
    (void)!write(fd, reply.data(), reply.size());
    close(fd);
  });
  Var reply = Call(u"callNamedPipe", {Text(u"."), Text(u"tally"), Text(u"total?"), Int(1000)});
  // The join comes before `received` is read, since the thread writes to it.
  server.join();
  // A runtime folder that others can enter is not used, though the pipe listens.
  chmod(dir.c_str(), 0755);
  Var refused = Call(u"callNamedPipe", {Text(u"."), Text(u"tally"), Text(u"x")});
  EXPECT_EQ(refused.GetType(), VarTypeUninit);
  // The mode is put back so that the first failure below comes from the missing pipe and not from
  // the folder's mode.
  chmod(dir.c_str(), 0700);
  close(listener);
  unlink(path.c_str());
  EXPECT_EQ(received, "total?");
  EXPECT_EQ(reply.GetType(), VarTypeStringA);
  EXPECT_EQ(Utf8(reply.GetStringW()), "re:total?");

  // Failures answer nothing and record nothing; time-out 0 does not wait.
  struct Case {
    const char16_t* server;
    // The four failures are a pipe that is gone, a name that leads out of the folder, a server
    // other than `.`, and an empty pipe name.
    const char16_t* pipe;
  } failures[] = {{u".", u"tally"}, {u".", u"../tally"}, {u"elsewhere", u"tally"}, {u".", u""}};
  for (const Case& c : failures) {
    uint32_t start = plat::TickCount();
    Var none = Call(u"callNamedPipe", {Text(c.server), Text(c.pipe), Text(u"x")});
    EXPECT_EQ(none.GetType(), VarTypeUninit) << Utf8(c.pipe);
    EXPECT_TRUE(Status::IsOK());
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_LT(plat::TickCount() - start, 500u);
  }
  // `rmdir` removes empty folders only, so the socket had to be unlinked first and the inner
  // folder goes before the outer one.
  rmdir(dir.c_str());
  rmdir(scratch);
}

// A listening pipe in a private runtime folder of the test's own; the
// folder is removed by the destructor.
struct PipeFolder {
  std::string scratch, dir;
  // The constructor also points `XDG_RUNTIME_DIR` at the new folder, so an instance must exist
  // before the pipe is called.
  PipeFolder() {
    char name[] = "/tmp/morvane-global-XXXXXX";
    scratch = mkdtemp(name);
    setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    dir = scratch + "/morvane";
    mkdir(dir.c_str(), 0700);
  }
  ~PipeFolder() { (void)!testshell::System(("rm -rf '" + scratch + "'").c_str()); }
  // Despite its name this only creates and binds the socket; the caller must still call `listen`.
  // That lets the test with another user listen from a different process. A failed bind answers
  // -1.
  int Listen(const char* pipe) const {
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, (dir + "/pipe-" + pipe).c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return listener;
  }
};

TEST_F(Global, CallNamedPipeTimeOutBoundsTheWholeExchange) {
  PipeFolder folder;
  int listener = folder.Listen("silent");
  ASSERT_GE(listener, 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // The server takes the request and never answers.
  std::thread server([&] {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    // The connection stays open without a reply for 1.5 seconds, far beyond the client's limit of
    // 300 ms. A client that waited for the close would break the upper bound of 1200 ms below.
    usleep(1500000);
    close(fd);
  });
  uint32_t start = plat::TickCount();
  Var none = Call(u"callNamedPipe", {Text(u"."), Text(u"silent"), Text(u"hello"), Int(300)});
  // The time is taken before the join, which also waits for the rest of the server's sleep.
  uint32_t spent = plat::TickCount() - start;
  server.join();
  close(listener);
  EXPECT_EQ(none.GetType(), VarTypeUninit);
  // The lower bound lies a little under 300 ms to leave room for coarse timers.
  EXPECT_GE(spent, 250u);
  EXPECT_LT(spent, 1200u);
}

TEST_F(Global, CallNamedPipeRefusesAServerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server under another user id";
  PipeFolder folder;
  int listener = folder.Listen("other");
  ASSERT_GE(listener, 0);
  // The child sends one byte through this pipe once it listens, so the parent does not call too
  // early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child the group is changed before the user, because after `setuid` the process may no
  // longer change its group. Linux records the credentials of a socket's server at `listen`, so
  // the child has to make that call itself although the parent did the bind. It leaves with
  // `_exit`, which skips the exit handlers copied from the parent.
  if (child == 0) {
    // The peer's user is the one that listens: nobody.
    if (setgid(65534) != 0 || setuid(65534) != 0 || listen(listener, 1) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) _exit(1);
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    (void)!write(fd, "forged", 6);
    close(fd);
    pause();
    _exit(0);
  }
  // Without the parent's copy of the write end, a child that fails early closes the pipe. The read
  // below then sees its end at once and does not wait out the time limit.
  close(ready[1]);
  char c;
  if (testshell::ReadWithin(ready[0], &c, 1, testwait::kEventSeconds) != 1) {
    // `FAIL` returns from the test, so the child and the descriptors are dealt with first.
    kill(child, SIGKILL);
    testshell::EndChild(child, nullptr);
    close(ready[0]);
    close(listener);
    FAIL() << "the server under the other user id never said it listens";
  }
  // The child would answer `forged`. An uninitialised result shows that this reply never reached
  // the script.
  Var none = Call(u"callNamedPipe", {Text(u"."), Text(u"other"), Text(u"x"), Int(1000)});
  EXPECT_EQ(none.GetType(), VarTypeUninit);
  kill(child, SIGKILL);
  testshell::EndChild(child, nullptr);
  close(listener);
  close(ready[0]);
}

// The test's keyboard driver keeps the mode it is given.
TEST_F(Global, KeyboardAlphaModeGoesThroughTheDriver) {
  // A property's setter is registered under the member's name with `-~put` added, separate from
  // its getter.
  const NativeMember* put = FindNativeMember(u"runtime-global-keyboardAlphaMode-~put");
  ASSERT_TRUE(put && put->AsSetter());
  for (bool mode : {true, false, true}) {
    Var value;
    // The setter is given a number: 5 must read back as true and 0 as false, both as a real Bool.
    value.SetInt32(mode ? 5 : 0);
    // The native expects the pointer for the `runtime-global` interface, which `AsScriptType` gets
    // from the object.
    put->AsSetter()(m_global->AsScriptType(u"runtime-global"), value);
    Var read = Get(u"keyboardAlphaMode");
    EXPECT_EQ(read.GetType(), VarTypeBool);
    EXPECT_EQ(read.GetBool(), mode);
  }
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(Global, SystemProperties) {
  EXPECT_EQ(Utf8(Get(u"runtimeVersion").GetStringW()), "1.0.0.33");
  EXPECT_EQ(Get(u"runtimeVersion").GetType(), VarTypeStringA);
  EXPECT_EQ(Utf8(Get(u"runtimeBuildDate").GetStringW()), Utf8(GetRuntimeBuildText()));
  // The reading taken first is a lower bound for the property. The memory figures vary from run to
  // run, so they are checked by sign or type alone.
  uint32_t before = plat::TickCount();
  double tick = Get(u"tickCount").GetDouble();
  EXPECT_GE(tick, double(before));
  EXPECT_GT(Get(u"memoryInUseByProcess").GetDouble(), 0);
  EXPECT_EQ(Get(u"memoryInUse").GetType(), VarTypeDouble);
  EXPECT_FALSE(Get(u"isDeviceSimulated").GetBool());
}

TEST_F(Global, InstallDirectoryReadsTheProductKey) {
  // The machine tree of this test lives in the test's own state folder.
  std::string store = std::string(getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "/tmp") + "/global-machine.dat";
  // The store must be redirected before the key is opened, so that the key is made in this test's
  // own file.
  setenv("MORVANE_REGISTRY_MACHINE", store.c_str(), 1);
  {
    // The inner block ends the key's life before the property is read and before the key is
    // deleted.
    RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane", true);
    ASSERT_TRUE(key.IsOpen()) << Utf8(Status::GetErrorText());
    ASSERT_TRUE(key.SetString(String(), u"/opt/morvane"));
  }
  EXPECT_EQ(Utf8(Get(u"installDirectory").GetStringW()), "/opt/morvane");
  ASSERT_TRUE(RegistryKey::DeleteKey(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane"));
  // Without the key the property answers an empty text and records no error, as the status check
  // confirms.
  EXPECT_EQ(Utf8(Get(u"installDirectory").GetStringW()), "");
  EXPECT_TRUE(Status::IsOK());
}

struct BoxSeen {
  std::string text, caption;
  uint32_t flags = 0;
  int answer = plat::IdOk;
};
// This takes the place of a real box: it notes what would be shown in the `BoxSeen` behind
// `context` and returns the answer prepared there, so the test never waits for a user.
int BoxHook(const char* text, const char* caption, uint32_t flags, void* context) {
  auto* seen = static_cast<BoxSeen*>(context);
  seen->text = text;
  seen->caption = caption;
  seen->flags = flags;
  return seen->answer;
}

TEST_F(Global, MsgBoxShowsTheBoxAndAnswersTheResponse) {
  BoxSeen seen;
  // The hook keeps a pointer to the local `seen`, so it must be taken out again before the test
  // returns.
  plat::SetMessageBoxHook(BoxHook, &seen);
  // The box answers with the platform's own id, and the script must receive the matching `Mba`
  // value.
  seen.answer = plat::IdNo;
  EXPECT_EQ(Call(u"msgBox", {Text(u"Save?"), Text(u"Tally"), Int(MbkQuestion), Int(MbkYesNo)}).GetUInt32(),
            uint32_t(MbaNo));
  EXPECT_EQ(seen.text, "Save?");
  EXPECT_EQ(seen.caption, "Tally");
  // The icon sits in bits 4 to 7 of the flags and the buttons in bits 0 to 3. The masks compare
  // each part by itself.
  EXPECT_EQ(seen.flags & 0xF0u, uint32_t(plat::MbIconQuestion));
  EXPECT_EQ(seen.flags & 0x0Fu, uint32_t(plat::MbYesNo));

  // Defaults: information icon, OK alone.
  seen.answer = plat::IdOk;
  EXPECT_EQ(Call(u"msgBox", {Text(u"Done")}).GetUInt32(), uint32_t(MbaOk));
  EXPECT_EQ(seen.flags & 0xF0u, uint32_t(plat::MbIconInformation));
  EXPECT_EQ(seen.flags & 0x0Fu, uint32_t(plat::MbOk));
  plat::SetMessageBoxHook(nullptr, nullptr);

  Var none;
  EXPECT_FALSE(Call(u"msgBox", {}, none));  // the message is required
}

TEST_F(Global, SleepAndProcessingWithoutAnApplication) {
  uint32_t start = plat::TickCount();
  Call(u"sleep", {Int(30), Int(0)});
  EXPECT_GE(plat::TickCount() - start, 30u);
  start = plat::TickCount();
  // A sleep of 0 must come back without a real wait; 20 ms leaves room for a busy machine.
  Call(u"sleep", {Int(0)});
  EXPECT_LT(plat::TickCount() - start, 20u);
  // These calls have no result to compare. They must merely get by without a running application
  // and leave no error.
  Call(u"doProcessing");
  Call(u"profBegin", {Text(u"x")});
  Call(u"profEnd", {Text(u"x")});
  Call(u"msgBeep", {Int(3)});
  EXPECT_TRUE(Status::IsOK());
}

// The member does not restart the machine: it records an error whose text names the Win32 call.
TEST_F(Global, RebootIsRefusedWithAnError) {
  Call(u"rebootComputer");
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_WIN32_GENERAL");
  EXPECT_NE(Utf8(Status::GetErrorText()).find("ExitWindowsEx"), std::string::npos);
}

// A script reaches the global object's members through the root's global instance.
TEST_F(Global, ScriptsReachTheGlobalObject) {
  ASSERT_TRUE(InitScriptEngine()) << Utf8(Status::GetErrorText());
  GetScriptEngine()->SetNoBreakOnError(true);
  // The engine's root made the global instance, which is now the singleton.
  Ref<ScriptW4> global = GetRuntimeGlobal();
  ASSERT_TRUE(global);
  // Starting the engine replaced the fixture's object as singleton, so the scripts below work on
  // the engine's instance and not on `m_global`.
  EXPECT_NE(static_cast<Object*>(global.Get()), m_global.Get());
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"typeof global", "object"},
      {"global.hashMD5('abc')", "ce1473cf80c6b3fda8e3dfc006adc315"},
      {"global.hashMD5('')", "d41d8cd98f00b204e9800998ecf8427e"},
      {"global.runtimeVersion", "1.0.0.33"},
      {"global.objectTypeName(global)", "runtime-global"},
      {"global.getCmdLineArgValues('x').length", "0"},
  };
  for (const Case& c : cases) {
    Var result;
    bool ok = GetScriptEngine()->Evaluate(String::FromUtf8(c.script), "test", 1, &result);
    EXPECT_TRUE(ok) << c.script << ": " << Utf8(GetScriptEngine()->GetErrorRecord()->description);
    // Results are compared as text, so one table serves strings and numbers: the length 0 arrives
    // as `0`.
    EXPECT_EQ(Utf8(result.GetStringW()), c.expected) << c.script;
  }
  // This reference is dropped first, so that it does not outlive the engine whose root made the
  // object.
  global.Release();
  TermScriptEngine();
}

}  // namespace
