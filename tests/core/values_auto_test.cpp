// Var values to and from automation values, and the automation value's own
// ownership rules.
#include <gtest/gtest.h>

#include "core/DT_Status.h"
#include "values_test_support.h"

using namespace plat;
using values_test::Describe;

namespace {

TEST(ValuesAuto, ToAutomationValue) {
  struct Case {
    Var value;
    uint16_t type;
  };
  Var d, i64, u64, blob, numeric, arr, fl;
  d.SetDouble(1.5);
  i64.SetInt64(5);
  u64.SetUInt64(18446744073709551615ULL);
  // The three bytes have a zero in the middle, so a conversion that treats them as text would lose
  // the last one.
  Ref<Buffer> buffer(DT_NEW Buffer(3));
  buffer->Write(0, "A\0B", 3);
  blob.SetBlob(buffer.Get());
  const uint8_t twelve[12] = {1};
  numeric.SetNumeric(twelve);
  fl.SetFloat(2);
  // Coercing an unset value gives an array without elements, which must still pass as an array and
  // not as a null pointer.
  arr.Coerce(VarTypeArray);
  Var null;
  null.SetNull();
  const Case cases[] = {
    {Var(), AV_ERROR},         {null, AV_NULL},          {Var::VarFromChars("a"), AV_BSTR},
    {Var::VarFromInt32(1), AV_I4}, {Var::VarFromUInt32(1), AV_UI4}, {d, AV_R8},
    {fl, AV_R4},               {Var::VarFromBool(true), AV_BOOL}, {i64, AV_I8},
    {u64, AV_UI8},             {blob, AV_BLOB},          {numeric, AV_DECIMAL},
    {arr, uint16_t(AV_ARRAY | AV_VARIANT)},
  };
  for (const Case& c : cases) {
    AutoValue out;
    c.value.ToVARIANT(out);
    EXPECT_EQ(out.Type(), c.type) << Describe(c.value);
  }
  AutoValue omitted;
  Var().ToVARIANT(omitted);
  // An unset value passes as an omitted argument: an error value with this code, which is not the
  // same as an empty or a null value.
  EXPECT_EQ(omitted.Error(), AE_PARAMNOTFOUND);
  AutoValue t;
  Var::VarFromBool(true).ToVARIANT(t);
  // Automation's true is -1, all bits set. FromVARIANT is tested further down to read a raw 1 as
  // false, so writing 1 here would not survive the way back.
  EXPECT_EQ(t.BoolRaw(), -1);
  AutoValue empty;
  arr.ToVARIANT(empty);
  ASSERT_NE(empty.Array(), nullptr);
  EXPECT_EQ(empty.Array()->ElementCount(), 0u);
  // 64-bit values and bytes keep what they hold.
  AutoValue wide;
  u64.ToVARIANT(wide);
  // The largest unsigned 64-bit number would be changed by a detour through double, and would read
  // as -1 through a signed type.
  EXPECT_EQ(wide.UI8(), 18446744073709551615ULL);
  AutoValue bytes;
  blob.ToVARIANT(bytes);
  ASSERT_EQ(bytes.Blob().size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Blob().data), 3), std::string("A\0B", 3));
  // A Numeric is its exact decimal: -123.45 is 12345 at scale 2, negative.
  const uint8_t amount[12] = {2, 0, 0, 0x80, 0x39, 0x30};
  Var exact;
  exact.SetNumeric(amount);
  AutoValue decimal;
  exact.ToVARIANT(decimal);
  ASSERT_EQ(decimal.Type(), AV_DECIMAL);
  EXPECT_EQ(decimal.Decimal().lo64, 12345u);
  EXPECT_EQ(decimal.Decimal().scale, 2);
  EXPECT_TRUE(decimal.Decimal().negative);
  // 8-bit text is UTF-8; a byte that is not reads as Latin-1.
  AutoValue s;
  Var::VarFromChars("h\xE9").ToVARIANT(s);
  EXPECT_EQ(std::u16string(s.Bstr()), u"h\u00E9");
  AutoValue u;
  Var::VarFromChars("\xE5\x9C\xB0\xE2\x82\xAC").ToVARIANT(u);
  EXPECT_EQ(std::u16string(u.Bstr()), u"\u5730\u20AC");
}

TEST(ValuesAuto, ArraysBothWays) {
  Var v;
  v.ElementAt(0).SetInt32(1);
  v.ElementAt(1).SetStringW(u"two");
  // ElementAt on an element that is still unset turns it into an array, so nested arrays need no
  // setup.
  v.ElementAt(2).ElementAt(0).SetBool(false);
  AutoValue out;
  v.ToVARIANT(out);
  Var back;
  back.FromVARIANT(out);
  EXPECT_EQ(Describe(back), "Array[=Int32:1,=StringW:two,=Array[=Bool:0]]");

  // A SAFEARRAY of three I4 elements, lower bound 1.
  AutoBound bound{3, 1};
  AutoArray* ints = AutoArray::Create(AV_I4, 1, &bound);
  // The index starts at the lower bound, 1, and not at 0. The Var array made from it holds just
  // the values 10, 20 and 30 in order; the bound is not kept.
  for (int32_t i = 1; i <= 3; ++i) {
    AutoValue e;
    e.SetI4(i * 10);
    ASSERT_TRUE(ints->PutElement(&i, e));
  }
  AutoValue wrong;
  wrong.SetR8(1);
  int32_t one = 1;
  EXPECT_FALSE(ints->PutElement(&one, wrong));  // the element type holds
  AutoValue av;
  // The raw pointer goes to the value here, and the test does not free it afterwards.
  av.SetArray(ints);
  Var fromInts;
  fromInts.FromVARIANT(av);
  EXPECT_EQ(Describe(fromInts), "Array[=Int32:10,=Int32:20,=Int32:30]");

  // Two dimensions: the first dimension outermost.
  AutoBound bounds[2] = {{2, 0}, {3, 0}};
  AutoArray* grid = AutoArray::Create(AV_VARIANT, 2, bounds);
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      int32_t idx[2] = {r, c};
      AutoValue e;
      // Each element tells its own position: row 1, column 2 holds 12. Swapped dimensions would
      // therefore show in the result and not just in its shape.
      e.SetI2(int16_t(r * 10 + c));
      ASSERT_TRUE(grid->PutElement(idx, e));
    }
  }
  AutoValue g;
  g.SetArray(grid);
  Var fromGrid;
  fromGrid.FromVARIANT(g);
  EXPECT_EQ(Describe(fromGrid), "Array[=Array[=Int16:0,=Int16:1,=Int16:2],=Array[=Int16:10,=Int16:11,=Int16:12]]");

  // A copy of the value owns its own array.
  AutoValue copy = g;
  // Different addresses show a deep copy. Two values holding one array would both try to free it.
  EXPECT_NE(copy.Array(), g.Array());
  AutoBound tooMany[21];
  // A request for 21 dimensions is refused with a null pointer, which callers must check before
  // they put in elements.
  EXPECT_EQ(AutoArray::Create(AV_VARIANT, 21, tooMany), nullptr);
}

TEST(ValuesAuto, FromAutomationValue) {
  struct Case {
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*make)(AutoValue&);
    const char* expected;
  };
  // Some rows change the number. A currency counts ten-thousandths, so 123456 is 12.3456. A date
  // counts days and the result seconds: 2.5 times 86400 is 216000. An HRESULT keeps its bits as
  // unsigned: -2147024809 plus 4294967296 is 2147942487.
  const Case cases[] = {
    {[](AutoValue& a) { a.Clear(); }, "Uninit"},
    {[](AutoValue& a) { a.SetError(5); }, "Uninit"},
    {[](AutoValue& a) { a.SetNull(); }, "Null"},
    {[](AutoValue& a) { a.SetI1(-3); }, "Char:-3"},
    {[](AutoValue& a) { a.SetUI1(200); }, "UChar:200"},
    {[](AutoValue& a) { a.SetUI2(65000); }, "UInt16:65000"},
    {[](AutoValue& a) { a.SetInt(-9); }, "Int32:-9"},
    {[](AutoValue& a) { a.SetHResult(-2147024809); }, "UInt32:2147942487"},
    {[](AutoValue& a) { a.SetCy(123456); }, "Double:12.3456"},
    {[](AutoValue& a) {
       AutoDecimal d;
       d.lo64 = 12345;
       d.scale = 2;
       d.negative = true;
       a.SetDecimal(d);
     },
     "Double:-123.45"},
    {[](AutoValue& a) { a.SetDate(2.5); }, "DateTime:216000"},
    {[](AutoValue& a) { a.SetBoolRaw(-1); }, "Bool:1"},
    {[](AutoValue& a) { a.SetBoolRaw(1); }, "Bool:0"},
    {[](AutoValue& a) { a.SetLpStr("narrow"); }, "StringA:narrow"},
    {[](AutoValue& a) { a.SetLpWStr(u"wide"); }, "StringW:wide"},
    {[](AutoValue& a) { a.SetBlob("xyz", 3); }, "Blob(3)"},
    {[](AutoValue& a) { a.SetDispatch(nullptr); }, "Uninit"},
  };
  for (const Case& c : cases) {
    AutoValue a;
    c.make(a);
    // Starts with a value so that the rows expecting Uninit prove that the old content is dropped.
    Var v = Var::VarFromInt32(99);
    v.FromVARIANT(a);
    EXPECT_EQ(Describe(v), c.expected);
  }
  // By reference: through the pointer.
  int32_t stored = 17;
  AutoValue ref;
  // Only the address is stored, so the variable must outlive the value; the conversion reads the
  // 17 through it.
  ref.SetByRef(AV_I4, &stored);
  EXPECT_EQ(Describe(Var::VarFromVARIANT(ref)), "Int32:17");
  AutoValue inner;
  inner.SetBstr(u"in", 2);
  AutoValue refVar;
  // The pointer leads to a whole value with a kind of its own, so the conversion must go one step
  // further to reach the text.
  refVar.SetByRef(AV_VARIANT, &inner);
  EXPECT_EQ(Describe(Var::VarFromVARIANT(refVar)), "StringW:in");

  // An unknown kind leaves the value Uninit and names the kind.
  AutoValue odd;
  odd.SetByRef(AV_VOID, &stored);
  // The error state outlives a single call. Cleared first, it can only hold what this conversion
  // reports; cleared again at the end, it does not reach the next test.
  Status::ClearError();
  Var v = Var::VarFromVARIANT(odd);
  EXPECT_EQ(v.GetType(), VarTypeUninit);
  EXPECT_EQ(values_test::Utf8(Status::GetErrorId()), "DT_ERR_COERCION_NYI");
  EXPECT_NE(values_test::Utf8(Status::GetErrorText()).find("COM Variant Type"), std::string::npos);
  Status::ClearError();
}

// A runtime object that stands for an automation object, as a script object
// wrapping one does.
class Wrapper : public Object {
  DT_OBJECT(Wrapper, Object)

public:
  plat::AutoUnknown* AutomationObject() const override { return wrapped; }
  // A plain pointer that takes no reference, so whoever sets it must keep the object alive. That
  // also keeps the wrapper out of the counts checked below.
  plat::AutoUnknown* wrapped = nullptr;
};

TEST(ValuesAuto, AnObjectThatWrapsAnAutomationObjectPassesAsThatObject) {
  auto* o = new values_test::TestAutoObject(u"val");
  Ref<Wrapper> wrapper(DT_NEW Wrapper());
  wrapper->wrapped = o;
  Var v;
  v.SetObject(wrapper.Get());
  {
    AutoValue a;
    v.ToVARIANT(a);
    ASSERT_EQ(a.Type(), AV_DISPATCH);
    EXPECT_EQ(a.Object(), o);
    // One reference is the test's own from creation and one belongs to a. The wrapper and v add
    // none.
    EXPECT_EQ(o->Refs(), 2u);
    // Inside an array too.
    Var list;
    list.ElementAt(0).SetInt32(1);
    list.ElementAt(1) = v;
    AutoValue arr;
    list.ToVARIANT(arr);
    ASSERT_NE(arr.Array(), nullptr);
    AutoValue second;
    int32_t at = 1;
    ASSERT_TRUE(arr.Array()->GetElement(&at, &second));
    // Element 1 comes out as the same object, so the array conversion applies the rule for
    // wrappers to its elements too.
    EXPECT_EQ(second.Object(), o);
  }
  // All automation values of the block are gone and have given back their references. The one left
  // is the test's, and the next line gives it up.
  EXPECT_EQ(o->Refs(), 1u);
  o->Release();
}

TEST(ValuesAuto, AValueWithoutAnAutomationFormIsRefusedNeverEmptied) {
  Ref<Wrapper> bare(DT_NEW Wrapper());  // wraps nothing
  Ref<Object> plain(DT_NEW Object());    // stands for nothing by default
  Var object, plainObject, nullObject, function, cycle, holding;
  object.SetObject(bare.Get());
  plainObject.SetObject(plain.Get());
  nullObject.SetObject(nullptr);
  function.SetJSFunction(StringA("function f() {}"));
  // The only element refers back to the array that holds it. A conversion that followed the
  // reference would not come to an end, so it is refused by its kind.
  cycle.ElementAt(0).SetJSObjRef(cycle.AsArray().Get());
  holding.ElementAt(0).SetInt32(1);
  // The function lies two levels down. The whole value must be refused, not just that element, and
  // the message names the function as the cause and not the arrays around it.
  holding.ElementAt(1).ElementAt(0) = function;
  struct Case {
    // A reference, so the values are tested as they were built and not as copies. They are
    // declared before the table and outlive it.
    const Var& value;
    const char* from;
  } cases[] = {
    {object, "Object (Wrapper)"}, {plainObject, "Object (Object)"}, {nullObject, "Object (null)"},
    {function, "JSFunc"},         {cycle, "JSObjRef"},              {holding, "JSFunc"},
  };
  for (const Case& c : cases) {
    Status::ClearError();
    AutoValue out;
    // Filled beforehand, so that AV_EMPTY afterwards shows a refused conversion clearing the old
    // 7.
    out.SetI4(7);
    c.value.ToVARIANT(out);
    EXPECT_EQ(out.Type(), AV_EMPTY) << c.from;
    EXPECT_EQ(values_test::Utf8(Status::GetErrorId()), "DT_ERR_COERCION_NYI") << c.from;
    EXPECT_EQ(values_test::Utf8(Status::GetErrorText()),
              std::string("Morvane does not currently support changing datatype from ") + c.from +
                  " to COM Variant.");
  }
  Status::ClearError();
}

// Each holder adds exactly one reference: the test 1, v 2, copy 3, a 4, back 5. All but the first
// end with the block, which brings the count back to 1; a missed or doubled release would show
// there.
TEST(ValuesAuto, ObjectsAreCounted) {
  auto* o = new values_test::TestAutoObject(u"val");
  {
    Var v;
    v.SetCOMObject(o);
    EXPECT_EQ(o->Refs(), 2u);
    Var copy = v;
    EXPECT_EQ(o->Refs(), 3u);
    AutoValue a;
    v.ToVARIANT(a);
    EXPECT_EQ(a.Type(), AV_DISPATCH);
    EXPECT_EQ(o->Refs(), 4u);
    Var back = Var::VarFromVARIANT(a);
    EXPECT_EQ(o->Refs(), 5u);
    EXPECT_TRUE(back.Equals(v));
    // Asked for text, the value answers with the "val" that the object was created with.
    EXPECT_EQ(values_test::Utf8(v.GetStringW()), "val");
  }
  EXPECT_EQ(o->Refs(), 1u);
  o->Release();
}

}  // namespace
