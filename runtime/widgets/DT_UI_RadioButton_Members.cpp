// The script members of ui-RadioButton and the attributes its ~init reads.
#include "widgets/DT_UI_RadioButton_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"

#include "platform/ui/Input.h"

namespace {

// The pointer goes through Object first, so that the downcast can adjust the address; self must
// therefore come from an Object pointer.
RadioButton* RB(void* self) { return static_cast<RadioButton*>(static_cast<Object*>(self)); }

Object* RadioCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW RadioButton(); }
bool RadioInit(void* self, AttributeSet* a, NodeId*) { return RB(self)->InitRadioButton(a); }

// RadioAtLeft is bit 0, so the script reads 1 for left and 0 for right, the same numbers PutAlign
// takes.
void GetAlign(void* self, Var& out) { out.SetUInt32(RB(self)->GetOptions() & RadioAtLeft); }
void PutAlign(void* self, const Var& in) {
  // Only the lowest bit counts: 1 and 3 mean left, 0 and 2 mean right.
  const bool left = (uint32_t(in.GetInt32()) & 1) != 0;
  RB(self)->SetOptions(left ? RadioAtLeft : 0, left ? 0 : RadioAtLeft);
  // SetOptions only changes bits, so the repaint has to be asked for here.
  RB(self)->Invalidate();
}
void GetGroup(void* self, Var& out) { out.SetStringW(RB(self)->GetRadioGroup()); }
void PutGroup(void* self, const Var& in) { RB(self)->SetRadioGroup(in.GetStringW()); }

}  // namespace

bool RadioButton::InitRadioButton(AttributeSet* a) {
  // Without attributes the member defaults stay: left-aligned and in no group.
  if (a) {
    // A missing Align means left; a value other than "left", in whatever case, means right.
    const bool left = a->GetString(String(u"Align"), String(u"Left")).EqualsNoCase(u"left");
    m_options = left ? (m_options | RadioAtLeft) : (m_options & ~RadioAtLeft);
    // A missing RadioGroup gives an empty name, which also clears RadioInGroup.
    SetRadioGroup(a->GetString(String(u"RadioGroup"), String()));
  }
  SetCursorKind(plat::CursorHand, false);
  return true;
}

DT_NATIVE_BEGIN(UiRadioButton)
  DT_NATIVE(u"ui-RadioButton", u"~ctor", RadioCtor);
  DT_NATIVE(u"ui-RadioButton", u"~init", RadioInit);
  DT_NATIVE(u"ui-RadioButton", u"align-~get", GetAlign);
  DT_NATIVE(u"ui-RadioButton", u"align-~put", PutAlign);
  DT_NATIVE(u"ui-RadioButton", u"radioGroup-~get", GetGroup);
  DT_NATIVE(u"ui-RadioButton", u"radioGroup-~put", PutGroup);
DT_NATIVE_END(UiRadioButton)
