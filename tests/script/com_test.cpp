// Script objects that wrap an automation object: names their type does not
// know are read, written and called on the automation object.
#include "ScriptTestEnv.h"

#include "DT_COM.h"
#include "DT_ScriptObject.h"
#include "DT_ScriptValue.h"
#include "DT_Status.h"

namespace {

// A small automation class: a property "level", a method "scale"(factor,
// offset), a parameterised property "item"(index) and a failing method "boom".
class Meter : public plat::AutoObject {
public:
  int32_t level = 3;
  int32_t scales = 0;

  const char16_t* ClassName() const override { return u"Test.Meter"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override {
    std::u16string member(name);
    auto arg = [&](size_t i) { return Var::VarFromVARIANT(args[i]); };
    if (member == u"level") {
      if (kind == plat::AI_PROPERTYGET && argc == 0) {
        if (result) result->SetI4(level);
        return plat::AR_OK;
      }
      if (kind == plat::AI_PROPERTYPUT && argc == 1) {
        level = arg(0).GetInt32();
        return plat::AR_OK;
      }
      return plat::AR_MEMBERNOTFOUND;
    }
    if (member == u"scale") {
      if (kind != plat::AI_METHOD) return plat::AR_MEMBERNOTFOUND;
      if (argc != 2) return plat::AR_BADPARAMCOUNT;
      ++scales;
      if (result) result->SetI4(level * arg(0).GetInt32() + arg(1).GetInt32());
      return plat::AR_OK;
    }
    if (member == u"item") {
      if (kind != plat::AI_PROPERTYGET || argc != 1) return plat::AR_MEMBERNOTFOUND;
      if (result) {
        Var text;
        text.SetStringW(String(u"item") + arg(0).GetStringW());
        text.ToVARIANT(*result);
      }
      return plat::AR_OK;
    }
    if (member == u"boom" && kind == plat::AI_METHOD) {
      plat::SetAutoErrorInfo({u"Test.Meter", u"the meter broke", plat::AR_FAIL});
      return plat::AR_EXCEPTION;
    }
    return plat::AR_UNKNOWNNAME;
  }
};

class ComTest : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    meter = new Meter();
    object = DT_NEW ScriptObject();
    object->AttachCOMObject(meter, String());
    Var value;
    value.SetObject(object.Get());
    ASSERT_TRUE(SetScriptGlobal(u"m", value));
  }
  void TearDown() override {
    object->DetachCOMObject();
    object = nullptr;
    meter->Release();
    ScriptTest::TearDown();
  }
  // The message of what the statement throws, or "no error".
  std::string Thrown(const std::string& statement) {
    std::string script = "(function(){ try { " + statement + "; return 'no error'; } catch (e) { return e.message; } })()";
    return Utf8(Eval(script.c_str()).GetStringW());
  }

  Meter* meter = nullptr;
  Ref<ScriptObject> object;
};

}  // namespace

TEST_F(ComTest, PropertiesAreReadAndWrittenOnTheAutomationObject) {
  EXPECT_EQ(Eval("m.level").GetInt32(), 3);
  Eval("m.level = 8");
  EXPECT_EQ(meter->level, 8);
  EXPECT_EQ(Eval("m.level + 1").GetInt32(), 9);
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ComTest, MethodsAreFunctionsCachedOnTheObject) {
  EXPECT_EQ(Eval("m.scale(2, 1)").GetInt32(), 7);
  EXPECT_EQ(meter->scales, 1);
  EXPECT_TRUE(Eval("m.scale === m.scale && m.scale === m._IDispatch_meth_scale").GetBool());
  EXPECT_EQ(Utf8(Eval("typeof m.scale").GetStringW()), "function");
  // A parameterised property is reached with the method syntax.
  EXPECT_EQ(Utf8(Eval("m.item(4)").GetStringW()), "item4");
}

TEST_F(ComTest, NamesTheSharedPrototypeAnswersAreNotForwarded) {
  EXPECT_EQ(Eval("Object.getPrototypeOf(m).shared = 5; m.shared").GetInt32(), 5);
  EXPECT_EQ(Utf8(Eval("typeof m.waitUntil").GetStringW()), "function");
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ComTest, DispCallCallsTheNamedMethodWithTheFurtherArguments) {
  EXPECT_EQ(Eval("m._dispCall('scale', 10, -2)").GetInt32(), 28);
  EXPECT_EQ(meter->scales, 1);
}

TEST_F(ComTest, FailuresThrowTheRuntimeError) {
  struct Case {
    const char* statement;
    const char* id;
    const char* detail;
  } cases[] = {
      {"m.nothing(1)", "DT_ERR_COM_BAD_NAME", "The name 'nothing' does not exist on this object"},
      {"m.nothing = 1", "DT_ERR_COM_BAD_NAME", "The name 'nothing' does not exist on this object"},
      {"m._dispCall('nothing')", "DT_ERR_COM_BAD_NAME", "The name 'nothing' does not exist on this object"},
      {"m.boom()", "DT_ERR_COM_METHOD_FAILED", "'the meter broke'"},
      {"m._dispCall('boom')", "DT_ERR_COM_METHOD_FAILED", "'the meter broke'"},
      {"m.scale(1)", "DT_ERR_COM_METHOD_FAILED", "The method 'scale' failed, OLE HR=0x8002000e"},
  };
  for (const Case& test : cases) {
    std::string message = Thrown(test.statement);
    EXPECT_EQ(message.rfind(std::string("Morvane Runtime Error : ") + test.id + " : ", 0), 0u)
        << test.statement << ": " << message;
    EXPECT_NE(message.find(test.detail), std::string::npos) << test.statement << ": " << message;
  }
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ComTest, DetachedObjectNoLongerReachesTheAutomationObject) {
  EXPECT_EQ(Eval("m.level").GetInt32(), 3);
  object->DetachCOMObject();
  EXPECT_EQ(meter->RefCount(), 1u);
  EXPECT_TRUE(object->GetCOMEventInterface().IsEmpty());
  EXPECT_EQ(Utf8(Eval("typeof m.level + ' ' + typeof m.other + ' ' + typeof m._dispCall('scale', 1, 1)")
                     .GetStringW()),
            "undefined undefined undefined");
  Eval("m.level = 5");
  EXPECT_EQ(meter->level, 3);
  EXPECT_EQ(meter->scales, 0);
}

TEST_F(ComTest, AttachKeepsOneCountedReferenceAndTheEventInterface) {
  EXPECT_EQ(meter->RefCount(), 2u);
  EXPECT_EQ(Utf8(object->GetCOMEventInterface()), "{00020400-0000-0000-C000-000000000046}");
  object->AttachCOMObject(meter, u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(meter->RefCount(), 2u);
  EXPECT_EQ(Utf8(object->GetCOMEventInterface()), "{11111111-2222-3333-4444-555555555555}");
}
