// The automation class registry: built-in factories and plug-in libraries
// named in the registry store.
#include "platform/automation/ClassRegistry.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

#include "platform/kernel/Hex.h"
#include "platform/kernel/Utf8.h"
#include "platform/registry/Registry.h"

namespace plat {

namespace {

// Maps programmatic names and class ids to factories, and turns either into a live object.
// Built-in classes sit in one process-wide vector behind a mutex; whatever is not there is looked
// up under the registry store's classes root and made by a function exported from a plug-in
// library. A caller with a name goes through ClassIdFromProgId first and hands the id to
// CreateAutoObject, and both try the vector before the store. FormatClassId and ParseClassId carry
// ids between their byte form and the text used in store paths and values.
struct Entry {
  std::u16string progId;
  ClassId id;
  AutoFactory factory;
};

struct Classes {
  std::mutex lock;
  std::vector<Entry> entries;
};

Classes& Table() {
  static Classes* classes = new Classes;  // lives to process exit, whatever the destruction order
  return *classes;
}

// Folds just A to Z, so other letters must match exactly. Checking the length first keeps the loop
// inside both strings.
bool SameProgId(const std::u16string& a, const char16_t* b) {
  size_t n = 0;
  while (b[n])
    n++;
  if (n != a.size())
    return false;
  for (size_t i = 0; i < n; i++) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z')
      x = (char16_t)(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = (char16_t)(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

}  // namespace

// *out is left alone when the key, the value or its type does not fit, and cleared once a text
// value has been read.
bool ReadClassesRootDefault(const std::u16string& path, std::u16string* out) {
  reg::Key* key = nullptr;
  if (reg::OpenKey(reg::Root::ClassesRoot, path, false, &key) != 0)
    return false;
  reg::Value v;
  int rc = reg::GetValue(key, u"", &v);
  reg::CloseKey(key);
  if (rc != 0 || (v.type != reg::TypeSz && v.type != reg::TypeExpandSz))
    return false;
  out->clear();
  // The value is UTF-16 with the low byte first: 41 00 gives u'A'. The bound i + 1 < size drops an
  // odd last byte, and a zero unit ends the text.
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    char16_t c = (char16_t)(v.data[i] | (v.data[i + 1] << 8));
    if (c == 0)
      break;
    *out += c;
  }
  return !out->empty();
}

std::string NarrowPath(const std::u16string& s) { return plat::ToUtf8(s, plat::Utf8Bad::Replace); }

void* LoadPluginSymbol(const std::u16string& library, const char* name) {
  // The library stays loaded: what it made may outlive any one call.
  void* handle = dlopen(NarrowPath(library).c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle ? dlsym(handle, name) : nullptr;
}

namespace {

using PluginCreate = int32_t (*)(const uint8_t classId[16], AutoObject** out);

int32_t CreateFromPlugin(const ClassId& id, AutoObject** out) {
  std::u16string library;
  if (!ReadClassesRootDefault(u"CLSID\\" + FormatClassId(id) + u"\\InprocServer32", &library))
    return AR_CLASSNOTREG;
  auto create = reinterpret_cast<PluginCreate>(LoadPluginSymbol(library, "MorvaneCreateAutoObject"));
  if (!create)
    return AR_FAIL;
  AutoObject* object = nullptr;
  int32_t rc = create(id.bytes, &object);
  // A result of zero or above with an object counts as success and is reported as AR_OK; an object
  // handed over along with a failure is released so it does not leak.
  if (rc < 0 || !object) {
    if (object)
      object->Release();
    return rc < 0 ? rc : AR_FAIL;
  }
  *out = object;
  return AR_OK;
}

}  // namespace

bool ClassId::operator==(const ClassId& other) const { return memcmp(bytes, other.bytes, 16) == 0; }

bool ParseClassId(const char16_t* text, ClassId* out) {
  if (!text || !out)
    return false;
  const char16_t* p = text;
  bool brace = *p == u'{';
  if (brace)
    p++;
  // Groups of 8-4-4-4-12 digits; the first three are stored as numbers
  // (little-endian in memory), the last two as bytes in order.
  static const int groups[] = {8, 4, 4, 4, 12};
  uint8_t digits[32];
  int n = 0;
  for (int g = 0; g < 5; g++) {
    if (g > 0) {
      if (*p != u'-')
        return false;
      p++;
    }
    for (int i = 0; i < groups[g]; i++, p++) {
      int v = HexDigitValue(*p);
      if (v < 0)
        return false;
      digits[n++] = (uint8_t)v;
    }
  }
  if (brace) {
    if (*p != u'}')
      return false;
    p++;
  }
  if (*p)
    return false;
  // Two digits make one byte in reading order, then the first three groups are reversed. For
  // 00112233-4455-6677-8899-AABBCCDDEEFF the stored bytes are 33 22 11 00 55 44 77 66 88 99 AA BB
  // CC DD EE FF.
  uint8_t raw[16];
  for (int i = 0; i < 16; i++)
    raw[i] = (uint8_t)(digits[2 * i] << 4 | digits[2 * i + 1]);
  ClassId id;
  id.bytes[0] = raw[3];
  id.bytes[1] = raw[2];
  id.bytes[2] = raw[1];
  id.bytes[3] = raw[0];
  id.bytes[4] = raw[5];
  id.bytes[5] = raw[4];
  id.bytes[6] = raw[7];
  id.bytes[7] = raw[6];
  memcpy(id.bytes + 8, raw + 8, 8);
  *out = id;
  return true;
}

std::u16string FormatClassId(const ClassId& id) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  // Inverse of the swap in ParseClassId: the i-th printed byte comes from bytes[order[i]], so
  // parsing the result gives the same id back.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::u16string s = u"{";
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      s += u'-';
    uint8_t b = id.bytes[order[i]];
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  s += u'}';
  return s;
}

bool RegisterAutoClass(const char16_t* progId, const ClassId& classId, AutoFactory factory) {
  if (!progId || !*progId || !factory)
    return false;
  Classes& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Refusing a match on either key keeps both unique, so a lookup finds at most one entry and
  // UnregisterAutoClass can stop at the first hit.
  for (const Entry& e : t.entries)
    if (e.id == classId || SameProgId(e.progId, progId))
      return false;
  t.entries.push_back({progId, classId, factory});
  return true;
}

void UnregisterAutoClass(const ClassId& classId) {
  Classes& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (size_t i = 0; i < t.entries.size(); i++) {
    if (t.entries[i].id == classId) {
      t.entries.erase(t.entries.begin() + i);
      return;
    }
  }
}

int32_t ClassIdFromProgId(const char16_t* progId, ClassId* out) {
  if (!progId || !out)
    return AR_POINTER;
  {
    Classes& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const Entry& e : t.entries) {
      if (SameProgId(e.progId, progId)) {
        *out = e.id;
        return AR_OK;
      }
    }
  }
  std::u16string text;
  // Reached after the table lock is gone, so the store is read without holding up other threads.
  // ParseClassId writes *out on success alone.
  if (ReadClassesRootDefault(std::u16string(progId) + u"\\CLSID", &text) && ParseClassId(text.c_str(), out))
    return AR_OK;
  return AR_CLASSNOTREG;
}

int32_t CreateAutoObject(const ClassId& classId, uint32_t context, AutoObject** out) {
  if (!out)
    return AR_POINTER;
  *out = nullptr;
  if (!(context & AC_INPROC))
    return AR_CLASSNOTREG;
  AutoFactory factory = nullptr;
  {
    Classes& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const Entry& e : t.entries)
      if (e.id == classId)
        factory = e.factory;
  }
  if (!factory)
    return CreateFromPlugin(classId, out);
  AutoObject* object = factory();  // called without the table lock: factories may register
  if (!object)
    return AR_OUTOFMEMORY;
  *out = object;
  return AR_OK;
}

}  // namespace plat
