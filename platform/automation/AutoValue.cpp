// The automation value: ownership rules and the numeric change of kind to a
// double for currency and decimal values.
#include "platform/automation/AutoValue.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace plat {

// --- Strings -----------------------------------------------------------------

char16_t* AutoStringAlloc(const char16_t* text, uint32_t length) {
  // Keeps the byte length within the 32-bit prefix: the largest length allowed, 0x3FFFFFF0 units,
  // is 0x7FFFFFE0 bytes.
  if (length > 0x3FFFFFF0u)
    return nullptr;
  // Prefix, units and terminator in one block. A length of 3 takes 4 + 4 * 2 = 12 bytes, and the
  // prefix holds 6, as the terminator is not counted.
  auto* block = static_cast<uint8_t*>(malloc(4 + (size_t(length) + 1) * 2));
  if (!block)
    return nullptr;
  uint32_t bytes = length * 2;
  memcpy(block, &bytes, 4);
  // Callers get a pointer past the prefix, so these strings must go back through AutoStringFree
  // and never straight to free.
  auto* s = reinterpret_cast<char16_t*>(block + 4);
  // Null text with a length gives that many zero units, a buffer to fill in later.
  if (text && length)
    memcpy(s, text, size_t(length) * 2);
  else if (length)
    memset(s, 0, size_t(length) * 2);
  s[length] = 0;
  return s;
}

// Measures up to the first zero unit. Null text gives an allocated string of length 0, not a null
// pointer.
char16_t* AutoStringAllocZ(const char16_t* text) {
  uint32_t n = 0;
  if (text) {
    while (text[n])
      ++n;
  }
  return AutoStringAlloc(text, n);
}

void AutoStringFree(char16_t* s) {
  if (s)
    free(reinterpret_cast<uint8_t*>(s) - 4);
}

// Reads the prefix instead of searching for a terminator, so zero units inside the text count. The
// pointer must come from AutoStringAlloc or AutoStringAllocZ.
uint32_t AutoStringLen(const char16_t* s) {
  if (!s)
    return 0;
  uint32_t bytes;
  memcpy(&bytes, reinterpret_cast<const uint8_t*>(s) - 4, 4);
  return bytes / 2;
}

bool AutoUnknown::GetPropertyByName(const char16_t*, AutoValue*) { return false; }

// --- Values --------------------------------------------------------------------

AutoValue::AutoValue(const AutoValue& other) {
  m_u.i8 = 0;
  CopyFrom(other);
}

AutoValue& AutoValue::operator=(const AutoValue& other) {
  // Without this test, assigning a value to itself would free its contents before copying them.
  if (this != &other) {
    Clear();
    CopyFrom(other);
  }
  return *this;
}

// Takes over the pointers without copying or adding references. The source must then become
// AV_EMPTY, or both destructors would release the same thing.
AutoValue::AutoValue(AutoValue&& other) noexcept
    : m_type(other.m_type), m_u(other.m_u), m_dec(other.m_dec), m_blob(other.m_blob) {
  other.m_type = AV_EMPTY;
  other.m_u.i8 = 0;
  other.m_blob = AutoBlob();
}

AutoValue& AutoValue::operator=(AutoValue&& other) noexcept {
  if (this != &other) {
    Clear();
    m_type = other.m_type;
    m_u = other.m_u;
    m_dec = other.m_dec;
    m_blob = other.m_blob;
    other.m_type = AV_EMPTY;
    other.m_u.i8 = 0;
    other.m_blob = AutoBlob();
  }
  return *this;
}

// Overwrites the members without releasing them, so the value must own nothing on entry. The plain
// copy of the union is enough for numbers; kinds that own something then replace the shared
// pointer with their own copy or reference.
void AutoValue::CopyFrom(const AutoValue& o) {
  m_type = o.m_type;
  m_u = o.m_u;
  m_dec = o.m_dec;
  // Starts empty so that the source's bytes are never shared, even if the allocation below fails.
  m_blob = AutoBlob();
  // The flags are tested before the switch because a flagged kind matches none of its cases: a
  // string by reference is 0x4008, not 8. By reference, the copy points at the same storage.
  if (m_type & AV_BYREF)
    return;
  if (m_type & AV_ARRAY) {
    m_u.array = o.m_u.array ? o.m_u.array->Clone() : nullptr;
    return;
  }
  switch (m_type) {
    case AV_BSTR:
      // Copies by the stored length, so zero units inside the text survive. The AV_LPWSTR case
      // below stops at the first zero.
      m_u.wstr = o.m_u.wstr ? AutoStringAlloc(o.m_u.wstr, AutoStringLen(o.m_u.wstr)) : nullptr;
      break;
    case AV_LPWSTR:
      m_u.wstr = o.m_u.wstr ? AutoStringAllocZ(o.m_u.wstr) : nullptr;
      break;
    case AV_LPSTR:
      m_u.str = o.m_u.str ? strdup(o.m_u.str) : nullptr;
      break;
    case AV_DISPATCH:
    case AV_UNKNOWN:
      // Both values refer to the same object; only its count goes up, to be matched by the Release
      // in Clear.
      if (m_u.unk)
        m_u.unk->AddRef();
      break;
    case AV_SAFEARRAY:
      m_u.array = o.m_u.array ? o.m_u.array->Clone() : nullptr;
      break;
    case AV_BLOB:
      if (o.m_blob.size) {
        m_blob.data = static_cast<uint8_t*>(malloc(o.m_blob.size));
        // If memory runs out, the copy stays an AV_BLOB with size 0 and null data.
        if (m_blob.data) {
          memcpy(m_blob.data, o.m_blob.data, o.m_blob.size);
          m_blob.size = o.m_blob.size;
        }
      }
      break;
    default:
      break;
  }
}

// The counterpart of CopyFrom: a kind that owns something needs a case in both. The reset at the
// end makes a second Clear harmless, which matters since the destructor calls it too.
void AutoValue::Clear() {
  if (!(m_type & AV_BYREF)) {
    if (m_type & AV_ARRAY) {
      AutoArray::Destroy(m_u.array);
    } else {
      switch (m_type) {
        case AV_BSTR:
          AutoStringFree(m_u.wstr);
          break;
        case AV_LPWSTR:
          // AV_LPWSTR text also comes from AutoStringAllocZ and so has the length prefix, unlike
          // AV_LPSTR text, which comes from strdup and goes to free.
          AutoStringFree(m_u.wstr);
          break;
        case AV_LPSTR:
          free(m_u.str);
          break;
        case AV_DISPATCH:
        case AV_UNKNOWN:
          if (m_u.unk)
            m_u.unk->Release();
          break;
        case AV_SAFEARRAY:
          AutoArray::Destroy(m_u.array);
          break;
        case AV_BLOB:
          free(m_blob.data);
          break;
        default:
          break;
      }
    }
  }
  m_type = AV_EMPTY;
  m_u.i8 = 0;
  m_dec = AutoDecimal();
  m_blob = AutoBlob();
}

void AutoValue::SetNull() { Clear(); m_type = AV_NULL; }
void AutoValue::SetError(int32_t code) { Clear(); m_type = AV_ERROR; m_u.i4 = code; }
void AutoValue::SetI1(int8_t v) { Clear(); m_type = AV_I1; m_u.i1 = v; }
void AutoValue::SetUI1(uint8_t v) { Clear(); m_type = AV_UI1; m_u.ui1 = v; }
void AutoValue::SetI2(int16_t v) { Clear(); m_type = AV_I2; m_u.i2 = v; }
void AutoValue::SetUI2(uint16_t v) { Clear(); m_type = AV_UI2; m_u.ui2 = v; }
void AutoValue::SetI4(int32_t v) { Clear(); m_type = AV_I4; m_u.i4 = v; }
void AutoValue::SetUI4(uint32_t v) { Clear(); m_type = AV_UI4; m_u.ui4 = v; }
void AutoValue::SetInt(int32_t v) { Clear(); m_type = AV_INT; m_u.i4 = v; }
void AutoValue::SetUInt(uint32_t v) { Clear(); m_type = AV_UINT; m_u.ui4 = v; }
void AutoValue::SetI8(int64_t v) { Clear(); m_type = AV_I8; m_u.i8 = v; }
void AutoValue::SetUI8(uint64_t v) { Clear(); m_type = AV_UI8; m_u.ui8 = v; }
void AutoValue::SetHResult(int32_t v) { Clear(); m_type = AV_HRESULT; m_u.i4 = v; }
void AutoValue::SetR4(float v) { Clear(); m_type = AV_R4; m_u.r4 = v; }
void AutoValue::SetR8(double v) { Clear(); m_type = AV_R8; m_u.r8 = v; }
void AutoValue::SetCy(int64_t v) { Clear(); m_type = AV_CY; m_u.i8 = v; }
void AutoValue::SetDate(double v) { Clear(); m_type = AV_DATE; m_u.r8 = v; }
// Decimals do not fit the union and lie in m_dec, so the union stays zero for this kind.
void AutoValue::SetDecimal(const AutoDecimal& d) { Clear(); m_type = AV_DECIMAL; m_dec = d; }
void AutoValue::SetBool(bool v) { Clear(); m_type = AV_BOOL; m_u.i2 = v ? -1 : 0; }
void AutoValue::SetBoolRaw(int16_t v) { Clear(); m_type = AV_BOOL; m_u.i2 = v; }

void AutoValue::SetBstr(const char16_t* text, uint32_t length) {
  Clear();
  m_type = AV_BSTR;
  // If the allocation fails the kind is still AV_BSTR with a null pointer, which AutoStringLen
  // reads as length 0.
  m_u.wstr = AutoStringAlloc(text, length);
}

void AutoValue::SetLpStr(const char* text) {
  Clear();
  m_type = AV_LPSTR;
  m_u.str = strdup(text ? text : "");
}

void AutoValue::SetLpWStr(const char16_t* text) {
  Clear();
  m_type = AV_LPWSTR;
  m_u.wstr = AutoStringAllocZ(text);
}

void AutoValue::SetBlob(const void* data, uint32_t size) {
  Clear();
  m_type = AV_BLOB;
  // A size of 0 gives a blob with null data, and data is then not read.
  if (size) {
    m_blob.data = static_cast<uint8_t*>(malloc(size));
    if (!m_blob.data)
      return;
    memcpy(m_blob.data, data, size);
    m_blob.size = size;
  }
}

void AutoValue::SetDispatch(AutoUnknown* object) {
  // The reference is added before Clear. If this value already holds the last reference to the
  // same object, clearing first would destroy it.
  if (object)
    object->AddRef();
  Clear();
  m_type = AV_DISPATCH;
  m_u.unk = object;
}

void AutoValue::SetUnknown(AutoUnknown* object) {
  if (object)
    object->AddRef();
  Clear();
  m_type = AV_UNKNOWN;
  m_u.unk = object;
}

void AutoValue::SetArray(AutoArray* array) {
  Clear();
  // An array of AV_I4 gives 0x2000 | 3 = 0x2003. A null array has no element type to ask for and
  // is marked as AV_VARIANT, 0x200C.
  m_type = uint16_t(AV_ARRAY | (array ? array->ElementType() : uint16_t(AV_VARIANT)));
  m_u.array = array;
}

// The kind does not show the element type here, so readers must ask the array itself. Clear
// destroys the array just as for SetArray.
void AutoValue::SetSafeArray(AutoArray* array) {
  Clear();
  m_type = AV_SAFEARRAY;
  m_u.array = array;
}

void AutoValue::SetByRef(uint16_t type, void* storage) {
  Clear();
  m_type = uint16_t(type | AV_BYREF);
  m_u.ref = storage;
}

// Switches on the whole kind, so arrays and values by reference fail even when they hold numbers,
// and text is not parsed. On failure *out is left alone.
bool AutoValue::ToDouble(double* out) const {
  switch (m_type) {
    case AV_I1: *out = m_u.i1; return true;
    case AV_UI1: *out = m_u.ui1; return true;
    case AV_I2: *out = m_u.i2; return true;
    case AV_UI2: *out = m_u.ui2; return true;
    case AV_I4: case AV_INT: *out = m_u.i4; return true;
    case AV_UI4: case AV_UINT: *out = m_u.ui4; return true;
    case AV_I8: *out = double(m_u.i8); return true;
    case AV_UI8: *out = double(m_u.ui8); return true;
    case AV_R4: *out = m_u.r4; return true;
    case AV_R8: case AV_DATE: *out = m_u.r8; return true;
    // Any nonzero stored value, including one from SetBoolRaw, becomes -1.
    case AV_BOOL: *out = m_u.i2 ? -1.0 : 0.0; return true;
    // The stored count is in ten-thousandths: 12500 gives 1.25.
    case AV_CY: *out = double(m_u.i8) / 10000.0; return true;
    case AV_DECIMAL: {
      if (m_dec.scale > 28)
        return false;
      // The factor is 2 to the 64th, which places hi32 above lo64. With hi32 0, lo64 12345 and
      // scale 2, the two divisions give about 123.45. A double holds 53 significant bits, so large
      // decimals are rounded.
      double v = double(m_dec.hi32) * 18446744073709551616.0 + double(m_dec.lo64);
      for (int i = 0; i < m_dec.scale; ++i)
        v /= 10.0;
      *out = m_dec.negative ? -v : v;
      return true;
    }
    default:
      return false;
  }
}

// --- Arrays --------------------------------------------------------------------

AutoArray* AutoArray::Create(uint16_t elementType, int dims, const AutoBound* bounds) {
  if (dims < 1 || dims > MaxDims || !bounds)
    return nullptr;
  size_t total = 1;
  for (int i = 0; i < dims; ++i) {
    // Dividing the limit of 2^28 elements tests the product before it is formed, so it cannot
    // overflow. For 20000 by 20000 the second step compares 20000 with 13421 and fails. A count of
    // 0 skips the division and gives an array without elements.
    if (bounds[i].count && total > (size_t(1) << 28) / bounds[i].count)
      return nullptr;
    total *= bounds[i].count;
  }
  auto* a = new (std::nothrow) AutoArray();
  if (!a)
    return nullptr;
  a->m_elementType = elementType;
  a->m_bounds.assign(bounds, bounds + dims);
  a->m_elements.resize(total);
  // Elements start as the empty value of the element type.
  if (elementType != AV_VARIANT) {
    // resize leaves elements AV_EMPTY, which is right for AV_VARIANT only. Typed arrays give each
    // element its kind now, so reading one never written still yields that kind.
    for (auto& e : a->m_elements) {
      switch (elementType) {
        case AV_BSTR: e.SetBstr(nullptr, 0); break;
        case AV_DISPATCH: e.SetDispatch(nullptr); break;
        case AV_UNKNOWN: e.SetUnknown(nullptr); break;
        case AV_I1: e.SetI1(0); break;
        case AV_UI1: e.SetUI1(0); break;
        case AV_I2: e.SetI2(0); break;
        case AV_UI2: e.SetUI2(0); break;
        case AV_I4: e.SetI4(0); break;
        case AV_UI4: e.SetUI4(0); break;
        case AV_INT: e.SetInt(0); break;
        case AV_UINT: e.SetUInt(0); break;
        case AV_I8: e.SetI8(0); break;
        case AV_UI8: e.SetUI8(0); break;
        case AV_R4: e.SetR4(0); break;
        case AV_R8: e.SetR8(0); break;
        case AV_CY: e.SetCy(0); break;
        case AV_DATE: e.SetDate(0); break;
        case AV_BOOL: e.SetBool(false); break;
        case AV_ERROR: e.SetError(0); break;
        case AV_DECIMAL: e.SetDecimal(AutoDecimal()); break;
        default: break;
      }
    }
  }
  return a;
}

// Deleting the array destroys its elements, and each AutoValue frees its string or drops its
// reference. Null is allowed.
void AutoArray::Destroy(AutoArray* a) { delete a; }

AutoArray* AutoArray::Clone() const {
  // Copies each element through AutoValue's copy constructor: strings and nested arrays are
  // duplicated, while objects are shared with one more reference.
  auto* a = new (std::nothrow) AutoArray(*this);
  return a;
}

bool AutoArray::GetLBound(int dim, int32_t* lower) const {
  if (dim < 1 || dim > Dims())
    return false;
  *lower = m_bounds[dim - 1].lower;
  return true;
}

bool AutoArray::GetUBound(int dim, int32_t* upper) const {
  if (dim < 1 || dim > Dims())
    return false;
  // The upper bound is inclusive: lower 1 and count 5 give 5, and a count of 0 gives lower - 1.
  // The sum is formed in 64 bits because count is unsigned and may exceed an int32_t.
  const AutoBound& b = m_bounds[dim - 1];
  *upper = int32_t(int64_t(b.lower) + int64_t(b.count) - 1);
  return true;
}

// Elements lie with the first dimension varying fastest.
bool AutoArray::Offset(const int32_t* indices, size_t* offset) const {
  // stride is the number of elements one step in the current dimension skips. In a 3 by 4 array
  // with lower bounds 0, indices (2, 1) give 2 * 1 + 1 * 3 = 5.
  size_t off = 0, stride = 1;
  for (size_t d = 0; d < m_bounds.size(); ++d) {
    // Widened to 64 bits so that an extreme index minus a lower bound of the opposite sign cannot
    // overflow.
    int64_t i = int64_t(indices[d]) - m_bounds[d].lower;
    if (i < 0 || i >= int64_t(m_bounds[d].count))
      return false;
    off += size_t(i) * stride;
    stride *= m_bounds[d].count;
  }
  *offset = off;
  return true;
}

bool AutoArray::GetElement(const int32_t* indices, AutoValue* out) const {
  size_t off;
  if (!Offset(indices, &off))
    return false;
  *out = m_elements[off];
  return true;
}

bool AutoArray::PutElement(const int32_t* indices, const AutoValue& value) {
  size_t off;
  if (!Offset(indices, &off))
    return false;
  // Kinds must be equal, with no conversion: an AV_INT is refused by an AV_I4 array though both
  // are 32 bits wide, and so is AV_EMPTY.
  if (m_elementType != AV_VARIANT && value.Type() != m_elementType)
    return false;
  // The assignment releases the old element and stores an independent copy, so the caller still
  // owns value.
  m_elements[off] = value;
  return true;
}

}  // namespace plat
