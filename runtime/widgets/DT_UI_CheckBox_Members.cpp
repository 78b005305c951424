// The script members of ui-CheckBox and the attributes its ~init reads.
#include "widgets/DT_UI_CheckBox_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"

namespace {

// Ties the script names of the check box to its option bits. The table at the end binds each name
// to a small handler, which gets the CheckBox back through CB; the cast passes through Object
// because the pointer arrives untyped. The put handlers change bits with SetOptions and then
// repaint, since SetOptions only stores.
CheckBox* CB(void* self) { return static_cast<CheckBox*>(static_cast<Object*>(self)); }

Object* CheckCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW CheckBox(); }
bool CheckInit(void* self, AttributeSet* a, NodeId*) { return CB(self)->InitCheckBox(a); }

void GetAlign(void* self, Var& out) { out.SetStringW(String((CB(self)->GetOptions() & CheckAtLeft) ? u"left" : u"right")); }
// Any text but "right" puts the box at the left.
void PutAlign(void* self, const Var& in) {
  const bool left = !in.GetStringW().EqualsNoCase(u"right");
  // One of the two masks is zero each time, so the checked, pressed and read-only bits keep their
  // state.
  CB(self)->SetOptions(left ? CheckAtLeft : 0, left ? 0 : CheckAtLeft);
  CB(self)->Invalidate();
}
void GetReadOnly(void* self, Var& out) { out.SetBool(CB(self)->GetOptions() & CheckReadOnly); }
void PutReadOnly(void* self, const Var& in) {
  const bool on = in.GetBool();
  CB(self)->SetOptions(on ? CheckReadOnly : 0, on ? 0 : CheckReadOnly);
  CB(self)->Invalidate();
}

}  // namespace

// The document's Align puts the box at the left only for "Left".
bool CheckBox::InitCheckBox(AttributeSet* a) {
  // Without attributes the box keeps its initial options, at the left and writable.
  if (!a)
    return true;
  const bool left = a->GetString(String(u"Align"), String(u"Left")).EqualsNoCase(u"left");
  m_options = left ? (m_options | CheckAtLeft) : (m_options & ~CheckAtLeft);
  // A false or absent attribute leaves the bit as it was; it never clears it.
  if (a->GetBool(String(u"readOnly"), false))
    m_options |= CheckReadOnly;
  return true;
}

DT_NATIVE_BEGIN(UiCheckBox)
  DT_NATIVE(u"ui-CheckBox", u"~ctor", CheckCtor);
  DT_NATIVE(u"ui-CheckBox", u"~init", CheckInit);
  DT_NATIVE(u"ui-CheckBox", u"align-~get", GetAlign);
  DT_NATIVE(u"ui-CheckBox", u"align-~put", PutAlign);
  DT_NATIVE(u"ui-CheckBox", u"readOnly-~get", GetReadOnly);
  DT_NATIVE(u"ui-CheckBox", u"readOnly-~put", PutReadOnly);
DT_NATIVE_END(UiCheckBox)
