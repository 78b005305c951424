// RegistryKey over the file-backed registry store.
#include "system/DT_Registry.h"

#include <cmath>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_SysError.h"
#include "values/DT_RegEx.h"
#include "values/DT_Var.h"

namespace {

using plat::reg::Root;

struct RootName {
  const char16_t* name;
  Root root;
};
// SplitRoot looks the first path component up here. A name that is not in the table, such as the
// short form HKLM, makes the whole path count as relative to the open key.
constexpr RootName Roots[] = {
    {u"HKEY_CLASSES_ROOT", Root::ClassesRoot}, {u"HKEY_CURRENT_USER", Root::CurrentUser},
    {u"HKEY_LOCAL_MACHINE", Root::LocalMachine}, {u"HKEY_USERS", Root::Users},
    {u"HKEY_CURRENT_CONFIG", Root::CurrentConfig},
};

// Counted in UTF-16 units of the finished text, without a terminator; exactly 2048 still passes.
constexpr int MaxExpanded = 2048;

std::u16string Units(const String& s) { return std::u16string(s.GetWChars(), (size_t)s.Length()); }

// err is an errno value as the registry store returns it, so ENOENT reaches the status as code 2.
void Fail(const char16_t* func, int err) { ReportErrorCode(func, ErrnoToSystemCode(err)); }

// UTF-16 little-endian bytes with the terminator.
void PutText(std::vector<uint8_t>& out, const String& text) {
  // Low byte first: "A" becomes 41 00. The bytes are appended to out, which lets SetValue build a
  // list of texts by repeated calls.
  for (int i = 0; i < text.Length(); i++) {
    char16_t c = text.GetAt(i);
    out.push_back((uint8_t)(c & 0xFF));
    out.push_back((uint8_t)(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// Texts from UTF-16 bytes: each up to its terminator (or the end of data).
std::vector<String> GetTexts(const std::vector<uint8_t>& data, bool multi) {
  // Without multi the result holds exactly one text, even for empty data, and GetValue relies on
  // that when it takes element 0. With multi, empty data gives an empty list.
  std::vector<String> texts;
  std::u16string cur;
  size_t i = 0;
  // Works on whole pairs of bytes; an odd last byte is ignored.
  for (; i + 1 < data.size(); i += 2) {
    char16_t c = (char16_t)(data[i] | (data[i + 1] << 8));
    if (c != 0) {
      cur += c;
      continue;
    }
    if (!multi || cur.empty())
      break;  // one text read, or the empty text that ends the list
    texts.push_back(String(cur.c_str(), (int)cur.size()));
    cur.clear();
  }
  // Keeps a last text whose terminator is missing. For the list "a", "b" with its closing empty
  // text, cur is empty here and nothing is added.
  if (!multi || !cur.empty())
    texts.push_back(String(cur.c_str(), (int)cur.size()));
  return texts;
}

// Expands %NAME% from the environment; unknown names stay as written. False
// when the result is longer than MaxExpanded.
bool Expand(const String& in, String& out) {
  std::u16string s = Units(in), r;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == u'%') {
      size_t end = s.find(u'%', i + 1);
      // An empty name, as in "%%", is not looked up. When a name is unknown only its opening
      // percent sign is copied, so its closing one can open the next name: with only B set,
      // "%A%B%" gives "%A" followed by the value of B.
      if (end != std::u16string::npos && end > i + 1) {
        String name(s.c_str() + i + 1, (int)(end - i - 1));
        StringA key = name.ToUtf8();
        if (const char* value = getenv(key.GetChars())) {
          String v = String::FromUtf8(value);
          r.append(v.GetWChars(), (size_t)v.Length());
          // Continues after the closing percent sign. The inserted value is not scanned again, so
          // percent signs inside it stay as they are.
          i = end;
          continue;
        }
      }
    }
    r += s[i];
  }
  if (r.size() > MaxExpanded)
    return false;
  out = String(r.c_str(), (int)r.size());
  return true;
}

}  // namespace

// Closes the key held so far before taking the other's, which is left empty. The self check keeps
// an object from closing the key it is about to keep.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    Close();
    m_key = other.Detach();
  }
  return *this;
}

// Resolves through an empty key, so a path without a root name gives an empty result and records
// nothing, even with create.
RegistryKey RegistryKey::Open(const String& fullPath, bool create) {
  RegistryKey empty;
  return empty.OpenSubKey(fullPath, create);
}

// The caller owns the returned key from here on, and the destructor no longer closes it.
plat::reg::Key* RegistryKey::Detach() {
  plat::reg::Key* k = m_key;
  m_key = nullptr;
  return k;
}

void RegistryKey::Attach(plat::reg::Key* key) {
  Close();
  m_key = key;
}

// Clearing m_key makes a second call, or the destructor after an explicit Close, do nothing.
void RegistryKey::Close() {
  if (m_key) {
    plat::reg::CloseKey(m_key);
    m_key = nullptr;
  }
}

// Splits at single backslashes (the pattern is one escaped backslash). "HKEY_USERS\A\B" gives
// Root::Users and "A\B", and "HKEY_USERS" alone gives an empty sub. root may be null when the
// caller needs only the answer; on false, root and sub are unchanged.
bool RegistryKey::SplitRoot(const String& path, Root* root, String& sub) {
  RegEx re;
  if (!re.Compile(u"\\\\"))
    return false;
  int n = re.Split(path);
  if (n <= 0)
    return false;
  String first = re.GetCapture(0, String());
  for (const RootName& r : Roots) {
    if (!first.EqualsNoCase(r.name))
      continue;
    if (root)
      *root = r.root;
    sub = String();
    for (int i = 1; i < n; i++) {
      if (i > 1)
        sub += u'\\';
      sub += re.GetCapture(i, String());
    }
    return true;
  }
  return false;
}

RegistryKey RegistryKey::OpenSubKey(const String& path, bool create) const {
  Root root;
  String sub;
  plat::reg::Key* key = nullptr;
  int rc;
  if (SplitRoot(path, &root, sub)) {
    rc = plat::reg::OpenKey(root, Units(sub), create, &key);
  } else {
    if (!m_key)
      return RegistryKey();
    rc = plat::reg::OpenSubKey(m_key, Units(path), create, &key);
  }
  if (rc != 0) {
    if (create)
      Fail(u"RegCreateKeyExW", rc);
    return RegistryKey();
  }
  return RegistryKey(key);
}

bool RegistryKey::DeleteKey(const String& fullPath) {
  Root root;
  String sub;
  // Stays EINVAL when the path does not begin with a root name, so a relative path is reported as
  // code 87 without reaching the store.
  int rc = EINVAL;
  if (SplitRoot(fullPath, &root, sub))
    rc = plat::reg::DeleteKey(root, Units(sub));
  if (rc != 0) {
    Fail(u"RegDeleteKey", rc);
    return false;
  }
  return true;
}

void RegistryKey::GetValue(const String& name, const Var& defaultValue, Var& out) const {
  plat::reg::Value v;
  if (!m_key || plat::reg::GetValue(m_key, Units(name), &v) != 0) {
    out = defaultValue;
    return;
  }
  switch (v.type) {
  case plat::reg::TypeSz:
    out.SetStringW(GetTexts(v.data, false)[0]);
    break;
  case plat::reg::TypeExpandSz: {
    String expanded;
    if (!Expand(GetTexts(v.data, false)[0], expanded)) {
      // The expansion exceeded MaxExpanded: the error is recorded and out keeps what the caller
      // passed in, not the default.
      ReportErrorCode(u"ExpandEnvironmentStringsW", SYSERR_INVALID_PARAMETER);
      return;
    }
    out.SetStringW(expanded);
    break;
  }
  case plat::reg::TypeBinary: {
    Var arr;
    arr.Coerce(VarTypeArray);
    Ref<VarArray> a = arr.GetArray();
    // Each byte becomes one Int32 element from 0 to 255; empty data gives an empty array.
    for (uint8_t b : v.data)
      a->Append(String(), Var::VarFromInt32(b));
    out = arr;
    break;
  }
  case plat::reg::TypeDword:
  case plat::reg::TypeDwordBigEndian: {
    // Data too short for the type counts as unreadable and gives the default. Bytes beyond the
    // fourth are ignored.
    if (v.data.size() < 4) {
      out = defaultValue;
      return;
    }
    // The bytes 01 00 00 00 read as 1 in the little-endian type and as 16777216 in the big-endian
    // one. The casts come before the shifts so that a high top byte is not shifted into the sign
    // bit of an int.
    uint32_t x = v.type == plat::reg::TypeDword
                     ? (uint32_t)v.data[0] | (uint32_t)v.data[1] << 8 | (uint32_t)v.data[2] << 16 |
                           (uint32_t)v.data[3] << 24
                     : (uint32_t)v.data[3] | (uint32_t)v.data[2] << 8 | (uint32_t)v.data[1] << 16 |
                           (uint32_t)v.data[0] << 24;
    out.SetUInt32(x);
    break;
  }
  case plat::reg::TypeQword: {
    if (v.data.size() < 8) {
      out = defaultValue;
      return;
    }
    uint64_t x = 0;
    // Starts at the highest byte, so 00 00 00 00 01 00 00 00 gives 4294967296. The result is
    // signed, which brings back the negative numbers SetValue stores as QWORD.
    for (int i = 7; i >= 0; i--)
      x = (x << 8) | v.data[size_t(i)];
    out.SetInt64(int64_t(x));
    break;
  }
  case plat::reg::TypeMultiSz: {
    Var arr;
    arr.Coerce(VarTypeArray);
    Ref<VarArray> a = arr.GetArray();
    for (const String& t : GetTexts(v.data, true))
      a->Append(String(), Var::VarFromString(t));
    out = arr;
    break;
  }
  default:
    break;  // other types leave out unchanged
  }
}

String RegistryKey::GetString(const String& name, const String& defaultText) const {
  Var out;
  GetValue(name, Var::VarFromString(defaultText), out);
  // A value of another type, such as a DWORD, gives the default text; numbers are not turned into
  // text here.
  if (out.GetType() == VarTypeStringW || out.GetType() == VarTypeStringA)
    return out.GetStringW();
  return defaultText;
}

bool RegistryKey::SetValue(const String& name, const Var& value) {
  // A closed key returns before the status is cleared, so no error is recorded for it.
  if (!m_key)
    return false;
  Status::ClearError(true);
  plat::reg::Value v;
  int32_t t = value.GetType();
  auto isNumber = [](int32_t type) {
    return type == VarTypeInt32 || type == VarTypeUInt32 || type == VarTypeDouble || type == VarTypeInt64 ||
           type == VarTypeUInt64;
  };
  auto isText = [](int32_t type) { return type == VarTypeStringW || type == VarTypeStringA; };
  if (isText(t)) {
    String text = value.GetStringW();
    v.type = text.FindChar(u'%') ? plat::reg::TypeExpandSz : plat::reg::TypeSz;
    PutText(v.data, text);
  } else if (isNumber(t)) {
    // A whole number (a fraction is dropped) from -2^31 to 2^32-1 is a DWORD
    // of its 32 bits; a larger one within 64 bits is a QWORD.
    int64_t x = 0;
    if (t == VarTypeUInt64) {
      // GetValue reads a QWORD back as signed, so a number above INT64_MAX would return negative;
      // it is refused instead.
      if (value.GetUInt64() > uint64_t(INT64_MAX)) {
        DT_SET_ERROR(DT_ERR_INVALID_ARG);
        return false;
      }
      x = int64_t(value.GetUInt64());
    } else if (t == VarTypeDouble) {
      double d = std::trunc(value.GetDouble());
      // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
      // upper bound is exclusive because 2^63 does not fit an int64_t, and converting it would be
      // undefined.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
        DT_SET_ERROR(DT_ERR_INVALID_ARG);
        return false;
      }
      x = int64_t(d);
    } else {
      x = value.GetInt64();
    }
    // -1 is written as FF FF FF FF and GetValue returns it as 4294967295; 4294967296 no longer
    // fits and takes eight bytes.
    bool dword = x >= INT32_MIN && x <= int64_t(UINT32_MAX);
    v.type = dword ? plat::reg::TypeDword : plat::reg::TypeQword;
    for (int i = 0; i < (dword ? 4 : 8); i++)
      v.data.push_back((uint8_t)(uint64_t(x) >> (8 * i)));
  } else if (value.IsArray() && value.GetValueCount() > 0) {
    Ref<VarArray> a = value.AsArray();
    // The elements must be of one kind. A mixed array clears both flags, leaves v.type unset and
    // ends in the invalid argument error below.
    bool allText = true, allNumbers = true;
    for (int i = 0; i < a->GetValueCount(); i++) {
      int32_t et = a->GetValue(i).GetType();
      allText = allText && isText(et);
      allNumbers = allNumbers && isNumber(et);
    }
    if (allText) {
      v.type = plat::reg::TypeMultiSz;
      for (int i = 0; i < a->GetValueCount(); i++)
        PutText(v.data, a->GetValue(i).GetStringW());
      // The empty text that ends the list: "a" and "b" are stored as 61 00 00 00 62 00 00 00 00
      // 00.
      v.data.push_back(0);
      v.data.push_back(0);
    } else if (allNumbers) {
      v.type = plat::reg::TypeBinary;
      for (int i = 0; i < a->GetValueCount(); i++)
        v.data.push_back((uint8_t)(a->GetValue(i).GetInt32() & 0xFF));
    }
  }
  // No branch chose a type: an empty or mixed array, or a value that is neither text, number nor
  // array.
  if (v.type == plat::reg::TypeNone) {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    return false;
  }
  int rc = plat::reg::SetValue(m_key, Units(name), v);
  if (rc != 0) {
    Fail(u"RegSetValueExW", rc);
    return false;
  }
  return true;
}

bool RegistryKey::SetString(const String& name, const String& text) {
  return SetValue(name, Var::VarFromString(text));
}

int RegistryKey::GetSubKeyCount() const {
  // 0 also stands for a closed key, which records nothing, and for a failed query, which does.
  if (!m_key)
    return 0;
  uint32_t count = 0;
  int rc = plat::reg::QuerySubKeyCount(m_key, &count);
  if (rc != 0) {
    Fail(u"RegQueryInfoKeyW", rc);
    return 0;
  }
  return (int)count;
}

RegistryKey RegistryKey::EnumSubKey(int index, String& name) const {
  if (!m_key || index < 0) {
    // A closed key is reported as code 6 and a negative index as code 87.
    Fail(u"RegEnumKeyExW", m_key ? EINVAL : EBADF);
    return RegistryKey();
  }
  std::u16string sub;
  int rc = plat::reg::EnumSubKey(m_key, (uint32_t)index, &sub);
  if (rc != 0) {
    Fail(u"RegEnumKeyExW", rc);
    return RegistryKey();
  }
  if (sub.size() > 1000)
    sub.resize(1000);
  name = String(sub.c_str(), (int)sub.size());
  // name is already set here. The open is done without create, so a listed subkey that cannot be
  // opened gives an empty key and OpenSubKey records no error.
  return OpenSubKey(name, false);
}
