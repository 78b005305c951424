// The binary form of Var graphs: the exact bytes of the documented examples,
// round trips of graphs with references, and a reader fed truncated, oversized
// and mutated input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "values_test_support.h"

using values_test::Describe;

namespace {

// Turns Var values into bytes and back through a Buffer and compares the results in three ways:
// against fixed byte tables, against the text that Describe gives, and against a second encoding.
// Encode and Decode carry nearly all the traffic, each with a fresh Buffer, so no stream position
// or mode leaks from one case into the next. The failure tests also read the shared Status error
// and the heap counter, and clear the error before they end. RichValue supplies one large graph
// for both the round trip and the mutation test.
std::vector<uint8_t> Encode(const Var& v) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  EXPECT_TRUE(v.Serialize(*b));
  return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetUsedSize());
}

bool Decode(const std::vector<uint8_t>& bytes, Var& out) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  // An empty vector may hand out a null data pointer, so nothing is written and the reader meets
  // an empty buffer.
  if (!bytes.empty())
    b->Write(0, bytes.data(), int32_t(bytes.size()));
  return out.Deserialize(*b);
}

struct WireCase {
  const char* name;
  Var (*make)();
  std::vector<uint8_t> bytes;
  // Differs from the value that was written where the format carries only the tag.
  const char* readBack;  // description after decoding
};

// A value is a four-byte tag, high byte first, followed by its content. Integers and lengths are
// also high byte first: 258 is 0, 0, 1, 2. UTF-16 units go low byte first, and their length counts
// bytes, so "AB" has length 4.
const WireCase kWireCases[] = {
  {"Int32 258", [] { return Var::VarFromInt32(258); }, {0, 0, 0, 8, 0, 0, 1, 2}, "Int32:258"},
  {"StringW AB", [] { return Var::VarFromWChars(u"AB"); }, {0, 0, 0, 3, 0, 0, 0, 4, 0x41, 0, 0x42, 0},
   "StringW:AB"},
  {"Array x=true",
   [] {
     // After tag 0x12 come the element count 1, the name length 1, the name byte 0x78, and then
     // the element as a complete value: tag 0x10 and one byte for true.
     Var v;
     v.ElementByName(u"x").SetBool(true);
     return v;
   },
   {0, 0, 0, 0x12, 0, 0, 0, 1, 0, 0, 0, 1, 0x78, 0, 0, 0, 0x10, 1}, "Array[x=Bool:1]"},
  {"Double 1.0",
   [] {
     // 1.0 is 0x3FF0000000000000 and is written low byte first, unlike the integers.
     Var v;
     v.SetDouble(1.0);
     return v;
   },
   {0, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "Double:1"},
  {"Int64 travels as its tag",
   [] {
     // Nothing follows the tag, so 77 is lost and the reader yields 0.
     Var v;
     v.SetInt64(77);
     return v;
   },
   {0, 0, 0, 0x0A}, "Int64:0"},
  {"Object arrives null",
   [] {
     Var v;
     Ref<Buffer> b = DT_NEW Buffer(0);
     v.SetObject(b.Get());
     return v;
   },
   {0, 0, 0, 0x13}, "Object:null"},
  {"StringA hi", [] { return Var::VarFromChars("hi"); }, {0, 0, 0, 2, 0, 0, 0, 2, 'h', 'i'}, "StringA:hi"},
  {"Int16 -2",
   [] {
     Var v;
     v.SetInt16(-2);
     return v;
   },
   {0, 0, 0, 6, 0xFF, 0xFE}, "Int16:-2"},
  {"Blob 3 bytes",
   [] {
     Var v;
     Ref<Buffer> b = DT_NEW Buffer(0);
     b->Write(0, "abc", 3);
     v.SetBlob(b.Get());
     return v;
   },
   {0, 0, 0, 0x11, 0, 0, 0, 3, 'a', 'b', 'c'}, "Blob(3)"},
  {"Null", [] { Var v; v.SetNull(); return v; }, {0, 0, 0, 1}, "Null"},
};

TEST(ValuesSerial, WireExamplesBothWays) {
  for (const WireCase& c : kWireCases) {
    EXPECT_EQ(Encode(c.make()), c.bytes) << c.name;
    // Decodes the table's bytes rather than Encode's output, so a mistake shared by writer and
    // reader cannot cancel out.
    Var back;
    EXPECT_TRUE(Decode(c.bytes, back)) << c.name;
    EXPECT_EQ(Describe(back), c.readBack) << c.name;
  }
}

TEST(ValuesSerial, NativeOrderStream) {
  Ref<Buffer> b = DT_NEW Buffer(0);
  b->SetOutputMode(StreamNativeOrder | StreamTextUtf16);
  Var::VarFromInt32(258).Serialize(*b);
  // This is the order of a little-endian host: tag 8 and then 258 as 2, 1, 0, 0, both reversed
  // against the default form.
  const uint8_t expected[] = {8, 0, 0, 0, 2, 1, 0, 0};
  ASSERT_EQ(b->GetUsedSize(), 8);
  EXPECT_EQ(memcmp(b->GetData(), expected, 8), 0);
  b->SetInputMode(StreamNativeOrder | StreamTextUtf16);
  b->Seek(0, SeekFromStart);
  Var back;
  ASSERT_TRUE(back.Deserialize(*b));
  EXPECT_EQ(back.GetInt32(), 258);
}

TEST(ValuesSerial, CycleAndForwardReferences) {
  // A root JSObj whose element refers back to the root.
  Var root;
  // The type is fixed first because naming an element on an empty Var makes it a plain Array.
  root.Coerce(VarTypeJSObj);
  root.ElementByName(u"me").SetJSObjRef(root.AsArray().Get());
  std::vector<uint8_t> bytes = Encode(root);
  // A reference is written as the sequence number of its target, counted from 0 at the root in
  // stream order. The last four zero bytes therefore mean the root itself.
  const std::vector<uint8_t> expected = {0, 0, 0, 23, 0, 0, 0, 1, 0, 0, 0, 2, 'm', 'e', 0, 0, 0, 21, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  Var back;
  ASSERT_TRUE(Decode(bytes, back));
  EXPECT_EQ(back.GetType(), VarTypeJSObj);
  EXPECT_EQ(back.ElementByName(u"me").GetJSObjRef(), back.AsArray().Get());

  // A reference to an array that comes later in the stream.
  Var fwd;
  fwd.ElementAt(0);                            // seq 1: the reference, set below
  fwd.ElementAt(1).ElementAt(0).SetInt32(5);   // seq 2: array, seq 3: Int32
  // The target has to exist before it can be referred to, so the reference is set last although it
  // is element 0. It is written as 2, and the reader meets that number before it has built array
  // 2.
  fwd.ElementAt(0).SetJSObjRef(fwd.ElementAt(1).AsArray().Get());
  Var fwdBack;
  ASSERT_TRUE(Decode(Encode(fwd), fwdBack));
  EXPECT_EQ(fwdBack.ElementAt(0).GetJSObjRef(), fwdBack.ElementAt(1).AsArray().Get());
  EXPECT_EQ(Describe(fwdBack), Describe(fwd));

  // A reference outside the written value is written as -1 and reads back Uninit.
  Var outside;
  outside.ElementAt(0).SetInt32(1);
  Var holder;
  holder.ElementAt(0).SetJSObjRef(outside.AsArray().Get());
  std::vector<uint8_t> ob = Encode(holder);
  const std::vector<uint8_t> tail = {0, 0, 0, 21, 0xFF, 0xFF, 0xFF, 0xFF};
  // Keeps end() - 8 below from pointing before the first byte.
  ASSERT_GE(ob.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ob.end() - 8));
  Var holderBack;
  ASSERT_TRUE(Decode(ob, holderBack));
  EXPECT_EQ(Describe(holderBack), "Array[=Uninit]");
}

// Leaves out Int64 and Object values, which lose their content on the way and would make the two
// descriptions differ.
Var RichValue() {
  Var v;
  v.Coerce(VarTypeJSObj);
  v.ElementByName(u"name").SetStringW(u"caf\u00E9 \u0416");
  v.ElementByName(u"a8").SetStringA("bytes");
  v.ElementByName(u"c").SetChar(-3);
  v.ElementByName(u"uc").SetUChar(250);
  v.ElementByName(u"u16").SetUInt16(65000);
  v.ElementByName(u"u32").SetUInt32(4000000000u);
  v.ElementByName(u"f").SetFloat(0.25f);
  v.ElementByName(u"d").SetDouble(-1e100);
  const uint8_t n[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  v.ElementByName(u"num").SetNumeric(n);
  v.ElementByName(u"dt").SetDateTime(123456789);
  v.ElementByName(u"fn").SetJSFunction("function f() { return 1; }");
  Var& list = v.ElementByName(u"list");
  for (int i = 0; i < 5; ++i)
    list.ElementAt(i).SetInt32(i * i);
  // Element 5 points back at the root from one level down, so the graph has a cycle through a
  // nested array.
  list.ElementAt(5).SetJSObjRef(v.AsArray().Get());
  v.ElementByName(u"empty").Coerce(VarTypeArray);
  v.ElementByName(u"nul").SetNull();
  return v;
}

TEST(ValuesSerial, RoundTripOfARichGraph) {
  Var v = RichValue();
  Var back;
  ASSERT_TRUE(Decode(Encode(v), back));
  // References compare by identity, so the graphs are compared by content.
  EXPECT_EQ(Describe(back), Describe(v));
  EXPECT_EQ(Encode(back), Encode(v));
  // Describe shows a reference only as set or null, so the target is checked here: it must be the
  // new root, not the old one.
  EXPECT_EQ(back.ElementByName(u"list").ElementAt(5).GetJSObjRef(), back.AsArray().Get());
}

TEST(ValuesSerial, RejectsMalformedInput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Lengths and counts are checked against the data that is left: "huge blob" announces 0x40000000
  // bytes and brings three. A reference has to name an existing array. Number 7 is dangling when
  // only values 0 and 1 exist, and number 1 in the scalar case is the reference itself.
  const Case cases[] = {
    {"empty", {}},
    {"short tag", {0, 0}},
    {"tag 24", {0, 0, 0, 24}},
    {"negative tag", {0xFF, 0xFF, 0xFF, 0xFF}},
    {"Int32 cut", {0, 0, 0, 8, 0, 1}},
    {"string longer than data", {0, 0, 0, 2, 0, 0, 0, 9, 'a'}},
    {"huge string", {0, 0, 0, 2, 0x7F, 0xFF, 0xFF, 0xFF, 'a'}},
    {"negative string length", {0, 0, 0, 3, 0x80, 0, 0, 0}},
    {"odd UTF-16 length", {0, 0, 0, 3, 0, 0, 0, 3, 'a', 0, 'b'}},
    {"huge element count", {0, 0, 0, 18, 0x7F, 0xFF, 0xFF, 0xFF}},
    {"negative element count", {0, 0, 0, 18, 0xFF, 0xFF, 0xFF, 0xFE}},
    {"huge blob", {0, 0, 0, 17, 0x40, 0, 0, 0, 1, 2, 3}},
    {"element name cut", {0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0, 5, 'a'}},
    {"dangling reference", {0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 7}},
    {"reference to a scalar", {0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 1}},
    {"root reference", {0, 0, 0, 21, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starts with a real value, so Uninit afterwards shows that a failed read clears its target.
    Var v = Var::VarFromInt32(1);
    size_t heapBefore = MemGetUsedBytes();
    EXPECT_FALSE(Decode(c.bytes, v)) << c.name;
    EXPECT_EQ(v.GetType(), VarTypeUninit) << c.name;
    EXPECT_EQ(values_test::Utf8(Status::GetErrorId()), "DT_ERR_SOCK_BAD_HEADER") << c.name;
    // Nothing close to the announced sizes was reserved.
    EXPECT_LT(MemGetUsedBytes(), heapBefore + (1u << 20)) << c.name;
  }
  Status::ClearError();
}

TEST(ValuesSerial, NestingDepthIsBounded) {
  // 100000 nested one-element arrays: far beyond any real value.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100000; ++i) {
    // Twelve bytes open an array with one unnamed element, and the next level is that element. The
    // whole input is 1,200,000 bytes.
    const uint8_t level[] = {0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0, 0};
    bytes.insert(bytes.end(), level, level + sizeof level);
  }
  Var v;
  EXPECT_FALSE(Decode(bytes, v));
  // A moderately deep value still round-trips.
  Var deep;
  Var* at = &deep;
  for (int i = 0; i < 100; ++i)
    at = &at->ElementAt(0);
  at->SetInt32(1);
  Var back;
  ASSERT_TRUE(Decode(Encode(deep), back));
  EXPECT_TRUE(back.Equals(deep));
  Status::ClearError();
}

// Truncations at every length and seeded random mutations of valid encodings
// must decode or fail cleanly; a run under the sanitizers shows that no read
// or allocation goes astray.
TEST(ValuesSerial, MutatedEncodingsNeverCrash) {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Encode(RichValue()));
  for (const WireCase& c : kWireCases)
    seeds.push_back(c.bytes);
  // The fixed seed gives the same mutations on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  int decoded = 0, rejected = 0;
  for (const auto& seed : seeds) {
    for (size_t cut = 0; cut < seed.size(); ++cut) {
      Var v;
      std::vector<uint8_t> part(seed.begin(), seed.begin() + long(cut));
      (Decode(part, v) ? decoded : rejected)++;
    }
  }
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
    int edits = 1 + int(rng() % 4);
    // An erase can empty the vector, and the modulo by its size would then divide by zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = uint8_t(rng()); break;
        case 1: bytes[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 2: bytes.erase(bytes.begin() + long(at)); break;
        default: bytes.insert(bytes.begin() + long(at), uint8_t(rng())); break;
      }
    }
    Var v;
    bool ok = Decode(bytes, v);
    (ok ? decoded : rejected)++;
    if (ok) {
      // Whatever was accepted is written again in a form that reads back
      // to the same bytes.
      std::vector<uint8_t> once = Encode(v);
      Var again;
      ASSERT_TRUE(Decode(once, again));
      // The comparison is with the first re-encoding and not with the mutated input, because
      // accepted input need not be in the form the writer produces: a reference of -1 reads back
      // as Uninit and is then written as such.
      EXPECT_EQ(Encode(again), once);
    }
  }
  // Both counters must move, or the mutations would have exercised only one outcome.
  EXPECT_GT(rejected, 0);
  EXPECT_GT(decoded, 0);
  Status::ClearError();
}

}  // namespace
