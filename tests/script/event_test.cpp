// Events of runtime objects reach "on" + name handlers with the declared
// arguments in declaration order.
#include "ScriptTestEnv.h"

#include <vector>

#include "system/DT_Event.h"

TEST_F(ScriptTest, HandlerReceivesDeclaredArgumentsInDeclarationOrder) {
  Ref<Counter> counter = NewCounter(u"c");
  Eval("var got = null; c.onChanged = function() { got = Array.prototype.slice.call(arguments); };");
  Var args;
  args.Coerce(VarTypeArray);
  args.AsArray()->Append(u"reason").SetStringW(u"typed");
  args.AsArray()->Append(u"").SetInt32(99);          // unnamed: after the declared ones
  args.AsArray()->Append(u"OLDVALUE").SetInt32(1);   // names match ignoring case
  args.AsArray()->Append(u"extra").SetInt32(5);      // named but undeclared: not passed
  counter->FireEvent(u"Changed", args, 0, true);
  EXPECT_EQ(Utf8(Eval("JSON.stringify(got)").GetStringW()), "[null,1,\"typed\",99]");
  EXPECT_TRUE(Eval("got[0] === undefined").GetBool());
}

TEST_F(ScriptTest, EventsWithoutArgumentsOrHandlersAreQuiet) {
  Ref<Counter> counter = NewCounter(u"c");
  Eval("var calls = 0, count = -1; c.onPing = function() { calls++; count = arguments.length; };");
  counter->FireEvent(u"Ping", Var(), 0, true);
  Var empty;
  empty.Coerce(VarTypeArray);
  counter->FireEvent(u"Ping", empty, 0, true);
  EXPECT_EQ(Eval("calls").GetInt32(), 2);
  EXPECT_EQ(Eval("count").GetInt32(), 0);
  counter->FireEvent(u"Nobody", Var(), 0, true);
  EXPECT_FALSE(Engine()->IsErrorPending());
}

TEST_F(ScriptTest, ExceptionInAHandlerGoesToTheErrorRecord) {
  Ref<Counter> counter = NewCounter(u"c");
  Eval("c.onChanged = function(n) { throw new Error('handler ' + n); };");
  Var args;
  args.Coerce(VarTypeArray);
  args.AsArray()->Append(u"newValue").SetInt32(3);
  counter->FireEvent(u"Changed", args, 0, true);
  EXPECT_TRUE(Engine()->IsErrorPending());
  EXPECT_NE(Utf8(Engine()->GetErrorRecord()->description).find("handler 3"), std::string::npos);
}

namespace {

// A wait step for the tests: fires the planned event of this pass (queued, as
// events of other threads and timers arrive), then drains the event queue as
// the application's wait step does. After the plan it reports the
// application ending.
struct WaitPlan {
  Counter* source = nullptr;
  std::vector<const char16_t*> fires;  // one event name per pass
  size_t steps = 0;
};
WaitPlan g_plan;

bool PlannedWaitStep() {
  if (g_plan.steps >= g_plan.fires.size()) return false;
  const char16_t* name = g_plan.fires[g_plan.steps++];
  Var args;
  args.Coerce(VarTypeArray);
  args.AsArray()->Append(u"newValue").SetInt32((int32_t)g_plan.steps);
  g_plan.source->FireEvent(name, args);
  DispatchQueuedEvents();
  return true;
}

}  // namespace

// waitUntil runs nested wait steps until one of the named events arrives
// (with or without "on"); handlers run meanwhile; an application that ends
// first gives undefined.
TEST_F(ScriptTest, WaitUntilRunsWaitStepsUntilANamedEventArrives) {
  Ref<Counter> counter = NewCounter(u"c");
  Eval("var heard = []; c.onChanged = function(n) { heard.push(n); };");
  SetScriptWaitStep(&PlannedWaitStep);
  struct Case {
    const char* events;
    std::vector<const char16_t*> fires;
    const char* expected;  // JSON of the response, "undefined" when none
    size_t steps;
  } cases[] = {
      {"onReset | Changed", {u"Other", u"Changed", u"Reset"}, "{\"event\":\"onChanged\",\"data\":[2]}", 2},
      {" Reset|onStop ", {u"Changed", u"Stop"}, "{\"event\":\"onStop\",\"data\":[2]}", 2},
      {"Reset", {u"Changed", u"Changed"}, "undefined", 2},
  };
  for (const Case& test : cases) {
    g_plan = WaitPlan{counter.Get(), test.fires, 0};
    Eval("heard = [];");
    std::string script = std::string("JSON.stringify(c.waitUntil('") + test.events + "')) + ''";
    EXPECT_EQ(Utf8(Eval(script.c_str()).GetStringW()), test.expected) << test.events;
    EXPECT_EQ(g_plan.steps, test.steps) << test.events;
  }
  // The handler heard both Changed events of the last case while the script waited.
  EXPECT_EQ(Utf8(Eval("heard.join(',')").GetStringW()), "1,2");
  SetScriptWaitStep(nullptr);
  // No application and no installed step: the wait ends at once.
  EXPECT_EQ(Eval("c.waitUntil('Changed')").GetType(), VarTypeUninit);
}
