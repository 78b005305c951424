// Type libraries made from descriptions, and the registered libraries:
// built-in ones in a table, others answered by the plug-in library that the
// registry store names.
#include "platform/automation/AutoTypeInfo.h"

#include <memory>
#include <mutex>

#include "platform/registry/Registry.h"

namespace plat {

namespace {

// The description shared by a library and every type info handed out from it.
using LibData = std::shared_ptr<const AutoTypeLibSpec>;

// An interface counted like automation objects: the count starts at 1.
template <class Interface>
class Counted : public Interface {
public:
  uint32_t AddRef() override { return m_refs.fetch_add(1) + 1; }
  uint32_t Release() override {
    // fetch_sub gives the count before the subtraction, so the thread that takes it from 1 to 0 is
    // the one that deletes. From a count of 2, two releasing threads get 1 and 0, in either order.
    uint32_t left = m_refs.fetch_sub(1) - 1;
    if (left == 0)
      delete this;
    // left is a local copy, because m_refs is gone once the object has deleted itself.
    return left;
  }

private:
  std::atomic<uint32_t> m_refs{1};
};

// What pick reads of list[index], into *out.
template <class T, class Out, class Pick>
int32_t ReadEntry(const std::vector<T>& list, uint32_t index, Out* out, Pick pick) {
  // The null check comes first, so a null out with a bad index answers AR_POINTER. On a bad index
  // *out keeps its old value.
  if (!out)
    return AR_POINTER;
  if (index >= list.size())
    return AR_INVALIDARG;
  *out = pick(list[index]);
  return AR_OK;
}

// Checks the implemented-type indexes before a description is stored, so a stored one has no
// dangling reference. With 3 types, 0 to 2 pass and 3 fails. A type may refer to a later one or to
// itself, and whether the target is an interface is not checked.
bool ValidSpec(const AutoTypeLibSpec& spec) {
  for (const AutoTypeSpec& type : spec.types)
    for (const AutoImplSpec& impl : type.implemented)
      if (impl.type >= spec.types.size())
        return false;
  return true;
}

class TypeInfo final : public Counted<AutoTypeInfo> {
public:
  // Does not check index: Spec() reads the vector unchecked, so objects are created through Make,
  // which tests the range first.
  TypeInfo(LibData lib, uint32_t index) : m_lib(std::move(lib)), m_index(index) {}

  // A new type info of the library's type at index, into *out.
  static int32_t Make(const LibData& lib, uint32_t index, AutoTypeInfo** out) {
    if (!out)
      return AR_POINTER;
    *out = nullptr;
    // *out is already null here, so a caller that ignores the result finds null and not a stale
    // pointer.
    if (index >= lib->types.size())
      return AR_ELEMENTNOTFOUND;
    *out = new TypeInfo(lib, index);
    return AR_OK;
  }

  int32_t GetTypeAttr(AutoTypeAttr** out) override {
    if (!out)
      return AR_POINTER;
    // A separate heap copy that the caller holds until ReleaseTypeAttr deletes it. It does not
    // point back into the description.
    auto* attr = new AutoTypeAttr;
    attr->guid = Spec().guid;
    attr->kind = Spec().kind;
    attr->implTypeCount = uint16_t(Spec().implemented.size());
    attr->memberCount = uint16_t(Spec().members.size());
    *out = attr;
    return AR_OK;
  }
  void ReleaseTypeAttr(AutoTypeAttr* attr) override { delete attr; }

  int32_t GetName(std::u16string* out) override {
    if (!out)
      return AR_POINTER;
    *out = Spec().name;
    return AR_OK;
  }

  int32_t GetImplTypeFlags(uint32_t index, int32_t* flags) override {
    return ReadEntry(Spec().implemented, index, flags, [](const AutoImplSpec& i) { return i.flags; });
  }

  // Reference numbers are the referenced type's index in the library.
  int32_t GetRefTypeOfImplType(uint32_t index, uint32_t* refType) override {
    return ReadEntry(Spec().implemented, index, refType, [](const AutoImplSpec& i) { return i.type; });
  }

  // refType comes from the caller, so Make checks its range again. The new type info shares this
  // one's description and starts with its own count of 1.
  int32_t GetRefTypeInfo(uint32_t refType, AutoTypeInfo** out) override { return Make(m_lib, refType, out); }

  int32_t GetMemberDesc(uint32_t index, AutoMemberDesc* out) override {
    return ReadEntry(Spec().members, index, out, [](const AutoMemberDesc& m) { return m; });
  }

private:
  const AutoTypeSpec& Spec() const { return m_lib->types[m_index]; }

  // Sharing the description keeps this type info usable after its library object is released or
  // the library is unregistered. The data is const, so no lock is needed to read it.
  LibData m_lib;
  uint32_t m_index;
};

class TypeLib final : public Counted<AutoTypeLib> {
public:
  explicit TypeLib(LibData lib) : m_lib(std::move(lib)) {}

  // Each output is optional; a null pointer skips that part and the call still answers AR_OK.
  int32_t GetLibAttr(ClassId* guid, uint16_t* major, uint16_t* minor) override {
    if (guid)
      *guid = m_lib->guid;
    if (major)
      *major = m_lib->major;
    if (minor)
      *minor = m_lib->minor;
    return AR_OK;
  }
  int32_t GetName(std::u16string* out) override {
    if (!out)
      return AR_POINTER;
    *out = m_lib->name;
    return AR_OK;
  }
  uint32_t GetTypeInfoCount() override { return uint32_t(m_lib->types.size()); }
  int32_t GetTypeInfo(uint32_t index, AutoTypeInfo** out) override { return TypeInfo::Make(m_lib, index, out); }
  int32_t GetTypeInfoOfGuid(const ClassId& guid, AutoTypeInfo** out) override {
    // The first type with the GUID wins. Without a match i ends equal to the size, which Make
    // turns into AR_ELEMENTNOTFOUND with *out set to null.
    uint32_t i = 0;
    while (i < m_lib->types.size() && !(m_lib->types[i].guid == guid))
      i++;
    return TypeInfo::Make(m_lib, i, out);  // past the end: not found
  }

private:
  LibData m_lib;
};

struct ClassLib {
  ClassId classId;
  ClassId libId;
  uint16_t major, minor;
};

// One lock guards both lists; the functions below hold it for the whole of their search and
// change.
struct Registered {
  std::mutex lock;
  std::vector<LibData> libraries;
  std::vector<ClassLib> classes;
};

Registered& Table() {
  static Registered* table = new Registered;  // lives to process exit, whatever the destruction order
  return *table;
}

// Numbers are written without padding, so 2 and 10 give "2.10". The text is plain ASCII, so
// widening it char by char gives valid UTF-16.
std::u16string VersionText(uint16_t major, uint16_t minor) {
  std::string text = std::to_string(major) + "." + std::to_string(minor);
  return std::u16string(text.begin(), text.end());
}

using PluginTypeLib = int32_t (*)(const uint8_t libId[16], uint16_t major, uint16_t minor, AutoTypeLib** out);

// Writes *out only on success; LoadRegTypeLib has set it to null beforehand.
int32_t LoadFromPlugin(const ClassId& guid, uint16_t major, uint16_t minor, AutoTypeLib** out) {
  std::u16string key = u"TypeLib\\" + FormatClassId(guid) + u"\\" + VersionText(major, minor);
  // The key is opened only to see whether it exists. That tells an unregistered library
  // (AR_LIBNOTREGISTERED) from a registered one whose plug-in cannot be used (AR_CANTLOADLIBRARY).
  reg::Key* opened = nullptr;
  if (reg::OpenKey(reg::Root::ClassesRoot, key, false, &opened) != 0)
    return AR_LIBNOTREGISTERED;
  reg::CloseKey(opened);
  std::u16string library;
  if (!ReadClassesRootDefault(key + u"\\0\\linux", &library))
    return AR_CANTLOADLIBRARY;
  // The cast is unchecked, so PluginTypeLib must stay in step with the signature the plug-ins
  // export.
  auto answer = reinterpret_cast<PluginTypeLib>(LoadPluginSymbol(library, "MorvaneGetTypeLib"));
  if (!answer)
    return AR_CANTLOADLIBRARY;
  AutoTypeLib* lib = nullptr;
  int32_t rc = answer(guid.bytes, major, minor, &lib);
  // Success needs both a non-negative code and a library. A library handed over with a failure
  // code is released here, and success without a library counts as not registered.
  if (rc < 0 || !lib) {
    if (lib)
      lib->Release();
    return rc < 0 ? rc : AR_LIBNOTREGISTERED;
  }
  *out = lib;
  return AR_OK;
}

}  // namespace

AutoTypeLib* CreateAutoTypeLib(const AutoTypeLibSpec& spec) {
  if (!ValidSpec(spec))
    return nullptr;
  // The description is copied, so the caller may change or destroy its own afterwards.
  return new TypeLib(std::make_shared<const AutoTypeLibSpec>(spec));
}

bool RegisterAutoTypeLib(const AutoTypeLibSpec& spec) {
  if (!ValidSpec(spec))
    return false;
  Registered& t = Table();
  // Held across both the search and the insertion, so two threads cannot register the same GUID
  // and version together.
  std::lock_guard<std::mutex> guard(t.lock);
  for (const LibData& lib : t.libraries)
    if (lib->guid == spec.guid && lib->major == spec.major && lib->minor == spec.minor)
      return false;
  t.libraries.push_back(std::make_shared<const AutoTypeLibSpec>(spec));
  return true;
}

void UnregisterAutoTypeLib(const ClassId& guid, uint16_t major, uint16_t minor) {
  Registered& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (size_t i = 0; i < t.libraries.size(); i++) {
    const LibData& lib = t.libraries[i];
    if (lib->guid == guid && lib->major == major && lib->minor == minor) {
      // Drops only the table's share of the description; libraries already handed out keep theirs.
      // The lib reference is invalid after the erase, and registration refuses duplicates, so the
      // search ends here.
      t.libraries.erase(t.libraries.begin() + i);
      return;
    }
  }
}

int32_t LoadRegTypeLib(const ClassId& guid, uint16_t major, uint16_t minor, uint32_t, AutoTypeLib** out) {
  if (!out)
    return AR_POINTER;
  *out = nullptr;
  {
    Registered& t = Table();
    // The inner block frees the lock before LoadFromPlugin runs. The mutex is not recursive, so a
    // plug-in that registered a library while being loaded would otherwise deadlock.
    std::lock_guard<std::mutex> guard(t.lock);
    for (const LibData& lib : t.libraries) {
      // The version must match exactly: asking for 1.1 does not find a built-in 1.0 and goes on to
      // the plug-in.
      if (lib->guid == guid && lib->major == major && lib->minor == minor) {
        *out = new TypeLib(lib);
        return AR_OK;
      }
    }
  }
  return LoadFromPlugin(guid, major, minor, out);
}

bool RegisterAutoClassTypeLib(const ClassId& classId, const ClassId& libId, uint16_t major, uint16_t minor) {
  Registered& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Only the class id must be unique. Several classes may name one library, and that library need
  // not be registered yet.
  for (const ClassLib& c : t.classes)
    if (c.classId == classId)
      return false;
  t.classes.push_back({classId, libId, major, minor});
  return true;
}

// Both outputs must be non-null; they are written only when the class is found.
bool GetAutoClassTypeLib(const ClassId& classId, std::u16string* libText, std::u16string* version) {
  Registered& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const ClassLib& c : t.classes) {
    if (c.classId == classId) {
      *libText = FormatClassId(c.libId);
      *version = VersionText(c.major, c.minor);
      return true;
    }
  }
  return false;
}

}  // namespace plat
