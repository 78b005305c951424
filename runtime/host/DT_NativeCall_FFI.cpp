// Native calls through libffi: the only file that sees its header.
//
// Structures passed or returned by value become libffi structures whose
// elements follow the members (an array member repeats its element). A
// structure larger than 16 bytes always travels in memory, whatever its
// members, so it is described by its size and alignment alone: that keeps
// large arrays from turning into one element each.
#include "host/DT_NativeCall.h"

#include <ffi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <mutex>
#include <string>

#include "core/DT_Status.h"
#include "host/DT_NativeType.h"
#include "platform/kernel/SharedLibrary.h"

namespace {

constexpr uint64_t kRegisterStructLimit = 16;

// libffi's descriptions of the plain types are data of the library, which is
// loaded when the first call is prepared: their addresses are taken then.
#define MRV_FFI_TYPES(X) \
  X(void) X(uint8) X(sint8) X(uint16) X(sint16) X(uint32) X(sint32) X(uint64) X(sint64) X(float) X(double) X(pointer)

struct FfiTypes {
#define MRV_FFI_FIELD(name) ffi_type* name##_ = nullptr;
  MRV_FFI_TYPES(MRV_FFI_FIELD)
#undef MRV_FFI_FIELD
};
FfiTypes g_types;

bool LoadFfiTypes(std::string& error) {
  static std::once_flag once;
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] {
#define MRV_FFI_TAKE(name)                                                                                    \
  if (failure.empty())                                                                                        \
    g_types.name##_ =                                                                                         \
        static_cast<ffi_type*>(plat::SharedLibraryData(plat::SharedLibrary::Ffi, "ffi_type_" #name, &failure));
    MRV_FFI_TYPES(MRV_FFI_TAKE)
#undef MRV_FFI_TAKE
    loaded = failure.empty();
  });
  error = failure;
  return loaded;
}

class FfiCall : public NativeCall {
public:
  bool Build(const NativeType* returnType, const std::vector<const NativeType*>& params) {
    m_argTypes.reserve(params.size());
    for (const NativeType* p : params) {
      ffi_type* t = ArgumentType(p);
      if (!t)
        return false;
      m_argTypes.push_back(t);
    }
    m_returnType = ReturnType(returnType);
    if (!m_returnType)
      return false;
    if (ffi_prep_cif(&m_cif, FFI_DEFAULT_ABI, (unsigned)m_argTypes.size(), m_returnType, m_argTypes.data()) !=
        FFI_OK) {
      DT_SET_ERROR(DT_ERR_TYPE_LAYOUT, {u"type", returnType ? returnType->name : String()},
                   {u"err", u"the call cannot be prepared"});
      return false;
    }
    // libffi has now sized every structure.
    for (ffi_type* t : m_argTypes)
      m_argSizes.push_back(t->size > 8 ? t->size : 8);
    m_direct = m_argTypes.size() <= kDirectArgs && (m_returnType == g_types.void_ || IsIntegerClass(m_returnType));
    for (ffi_type* t : m_argTypes)
      m_direct = m_direct && IsIntegerClass(t);
    return true;
  }

  uint64_t ArgumentSize(size_t index) const override { return m_argSizes[index]; }
  uint64_t ReturnSize() const override { return m_returnType->size > 16 ? m_returnType->size : 16; }

  void Call(void* function, void* returnBuffer, void** arguments) const override {
    if (m_direct)
      return CallDirect(function, returnBuffer, arguments);
    // libffi replaces the address of a structure larger than 16 bytes with
    // that of a copy on its own stack, gone once the call returns: it gets a
    // list of its own, so the caller's keeps pointing at the storage it reads
    // the arguments back from.
    constexpr size_t kInline = 16;
    void* inlineList[kInline];
    std::vector<void*> longList;
    void** list = inlineList;
    if (m_argTypes.size() > kInline) {
      longList.resize(m_argTypes.size());
      list = longList.data();
    }
    std::copy(arguments, arguments + m_argTypes.size(), list);
    ffi_call(const_cast<ffi_cif*>(&m_cif), FFI_FN(function), returnBuffer, list);
  }

private:
  // A call whose arguments are all whole numbers or pointers, at most six of
  // them, returning one or nothing, passes everything in the six integer
  // registers (the x86-64 System V rules): it is made directly through a
  // pointer to a function of six 64-bit arguments, each argument widened as
  // the caller must, the registers the callee does not read left as they
  // are. The answer comes back in one register, read by the return type's
  // width from the start of the buffer, as libffi leaves it.
  static constexpr size_t kDirectArgs = 6;

  static bool IsIntegerClass(const ffi_type* t) {
    return t == g_types.sint8_ || t == g_types.uint8_ || t == g_types.sint16_ || t == g_types.uint16_ ||
           t == g_types.sint32_ || t == g_types.uint32_ || t == g_types.sint64_ || t == g_types.uint64_ ||
           t == g_types.pointer_;
  }

  static uint64_t Widened(const ffi_type* t, const void* p) {
    if (t == g_types.sint8_) return uint64_t(int64_t(*static_cast<const int8_t*>(p)));
    if (t == g_types.uint8_) return *static_cast<const uint8_t*>(p);
    if (t == g_types.sint16_) return uint64_t(int64_t(*static_cast<const int16_t*>(p)));
    if (t == g_types.uint16_) return *static_cast<const uint16_t*>(p);
    if (t == g_types.sint32_) return uint64_t(int64_t(*static_cast<const int32_t*>(p)));
    if (t == g_types.uint32_) return *static_cast<const uint32_t*>(p);
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
  }

  void CallDirect(void* function, void* returnBuffer, void** arguments) const {
    uint64_t a[kDirectArgs] = {};
    for (size_t i = 0; i < m_argTypes.size(); i++)
      a[i] = Widened(m_argTypes[i], arguments[i]);
    using Function = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
    uint64_t r = reinterpret_cast<Function>(function)(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (m_returnType != g_types.void_)
      memcpy(returnBuffer, &r, sizeof r);
  }

  static ffi_type* SimpleType(NativeKind kind) {
    switch (kind) {
      case NativeKind::Char: return g_types.sint8_;
      case NativeKind::UChar:
      case NativeKind::Boolean: return g_types.uint8_;
      case NativeKind::Int16: return g_types.sint16_;
      case NativeKind::UInt16: return g_types.uint16_;
      case NativeKind::Int32: return g_types.sint32_;
      case NativeKind::UInt32: return g_types.uint32_;
      case NativeKind::Float: return g_types.float_;
      case NativeKind::Int64: return g_types.sint64_;
      case NativeKind::UInt64: return g_types.uint64_;
      case NativeKind::Double: return g_types.double_;
      case NativeKind::StringA:
      case NativeKind::StringW: return g_types.pointer_;
      case NativeKind::None: return nullptr;
    }
    return nullptr;
  }

  // A parameter: references, arrays and texts are pointers; an unknown
  // simple type still takes an argument of its own (an empty 32-bit one).
  ffi_type* ArgumentType(const NativeType* t) {
    if (t->isRef || t->isArray)
      return g_types.pointer_;
    if (t->structure)
      return StructType(*t->structure, t->name);
    ffi_type* simple = SimpleType(t->kind);
    return simple ? simple : g_types.sint32_;
  }

  ffi_type* ReturnType(const NativeType* t) {
    if (t && !t->isRef && !t->isArray && !t->structure && t->kind == NativeKind::None)
      return g_types.void_;
    return ArgumentType(t);
  }

  ffi_type* NewType(size_t size, unsigned short align, std::vector<ffi_type*> elements) {
    elements.push_back(nullptr);
    m_elementLists.push_back(std::make_unique<std::vector<ffi_type*>>(std::move(elements)));
    auto t = std::make_unique<ffi_type>();
    memset(t.get(), 0, sizeof(ffi_type));
    t->size = size;
    t->alignment = align;
    t->type = FFI_TYPE_STRUCT;
    t->elements = m_elementLists.back()->data();
    m_types.push_back(std::move(t));
    return m_types.back().get();
  }

  ffi_type* StructType(const NativeStruct& s, const String& user) {
    if (s.size == 0) {
      DT_SET_ERROR(DT_ERR_TYPE_LAYOUT, {u"type", user}, {u"err", u"an empty structure cannot be passed by value"});
      return nullptr;
    }
    if (s.size > kRegisterStructLimit)
      return NewType(s.size, (unsigned short)s.align, {g_types.uint8_});
    std::vector<ffi_type*> elements;
    for (const NativeField& m : s.members) {
      const NativeType* t = m.type;
      ffi_type* element = nullptr;
      if (t->isRef) {
        element = g_types.pointer_;
      } else if (t->structure) {
        if (t->structure->size == 0)
          continue;
        element = StructType(*t->structure, t->name);
      } else {
        element = SimpleType(t->kind);
      }
      if (!element)
        continue;  // nothing is stored for an unknown simple type
      for (uint64_t i = 0; i < (t->isArray ? t->count : 1); i++)
        elements.push_back(element);
    }
    // Zero size and alignment: libffi lays the elements out itself, as the
    // compiler does.
    return NewType(0, 0, std::move(elements));
  }

  ffi_cif m_cif{};
  bool m_direct = false;  // see CallDirect
  ffi_type* m_returnType = nullptr;
  std::vector<ffi_type*> m_argTypes;
  std::vector<uint64_t> m_argSizes;
  std::vector<std::unique_ptr<ffi_type>> m_types;
  std::vector<std::unique_ptr<std::vector<ffi_type*>>> m_elementLists;
};

}  // namespace

std::unique_ptr<NativeCall> NativeCall::Prepare(const NativeType* returnType,
                                                const std::vector<const NativeType*>& params) {
  std::string error;
  if (!LoadFfiTypes(error)) {
    DT_SET_ERROR(DT_ERR_NO_DLL, {u"dll", String::FromUtf8(plat::SharedLibraryFile(plat::SharedLibrary::Ffi))},
                 {u"func", u"ffi_prep_cif"});
    return nullptr;
  }
  auto call = std::make_unique<FfiCall>();
  if (!call->Build(returnType, params))
    return nullptr;
  return call;
}
