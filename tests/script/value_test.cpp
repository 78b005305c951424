// Conversion between script values and Var, both ways.
#include "ScriptTestEnv.h"

#include "script/DT_ScriptValue.h"
#include "values/DT_Buffer.h"
#include "values/DT_DateTime.h"

TEST_F(ScriptTest, NumbersKeepTheirKind) {
  Var half = Eval("1.5");
  EXPECT_EQ(half.GetType(), VarTypeDouble);
  EXPECT_EQ(half.GetDouble(), 1.5);
  Var seven = Eval("7");
  EXPECT_EQ(seven.GetType(), VarTypeInt32);
  EXPECT_EQ(seven.GetInt32(), 7);

  // A whole number held as a double keeps the double tag both ways, although the script literal 7
  // above arrives as Int32. The tag is compared, not just the value, because 7 and 7.0 would pass
  // a value check alike.
  Var d;
  d.SetDouble(7);
  Var back;
  ASSERT_TRUE(ScriptValueRoundTrip(d, back));
  EXPECT_EQ(back.GetType(), VarTypeDouble);

  // 1 << 30 is 1073741824. The trip back is read with GetDouble, so this fixes the value but not
  // which numeric tag it returns with.
  Var big;
  big.SetInt32(1 << 30);
  ASSERT_TRUE(SetScriptGlobal(u"big", big));
  EXPECT_EQ(Eval("big === 1073741824").GetBool(), true);
  Var big2;
  ASSERT_TRUE(ScriptValueRoundTrip(big, big2));
  EXPECT_EQ(big2.GetDouble(), 1073741824.0);
}

TEST_F(ScriptTest, ScalarTagsConvert) {
  struct {
    Var value;
    const char* script;  // a test on the global "v"
  } cases[6];
  cases[0].value.SetStringW(u"h\u00e9llo");
  cases[0].script = "v === 'h\\u00e9llo'";
  cases[1].value.SetNull();
  cases[1].script = "v === null";
  cases[2].value.SetBool(true);
  cases[2].script = "v === true";
  // 64-bit integers are Numbers while exact, else their decimal text.
  cases[3].value.SetInt64(5);
  cases[3].script = "v === 5";
  // 2^60 would fit a double exactly, being a power of two, yet it arrives as text: the choice goes
  // by magnitude, not by testing each value. The next case, 2^53 = 9007199254740992, still arrives
  // as a Number.
  cases[4].value.SetInt64(int64_t(1) << 60);
  cases[4].script = "v === '1152921504606846976'";
  cases[5].value.SetUInt64(uint64_t(1) << 53);
  cases[5].script = "v === 9007199254740992";
  for (auto& c : cases) {
    ASSERT_TRUE(SetScriptGlobal(u"v", c.value));
    EXPECT_TRUE(Eval(c.script).GetBool()) << c.script;
  }
  // A blob has no script counterpart here. The object holding it still converts and the call
  // succeeds, but the property reads as undefined.
  Var blob;
  Ref<Buffer> buffer = DT_NEW Buffer();
  blob.SetBlob(buffer.Get());
  Var holder;
  holder.Coerce(VarTypeJSObj);
  holder[u"data"] = blob;
  ASSERT_TRUE(SetScriptGlobal(u"h", holder));
  EXPECT_TRUE(Eval("h.data === undefined").GetBool());
}

TEST_F(ScriptTest, ObjectPropertiesInDefinitionOrderWithoutFunctions) {
  // The parentheses make the braces an object literal instead of a block. Since f is left out, b
  // moves up to index 1 although it is the third property in the script.
  Var object = Eval("({a: 1, f: function() { return 2; }, b: 'x'})");
  ASSERT_EQ(object.GetType(), VarTypeJSObj);
  Ref<VarArray> block = object.AsArray();
  ASSERT_EQ(block->GetValueCount(), 2);
  EXPECT_EQ(Utf8(block->GetName(0)), "a");
  EXPECT_EQ(Utf8(block->GetName(1)), "b");
  EXPECT_EQ(Utf8(block->GetValue(1).GetStringW()), "x");
}

TEST_F(ScriptTest, CyclesBecomeReferencesAndComeBackAsTheSameObject) {
  Var object = Eval("var o = {name: 'root'}; o.self = o; o");
  ASSERT_EQ(object.GetType(), VarTypeJSObj);
  // The inner link is a reference tag and not another nested object, because expanding o.self
  // again would never end. On the way back the reference must resolve to the object being built,
  // which the === test below checks by identity.
  EXPECT_EQ(object[u"self"].GetType(), VarTypeJSObjRef);
  ASSERT_TRUE(SetScriptGlobal(u"back", object));
  EXPECT_TRUE(Eval("back.self === back && back.name === 'root'").GetBool());
}

TEST_F(ScriptTest, NestedArraysAndNamedElements) {
  Var array = Eval("[5, [6, 7], {k: 'v'}]");
  ASSERT_EQ(array.GetType(), VarTypeArray);
  Ref<VarArray> block = array.AsArray();
  ASSERT_EQ(block->GetValueCount(), 3);
  // Array elements carry their index as a text name, so the first is called "0".
  EXPECT_EQ(Utf8(block->GetName(0)), "0");
  EXPECT_EQ(block->GetValue(1).GetType(), VarTypeArray);
  EXPECT_EQ(Utf8(block->GetValue(2)[u"k"].GetStringW()), "v");

  Var named;
  named.Coerce(VarTypeJSObj);
  named[u"first"].SetInt32(1);
  Var inner;
  // The elements are named x and y, but the tag is array, so the script must get a real Array read
  // by position: y is list[1], which holds 9.
  inner.Coerce(VarTypeArray);
  inner.AsArray()->Append(u"x").SetInt32(8);
  inner.AsArray()->Append(u"y").SetInt32(9);
  named[u"list"] = inner;
  ASSERT_TRUE(SetScriptGlobal(u"n", named));
  EXPECT_TRUE(Eval("n.first === 1 && Array.isArray(n.list) && n.list.length === 2 && n.list[1] === 9").GetBool());
}

TEST_F(ScriptTest, DatesDropMillisecondsAndInvalidDatesBecomeNull) {
  // Script months count from 0 and SystemTime months from 1, so month 1 here is wMonth 2, and the
  // 29th exists because 2024 is a leap year. The 999 milliseconds tell dropping from rounding:
  // rounding would give second 31.
  Var date = Eval("new Date(2024, 1, 29, 13, 45, 30, 999)");
  ASSERT_EQ(date.GetType(), VarTypeDateTime);
  SystemTime st = DateTime(date.GetDateTime()).ToSystemTime();
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wHour, 13);
  EXPECT_EQ(st.wMinute, 45);
  EXPECT_EQ(st.wSecond, 30);
  ASSERT_TRUE(SetScriptGlobal(u"d", date));
  EXPECT_TRUE(Eval("d.getFullYear() === 2024 && d.getMonth() === 1 && d.getSeconds() === 30 && "
                   "d.getMilliseconds() === 0")
                  .GetBool());
  Var invalid;
  invalid.SetDateTime(VarInvalidDateTime);
  ASSERT_TRUE(SetScriptGlobal(u"bad", invalid));
  EXPECT_TRUE(Eval("bad === null").GetBool());
  // The two directions differ: an invalid DateTime goes in as null, while an invalid script Date
  // comes out as a plain object, not as a DateTime.
  EXPECT_EQ(Eval("new Date(NaN)").GetType(), VarTypeJSObj);
}

TEST_F(ScriptTest, FunctionTextsCompileOnlyWhenTheProcessMadeThem) {
  Var top = Eval("(function(x) { return 41 + 1; })");
  ASSERT_EQ(top.GetType(), VarTypeJSFunction);
  // rfind with position 0 can match only at the start, so this is a prefix test. The text has a
  // uniform header without the parameter x.
  EXPECT_EQ(std::string(top.GetStringA().GetChars()).rfind("function () {", 0), 0u);

  Var own = Eval("(function() { return 'ok'; })");
  // "function () {" is 13 characters long, so substr(13) keeps the body and closing brace, to
  // which a header with a name is joined. The result is a new text, which is why it has to be
  // registered below before it is bound.
  std::string namedText = "function greet() {" + std::string(own.GetStringA().GetChars()).substr(13);
  StringA named(namedText.c_str());
  TrustFunctionText(named);
  Var holder;
  holder.Coerce(VarTypeJSObj);
  holder[u"greet"].SetJSFunction(named);
  ASSERT_TRUE(SetScriptGlobal(u"withFn", holder));
  EXPECT_EQ(Utf8(Eval("withFn.greet()").GetStringW()), "ok");

  // A text that did not come from this process (here: written by hand, as a
  // value read from a file or a peer would be) is never compiled.
  Var foreign;
  foreign.Coerce(VarTypeJSObj);
  foreign[u"evil"].SetJSFunction(StringA("function evil() { globalThis.ran = true; }"));
  ASSERT_TRUE(SetScriptGlobal(u"foreign", foreign));
  // Binding the object still succeeds and only the property is missing. The second half shows that
  // the body did not run during the conversion either.
  EXPECT_TRUE(Eval("foreign.evil === undefined && globalThis.ran === undefined").GetBool());
}

TEST_F(ScriptTest, BoundRuntimeObjectsConvertToThemselves) {
  Ref<Counter> counter = NewCounter(u"c");
  Var back = Eval("c");
  ASSERT_EQ(back.GetType(), VarTypeObject);
  // Pointers are compared, so a copy with equal fields would fail.
  EXPECT_EQ(back.GetObject().Get(), counter.Get());
}
