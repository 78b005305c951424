// The built-in type library against the native member registry: every native
// registered under one of the library's types belongs to a member the
// library declares, with the kind the library gives it.
#include <gtest/gtest.h>

#include <set>

#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

TEST(TypeLibrary, EveryRegisteredNativeIsDeclared) {
  ASSERT_TRUE(InitTypeInfo());
  struct Walk {
    std::vector<std::string> problems;
    int checked = 0;
  } walk;
  ForEachNativeMember(
      [](void* context, const NativeMember& native) {
        auto& w = *static_cast<Walk*>(context);
        String type = native.GetType();
        // Only the namespaces the runtime's library covers so far; test fixtures use others.
        static const char16_t* const covered[] = {u"rep-", u"sys-", u"xml-", u"db-"};
        bool inLibrary = false;
        for (const char16_t* prefix : covered)
          inLibrary = inLibrary || CompareNoCase(type.GetWChars(), prefix, TextLength(prefix)) == 0;
        if (!inLibrary)
          return;
        ++w.checked;
        Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
        if (!ti) {
          w.problems.push_back(Utf8(type) + ": no such interface");
          return;
        }
        String member = native.GetMember();
        int32_t kind = native.GetKind();
        if (kind >= NativeKindCtor)
          return;  // hooks need no declaration
        String name = kind == NativeKindMethod ? member : member.Left(member.Length() - 5);
        Ref<IdentifierTI> declared = ti->FindMember(name);
        int32_t wanted = kind == NativeKindMethod ? IdentifierMethod : IdentifierProperty;
        if (!declared || declared->GetKind() != wanted)
          w.problems.push_back(Utf8(type) + "-" + Utf8(member) + ": not declared as a " +
                               (wanted == IdentifierMethod ? "method" : "property"));
        else if (kind == NativeKindPut && static_cast<PropertyTI*>(declared.Get())->IsReadOnly())
          w.problems.push_back(Utf8(type) + "-" + Utf8(member) + ": setter of a read-only property");
      },
      &walk);
  EXPECT_GT(walk.checked, 0);
  std::string all;
  for (const auto& p : walk.problems)
    all += p + "\n";
  EXPECT_TRUE(walk.problems.empty()) << all;
  TermTypeInfo();
}

}  // namespace
