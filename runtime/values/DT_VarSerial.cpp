// The binary form of a Var graph.
//
// A value is a 32-bit tag followed by its payload; arrays carry their element
// count and (name, value) pairs; a JSObjRef is the sequence number of the Var
// that holds the referred array (root 0, then every Var in depth-first order),
// or -1 when that array is not part of the written value. Integers, lengths,
// counts and reference numbers follow the stream's integer order (network
// order in a Buffer); floating-point values and UTF-16 text are little-endian.
// Int64, UInt64, Object and COM Object travel as their tag alone; peers rely
// on that layout, so it is kept.
//
// The reader takes bytes from other processes and machines. It reads through
// the plain Read of the stream and checks every count it gets back, so a
// short stream is noticed; it checks every tag, length, count, nesting depth
// and reference number before using it; and it never reserves memory for more
// than the bytes that have actually arrived. Any fault records
// DT_ERR_SOCK_BAD_HEADER and leaves the value Uninit.
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/DT_Map.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"
#include "values/DT_VarCoerce.h"

namespace {

using A = VarCoerceAccess;

// Deepest nesting of arrays that is written or read.
constexpr int kMaxDepth = 256;
// Largest single text or blob payload accepted.
constexpr uint32_t kMaxPayload = 1u << 30;

// --- Writing ------------------------------------------------------------------------

struct Writer {
  explicit Writer(OutputStream& o) : out(o) {
    // A plain Buffer is written in place; any other stream (or a Buffer
    // subclass with write hooks) through its typed writers.
    if (typeid(o) == typeid(Buffer))
      direct = static_cast<Buffer*>(&o);
  }
  OutputStream& out;
  Buffer* direct = nullptr;
  // Array -> sequence number of the Var holding it. Arrays come from the heap
  // in address order, so an ordered tree keyed by address would degenerate.
  std::unordered_map<const VarArray*, int32_t> numbers;
  int32_t next = 0;
  bool tooDeep = false;
  bool failed = false;

  void Bytes(const void* data, int32_t n) {
    if (!n)
      return;
    if (!direct) {
      if (out.Write(data, n) != n)
        failed = true;
      return;
    }
    int32_t at = direct->GetPosition();
    if (at < 0 || !direct->Write(at, data, n)) {
      failed = true;
      return;
    }
    direct->Seek(n, SeekFromCurrent);
  }
  void U32(uint32_t v) {
    if (!direct) {
      out.WriteUInt32(v);
      return;
    }
    uint8_t b[4];
    if (direct->OutputIsNative())
      memcpy(b, &v, 4);
    else
      b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
    Bytes(b, 4);
  }
  void U16(uint16_t v) {
    if (!direct) {
      out.WriteUInt16(v);
      return;
    }
    uint8_t b[2];
    if (direct->OutputIsNative())
      memcpy(b, &v, 2);
    else
      b[0] = uint8_t(v >> 8), b[1] = uint8_t(v);
    Bytes(b, 2);
  }
  void U8(uint8_t v) {
    if (direct)
      Bytes(&v, 1);
    else
      out.WriteUInt8(v);
  }
  void F32(float f) {
    if (direct)
      Bytes(&f, 4);  // machine order, never swapped
    else
      out.WriteFloat(f);
  }
  void F64(double d) {
    if (direct)
      Bytes(&d, 8);
    else
      out.WriteDouble(d);
  }

  void Number(const Var& v, int depth) {
    int32_t seq = next++;
    if (depth > kMaxDepth) {
      tooDeep = true;
      return;
    }
    if (!v.IsArray())
      return;
    const VarArray* a = A::Word(v).arr;
    numbers.emplace(a, seq);
    for (int32_t i = 0, n = a->GetValueCount(); i < n; ++i)
      Number(a->GetValue(i), depth + 1);
  }

  void Text8(const char* bytes, int32_t length) {
    U32(uint32_t(length));
    Bytes(bytes, length);
  }

  void Value(const Var& v) {
    int32_t tag = v.GetType();
    const Var::Word& w = A::Word(v);
    U32(uint32_t(tag));
    switch (tag) {
      case VarTypeStringA:
      case VarTypeJSFunction:
        Text8(A::StrA(v).GetChars(), A::StrA(v).Length());
        break;
      case VarTypeStringW: {
        const String& s = A::Str(v);
        U32(uint32_t(s.Length() * 2));
        Bytes(s.GetWChars(), s.Length() * 2);  // UTF-16 little-endian, as held
        break;
      }
      case VarTypeChar:
      case VarTypeUChar:
        U8(uint8_t(w.u32));
        break;
      case VarTypeInt16:
      case VarTypeUInt16:
        U16(uint16_t(w.u32));
        break;
      case VarTypeInt32:
      case VarTypeUInt32:
      case VarTypeDateTime:
        U32(w.u32);
        break;
      case VarTypeFloat:
        F32(w.f);
        break;
      case VarTypeDouble:
        F64(w.d);
        break;
      case VarTypeNumeric:
        for (int i = 0; i < 3; ++i) {
          uint32_t word;
          memcpy(&word, w.numeric + 4 * i, 4);
          U32(word);
        }
        break;
      case VarTypeBool:
        U8(w.u32 ? 1 : 0);
        break;
      case VarTypeBlob:
        U32(uint32_t(w.blob->GetUsedSize()));
        Bytes(w.blob->GetData(), w.blob->GetUsedSize());
        break;
      case VarTypeArray:
      case VarTypeJSObj: {
        const VarArray* a = w.arr;
        U32(uint32_t(a->GetValueCount()));
        for (int32_t i = 0, n = a->GetValueCount(); i < n; ++i) {
          StringA name(a->GetName(i));
          Text8(name.GetChars(), name.Length());
          Value(a->GetValue(i));
        }
        break;
      }
      case VarTypeJSObjRef: {
        auto seq = numbers.find(w.arr);
        U32(seq != numbers.end() ? uint32_t(seq->second) : 0xFFFFFFFFu);
        break;
      }
      default:
        break;  // Uninit, Null, Int64, UInt64, Object, COM Object: the tag alone
    }
  }
};

// --- Reading ------------------------------------------------------------------------

struct PendingRef {
  VarArray* parent;  // null for the root
  int32_t index;
  int32_t seq;
};

// A growable scratch block for payload bytes.
struct Scratch {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ~Scratch() { MemFree(data); }
  void Reserve(uint32_t n) {
    if (n <= size)
      return;
    uint32_t grown = size ? size : 256;
    while (grown < n)
      grown = grown > kMaxPayload / 2 ? kMaxPayload : grown * 2;
    data = static_cast<uint8_t*>(MemRealloc(data, grown, __FILE__, __LINE__));
    size = grown;
  }
};

struct Reader {
  explicit Reader(InputStream& i) : in(i) {
    // A plain Buffer is read in place; any other stream through its Read.
    if (typeid(i) == typeid(Buffer))
      direct = static_cast<Buffer*>(&i);
  }
  InputStream& in;
  Buffer* direct = nullptr;
  int32_t next = 0;
  bool failed = false;
  // Sequence number -> array of that Var (null for Vars that are no array).
  // The numbers are dense, so a vector indexed by them serves.
  std::vector<VarArray*> arrays;
  ObjArray<PendingRef> pending;
  Scratch scratch;

  bool Fail() {
    failed = true;
    return false;
  }

  bool Bytes(void* dst, int32_t n) {
    if (direct) {
      int32_t at = direct->GetPosition();
      if (at < 0 || n > direct->GetUsedSize() - at)
        return Fail();
      memcpy(dst, direct->GetData() + at, size_t(n));
      direct->Seek(n, SeekFromCurrent);
      return true;
    }
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
      int got = in.Read(p, n);
      if (got <= 0 || got > n)
        return Fail();
      p += got;
      n -= got;
    }
    return true;
  }

  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Bytes(b, 4))
      return false;
    if (in.InputIsNative())
      memcpy(v, b, 4);
    else
      *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
  }

  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Bytes(b, 2))
      return false;
    if (in.InputIsNative())
      memcpy(v, b, 2);
    else
      *v = uint16_t(b[0] << 8 | b[1]);
    return true;
  }

  // Reads a payload of the given length into the scratch block, growing it
  // only as the bytes arrive.
  bool Payload(uint32_t length) {
    if (length > kMaxPayload)
      return Fail();
    uint32_t have = 0;
    while (have < length) {
      uint32_t chunk = length - have < 65536 ? length - have : 65536;
      scratch.Reserve(have + chunk);
      if (!Bytes(scratch.data + have, int32_t(chunk)))
        return false;
      have += chunk;
    }
    return true;
  }

  bool Text8(StringA& out) {
    uint32_t length;
    if (!U32(&length) || !Payload(length))
      return false;
    // Every byte sent, zero bytes included.
    out = StringA::FromBytes(reinterpret_cast<const char*>(scratch.data), int(length));
    return true;
  }

  // An element name: 8-bit text widened to a String.
  bool Name(String& out) {
    uint32_t length;
    if (!U32(&length) || !Payload(length))
      return false;
    if (length)
      out = String(reinterpret_cast<const char*>(scratch.data), int(length));
    return true;
  }

  bool Value(Var& v, int depth, VarArray* parent, int32_t index) {
    int32_t seq = next++;
    uint32_t tag;
    if (!U32(&tag))
      return false;
    if (tag >= uint32_t(VarTypeMAC) || depth > kMaxDepth)
      return Fail();
    v.Coerce(VarTypeUninit);
    if (tag == VarTypeJSObjRef) {
      uint32_t number;
      if (!U32(&number))
        return false;
      if (int32_t(number) != -1)
        pending.Add(PendingRef{parent, index, int32_t(number)});
      return true;  // resolved once the whole value is read
    }
    v.Coerce(int32_t(tag));
    Var::Word& w = A::Word(v);
    switch (tag) {
      case VarTypeStringA:
      case VarTypeJSFunction:
        return Text8(A::StrA(v));
      case VarTypeStringW: {
        uint32_t length;
        if (!U32(&length))
          return false;
        if (length & 1)
          return Fail();
        if (!Payload(length))
          return false;
        A::Str(v) = String::FromUnits(reinterpret_cast<const char16_t*>(scratch.data), int(length / 2));
        return true;
      }
      case VarTypeChar: {
        int8_t c;
        if (!Bytes(&c, 1))
          return false;
        w.i32 = c;
        return true;
      }
      case VarTypeUChar:
      case VarTypeBool: {
        uint8_t c;
        if (!Bytes(&c, 1))
          return false;
        w.u32 = tag == VarTypeBool ? (c != 0) : c;
        return true;
      }
      case VarTypeInt16:
      case VarTypeUInt16: {
        uint16_t s;
        if (!U16(&s))
          return false;
        if (tag == VarTypeInt16)
          w.i32 = int16_t(s);
        else
          w.u32 = s;
        return true;
      }
      case VarTypeInt32:
      case VarTypeUInt32:
      case VarTypeDateTime:
        return U32(&w.u32);
      case VarTypeFloat:
        return Bytes(&w.f, 4);
      case VarTypeDouble:
        return Bytes(&w.d, 8);
      case VarTypeNumeric:
        for (int i = 0; i < 3; ++i) {
          uint32_t word;
          if (!U32(&word))
            return false;
          memcpy(w.numeric + 4 * i, &word, 4);
        }
        return true;
      case VarTypeBlob: {
        uint32_t length;
        if (!U32(&length) || !Payload(length))
          return false;
        if (length)
          w.blob->Write(0, scratch.data, int32_t(length));
        return true;
      }
      case VarTypeArray:
      case VarTypeJSObj: {
        uint32_t count;
        if (!U32(&count))
          return false;
        if (count > uint32_t(INT32_MAX))
          return Fail();
        VarArray* a = w.arr;
        // Room for what is likely to arrive; the rest grows as elements come.
        a->Reserve(int32_t(count < 1024 ? count : 1024));
        for (uint32_t i = 0; i < count; ++i) {
          String name;
          if (!Name(name))
            return false;
          Var& element = a->Append(name);
          if (!Value(element, depth + 1, a, int32_t(i)))
            return false;
        }
        if (arrays.size() <= size_t(seq))
          arrays.resize(size_t(seq) + 1, nullptr);
        arrays[size_t(seq)] = a;
        return true;
      }
      default:
        return true;  // Uninit, Null, Int64, UInt64, Object, COM Object: the tag alone
    }
  }

  // Points every JSObjRef read at the array its number names; a number that
  // names no array of this value is a fault.
  bool Resolve(Var& root) {
    for (int32_t i = 0, n = pending.GetCount(); i < n; ++i) {
      const PendingRef& p = pending.At(i);
      if (p.seq < 0 || size_t(p.seq) >= arrays.size() || !arrays[size_t(p.seq)])
        return Fail();
      Var& target = p.parent ? p.parent->GetValue(p.index) : root;
      target.SetJSObjRef(arrays[size_t(p.seq)]);
    }
    return true;
  }
};

}  // namespace

bool Var::Serialize(OutputStream& out) const {
  Status::ClearError();
  Writer w(out);
  w.Number(*this, 0);
  if (w.tooDeep) {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    return false;
  }
  w.Value(*this);
  if (w.failed && Status::IsOK())
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
  return !w.failed && Status::IsOK();
}

bool Var::Deserialize(InputStream& in) {
  Status::ClearError();
  Var result;
  Reader r(in);
  if (!r.Value(result, 0, nullptr, 0) || !r.Resolve(result)) {
    Coerce(VarTypeUninit);
    DT_SET_ERROR(DT_ERR_SOCK_BAD_HEADER);
    return false;
  }
  Swap(result);
  return true;
}

namespace {

void DisarmAt(Var& value, int depth) {
  if (value.GetType() == VarTypeJSFunction) {
    StringA text = value.GetStringA();
    value.SetStringA(text);
    return;
  }
  if (!value.IsArray() || depth > 512)
    return;
  Ref<VarArray> array = value.AsArray();
  if (!array)
    return;
  for (int32_t i = 0; i < array->GetValueCount(); ++i)
    DisarmAt(array->GetValue(i), depth + 1);
}

}  // namespace

void Var::DisarmFunctions() { DisarmAt(*this, 0); }
