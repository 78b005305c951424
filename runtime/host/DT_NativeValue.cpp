// Script values to native memory and back.
#include "host/DT_NativeValue.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/DT_Fatal.h"
#include "values/DT_Var.h"

namespace {

// 8-bit text handed to a library is UTF-8.
StringA Utf8Text(const Var& v) {
  if (const StringA* bytes = v.PeekStringA()) return *bytes;
  return v.GetStringW().ToUtf8();
}

// Pointers followed while reading (references inside referenced structures)
// before the reader stops with Null: a callee's list may be circular.
constexpr int kReadDepthLimit = 64;

void StorePointer(uint8_t* dest, const void* p) { memcpy(dest, &p, sizeof p); }
const uint8_t* LoadPointer(const uint8_t* src) {
  const uint8_t* p;
  memcpy(&p, src, sizeof p);
  return p;
}

template <class T>
void Store(uint8_t* dest, T value) {
  memcpy(dest, &value, sizeof value);
}
template <class T>
T Load(const uint8_t* src) {
  T value;
  memcpy(&value, src, sizeof value);
  return value;
}

// Picks the way a value is converted: the types listed go through WholeNumber or RealNumber, while
// texts, dates and empty values are left to the Var getters.
bool IsNumber(const Var& v) {
  switch (v.GetType()) {
    case VarTypeChar:
    case VarTypeUChar:
    case VarTypeInt16:
    case VarTypeUInt16:
    case VarTypeInt32:
    case VarTypeUInt32:
    case VarTypeInt64:
    case VarTypeUInt64:
    case VarTypeFloat:
    case VarTypeDouble:
    case VarTypeBool:
      return true;
    default:
      return false;
  }
}

// Scripts hand every number over as Int32 or Double, whatever the declared
// type; numbers are therefore converted arithmetically (a real truncated
// toward zero, then cut to the width), other values by the getters.
uint64_t WholeNumber(const Var& v) {
  // The result is a 64-bit pattern that the caller cuts to its width: Int32 -1 stored as UInt16
  // gives 65535, and 300 stored as UChar gives 300 - 256 = 44.
  switch (v.GetType()) {
    case VarTypeInt32:
      return uint64_t(int64_t(v.GetInt32()));
    case VarTypeUInt64:
      return v.GetUInt64();
    case VarTypeFloat:
    case VarTypeDouble: {
      double d = v.GetDouble();
      if (std::isnan(d))
        return 0;
      // The upper constant is 2^64 once it is a double, so a smaller d fits the cast. Converting
      // an out-of-range real to an integer is undefined in C++, hence the clamp.
      if (d >= 0)
        return d >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(d);
      // Negative reals go through int64_t because a direct cast to unsigned is undefined: -3.9
      // becomes -3 and then the same bits as unsigned.
      return d <= -9223372036854775808.0 ? uint64_t(INT64_MIN) : uint64_t(int64_t(d));
    }
    case VarTypeBool:
      return v.GetBool() ? 1 : 0;
    default:
      return uint64_t(v.GetInt64());
  }
}

double RealNumber(const Var& v) {
  switch (v.GetType()) {
    case VarTypeFloat:
    case VarTypeDouble:
      return v.GetDouble();
    case VarTypeUInt64:
      return double(v.GetUInt64());
    case VarTypeBool:
      return v.GetBool() ? 1.0 : 0.0;
    default:
      return double(v.GetInt64());
  }
}

// The blocks of the call, and the structures being written through
// references on the way to the current value.
struct Writer {
  NativeBlocks& blocks;
  // Used as a stack: WriteValue pushes a structure before writing its members and pops it
  // afterwards.
  std::vector<const NativeStruct*> referenced;
};

void WriteValue(const NativeType& t, const Var& v, uint8_t* dest, bool inPlace, Writer& w);

void WriteSimple(NativeKind kind, const Var& v, uint8_t* dest, NativeBlocks& blocks) {
  bool number = IsNumber(v);
  switch (kind) {
    case NativeKind::None:
      return;
    case NativeKind::Char:
      return Store<int8_t>(dest, number ? int8_t(WholeNumber(v)) : v.GetChar());
    case NativeKind::UChar:
      return Store<uint8_t>(dest, number ? uint8_t(WholeNumber(v)) : v.GetUChar());
    case NativeKind::Boolean:
      // Both tests are needed: 0.5 truncates to 0 as a whole number but still counts as true
      // through RealNumber.
      return Store<uint8_t>(dest, (number ? WholeNumber(v) != 0 || RealNumber(v) != 0 : v.GetBool()) ? 1 : 0);
    case NativeKind::Int16:
      return Store<int16_t>(dest, number ? int16_t(WholeNumber(v)) : v.GetInt16());
    case NativeKind::UInt16:
      return Store<uint16_t>(dest, number ? uint16_t(WholeNumber(v)) : v.GetUInt16());
    case NativeKind::Int32:
      return Store<int32_t>(dest, number ? int32_t(WholeNumber(v)) : v.GetInt32());
    case NativeKind::UInt32:
      return Store<uint32_t>(dest, number ? uint32_t(WholeNumber(v)) : v.GetUInt32());
    case NativeKind::Int64:
      return Store<int64_t>(dest, number ? int64_t(WholeNumber(v)) : v.GetInt64());
    case NativeKind::UInt64:
      return Store<uint64_t>(dest, number ? WholeNumber(v) : v.GetUInt64());
    case NativeKind::Float:
      return Store<float>(dest, number ? float(RealNumber(v)) : v.GetFloat());
    case NativeKind::Double:
      return Store<double>(dest, number ? RealNumber(v) : v.GetDouble());
    case NativeKind::StringA: {
      StringA text = Utf8Text(v);
      // The extra byte is the terminator; it needs no store because blocks come zero-filled. The
      // copy lives until the NativeBlocks object goes.
      void* copy = blocks.Allocate(uint64_t(text.Length()) + 1);
      memcpy(copy, text.GetChars(), size_t(text.Length()));
      return StorePointer(dest, copy);
    }
    case NativeKind::StringW: {
      String text = v.GetStringW();
      void* copy = blocks.Allocate((uint64_t(text.Length()) + 1) * 2);
      memcpy(copy, text.GetWChars(), size_t(text.Length()) * 2);
      return StorePointer(dest, copy);
    }
  }
}

bool IsText(const Var& v) { return v.GetType() == VarTypeStringA || v.GetType() == VarTypeStringW; }
bool IsCharArray(const NativeType& t) {
  return t.isArray && !t.structure && (t.kind == NativeKind::Char || t.kind == NativeKind::UInt16);
}
bool IsPointerKind(NativeKind k) { return k == NativeKind::StringA || k == NativeKind::StringW; }

void WriteStruct(const NativeStruct& s, const Var& v, uint8_t* base, Writer& w);

// A text into a character array: at most count characters, and a NUL in the
// last element whatever the text's length, so the array never runs over.
void WriteTextArray(const NativeType& t, const Var& v, uint8_t* base) {
  uint64_t count = t.count;
  // An array with no elements has no last one to terminate, and count - 1 below would wrap round
  // to a huge number.
  if (count == 0)
    return;
  if (t.kind == NativeKind::Char) {
    StringA text = Utf8Text(v);
    // With count 5 and the bytes of abc followed by a two-byte character, n starts at 4. Byte 4 is
    // that character's second byte, so n drops to 3; abc is copied and the last two bytes are
    // zeroed.
    uint64_t n = std::min<uint64_t>(uint64_t(text.Length()), count - 1);
    // A character that does not fit whole is left out, not cut.
    while (n > 0 && n < uint64_t(text.Length()) && (uint8_t(text.GetChars()[n]) & 0xC0) == 0x80)
      n--;
    memcpy(base, text.GetChars(), size_t(n));
    memset(base + n, 0, size_t(count - n));
    base[count - 1] = 0;
    return;
  }
  String text = v.GetStringW();
  // n may reach count here, as the last element is overwritten with NUL below: four units in an
  // array of 4 leave three.
  uint64_t n = std::min<uint64_t>(uint64_t(text.Length()), count);
  memcpy(base, text.GetWChars(), size_t(n) * 2);
  memset(base + n * 2, 0, size_t(count - n) * 2);
  Store<uint16_t>(base + (count - 1) * 2, 0);
}

void WriteArray(const NativeType& t, const Var& v, uint8_t* base, Writer& w) {
  if (IsCharArray(t) && IsText(v))
    return WriteTextArray(t, v, base);
  Ref<VarArray> elements = v.IsArray() ? v.AsArray() : Ref<VarArray>();
  uint64_t given = elements ? uint64_t(elements->GetValueCount()) : 0;
  uint64_t size = t.ElementSize();
  Var missing;
  for (uint64_t i = 0; i < t.count; i++) {
    // Missing elements of plain numbers are zero, as the memory already is.
    if (i >= given && !t.structure && !IsPointerKind(t.kind)) {
      // The rest is cleared in one step. Structures and text pointers do not take this way: each
      // missing element is still written from an empty value, so that its pointers get set.
      memset(base + i * size, 0, size_t((t.count - i) * size));
      break;
    }
    const Var& e = i < given ? elements->GetValue(int32_t(i)) : missing;
    if (t.structure)
      WriteStruct(*t.structure, e, base + i * size, w);
    else
      WriteSimple(t.kind, e, base + i * size, w.blocks);
  }
}

void WriteStruct(const NativeStruct& s, const Var& v, uint8_t* base, Writer& w) {
  Ref<VarArray> elements = v.IsArray() ? v.AsArray() : Ref<VarArray>();
  Var missing;
  for (const NativeField& m : s.members) {
    // Matching by name makes the value's own order irrelevant. A member the value lacks is still
    // written, from an empty value, so its references are set up.
    int32_t index = elements ? elements->FindName(m.name.GetWChars()) : -1;
    const Var& e = index >= 0 ? elements->GetValue(index) : missing;
    WriteValue(*m.type, e, base + m.offset, true, w);
  }
}

void WriteInner(const NativeType& t, const Var& v, uint8_t* dest, bool inPlace, Writer& w) {
  if (t.isArray) {
    uint8_t* base = dest;
    // A parameter slot holds only a pointer to the first element, as C passes arrays; inside a
    // structure or array the elements lie at dest itself.
    if (!inPlace) {
      base = static_cast<uint8_t*>(w.blocks.Allocate(t.ValueSize()));
      StorePointer(dest, base);
    }
    return WriteArray(t, v, base, w);
  }
  if (t.structure)
    return WriteStruct(*t.structure, v, dest, w);
  WriteSimple(t.kind, v, dest, w.blocks);
}

void WriteValue(const NativeType& t, const Var& v, uint8_t* dest, bool inPlace, Writer& w) {
  if (!t.isRef)
    return WriteInner(t, v, dest, inPlace, w);
  // A referenced structure gets a zero-filled block of its own; any other
  // referenced value a cell that holds what its slot would hold.
  if (t.structure && !t.isArray) {
    // A structure that points to its own kind ends where the value has no
    // more of it: its pointer stays null instead of nesting blocks forever.
    bool onPath = false;
    for (const NativeStruct* s : w.referenced)
      onPath = onPath || s == t.structure;
    // A list value whose next member holds one more such value gives two blocks: the second is on
    // the path but has an array value, and its own next, without a value, becomes null.
    if (onPath && !v.IsArray())
      return StorePointer(dest, nullptr);
    uint8_t* block = static_cast<uint8_t*>(w.blocks.Allocate(t.ElementSize()));
    // Pushed only for the time its members are written, so two sibling references to the same
    // structure do not count as nested.
    w.referenced.push_back(t.structure);
    WriteStruct(*t.structure, v, block, w);
    w.referenced.pop_back();
    return StorePointer(dest, block);
  }
  // For an array the cell holds a second pointer: passing inPlace as false makes WriteInner
  // allocate the elements and store their address there, so dest leads to the cell and the cell to
  // the elements.
  uint8_t* cell = static_cast<uint8_t*>(w.blocks.Allocate(t.isArray ? 8 : t.ElementSize()));
  WriteInner(t, v, cell, false, w);
  StorePointer(dest, cell);
}

// --- Reading -------------------------------------------------------------------------------------

void ReadAt(const NativeType& t, const uint8_t* src, bool inPlace, Var& out, int depth);

void ApplyJsType(NativeJsType js, Var& v) {
  switch (js) {
    case NativeJsType::None: return;
    case NativeJsType::String: return v.CoerceUtf8(VarTypeStringW);
    case NativeJsType::Integer: return v.Coerce(VarTypeInt32);
    case NativeJsType::Float: return v.Coerce(VarTypeDouble);
    case NativeJsType::Date: return v.Coerce(VarTypeDateTime);
    case NativeJsType::Boolean: return v.Coerce(VarTypeBool);
  }
}

void ReadSimple(NativeKind kind, NativeJsType js, const uint8_t* src, Var& out) {
  switch (kind) {
    // An unknown type has no bytes to read, so src is not touched and jsType is not applied.
    case NativeKind::None: out.SetUninit(); return;
    case NativeKind::Char: out.SetChar(Load<int8_t>(src)); break;
    case NativeKind::UChar: out.SetUChar(Load<uint8_t>(src)); break;
    case NativeKind::Boolean: out.SetBool(Load<uint8_t>(src) != 0); break;
    case NativeKind::Int16: out.SetInt16(Load<int16_t>(src)); break;
    case NativeKind::UInt16: out.SetUInt16(Load<uint16_t>(src)); break;
    case NativeKind::Int32: out.SetInt32(Load<int32_t>(src)); break;
    // Unsigned stays unsigned: 4294967295 must not come back as -1.
    case NativeKind::UInt32: out.SetUInt32(Load<uint32_t>(src)); break;
    case NativeKind::Int64: out.SetInt64(Load<int64_t>(src)); break;
    case NativeKind::UInt64: out.SetUInt64(Load<uint64_t>(src)); break;
    case NativeKind::Float: out.SetFloat(Load<float>(src)); break;
    case NativeKind::Double: out.SetDouble(Load<double>(src)); break;
    case NativeKind::StringA: {
      const char* text = reinterpret_cast<const char*>(LoadPointer(src));
      if (!text) {
        out.SetNull();
        break;
      }
      out.SetStringA(text);
      break;
    }
    case NativeKind::StringW: {
      const char16_t* text = reinterpret_cast<const char16_t*>(LoadPointer(src));
      if (!text) {
        out.SetNull();
        break;
      }
      size_t n = 0;
      while (text[n])
        n++;
      out.SetStringW(String(text, int(n)));
      break;
    }
  }
  ApplyJsType(js, out);
}

void ReadStruct(const NativeStruct& s, const uint8_t* base, Var& out, int depth) {
  out.SetUninit();
  out.Coerce(VarTypeJSObj);
  Ref<VarArray> members = out.AsArray();
  for (const NativeField& m : s.members) {
    // e is filled completely before the next Append, so the reference is not used after the array
    // may have grown.
    Var& e = members->Append(m.name);
    ReadAt(*m.type, base + m.offset, true, e, depth);
  }
}

void ReadArray(const NativeType& t, const uint8_t* base, Var& out, int depth) {
  if (IsCharArray(t) && t.jsType == NativeJsType::String) {
    // The count bounds the scan because a callee may fill the whole array without leaving a NUL.
    uint64_t n = 0;
    if (t.kind == NativeKind::Char) {
      while (n < t.count && base[n])
        n++;
      out.SetStringA(StringA(reinterpret_cast<const char*>(base), int(n)));
    } else {
      while (n < t.count && Load<uint16_t>(base + n * 2))
        n++;
      String text;
      for (uint64_t i = 0; i < n; i++)
        text.Append(char16_t(Load<uint16_t>(base + i * 2)));
      out.SetStringW(text);
    }
    return;
  }
  out.SetUninit();
  out.Coerce(VarTypeArray);
  Ref<VarArray> elements = out.AsArray();
  uint64_t size = t.ElementSize();
  elements->Reserve(int32_t(std::min<uint64_t>(t.count, INT32_MAX)));
  for (uint64_t i = 0; i < t.count; i++) {
    Var& e = elements->Append(String());
    if (t.structure)
      ReadStruct(*t.structure, base + i * size, e, depth);
    else
      ReadSimple(t.kind, t.jsType, base + i * size, e);
  }
}

void ReadAt(const NativeType& t, const uint8_t* src, bool inPlace, Var& out, int depth) {
  if (t.isRef) {
    const uint8_t* target = LoadPointer(src);
    // A circular list yields 64 nested objects: pointers are followed at depths 0 to 63, and the
    // one met at depth 64 reads as Null.
    if (!target || depth >= kReadDepthLimit) {
      out.SetNull();
      return;
    }
    if (t.structure && !t.isArray)
      return ReadStruct(*t.structure, target, out, depth + 1);
    src = target;
    // The target of a reference to an array is a cell with another pointer, as WriteValue lays it
    // out, so the array branch must load once more.
    inPlace = false;
    depth++;
  }
  if (t.isArray) {
    const uint8_t* base = inPlace ? src : LoadPointer(src);
    if (!base) {
      out.SetNull();
      return;
    }
    return ReadArray(t, base, out, depth);
  }
  if (t.structure)
    return ReadStruct(*t.structure, src, out, depth);
  ReadSimple(t.kind, t.jsType, src, out);
}

}  // namespace

NativeBlocks::~NativeBlocks() {
  // Only heap blocks are listed here; those carved from m_inline go with the object. Native memory
  // written through this object may hold pointers into both, so it must not be used afterwards.
  for (void* p : m_blocks)
    free(p);
}

void* NativeBlocks::Allocate(uint64_t size) {
  // An array with no elements or a cell for an unknown type asks for 0 bytes and still gets a
  // block with an address.
  if (size < 8)
    size = 8;
  ++m_count;
#if !defined(__SANITIZE_ADDRESS__)
  // Blocks keep the 16-byte alignment of the room they are carved from.
  uint64_t rounded = (size + 15) / 16 * 16;
  // A 20-byte request takes 32 bytes. One that does not fit goes to the heap, while a later
  // smaller one may still find room here.
  if (rounded <= kInlineBytes - m_inlineUsed) {
    uint8_t* p = m_inline + m_inlineUsed;
    m_inlineUsed += size_t(rounded);
    // m_inline has no initializer, so its bytes must be cleared here to keep the zero-filled
    // promise.
    memset(p, 0, size_t(rounded));
    return p;
  }
#endif
  // The C heap, not the runtime's pools: blocks live for one call.
  void* p = calloc(1, size_t(size));
  if (!p)
    AssertFailed(u"Out of memory for a native call's arguments", u"p != NULL", u"DT_NativeValue", __LINE__);
  m_blocks.push_back(p);
  return p;
}

void WriteNativeValue(const NativeType& t, const Var& v, uint8_t* dest, bool inPlace, NativeBlocks& blocks) {
  // The path of referenced structures starts empty for each value written, while the blocks belong
  // to the caller and outlast this function.
  Writer w{blocks, {}};
  WriteValue(t, v, dest, inPlace, w);
}

void ReadNativeValue(const NativeType& type, const uint8_t* src, bool inPlace, Var& out) {
  ReadAt(type, src, inPlace, out, 0);
}
