// Automation objects made by scripts with createActiveXObject: their members
// and events as a script sees them, with the runtime's own type library.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/DT_Status.h"
#include "host/DT_RuntimeGlobal.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "platform/automation/AutoConnectionPointContainer.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// A meter: a property "level", a method "scale"(factor, offset), and events
// raised through its point for the automation interface.
class Meter : public plat::AutoObject {
public:
  static inline Meter* last = nullptr;  // the one created last, not counted
  static inline int live = 0;

  Meter() {
    points.AddConnectionPoint(plat::IidDispatch);
    last = this;
    ++live;
  }
  // A meter that dies while a newer one exists leaves `last` alone, because it then points at the
  // newer one.
  ~Meter() override {
    if (last == this) last = nullptr;
    --live;
  }

  const char16_t* ClassName() const override { return u"Test.Meter"; }
  plat::AutoConnectionPointContainer* GetConnectionPointContainer() override { return &points; }
  // A member matches only with its name, its kind of access and, except for reading "level", its
  // argument count. Every other combination falls through to AR_UNKNOWNNAME, so calling "scale"
  // with one argument is answered like an unknown name.
  int32_t Invoke(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override {
    std::u16string member(name);
    if (member == u"level" && kind == plat::AI_PROPERTYGET) {
      result->SetI4(level);
      return plat::AR_OK;
    }
    if (member == u"level" && kind == plat::AI_PROPERTYPUT && argc == 1) {
      level = Var::VarFromVARIANT(args[0]).GetInt32();
      return plat::AR_OK;
    }
    if (member == u"spawn" && kind == plat::AI_METHOD && argc == 1) {
      // A new meter at the level given: an object as a member's result.
      auto* made = new Meter();
      made->level = Var::VarFromVARIANT(args[0]).GetInt32();
      result->SetDispatch(made);
      // Gives up the reference that came with new. From here the result's reference keeps the
      // meter alive, and the live count can return to zero once the script lets go of it.
      made->Release();
      return plat::AR_OK;
    }
    if (member == u"scale" && kind == plat::AI_METHOD && argc == 2) {
      // With the starting level 3, scale(2, 1) gives 3 * 2 + 1 = 7.
      result->SetI4(level * Var::VarFromVARIANT(args[0]).GetInt32() + Var::VarFromVARIANT(args[1]).GetInt32());
      return plat::AR_OK;
    }
    return plat::AR_UNKNOWNNAME;
  }

  // Raises event id with a text, a number and a flag, in that order.
  void Raise(int32_t id, const char16_t* text, int32_t number, bool flag) {
    plat::AutoValue params[3];
    params[0].SetBstr(text, (uint32_t)std::u16string(text).size());
    params[1].SetI4(number);
    params[2].SetBool(flag);
    // The event goes to the point the constructor added under the same interface id. The
    // parameters lie in call order, text first, and the handler sees them in that order after the
    // id.
    points.Fire(plat::IidDispatch, id, params, 3);
  }

  int32_t level = 3;
  plat::AutoConnectionPointContainer points;
};

plat::AutoObject* MakeMeter() { return new Meter(); }

class ActiveX : public ::testing::Test {
protected:
  // The class is registered before any script runs, since createActiveXObject finds it by the name
  // "Test.Meter". Each ASSERT leaves SetUp at the first failure, so later steps can count on the
  // earlier ones.
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    ASSERT_TRUE(InitTypeInfo());
    ASSERT_TRUE(plat::ParseClassId(u"{6B9C1A50-7777-4C2B-9F00-000000000107}", &m_classId));
    ASSERT_TRUE(plat::RegisterAutoClass(u"Test.Meter", m_classId, MakeMeter));
    ASSERT_TRUE(InitScriptEngine()) << Utf8(Status::GetErrorText());
    GetScriptEngine()->SetNoBreakOnError(true);
  }
  void TearDown() override {
    // The engine goes first because its script objects hold the meters. Only after that can the
    // live count be checked and the class be unregistered. Queued events are dispatched while the
    // event system still exists.
    TermScriptEngine();
    // The script objects went with the engine, and each released its meter.
    EXPECT_EQ(Meter::live, 0);
    ReleaseRuntimeGlobal();
    plat::UnregisterAutoClass(m_classId);
    TermTypeInfo();
    DispatchQueuedEvents();
    TermEvents();
    Status::ClearError();
  }
  // The script's value as text; a failing script fails the test.
  std::string Run(const char* script) {
    // Successive calls in one test share the engine, so a variable declared by one script is there
    // for the next.
    Var result;
    bool ok = GetScriptEngine()->Evaluate(String::FromUtf8(script), "test", 1, &result);
    EXPECT_TRUE(ok) << script << ": " << Utf8(GetScriptEngine()->GetErrorRecord()->description);
    return Utf8(result.GetStringW());
  }

  plat::ClassId m_classId;
};

TEST_F(ActiveX, ScriptsReadWriteAndCallTheObjectsMembers) {
  EXPECT_EQ(Run("var o = createActiveXObject('Test.Meter'); o.level"), "3");
  ASSERT_NE(Meter::last, nullptr);
  EXPECT_EQ(Run("o.scale(2, 1)"), "7");
  EXPECT_EQ(Run("o.level = 5; o.level + ',' + global.objectTypeName(o)"), "5,sys-ScriptObject");
  EXPECT_EQ(Meter::last->level, 5);
}

// The object from spawn(4) is kept in a variable, while the one from spawn(6) is used directly: 6
// * 2 + 0 = 12. Both are script objects like the one createActiveXObject gives.
TEST_F(ActiveX, AnObjectThatAMemberAnswersIsAnObjectForScriptsAndCallsChain) {
  EXPECT_EQ(Run("var o = createActiveXObject('Test.Meter'); var c = o.spawn(4);"
                "typeof c + ',' + global.objectTypeName(c) + ',' + c.level + ',' + o.spawn(6).scale(2, 0)"),
            "object,sys-ScriptObject,4,12");
}

TEST_F(ActiveX, EventsReachOnDispatchEventWithTheIdAndTheParametersInCallOrder) {
  Run("var o = createActiveXObject('Test.Meter'); var got = 'none';"
      "o.onDispatchEvent = function(id, a, b, c) { got = [id, a, b, c, arguments.length].join(','); }");
  ASSERT_NE(Meter::last, nullptr);
  Meter::last->Raise(12, u"x", 2, true);
  // arguments.length is 4: the event id and the three parameters.
  EXPECT_EQ(Run("got"), "12,x,2,true,4");

  // Without a handler the event is dropped and nothing is recorded.
  Run("o.onDispatchEvent = undefined; got = 'none'");
  Meter::last->Raise(13, u"y", 3, false);
  EXPECT_EQ(Run("got"), "none");
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ActiveX, EventsRaisedOnAnotherThreadRunTheHandlerFromTheMainLoop) {
  Run("var o = createActiveXObject('Test.Meter'); var got = 'none';"
      "o.onDispatchEvent = function(id, a, b, c) { got = [id, a, b, c].join(','); }");
  ASSERT_NE(Meter::last, nullptr);
  // The pointer is not counted; the script variable `o` keeps the meter alive while the worker
  // uses it.
  Meter* meter = Meter::last;
  std::thread worker([meter] { meter->Raise(4, u"late", 9, false); });
  // The worker has finished before the first check, so "none" shows that raising the event did not
  // run the handler. It runs when this thread dispatches the queue.
  worker.join();
  EXPECT_EQ(Run("got"), "none");
  DispatchQueuedEvents();
  EXPECT_EQ(Run("got"), "4,late,9,false");
}

TEST_F(ActiveX, AnUnknownProgIdThrowsTheRuntimeError) {
  std::string message = Run(
      "(function() { try { createActiveXObject('No.Such.Meter'); return 'no error'; }"
      " catch (e) { return e.message; } })()");
  // rfind with position 0 can only match at the start, so this checks the prefix of the message.
  EXPECT_EQ(message.rfind("Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : ", 0), 0u) << message;
  EXPECT_NE(message.find("CLSIDFromProgID(strProgId, &clsid)"), std::string::npos) << message;
  EXPECT_NE(message.find("0x80040154"), std::string::npos) << message;
  // The script caught the error, yet the engine's record still carries the number of the failed
  // call.
  EXPECT_EQ(GetScriptEngine()->GetErrorRecord()->number, plat::AR_CLASSNOTREG);
  EXPECT_EQ(Meter::live, 0);
}

}  // namespace
