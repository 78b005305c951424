// Var values: elements by index and by name, equality, copying graphs with
// references and cycles, type names, formatting and the debug dump.
#include <gtest/gtest.h>

#include <string>

#include "core/DT_Status.h"
#include "values/DT_VarCoerce.h"
#include "values_test_support.h"

using values_test::Describe;
using values_test::Utf8;

namespace {

// An output stream that keeps what it is given, as 8-bit text.
class TextSink : public OutputStream {
public:
  int Write(const void* data, int bytes) override {
    text.append(static_cast<const char*>(data), size_t(bytes));
    return bytes;
  }
  std::string text;
};

TEST(ValuesVar, ElementAtGrowsAndWraps) {
  Var v;
  v.ElementAt(3).SetInt32(9);
  EXPECT_EQ(Describe(v), "Array[=Uninit,=Uninit,=Uninit,=Int32:9]");

  Var seven = Var::VarFromInt32(7);
  seven.ElementAt(2);
  EXPECT_EQ(Describe(seven), "Array[=Int32:7,=Uninit,=Uninit]");
}

TEST(ValuesVar, NamesMatchWithoutCase) {
  Var v;
  v.ElementByName(u"name").SetStringW(u"first");
  v.ElementByName(u"NAME").SetStringW(u"second");  // the same element
  EXPECT_EQ(v.GetValueCount(), 1);
  EXPECT_EQ(Utf8(v.GetElementString(u"Name", u"none")), "second");

  v.ElementByName(u"\u00C9t\u00E9").SetInt32(1);  // folding beyond A-Z
  EXPECT_TRUE(v.HasElement(u"\u00E9T\u00C9"));
  EXPECT_EQ(v.GetElementInt32(u"\u00E9T\u00C9", -1), 1);

  // Readers never append.
  EXPECT_FALSE(v.HasElement(u"missing"));
  EXPECT_EQ(v.GetElementInt32(u"missing", 42), 42);
  EXPECT_TRUE(v.GetElementBool(u"missing", true));
  EXPECT_EQ(Utf8(v.GetElementString(u"missing", nullptr)), "");
  EXPECT_EQ(std::string(v.GetElementStringA(u"missing", "dflt").GetChars()), "dflt");
  EXPECT_EQ(v.GetValueCount(), 2);

  // A script object value behaves alike; a new name appends.
  Var obj;
  obj.Coerce(VarTypeJSObj);
  obj.ElementByName(u"Key").SetBool(true);
  EXPECT_TRUE(obj.GetElementBool(u"kEY", false));
  obj.ElementByName(u"other");
  EXPECT_EQ(obj.GetType(), VarTypeJSObj);
  EXPECT_EQ(obj.GetValueCount(), 2);

  Ref<Buffer> b = DT_NEW Buffer(0);
  obj.ElementByName(u"obj").SetObject(b.Get());
  EXPECT_EQ(obj.GetElementObject(u"OBJ").Get(), b.Get());
  EXPECT_EQ(obj.GetElementObject(u"key").Get(), nullptr);
}

TEST(ValuesVar, Equality) {
  struct Case {
    Var a, b;
    bool equals, caseSensitive;
  };
  Var arr1, arr2;
  arr1.ElementByName(u"x").SetInt32(1);
  arr2.ElementByName(u"y").SetStringW(u"1");
  Var i64a, i64b;
  i64a.SetInt64(1234567890123ll);
  i64b.SetInt64(1234567890123ll);
  Var null;
  null.SetNull();
  const Case cases[] = {
    {Var::VarFromInt32(5), Var::VarFromWChars(u"5"), true, true},
    {Var::VarFromWChars(u"5"), Var::VarFromInt32(5), true, true},
    {Var::VarFromWChars(u"ABC"), Var::VarFromWChars(u"abc"), true, false},
    {Var::VarFromChars("ABC"), Var::VarFromChars("abc"), true, false},
    {null, Var(), false, false},
    {arr1, arr2, true, true},  // names are not compared
    {i64a, i64b, true, true},
    {Var::VarFromBool(true), Var::VarFromInt32(1), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Equals(c.b), c.equals) << Describe(c.a) << " vs " << Describe(c.b);
    EXPECT_EQ(c.a.IsEqual(c.b, true), c.caseSensitive) << Describe(c.a) << " vs " << Describe(c.b);
  }
  EXPECT_EQ(i64a.GetInt64(), 1234567890123ll);
  EXPECT_TRUE(Var::VarFromInt32(3).EqualsText(u"3"));
  EXPECT_TRUE(Var::VarFromChars("Hello").EqualsText(u"HELLO"));
}

TEST(ValuesVar, SettersAndDestructionLetGoOfWhatTheValueHeld) {
  // Each starting value, replaced by Null and by a moved-in text; an array
  // the value held is let go of (the test keeps the only other reference).
  struct Case {
    const char* name;
    void (*make)(Var&);
  } cases[] = {
      {"uninit", [](Var&) {}},
      {"int32", [](Var& v) { v.SetInt32(7); }},
      {"text", [](Var& v) { v.SetStringW(u"held text"); }},
      {"array", [](Var& v) { v.ElementAt(0).SetStringW(u"inside"); }},
      {"object", [](Var& v) { v.ElementByName(u"k").SetInt32(1); }},
      {"blob", [](Var& v) { v.SetBlob(DT_NEW Buffer(4)); }},
      {"date", [](Var& v) { v.SetDateTime(12345); }},
  };
  for (const Case& c : cases) {
    for (int setter = 0; setter < 3; ++setter) {
      Ref<VarArray> array;
      {
        Var v;
        c.make(v);
        array = v.AsArray();
        if (setter == 0) {
          v.SetNull();
          EXPECT_EQ(v.GetType(), VarTypeNull) << c.name;
          EXPECT_EQ(v.GetInt32(), 0) << c.name;
        } else if (setter == 1) {
          v.SetStringW(String(u"moved in"));
          EXPECT_EQ(v.GetType(), VarTypeStringW) << c.name;
          EXPECT_EQ(v.GetStringW(), u"moved in") << c.name;
        }
        if (array) EXPECT_EQ(array->GetRefCount(), setter == 2 ? 2 : 1) << c.name;
      }
      if (array) EXPECT_EQ(array->GetRefCount(), 1) << c.name;  // destroyed, the value let go as well
    }
  }
}

TEST(ValuesVar, CopyReRootsReferencesAndKeepsCycles) {
  // root = JSObj { self: ref to root, child: Array { back: ref to root } }
  Var root;
  root.Coerce(VarTypeJSObj);
  Ref<VarArray> rootArr = root.AsArray();
  root.ElementByName(u"self").SetJSObjRef(rootArr.Get());
  Var& child = root.ElementByName(u"child");
  child.ElementByName(u"back").SetJSObjRef(rootArr.Get());

  Var copy = root;
  Ref<VarArray> copyArr = copy.AsArray();
  ASSERT_NE(copyArr.Get(), rootArr.Get());
  EXPECT_EQ(copy.ElementByName(u"self").GetJSObjRef(), copyArr.Get());
  EXPECT_EQ(copy.ElementByName(u"child").ElementByName(u"back").GetJSObjRef(), copyArr.Get());
  EXPECT_EQ(root.ElementByName(u"self").GetJSObjRef(), rootArr.Get());

  // An array referring to itself.
  Var self;
  self.ElementAt(0).SetJSObjRef(self.AsArray().Get());
  Var selfCopy(self);
  EXPECT_EQ(selfCopy.ElementAt(0).GetJSObjRef(), selfCopy.AsArray().Get());

  // A reference to an array outside the copied value is not carried over:
  // the copy must never point at an array it does not keep alive.
  Var part(root.ElementByName(u"child"));
  EXPECT_EQ(part.ElementByName(u"back").GetType(), VarTypeUninit);

  // Copying a value into one of its own elements works on a snapshot.
  Var tree;
  tree.ElementAt(0).SetInt32(1);
  tree.ElementAt(1) = tree;
  EXPECT_EQ(Describe(tree), "Array[=Int32:1,=Array[=Int32:1,=Uninit]]");

  // Registry counts follow the copies and drop with them.
  {
    Var again = root;
    EXPECT_TRUE(VarRegistryContains(again.AsArray().Get()));
  }
  const VarArray* rootBlock = rootArr.Get();
  const VarArray* copyBlock = copyArr.Get();
  rootArr.Release();
  copyArr.Release();
  root.SetUninit();
  copy.SetUninit();
  EXPECT_FALSE(VarRegistryContains(rootBlock));
  EXPECT_FALSE(VarRegistryContains(copyBlock));
}

TEST(ValuesVar, SetArrayCopyAndSelfReferencingSetters) {
  Var src;
  src.ElementByName(u"a").SetInt32(1);
  src.ElementByName(u"me").SetJSObjRef(src.AsArray().Get());
  Var dst;
  dst.SetArrayCopy(src.AsArray().Get());
  EXPECT_EQ(dst.GetType(), VarTypeArray);
  EXPECT_EQ(dst.ElementByName(u"me").GetJSObjRef(), dst.AsArray().Get());
  // Setting a value from its own element.
  Var s;
  s.ElementAt(0).SetStringW(u"inner");
  s.SetStringW(s.ElementAt(0).GetStringW());
  EXPECT_EQ(Describe(s), "StringW:inner");
}

TEST(ValuesVar, TypeNames) {
  struct Case {
    const char16_t* name;
    int32_t tag;
  };
  const Case fromName[] = {{u"INT32", 8},   {u"string", 2}, {u"StringW", 3}, {u"Array", 0}, {u"Null", 0},
                           {u"Object", 0},  {u"COM Object", 0}, {u"jsfunc", 22}, {u"JSObj", 23}, {u"", 0}};
  for (const Case& c : fromName)
    EXPECT_EQ(VarTypeFromName(c.name), c.tag) << Utf8(String(c.name));
  EXPECT_EQ(Utf8(String(VarTypeToName(3, false))), "String");
  EXPECT_EQ(Utf8(String(VarTypeToName(3, true))), "StringW");
  EXPECT_EQ(Utf8(String(VarTypeToName(20, false))), "COM Object");
  EXPECT_EQ(Utf8(String(VarTypeToName(24, false))), "<Unknown>");
  EXPECT_EQ(Utf8(String(VarTypeToName(-1, false))), "<Unknown>");
}

TEST(ValuesVar, GettersNeverChangeTheValue) {
  Var v = Var::VarFromWChars(u"42");
  EXPECT_EQ(v.GetInt32(), 42);
  EXPECT_EQ(v.GetDouble(), 42.0);
  EXPECT_EQ(v.GetType(), VarTypeStringW);
  Var f;
  f.SetJSFunction("function g() {}");
  EXPECT_STREQ(f.GetStringA().GetChars(), "function g() {}");
  Status::ClearError();
  Var o;
  o.SetDateTime(172800);
  EXPECT_EQ(o.GetDouble(), 0.0);  // unsupported: initial value and an error
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_COERCION_NYI");
  EXPECT_EQ(o.GetType(), VarTypeDateTime);
  Status::ClearError();
}

TEST(ValuesVar, Format) {
  struct Case {
    Var value;
    const char16_t* format;
    bool ok;
    const char* expected;
  };
  Var dbl;
  dbl.SetDouble(2.5);
  const Case cases[] = {
    {Var::VarFromInt32(7), u"%02d", true, "07"},
    {Var::VarFromWChars(u"12"), u"0x%04X", true, "0x000C"},
    {Var::VarFromWChars(u"hi"), u"[%s]", true, "[hi]"},
    // Text around the conversion never changes how the value is read.
    {Var::VarFromWChars(u"May"), u"date %s", true, "date May"},
    {dbl, u"%.2f", true, "2.50"},
    {dbl, u"%e", true, "2.500000e+00"},
    {Var::VarFromInt32(5), u"%d%%", true, "5%"},
    {Var::VarFromInt32(5), u"no conversion", false, ""},
    {Var::VarFromInt32(5), u"%d %d", false, ""},
    {Var::VarFromInt32(5), u"%n", false, ""},
    {Var::VarFromInt32(5), u"%p", false, ""},
  };
  for (const Case& c : cases) {
    String out;
    Status::ClearError();
    EXPECT_EQ(c.value.Format(out, c.format), c.ok) << Utf8(String(c.format));
    EXPECT_EQ(Utf8(out), c.expected) << Utf8(String(c.format));
    EXPECT_EQ(Status::IsOK(), c.ok);
  }
  Status::ClearError();
}

TEST(ValuesVar, Dump) {
  Var v;
  v.ElementByName(u"n").SetInt32(1);
  v.ElementAt(1).SetStringW(u"x");
  TextSink single;
  v.Dump(single, 0, false);
  EXPECT_EQ(single.text, "Array(2) = {[0,n] : Int32 = '1', [1] : String = 'x'}");
  TextSink multi;
  v.Dump(multi, 2, true);
  EXPECT_EQ(multi.text,
            "  Array(2) = \r\n  {\r\n     [0,n] : Int32 = '1'\r\n     [1] : String = 'x'\r\n  }");
  Var f;
  f.SetFloat(1.5f);
  TextSink fs;
  Status::ClearError();
  f.Dump(fs, 0, false);
  EXPECT_EQ(fs.text, "Float = '1.5'");
  EXPECT_TRUE(Status::IsOK());
  Var o;
  o.SetObject(nullptr);
  TextSink os;
  o.Dump(os, 0, false);
  EXPECT_EQ(os.text, "Object <NULL Object>");
}

}  // namespace
