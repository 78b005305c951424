// Script objects that wrap an automation object: names their type does not
// know are read, written and called on the automation object.
#include "ScriptTestEnv.h"

#include "core/DT_Status.h"
#include "script/DT_ComEventSink.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptValue.h"
#include "system/DT_COM.h"
#include "system/DT_Event.h"
#include "platform/automation/AutoConnectionPointContainer.h"

namespace {

// A small automation class: a property "level", a method "scale"(factor,
// offset), a parameterised property "item"(index), a failing method "boom",
// a method "getReading" that stands for the property "Reading", and a method
// "show" that records its named and positional arguments, and the
// enumerator member (which answers nothing). It numbers its
// members and raises events through a connection point for its event
// interface (by default the automation interface itself).
class Meter : public plat::AutoObject {
public:
  int32_t level = 3;
  int32_t scales = 0;
  std::string shown;
  plat::AutoConnectionPointContainer points;

  explicit Meter(const plat::ClassId& events = plat::IidDispatch) { points.AddConnectionPoint(events); }

  const char16_t* ClassName() const override { return u"Test.Meter"; }
  int32_t GetIdOfName(const char16_t* name, int32_t* id) override {
    static const char16_t* const members[] = {u"level", u"scale", u"item", u"boom", u"getReading", u"show"};
    for (int32_t i = 0; i < 6; ++i) {
      if (std::u16string(name) != members[i]) continue;
      *id = i + 1;
      return plat::AR_OK;
    }
    return plat::AR_UNKNOWNNAME;
  }
  plat::AutoConnectionPointContainer* GetConnectionPointContainer() override { return &points; }
  size_t Sinks(const plat::ClassId& events = plat::IidDispatch) {
    plat::AutoConnectionPoint* point = nullptr;
    if (points.FindConnectionPoint(events, &point) != plat::AR_OK) return 0;
    size_t count = point->GetSinkCount();
    point->Release();
    return count;
  }

  int32_t InvokeNamed(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                      const char16_t* const* names, size_t namedCount, plat::AutoValue* result) override {
    if (std::u16string(name) != u"show") {
      if (namedCount > 0) return plat::AR_NONAMEDARGS;
      return Invoke(name, kind, args, argc, result);
    }
    shown.clear();
    for (size_t i = 0; i < argc; ++i) {
      std::string value = Utf8(Var::VarFromVARIANT(args[i]).GetStringW());
      shown += (i < namedCount ? Utf8(String(names[i])) + "=" : std::string()) + value + ";";
    }
    return plat::AR_OK;
  }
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
    if (member == u"getReading" && kind == plat::AI_METHOD) {
      if (result) result->SetI4(level * 100);
      return plat::AR_OK;
    }
    if (member == plat::AutoNewEnumName && kind == plat::AI_PROPERTYGET) return plat::AR_OK;
    if (member == u"boom" && kind == plat::AI_METHOD) {
      plat::SetAutoErrorInfo({u"Test.Meter", u"the meter broke", plat::AR_FAIL});
      return plat::AR_EXCEPTION;
    }
    return plat::AR_UNKNOWNNAME;
  }
};

// The same members without member ids: the object says only at the call
// whether it knows a name.
class PlainMeter : public Meter {
public:
  int32_t GetIdOfName(const char16_t* name, int32_t* id) override {
    return plat::AutoObject::GetIdOfName(name, id);
  }
};

// An automation object that writes down what each value it is given
// arrived as: the method "take"(values...), the property "slot" and the
// parameterised property "item"(value). "other" is the automation object a
// dispatch is compared with.
class Probe : public plat::AutoObject {
public:
  std::string got;
  int calls = 0;
  plat::AutoUnknown* other = nullptr;

  const char16_t* ClassName() const override { return u"Test.Probe"; }
  int32_t GetIdOfName(const char16_t* name, int32_t* id) override {
    static const char16_t* const members[] = {u"take", u"slot", u"item"};
    for (int32_t i = 0; i < 3; ++i) {
      if (std::u16string(name) != members[i]) continue;
      *id = i + 1;
      return plat::AR_OK;
    }
    return plat::AR_UNKNOWNNAME;
  }
  int32_t Invoke(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override {
    std::u16string member(name);
    bool known = (member == u"take" && kind == plat::AI_METHOD) ||
                 (member == u"slot" && kind == plat::AI_PROPERTYPUT) ||
                 (member == u"item" && kind == plat::AI_PROPERTYGET && argc == 1);
    if (!known) return member == u"take" || member == u"slot" || member == u"item" ? plat::AR_MEMBERNOTFOUND
                                                                                  : plat::AR_UNKNOWNNAME;
    ++calls;
    got.clear();
    for (size_t i = 0; i < argc; ++i) got += (i ? ";" : "") + Describe(args[i]);
    if (result) result->SetI4(calls);
    return plat::AR_OK;
  }

  std::string Describe(const plat::AutoValue& v) const {
    char text[64];
    switch (v.Type()) {
      case plat::AV_I4: return "I4:" + std::to_string(v.I4());
      case plat::AV_R8: snprintf(text, sizeof text, "R8:%g", v.R8()); return text;
      case plat::AV_DATE: snprintf(text, sizeof text, "DATE:%g", v.Date()); return text;
      case plat::AV_BSTR: return "BSTR:" + Utf8(String(v.Bstr()));
      case plat::AV_BOOL: return "BOOL:" + std::to_string(v.BoolRaw());
      case plat::AV_NULL: return "NULL";
      case plat::AV_EMPTY: return "EMPTY";
      case plat::AV_ERROR: snprintf(text, sizeof text, "ERROR:%08x", uint32_t(v.Error())); return text;
      case plat::AV_DISPATCH: return v.Object() == other ? "DISPATCH:other" : "DISPATCH:?";
      case plat::AV_ARRAY | plat::AV_VARIANT: {
        std::string list = "ARRAY[";
        for (int32_t i = 0; size_t(i) < v.Array()->ElementCount(); ++i) {
          plat::AutoValue element;
          v.Array()->GetElement(&i, &element);
          list += (i ? "," : "") + Describe(element);
        }
        return list + "]";
      }
      default: return "kind " + std::to_string(v.Type());
    }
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
  // The meter raises no events of that interface: the earlier sink is gone
  // and no new one is advised.
  EXPECT_EQ(meter->Sinks(), 0u);
  EXPECT_EQ(object->GetCOMEventCookie(), 0u);
}

TEST_F(ComTest, AttachAdvisesASinkForTheEventInterfaceAndDetachUnadvisesIt) {
  EXPECT_NE(object->GetCOMEventCookie(), 0u);
  EXPECT_EQ(meter->Sinks(), 1u);
  object->DetachCOMObject();
  EXPECT_EQ(meter->Sinks(), 0u);
  EXPECT_EQ(object->GetCOMEventCookie(), 0u);

  plat::ClassId events;
  ASSERT_TRUE(plat::ParseClassId(u"{6B9C1A50-5555-4C2B-9F00-0000000000E5}", &events));
  auto* own = new Meter(events);
  object->AttachCOMObject(own, u"{6b9c1a50-5555-4c2b-9f00-0000000000e5}");
  EXPECT_EQ(own->Sinks(events), 1u);
  object->AttachCOMObject(meter, String());  // replaces the object: its sink goes
  EXPECT_EQ(own->Sinks(events), 0u);
  EXPECT_EQ(own->RefCount(), 1u);
  EXPECT_EQ(meter->Sinks(), 1u);
  own->Release();
}

TEST_F(ComTest, ASourceThatOutlivesItsScriptObjectNeverReachesIt) {
  auto* source = new Meter();
  {
    Ref<ScriptObject> wrapper = DT_NEW ScriptObject();
    wrapper->AttachCOMObject(source, String());
    EXPECT_EQ(source->Sinks(), 1u);
  }
  // The wrapper's end unadvised its sink and released the source.
  EXPECT_EQ(source->Sinks(), 0u);
  EXPECT_EQ(source->RefCount(), 1u);

  // A sink its point still holds after the owner cut it loose calls nothing.
  auto* sink = new ComEventSink(plat::IidDispatch, object.Get());
  plat::AutoConnectionPoint* point = nullptr;
  ASSERT_EQ(source->points.FindConnectionPoint(plat::IidDispatch, &point), plat::AR_OK);
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), plat::AR_OK);
  sink->ClearOwner();
  sink->Release();
  plat::AutoValue param;
  param.SetI4(1);
  point->Fire(9, &param, 1);
  EXPECT_EQ(sink->GetOwner(), nullptr);
  point->Release();
  source->Release();  // its point releases the sink
}

TEST_F(ComTest, TheSinkAnswersItsInterfacesOnly) {
  plat::ClassId events, other;
  ASSERT_TRUE(plat::ParseClassId(u"{6B9C1A50-5555-4C2B-9F00-0000000000E5}", &events));
  ASSERT_TRUE(plat::ParseClassId(u"{6B9C1A50-6666-4C2B-9F00-0000000000F6}", &other));
  auto* sink = new ComEventSink(events, object.Get());
  for (const plat::ClassId& iid : {plat::IidUnknown, plat::IidDispatch, events}) {
    plat::AutoEventSink* answer = nullptr;
    EXPECT_EQ(sink->QueryInterface(iid, &answer), plat::AR_OK);
    EXPECT_EQ(answer, sink);
    EXPECT_EQ(sink->RefCount(), 2u);
    answer->Release();
  }
  plat::AutoEventSink* answer = sink;
  EXPECT_EQ(sink->QueryInterface(other, &answer), plat::AR_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(sink->Invoke(u"anything", plat::AI_METHOD, nullptr, 0, nullptr), plat::AR_NOTIMPL);
  EXPECT_EQ(sink->Release(), 0u);
}

TEST_F(ComTest, AReadOfAnUnknownNameCallsItsGetMethod) {
  EXPECT_EQ(Eval("m.Reading").GetInt32(), 300);
  EXPECT_TRUE(Status::IsOK());
  auto* plain = new PlainMeter();
  Var result;
  EXPECT_EQ(ComDispatchInvoke(plain, u"Reading", plat::AI_PROPERTYGET, Var(), result, false), 0);
  EXPECT_EQ(result.GetInt32(), 300);
  plain->Release();
}

TEST_F(ComTest, InvokeOutcomesAndWhatTheyRecord) {
  auto* plain = new PlainMeter();
  struct Case {
    plat::AutoObject* target;
    const char16_t* name;
    uint32_t kind;
    bool report;
    int32_t outcome;
    const char* id;      // "" when nothing is recorded
    const char* detail;  // part of the error text
  } cases[] = {
      {meter, u"level", plat::AI_PROPERTYGET, false, 0, "", ""},
      {meter, u"#NewEnum", plat::AI_PROPERTYGET, true, 0, "", ""},  // the enumerator member
      // A known name without a member of the kind: recorded only when asked.
      {meter, u"level", plat::AI_METHOD, false, 2, "", ""},
      {meter, u"level", plat::AI_METHOD, true, 2, "DT_ERR_COM_METHOD_FAILED", "OLE HR=0x80020003"},
      {meter, u"nothing", plat::AI_METHOD, false, 2, "", ""},
      {meter, u"nothing", plat::AI_METHOD, true, 2, "DT_ERR_COM_BAD_NAME", "'nothing'"},
      // A read without report leaves the "get" lookup's record for the caller to clear.
      {meter, u"nothing", plat::AI_PROPERTYGET, false, 2, "DT_ERR_COM_BAD_NAME", "'getnothing'"},
      {meter, u"nothing", plat::AI_PROPERTYGET, true, 2, "DT_ERR_COM_BAD_NAME", "'nothing'"},
      {meter, u"boom", plat::AI_METHOD, false, 1, "DT_ERR_COM_METHOD_FAILED", "'the meter broke'"},
      {plain, u"nothing", plat::AI_PROPERTYGET, false, 2, "", ""},
      {plain, u"nothing", plat::AI_PROPERTYGET, true, 2, "DT_ERR_COM_BAD_NAME", "'nothing'"},
      {plain, u"level", plat::AI_METHOD, false, 2, "", ""},
      {nullptr, u"level", plat::AI_PROPERTYGET, true, 1, "", ""},
  };
  for (const Case& test : cases) {
    std::string label = Utf8(String(test.name)) + " kind " + std::to_string(test.kind) + " report " +
                        std::to_string(test.report) + (test.target == plain ? " (plain)" : "");
    Var result;
    EXPECT_EQ(ComDispatchInvoke(test.target, test.name, test.kind, Var(), result, test.report), test.outcome)
        << label;
    // Clearing empties only the text: an id counts when text is pending.
    EXPECT_EQ(Status::IsOK() ? std::string() : Utf8(Status::GetErrorId()), test.id) << label;
    EXPECT_NE(Utf8(Status::GetErrorText()).find(test.detail), std::string::npos)
        << label << ": " << Utf8(Status::GetErrorText());
  }
  plain->Release();
  Status::ClearError();
}

TEST_F(ComTest, NamedElementsAreNamedArgumentsAndTheOthersPositionalInOrder) {
  Var args, result;
  args.Coerce(VarTypeArray);
  Var one, visible, two;
  one.SetInt32(1);
  visible.SetStringW(u"yes");
  two.SetInt32(2);
  args.AsArray()->Append(String(), one);
  args.AsArray()->Append(u"Visible", visible);
  args.AsArray()->Append(String(), two);
  EXPECT_EQ(ComDispatchInvoke(meter, u"show", plat::AI_METHOD, args, result, true), 0);
  EXPECT_EQ(meter->shown, "Visible=yes;1;2;");
  // A single value is one argument; for a write it is the new value.
  EXPECT_EQ(ComDispatchInvoke(meter, u"show", plat::AI_METHOD, two, result, true), 0);
  EXPECT_EQ(meter->shown, "2;");
  Var nine;
  nine.SetInt32(9);
  EXPECT_EQ(ComDispatchInvoke(meter, u"level", plat::AI_PROPERTYPUT, nine, result, true), 0);
  EXPECT_EQ(meter->level, 9);
  // A member that takes no names refuses them.
  EXPECT_EQ(ComDispatchInvoke(meter, u"scale", plat::AI_METHOD, args, result, true), 1);
  EXPECT_NE(Utf8(Status::GetErrorText()).find("0x80020007"), std::string::npos);
  Status::ClearError();
}

TEST_F(ComTest, EveryKindOfScriptValueReachesAutomationAsItselfOrIsRefused) {
  auto* probe = new Probe();
  probe->other = meter;
  Ref<ScriptObject> wrapper = DT_NEW ScriptObject();
  wrapper->AttachCOMObject(probe, String());
  Var value;
  value.SetObject(wrapper.Get());
  ASSERT_TRUE(SetScriptGlobal(u"p", value));
  NewCounter(u"own");
  Eval("var cyclic = {}; cyclic.self = cyclic;");

  // What each kind of value arrives as; "!" + the type that has no
  // automation form: the call fails naming it and the probe is not called.
  // A function inside an array or object is left out of it (only its data
  // crosses), so such an array arrives without it.
  struct Kind {
    const char* script;
    const char* arrives;
    const char* inArray = nullptr;  // when not the value in an array
  } kinds[] = {
      {"7", "I4:7"},
      {"1.5", "R8:1.5"},
      {"'text'", "BSTR:text"},
      {"true", "BOOL:-1"},
      {"new Date(2024, 0, 2, 12, 0, 0)", "DATE:45293.5"},
      {"null", "NULL"},
      {"undefined", "ERROR:80020004"},  // an omitted argument
      {"[1, 'a']", "ARRAY[I4:1,BSTR:a]"},
      {"m", "DISPATCH:other"},  // the automation object the script object wraps
      {"own", "!Object (tst-Counter)"},
      {"function () {}", "!JSFunc", "ARRAY[]"},
      {"cyclic", "!JSObjRef"},
  };
  // Every way a script value crosses to automation; {} stands for the value.
  struct Path {
    const char* statement;
    const char* member;
    const char* which;
    bool inArray;
  } paths[] = {
      {"p.take({})", "take", "argument 1", false},
      {"p.take(0, {})", "take", "argument 2", false},
      {"p.slot = {}", "slot", "the value", false},
      {"p.item({})", "item", "argument 1", false},
      {"p._dispCall('take', {})", "take", "argument 1", false},
      {"p.take([{}])", "take", "argument 1", true},
  };
  for (const Path& path : paths) {
    for (const Kind& kind : kinds) {
      std::string statement = path.statement;
      statement.replace(statement.find("{}"), 2, kind.script);
      probe->got.clear();
      int calls = probe->calls;
      std::string thrown = Thrown(statement);
      std::string arrives = kind.arrives;
      if (arrives[0] != '!' || (path.inArray && kind.inArray)) {
        EXPECT_EQ(thrown, "no error") << statement;
        std::string expected = !path.inArray ? arrives : kind.inArray ? kind.inArray : "ARRAY[" + arrives + "]";
        if (std::string(path.which) == "argument 2") expected = "I4:0;" + expected;
        EXPECT_EQ(probe->got, expected) << statement;
        continue;
      }
      EXPECT_EQ(probe->calls, calls) << statement;
      EXPECT_EQ(thrown, std::string("Morvane Runtime Error : DT_ERR_COM_METHOD_FAILED : The method '") + path.member +
                            "' failed, OLE HR=0x80020005 '" + path.which +
                            ": Morvane does not currently support changing datatype from " + arrives.substr(1) +
                            " to COM Variant.'")
          << statement;
    }
  }
  EXPECT_TRUE(Status::IsOK());
  // The probe was handed the meter itself, counted while it was held.
  EXPECT_EQ(meter->RefCount(), 2u);
  wrapper->DetachCOMObject();
  EXPECT_EQ(probe->RefCount(), 1u);
  probe->Release();
}
