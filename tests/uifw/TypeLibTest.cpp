// The built-in type library declares every member of the user interface's
// types, and each declared member has its native (the other direction,
// natives that are declared, is walked by the types tests).
#include <gtest/gtest.h>

#include "repository/DT_NativeMember.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

// Natives are found by a key built from the type and member names. A method uses the bare key,
// such as ui-Element-child, while a property has one key per accessor, such as ui-Font-size-~get
// and ui-Font-size-~put.
TEST(UiTypeLibrary, EveryDeclaredMemberHasItsNative) {
  ASSERT_TRUE(InitTypeInfo());
  const struct {
    const char16_t* type;
    const char16_t* member;
    // Not looked at for methods, which leave the loop body before the accessor checks.
    bool readOnly;  // properties
    bool method;
  } members[] = {
      {u"ui-Element", u"dirty", false, false},       {u"ui-Element", u"splitSizable", false, false},
      {u"ui-Element", u"value", false, false},       {u"ui-Element", u"x", false, false},
      {u"ui-Element", u"y", false, false},           {u"ui-Element", u"width", false, false},
      {u"ui-Element", u"height", false, false},      {u"ui-Element", u"xActual", false, false},
      {u"ui-Element", u"yActual", false, false},     {u"ui-Element", u"widthActual", true, false},
      {u"ui-Element", u"heightActual", true, false}, {u"ui-Element", u"customAdjust", false, false},
      {u"ui-Element", u"persistState", false, false}, {u"ui-Element", u"page", false, false},
      {u"ui-Element", u"text", false, false},        {u"ui-Element", u"findElement", false, true},
      {u"ui-Element", u"child", false, true},        {u"ui-Element", u"remove", false, true},
      {u"ui-Font", u"face", false, false},           {u"ui-Font", u"size", false, false},
      {u"ui-Font", u"style", false, false},          {u"ui-Font", u"weight", false, false},
      {u"ui-Font", u"color", false, false},          {u"rsc-Image", u"path", false, false},
      {u"rsc-Image", u"width", true, false},         {u"rsc-Image", u"height", true, false},
      {u"runtime-global", u"setColorSchemeColor", false, true},
      {u"runtime-global", u"resetColorScheme", false, true},
  };
  for (auto m : members) {
    String type(m.type), member(m.member);
    std::string name = (type + u"-" + member).ToUtf8().GetChars();
    // A type that isn't found ends the test here, because the next check goes through ti. The
    // other checks only record a failure and let the loop go on to the next member.
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
    ASSERT_TRUE(ti) << name;
    EXPECT_TRUE(ti->FindMember(member)) << name << " is not declared";
    if (m.method) {
      EXPECT_TRUE(FindNativeMember(type + u"-" + member)) << name;
      continue;
    }
    EXPECT_TRUE(FindNativeMember(type + u"-" + member + u"-~get")) << name;
    // This compares both ways: a writable property without a put native fails, and so does a
    // read-only one that has it. For widthActual the get must exist and the put must not; x needs
    // both.
    EXPECT_EQ(FindNativeMember(type + u"-" + member + u"-~put") != nullptr, !m.readOnly) << name;
  }
  // The hooks are checked only for a native; nothing here asks whether their types declare them.
  for (const char16_t* hook : {u"ui-Element-~init", u"ui-Element-~pinit", u"ui-Font-~ctor", u"ui-Font-~init",
                               u"rsc-Image-~ctor", u"rsc-Image-~init", u"rsc-Image-~comp", u"rsc-Image-~compn"})
    EXPECT_TRUE(FindNativeMember(hook)) << String(hook).ToUtf8().GetChars();
  // Events are looked up in the type information alone, so this has to come before TermTypeInfo.
  Ref<InterfaceTI> element = FindInterfaceTI(nullptr, u"ui-Element");
  EXPECT_TRUE(element->FindEvent(u"Changed"));
  EXPECT_TRUE(FindInterfaceTI(nullptr, u"ui-Font")->FindEvent(u"FontChanged"));
  TermTypeInfo();
}

}  // namespace
