// The native member registry: keys, kinds, replacement and refusal of
// registrations whose member text does not fit their kind.
#include <gtest/gtest.h>

#include "repository/DT_NativeMember.h"

namespace {

// Checks the registry that maps a type name and a member text to one native function pointer. The
// empty functions matter for their signatures, which select the kind, and for their addresses,
// which lookups are compared with. The DT_NATIVE block registers them for the lookup tests. The
// registry is shared by the whole program, so the replacement test's record stays in it, and the
// walk over all records also covers what other code has registered.
void GetA(void*, Var&) {}
void GetB(void*, Var&) {}
void PutA(void*, const Var&) {}
void Method(void*, Var&, Var&, Var&) {}
Object* Ctor(const Var&, NodeId*, AttributeSet*, const String&) { return nullptr; }
bool Init(void*, AttributeSet*, NodeId*) { return true; }
bool PInit(void*) { return true; }
bool Val(NodeId*, int32_t, OutputStream*) { return false; }
void Comp(NodeId*, OutputStream*) {}
bool CompN(NodeId*, const Var&) { return false; }

DT_NATIVE_BEGIN(TestGrid)
  DT_NATIVE(u"test-Grid", u"text-~get", GetA);
  DT_NATIVE(u"test-Grid", u"text-~put", PutA);
  DT_NATIVE(u"test-Grid", u"refresh", Method);
  DT_NATIVE(u"test-Grid", u"~ctor", Ctor);
  DT_NATIVE(u"test-Grid", u"~init", Init);
  DT_NATIVE(u"test-Grid", u"~pinit", PInit);
  DT_NATIVE(u"test-Grid", u"~val", Val);
  DT_NATIVE(u"test-Grid", u"~comp", Comp);
  DT_NATIVE(u"test-Grid", u"~compn", CompN);
DT_NATIVE_END(TestGrid)

TEST(NativeMember, StaticRegistrationsAreFoundByKeyIgnoringCase) {
  struct Case {
    const char16_t* key;
    int32_t kind;
  } cases[] = {
      {u"test-Grid-text-~get", NativeKindGet}, {u"TEST-grid-TEXT-~GET", NativeKindGet},
      {u"test-Grid-text-~put", NativeKindPut}, {u"test-grid-refresh", NativeKindMethod},
      {u"test-grid-~CTOR", NativeKindCtor},    {u"test-Grid-~init", NativeKindInit},
      {u"test-Grid-~pinit", NativeKindPInit},  {u"test-Grid-~val", NativeKindVal},
      {u"test-Grid-~comp", NativeKindComp},    {u"test-Grid-~compn", NativeKindCompN},
  };
  for (const auto& c : cases) {
    const NativeMember* member = FindNativeMember(c.key);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->GetKind(), c.kind);
    EXPECT_TRUE(member->GetType() == u"test-Grid");
  }
  EXPECT_EQ(FindNativeMember(u"test-Grid-text-~get")->AsGetter(), &GetA);
  // Asking a record for a function of another kind gives null, so a caller can probe the accessors
  // without checking the kind first.
  EXPECT_EQ(FindNativeMember(u"test-Grid-text-~get")->AsSetter(), nullptr);
  EXPECT_TRUE(FindNativeMember(u"test-Grid-text-~get")->GetMember() == u"text-~get");
}

TEST(NativeMember, UnknownKeysAndBaseNamesAreNotFound) {
  EXPECT_EQ(FindNativeMember(u"test-Grid-nothing"), nullptr);
  // A key is the whole text: a part of it, or more than it, is another key.
  EXPECT_EQ(FindNativeMember(u"test-Grid-text-~ge"), nullptr);
  EXPECT_EQ(FindNativeMember(u"test-Grid-text-~gets"), nullptr);
  EXPECT_EQ(FindNativeMember(u"test-Grid"), nullptr);
  // The hyphen between type and member is part of the key, so leaving it out makes a different
  // text.
  EXPECT_EQ(FindNativeMember(u"test-Gridtext-~get"), nullptr);
  EXPECT_EQ(FindNativeMember(u""), nullptr);
  EXPECT_EQ(FindNativeMember(static_cast<const char16_t*>(nullptr)), nullptr);
  // The registry itself knows no bases: a member of a base type is not found under the derived type.
  EXPECT_EQ(FindNativeMember(u"test-SubGrid-text-~get"), nullptr);
}

TEST(NativeMember, ASecondRegistrationOfAKeyReplacesTheFirst) {
  // The count is taken first because the registrations above are already in the registry, so only
  // the difference means anything.
  int32_t before = GetNativeMemberCount();
  RegisterNativeMember(u"test-Again", u"value-~get", GetA);
  RegisterNativeMember(u"TEST-AGAIN", u"VALUE-~get", GetB);
  EXPECT_EQ(GetNativeMemberCount(), before + 1);
  const NativeMember* member = FindNativeMember(u"test-again-value-~get");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->AsGetter(), &GetB);
  // Replacement covers the stored type text as well as the function: the record now shows the
  // second caller's spelling.
  EXPECT_TRUE(member->GetType() == u"TEST-AGAIN");
}

TEST(NativeMember, EveryRegistrationFitsItsKind) {
  // A walk over the whole registry: each record answers exactly one function of its own kind.
  ForEachNativeMember(
      [](void*, const NativeMember& m) {
        // Nine comparisons add up as 0 or 1. A sum of 0 would be a record without a function, and
        // 2 a function readable under a wrong signature.
        int functions = (m.AsGetter() != nullptr) + (m.AsSetter() != nullptr) + (m.AsMethod() != nullptr) +
                        (m.AsCtor() != nullptr) + (m.AsInit() != nullptr) + (m.AsPInit() != nullptr) +
                        (m.AsVal() != nullptr) + (m.AsComp() != nullptr) + (m.AsCompN() != nullptr);
        EXPECT_EQ(functions, 1) << String(m.GetMemberChars()).ToUtf8().GetChars();
      },
      nullptr);
}

TEST(NativeMemberDeath, MemberTextThatDoesNotFitTheKindIsFatal) {
  // The statement runs in a child process, so its exit leaves this process and its registry as
  // they were. Here a getter comes without the "-~get" ending.
  EXPECT_EXIT(RegisterNativeMember(u"test-Bad", u"text", GetA), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(RegisterNativeMember(u"test-Bad", u"text-~get", PutA), testing::ExitedWithCode(1), "");
  // PInit takes one argument and "~init" stands for the three-argument hook, so the text and the
  // signature disagree.
  EXPECT_EXIT(RegisterNativeMember(u"test-Bad", u"~init", PInit), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(RegisterNativeMember(u"test-Bad", u"run-~get", Method), testing::ExitedWithCode(1), "");
}

}  // namespace
