/*
 * Gives script code native functions to call and the script tests their fixture. The natives are
 * registered under a script type and member name, work on the C++ object passed as self, and
 * report failure through Status instead of a return value. SetUp starts events, then type
 * information, then the engine; TearDown ends the engine first and the events last. The New
 * helpers publish an object as a script global and hand the same object back, so a test can
 * compare what script did with the C++ fields.
 */
#include "ScriptTestEnv.h"

#include <fstream>
#include <sstream>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_ScriptValue.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "HiveBuild.h"

namespace {

// On the failing value, out is left unwritten and the pending Status error alone marks the failed
// read.
void Counter_GetValue(void* self, Var& out) {
  const int32_t value = static_cast<Counter*>(self)->value;
  if (value == kCounterFailingValue) {
    Status::SetError(u"DT_ERR_INVALID_ARG", u"the counter cannot be read", 1);
    return;
  }
  out.SetInt32(value);
}
void Counter_PutValue(void* self, const Var& in) { static_cast<Counter*>(self)->value = in.GetInt32(); }
void Counter_GetLabel(void* self, Var& out) { out.SetStringW(static_cast<Counter*>(self)->label); }
// The result is the new total, not the sum added: value 5 with a 2 and b 3 gives 10.
void Counter_Add(void* self, Var& named, Var&, Var& result) {
  auto* counter = static_cast<Counter*>(self);
  ++counter->adds;
  counter->value += named.GetElementInt32(u"a", 0) + named.GetElementInt32(u"b", 0);
  result.SetInt32(counter->value);
}
void Counter_Fail(void*, Var&, Var&, Var&) {
  Status::SetError(u"DT_ERR_FILE_OPEN", u"The file could not be opened", 42);
}
Object* Counter_New(const Var& args, NodeId*, AttributeSet*, const String&) {
  auto* counter = DT_NEW Counter();
  Ref<VarArray> list = args.AsArray();
  if (list && list->GetValueCount() > 0) {
    // Zero is a valid start, -1 is not. The failing value is negative too, so it has to be
    // assigned after construction.
    if (list->GetValue(0).GetInt32() < 0) {
      Status::SetError(u"DT_ERR_INVALID_ARG", u"negative start", 1);
      delete counter;
      return nullptr;
    }
    counter->value = list->GetValue(0).GetInt32();
  }
  return counter;
}

// The fixture's runtime-root: its engine object becomes the global object.
class ScriptRoot : public ScriptObject {
  DT_OBJECT(ScriptRoot, ScriptObject)
  DT_SCRIPT_TYPE("runtime-root", ScriptObject)
};
Object* Root_New(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptRoot(); }
void Root_Ping(void*, Var&, Var&, Var& result) { result.SetInt32(7); }

}  // namespace

DT_NATIVE_BEGIN(ScriptTestRoot)
  DT_NATIVE(u"runtime-root", u"~ctor", Root_New);
  DT_NATIVE(u"runtime-root", u"ping", Root_Ping);
DT_NATIVE_END(ScriptTestRoot)

DT_NATIVE_BEGIN(ScriptTestCounter)
  DT_NATIVE(u"tst-Counter", u"value-~get", Counter_GetValue);
  DT_NATIVE(u"tst-Counter", u"value-~put", Counter_PutValue);
  DT_NATIVE(u"tst-Counter", u"label-~get", Counter_GetLabel);
  DT_NATIVE(u"tst-Counter", u"add", Counter_Add);
  DT_NATIVE(u"tst-Counter", u"fail", Counter_Fail);
  DT_NATIVE(u"tst-Counter", u"~ctor", Counter_New);
DT_NATIVE_END(ScriptTestCounter)

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

void ScriptTest::SetUp() {
  InitEvents();
  SetMainThreadId();
  std::ifstream file(MORVANE_TEST_DATA "/script/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  auto root = ReadHiveXml(text.str(), "script", &error);
  // A failed ASSERT leaves SetUp at once, but gtest still calls TearDown, which then runs after a
  // partial start.
  ASSERT_TRUE(root) << error;
  ASSERT_TRUE(InitTypeInfoFromTree(root));
  ASSERT_TRUE(InitScriptEngine()) << Utf8(Status::GetErrorText());
  // Tests that want the error dialog turn this off again.
  Engine()->SetNoBreakOnError(true);
}

void ScriptTest::TearDown() {
  TermScriptEngine();
  TermTypeInfo();
  DispatchQueuedEvents();
  TermEvents();
  // Status outlives the fixture, so an error left pending would show up in the next test.
  Status::ClearError();
}

bool ScriptTest::TryEval(const char* text, Var* result) {
  return Engine()->Evaluate(String::FromUtf8(text), "test", 1, result);
}

Var ScriptTest::Eval(const char* text) {
  Var result;
  // A failure is recorded without ending the test; the caller still receives result.
  EXPECT_TRUE(TryEval(text, &result)) << text << ": " << Utf8(Engine()->GetErrorRecord()->description);
  return result;
}

namespace {

// A counter of another C++ type with the same script type.
class OtherCounter : public Counter {
  // Declares no script type of its own, and deriving from Counter keeps the casts in the natives
  // valid.
  DT_OBJECT(OtherCounter, Counter)
};

template <class T>
Ref<T> DefineGlobal(const char16_t* name, Ref<T> object) {
  EXPECT_TRUE(object);
  Var value;
  value.SetObject(object.Get());
  EXPECT_TRUE(SetScriptGlobal(name, value));
  return object;
}

}  // namespace

Ref<Counter> ScriptTest::NewCounter(const char16_t* name) { return DefineGlobal(name, Ref<Counter>(DT_NEW Counter())); }

Ref<Counter> ScriptTest::NewOtherCounter(const char16_t* name) {
  return DefineGlobal(name, Ref<Counter>(DT_NEW OtherCounter()));
}

Ref<Object> ScriptTest::NewError(const char16_t* name) {
  return DefineGlobal(name, CreateInstanceByType(nullptr, u"sys-MorvaneError", Var(), nullptr));
}
