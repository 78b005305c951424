// Every member the type library declares for a widget type has its native,
// and its events carry their arguments in the declared order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/DT_NativeMember.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

std::string U8(const String& s) { return s.ToUtf8().GetChars(); }

// In each inner list the first entry is the event's name and the rest are its argument names, so
// {u"Clicked", u"ByUser"} is one event with one argument. An empty outer list means no events are
// compared for that type.
struct WidgetType {
  const char16_t* type;
  // Each event with its arguments, in order.
  std::vector<std::vector<const char16_t*>> events;
};

TEST(WidgetTypeLibrary, EveryDeclaredMemberOfAWidgetHasItsNative) {
  ASSERT_TRUE(InitTypeInfo());
  const WidgetType widgets[] = {
      {u"ui-PushButton", {{u"Clicked", u"ByUser"}, {u"DragRequest"}}},
      {u"ui-LineEdit",
       {{u"CodeHint", u"Scope", u"FuncScope", u"ArgIndex", u"Filter", u"Pos"}, {u"CursorMoved"}, {u"DocumentModified"},
        {u"MarginClicked", u"Line", u"Margin"}, {u"BeforeStyle"}, {u"Newline"}}},
      {u"ui-StaticText", {{u"Clicked", u"ctrl"}}},
      {u"ui-EntryField", {{u"Char", u"ch", u"KeyFlags"}, {u"Modified"}, {u"Accept"}, {u"Cancel"}}},
      {u"ui-CheckBox", {{u"Clicked", u"byUser"}}},
      {u"ui-RadioButton", {{u"Clicked", u"byUser"}}},
      {u"ui-Separator", {}},
      {u"ui-Picture", {{u"Clicked"}}},
      {u"ui-ProgressBar", {}},
      {u"ui-Group", {{u"Clicked", u"ctrl"}, {u"CloseClicked"}, {u"TabClicked", u"ByUser"}}},
      {u"ui-GroupTab", {}},
      {u"ui-COMControl", {{u"DispatchEvent", u"id"}}},
  };
  for (const WidgetType& w : widgets) {
    const String type(w.type);
    SCOPED_TRACE(U8(type));
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
    ASSERT_TRUE(ti);
    EXPECT_TRUE(ti->IsNewable());
    // Native names are built from the type name, a hyphen and the member, such as
    // "ui-Picture-~ctor"; a property adds "-~get" or "-~put" after its own name.
    EXPECT_TRUE(FindNativeMember(type + u"-~ctor"));
    EXPECT_TRUE(FindNativeMember(type + u"-~init"));
    int32_t own = 0;
    for (int32_t i = 0; i < ti->GetMemberCount(); ++i) {
      Ref<IdentifierTI> m = ti->GetMember(i);
      if (!m || m->GetOwner() != ti.Get())
        continue;  // inherited: checked with its own type
      const String name = m->GetName();
      const std::string what = U8(type + u"-" + name);
      if (m->GetKind() == IdentifierProperty) {
        ++own;
        EXPECT_TRUE(FindNativeMember(type + u"-" + name + u"-~get")) << what;
        const bool readOnly = static_cast<PropertyTI*>(m.Get())->IsReadOnly();
        // Compared both ways: a writable property without a put native fails, and so does a
        // read-only one that has it.
        EXPECT_EQ(FindNativeMember(type + u"-" + name + u"-~put") != nullptr, !readOnly) << what;
      } else if (m->GetKind() == IdentifierMethod) {
        ++own;
        EXPECT_TRUE(FindNativeMember(type + u"-" + name)) << what;
      }
    }
    // Guards against a vacuous pass, since the loop checks nothing when every member is skipped as
    // inherited.
    EXPECT_GT(own, 0) << "no members of its own were walked";
    for (const auto& e : w.events) {
      Ref<EventTI> event = ti->FindEvent(String(e[0]));
      ASSERT_TRUE(event) << U8(String(e[0]));
      // The name in e[0] is not an argument, so CodeHint's six entries mean five arguments. The
      // assertion stops the test on a mismatch, before the loop below indexes GetArg by the
      // table's length.
      ASSERT_EQ(size_t(event->GetArgCount()), e.size() - 1) << U8(String(e[0]));
      // Table positions run one ahead of GetArg, so e[5] "Pos" is compared with GetArg(4). The
      // comparison is case-sensitive: "ByUser" and "byUser" are different spellings here.
      for (size_t a = 1; a < e.size(); ++a)
        EXPECT_EQ(U8(event->GetArg(int32_t(a - 1))->GetName()), U8(String(e[a])));
    }
  }
  TermTypeInfo();
}

}  // namespace
