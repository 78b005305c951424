// Scripts reach native members: properties, methods, constants, constructors,
// and failures become catchable exceptions before or after the native runs.
#include "ScriptTestEnv.h"

#include "core/DT_Status.h"
#include "types/DT_TypeLookup.h"

TEST_F(ScriptTest, PropertyGetAndPutReachTheNatives) {
  Ref<Counter> counter = NewCounter(u"c");
  counter->value = 7;
  EXPECT_EQ(Eval("c.value").GetInt32(), 7);
  Eval("c.value = 12");
  EXPECT_EQ(counter->value, 12);
  EXPECT_EQ(Utf8(Eval("c.label").GetStringW()), "counter");
}

// Reads in a loop (the engine's compiled code and its caches, and the
// binding's own) follow the receiver: objects of other C++ types, of other
// script types and without a runtime object take turns with the same
// accessor, a failing read is a catchable exception, and the reads after it
// answer as before.
TEST_F(ScriptTest, RepeatedPropertyReadsFollowEveryReceiver) {
  Ref<Counter> a = NewCounter(u"a");
  a->value = 4;
  Ref<Counter> tall = NewOtherCounter(u"tall");
  tall->value = 7;
  Ref<Counter> broken = NewCounter(u"broken");
  broken->value = kCounterFailingValue;
  ASSERT_TRUE(NewError(u"err"));
  Var seen = Eval(
      "var getValue = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(a), 'value').get;"
      "var receivers = [a, a, tall, err, {}, broken, a, tall];"
      "var seen = [];"
      "for (var i = 0; i < 400; i++) {"
      "  var r = receivers[i % receivers.length];"
      "  try { seen.push(String(getValue.call(r)) + '/' + (r === err || r === broken ? '-' : r.value)); }"
      "  catch (e) { seen.push('threw ' + (e.message.indexOf('cannot be read') >= 0)); }"
      "}"
      "seen.slice(0, 8).join(',') + ';' + seen.slice(392).join(',') + ';' + (a.value + tall.value)");
  const std::string row = "4/4,4/4,7/7,undefined/-,undefined/undefined,threw true,4/4,7/7";
  EXPECT_EQ(Utf8(seen.GetStringW()), row + ";" + row + ";11");
  // The failure was the script's to catch: nothing is left pending.
  EXPECT_TRUE(Status::IsOK());
  broken->value = 2;
  EXPECT_EQ(Eval("broken.value + a.value").GetInt32(), 6);
}

// An Int32 answer reaches the script as the same number, at the edges of
// the engine's integer range and of Int32 alike, and compares as a number.
TEST_F(ScriptTest, Int32GetterAnswersKeepTheirValueAtEveryRange) {
  Ref<Counter> counter = NewCounter(u"c");
  const struct {
    int32_t value;
    const char* equals;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {(1 << 30) - 1, "1073741823"},
      {1 << 30, "1073741824"},
      {-(1 << 30), "-1073741824"},
      {-(1 << 30) - 1, "-1073741825"},
      {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& c : cases) {
    counter->value = c.value;
    std::string test = std::string("c.value === ") + c.equals + " && typeof c.value === 'number' && String(c.value) === '" +
                       c.equals + "'";
    EXPECT_TRUE(Eval(test.c_str()).GetBool()) << c.value;
    EXPECT_EQ(Eval("c.value").GetDouble(), double(c.value)) << c.value;
  }
}

TEST_F(ScriptTest, ReadOnlyPropertyIgnoresAssignment) {
  Ref<Counter> counter = NewCounter(u"c");
  Eval("c.label = 'other'");
  EXPECT_EQ(Utf8(Eval("c.label").GetStringW()), "counter");
  EXPECT_TRUE(Eval("(function(){ 'use strict'; try { c.label = 'x'; return false; } catch (e) { return true; } })()")
                  .GetBool());
}

TEST_F(ScriptTest, MethodCallPassesNamedArgumentsAndDefaults) {
  Ref<Counter> counter = NewCounter(u"c");
  EXPECT_EQ(Eval("c.add(2, 3)").GetInt32(), 5);
  EXPECT_EQ(Eval("c.add(10)").GetInt32(), 16);  // b defaults to 1
  EXPECT_EQ(counter->adds, 2);
}

TEST_F(ScriptTest, WrongArgumentCountsThrowBeforeTheNativeRuns) {
  Ref<Counter> counter = NewCounter(u"c");
  struct Case {
    const char* call;
    const char* id;
  } cases[] = {
      {"c.add(1, 2, 3)", "DT_ERR_JS_TOO_MANY_ARGS"},
      {"c.add()", "DT_ERR_JS_TOO_FEW_ARGS"},
  };
  for (const Case& test : cases) {
    std::string script = std::string("(function(){ try { ") + test.call +
                         "; return 'no error'; } catch (e) { return e.message; } })()";
    std::string message = Utf8(Eval(script.c_str()).GetStringW());
    EXPECT_EQ(message.rfind(std::string("Morvane Runtime Error : ") + test.id + " : Function '", 0), 0u) << message;
    EXPECT_NE(message.find(".add' expects"), std::string::npos) << message;
    EXPECT_EQ(counter->adds, 0) << test.call;
  }
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ScriptTest, NativeFailureFillsTheErrorRecordAndThrows) {
  NewCounter(u"c");
  Engine()->GetErrorRecord()->Clear();
  EXPECT_FALSE(TryEval("c.fail()"));
  Ref<ScriptErrorRecord> record = Engine()->GetErrorRecord();
  EXPECT_EQ(record->errorNumber, 170);
  EXPECT_EQ(Utf8(record->name), "DT_ERR_FILE_OPEN");
  EXPECT_EQ(Utf8(record->shortDescription), "The file could not be opened");
  EXPECT_EQ(record->number, 42);
  EXPECT_NE(Utf8(record->description).find("DT_ERR_FILE_OPEN : The file could not be opened"), std::string::npos);
  EXPECT_TRUE(Engine()->IsErrorPending());
  EXPECT_TRUE(Status::IsOK());  // cleared so it is not reported twice

  // Scripts read the record through sys-MorvaneError, also after catching.
  ASSERT_TRUE(NewError(u"lastError"));
  EXPECT_EQ(Utf8(Eval("try { c.fail(); } catch (e) {} lastError.name + '|' + lastError.shortDescription + '|' + lastError.number").GetStringW()),
            "DT_ERR_FILE_OPEN|The file could not be opened|42");
}

TEST_F(ScriptTest, UndeclaredNamesAndMissingGettersReadUndefined) {
  NewCounter(u"c");
  EXPECT_EQ(Eval("c.noSuchName").GetType(), VarTypeUninit);
  EXPECT_EQ(Eval("c.undeclaredGetter").GetType(), VarTypeUninit);
  EXPECT_FALSE(Engine()->IsErrorPending());
}

TEST_F(ScriptTest, EnumerationConstantsAreReadOnlyMembers) {
  NewCounter(u"c");
  EXPECT_EQ(Eval("c.ModeSlow").GetInt32(), 2);
  Eval("c.ModeSlow = 9");
  EXPECT_EQ(Eval("c.ModeSlow").GetInt32(), 2);
}

TEST_F(ScriptTest, ObjectsOfOneTypeShareOnePrototype) {
  NewCounter(u"a");
  NewCounter(u"b");
  EXPECT_TRUE(Eval("Object.getPrototypeOf(a) === Object.getPrototypeOf(b) && a.add === b.add").GetBool());
}

TEST_F(ScriptTest, NewOnANewableTypeBuildsTheRuntimeObject) {
  // The namespace object carries a constructor for each newable interface.
  Ref<IdentifierTI> ns = FindTypeInfo(nullptr, u"tst", IdentifierNamespace, true);
  ASSERT_TRUE(ns);
  Ref<NamespaceStub> stub = DT_NEW NamespaceStub();
  stub->SetTypeNamespace(static_cast<TypeNamespace*>(ns.Get()));
  ASSERT_TRUE(stub->InitScript(Engine()->GetGlobal(), nullptr, u"tst", InitNewObject | InitNamed));
  Var made = Eval("var n = new tst.Counter(5); n.add(1, 1); n");
  Ref<Object> object = made.GetObject();
  ASSERT_TRUE(object);
  Ref<Counter> counter;
  ASSERT_TRUE(object.CastTo(counter));
  EXPECT_EQ(counter->value, 7);
  EXPECT_EQ(Eval("tst.Hidden").GetType(), VarTypeUninit);  // not newable: no constructor
  std::string message = Utf8(Eval("(function(){ try { new tst.Counter(-1); return ''; } catch (e) { return e.message; } })()")
                                 .GetStringW());
  EXPECT_NE(message.find("DT_ERR_INVALID_ARG"), std::string::npos) << message;
}

// Every namespace bound gives each newable interface a constructor class of
// its own; the engine keeps using a class made early while many later ones
// are made.
TEST_F(ScriptTest, AnEarlyConstructorStillBuildsItsObjectsAfterManyMoreClassesAreMade) {
  Ref<IdentifierTI> ns = FindTypeInfo(nullptr, u"tst", IdentifierNamespace, true);
  ASSERT_TRUE(ns);
  std::vector<Ref<NamespaceStub>> stubs;
  for (int i = 0; i < 40; ++i) {
    String name;
    name.Format(u"tst%d", i);
    Ref<NamespaceStub> stub = DT_NEW NamespaceStub();
    stub->SetTypeNamespace(static_cast<TypeNamespace*>(ns.Get()));
    ASSERT_TRUE(stub->InitScript(Engine()->GetGlobal(), nullptr, name, InitNewObject | InitNamed));
    stubs.push_back(stub);
  }
  Engine()->CollectCompacting();
  for (const char* script : {"new tst0.Counter(3)", "new tst39.Counter(3)"}) {
    Var made = Eval(script);
    Ref<Object> object = made.GetObject();
    Ref<Counter> counter;
    ASSERT_TRUE(object && object.CastTo(counter)) << script;
    EXPECT_EQ(counter->value, 3) << script;
  }
}

TEST_F(ScriptTest, RuntimeRootIsTheGlobalObjectWithTheStandardClasses) {
  Ref<ScriptObject> root = Engine()->GetRootObject();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->IsKindOf(u"ScriptRoot"));
  EXPECT_EQ(root->GetEngineObject(), Engine()->GetGlobal());
  EXPECT_TRUE(root->GetBindFlags() & ScriptFlagGlobal);
  EXPECT_EQ(Eval("ping() + [1, 2].length + Math.max(1, 3)").GetInt32(), 12);
  EXPECT_EQ(Eval("this").GetObject().Get(), root.Get());
}

// An accessor function belongs to one type's prototype, but a script can call
// it on any object: each call still reaches the member that the receiver's own
// type declares under that name, whatever the accessor met before.
TEST_F(ScriptTest, OneAccessorServesObjectsOfEveryType) {
  Ref<Counter> a = NewCounter(u"a");
  a->SetName(u"first");
  a->value = 4;
  Ref<Counter> b = NewCounter(u"b");
  b->value = 9;
  ASSERT_TRUE(NewError(u"err"));
  Eval("var proto = Object.getPrototypeOf(a);"
       "var getName = Object.getOwnPropertyDescriptor(proto, 'name').get;"
       "var getValue = Object.getOwnPropertyDescriptor(proto, 'value').get;"
       "var setValue = Object.getOwnPropertyDescriptor(proto, 'value').set;");
  struct Case {
    const char* script;
    const char* expected;  // the result as text; "undefined" for no value
  } cases[] = {
      {"getName.call(a)", "first"},
      // sys-MorvaneError's own "name": the error record's error id.
      {"(function(){ try { a.fail(); } catch (e) {} return getName.call(err); })()", "DT_ERR_FILE_OPEN"},
      {"getName.call(a)", "first"},
      {"getValue.call(b)", "9"},
      {"getValue.call(err)", "undefined"},  // no such member on that type
      {"getValue.call(a)", "4"},
      // Receivers that hold no runtime object: a plain object, one made from
      // the type's prototype by a script, a number.
      {"getValue.call({})", "undefined"},
      {"getValue.call(Object.create(proto))", "undefined"},
      {"getValue.call(5)", "undefined"},
      {"setValue.call(err, 3), setValue.call(b, 11), b.value", "11"},
      {"a.value + b.value", "15"},
  };
  for (const Case& test : cases) {
    std::string script = std::string("String((") + test.script + "))";
    EXPECT_EQ(Utf8(Eval(script.c_str()).GetStringW()), test.expected) << test.script;
  }
  EXPECT_EQ(b->value, 11);
  EXPECT_TRUE(Status::IsOK());
}

// A prototype lists its members (an enumeration's constants among them) in
// the type's order whichever member a script reached first; a constant stays
// where it is listed and cannot be deleted.
class PrototypeListingTest : public ScriptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrototypeListingTest, TheSameWhicheverMemberIsReachedFirst) {
  NewCounter(u"c");
  Eval(GetParam());
  EXPECT_EQ(Utf8(Eval("var p = Object.getPrototypeOf(c), walked = [];\n"
                      "for (var k in Object.create(p)) walked.push(k);\n"
                      "[Object.getOwnPropertyNames(p).join(','), Object.keys(p).join(','), walked.join(','),\n"
                      " delete p.ModeFast, p.ModeFast, 'ModeSlow' in p, p.hasOwnProperty('add')].join(' | ')")
                     .GetStringW()),
            "value,label,undeclaredGetter,add,fail,ModeFast,ModeSlow,waitUntil,_dispCall,name | "
            "value,label,undeclaredGetter,add,fail,ModeFast,ModeSlow,waitUntil,_dispCall,name | "
            "value,label,undeclaredGetter,add,fail,ModeFast,ModeSlow,waitUntil,_dispCall,name | "
            "false | 1 | true | true");
}

INSTANTIATE_TEST_SUITE_P(FirstReached, PrototypeListingTest,
                         ::testing::Values("0", "c.ModeSlow", "c.value = 3", "c.add(1)", "c.label",
                                           "'ModeFast' in Object.getPrototypeOf(c)",
                                           "Object.keys(Object.getPrototypeOf(c))", "for (var k in c) break"));
