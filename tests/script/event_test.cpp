// Events of runtime objects reach "on" + name handlers with the declared
// arguments in declaration order.
#include "ScriptTestEnv.h"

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
