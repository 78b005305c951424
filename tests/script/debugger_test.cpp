// The script debugger agent in-process: what the link asks of it at a break,
// and the link's own state machine against a socket that stands in for the
// network.
#include "ScriptTestEnv.h"

#include <functional>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "host/DT_DebugHandler.h"
#include "script/DT_ScriptDebugger.h"
#include "system/DT_Event.h"

namespace {

// Run evaluates under this identity and the breakpoints name it too; the two must match for a
// breakpoint to be hit.
const char kModule[] = "E0000000000000000000000000000001";

// Runs a step at each break, then resumes.
class BreakProbe : public EventListener {
public:
  // Entry n runs at break n, counted from 0; breaks past the end of the list are only counted and
  // resumed.
  std::vector<std::function<void(ScriptDebugger*)>> steps;
  int breaks = 0;
  void OnEvent(EventRecord& record) override {
    if (!record.GetName().EqualsNoCase(u"Break"))
      return;
    ScriptDebugger* debugger = GetScriptDebugger();
    if (breaks < int(steps.size()))
      steps[size_t(breaks)](debugger);
    ++breaks;
    // A failed ASSERT inside a step returns from that lambda only, so the script is still resumed
    // and Run can return.
    debugger->Resume(0);
  }
};

class Debugger : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(InstallScriptDebugger()) << Utf8(Status::GetErrorText());
    Engine()->AddListener(&probe, u"", false);
  }
  void TearDown() override {
    // The listener was added by address and is a member of this fixture, so it is taken out before
    // the base fixture is torn down.
    Engine()->RemoveListener(&probe, u"");
    ScriptTest::TearDown();
  }
  bool Run(const char* text) { return Engine()->Evaluate(String::FromUtf8(text), kModule, 0, nullptr); }

  BreakProbe probe;
};

// The tests read a listed entry by position: 0 holds flags, 1 the name, 2 the value as text, 3 the
// id that GetVariables takes to list the entry's own members.
String ItemName(Var& items, int32_t index) { return items[index][1].GetString(); }

// The objects a break named are let go when it ends: an id of an earlier
// break names nothing; an id of this break resolves after a compacting
// collection.
TEST_F(Debugger, ObjectIdsResolveInTheirBreakAfterACompactingCollectionAndNotAfterIt) {
  GetScriptDebugger()->AddBreakPoint(String::FromUtf8(kModule), 2);
  GetScriptDebugger()->AddBreakPoint(String::FromUtf8(kModule), 4);
  int32_t id = -1;
  probe.steps.push_back([&](ScriptDebugger* d) {
    Var locals;
    d->GetVariables(locals, d->GetTopFrameCallObject(), 0, -1);
    // The three are o, junk and i: var declarations belong to the whole function, so junk and i
    // are listed before their line runs.
    ASSERT_EQ(locals.GetValueCount(), 3);
    EXPECT_EQ(Utf8(ItemName(locals, 0)), "o");
    EXPECT_EQ(locals[0][0].GetUInt32(), 0x1u | 0x10u | 0x40u | 0x100u);
    id = int32_t(locals[0][3].GetUInt32());
  });
  probe.steps.push_back([&](ScriptDebugger* d) {
    Var stale;
    // The old id is tried before this break lists anything; after a listing, a number handed out
    // again could resolve and hide a stale entry.
    EXPECT_EQ(d->GetVariables(stale, id, 0, -1), 0);
    EXPECT_EQ(stale.GetValueCount(), 0);
    Var locals;
    d->GetVariables(locals, d->GetTopFrameCallObject(), 0, -1);
    ASSERT_EQ(Utf8(ItemName(locals, 0)), "o");
    int32_t now = int32_t(locals[0][3].GetUInt32());
    EXPECT_NE(now, id);
    // Collecting between the listing and the lookup makes the id find o again after engine objects
    // may have moved.
    Engine()->CollectCompacting();
    Var members;
    d->GetVariables(members, now, 0, -1);
    ASSERT_EQ(members.GetValueCount(), 2);
    EXPECT_EQ(Utf8(ItemName(members, 0)), "a");
    EXPECT_EQ(Utf8(ItemName(members, 1)), "b");
    EXPECT_EQ(members[1][0].GetUInt32(), 0x1u | 0x4u | 0x40u | 0x100u | 0x80u);
  });
  ASSERT_TRUE(Run("function f() {\n"
                  "  var o = { a: 1, b: { c: 2 } };\n"
                  "  Object.defineProperty(o, 'b', { enumerable: true, configurable: false });\n"
                  "  var junk = []; for (var i = 0; i < 20000; i++) junk.push({ i: i });\n"
                  "  return o.a;\n"
                  "}\nf();\n"));
  // The checks inside the steps count only if both breaks happened; without this line a missed
  // breakpoint would pass unnoticed.
  EXPECT_EQ(probe.breaks, 2);
}

TEST_F(Debugger, AThrowingGetterIsFlaggedAndLongTextsAreCut) {
  GetScriptDebugger()->AddBreakPoint(String::FromUtf8(kModule), 1);
  probe.steps.push_back([&](ScriptDebugger* d) {
    Var locals;
    d->GetVariables(locals, d->GetTopFrameCallObject(), 0, -1);
    ASSERT_EQ(locals.GetValueCount(), 1);
    Var members;
    d->GetVariables(members, int32_t(locals[0][3].GetUInt32()), 0, -1);
    ASSERT_EQ(members.GetValueCount(), 2);
    // The 5000 characters of the text arrive cut to 2048. The next entry is the getter, whose
    // error message "no" stands in the value's place.
    EXPECT_EQ(members[0][2].GetString().Length(), 2048);
    EXPECT_TRUE(members[1][0].GetUInt32() & 0x20) << "the getter's exception is not flagged";
    EXPECT_EQ(Utf8(members[1][2].GetString()), "no");
  });
  ASSERT_TRUE(Run("function f() { var o = { long: 'x'.repeat(5000), get bad() { throw new Error('no'); } };\n"
                  "  return 1; }\nf();\n"));
  EXPECT_EQ(probe.breaks, 1);
}

// The socket transport, as the network would drive it.
class FakeSocket : public DebugSocket {
  DT_OBJECT(FakeSocket, DebugSocket)
public:
  bool Connect(const String&, int32_t, EventListener*) override { return true; }
  bool Post(const Var& batch) override {
    sent.push_back(batch);
    return true;
  }
  bool IsConnected() override { return true; }
  void Close() override {}
  static inline std::vector<Var> sent;
};
Ref<DebugSocket> MakeFake() { return Ref<DebugSocket>(DT_NEW FakeSocket()); }

TEST_F(Debugger, AnAbortAndADisconnectPostStopAppOnce) {
  SetDebugSocketFactory(MakeFake);
  SetCommandLineText(u"_debug_mode=clientwait _debug_address=127.0.0.1");
  Ref<DebugHandler> link(DT_NEW DebugHandler(nullptr));
  ASSERT_TRUE(link->Init());
  EXPECT_FALSE(link->MayStartLogic());
  EXPECT_EQ(link->GetState(), DebugHandler::StateConnecting);
  // Taken after Init, so that only events queued by the abort and the disconnect are counted.
  size_t before = GetQueuedEventCount();
  Var batch;
  // Indexing by name is enough to add the entry; the command carries no value.
  batch[u"DebugAbort"];
  link->HandleIncoming(batch);
  EXPECT_EQ(link->GetState(), DebugHandler::StateAborted);
  // The disconnect is handed to the link directly, since the fake socket raises no events, and it
  // comes when the state is already aborted.
  EventRecord disconnected(nullptr, String(u"Disconnected"), Var(), 0);
  link->OnEvent(disconnected);
  EXPECT_EQ(GetQueuedEventCount(), before + 1) << "StopApp must be posted exactly once";
  link->Detach(true);
  TermCommandLine();
}

}  // namespace
