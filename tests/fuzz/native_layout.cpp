// libFuzzer target: the native type layout calculator over random
// declaration trees. Type definitions and structures name each other by
// number; whatever resolves must respect the layout invariants, and
// whatever does not must say why in the status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_NativeType.h"

namespace {

// Turns each input into small tables of declarations, held by a FuzzSource, and resolves every
// type definition in them by name. Each resolve gets a fresh NativeTypeSet, which calls back into
// the source for the definitions and structures it needs. A returned type is held to the size
// limit and its structure to the placement rules, while a null one must leave an error in the
// status. A broken rule ends in abort.
const char16_t* const kSimple[] = {u"Char",  u"UChar", u"Boolean", u"Int16",   u"UInt16",  u"Int32", u"UInt32",
                                   u"Float", u"Int64", u"UInt64",  u"Double",  u"StringA", u"StringW", u"Other"};
const char16_t* const kLengths[] = {u"", u"0", u"1", u"3", u"65", u"1000", u"70000", u"1073741824",
                                    u"99999999999999999999", u"12x", u" 7 ", u"-1"};

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  // Past the end every draw gives 0, so a short input still builds a complete tree; an empty one
  // has no types and checks nothing.
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

String Name(char kind, unsigned n) { return String::FromUtf8((std::string(1, kind) + std::to_string(n)).c_str()); }

// Declarations drawn from the input: up to 16 type definitions "t<n>" and
// 16 structures "s<n>".
class FuzzSource : public NativeDeclSource {
public:
  explicit FuzzSource(Bytes& in) {
    unsigned types = in.Next() % 17, structs = in.Next() % 17;
    for (unsigned i = 0; i < types; i++) {
      NativeTypeDecl d;
      uint8_t flags = in.Next();
      // The divisors 14 here and 12 below equal the lengths of kSimple and kLengths, so change
      // them together.
      d.simpleType = kSimple[in.Next() % 14];
      if (flags & 1)
        d.objectType = Name('s', in.Next() % 18);  // may name a structure that does not exist
      d.isRef = (flags & 2) ? u"1" : u"0";
      d.isArray = (flags & 4) ? u"1" : u"";
      d.arrayLength = kLengths[in.Next() % 12];
      m_types.push_back(d);
    }
    for (unsigned i = 0; i < structs; i++) {
      NativeStructDecl s;
      unsigned members = in.Next() % 6;
      // Numbers run from 0 to 17 but at most t0 to t15 exist, so some members name nothing. Others
      // may lead back to the structure they stand in.
      for (unsigned m = 0; m < members; m++)
        s.members.emplace_back(Name('m', m), Name('t', in.Next() % 18));
      m_structs.push_back(s);
    }
  }
  size_t TypeCount() const { return m_types.size(); }
  bool FindTypeDef(const String& name, NativeTypeDecl* out) override {
    unsigned n = Index(name, u't');
    if (n >= m_types.size())
      return false;
    *out = m_types[n];
    return true;
  }
  bool FindStructure(const String& name, NativeStructDecl* out) override {
    unsigned n = Index(name, u's');
    if (n >= m_structs.size())
      return false;
    *out = m_structs[n];
    return true;
  }

private:
  // Turns "t12" into 12. A name of the wrong kind gives the largest unsigned value, which is
  // beyond either table, so both lookups report it as not found.
  static unsigned Index(const String& name, char16_t kind) {
    if (name.Length() < 2 || name.GetAt(0) != kind)
      return ~0u;
    return unsigned(atoi(name.Mid(1).ToUtf8().GetChars()));
  }
  std::vector<NativeTypeDecl> m_types;
  std::vector<NativeStructDecl> m_structs;
};

void Check(bool condition) {
  if (!condition)
    abort();
}

void CheckStruct(const NativeStruct& s) {
  uint64_t end = 0;
  for (const NativeField& f : s.members) {
    uint64_t align = f.type->Align();
    // Gaps are allowed, overlaps are not: after a 1-byte field, a 4-byte field aligned to 4 may
    // start at 4, which moves end to 8.
    Check(f.offset >= end);
    Check(align == 0 || f.offset % align == 0);
    Check(align <= s.align);
    end = f.offset + f.type->Size();
  }
  Check(end <= s.size);
  Check(s.size <= kNativeSizeLimit);
  // Zero alignment is let through first, as the remainder would divide by zero.
  Check(s.align == 0 || s.size % s.align == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  FuzzSource source(in);
  for (unsigned i = 0; i < source.TypeCount(); i++) {
    NativeTypeSet types(&source);
    // Both outcomes below are judged by the status, so an error left by the previous type has to
    // go first.
    Status::ClearError(true);
    const NativeType* type = types.Resolve(Name('t', i));
    if (!type) {
      Check(!Status::IsOK());
      continue;
    }
    Check(Status::IsOK());
    Check(type->Size() <= kNativeSizeLimit);
    Check(type->ValueSize() <= kNativeSizeLimit);
    if (type->structure && !type->structure->resolving)
      CheckStruct(*type->structure);
  }
  Status::ClearError(true);
  return 0;
}
