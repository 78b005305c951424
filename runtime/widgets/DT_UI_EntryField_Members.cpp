// The script members of ui-EntryField and the attributes its ~init reads.
#include "widgets/DT_UI_EntryField_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"

#include "platform/ui/Edit.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Styles.h"

namespace {

// The void pointer holds an Object pointer, so it is cast back to that type first. Going straight
// to EntryField would skip any address adjustment between base and derived class.
EntryField* EF(void* self) { return static_cast<EntryField*>(static_cast<Object*>(self)); }

// Left alignment has no bit of its own: it is both of these being clear.
constexpr uint32_t kAlignMask = plat::ES_CENTER | plat::ES_RIGHT;
// Cleared together when multiline changes, so that the scrolling styles of one kind of field don't
// stay on in the other.
constexpr uint32_t kLineMask = plat::ES_MULTILINE | plat::ES_AUTOVSCROLL | plat::ES_AUTOHSCROLL | plat::WS_VSCROLL;

Object* EntryCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW EntryField(); }
bool EntryInit(void* self, AttributeSet* a, NodeId*) { return EF(self)->InitEntryField(a); }

void GetReadOnly(void* self, Var& out) { out.SetBool(EF(self)->GetEditStyle() & plat::ES_READONLY); }
// The first argument holds the new bits and the second says which bits may change, so the other
// styles are kept. A real change rebuilds the EDIT window.
void PutReadOnly(void* self, const Var& in) { EF(self)->SetEditStyle(in.GetBool() ? plat::ES_READONLY : 0, plat::ES_READONLY); }
void GetAlign(void* self, Var& out) { out.SetInt32(int32_t(EF(self)->GetEditStyle() & kAlignMask)); }
// The script passes the style bits themselves; bits outside the alignment mask are dropped.
void PutAlign(void* self, const Var& in) { EF(self)->SetEditStyle(uint32_t(in.GetInt32()) & kAlignMask, kAlignMask); }
void GetMultiline(void* self, Var& out) { out.SetBool(EF(self)->GetEditStyle() & plat::ES_MULTILINE); }
void PutMultiline(void* self, const Var& in) {
  const bool on = in.GetBool();
  // Without this test, putting the value the field already has would still rewrite the scroll
  // styles and could rebuild the EDIT.
  if (on == ((EF(self)->GetEditStyle() & plat::ES_MULTILINE) != 0))
    return;
  EF(self)->SetEditStyle(on ? (plat::ES_MULTILINE | plat::ES_AUTOVSCROLL | plat::WS_VSCROLL) : plat::ES_AUTOHSCROLL,
                         kLineMask);
}
template <uint32_t Bit>
void GetEntryFlag(void* self, Var& out) {
  out.SetBool((EF(self)->GetEntryFlags() & Bit) != 0);
}
template <uint32_t Bit>
void PutEntryFlag(void* self, const Var& in) {
  // Unlike SetEditStyle's value and mask, the two arguments here are the bits to set and the bits
  // to clear.
  const bool on = in.GetBool();
  EF(self)->SetEntryFlags(on ? Bit : 0, on ? 0 : Bit);
}
// Has its own setter because a live EDIT must also be told its password character; the flag alone
// would change nothing on screen.
void PutPassword(void* self, const Var& in) { EF(self)->SetPassword(in.GetBool()); }
void GetMaxLength(void* self, Var& out) { out.SetInt32(EF(self)->GetMaxLength()); }
void PutMaxLength(void* self, const Var& in) { EF(self)->SetMaxLength(in.GetInt32()); }
void GetCaption(void* self, Var& out) { out.SetStringW(EF(self)->GetText()); }
// Goes through SetValue, so a caption set by script doesn't raise Modified or mark the field dirty
// through OnCommand.
void PutCaption(void* self, const Var& in) { EF(self)->SetValue(in); }
// Without a text argument the selection is replaced by nothing, which deletes it. The change is
// treated like typing: OnCommand reports it.
void AddTextM(void* self, Var& named, Var&, Var&) { EF(self)->ReplaceSelection(named.GetElementStringW(u"text", u"")); }
void SelectAllM(void* self, Var&, Var&, Var&) { EF(self)->SelectAll(); }
void SetSelectionM(void* self, Var& named, Var&, Var&) {
  // Does nothing before the EDIT exists. Missing arguments read 0, and 0 to 0 puts the caret at
  // the start with nothing selected.
  if (plat::HWND edit = EF(self)->GetEditWindow())
    plat::SendMessage(edit, plat::EM_SETSEL, plat::WPARAM(named.GetElementInt32(u"start", 0)),
                      plat::LPARAM(named.GetElementInt32(u"end", 0)));
}

}  // namespace

bool EntryField::InitEntryField(AttributeSet* a) {
  m_editStyle = 0;
  if (!a)
    return true;
  // Any other value, or none, leaves the text left-aligned.
  const String align = a->GetString(String(u"Align"), String());
  if (align.EqualsNoCase(u"right"))
    m_editStyle |= plat::ES_RIGHT;
  else if (align.EqualsNoCase(u"center"))
    m_editStyle |= plat::ES_CENTER;
  // ES_WANTRETURN lets Enter insert a line break. A one-line field gets ES_AUTOHSCROLL instead,
  // without which it would accept only as much text as fits its width.
  if (a->GetBool(String(u"MultiLine"), false))
    m_editStyle |= plat::ES_MULTILINE | plat::ES_AUTOVSCROLL | plat::ES_WANTRETURN | plat::WS_VSCROLL;
  else
    m_editStyle |= plat::ES_AUTOHSCROLL;
  if (a->GetBool(String(u"ReadOnly"), false))
    m_editStyle |= plat::ES_READONLY;
  if (a->GetBool(String(u"IsPassword"), false))
    m_entryFlags |= EntryPassword;
  if (a->GetBool(String(u"NumberOnly"), false))
    m_entryFlags |= EntryNumberOnly;
  // Two attribute names lead to the same flag; either one is enough.
  if (a->GetBool(String(u"SelectAll"), false) || a->GetBool(String(u"SelectAllOnFocus"), false))
    m_entryFlags |= EntrySelectAllOnFocus;
  // Without the attribute, the member keeps the value it has.
  if (a->Has(String(u"MaxLength")))
    m_maxLength = a->GetInt32(String(u"MaxLength"), 0);
  // There is no EDIT window yet; BuildEdit puts this text into it.
  m_caption = a->GetString(String(u"caption"), String());
  return true;
}

// A property is registered as a get and put pair under its script name. Flags with no further
// effect share the template accessors, while isPassword, maxLength and caption have setters that
// also reach the live EDIT.
DT_NATIVE_BEGIN(UiEntryField)
  DT_NATIVE(u"ui-EntryField", u"~ctor", EntryCtor);
  DT_NATIVE(u"ui-EntryField", u"~init", EntryInit);
  DT_NATIVE(u"ui-EntryField", u"readOnly-~get", GetReadOnly);
  DT_NATIVE(u"ui-EntryField", u"readOnly-~put", PutReadOnly);
  DT_NATIVE(u"ui-EntryField", u"align-~get", GetAlign);
  DT_NATIVE(u"ui-EntryField", u"align-~put", PutAlign);
  DT_NATIVE(u"ui-EntryField", u"multiline-~get", GetMultiline);
  DT_NATIVE(u"ui-EntryField", u"multiline-~put", PutMultiline);
  DT_NATIVE(u"ui-EntryField", u"selectAllOnFocus-~get", GetEntryFlag<EntrySelectAllOnFocus>);
  DT_NATIVE(u"ui-EntryField", u"selectAllOnFocus-~put", PutEntryFlag<EntrySelectAllOnFocus>);
  DT_NATIVE(u"ui-EntryField", u"isPassword-~get", GetEntryFlag<EntryPassword>);
  DT_NATIVE(u"ui-EntryField", u"isPassword-~put", PutPassword);
  DT_NATIVE(u"ui-EntryField", u"numberOnly-~get", GetEntryFlag<EntryNumberOnly>);
  DT_NATIVE(u"ui-EntryField", u"numberOnly-~put", PutEntryFlag<EntryNumberOnly>);
  DT_NATIVE(u"ui-EntryField", u"maxLength-~get", GetMaxLength);
  DT_NATIVE(u"ui-EntryField", u"maxLength-~put", PutMaxLength);
  DT_NATIVE(u"ui-EntryField", u"caption-~get", GetCaption);
  DT_NATIVE(u"ui-EntryField", u"caption-~put", PutCaption);
  DT_NATIVE(u"ui-EntryField", u"addText", AddTextM);
  DT_NATIVE(u"ui-EntryField", u"selectAll", SelectAllM);
  DT_NATIVE(u"ui-EntryField", u"setSelection", SetSelectionM);
DT_NATIVE_END(UiEntryField)
