// The automation value: the tagged value that crosses the automation
// boundary (calls by member name, ADO-style providers, controls). It owns
// what it holds: UTF-16 strings with a length prefix, arrays of up to
// MaxDims dimensions, and counted references to automation objects.
//
// Values by reference (AV_BYREF) point at storage owned by someone else and
// are never freed by the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// Value kinds. The numbers are fixed: stored values and peers use them.
enum AutoType : uint16_t {
  AV_EMPTY = 0,
  AV_NULL = 1,
  AV_I2 = 2,
  AV_I4 = 3,
  AV_R4 = 4,
  AV_R8 = 5,
  AV_CY = 6,        // currency: signed 64-bit count of 1/10000
  AV_DATE = 7,      // days since 30 December 1899 as a double, the fraction is the time of day
  AV_BSTR = 8,      // owned UTF-16 string
  AV_DISPATCH = 9,  // automation object
  AV_ERROR = 10,    // status code (an omitted argument is AV_ERROR with AE_PARAMNOTFOUND)
  AV_BOOL = 11,     // -1 true, 0 false
  AV_VARIANT = 12,  // only as an array element type or by reference
  AV_UNKNOWN = 13,  // counted object without member calls
  AV_DECIMAL = 14,  // 96-bit integer with scale and sign
  AV_I1 = 16,
  AV_UI1 = 17,
  AV_UI2 = 18,
  AV_UI4 = 19,
  AV_I8 = 20,
  AV_UI8 = 21,
  AV_INT = 22,
  AV_UINT = 23,
  AV_VOID = 24,
  AV_HRESULT = 25,
  AV_SAFEARRAY = 27,  // an array of AutoValue elements held in the value
  AV_LPSTR = 30,      // owned 8-bit text
  AV_LPWSTR = 31,     // owned UTF-16 text
  AV_BLOB = 65,       // owned bytes
  AV_VECTOR = 0x1000,
  AV_ARRAY = 0x2000,
  AV_BYREF = 0x4000,
  AV_TYPEMASK = 0x0FFF,
};

// The status of an omitted optional argument.
constexpr int32_t AE_PARAMNOTFOUND = int32_t(0x80020004);

class AutoValue;
class AutoArray;

// --- Owned UTF-16 strings ----------------------------------------------------

// A string is a pointer to zero-terminated UTF-16 units preceded by a 32-bit
// byte length. A null string is an empty one.
char16_t* AutoStringAlloc(const char16_t* text, uint32_t length);
char16_t* AutoStringAllocZ(const char16_t* text);
void AutoStringFree(char16_t* s);
uint32_t AutoStringLen(const char16_t* s);  // in units

// --- Objects -----------------------------------------------------------------

// A counted automation object. The automation object model derives from it.
class AutoUnknown {
public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Reads a property by name; false when the object has no member calls or no
  // such property. The default has no member calls.
  virtual bool GetPropertyByName(const char16_t* name, AutoValue* result);

protected:
  virtual ~AutoUnknown() = default;
};

// --- Values ------------------------------------------------------------------

struct AutoDecimal {
  uint8_t scale = 0;  // powers of ten to divide by, 0..28
  bool negative = false;
  uint32_t hi32 = 0;
  uint64_t lo64 = 0;
};

struct AutoBlob {
  uint32_t size = 0;
  uint8_t* data = nullptr;
};

class AutoValue {
public:
  AutoValue() { m_u.i8 = 0; }
  ~AutoValue() { Clear(); }
  AutoValue(const AutoValue& other);
  AutoValue& operator=(const AutoValue& other);
  AutoValue(AutoValue&& other) noexcept;
  AutoValue& operator=(AutoValue&& other) noexcept;

  uint16_t Type() const { return m_type; }
  // Releases what the value owns; the value becomes AV_EMPTY.
  void Clear();

  // Setters: each clears first.
  void SetNull();
  void SetError(int32_t code);
  void SetI1(int8_t v);
  void SetUI1(uint8_t v);
  void SetI2(int16_t v);
  void SetUI2(uint16_t v);
  void SetI4(int32_t v);
  void SetUI4(uint32_t v);
  void SetInt(int32_t v);
  void SetUInt(uint32_t v);
  void SetI8(int64_t v);
  void SetUI8(uint64_t v);
  void SetHResult(int32_t v);
  void SetR4(float v);
  void SetR8(double v);
  void SetCy(int64_t tenThousandths);
  void SetDate(double oleDate);
  void SetDecimal(const AutoDecimal& d);
  void SetBool(bool v);  // stored as -1 or 0
  void SetBoolRaw(int16_t v);
  void SetBstr(const char16_t* text, uint32_t length);
  void SetLpStr(const char* text);
  void SetLpWStr(const char16_t* text);
  void SetBlob(const void* data, uint32_t size);
  // Takes one more reference on the object (null allowed).
  void SetDispatch(AutoUnknown* object);
  void SetUnknown(AutoUnknown* object);
  // Takes ownership of the array; the kind is AV_ARRAY | its element type.
  void SetArray(AutoArray* array);
  // Takes ownership of the array as an AV_SAFEARRAY value (elements are values).
  void SetSafeArray(AutoArray* array);
  // A value by reference: type | AV_BYREF pointing at storage of that kind
  // (for AV_VARIANT an AutoValue, for arrays an AutoArray*, for AV_BSTR a
  // char16_t*). Nothing is owned.
  void SetByRef(uint16_t type, void* storage);

  int8_t I1() const { return m_u.i1; }
  uint8_t UI1() const { return m_u.ui1; }
  int16_t I2() const { return m_u.i2; }
  uint16_t UI2() const { return m_u.ui2; }
  int32_t I4() const { return m_u.i4; }
  uint32_t UI4() const { return m_u.ui4; }
  int64_t I8() const { return m_u.i8; }
  uint64_t UI8() const { return m_u.ui8; }
  float R4() const { return m_u.r4; }
  double R8() const { return m_u.r8; }
  int64_t Cy() const { return m_u.i8; }
  double Date() const { return m_u.r8; }
  int16_t BoolRaw() const { return m_u.i2; }
  int32_t Error() const { return m_u.i4; }
  const AutoDecimal& Decimal() const { return m_dec; }
  const char16_t* Bstr() const { return m_u.wstr; }
  const char* LpStr() const { return m_u.str; }
  const char16_t* LpWStr() const { return m_u.wstr; }
  const AutoBlob& Blob() const { return m_blob; }
  AutoUnknown* Object() const { return m_u.unk; }
  AutoArray* Array() const { return m_u.array; }
  void* ByRef() const { return m_u.ref; }

  // Converts the numeric kinds (AV_CY, AV_DECIMAL and the plain numbers) to
  // a double; false for any other kind.
  bool ToDouble(double* out) const;

private:
  void CopyFrom(const AutoValue& other);

  uint16_t m_type = AV_EMPTY;
  union {
    int8_t i1;
    uint8_t ui1;
    int16_t i2;
    uint16_t ui2;
    int32_t i4;
    uint32_t ui4;
    int64_t i8;
    uint64_t ui8;
    float r4;
    double r8;
    char* str;
    char16_t* wstr;
    AutoUnknown* unk;
    AutoArray* array;
    void* ref;
  } m_u;
  AutoDecimal m_dec;
  AutoBlob m_blob;
};

// --- Arrays ------------------------------------------------------------------

struct AutoBound {
  uint32_t count = 0;
  int32_t lower = 0;
};

class AutoArray {
public:
  static constexpr int MaxDims = 20;

  // An array of the element type (a scalar kind, AV_BSTR, AV_DISPATCH,
  // AV_UNKNOWN or AV_VARIANT) with the given bounds, every element empty of
  // that type. Null when dims is outside 1..MaxDims or the element count
  // overflows.
  static AutoArray* Create(uint16_t elementType, int dims, const AutoBound* bounds);
  static void Destroy(AutoArray* a);
  AutoArray* Clone() const;

  uint16_t ElementType() const { return m_elementType; }
  int Dims() const { return int(m_bounds.size()); }
  // Bounds of a dimension, 1-based as automation counts them.
  bool GetLBound(int dim, int32_t* lower) const;
  bool GetUBound(int dim, int32_t* upper) const;
  size_t ElementCount() const { return m_elements.size(); }

  // Copies the element at the indices (one per dimension, first dimension
  // first) into out; false when an index is out of range.
  bool GetElement(const int32_t* indices, AutoValue* out) const;
  // Stores a copy of the value; false when an index is out of range or the
  // value's kind does not match the element type (AV_VARIANT accepts any).
  bool PutElement(const int32_t* indices, const AutoValue& value);

private:
  AutoArray() = default;
  bool Offset(const int32_t* indices, size_t* offset) const;

  uint16_t m_elementType = AV_VARIANT;
  std::vector<AutoBound> m_bounds;
  std::vector<AutoValue> m_elements;
};

}  // namespace plat
