// The native member registry.
#include "repository/DT_NativeMember.h"

#include <map>
#include <string>

#include "core/DT_Fatal.h"

class NativeRegistry {
public:
  struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
      return CompareNoCase(a.c_str(), b.c_str()) < 0;
    }
  };
  // Made on first use: registrations run in no defined order with other statics.
  static std::map<std::u16string, NativeMember, NoCaseLess>& Map() {
    static std::map<std::u16string, NativeMember, NoCaseLess> registry;
    return registry;
  }

  template <class Fn>
  static void Add(const char16_t* type, const char16_t* member, int32_t kind, Fn NativeMember::Function::*slot,
                  Fn fn) {
    DT_ASSERT_MSG(fn != nullptr, "Native member registered without a function");
    DT_ASSERT_MSG(type && *type && member && *member, "Native member registered without a type or member name");
    CheckSuffix(member, kind);
    std::u16string key = std::u16string(type) + u"-" + member;
    NativeMember& record = Map()[key];
    record.m_kind = kind;
    record.m_fn.*slot = fn;
    record.m_type = type;
    record.m_member = member;
  }

private:
  static bool EndsWith(const char16_t* text, const char16_t* suffix) {
    int a = TextLength(text), b = TextLength(suffix);
    return a >= b && CompareText(text + (a - b), suffix) == 0;
  }
  // The member text must fit its kind: "name-~get", "name-~put", a bare method
  // name, or exactly the hook's name.
  static void CheckSuffix(const char16_t* member, int32_t kind) {
    static const char16_t* const hooks[] = {u"~ctor", u"~init", u"~pinit", u"~val", u"~comp", u"~compn"};
    switch (kind) {
    case NativeKindGet:
      DT_ASSERT_MSG(EndsWith(member, u"-~get") && TextLength(member) > 5, "Getter member text must end in -~get");
      break;
    case NativeKindPut:
      DT_ASSERT_MSG(EndsWith(member, u"-~put") && TextLength(member) > 5, "Setter member text must end in -~put");
      break;
    case NativeKindMethod:
      DT_ASSERT_MSG(member[0] != u'~' && !EndsWith(member, u"-~get") && !EndsWith(member, u"-~put"),
                    "Method member text must be a bare method name");
      break;
    default:
      DT_ASSERT_MSG(CompareText(member, hooks[kind - NativeKindCtor]) == 0, "Hook registered under the wrong name");
      break;
    }
  }
};

void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeGetFn fn) {
  NativeRegistry::Add(type, member, NativeKindGet, &NativeMember::Function::get, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativePutFn fn) {
  NativeRegistry::Add(type, member, NativeKindPut, &NativeMember::Function::put, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeMethodFn fn) {
  NativeRegistry::Add(type, member, NativeKindMethod, &NativeMember::Function::method, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCtorFn fn) {
  NativeRegistry::Add(type, member, NativeKindCtor, &NativeMember::Function::ctor, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeInitFn fn) {
  NativeRegistry::Add(type, member, NativeKindInit, &NativeMember::Function::init, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativePInitFn fn) {
  NativeRegistry::Add(type, member, NativeKindPInit, &NativeMember::Function::pinit, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeValFn fn) {
  NativeRegistry::Add(type, member, NativeKindVal, &NativeMember::Function::val, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCompFn fn) {
  NativeRegistry::Add(type, member, NativeKindComp, &NativeMember::Function::comp, fn);
}
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCompNFn fn) {
  NativeRegistry::Add(type, member, NativeKindCompN, &NativeMember::Function::compn, fn);
}

const NativeMember* FindNativeMember(const char16_t* key) {
  if (!key)
    return nullptr;
  auto& map = NativeRegistry::Map();
  auto it = map.find(std::u16string(key));
  return it == map.end() ? nullptr : &it->second;
}

const NativeMember* FindNativeMember(const String& key) {
  return FindNativeMember(key.GetWChars());
}

void ForEachNativeMember(void (*visit)(void* context, const NativeMember& member), void* context) {
  for (const auto& [key, member] : NativeRegistry::Map())
    visit(context, member);
}

int32_t GetNativeMemberCount() {
  return static_cast<int32_t>(NativeRegistry::Map().size());
}
