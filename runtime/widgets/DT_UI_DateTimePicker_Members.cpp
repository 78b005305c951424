// The script members of ui-DatePicker (date and format; member names ignore
// case, so scripts may write Date and Format) and the attributes its ~init
// reads.
#include "widgets/DT_UI_DateTimePicker_Win32.h"

#include "repository/DT_NativeMember.h"

namespace {

DateTimePicker* DP(void* self) { return static_cast<DateTimePicker*>(static_cast<Object*>(self)); }

Object* DatePickerCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW DateTimePicker(); }
bool DatePickerInit(void* self, AttributeSet* a, NodeId* node) { return DP(self)->InitDatePicker(a, node); }

void GetDateP(void* self, Var& out) { out.SetDateTime(DP(self)->GetDate().GetSeconds()); }
void PutDateP(void* self, const Var& in) { DP(self)->SetDate(DateTime::FromSeconds(in.GetDateTime())); }
void GetFormatP(void* self, Var& out) { out.SetStringW(DP(self)->GetFormat()); }
void PutFormatP(void* self, const Var& in) { DP(self)->SetFormat(in.GetStringW()); }

}  // namespace

DT_NATIVE_BEGIN(UiDatePicker)
  DT_NATIVE(u"ui-DatePicker", u"~ctor", DatePickerCtor);
  DT_NATIVE(u"ui-DatePicker", u"~init", DatePickerInit);
  DT_NATIVE(u"ui-DatePicker", u"date-~get", GetDateP);
  DT_NATIVE(u"ui-DatePicker", u"date-~put", PutDateP);
  DT_NATIVE(u"ui-DatePicker", u"format-~get", GetFormatP);
  DT_NATIVE(u"ui-DatePicker", u"format-~put", PutFormatP);
DT_NATIVE_END(UiDatePicker)
