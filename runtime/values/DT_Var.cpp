// Var: construction, copying with graph fix-up, typed access, elements,
// equality, type names, text forms, automation values and the shared-array
// registry.
#include "values/DT_Var.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/DT_Fatal.h"
#include "core/DT_Map.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "values/DT_Buffer.h"
#include "values/DT_DateTime.h"
#include "values/DT_VarCoerce.h"
#include "platform/automation/AutoValue.h"

using A = VarCoerceAccess;

// --- Type names -------------------------------------------------------------------

namespace {

// The index is the tag itself, so the order must follow the tag values: tag 8 reads Int32. A name
// left out at the end would leave a null pointer that VarTypeToName hands out.
const char16_t* const kTypeNames[VarTypeMAC] = {
  u"Uninit", u"Null", u"StringA", u"StringW", u"Char", u"UChar", u"Int16", u"UInt16",
  u"Int32", u"UInt32", u"Int64", u"UInt64", u"Float", u"Double", u"Numeric", u"DateTime",
  u"Bool", u"Blob", u"Array", u"Object", u"COM Object", u"JSObjRef", u"JSFunc", u"JSObj",
};

struct NameTag {
  const char16_t* name;
  int32_t tag;
};

// The tags are written as plain numbers and must change together with the tag enumeration.
// "String" gives 2, the 8-bit text, and not the wide one. The plain arrays, objects and COM
// objects have no entry, so their names are answered like unknown ones.
const NameTag kNameTags[] = {
  {u"StringA", 2}, {u"String", 2}, {u"StringW", 3}, {u"char", 4}, {u"uchar", 5}, {u"int16", 6},
  {u"uint16", 7}, {u"int32", 8}, {u"uint32", 9}, {u"int64", 10}, {u"uint64", 11}, {u"float", 12},
  {u"double", 13}, {u"numeric", 14}, {u"datetime", 15}, {u"bool", 16}, {u"blob", 17},
  {u"jsobjref", 21}, {u"jsfunc", 22}, {u"jsobj", 23},
};

}  // namespace

const char16_t* VarTypeToName(int32_t tag, bool detailed) {
  if (tag < 0 || tag >= VarTypeMAC)
    return u"<Unknown>";
  if (!detailed && (tag == VarTypeStringA || tag == VarTypeStringW))
    return u"String";
  return kTypeNames[tag];
}

// Case is ignored. A null or unknown name gives 0, which is also the index of "Uninit" in
// kTypeNames, so the caller cannot tell the two apart.
int32_t VarTypeFromName(const char16_t* name) {
  if (!name)
    return 0;
  for (const NameTag& nt : kNameTags) {
    if (WStrICompare(name, nt.name) == 0)
      return nt.tag;
  }
  return 0;
}

// --- The shared-array registry -------------------------------------------------------

namespace {

struct RegistryEntry {
  // Adds not yet matched by a remove. The entry goes when this falls to zero.
  int32_t count;
  // Copied from the array on the first add, so that VarRegistryId can answer without reading
  // through the pointer.
  uint32_t id;
};

// Keyed by address in a hash table: arrays come from the heap in address
// order, which would make an ordered tree degenerate.
struct Registry {
  std::recursive_mutex lock;
  std::unordered_map<const VarArray*, RegistryEntry> arrays;
};

// Made on first use and kept for the life of the process, so that values
// destroyed during static destruction still find it.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// Starts at 1 because VarRegistryId answers 0 for an array without an entry. Relaxed order is
// enough: the numbers only have to differ, they order no other memory.
std::atomic<uint32_t> g_nextArrayId{1};

}  // namespace

void VarInit() { TheRegistry(); }

// Drops the entries but neither the registry object nor the arrays, which the registry does not
// own. Later calls still work and start from an empty table.
void VarTerm() {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  r.arrays.clear();
}

// Counts one more JSObjRef to the array. The array's own reference count is not touched, so an
// entry never keeps an array alive.
void VarRegistryAdd(VarArray* array) {
  if (!array)
    return;
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // The destructor reads this flag without the lock, hence the atomic access. Nothing here clears
  // it again: an array whose entry is already gone costs its destructor one lookup that finds
  // nothing.
  __atomic_store_n(&array->m_registered, true, __ATOMIC_RELAXED);
  auto it = r.arrays.find(array);
  if (it != r.arrays.end()) {
    ++it->second.count;
    return;
  }
  r.arrays.emplace(array, RegistryEntry{1, array->GetId()});
}

// The pointer serves only as a key and is not followed, so null and arrays already gone are
// accepted and do nothing. After two adds, the first remove leaves a count of 1 and the second
// erases the entry.
void VarRegistryRemove(VarArray* array) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  auto it = r.arrays.find(array);
  if (it != r.arrays.end() && --it->second.count <= 0)
    r.arrays.erase(it);
}

bool VarRegistryContains(const VarArray* array) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return r.arrays.count(array) != 0;
}

uint32_t VarRegistryId(const VarArray* array) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  auto it = r.arrays.find(array);
  return it != r.arrays.end() ? it->second.id : 0;
}

// An array that goes away takes its registry entry with it, so that a
// JSObjRef left pointing at it never reads freed memory and a new array at the
// same address is not taken for a referenced one.
static void VarRegistryForget(const VarArray* array) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // Erased whatever the count. JSObjRef values still holding the address then find no entry, and
  // their later VarRegistryRemove does nothing.
  r.arrays.erase(array);
}

// --- VarArray ---------------------------------------------------------------------------

VarArray::VarArray() : m_id(g_nextArrayId.fetch_add(1, std::memory_order_relaxed)) {}

// The elements go first, so a reference among them that points back at this array can still find
// its entry.
VarArray::~VarArray() {
  m_elements.RemoveAll();
  // Only an array that was ever referred to can have an entry: the many that
  // never were (rows, argument lists) skip the registry's lock.
  if (__atomic_load_n(&m_registered, __ATOMIC_RELAXED))
    VarRegistryForget(this);
}

// A linear search that ignores case and stops at the first match. A null name is read as the empty
// one, so it finds the first unnamed element, if there is one.
int32_t VarArray::FindName(const char16_t* name) const {
  for (int32_t i = 0, n = m_elements.GetCount(); i < n; ++i) {
    if (WStrICompare(m_elements.At(i).name.GetWChars(), name ? name : u"") == 0)
      return i;
  }
  return -1;
}

// Names are not checked for duplicates. As FindName stops at the first match, a second element of
// the same name can be reached by index only.
Var& VarArray::Append(const String& name) {
  VarElement& e = m_elements.AddNew();
  e.name = name;
  return e.value;
}

Var& VarArray::Append() { return m_elements.AddNew().value; }

Var& VarArray::Append(const String& name, const Var& value) {
  // The value may be an element of this very array, so it is copied before the append can disturb
  // the storage. Swap then puts the copy in place without copying again.
  Var copy(value);
  Var& slot = Append(name);
  slot.Swap(copy);
  return slot;
}

// Grow is passed the last index and not the count: Reserve(5) calls Grow(4). Zero and negative
// counts do nothing.
void VarArray::Reserve(int32_t count) {
  if (count > 0)
    m_elements.Grow(count - 1);
}

// --- Errors and texts -----------------------------------------------------------------------

String VarRefText(const VarArray* array) {
  // The id is the one VarArrayText prints before a registered array, so a reader can pair them: id
  // 26 gives "(ref #0000001a)" here and "#0000001a=" there. An array without an entry shows as
  // zeros.
  String s;
  s.Format(u"(ref #%08x)", VarRegistryId(array));
  return s;
}

// Writes every name and value in quotes: a=1 and b=2 give {"a":"1", "b":"2"}. An array that
// something refers to is preceded by its id.
String VarArrayText(const VarArray* array) {
  String s;
  if (!array)
    return String(u"{}");
  if (VarRegistryContains(array))
    s.Format(u"#%08x=", VarRegistryId(array));
  s += u'{';
  for (int32_t i = 0, n = array->GetValueCount(); i < n; ++i) {
    if (i)
      s += u", ";
    s += u'"';
    s += array->GetName(i);
    s += u"\":\"";
    // A nested array is written by a direct recursive call; other kinds go through their text
    // conversion.
    const Var& v = array->GetValue(i);
    if (v.IsArray())
      s += VarArrayText(v.AsArray().Get());
    else
      s += v.GetStringW();
    s += u'"';
  }
  s += u'}';
  return s;
}

// --- Construction and copy ----------------------------------------------------------------

struct VarCopyContext {
  // Filled by CopyWithin and read by ResolveCopiedRefs in a second pass. Two passes are needed
  // because a reference may be met before the array it names has been copied. The second is
  // skipped when refs stayed 0.
  std::unordered_map<const VarArray*, VarArray*> copies;  // source array -> its copy
  int32_t refs = 0;                        // JSObjRef values met
};

Var::Var(const Var& other) : Object() {
  m_w.raw = 0;
  // A new value cannot be part of the source's graph: a text is shared
  // directly, without building the copy aside.
  if (other.m_t == VarTypeStringW) {
    // The word holds no String yet, so one is constructed in place. An assignment would take the
    // raw bytes for an old text and try to release it.
    new (m_w.text) String(other.Str());
    m_t = VarTypeStringW;
    return;
  }
  CopyFrom(other);
}

Var& Var::operator=(const Var& other) {
  CopyFrom(other);
  return *this;
}

namespace {

// Tags whose value word holds no text, block or reference: such a value is
// overwritten in place. Every other tag is released through Coerce first.
bool HoldsNothing(int32_t tag) { return Var::IsPlainTag(tag); }

}  // namespace

// Text, by far the most common holding, is let go of directly; the rest
// through the conversion table.
void Var::ReleaseHeld() {
  // The direct path leaves the tag at StringW although the text is gone. Whoever calls this must
  // then set tag and word anew or be ending the value.
  if (m_t == VarTypeStringW)
    Str().~String();
  else
    Coerce(VarTypeUninit);
}

// Exchanges the tag and the raw word only. No reference count or registry entry changes, since
// each holding merely gets another owner. This relies on the texts kept in the word not depending
// on their own address.
void Var::Swap(Var& other) {
  int32_t t = m_t;
  Word w = m_w;
  m_t = other.m_t;
  m_w = other.m_w;
  other.m_t = t;
  other.m_w = w;
}

Var Var::VarFromChars(const char* text) { Var v; v.SetStringA(text); return v; }
Var Var::VarFromStringA(const StringA& text) { Var v; v.SetStringA(text); return v; }
Var Var::VarFromWChars(const char16_t* text) { Var v; v.SetStringW(text); return v; }
Var Var::VarFromString(const String& text) { Var v; v.SetStringW(text); return v; }
Var Var::VarFromBool(bool value) { Var v; v.SetBool(value); return v; }
Var Var::VarFromInt32(int32_t value) { Var v; v.SetInt32(value); return v; }
Var Var::VarFromUInt32(uint32_t value) { Var v; v.SetUInt32(value); return v; }
Var Var::VarFromVARIANT(const plat::AutoValue& value) { Var v; v.FromVARIANT(value); return v; }

// Copying onto itself does nothing, and plain over plain copies two fields. Otherwise a complete
// copy is built in a local and swapped in, so the old contents leave with that local, after the
// source has been read to the end.
void Var::CopyFrom(const Var& source) {
  if (&source == this)
    return;
  // A plain value (a number, a date, Null) over a plain value: nothing to share or let go of.
  if (HoldsNothing(source.m_t) && HoldsNothing(m_t)) {
    m_t = source.m_t;
    m_w = source.m_w;
    return;
  }
  // Build the copy aside: the source may live inside this value's own graph.
  VarCopyContext context;
  Var copy;
  copy.CopyWithin(source, context);
  if (context.refs)
    copy.ResolveCopiedRefs(context);
  Swap(copy);
}

// One step of the recursive copy. Texts, blobs and objects are shared by reference, while arrays
// and numerics are duplicated. A JSObjRef still points at the source's array afterwards, until
// ResolveCopiedRefs moves it.
void Var::CopyWithin(const Var& s, VarCopyContext& context) {
  Coerce(VarTypeUninit);
  switch (s.m_t) {
    case VarTypeStringW:
      new (m_w.text) String(s.Str());
      break;
    case VarTypeStringA:
    // A function is held as its source in 8-bit text, so it is copied like a StringA.
    case VarTypeJSFunction:
      new (m_w.text) StringA(s.StrA());
      break;
    case VarTypeNumeric:
      // The 12 bytes live in a block that belongs to one value and has no reference count, so the
      // pointer cannot be shared as it is for a blob.
      m_w.numeric = static_cast<uint8_t*>(MemAlloc(12, __FILE__, __LINE__));
      memcpy(m_w.numeric, s.m_w.numeric, 12);
      break;
    case VarTypeBlob:
      // Both values now hold the same buffer, and a write to it shows in both.
      m_w.blob = s.m_w.blob;
      if (m_w.blob)
        m_w.blob->AddRef();
      break;
    case VarTypeObject:
      m_w.obj = s.m_w.obj;
      if (m_w.obj)
        m_w.obj->AddRef();
      break;
    case VarTypeCOMObject:
      m_w = s.m_w;
      if (m_w.com)
        m_w.com->AddRef();
      break;
    case VarTypeArray:
    case VarTypeJSObj: {
      VarArray* copy = DT_NEW VarArray();
      copy->AddRef();
      m_w.arr = copy;
      m_t = s.m_t;
      // A source without an array still gives the copy an empty one, so the new value never has an
      // array tag over a null pointer.
      const VarArray* src = s.m_w.arr;
      if (!src)
        return;
      // If the same array is met twice, emplace keeps the first copy, and the references are
      // pointed at that one.
      context.copies.emplace(src, copy);
      int32_t n = src->GetValueCount();
      copy->Reserve(n);
      for (int32_t i = 0; i < n; ++i) {
        Var& slot = copy->Append(src->GetName(i));
        slot.CopyWithin(src->GetValue(i), context);
      }
      return;
    }
    case VarTypeJSObjRef:
      // The copied reference is counted like any other, so that ResolveCopiedRefs can take exactly
      // one count away again, whether it re-points the reference or clears it.
      if (s.m_w.arr)
        VarRegistryAdd(s.m_w.arr);
      m_w.arr = s.m_w.arr;
      ++context.refs;
      break;
    default:
      m_w = s.m_w;
      break;
  }
  m_t = s.m_t;
}

// Re-points every JSObjRef of the copy at the copy of its array. A reference
// to an array outside the copied value would outlive that array's owner
// unnoticed, so it becomes Uninit, as it does in the binary form.
void Var::ResolveCopiedRefs(VarCopyContext& context) {
  if (m_t == VarTypeJSObjRef) {
    // A lone JSObjRef copied by itself finds an empty map, and a null one is never in it, so both
    // become Uninit. To pass a reference on unchanged, use SetJSObjRef, as ShallowCopy does.
    auto found = context.copies.find(m_w.arr);
    if (found == context.copies.end()) {
      Coerce(VarTypeUninit);
      return;
    }
    // Moves one count from the source's array to the copy's. For an array holding one reference to
    // itself, CopyWithin raised the source's count from 1 to 2; here the copy's array gets 1 and
    // the source's goes back to 1.
    VarRegistryAdd(found->second);
    VarRegistryRemove(m_w.arr);
    m_w.arr = found->second;
    return;
  }
  if (IsArray() && m_w.arr) {
    for (int32_t i = 0, n = m_w.arr->GetValueCount(); i < n; ++i)
      m_w.arr->GetValue(i).ResolveCopiedRefs(context);
  }
}

// --- Setters ----------------------------------------------------------------------------------

void Var::SetUninit() { Coerce(VarTypeUninit); }
void Var::SetNull() {
  if (!HoldsNothing(m_t))
    Coerce(VarTypeUninit);
  m_t = VarTypeNull;
  m_w.raw = 0;
}

// Converts between the two text kinds with the 8-bit side read and written as UTF-8. A value that
// is neither text nor function reaches StringA by way of StringW, if it can become one, so that
// both steps agree on the encoding. All other conversions go to Coerce unchanged.
void Var::CoerceUtf8(int32_t t) {
  if (t == VarTypeStringA && (m_t == VarTypeStringW || (m_t != VarTypeStringA && m_t != VarTypeJSFunction && CanCoerce(VarTypeStringW)))) {
    if (m_t != VarTypeStringW)
      Coerce(VarTypeStringW);
    SetStringA(Str().ToUtf8());
    return;
  }
  if (t == VarTypeStringW && m_t == VarTypeStringA) {
    // The decoded text is a finished temporary before SetStringW clears this value, so it may be
    // made from the value's own StrA().
    SetStringW(String::FromUtf8OrLatin1(StrA().GetChars(), StrA().Length()));
    return;
  }
  Coerce(t);
}

void Var::WidenUtf8() {
  if (m_t == VarTypeStringA)
    CoerceUtf8(VarTypeStringW);
}

void Var::SetStringA(const StringA& text) {
  StringA keep(text);  // the text may belong to this value
  // Clearing first keeps the next Coerce from converting the old value for nothing. That second
  // call leaves a constructed text in the word, which the assignment needs as its target.
  Coerce(VarTypeUninit);
  Coerce(VarTypeStringA);
  StrA() = keep;
}
void Var::SetStringA(const char* text) { SetStringA(StringA(text)); }

void Var::SetStringW(const String& text) {
  String keep(text);
  Coerce(VarTypeUninit);
  Coerce(VarTypeStringW);
  Str() = keep;
}
void Var::SetStringW(String&& text) {
  // A text moved in is a separate string: clearing this value first cannot
  // release its block.
  if (!HoldsNothing(m_t))
    Coerce(VarTypeUninit);
  new (m_w.text) String(std::move(text));
  m_t = VarTypeStringW;
}
void Var::SetStringW(const char16_t* text) { SetStringW(String(text)); }

// The word is zeroed before the field is written, so a narrow field leaves no bytes of the
// previous value above it. Small signed values are widened with their sign and unsigned ones with
// zeros: SetChar(-1) stores 0xFFFFFFFF, SetUChar(255) stores 0xFF. IsEqual masks for this reason.
#define VAR_SIMPLE_SETTER(Name, Type, Tag, Field, Expr) \
  void Var::Name(Type value) {                          \
    if (!HoldsNothing(m_t))                             \
      Coerce(VarTypeUninit);                            \
    m_t = Tag;                                          \
    m_w.raw = 0;                                        \
    m_w.Field = Expr;                                   \
  }
VAR_SIMPLE_SETTER(SetChar, int8_t, VarTypeChar, i32, value)
VAR_SIMPLE_SETTER(SetUChar, uint8_t, VarTypeUChar, u32, value)
VAR_SIMPLE_SETTER(SetInt16, int16_t, VarTypeInt16, i32, value)
VAR_SIMPLE_SETTER(SetUInt16, uint16_t, VarTypeUInt16, u32, value)
VAR_SIMPLE_SETTER(SetUInt32, uint32_t, VarTypeUInt32, u32, value)
VAR_SIMPLE_SETTER(SetInt64, int64_t, VarTypeInt64, i64, value)
VAR_SIMPLE_SETTER(SetUInt64, uint64_t, VarTypeUInt64, u64, value)
VAR_SIMPLE_SETTER(SetFloat, float, VarTypeFloat, f, value)
VAR_SIMPLE_SETTER(SetDouble, double, VarTypeDouble, d, value)
VAR_SIMPLE_SETTER(SetDateTime, uint32_t, VarTypeDateTime, u32, value)
VAR_SIMPLE_SETTER(SetBool, bool, VarTypeBool, u32, value ? 1u : 0u)
#undef VAR_SIMPLE_SETTER

void Var::SetNumeric(const uint8_t bytes[12]) {
  // The bytes may lie in this value's own block, which the first Coerce gives up, so they are
  // saved before it. The second Coerce provides the block they are written to.
  uint8_t keep[12];
  memcpy(keep, bytes, 12);
  Coerce(VarTypeUninit);
  Coerce(VarTypeNumeric);
  memcpy(m_w.numeric, keep, 12);
}

void Var::SetObject(Object* object) {
  if (m_t == VarTypeObject && m_w.obj == object)
    return;
  if (object)
    object->AddRef();  // before clearing: the object may be held by this value's graph
  Coerce(VarTypeUninit);
  // A null object still gives the Object tag, over a null pointer, while SetBlob and SetCOMObject
  // leave Uninit for null. Code that handles the Object tag must therefore test the pointer.
  m_t = VarTypeObject;
  m_w.obj = object;
}

void Var::SetBlob(Buffer* buffer) {
  if (m_t == VarTypeBlob && m_w.blob == buffer)
    return;
  // Taken before Coerce, which could otherwise drop the last reference when the buffer is held
  // only somewhere inside this value's old contents.
  if (buffer)
    buffer->AddRef();
  Coerce(VarTypeUninit);
  if (!buffer)
    return;
  m_t = VarTypeBlob;
  m_w.blob = buffer;
}

// The value takes a reference of its own, and the caller keeps the one it had.
void Var::SetCOMObject(plat::AutoUnknown* object) {
  if (m_t == VarTypeCOMObject && m_w.com == object)
    return;
  if (object)
    object->AddRef();
  Coerce(VarTypeUninit);
  if (!object)
    return;
  m_t = VarTypeCOMObject;
  m_w.com = object;
}

// The reference is weak: the registry counts it, but the array can still be destroyed while this
// value points at it. Look the address up in the registry before following it. The add comes
// before the clearing, so that setting the same array again does not let its count fall to zero in
// between.
void Var::SetJSObjRef(VarArray* array) {
  if (array)
    VarRegistryAdd(array);
  Coerce(VarTypeUninit);
  m_t = VarTypeJSObjRef;
  m_w.arr = array;
}

void Var::SetJSFunction(const StringA& source) {
  StringA keep(source);
  Coerce(VarTypeUninit);
  Coerce(VarTypeJSFunction);
  StrA() = keep;
}

// Does for a bare array what CopyFrom does for a value. The result always has the Array tag, and a
// null array gives an empty one.
void Var::SetArrayCopy(const VarArray* array) {
  Ref<VarArray> keep(const_cast<VarArray*>(array));  // the array may belong to this value
  Var copy;
  copy.MakeArray(VarTypeArray);
  if (array) {
    VarCopyContext context;
    // The outermost array is entered by hand, because this loop takes the place of CopyWithin's
    // array case. Without the entry, references back to the top would be cleared as pointing
    // outside the copy.
    context.copies.emplace(array, copy.m_w.arr);
    for (int32_t i = 0, n = array->GetValueCount(); i < n; ++i) {
      Var& slot = copy.m_w.arr->Append(array->GetName(i));
      slot.CopyWithin(array->GetValue(i), context);
    }
    if (context.refs)
      copy.ResolveCopiedRefs(context);
  }
  Swap(copy);
}

// The old value is dropped first, so that the second Coerce starts from Uninit and does not
// convert what was there.
void Var::MakeArray(int32_t tag) {
  Coerce(VarTypeUninit);
  Coerce(tag);
}

// --- Getters ------------------------------------------------------------------------------------

namespace {

// A temporary that shares what the value holds (texts, arrays and objects by
// reference), for converting without touching the value itself.
void ShallowCopy(Var& tmp, const Var& v) {
  // A plain assignment would turn a lone reference into Uninit, as the array it names is not
  // copied with it.
  if (v.GetType() == VarTypeJSObjRef) {
    tmp.SetJSObjRef(v.GetJSObjRef());
    return;
  }
  if (v.IsArray()) {
    tmp.Coerce(VarTypeUninit);
    // Assigning would copy the whole array with everything below it. Instead the temporary takes a
    // reference to the same array: Detach hands over the count that arr holds, and the temporary
    // gives it up when it is cleared.
    Ref<VarArray> arr = v.AsArray();
    A::Tag(tmp) = v.GetType();
    A::Word(tmp).arr = arr.Detach();
    return;
  }
  tmp = v;
}

// The value converted to the tag in a temporary.
Var Converted(const Var& v, int32_t tag) {
  Var tmp;
  ShallowCopy(tmp, v);
  tmp.Coerce(tag);
  return tmp;
}

}  // namespace

// Expr is used twice, once on this value and once as tmp.Expr, so it has to begin with a member
// name. The value itself is never converted, as Coerce works in place and a getter is const.
#define VAR_GETTER(Type, Name, Tag, Expr)  \
  Type Var::Name() const {                 \
    if (m_t == Tag)                        \
      return Type(Expr);                   \
    Var tmp = Converted(*this, Tag);       \
    return Type(tmp.Expr);                 \
  }
VAR_GETTER(bool, GetBool, VarTypeBool, m_w.u32 != 0)
VAR_GETTER(int8_t, GetChar, VarTypeChar, m_w.i32)
VAR_GETTER(uint8_t, GetUChar, VarTypeUChar, m_w.u32)
VAR_GETTER(int16_t, GetInt16, VarTypeInt16, m_w.i32)
VAR_GETTER(uint16_t, GetUInt16, VarTypeUInt16, m_w.u32)
VAR_GETTER(int32_t, GetInt32, VarTypeInt32, m_w.i32)
VAR_GETTER(uint32_t, GetUInt32, VarTypeUInt32, m_w.u32)
VAR_GETTER(int64_t, GetInt64, VarTypeInt64, m_w.i64)
VAR_GETTER(uint64_t, GetUInt64, VarTypeUInt64, m_w.u64)
VAR_GETTER(float, GetFloat, VarTypeFloat, m_w.f)
VAR_GETTER(double, GetDouble, VarTypeDouble, m_w.d)
VAR_GETTER(uint32_t, GetDateTime, VarTypeDateTime, m_w.u32)
#undef VAR_GETTER

StringA Var::GetStringA() const {
  // A function answers with its source text, without a conversion.
  if (m_t == VarTypeStringA || m_t == VarTypeJSFunction)
    return StrA();
  Var tmp = Converted(*this, VarTypeStringA);
  return tmp.StrA();
}

String Var::GetStringW() const {
  if (m_t == VarTypeStringW)
    return Str();
  Var tmp = Converted(*this, VarTypeStringW);
  return tmp.Str();
}

// Does not convert: any kind but Numeric yields twelve zero bytes, so the caller has to check the
// type to tell these from a real numeric.
void Var::GetNumeric(uint8_t out[12]) const {
  if (m_t == VarTypeNumeric)
    memcpy(out, m_w.numeric, 12);
  else
    memset(out, 0, 12);
}

// These three do not convert. A value of another kind gives an empty Ref, which for an object or a
// blob looks the same as one held as null.
Ref<Object> Var::GetObject() const { return m_t == VarTypeObject ? Ref<Object>(m_w.obj) : Ref<Object>(); }
Ref<Buffer> Var::GetBlob() const { return m_t == VarTypeBlob ? Ref<Buffer>(m_w.blob) : Ref<Buffer>(); }
Ref<VarArray> Var::AsArray() const { return IsArray() ? Ref<VarArray>(m_w.arr) : Ref<VarArray>(); }

plat::AutoUnknown* Var::GetCOMObject() const {
  if (m_t != VarTypeCOMObject || !m_w.com)
    return nullptr;
  // This reference belongs to the caller, who has to release it.
  m_w.com->AddRef();
  return m_w.com;
}

// Changes the value itself into an array when it is none, while AsArray only looks. The result is
// the value's own array, so changes made through it show in the value.
Ref<VarArray> Var::GetArray() {
  if (!IsArray())
    Coerce(VarTypeArray);
  return AsArray();
}

// --- Elements -------------------------------------------------------------------------------------

Var& Var::ElementAt(int32_t index) {
  if (!IsArray())
    Coerce(VarTypeArray);
  if (index < 0)
    AssertFailed(u"Var element index must not be negative", u"index >= 0", u"DT_Var", __LINE__);
  VarArray* a = m_w.arr;
  // Fills the gap with unnamed Uninit-or-default elements up to the index: with 2 elements, index
  // 4 appends three and answers the last of them.
  if (index >= a->GetValueCount()) {
    a->Reserve(index + 1);
    while (a->GetValueCount() <= index)
      a->Append(String());
  }
  return a->GetValue(index);
}

// Adds the element when the name is missing. The lookup ignores case, so asking for "Id" and then
// "ID" gives one element, which keeps the spelling of the first request.
Var& Var::ElementByName(const char16_t* name) {
  if (!IsArray())
    Coerce(VarTypeArray);
  return ElementByNameChecked(name);
}

Var& Var::ElementByNameChecked(const char16_t* name) {
  if (!IsArray())
    AssertFailed(u"Illegal use of var as an array", u"IsArray()", u"DT_Var", __LINE__);
  VarArray* a = m_w.arr;
  int32_t i = a->FindName(name);
  if (i >= 0)
    return a->GetValue(i);
  return a->Append(String(name));
}

bool Var::HasElement(const char16_t* name) const { return IsArray() && m_w.arr->FindName(name) >= 0; }

// The default stands in for a missing element or a value that is no array. An element that exists
// is converted by its getter, whatever its kind. HasElement also establishes that m_w.arr is an
// array pointer before it is read.
bool Var::GetElementBool(const char16_t* name, bool defaultValue) const {
  if (!HasElement(name))
    return defaultValue;
  return m_w.arr->GetValue(m_w.arr->FindName(name)).GetBool();
}

int32_t Var::GetElementInt32(const char16_t* name, int32_t defaultValue) const {
  if (!HasElement(name))
    return defaultValue;
  return m_w.arr->GetValue(m_w.arr->FindName(name)).GetInt32();
}

StringA Var::GetElementStringA(const char16_t* name, const char* defaultText) const {
  if (!HasElement(name))
    return StringA(defaultText);
  return m_w.arr->GetValue(m_w.arr->FindName(name)).GetStringA();
}

String Var::GetElementStringW(const char16_t* name, const char16_t* defaultText) const {
  if (!HasElement(name))
    return String(defaultText);
  return m_w.arr->GetValue(m_w.arr->FindName(name)).GetStringW();
}

// An element that exists but holds no object gives the same empty Ref as a missing one.
Ref<Object> Var::GetElementObject(const char16_t* name) const {
  if (!HasElement(name))
    return Ref<Object>();
  return m_w.arr->GetValue(m_w.arr->FindName(name)).GetObject();
}

int32_t Var::GetValueCount() const { return IsArray() ? m_w.arr->GetValueCount() : 0; }

// --- Equality ---------------------------------------------------------------------------------------

bool Var::IsEqual(const Var& other, bool caseSensitive) const {
  if (m_t != other.m_t) {
    // Relies on Uninit and Null having the lowest tags. Neither is converted, so each equals only
    // its own kind.
    if (m_t <= VarTypeNull || other.m_t <= VarTypeNull)
      return false;
    // The other side is converted to this side's kind, so the left operand decides how the two are
    // compared. The call then repeats with equal tags; if the conversion left the temporary
    // Uninit, it answers false.
    Var tmp = Converted(other, m_t);
    return IsEqual(tmp, caseSensitive);
  }
  const Word& o = other.m_w;
  switch (m_t) {
    case VarTypeUninit:
    case VarTypeNull:
      return true;
    case VarTypeStringA:
    case VarTypeJSFunction:
      if (StrA().GetChars() == other.StrA().GetChars())
        return true;
      return caseSensitive ? StrA() == other.StrA() : StrA().EqualsNoCase(other.StrA());
    case VarTypeStringW:
      if (Str().GetWChars() == other.Str().GetWChars())
        return true;
      return caseSensitive ? Str() == other.Str() : WStrICompare(Str().GetWChars(), other.Str().GetWChars()) == 0;
    case VarTypeChar:
    case VarTypeUChar:
    case VarTypeBool:
      // Only the low byte counts. A Char of -1 fills all 32 bits of the word, so comparing whole
      // words could tell apart two equal bytes that were widened differently. The next case does
      // the same with 16 bits.
      return (m_w.u32 & 0xFF) == (o.u32 & 0xFF);
    case VarTypeInt16:
    case VarTypeUInt16:
      return (m_w.u32 & 0xFFFF) == (o.u32 & 0xFFFF);
    case VarTypeInt32:
    case VarTypeUInt32:
    case VarTypeDateTime:
      return m_w.u32 == o.u32;
    case VarTypeInt64:
    case VarTypeUInt64:
      return m_w.u64 == o.u64;
    case VarTypeFloat:
      // Floating-point rules apply here and for Double: a NaN does not equal even itself, and -0
      // equals 0.
      return m_w.f == o.f;
    case VarTypeDouble:
      return m_w.d == o.d;
    case VarTypeNumeric:
      // Compares the stored form and not the number: 1 with scale 0 and 10 with scale 1 are the
      // same amount but not equal here.
      return memcmp(m_w.numeric, o.numeric, 12) == 0;
    case VarTypeObject:
    case VarTypeJSObjRef:
    case VarTypeCOMObject:
      return m_w.raw == o.raw;
    case VarTypeBlob: {
      const Buffer* a = m_w.blob;
      const Buffer* b = o.blob;
      if (a == b)
        return true;
      if (!a || !b || a->GetUsedSize() != b->GetUsedSize())
        return false;
      // The size is tested first, so memcmp is not called for empty buffers, whose data pointer
      // may be null.
      return a->GetUsedSize() == 0 || memcmp(a->GetData(), b->GetData(), size_t(a->GetUsedSize())) == 0;
    }
    case VarTypeArray:
    case VarTypeJSObj: {
      const VarArray* a = m_w.arr;
      const VarArray* b = o.arr;
      if (a == b)
        return true;
      if (a->GetValueCount() != b->GetValueCount())
        return false;
      // Elements are compared by position: 1, 2 does not equal 2, 1.
      for (int32_t i = 0, n = a->GetValueCount(); i < n; ++i) {
        if (!a->GetValue(i).Equals(b->GetValue(i)))
          return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Ignores case and reads a null text as the empty one. The two text kinds are compared in place;
// any other kind is converted to text first.
bool Var::EqualsText(const char16_t* text) const {
  if (m_t == VarTypeStringA)
    return StrA().EqualsNoCase(StringA(text ? text : u""));
  if (m_t == VarTypeStringW)
    return WStrICompare(Str().GetWChars(), text ? text : u"") == 0;
  return WStrICompare(GetStringW().GetWChars(), text ? text : u"") == 0;
}

// --- Text forms ---------------------------------------------------------------------------------------

bool Var::Format(String& out, const char16_t* format) const {
  out.Empty();
  // Find the one conversion: '%', flags, width, precision, length, letter.
  // The kind of value passed follows the conversion letter alone, so text
  // around the conversion can never change how the value is read.
  char16_t conversion = 0;
  int conversions = 0;
  // In "%5.1f%%" the scan passes over "5.1", takes f as the conversion and skips the doubled
  // percent sign, which leaves a count of 1.
  for (const char16_t* p = format ? format : u""; *p; ++p) {
    if (*p != u'%')
      continue;
    if (p[1] == u'%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && WStrChr(u"-+ #0123456789.'hlLqjzt", *p))
      ++p;
    // A format that ends inside a conversion, such as "%5", does not count it, so on its own it
    // ends in the error below.
    if (!*p)
      break;
    conversion = *p;
    ++conversions;
  }
  FormatValue value{};
  // Exactly one conversion is required, because exactly one value is passed: a second would have
  // nothing to read. A null format counts none, so it never reaches FormatValueText.
  if (conversions == 1 && WStrChr(u"cCdiouxX", conversion)) {
    value = FormatValue{FormatValue::Int, (long long)GetInt32(), 0, nullptr};
  } else if (conversions == 1 && WStrChr(u"eEfFgGaA", conversion)) {
    value = FormatValue{FormatValue::Real, 0, GetDouble(), nullptr};
  } else if (conversions == 1 && (conversion == u's' || conversion == u'S')) {
    String text = GetStringW();
    // Formatted right here because FormatValue holds only a pointer into the local text, which is
    // gone after this branch.
    out = FormatValueText(format, FormatValue{FormatValue::Text, 0, 0, text.GetWChars()});
    return true;
  } else {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    return false;
  }
  out = FormatValueText(format, value);
  return true;
}

namespace {

// The value as debug text, without recording conversion errors for kinds
// that have no text conversion.
String DumpText(const Var& v) {
  String s;
  switch (v.GetType()) {
    case VarTypeUninit:
    case VarTypeNull:
      return s;
    case VarTypeUChar:
    case VarTypeUInt16:
      s.Format(u"%u", unsigned(v.GetType() == VarTypeUChar ? v.GetUChar() : v.GetUInt16()));
      return s;
    case VarTypeFloat:
      s.Format(u"%g", double(v.GetFloat()));
      return s;
    case VarTypeNumeric: {
      uint8_t n[12];
      v.GetNumeric(n);
      // The twelve bytes in stored order, as 24 hex digits.
      for (uint8_t b : n) {
        String h;
        h.Format(u"%02x", unsigned(b));
        s += h;
      }
      return s;
    }
    case VarTypeJSFunction:
      return String(v.GetStringA());
    case VarTypeCOMObject:
      s.Format(u"<COM Object %p>", static_cast<const void*>(VarCoerceAccess::Word(v).com));
      return s;
    default:
      return v.GetStringW();
  }
}

void Spaces(OutputStream& out, int n) {
  for (int i = 0; i < n; ++i)
    out.WriteString(u" ");
}

// On one line, an array of two numbers reads like Array(2) = {[0] : Int32 = '1', [1,b] : Int32 =
// '2'}, with the name after the index when there is one. A JSObjRef takes the default case and is
// written as text, so a cycle through it is not walked.
void DumpValue(const Var& v, OutputStream& out, int indent, bool multiLine, bool leadingSpaces) {
  if (leadingSpaces)
    Spaces(out, indent);
  out.WriteString(v.GetTypeName());
  String s;
  switch (v.GetType()) {
    case VarTypeBlob: {
      Ref<Buffer> b = v.GetBlob();
      s.Format(u" <blob of %d bytes>", b ? b->GetUsedSize() : 0);
      out.WriteString(s.GetWChars());
      break;
    }
    case VarTypeArray:
    case VarTypeJSObj: {
      Ref<VarArray> a = v.AsArray();
      s.Format(u"(%d) = ", a->GetValueCount());
      out.WriteString(s.GetWChars());
      if (multiLine) {
        out.PrintLine(u"");
        Spaces(out, indent);
        out.PrintLine(u"{");
      } else {
        out.WriteString(u"{");
      }
      for (int32_t i = 0, n = a->GetValueCount(); i < n; ++i) {
        if (multiLine)
          Spaces(out, indent + 3);
        else if (i)
          out.WriteString(u", ");
        String head;
        head.Format(u"[%d", i);
        if (!a->GetName(i).IsEmpty()) {
          head += u",";
          head += a->GetName(i);
        }
        head += u"] : ";
        out.WriteString(head.GetWChars());
        // No leading spaces, since the element's index already stands on this line. The deeper
        // indent is for the lines of a nested array.
        DumpValue(a->GetValue(i), out, indent + 3, multiLine, false);
        if (multiLine)
          out.PrintLine(u"");
      }
      if (multiLine)
        Spaces(out, indent);
      out.WriteString(u"}");
      break;
    }
    case VarTypeObject: {
      Ref<Object> o = v.GetObject();
      if (o)
        s.Format(u" '%s' %p", o->GetClassName(), static_cast<const void*>(o.Get()));
      else
        s = u" <NULL Object>";
      out.WriteString(s.GetWChars());
      break;
    }
    default:
      out.WriteString(u" = '");
      out.WriteString(DumpText(v).GetWChars());
      out.WriteString(u"'");
      break;
  }
}

}  // namespace

void Var::Dump(OutputStream& out, int indent, bool multiLine) const {
  Status::Push();  // a debug dump leaves the caller's status as it was
  DumpValue(*this, out, indent, multiLine, true);
  Status::Pop();
}

// --- Automation values ---------------------------------------------------------------------------------

namespace {

// DT_ERR_COERCION_NYI for a value that has no automation form; an object is
// named by its script type (or class) so that the script sees what it passed.
void NoAutomationForm(const Var& v, plat::AutoValue& out) {
  // Leaving the result empty is the sign of refusal that the array case of ToVARIANT tests for.
  out.Clear();
  String from = VarTypeToName(v.GetType());
  if (v.GetType() == VarTypeObject) {
    Ref<Object> o = v.GetObject();
    const char16_t* kind = !o ? u"null" : *o->GetScriptTypeName() ? o->GetScriptTypeName() : o->GetClassName();
    from = from + u" (" + kind + u")";
  }
  DT_SET_ERROR(DT_ERR_COERCION_NYI, {u"from", from}, {u"to", u"COM Variant"});
}

}  // namespace

void Var::ToVARIANT(plat::AutoValue& out) const {
  using namespace plat;
  out.Clear();
  switch (m_t) {
    case VarTypeUninit:
      // The automation form of an omitted argument. It also keeps an Uninit element from looking
      // like AV_EMPTY, which would refuse the whole array that contains it. FromVARIANT turns it
      // back into Uninit.
      out.SetError(AE_PARAMNOTFOUND);
      return;
    case VarTypeNull:
      out.SetNull();
      return;
    case VarTypeStringA: {
      // 8-bit text is UTF-8 (a byte that is not reads as Latin-1).
      String text = String::FromUtf8OrLatin1(StrA().GetChars(), StrA().Length());
      out.SetBstr(text.GetWChars(), uint32_t(text.Length()));
      return;
    }
    case VarTypeStringW:
      out.SetBstr(Str().GetWChars(), uint32_t(Str().Length()));
      return;
    case VarTypeChar: out.SetI1(int8_t(m_w.i32)); return;
    case VarTypeUChar: out.SetUI1(uint8_t(m_w.u32)); return;
    case VarTypeInt16: out.SetI2(int16_t(m_w.i32)); return;
    case VarTypeUInt16: out.SetUI2(uint16_t(m_w.u32)); return;
    case VarTypeInt32: out.SetI4(m_w.i32); return;
    case VarTypeUInt32: out.SetUI4(m_w.u32); return;
    case VarTypeFloat: out.SetR4(m_w.f); return;
    case VarTypeDouble: out.SetR8(m_w.d); return;
    case VarTypeBool: out.SetBool(m_w.u32 != 0); return;
    case VarTypeDateTime:
      // An automation date counts days; the invalid date has no such form.
      if (m_w.u32 == VarInvalidDateTime)
        out.SetNull();
      else
        out.SetDate(DateTime(m_w.u32).ToOleDate());
      return;
    case VarTypeCOMObject:
      out.SetDispatch(m_w.com);
      return;
    case VarTypeObject: {
      // The automation object a script object wraps, as itself.
      AutoUnknown* wrapped = m_w.obj ? m_w.obj->AutomationObject() : nullptr;
      if (!wrapped)
        return NoAutomationForm(*this, out);
      out.SetDispatch(wrapped);
      return;
    }
    case VarTypeArray:
    case VarTypeJSObj: {
      // One dimension with lower bound 0, so element i keeps its index. The element names are not
      // carried over.
      AutoBound bound{uint32_t(m_w.arr->GetValueCount()), 0};
      AutoArray* array = AutoArray::Create(AV_VARIANT, 1, &bound);
      if (!array)
        return NoAutomationForm(*this, out);
      for (int32_t i = 0, n = m_w.arr->GetValueCount(); i < n; ++i) {
        AutoValue element;
        m_w.arr->GetValue(i).ToVARIANT(element);
        // One element without an automation form refuses the whole array. The result is still
        // empty from the Clear at the top, so the refusal passes up through nested arrays in the
        // same way.
        if (element.Type() == AV_EMPTY) {  // refused, and recorded
          AutoArray::Destroy(array);
          return;
        }
        array->PutElement(&i, element);
      }
      out.SetArray(array);
      return;
    }
    // 64-bit integers and bytes keep their value: an empty form would reach
    // a peer (a database parameter above all) as no value at all.
    case VarTypeInt64: out.SetI8(m_w.i64); return;
    case VarTypeUInt64: out.SetUI8(m_w.u64); return;
    case VarTypeBlob:
      // A null and an empty buffer both become a blob of size zero, which is still a value and not
      // Null.
      if (m_w.blob && m_w.blob->GetUsedSize() > 0)
        out.SetBlob(m_w.blob->GetData(), uint32_t(m_w.blob->GetUsedSize()));
      else
        out.SetBlob(nullptr, 0);
      return;
    case VarTypeNumeric: {
      // The exact decimal: scale and sign in word 0, the magnitude in words 1 and 2.
      uint32_t words[3];
      // For -12.34 word 0 is 0x80000002, the sign bit with scale 2, word 1 is 1234 and word 2, the
      // upper half of the magnitude, is 0.
      memcpy(words, m_w.numeric, sizeof words);
      AutoDecimal d;
      // 28 is the largest scale an automation decimal may have.
      d.scale = uint8_t(std::min<uint32_t>(words[0] & 0xFF, 28));
      d.negative = (words[0] & 0x80000000u) != 0;
      d.lo64 = uint64_t(words[1]) | (uint64_t(words[2]) << 32);
      out.SetDecimal(d);
      return;
    }
    default:
      // A reference into the value's own graph (a cycle) and a function have
      // no automation form.
      return NoAutomationForm(*this, out);
  }
}

namespace {

// Elements of the dimensions from dim on, at the indices fixed so far.
void FromAutoArray(Var& v, const plat::AutoArray& array, int dim, int32_t* indices) {
  v.Coerce(VarTypeUninit);
  v.Coerce(VarTypeArray);
  // These defaults describe an empty range, so if the bounds cannot be read, the loop does not
  // run.
  int32_t lower = 0, upper = -1;
  // Automation counts dimensions from 1, while dim counts from 0.
  array.GetLBound(dim + 1, &lower);
  array.GetUBound(dim + 1, &upper);
  Ref<VarArray> out = v.AsArray();
  // The counter is 64 bits wide because a 32-bit one could not step past an upper bound of
  // 2147483647 to end the loop.
  for (int64_t i = lower; i <= upper; ++i) {
    indices[dim] = int32_t(i);
    // Appended before the read, so an element that cannot be read still keeps its place. Positions
    // start at 0 whatever the lower bound: indices 1 to 3 become elements 0 to 2.
    Var& element = out->Append(String());
    // Each further dimension becomes a nested array: 2 by 3 gives two arrays of three values.
    if (dim + 1 < array.Dims()) {
      FromAutoArray(element, array, dim + 1, indices);
    } else {
      plat::AutoValue value;
      if (array.GetElement(indices, &value))
        element.FromVARIANT(value);
    }
  }
}

}  // namespace

void Var::FromVARIANT(const plat::AutoValue& in) {
  using namespace plat;
  // Cleared before anything else, so each early return below leaves the value Uninit.
  Coerce(VarTypeUninit);
  uint16_t type = in.Type();
  bool byRef = (type & AV_BYREF) != 0;
  uint16_t base = uint16_t(type & AV_TYPEMASK);

  if (type & AV_ARRAY) {
    // An array passed by reference is a pointer to the array pointer, and either of the two may be
    // null.
    AutoArray* array = byRef ? (in.ByRef() ? *static_cast<AutoArray**>(in.ByRef()) : nullptr) : in.Array();
    if (!array)
      return;
    int32_t indices[AutoArray::MaxDims] = {};
    FromAutoArray(*this, *array, 0, indices);
    return;
  }
  if (type & AV_VECTOR) {
    DT_SET_ERROR(DT_ERR_COERCION_NYI, {u"from", FormatValueText(u"COM Variant Type %d", FormatValue{FormatValue::Int, type, 0, nullptr})}, {u"to", VarTypeToName(VarTypeUninit)});
    return;
  }
  if (byRef) {
    void* p = in.ByRef();
    if (!p)
      return;
    // What the reference points at is read into a value of the same type without the reference
    // flag, and the call is repeated with it. The switch further down thus stays the one place
    // that maps types to tags.
    AutoValue value;
    switch (base) {
      case AV_VARIANT: FromVARIANT(*static_cast<const AutoValue*>(p)); return;
      case AV_I1: value.SetI1(*static_cast<int8_t*>(p)); break;
      case AV_UI1: value.SetUI1(*static_cast<uint8_t*>(p)); break;
      case AV_I2: value.SetI2(*static_cast<int16_t*>(p)); break;
      case AV_UI2: value.SetUI2(*static_cast<uint16_t*>(p)); break;
      case AV_I4: case AV_INT: value.SetI4(*static_cast<int32_t*>(p)); break;
      case AV_UI4: case AV_UINT: case AV_HRESULT: value.SetUI4(*static_cast<uint32_t*>(p)); break;
      case AV_R4: value.SetR4(*static_cast<float*>(p)); break;
      case AV_R8: value.SetR8(*static_cast<double*>(p)); break;
      case AV_CY: value.SetCy(*static_cast<int64_t*>(p)); break;
      case AV_DATE: value.SetDate(*static_cast<double*>(p)); break;
      // The raw 16 bits are kept, so that the AV_BOOL case below judges them.
      case AV_BOOL: value.SetBoolRaw(*static_cast<int16_t*>(p)); break;
      case AV_DECIMAL: value.SetDecimal(*static_cast<AutoDecimal*>(p)); break;
      case AV_BSTR: {
        const char16_t* s = *static_cast<char16_t**>(p);
        value.SetBstr(s, AutoStringLen(s));
        break;
      }
      case AV_DISPATCH: case AV_UNKNOWN: value.SetDispatch(*static_cast<AutoUnknown**>(p)); break;
      // Keeps the reference flag as a mark for a type not handled here. The test below must catch
      // it, as the recursive call would otherwise come back to this point without end.
      default: value.SetByRef(base, p); break;
    }
    if (value.Type() & AV_BYREF) {
      String from = FormatValueText(u"COM Variant Type %d", FormatValue{FormatValue::Int, type, 0, nullptr});
      DT_SET_ERROR(DT_ERR_COERCION_NYI, {u"from", from}, {u"to", VarTypeToName(VarTypeUninit)});
      return;
    }
    FromVARIANT(value);
    return;
  }

  switch (type) {
    case AV_EMPTY:
    case AV_ERROR:
    case AV_VOID:
      return;
    case AV_NULL: SetNull(); return;
    case AV_I1: SetChar(in.I1()); return;
    case AV_UI1: SetUChar(in.UI1()); return;
    case AV_I2: SetInt16(in.I2()); return;
    case AV_UI2: SetUInt16(in.UI2()); return;
    case AV_I4: case AV_INT: SetInt32(in.I4()); return;
    case AV_UI4: case AV_UINT: case AV_HRESULT: SetUInt32(in.UI4()); return;
    case AV_R4: SetFloat(in.R4()); return;
    case AV_R8: SetDouble(in.R8()); return;
    case AV_CY:
    case AV_DECIMAL: {
      // Currency and decimal amounts become a Double, so a Numeric sent out by ToVARIANT does not
      // come back as a Numeric, and digits beyond a double's precision are lost.
      double d = 0;
      in.ToDouble(&d);
      SetDouble(d);
      return;
    }
    case AV_DATE: SetDateTime(OleDateToSeconds(in.Date())); return;
    // A null BSTR means an empty string in automation, so it becomes an empty text and not Uninit.
    case AV_BSTR: SetStringW(String(in.Bstr() ? in.Bstr() : u"", int(AutoStringLen(in.Bstr())))); return;
    case AV_LPWSTR: SetStringW(in.LpWStr()); return;
    case AV_LPSTR: SetStringA(in.LpStr()); return;
    // True in automation is -1, with all sixteen bits set, and only that value is taken as true.
    case AV_BOOL: SetBool(in.BoolRaw() == -1); return;
    case AV_DISPATCH:
    case AV_UNKNOWN:
      // A null object leaves the value Uninit, as SetCOMObject does.
      SetCOMObject(in.Object());
      return;
    case AV_SAFEARRAY: {
      if (!in.Array())
        return;
      int32_t indices[AutoArray::MaxDims] = {};
      FromAutoArray(*this, *in.Array(), 0, indices);
      return;
    }
    case AV_BLOB: {
      const AutoBlob& blob = in.Blob();
      // The bytes are copied into a new buffer. This Ref holds it until SetBlob has taken the
      // value's own reference. With size zero nothing is written, and the value is a Blob over an
      // empty buffer.
      Ref<Buffer> buffer = DT_NEW Buffer(int32_t(blob.size));
      if (blob.size)
        buffer->Write(0, blob.data, int32_t(blob.size));
      SetBlob(buffer.Get());
      return;
    }
    default: {
      // An unknown type is recorded as an error by its number, and the value stays Uninit.
      String from = FormatValueText(u"COM Variant Type %d", FormatValue{FormatValue::Int, type, 0, nullptr});
      DT_SET_ERROR(DT_ERR_COERCION_NYI, {u"from", from}, {u"to", VarTypeToName(VarTypeUninit)});
      return;
    }
  }
}
