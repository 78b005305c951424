// The layout of declared structures against the C compiler's: the test
// library answers sizeof and offsetof of its own structures.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_NativeType.h"
#include "NativeTestSupport.h"

namespace {

// Declarations held in tables, as a document would hold them.
class TableSource : public NativeDeclSource {
public:
  // Declaring a name again replaces its earlier entry. Types and structures have separate tables,
  // so one name may stand in both.
  void Type(const char* name, NativeTypeDecl decl) { types[name] = decl; }
  void Struct(const char* name, std::vector<std::pair<String, String>> members) { structs[name] = {members}; }
  // The tables are keyed by UTF-8 text, so the name is converted before the lookup. An unknown
  // name returns false and leaves *out as it was; the missing-type cases below rely on that
  // answer.
  bool FindTypeDef(const String& name, NativeTypeDecl* out) override {
    auto it = types.find(name.ToUtf8().GetChars());
    if (it == types.end())
      return false;
    *out = it->second;
    return true;
  }
  bool FindStructure(const String& name, NativeStructDecl* out) override {
    auto it = structs.find(name.ToUtf8().GetChars());
    if (it == structs.end())
      return false;
    *out = it->second;
    return true;
  }
  std::map<std::string, NativeTypeDecl> types;
  std::map<std::string, NativeStructDecl> structs;
};

// The fields by position: simple type, structure name, reference flag, array flag, array length,
// and a last one that stays empty throughout these tests.
NativeTypeDecl Simple(const char* simple) { return {String(simple), u"", u"", u"", u"", u""}; }
NativeTypeDecl Object(const char* structure) { return {u"", String(structure), u"", u"", u"", u""}; }
NativeTypeDecl ArrayOf(const char* simple, const char* structure, const char* length) {
  return {String(simple), String(structure), u"", u"1", String(length), u""};
}

// The declarations of the test library's layout structures.
void DeclareLayouts(TableSource& s) {
  s.Type("char", Simple("Char"));
  s.Type("short", Simple("Int16"));
  s.Type("int", Simple("Int32"));
  s.Type("double", Simple("Double"));
  // Each structure also gets a type of the same name, because members name types and not
  // structures: "deep" in LMixed reaches LNested through this entry.
  for (const char* name : {"LCharInt", "LShortChar", "LDoubleChar", "LNested", "LArrayOfStructs", "LCharArray", "LMixed"})
    s.Type(name, Object(name));
  s.Type("charInt3", ArrayOf("", "LCharInt", "3"));
  s.Type("shortChar2", ArrayOf("", "LShortChar", "2"));
  s.Type("char5", ArrayOf("Char", "", "5"));
  s.Struct("LCharInt", {{u"c", u"char"}, {u"i", u"int"}});
  s.Struct("LShortChar", {{u"s", u"short"}, {u"c", u"char"}});
  // The char ends at byte 9, and the double's alignment of 8 rounds the size up to 16.
  s.Struct("LDoubleChar", {{u"d", u"double"}, {u"c", u"char"}});
  // Padding on both sides of a nested structure: c at 0, inner at 8 for its double, s at 24 after
  // inner's 16 bytes; the end at 26 rounds up to 32.
  s.Struct("LNested", {{u"c", u"char"}, {u"inner", u"LDoubleChar"}, {u"s", u"short"}});
  // The array takes its element's alignment of 4: items at 4, 3 * 8 = 24 bytes long, tail at 28,
  // and 29 rounds up to 32.
  s.Struct("LArrayOfStructs", {{u"c", u"char"}, {u"items", u"charInt3"}, {u"tail", u"char"}});
  // Five chars leave id at 8 and d at 16, 24 bytes in all.
  s.Struct("LCharArray", {{u"name", u"char5"}, {u"id", u"int"}, {u"d", u"double"}});
  // The pair fills 2 * 4 = 8 bytes, deep follows at 8 with 32 bytes, last stands at 40, and 41
  // rounds up to 48.
  s.Struct("LMixed", {{u"pair", u"shortChar2"}, {u"deep", u"LNested"}, {u"last", u"char"}});
}

TEST(NativeLayout, DeclaredStructuresMatchTheCompiler) {
  void* lib = dlopen(NATIVE_TEST_LIB, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // Both functions live in the loaded library, so they may be called only until dlclose at the end
  // of the test.
  auto sizeOf = reinterpret_cast<size_t (*)(const char*)>(dlsym(lib, "nc_sizeof"));
  auto offsetOf = reinterpret_cast<size_t (*)(const char*)>(dlsym(lib, "nc_offsetof"));
  ASSERT_TRUE(sizeOf && offsetOf);

  TableSource source;
  DeclareLayouts(source);
  NativeTypeSet types(&source);
  for (const char* name : {"LCharInt", "LShortChar", "LDoubleChar", "LNested", "LArrayOfStructs", "LCharArray", "LMixed"}) {
    const NativeType* type = types.Resolve(String(name));
    ASSERT_NE(type, nullptr) << name << ": " << Status::GetErrorText().ToUtf8().GetChars();
    ASSERT_NE(type->structure, nullptr);
    EXPECT_EQ(type->Size(), sizeOf(name)) << name;
    for (const NativeField& field : type->structure->members) {
      // The library is asked for an offset by structure and member together, such as
      // "LNested.inner", so the declared member names must match the ones it knows.
      std::string member = std::string(name) + "." + field.name.ToUtf8().GetChars();
      EXPECT_EQ(field.offset, offsetOf(member.c_str())) << member;
    }
  }
  dlclose(lib);
}

TEST(NativeLayout, SizesByTheRules) {
  TableSource source;
  DeclareLayouts(source);
  source.Type("intRef", {u"Int32", u"", u"1", u"", u"", u""});
  // Ten doubles would take 80 bytes, but the reference flag decides: the expected size is one
  // pointer's 8. The flags are also spelled "true" and "yes" here, where other declarations use
  // "1".
  source.Type("doubleArrayRef", {u"Double", u"", u"true", u"yes", u"10", u""});
  source.Type("text", Simple("StringA"));
  source.Type("wide", Simple("StringW"));
  // With neither a simple type nor a structure named, the type still resolves, with size and
  // alignment 0.
  source.Type("nothing", Simple(""));
  source.Type("empty", Object("Empty"));
  // A structure without members is expected to take 0 bytes, unlike an empty C++ class, whose size
  // is at least 1.
  source.Struct("Empty", {});
  // An array flag with an empty length counts as one element: 2 bytes for an Int16.
  source.Type("emptyLength", ArrayOf("Int16", "", ""));
  NativeTypeSet types(&source);
  struct Case {
    const char* name;
    uint64_t size, align;
  } cases[] = {
      {"LCharInt", 8, 4},     {"LShortChar", 4, 2}, {"LDoubleChar", 16, 8},
      // An array of three {Char, Int32} aligns as the structure does (4).
      {"charInt3", 24, 4},    {"intRef", 8, 8},     {"doubleArrayRef", 8, 8},
      {"text", 8, 8},         {"wide", 8, 8},       {"nothing", 0, 0},
      {"empty", 0, 0},        {"emptyLength", 2, 2},
  };
  for (const Case& c : cases) {
    const NativeType* type = types.Resolve(String(c.name));
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->Size(), c.size) << c.name;
    EXPECT_EQ(type->Align(), c.align) << c.name;
  }
}

TEST(NativeLayout, RefusedDeclarationsSayWhy) {
  TableSource source;
  source.Type("int", Simple("Int32"));
  source.Type("signed", ArrayOf("Char", "", "-3"));
  source.Type("hex", ArrayOf("Char", "", "0x10"));
  // 200000000 * 8 bytes = 1.6 billion bytes for a single type.
  source.Type("huge", ArrayOf("Double", "", "200000000"));
  source.Type("wideStruct", Object("Wide"));
  source.Type("bigBlock", ArrayOf("Char", "", "600000000"));
  // One block of 600000000 bytes is accepted by itself; the two together make 1.2 billion, so the
  // error names the structure and not the member's type.
  source.Struct("Wide", {{u"a", u"bigBlock"}, {u"b", u"bigBlock"}});
  source.Type("self", Object("Self"));
  source.Struct("Self", {{u"again", u"self"}});
  source.Type("a", Object("A"));
  source.Type("b", Object("B"));
  source.Type("c", Object("C"));
  // A cycle by value over three structures, A to B to C and back to A; the error is expected to
  // name type a, where it started.
  source.Struct("A", {{u"x", u"int"}, {u"next", u"b"}});
  source.Struct("B", {{u"next", u"c"}});
  source.Struct("C", {{u"back", u"a"}});
  source.Type("refLoop", {u"", u"Node", u"1", u"", u"", u""});
  source.Type("hugeRefArray", {u"", u"Node", u"1", u"1", u"300000000", u""});
  // The references keep Node itself small: value at 0, next at 8, many at 16, 24 bytes in all. The
  // array behind many would need 300000000 * 24 = 7.2 billion bytes, so resolving refLoop fails
  // with an error that names hugeRefArray.
  source.Struct("Node", {{u"value", u"int"}, {u"next", u"refLoop"}, {u"many", u"hugeRefArray"}});
  source.Type("missingMember", Object("Holes"));
  source.Struct("Holes", {{u"x", u"int"}, {u"y", u"undeclared"}});
  // The type is declared but its structure is not, so the error names the structure, with a
  // capital U. The lower-case "undeclared" case below asks for a type that is in neither table.
  source.Type("missingStruct", Object("Undeclared"));

  struct Case {
    const char* name;
    const char16_t* id;
    const char* text;
  } cases[] = {
      {"signed", u"DT_ERR_TYPE_LAYOUT", "The type 'signed' cannot be laid out: the array length is not a decimal number"},
      {"hex", u"DT_ERR_TYPE_LAYOUT", "The type 'hex' cannot be laid out: the array length is not a decimal number"},
      {"huge", u"DT_ERR_TYPE_LAYOUT", "The type 'huge' cannot be laid out: the type is too large"},
      {"wideStruct", u"DT_ERR_TYPE_LAYOUT", "The type 'Wide' cannot be laid out: the structure is too large"},
      {"self", u"DT_ERR_TYPE_LAYOUT", "The type 'self' cannot be laid out: the structure contains itself"},
      {"a", u"DT_ERR_TYPE_LAYOUT", "The type 'a' cannot be laid out: the structure contains itself"},
      // Through a reference a structure may hold its own kind, but what the
      // reference points to must still fit.
      {"refLoop", u"DT_ERR_TYPE_LAYOUT", "The type 'hugeRefArray' cannot be laid out: the type is too large"},
      {"missingMember", u"DT_ERR_MISSING_TYPE", "Unknown type 'undeclared'"},
      {"missingStruct", u"DT_ERR_MISSING_TYPE", "Unknown type 'Undeclared'"},
      {"undeclared", u"DT_ERR_MISSING_TYPE", "Unknown type 'undeclared'"},
  };
  for (const Case& c : cases) {
    NativeTypeSet types(&source);  // a failed set is not used again
    // The error is kept outside the set, so it is cleared here to make sure the id and text read
    // below come from this case.
    Status::ClearError(true);
    EXPECT_EQ(types.Resolve(String(c.name)), nullptr) << c.name;
    EXPECT_EQ(Status::GetErrorId(), String(c.id)) << c.name;
    EXPECT_EQ(std::string(Status::GetErrorText().ToUtf8().GetChars()), c.text) << c.name;
  }
  // Leaves no error behind for the tests that run after this one.
  Status::ClearError(true);
}

TEST(NativeLayout, ScriptsReadTheSizeOfTypeDefinitions) {
  AppRun run = RunDocument(std::string(MORVANE_TEST_DATA) + "/native/layout.xml");
  EXPECT_EQ(run.code, 0) << run.output;
  // The whole output is compared, and it includes standard error, so an extra message from the
  // program fails the test too.
  EXPECT_EQ(run.output, "sizes 8 16 24 32 8 8 0 4\n");
}

}  // namespace
