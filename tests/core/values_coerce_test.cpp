// The conversion table, row by row: for one sample value of every tag, the
// result of converting it to each of the 24 tags. Targets a row does not list
// must fail with DT_ERR_COERCION_NYI and leave the target's initial value.
// Number tags to number tags are generated from the numbers themselves
// (NumberToNumber).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "core/DT_Status.h"
#include "values/DT_VarCoerce.h"
#include "values_test_support.h"

using values_test::Describe;

namespace {

// The initial value of every tag, as the Uninit row makes it.
const char* const kInitial[VarTypeMAC] = {
  "Uninit", "Null", "StringA:", "StringW:", "Char:0", "UChar:0", "Int16:0", "UInt16:0",
  "Int32:0", "UInt32:0", "Int64:0", "UInt64:0", "Float:0", "Double:0",
  "Numeric:000000000000000000000000", "DateTime:now", "Bool:0", "Blob(0)", "Array[]",
  "Object:null", "COM Object:null", "JSObjRef:null", "JSFunc:", "JSObj[]",
};

// The sample comes from a function, not a stored value, because Coerce changes a value in place
// and each cell needs a fresh one. A target missing from the map is an expectation too: that
// conversion must fail.
struct Row {
  const char* name;
  Var (*make)();
  std::map<int32_t, std::string> supported;  // target tag -> expected description
};

// The static reference keeps one array alive for the whole run, so the id that RefText prints
// belongs to the same array the sample points to.
Ref<VarArray>& Outside() {
  // An array held elsewhere, for the JSObjRef sample.
  static Ref<VarArray> array = DT_NEW VarArray();
  return array;
}

// Turns a setter into a finished value. Lambdas without captures convert to plain function
// pointers, so they fit both this parameter and Row::make; one that captures would not compile.
Var Make(void (*set)(Var&)) {
  Var v;
  set(v);
  return v;
}

// Built at run time because the id is not known beforehand. It is padded to eight hex digits, so
// the text takes 15 characters and a terminating zero.
std::string RefText() {
  char buf[32];
  snprintf(buf, sizeof buf, "(ref #%08x)", Outside()->GetId());
  return buf;
}

// Rows must be added in tag order, since TableRowByRow uses the tag as the index. Some rows also
// list cells from one number tag to another, but that test skips them; NumberToNumber checks those
// pairs, so a change to such an entry here has no effect.
std::vector<Row> Rows() {
  const int32_t U = VarTypeUninit, SA = VarTypeStringA, SW = VarTypeStringW, AR = VarTypeArray, JO = VarTypeJSObj;
  std::vector<Row> rows;
  {
    Row r{"Uninit", [] { return Var(); }, {}};
    // Tag 0 is Uninit itself, so the targets start at 1. An Uninit value converts to each other
    // tag without an error and takes that tag's initial value.
    for (int32_t t = 1; t < VarTypeMAC; ++t)
      r.supported[t] = kInitial[t];
    rows.push_back(r);
  }
  // Null reaches Int32 but no other number tag except Bool, so Null to Int16 must report an error
  // even though the value left behind is 0 as well. As a DateTime it has all 32 bits set.
  rows.push_back({"Null", [] { return Make([](Var& v) { v.SetNull(); }); },
                  {{U, "Uninit"}, {SA, "StringA:"}, {SW, "StringW:"}, {VarTypeInt32, "Int32:0"},
                   {VarTypeDateTime, "DateTime:4294967295"}, {VarTypeBool, "Bool:0"}, {AR, "Array[=Null]"},
                   {JO, "JSObj[=Null]"}}});
  // Char takes the code of the first character, 49 for "1", while UChar reads the number 12. In
  // the Numeric text the value starts at the fifth byte, after four zero bytes, so 12 appears
  // there as 0c.
  rows.push_back({"StringA", [] { return Var::VarFromChars("12abc"); },
                  {{U, "Uninit"}, {SW, "StringW:12abc"}, {VarTypeChar, "Char:49"}, {VarTypeInt16, "Int16:12"},
                   {VarTypeUChar, "UChar:12"}, {VarTypeUInt16, "UInt16:12"}, {VarTypeFloat, "Float:12"},
                   {VarTypeNumeric, "Numeric:000000000c00000000000000"},
                   {VarTypeInt32, "Int32:12"}, {VarTypeUInt32, "UInt32:12"}, {VarTypeDouble, "Double:12"},
                   {VarTypeBool, "Bool:1"}, {AR, "Array[=StringA:12abc]"}, {JO, "JSObj[=StringA:12abc]"},
                   {VarTypeInt64, "Int64:12"}, {VarTypeUInt64, "UInt64:12"}}});
  // A number too large for a small target keeps its low bits: 70000 - 65536 = 4464 for the 16-bit
  // tags, and 70000 modulo 256 = 112 for UChar. Numbers converted to numbers report a range error
  // instead. Bool is no test for zero: "70000" gives 0 where "12abc" gives 1. The Numeric bytes 70
  // 11 01 are 0x11170, lowest byte first.
  rows.push_back({"StringW", [] { return Var::VarFromWChars(u"70000"); },
                  {{U, "Uninit"}, {SA, "StringA:70000"}, {VarTypeChar, "Char:55"}, {VarTypeInt16, "Int16:4464"},
                   {VarTypeUChar, "UChar:112"}, {VarTypeUInt16, "UInt16:4464"}, {VarTypeFloat, "Float:70000"},
                   {VarTypeNumeric, "Numeric:000000007011010000000000"},
                   {VarTypeInt32, "Int32:70000"}, {VarTypeUInt32, "UInt32:70000"}, {VarTypeDouble, "Double:70000"},
                   {VarTypeBool, "Bool:0"}, {AR, "Array[=StringW:70000]"}, {JO, "JSObj[=StringW:70000]"},
                   {VarTypeInt64, "Int64:70000"}, {VarTypeUInt64, "UInt64:70000"}}});
  // A Char becomes the character itself as text, "A" and not "65", whereas the UChar below becomes
  // its digits.
  rows.push_back({"Char", [] { return Make([](Var& v) { v.SetChar('A'); }); },
                  {{U, "Uninit"}, {SA, "StringA:A"}, {SW, "StringW:A"}, {AR, "Array[=Char:65]"},
                   {JO, "JSObj[=Char:65]"}, {VarTypeInt64, "Int64:65"}, {VarTypeUInt64, "UInt64:65"}}});
  rows.push_back({"UChar", [] { return Make([](Var& v) { v.SetUChar(200); }); },
                  {{U, "Uninit"}, {SA, "StringA:200"}, {SW, "StringW:200"}, {AR, "Array[=UChar:200]"},
                   {JO, "JSObj[=UChar:200]"},
                   {VarTypeInt64, "Int64:200"}, {VarTypeUInt64, "UInt64:200"}}});
  // A negative number has no unsigned 64-bit form: that cell refuses it.
  rows.push_back({"Int16", [] { return Make([](Var& v) { v.SetInt16(-5); }); },
                  {{U, "Uninit"}, {SA, "StringA:-5"}, {SW, "StringW:-5"}, {AR, "Array[=Int16:-5]"},
                   {JO, "JSObj[=Int16:-5]"}, {VarTypeInt64, "Int64:-5"}}});
  rows.push_back({"UInt16", [] { return Make([](Var& v) { v.SetUInt16(65535); }); },
                  {{U, "Uninit"}, {SA, "StringA:65535"}, {SW, "StringW:65535"}, {AR, "Array[=UInt16:65535]"},
                   {JO, "JSObj[=UInt16:65535]"},
                   {VarTypeInt64, "Int64:65535"}, {VarTypeUInt64, "UInt64:65535"}}});
  // As a DateTime the integer counts days, so 2 gives 2 * 86400 = 172800.
  rows.push_back({"Int32", [] { return Var::VarFromInt32(2); },
                  {{U, "Uninit"}, {SA, "StringA:2"}, {SW, "StringW:2"}, {VarTypeUInt32, "UInt32:2"},
                   {VarTypeDateTime, "DateTime:172800"}, {VarTypeBool, "Bool:1"}, {AR, "Array[=Int32:2]"},
                   {JO, "JSObj[=Int32:2]"}, {VarTypeInt64, "Int64:2"}, {VarTypeUInt64, "UInt64:2"}}});
  rows.push_back({"UInt32", [] { return Var::VarFromUInt32(4000000000u); },
                  {{U, "Uninit"}, {SA, "StringA:4000000000"}, {SW, "StringW:4000000000"},
                   {VarTypeInt32, "Int32:-294967296"}, {AR, "Array[=UInt32:4000000000]"},
                   {JO, "JSObj[=UInt32:4000000000]"}, {VarTypeInt64, "Int64:4000000000"},
                   {VarTypeUInt64, "UInt64:4000000000"}}});
  // 64-bit integers convert wherever the number fits.
  rows.push_back({"Int64", [] { return Make([](Var& v) { v.SetInt64(-42); }); },
                  {{U, "Uninit"}, {SA, "StringA:-42"}, {SW, "StringW:-42"}, {VarTypeChar, "Char:-42"},
                   {VarTypeInt16, "Int16:-42"}, {VarTypeInt32, "Int32:-42"}, {VarTypeFloat, "Float:-42"},
                   {VarTypeDouble, "Double:-42"}, {AR, "Array[=Int64:-42]"}, {JO, "JSObj[=Int64:-42]"}}});
  rows.push_back({"UInt64", [] { return Make([](Var& v) { v.SetUInt64(18446744073709551615ull); }); },
                  {{U, "Uninit"}, {SA, "StringA:18446744073709551615"}, {SW, "StringW:18446744073709551615"},
                   {VarTypeFloat, "Float:1.84467e+19"}, {VarTypeDouble, "Double:1.84467e+19"},
                   {AR, "Array[=UInt64:18446744073709551615]"}, {JO, "JSObj[=UInt64:18446744073709551615]"}}});
  // Floating-point text has six decimals, even where they are all zero.
  rows.push_back({"Float", [] { return Make([](Var& v) { v.SetFloat(1.5f); }); },
                  {{U, "Uninit"}, {SA, "StringA:1.500000"}, {SW, "StringW:1.500000"}, {AR, "Array[=Float:1.5]"},
                   {JO, "JSObj[=Float:1.5]"}, {VarTypeInt64, "Int64:1"}, {VarTypeUInt64, "UInt64:1"}}});
  rows.push_back({"Double", [] { return Make([](Var& v) { v.SetDouble(-2.7); }); },
                  {{U, "Uninit"}, {SA, "StringA:-2.700000"}, {SW, "StringW:-2.700000"}, {VarTypeInt32, "Int32:-2"},
                   {VarTypeFloat, "Float:-2.7"}, {AR, "Array[=Double:-2.7]"}, {JO, "JSObj[=Double:-2.7]"},
                   {VarTypeInt64, "Int64:-2"}}});
  // 12.25: scale 2, magnitude 1225.
  rows.push_back({"Numeric",
                  [] {
                    return Make([](Var& v) {
                      // The first byte is the scale and the magnitude starts at the fifth, lowest
                      // byte first: 0x04c9 is 1225, and two decimal places make it 12.25.
                      const uint8_t n[12] = {2, 0, 0, 0, 0xc9, 0x04, 0, 0, 0, 0, 0, 0};
                      v.SetNumeric(n);
                    });
                  },
                  {{U, "Uninit"}, {SA, "StringA:12.25"}, {SW, "StringW:12.25"},
                   {AR, "Array[=Numeric:02000000c904000000000000]"},
                   {JO, "JSObj[=Numeric:02000000c904000000000000]"}}});
  // The value counts seconds: 172800 is two days and reads as 1/1/1900, so zero falls on
  // 12/30/1899. Midnight is left out of the text. Converting to an integer yields the seconds, not
  // the days that an Int32 source stands for.
  rows.push_back({"DateTime", [] { return Make([](Var& v) { v.SetDateTime(172800); }); },
                  {{U, "Uninit"}, {SA, "StringA:1/1/1900"}, {SW, "StringW:1/1/1900"},
                   {VarTypeInt32, "Int32:172800"}, {VarTypeUInt32, "UInt32:172800"}, {AR, "Array[=DateTime:172800]"}, {JO, "JSObj[=DateTime:172800]"}}});
  rows.push_back({"Bool", [] { return Var::VarFromBool(true); },
                  {{U, "Uninit"}, {SA, "StringA:true"}, {SW, "StringW:true"}, {VarTypeInt32, "Int32:1"},
                   {AR, "Array[=Bool:1]"}, {JO, "JSObj[=Bool:1]"}}});
  // A Blob has no text form. Apart from Uninit it can only be wrapped as the single unnamed
  // element of an Array or JSObj.
  rows.push_back({"Blob",
                  [] {
                    return Make([](Var& v) {
                      Ref<Buffer> b = DT_NEW Buffer(0);
                      b->Write(0, "abc", 3);
                      v.SetBlob(b.Get());
                    });
                  },
                  {{U, "Uninit"}, {AR, "Array[=Blob(3)]"}, {JO, "JSObj[=Blob(3)]"}}});
  rows.push_back({"Array",
                  [] {
                    Var v;
                    // Asking an Uninit value for an element turns it into an Array, which the type
                    // check in TableRowByRow confirms. The second element is reached by index and
                    // so has no name, which the texts show as an empty one.
                    v.ElementByName(u"a").SetInt32(1);
                    v.ElementAt(1).SetStringW(u"x");
                    return v;
                  },
                  {{U, "Uninit"}, {SA, "StringA:{\"a\":\"1\", \"\":\"x\"}"}, {SW, "StringW:{\"a\":\"1\", \"\":\"x\"}"},
                   {JO, "JSObj[a=Int32:1,=StringW:x]"}}});
  // The text of an object is its class name, so the buffer's content does not matter here.
  rows.push_back({"Object",
                  [] {
                    return Make([](Var& v) {
                      Ref<Buffer> b = DT_NEW Buffer(0);
                      v.SetObject(b.Get());
                    });
                  },
                  {{U, "Uninit"}, {SA, "StringA:Buffer"}, {SW, "StringW:Buffer"}, {AR, "Array[=Object:Buffer]"},
                   {JO, "JSObj[=Object:Buffer]"}}});
  rows.push_back({"COM Object",
                  [] {
                    return Make([](Var& v) {
                      auto* o = new values_test::TestAutoObject(u"v1");
                      v.SetCOMObject(o);
                      // Gives up the reference that came with new, so the value alone keeps the
                      // object alive after this.
                      o->Release();
                    });
                  },
                  {{U, "Uninit"}, {SW, "StringW:v1"}, {AR, "Array[=COM Object:set]"},
                   {JO, "JSObj[=COM Object:set]"}}});
  // Unlike the other wrapped values, a reference does not convert to Array, so that cell must
  // fail. Its text is the id and not the content of the array.
  rows.push_back({"JSObjRef", [] { return Make([](Var& v) { v.SetJSObjRef(Outside().Get()); }); },
                  {{U, "Uninit"}, {SA, "StringA:" + RefText()}, {SW, "StringW:" + RefText()},
                   {JO, "JSObj[=JSObjRef:set]"}}});
  // A function has no text conversion although it was set from text; both string targets must
  // fail.
  rows.push_back({"JSFunc", [] { return Make([](Var& v) { v.SetJSFunction("function f() {}"); }); },
                  {{U, "Uninit"}, {JO, "JSObj[=JSFunc:function f() {}]"}}});
  rows.push_back({"JSObj",
                  [] {
                    Var v;
                    // The conversion has to come before the element is added, because element
                    // access on an Uninit value would make it an Array and the row would test the
                    // wrong tag.
                    v.Coerce(VarTypeJSObj);
                    v.ElementByName(u"k").SetBool(true);
                    return v;
                  },
                  {{U, "Uninit"}, {SA, "StringA:{\"k\":\"true\"}"}, {SW, "StringW:{\"k\":\"true\"}"},
                   {AR, "Array[k=Bool:1]"}}});
  return rows;
}

// Relies on the tags from Char to Numeric lying next to each other. DateTime sits between Numeric
// and Bool and does not count as a number, so Bool is tested by itself. That makes twelve tags.
bool IsNumberTag(int32_t t) {
  return (t >= VarTypeChar && t <= VarTypeNumeric) || t == VarTypeBool;
}

TEST(ValuesCoerce, TableRowByRow) {
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), size_t(VarTypeMAC));
  for (int32_t from = 0; from < VarTypeMAC; ++from) {
    const Row& row = rows[size_t(from)];
    // Catches a row added in the wrong place before its cells are compared with another tag's
    // expectations.
    ASSERT_EQ(row.make().GetType(), from) << row.name;
    for (int32_t to = 0; to < VarTypeMAC; ++to) {
      Var v = row.make();
      std::string before = Describe(v);
      // Cleared before each conversion, so an error seen afterwards belongs to this cell.
      Status::ClearError();
      v.Coerce(to);
      SCOPED_TRACE(std::string(row.name) + " -> " + values_test::Utf8(String(VarTypeToName(to, true))));
      // The tag changes even when the conversion fails; success shows in the status, not in the
      // type.
      EXPECT_EQ(v.GetType(), to);
      // Converting to the own tag changes nothing and records no error, although CanCoerce answers
      // false for it.
      if (to == from) {
        EXPECT_EQ(Describe(v), before);
        EXPECT_TRUE(Status::IsOK());
        continue;
      }
      if (IsNumberTag(from) && IsNumberTag(to))
        continue;  // NumberToNumber
      auto it = row.supported.find(to);
      if (it != row.supported.end()) {
        EXPECT_TRUE(Status::IsOK()) << values_test::Utf8(Status::GetErrorText());
        EXPECT_EQ(Describe(v), it->second);
      } else {
        EXPECT_FALSE(Status::IsOK());
        // Text that holds no date fails as such.
        bool text = from == VarTypeStringA || from == VarTypeStringW;
        EXPECT_EQ(values_test::Utf8(Status::GetErrorId()),
                  text && to == VarTypeDateTime ? "DT_ERR_DATE_TEXT" : "DT_ERR_COERCION_NYI");
        // A failed conversion leaves nothing of the source value behind.
        EXPECT_EQ(Describe(v), kInitial[to]);
      }
    }
  }
  Status::ClearError();
}

// Every number tag to every other, generated from the numbers: the value
// itself (integers truncated toward zero) when the target holds it, else
// DT_ERR_COERCION_RANGE and the target's initial value. Int32 and UInt32 keep
// their 32 bits between each other.
TEST(ValuesCoerce, NumberToNumber) {
  // The value is a long double because a double would round the largest UInt64,
  // 18446744073709551615, up to 2^64. That needs a platform whose long double has at least 64 bits
  // of precision.
  struct Sample {
    const char* name;
    void (*set)(Var&);
    long double value;
  };
  const Sample samples[] = {
      {"Char -5", [](Var& v) { v.SetChar(-5); }, -5},
      {"UChar 200", [](Var& v) { v.SetUChar(200); }, 200},
      {"Int16 -300", [](Var& v) { v.SetInt16(-300); }, -300},
      {"UInt16 65535", [](Var& v) { v.SetUInt16(65535); }, 65535},
      {"Int32 70000", [](Var& v) { v.SetInt32(70000); }, 70000},
      {"Int32 -2", [](Var& v) { v.SetInt32(-2); }, -2},
      {"UInt32 4000000000", [](Var& v) { v.SetUInt32(4000000000u); }, 4000000000.0L},
      {"Int64 -42", [](Var& v) { v.SetInt64(-42); }, -42},
      {"UInt64 max", [](Var& v) { v.SetUInt64(UINT64_MAX); }, 18446744073709551615.0L},
      {"Float 1.5", [](Var& v) { v.SetFloat(1.5f); }, 1.5},
      {"Float -1e10", [](Var& v) { v.SetFloat(-1e10f); }, -1e10},
      {"Double -2.7", [](Var& v) { v.SetDouble(-2.7); }, -2.7L},
      {"Double 1e300", [](Var& v) { v.SetDouble(1e300); }, 1e300L},
      {"Numeric 12.25", [](Var& v) { const uint8_t n[12] = {2, 0, 0, 0, 0xc9, 0x04}; v.SetNumeric(n); }, 12.25},
      {"Numeric -0.5", [](Var& v) { const uint8_t n[12] = {1, 0, 0, 0x80, 5}; v.SetNumeric(n); }, -0.5},
      {"Bool true", [](Var& v) { v.SetBool(true); }, 1},
  };
  struct Range {
    int32_t tag;
    long double lo, hi;
  };
  // Both ends are inclusive. Only the integer tags are listed; Float, Double, Numeric and Bool
  // have their own branches below.
  const Range ranges[] = {
      {VarTypeChar, -128, 127},           {VarTypeUChar, 0, 255},
      {VarTypeInt16, -32768, 32767},      {VarTypeUInt16, 0, 65535},
      {VarTypeInt32, -2147483648.0L, 2147483647.0L}, {VarTypeUInt32, 0, 4294967295.0L},
      {VarTypeInt64, -9223372036854775808.0L, 9223372036854775807.0L},
      {VarTypeUInt64, 0, 18446744073709551615.0L},
  };
  // Widens the result so that one comparison serves the eight integer tags. A tag not named here
  // is read as UInt64, so this may be called for integer values only.
  auto integerOf = [](const Var& v) -> long double {
    switch (v.GetType()) {
      case VarTypeChar: return v.GetChar();
      case VarTypeUChar: return v.GetUChar();
      case VarTypeInt16: return v.GetInt16();
      case VarTypeUInt16: return v.GetUInt16();
      case VarTypeInt32: return v.GetInt32();
      case VarTypeUInt32: return v.GetUInt32();
      case VarTypeInt64: return (long double)v.GetInt64();
      default: return (long double)v.GetUInt64();
    }
  };
  int checked = 0;
  for (const Sample& sample : samples) {
    Var probe;
    sample.set(probe);
    // The source tag is read from the value itself, so a sample cannot disagree with a tag listed
    // beside it.
    int32_t from = probe.GetType();
    for (int32_t to = 0; to < VarTypeMAC; ++to) {
      if (!IsNumberTag(to) || to == from) continue;
      SCOPED_TRACE(std::string(sample.name) + " -> " + values_test::Utf8(String(VarTypeToName(to, true))));
      Var v;
      sample.set(v);
      Status::ClearError();
      // Must hold even for pairs whose value will not fit: CanCoerce answers for the two tags and
      // does not look at the number.
      EXPECT_TRUE(v.CanCoerce(to));
      v.Coerce(to);
      ASSERT_EQ(v.GetType(), to);
      ++checked;
      long double x = sample.value;
      // This pair is exempt from the range check in both directions.
      bool sameBits = (from == VarTypeInt32 && to == VarTypeUInt32) || (from == VarTypeUInt32 && to == VarTypeInt32);
      bool fits = true;
      long double expected = x;
      if (sameBits) {
        // Going through the 32-bit types wraps modulo 2^32: -2 becomes 4294967294, and 4000000000
        // becomes -294967296.
        expected = to == VarTypeUInt32 ? (long double)uint32_t(int32_t(x)) : (long double)int32_t(uint32_t(x));
      } else if (to == VarTypeFloat) {
        // Of the samples, 1e300 exceeds FLT_MAX, which is about 3.4e38.
        fits = std::fabs(x) <= FLT_MAX;
        // Narrowed to double first because that is what the sample holds: -2.7L is closer to -2.7
        // than the double passed to SetDouble, and the comparison below is exact.
        expected = (long double)float(double(x));
      } else if (to == VarTypeDouble) {
        expected = (long double)double(x);
      } else if (to == VarTypeNumeric) {
        // The magnitude has 64 bits, so the largest UInt64 still fits and 1e300 does not.
        fits = std::fabs(x) < 18446744073709551616.0L;
      } else if (to == VarTypeBool) {
        expected = x != 0;
      } else {
        // Truncation comes before the range check, so -0.5 becomes zero and fits the unsigned
        // tags, while -2.7 becomes -2 and does not.
        expected = std::trunc(x);
        for (const Range& r : ranges)
          if (r.tag == to) fits = expected >= r.lo && expected <= r.hi;
      }
      if (!fits) {
        EXPECT_EQ(values_test::Utf8(Status::GetErrorId()), "DT_ERR_COERCION_RANGE");
        EXPECT_EQ(Describe(v), kInitial[to]);
        continue;
      }
      EXPECT_TRUE(Status::IsOK()) << values_test::Utf8(Status::GetErrorText());
      if (to == VarTypeFloat) EXPECT_EQ((long double)v.GetFloat(), expected);
      else if (to == VarTypeDouble) EXPECT_EQ((long double)v.GetDouble(), expected);
      else if (to == VarTypeBool) EXPECT_EQ(v.GetBool(), expected != 0);
      else if (to == VarTypeNumeric) EXPECT_EQ(v.GetDouble(), double(x));  // back to a number: the same value
      else EXPECT_EQ(integerOf(v), expected);
    }
  }
  // Sixteen samples go to the eleven number tags other than their own. The count shows that no
  // pair was skipped unnoticed; it has to change with the list of samples or the set of number
  // tags.
  EXPECT_EQ(checked, 16 * 11);
  Status::ClearError();
}

// False means that there is no conversion to run, which covers the own tag as well as unsupported
// targets. Tags outside 0 to VarTypeMAC - 1 are also answered with false.
TEST(ValuesCoerce, CanCoerceFollowsTheTable) {
  Var i = Var::VarFromInt32(1);
  EXPECT_FALSE(i.CanCoerce(VarTypeInt32));   // own tag: an empty cell
  EXPECT_TRUE(i.CanCoerce(VarTypeStringW));
  EXPECT_TRUE(i.CanCoerce(VarTypeFloat));
  EXPECT_FALSE(i.CanCoerce(VarTypeBlob));    // unsupported
  EXPECT_FALSE(i.CanCoerce(-1));
  EXPECT_FALSE(i.CanCoerce(VarTypeMAC));
  Var f;
  f.SetFloat(1);
  EXPECT_TRUE(f.CanCoerce(VarTypeStringA));
  EXPECT_TRUE(f.CanCoerce(VarTypeDouble));
  EXPECT_FALSE(f.CanCoerce(VarTypeDateTime));
  Var u;
  for (int32_t t = 1; t < VarTypeMAC; ++t)
    EXPECT_TRUE(u.CanCoerce(t)) << t;
}

TEST(ValuesCoerce, UnsupportedRecordsBothTypeNames) {
  Var f;
  f.SetFloat(2.5f);
  Status::ClearError();
  f.Coerce(VarTypeDateTime);
  EXPECT_EQ(f.GetType(), VarTypeDateTime);
  EXPECT_EQ(Status::GetErrorValue(), 1);
  std::string text = values_test::Utf8(Status::GetErrorText());
  // By now the value has become a DateTime, so the source type can be learned only from this text.
  EXPECT_NE(text.find("from Float to DateTime"), std::string::npos) << text;
  Status::ClearError();
}

TEST(ValuesCoerce, TextToNumberRules) {
  struct Case {
    const char16_t* text;
    int32_t tag;
    const char* expected;
  };
  // Leading blanks are skipped and reading stops at the first character that is not part of the
  // number, so "abc" is 0 without an error. What happens to a value that is too large depends on
  // the target: Int32 stops at 2147483647, Int16 keeps the low 16 bits, and -1 as UInt32 wraps to
  // 4294967295.
  const Case cases[] = {
    {u"12abc", VarTypeInt32, "Int32:12"},
    {u"  -7", VarTypeInt32, "Int32:-7"},
    {u"abc", VarTypeInt32, "Int32:0"},
    {u"99999999999", VarTypeInt32, "Int32:2147483647"},
    {u"-1", VarTypeUInt32, "UInt32:4294967295"},
    {u"70000", VarTypeInt16, "Int16:4464"},
    {u"Yes", VarTypeBool, "Bool:1"},
    {u"no", VarTypeBool, "Bool:0"},
    {u"", VarTypeBool, "Bool:0"},
    {u"0", VarTypeBool, "Bool:0"},
    {u"1", VarTypeBool, "Bool:1"},
    {u"1e3x", VarTypeDouble, "Double:1000"},
    {u"\u0661\u0662", VarTypeInt32, "Int32:0"},  // wide digits are no ASCII digits
    {u"-9223372036854775808", VarTypeInt64, "Int64:-9223372036854775808"},
    {u"18446744073709551615", VarTypeUInt64, "UInt64:18446744073709551615"},
  };
  for (const Case& c : cases) {
    // Each text is tried as wide and as 8-bit characters, and both must give the same result.
    for (bool wide : {true, false}) {
      Var v = Var::VarFromWChars(c.text);
      if (!wide)
        v.Coerce(VarTypeStringA);
      // Clears whatever the step to StringA may have recorded, so the checks judge the number
      // conversion alone.
      Status::ClearError();
      v.Coerce(c.tag);
      EXPECT_TRUE(Status::IsOK());
      EXPECT_EQ(Describe(v), c.expected) << values_test::Utf8(String(c.text)) << (wide ? " wide" : " 8-bit");
    }
  }
}

TEST(ValuesCoerce, SixtyFourBitRangeIsChecked) {
  struct Case {
    void (*set)(Var&);
    int32_t tag;
    bool ok;
  };
  // Several cases sit at or near a limit: 2^63 is one more than Int64 holds while 2^62 fits, and
  // -2147483648.0 is exactly the lowest Int32. NaN fits no integer. The twenty-digit text is an
  // error for Int64, whereas text too large for Int32 is held at the maximum.
  const Case cases[] = {
    {[](Var& v) { v.SetInt64(int64_t(1) << 40); }, VarTypeInt32, false},
    {[](Var& v) { v.SetInt64(-1); }, VarTypeUInt64, false},
    {[](Var& v) { v.SetUInt64(uint64_t(1) << 63); }, VarTypeInt64, false},
    {[](Var& v) { v.SetUInt64(uint64_t(1) << 62); }, VarTypeInt64, true},
    {[](Var& v) { v.SetDouble(1e300); }, VarTypeInt64, false},
    {[](Var& v) { v.SetDouble(std::nan("")); }, VarTypeInt32, false},
    {[](Var& v) { v.SetDouble(3e9); }, VarTypeInt32, false},
    {[](Var& v) { v.SetDouble(-2147483648.0); }, VarTypeInt32, true},
    {[](Var& v) { v.SetStringW(u"99999999999999999999"); }, VarTypeInt64, false},
  };
  for (const Case& c : cases) {
    Var v;
    c.set(v);
    // Described before the conversion, since Coerce overwrites the value and the failure message
    // should name the source.
    std::string before = Describe(v);
    Status::ClearError();
    v.Coerce(c.tag);
    EXPECT_EQ(Status::IsOK(), c.ok) << before;
    if (!c.ok) {
      EXPECT_EQ(Describe(v), kInitial[c.tag]) << before;
    }
  }
  Status::ClearError();
}

TEST(ValuesCoerce, DateTexts) {
  // The text forms of dates (docs/values.md); anything else is a conversion error.
  struct Case {
    const char16_t* text;
    // Numeric dates put the month before the day, so 13/7/2004 is refused. Two-digit years fall in
    // either century: 04 is 2004 and 95 is 1995. A time by itself is accepted and shown without a
    // date. Unlike numbers, a date may not be followed by other text.
    const char* expect;  // the locale form, or null for the error
  } cases[] = {
      {u"2004-03-07 14:05:09", "3/7/2004 2:05:09 PM"},
      {u"3/7/2004 2:05:09 PM", "3/7/2004 2:05:09 PM"},
      {u"3/7/04", "3/7/2004"},
      {u"3/7/95", "3/7/1995"},
      {u"3-7-2004", "3/7/2004"},
      {u"2004/03/07", "3/7/2004"},
      {u"March 7, 2004", "3/7/2004"},
      {u"mar 7 2004 14:05", "3/7/2004 2:05:00 PM"},
      {u"7-Mar-2004", "3/7/2004"},
      {u"7 March 2004", "3/7/2004"},
      {u"14:05", "2:05:00 PM"},
      {u"not a date", nullptr},
      {u"13/7/2004", nullptr},
      {u"7-Smarch-2004", nullptr},
      {u"March 7, 2004 x", nullptr},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(values_test::Utf8(String(c.text)));
    Status::ClearError();
    Var v = Var::VarFromWChars(c.text);
    v.Coerce(VarTypeDateTime);
    if (c.expect) {
      EXPECT_TRUE(Status::IsOK());
      // Reading the DateTime back as text tests the parsed date and time together, and shows that
      // a time of midnight is left out.
      EXPECT_EQ(values_test::Utf8(v.GetStringW()), c.expect);
    } else {
      EXPECT_EQ(values_test::Utf8(Status::GetErrorId()), "DT_ERR_DATE_TEXT");
    }
  }
  Status::ClearError();
  Var v = Var::VarFromWChars(u"2004-03-07 14:05:09");
  v.Coerce(VarTypeDateTime);
  // The second value is parsed from the locale form the first one produces, not from the original
  // text, so equality shows that this form keeps the date and the time to the second.
  Var back = Var::VarFromWChars(v.GetStringW().GetWChars());
  back.Coerce(VarTypeDateTime);
  EXPECT_EQ(back.GetDateTime(), v.GetDateTime());
}

// The two directions are not inverses: 2 is taken as days and becomes 172800 seconds, and the way
// back returns those seconds, not 2.
TEST(ValuesCoerce, IntegerAndDateTimeDays) {
  Var v = Var::VarFromInt32(2);
  v.Coerce(VarTypeDateTime);
  EXPECT_EQ(v.GetDateTime(), 172800u);
  v.Coerce(VarTypeInt32);
  EXPECT_EQ(v.GetInt32(), 172800);
}

TEST(ValuesCoerce, ReleasingAReferenceDropsTheRegistryCount) {
  Var holder;
  holder.ElementAt(0).SetInt32(1);
  // A reference of the test's own, so the array can still be looked up in the registry after the
  // reference value is gone.
  Ref<VarArray> arr = holder.AsArray();
  Var ref;
  // Setting the reference enters the array in the registry. While it is there, the holder's text
  // starts with "#" and not with the opening brace.
  ref.SetJSObjRef(arr.Get());
  EXPECT_TRUE(VarRegistryContains(arr.Get()));
  std::string text = values_test::Utf8(holder.GetStringW());
  EXPECT_EQ(text[0], '#');
  // Converting to Uninit must give up the reference as well as change the tag. This was the last
  // one, so the array leaves the registry and the holder's text is plain again.
  ref.Coerce(VarTypeUninit);
  EXPECT_FALSE(VarRegistryContains(arr.Get()));
  EXPECT_EQ(values_test::Utf8(holder.GetStringW()), "{\"\":\"1\"}");
}

}  // namespace
