// The native member registry.
#include "repository/DT_NativeMember.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/DT_Fatal.h"

class NativeRegistry {
public:
  // A registration's key is its type and member texts, both static, read as
  // type + "-" + member without case; no key text is built at registration.
  // About a thousand members register while statics are made, in every
  // process: a hash over the folded units keeps that to one pass per key.
  struct Key {
    const char16_t* type;
    const char16_t* member;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const Key& key) const {
      size_t h = HashNoCase(key.type, size_t(TextLength(key.type)));
      return HashNoCase(key.member, size_t(TextLength(key.member)), HashNoCase(u"-", 1, h));
    }
    size_t operator()(std::u16string_view text) const { return HashNoCase(text.data(), text.size()); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const { return (*this)(a, Text(b)); }
    bool operator()(std::u16string_view text, const Key& key) const { return (*this)(key, text); }
    bool operator()(const Key& key, std::u16string_view text) const {
      size_t at = 0;
      return Match(key.type, text, at) && Match(u"-", text, at) && Match(key.member, text, at) && at == text.size();
    }
    static std::u16string Text(const Key& key) { return std::u16string(key.type) + u"-" + key.member; }
    // Whether part matches text from at on, without case; moves at past it.
    static bool Match(const char16_t* part, std::u16string_view text, size_t& at) {
      for (; *part; ++part, ++at)
        if (at == text.size() || (*part != text[at] && CharFold(*part) != CharFold(text[at])))
          return false;
      return true;
    }
  };
  using Table = std::unordered_map<Key, NativeMember, KeyHash, KeyEqual>;
  // Made on first use: registrations run in no defined order with other statics.
  // Records never move: a rehash keeps every element where it is.
  static Table& Map() {
    static Table registry(2048);
    return registry;
  }

  template <class Fn>
  static void Add(const char16_t* type, const char16_t* member, int32_t kind, Fn NativeMember::Function::*slot,
                  Fn fn) {
    DT_ASSERT_MSG(fn != nullptr, "Native member registered without a function");
    DT_ASSERT_MSG(type && *type && member && *member, "Native member registered without a type or member name");
    CheckSuffix(member, kind);
    // A second registration of a key (the same without case) replaces the first.
    NativeMember& record = Map().try_emplace(Key{type, member}).first->second;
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
  auto it = map.find(std::u16string_view(key));
  return it == map.end() ? nullptr : &it->second;
}

const NativeMember* FindNativeMember(const String& key) {
  return FindNativeMember(key.GetWChars());
}

void ForEachNativeMember(void (*visit)(void* context, const NativeMember& member), void* context) {
  // In key order, as the checks over the whole registry report.
  std::vector<std::pair<std::u16string, const NativeMember*>> sorted;
  sorted.reserve(NativeRegistry::Map().size());
  for (const auto& [key, member] : NativeRegistry::Map())
    sorted.emplace_back(NativeRegistry::KeyEqual::Text(key), &member);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return CompareNoCase(a.first.c_str(), b.first.c_str()) < 0; });
  for (const auto& [key, member] : sorted)
    visit(context, *member);
}

int32_t GetNativeMemberCount() {
  return static_cast<int32_t>(NativeRegistry::Map().size());
}
