// The fixture of the global object's member tests: the type information
// loaded, one runtime-global object, and its members called as the script
// binding calls them (arguments checked and defaulted by the method's type
// information, then the registered native).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_RuntimeGlobal.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

class Global : public ::testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    ASSERT_TRUE(InitTypeInfo());
    m_global = CreateInstanceByType(nullptr, u"runtime-global", Var(), nullptr);
    ASSERT_TRUE(m_global);
    m_iface = FindInterfaceTI(nullptr, u"runtime-global");
    ASSERT_TRUE(m_iface);
  }
  void TearDown() override {
    m_global.Release();
    m_iface.Release();
    ReleaseRuntimeGlobal();
    TermTypeInfo();
    DispatchQueuedEvents();
    TermEvents();
    Status::ClearError();
  }

  // Calls the method with the given values; false when the call layer refuses them.
  bool Call(const char16_t* name, std::initializer_list<Var> values, Var& result) {
    Ref<IdentifierTI> member = m_iface->FindMember(name);
    EXPECT_TRUE(member && member->GetKind() == IdentifierMethod) << Utf8(name);
    if (!member) return false;
    auto* method = static_cast<MethodTI*>(member.Get());
    std::vector<Var> args(values);
    Var named, further;
    Status::ClearError();
    if (!method->Invoke(int32_t(args.size()), args.data(), named, further)) return false;
    const NativeMember* native = method->GetNative();
    EXPECT_TRUE(native && native->AsMethod()) << Utf8(name);
    if (!native || !native->AsMethod()) return false;
    result.Clear();
    native->AsMethod()(m_global->AsScriptType(u"runtime-global"), named, further, result);
    return true;
  }
  Var Call(const char16_t* name, std::initializer_list<Var> values = {}) {
    Var result;
    EXPECT_TRUE(Call(name, values, result)) << Utf8(name) << ": " << Utf8(Status::GetErrorText());
    return result;
  }
  Var Get(const char16_t* property) {
    String key = String(u"runtime-global-") + property + u"-~get";
    const NativeMember* native = FindNativeMember(key);
    EXPECT_TRUE(native && native->AsGetter()) << Utf8(key);
    Var out;
    if (native && native->AsGetter()) native->AsGetter()(m_global->AsScriptType(u"runtime-global"), out);
    return out;
  }

  Ref<Object> m_global;
  Ref<InterfaceTI> m_iface;
};

inline Var Text(const char16_t* text) {
  Var v;
  v.SetStringW(text);
  return v;
}
inline Var Int(int32_t value) {
  Var v;
  v.SetInt32(value);
  return v;
}

}  // namespace
