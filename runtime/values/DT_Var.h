// Var: the one dynamically typed value of the runtime.
//
// A Var holds one value of one of 24 kinds, named by its type tag. Arrays and
// script objects (Array, JSObj) are ordered lists of named elements held in a
// counted VarArray, so one Var can carry a tree of values; JSObjRef values
// refer, uncounted, to an array held elsewhere in the same graph, which makes
// the tree a graph (shared parts and cycles).
//
// Layout: the tag and one 64-bit value word. Integers up to 64 bits, Float,
// Double, Bool and DateTime live in the word; texts are a String or StringA
// placed in the word; Numeric (12 opaque bytes) is a heap block the value
// owns; Blob, Array, JSObj and Object are counted references; COM Object is an
// automation object with one reference taken; JSObjRef is an uncounted array
// pointer counted in the shared-array registry.
//
// Invariants:
//  - A Var changes tag only through Coerce (setters clear and coerce, getters
//    coerce copies), and after Coerce(t) the tag is t.
//  - An Uninit value has a zero value word.
//  - Every JSObjRef is counted once in the shared-array registry.
//  - Elements are moved inside their arrays as raw bytes; a Var holds no
//    pointer into itself, so that is safe.
#pragma once

#include <cstdint>
#include <new>

#include "core/DT_Array.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Buffer;
class OutputStream;
class InputStream;
class VarArray;
namespace plat {
class AutoUnknown;
class AutoValue;
}  // namespace plat

enum VarType : int32_t {
  VarTypeUninit = 0,
  VarTypeNull = 1,
  VarTypeStringA = 2,
  VarTypeStringW = 3,
  VarTypeChar = 4,
  VarTypeUChar = 5,
  VarTypeInt16 = 6,
  VarTypeUInt16 = 7,
  VarTypeInt32 = 8,
  VarTypeUInt32 = 9,
  VarTypeInt64 = 10,
  VarTypeUInt64 = 11,
  VarTypeFloat = 12,
  VarTypeDouble = 13,
  VarTypeNumeric = 14,
  VarTypeDateTime = 15,
  VarTypeBool = 16,
  VarTypeBlob = 17,
  VarTypeArray = 18,
  VarTypeObject = 19,
  VarTypeCOMObject = 20,
  VarTypeJSObjRef = 21,
  VarTypeJSFunction = 22,
  VarTypeJSObj = 23,
  VarTypeMAC = 24,
};

// The DateTime value as a Var holds it: seconds since 30 December 1899
// 00:00:00 local time; all bits set is the invalid date.
constexpr uint32_t VarInvalidDateTime = 0xFFFFFFFFu;

// Type names: tags 2 and 3 are both "String" unless detailed.
const char16_t* VarTypeToName(int32_t tag, bool detailed = false);
// Tag of a type name, ignoring case; 0 for names that are no storable type.
int32_t VarTypeFromName(const char16_t* name);

struct VarCopyContext;

class Var : public Object {
  DT_OBJECT(Var, Object)

public:
  Var() { m_w.raw = 0; }
  Var(const Var& other);
  Var& operator=(const Var& other);
  // Inline: a value that holds nothing to let go of (a number, a date, Null)
  // is the usual one on the hot paths (a native getter's answer).
  ~Var() override {
    if (!IsPlainTag(m_t)) ReleaseHeld();
  }

  // Tags whose value word holds no text, block or reference: such a value
  // is overwritten in place; every other tag is let go of first.
  static bool IsPlainTag(int32_t tag) { return uint32_t(tag) < 32 && ((kPlainTags >> tag) & 1u) != 0; }

  static Var VarFromChars(const char* text);
  static Var VarFromStringA(const StringA& text);
  static Var VarFromWChars(const char16_t* text);
  static Var VarFromString(const String& text);
  static Var VarFromBool(bool value);
  static Var VarFromInt32(int32_t value);
  static Var VarFromUInt32(uint32_t value);
  static Var VarFromVARIANT(const plat::AutoValue& value);

  Var& AssignVar(const Var& other) { return *this = other; }
  Var& AssignString(const String& text) {
    SetStringW(text);
    return *this;
  }

  int32_t GetType() const { return m_t; }
  bool IsArray() const { return m_t == VarTypeArray || m_t == VarTypeJSObj; }
  const char16_t* GetTypeName() const { return VarTypeToName(m_t, false); }

  // --- Conversion ----------------------------------------------------------
  // Converts in place through the conversion table; the tag is t afterwards.
  // An unsupported pair records DT_ERR_COERCION_NYI, a number that t cannot
  // hold DT_ERR_COERCION_RANGE; both leave t's initial value.
  void Coerce(int32_t t);
  // True when the table holds a real converter for (current tag, t).
  bool CanCoerce(int32_t t) const;
  // As Coerce, with 8-bit text in UTF-8: StringW (or any value's wide text)
  // to StringA encodes UTF-8, StringA to StringW decodes UTF-8 with each byte
  // that is not UTF-8 widened as Latin-1. The conversion of values handed to
  // stores, settings and native libraries, so no character is cut to its low
  // byte on the way.
  void CoerceUtf8(int32_t t);
  // 8-bit text becomes wide text, read as UTF-8 (bytes that are not UTF-8
  // as Latin-1), the way stores hand 8-bit text back; any other value stays
  // as it is. What a stored value passes through on its way to an element,
  // a caption or a macro expansion.
  void WidenUtf8();

  // --- Setters: clear, coerce to the tag, store --------------------------------
  void SetUninit();
  void Clear() { SetUninit(); }
  void SetNull();
  void SetStringA(const StringA& text);
  void SetStringA(const char* text);
  void SetStringW(const String& text);
  // Takes the text over without touching its reference count.
  void SetStringW(String&& text);
  void SetStringW(const char16_t* text);
  void SetString(const String& text) { SetStringW(text); }
  void SetChar(int8_t value);
  void SetUChar(uint8_t value);
  void SetInt16(int16_t value);
  void SetUInt16(uint16_t value);
  void SetInt32(int32_t value) {
    if (!IsPlainTag(m_t)) Coerce(VarTypeUninit);
    m_t = VarTypeInt32;
    m_w.raw = 0;
    m_w.i32 = value;
  }
  void SetUInt32(uint32_t value);
  void SetInt64(int64_t value);
  void SetUInt64(uint64_t value);
  void SetFloat(float value);
  void SetDouble(double value);
  void SetNumeric(const uint8_t bytes[12]);
  void SetDateTime(uint32_t seconds);
  void SetBool(bool value);
  // Same object: nothing changes. A null object gives Object with a null pointer.
  void SetObject(Object* object);
  // A null buffer leaves the value Uninit.
  void SetBlob(Buffer* buffer);
  // Takes one reference; a null object leaves the value Uninit.
  void SetCOMObject(plat::AutoUnknown* object);
  // Refers to an array held elsewhere in the same graph (counted in the registry).
  void SetJSObjRef(VarArray* array);
  void SetJSFunction(const StringA& source);
  // Array holding a copy of every element of the array.
  void SetArrayCopy(const VarArray* array);

  // --- Typed getters: the value in the asked type, never changing the Var -----
  bool GetBool() const;
  int8_t GetChar() const;
  uint8_t GetUChar() const;
  int16_t GetInt16() const;
  uint16_t GetUInt16() const;
  int32_t GetInt32() const;
  uint32_t GetUInt32() const;
  int64_t GetInt64() const;
  uint64_t GetUInt64() const;
  float GetFloat() const;
  double GetDouble() const;
  uint32_t GetDateTime() const;
  StringA GetStringA() const;
  String GetStringW() const;
  String GetString() const { return GetStringW(); }
  // The held text without a copy, when the value is a StringW; else null.
  const String* PeekStringW() const { return m_t == VarTypeStringW ? &Str() : nullptr; }
  const int32_t* PeekInt32() const { return m_t == VarTypeInt32 ? &m_w.i32 : nullptr; }
  const StringA* PeekStringA() const { return m_t == VarTypeStringA ? &StrA() : nullptr; }
  // The held word of a UInt32 or a Double, without the conversion the getters
  // above fall back to; null for any other tag.
  const uint32_t* PeekUInt32() const { return m_t == VarTypeUInt32 ? &m_w.u32 : nullptr; }
  const double* PeekDouble() const { return m_t == VarTypeDouble ? &m_w.d : nullptr; }
  // The 12 Numeric bytes (zero for other tags).
  void GetNumeric(uint8_t out[12]) const;

  // --- Reference getters: never convert ------------------------------------------
  Ref<Object> GetObject() const;
  Ref<Buffer> GetBlob() const;
  Ref<VarArray> AsArray() const;
  // The held array without a reference taken (Array or JSObj); else null.
  VarArray* PeekArray() const { return IsArray() ? m_w.arr : nullptr; }
  // The object with one more reference taken (the caller releases it); null otherwise.
  plat::AutoUnknown* GetCOMObject() const;
  // The referred array of a JSObjRef (uncounted); null otherwise.
  VarArray* GetJSObjRef() const { return m_t == VarTypeJSObjRef ? m_w.arr : nullptr; }
  // Converts to Array first unless the value is Array or JSObj.
  Ref<VarArray> GetArray();

  // --- Elements ------------------------------------------------------------------
  Var& ElementAt(int32_t index);
  Var& operator[](int32_t index) { return ElementAt(index); }
  Var& ElementByName(const char16_t* name);
  Var& ElementByName(const String& name) { return ElementByName(name.GetWChars()); }
  Var& operator[](const char16_t* name) { return ElementByName(name); }
  // The value must already be an array (programming error otherwise).
  Var& ElementByNameChecked(const char16_t* name);
  bool HasElement(const char16_t* name) const;
  bool GetElementBool(const char16_t* name, bool defaultValue) const;
  int32_t GetElementInt32(const char16_t* name, int32_t defaultValue) const;
  StringA GetElementStringA(const char16_t* name, const char* defaultText) const;
  String GetElementStringW(const char16_t* name, const char16_t* defaultText) const;
  String GetElementString(const char16_t* name, const char16_t* defaultText) const {
    return GetElementStringW(name, defaultText);
  }
  Ref<Object> GetElementObject(const char16_t* name) const;
  int32_t GetValueCount() const;

  // --- Equality ------------------------------------------------------------------
  bool IsEqual(const Var& other, bool caseSensitive) const;
  bool Equals(const Var& other) const { return IsEqual(other, false); }
  bool NotEquals(const Var& other) const { return !IsEqual(other, false); }
  bool EqualsText(const char16_t* text) const;

  // --- Text forms -----------------------------------------------------------------
  // Formats the value with a printf format holding exactly one conversion:
  // c C d i o u x X take the value as an Int32, e E f F g G a A as a Double,
  // s S as its text. Any other format records DT_ERR_INVALID_ARG and answers false.
  bool Format(String& out, const char16_t* format) const;
  // Debug output: type name and value; arrays element by element.
  void Dump(OutputStream& out, int indent, bool multiLine) const;

  // --- Automation values --------------------------------------------------------------
  // Numeric becomes an exact decimal; an Object becomes the automation object
  // it stands for (Object::AutomationObject), one more reference taken, so
  // that a connection a script made reaches a recordset's Open or
  // ActiveConnection as itself.
  //
  // Never an empty value in place of the one given: every value that
  // converts comes out as something other than AV_EMPTY (Uninit as the
  // omitted argument). A value without an automation form (an Object that
  // stands for none, a JSFunction, a JSObjRef, or an array holding one of
  // them) comes out AV_EMPTY with DT_ERR_COERCION_NYI recorded, so a caller
  // tests the output's type and never passes such a value on.
  void ToVARIANT(plat::AutoValue& out) const;
  void FromVARIANT(const plat::AutoValue& value);

  // --- Binary form ------------------------------------------------------------------
  // Writes the value with everything it holds (no header).
  bool Serialize(OutputStream& out) const;
  // Clears the value and reads one encoded value. Input is checked: a bad
  // tag, length, count, depth or reference records DT_ERR_BAD_VAR_DATA and
  // leaves the value Uninit.
  bool Deserialize(InputStream& in);
  // Turns every function (at any depth) into its source text, as values
  // from outside the process must carry no function that could be compiled.
  void DisarmFunctions();

  // Copy by the graph rules: arrays are duplicated, JSObjRef values re-pointed
  // at the copies of their arrays.
  void CopyFrom(const Var& source);
  // Exchanges two values without copying.
  void Swap(Var& other);

  // The value word (see the layout above); for the conversion and binary-form sources.
  union Word {
    uint64_t raw;
    alignas(8) unsigned char text[8];  // a String or StringA lives here
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    uint8_t* numeric;  // 12-byte heap block
    Object* obj;
    Buffer* blob;
    VarArray* arr;
    plat::AutoUnknown* com;
  };

private:
  friend struct VarCoerceAccess;
  static constexpr uint32_t kPlainTags =
      (1u << VarTypeUninit) | (1u << VarTypeNull) | (1u << VarTypeChar) | (1u << VarTypeUChar) |
      (1u << VarTypeInt16) | (1u << VarTypeUInt16) | (1u << VarTypeInt32) | (1u << VarTypeUInt32) |
      (1u << VarTypeInt64) | (1u << VarTypeUInt64) | (1u << VarTypeFloat) | (1u << VarTypeDouble) |
      (1u << VarTypeDateTime) | (1u << VarTypeBool);
  // Lets go of what the value holds (its tag is not a plain one).
  void ReleaseHeld();
  friend struct VarSerialAccess;
  friend class VarArray;

  void CopyWithin(const Var& source, VarCopyContext& context);
  void ResolveCopiedRefs(VarCopyContext& context);
  // Clears and makes the value an empty array of the tag.
  void MakeArray(int32_t tag);

  String& Str() { return *std::launder(reinterpret_cast<String*>(m_w.text)); }
  const String& Str() const { return *std::launder(reinterpret_cast<const String*>(m_w.text)); }
  StringA& StrA() { return *std::launder(reinterpret_cast<StringA*>(m_w.text)); }
  const StringA& StrA() const { return *std::launder(reinterpret_cast<const StringA*>(m_w.text)); }

  int32_t m_t = VarTypeUninit;
  Word m_w;
};

static_assert(sizeof(String) == sizeof(uint64_t) && sizeof(StringA) == sizeof(uint64_t),
              "texts are placed in the value word");

// One element of an array value.
struct VarElement {
  String name;
  Var value;
};

// The element block of Array and JSObj values: elements in insertion order,
// names not unique and matched without regard to case (the first match wins).
class VarArray : public Object {
  DT_OBJECT(VarArray, Object)

public:
  VarArray();
  ~VarArray() override;

  int32_t GetValueCount() const { return m_elements.GetCount(); }
  VarElement& GetElement(int32_t index) const { return m_elements.At(index); }
  Var& GetValue(int32_t index) const { return m_elements.At(index).value; }
  const String& GetName(int32_t index) const { return m_elements.At(index).name; }
  // First element of that name, ignoring case; -1 when none.
  int32_t FindName(const char16_t* name) const;
  // Appends an element and returns its value (which may move when the array grows).
  Var& Append(const String& name);
  Var& Append(const String& name, const Var& value);
  // Appends an unnamed Uninit element.
  Var& Append();
  void Reserve(int32_t count);
  void RemoveAt(int32_t index) { m_elements.RemoveAt(index); }
  void RemoveAll() { m_elements.RemoveAll(); }

  // A number that identifies the array among live arrays (shown in texts).
  uint32_t GetId() const { return m_id; }

private:
  friend void VarRegistryAdd(VarArray* array);

  ObjArray<VarElement> m_elements;
  uint32_t m_id;
  // Set (atomically) once the registry has counted the array: only then may
  // it have an entry.
  bool m_registered = false;
};

// --- The shared-array registry ---------------------------------------------------
// Which arrays JSObjRef values refer to, with a count per array. One process-
// wide map under one mutex.
void VarInit();
void VarTerm();
void VarRegistryAdd(VarArray* array);
void VarRegistryRemove(VarArray* array);
bool VarRegistryContains(const VarArray* array);
// The identifying number recorded for a registered array (0 when absent).
uint32_t VarRegistryId(const VarArray* array);
