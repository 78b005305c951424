// Property reads that the engine compiles: a read site run often enough gets
// the engine's caches and compiled code, which call a native getter without
// the plain call's frame. Whatever reaches the site, the answers and errors
// are those of a single read.
#include "ScriptTestEnv.h"

#include "core/DT_Status.h"

namespace {

// The script of the cases: `read(r)` reads r.value at one site, and `run`
// reads each receiver there many times in a row (the site's cache and code
// are made for it), then all of them in turn at a site of their own; every
// read's answer or error becomes a word.
constexpr char kReads[] =
    "function read(r) { return r.value; }"
    "function word(f) {"
    "  try { return String(f()); }"
    "  catch (e) { return e.message.indexOf('cannot be read') >= 0 ? 'threw' : 'other:' + e.message; }"
    "}"
    "function run(receivers, times) {"
    "  var words = [];"
    "  for (var k = 0; k < receivers.length; k++) {"
    "    var r = receivers[k], first = word(function () { return read(r); }), same = true;"
    "    for (var i = 0; i < times; i++)"
    "      if (word(function () { return read(r); }) !== first) same = false;"
    "    words.push(first + (same ? '' : '!'));"
    "  }"
    "  var mixed = [];"
    "  for (var i = 0; i < times; i++)"
    "    mixed[i % receivers.length] = word(function () { return receivers[i % receivers.length].value; });"
    "  return words.join(',') + ';' + mixed.join(',');"
    "}";

}  // namespace

// Every kind of receiver at one compiled site: objects of the accessor's
// type (its own C++ type and another), one whose read fails, an object of
// another script type, the type's shared prototype itself, a plain object
// that inherits from a counter, an object of another type given the
// counter's prototype, a getter called on another type.
TEST_F(ScriptTest, CompiledReadsAnswerAsSingleReadsForEveryReceiver) {
  Ref<Counter> a = NewCounter(u"a");
  a->value = 4;
  Ref<Counter> wide = NewOtherCounter(u"wide");
  wide->value = 1 << 30;  // an integer the engine holds as a number
  Ref<Counter> broken = NewCounter(u"broken");
  broken->value = kCounterFailingValue;
  ASSERT_TRUE(NewError(u"err"));
  ASSERT_TRUE(NewError(u"moved"));
  Eval(kReads);
  Eval("var proto = Object.getPrototypeOf(a);"
       "var heir = Object.create(a);"
       "Object.setPrototypeOf(moved, proto);"
       "var receivers = [a, wide, broken, err, proto, heir, moved, a];");
  const std::string row = "4,1073741824,threw,undefined,undefined,undefined,undefined,4";
  EXPECT_EQ(Utf8(Eval("run(receivers, 3000)").GetStringW()), row + ";" + row);
  // A failure was the script's to catch: nothing is left pending.
  EXPECT_TRUE(Status::IsOK());

  // The same sites after a compacting collection has moved the engine
  // objects, and with the values changed behind the script's back.
  Engine()->CollectCompacting();
  a->value = -5;
  broken->value = 2;
  EXPECT_EQ(Utf8(Eval("run(receivers, 300)").GetStringW()),
            "-5,1073741824,2,undefined,undefined,undefined,undefined,-5;-5,1073741824,2,undefined,undefined,undefined,undefined,-5");

  // The getter called on other receivers answers as a read through them.
  EXPECT_EQ(Utf8(Eval("var get = Object.getOwnPropertyDescriptor(proto, 'value').get;"
                      "[get.call(a), get.call(wide), get.call(err), get.call(proto), get.call({}), get.call(moved)]"
                      ".map(String).join(',')")
                     .GetStringW()),
            "-5,1073741824,undefined,undefined,undefined,undefined");
}

// After a member is deleted from the shared prototype, the compiled site
// answers as a single read does, and the other members still answer.
TEST_F(ScriptTest, CompiledReadsAfterADeleteAnswerAsASingleRead) {
  Ref<Counter> a = NewCounter(u"a");
  a->value = 9;
  Eval(kReads);
  EXPECT_EQ(Utf8(Eval("run([a], 2000)").GetStringW()), "9;9");
  EXPECT_TRUE(Eval("delete Object.getPrototypeOf(a).value").GetBool());
  const std::string single = Utf8(Eval("String(a.value)").GetStringW());
  EXPECT_EQ(Utf8(Eval("run([a], 2000) + ' ' + a.label").GetStringW()), single + ";" + single + " counter");
  EXPECT_EQ(single, "9");
}
