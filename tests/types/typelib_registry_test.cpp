// The built-in type library against the native member registry: every native
// registered under one of the library's types belongs to a member the
// library declares, with the kind the library gives it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "repository/DT_HiveHeader.h"
#include "repository/DT_HiveRecordNode.h"
#include "repository/DT_NativeMember.h"
#include "types/DT_TypeInfoBlock.h"
#include "types/DT_TypeLookup.h"
#include "HiveBuild.h"
#include "HiveTestUtil.h"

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
        static const char16_t* const covered[] = {u"rep-", u"sys-", u"xml-", u"app-", u"rsc-", u"runtime-", u"db-", u"ui-"};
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

// Walks every interface below the namespace, depth first.
void ForEachInterface(TypeNamespace* ns, const std::function<void(InterfaceTI&)>& visit) {
  for (int32_t i = 0; i < ns->GetMemberCount(); ++i) {
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member)
      continue;
    if (member->GetKind() == IdentifierInterface)
      visit(*static_cast<InterfaceTI*>(member.Get()));
    if (member->GetKind() == IdentifierNamespace || member->GetKind() == IdentifierInterface)
      ForEachInterface(static_cast<TypeNamespace*>(member.Get()), visit);
  }
}

// The other direction: every property and method that a script type declares
// is implemented; a declared member without its native would read as
// undefined or fail to call from every script.
TEST(TypeLibrary, EveryDeclaredMemberHasItsNative) {
  // The runtime's library as a tree (the compiled block is searched by name
  // only), read from the same source the build compiles.
  std::ifstream in(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto library = ReadHiveXml(xml, "typelib", &error);
  ASSERT_TRUE(library) << error;
  std::vector<uint8_t> image = BuildImage({library});
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(image.data(), image.size()));
  ASSERT_TRUE(InitTypeInfoFromTree(HiveRecordNode::Create(hive.Get(), hive->GetImage().GetRoot(0))));
  std::vector<std::string> problems;
  int checked = 0;
  ForEachInterface(GetRootNamespace().Get(), [&](InterfaceTI& iface) {
    String type = iface.GetFullName();
    for (int32_t i = 0; i < iface.GetMemberCount(); ++i) {
      Ref<IdentifierTI> member = iface.GetMember(i);
      if (!member)
        continue;
      String name = member->GetName();
      if (member->GetKind() == IdentifierProperty) {
        ++checked;
        auto* property = static_cast<PropertyTI*>(member.Get());
        if (!property->GetGetter())
          problems.push_back(Utf8(type) + "." + Utf8(name) + ": no getter");
        if (!property->IsReadOnly() && !property->GetSetter())
          problems.push_back(Utf8(type) + "." + Utf8(name) + ": writable without a setter");
      } else if (member->GetKind() == IdentifierMethod) {
        ++checked;
        if (!static_cast<MethodTI*>(member.Get())->GetNative())
          problems.push_back(Utf8(type) + "." + Utf8(name) + "(): no native");
      }
    }
  });
  EXPECT_GT(checked, 0);
  std::string all;
  for (const auto& p : problems)
    all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
  TermTypeInfo();
}

}  // namespace
