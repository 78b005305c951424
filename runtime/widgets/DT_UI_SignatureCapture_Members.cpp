// The script members of ui-SignatureCapture and the attributes its ~init
// reads.
#include "widgets/DT_UI_SignatureCapture_Win32.h"

#include "repository/DT_NativeMember.h"

namespace {

// Connects the script names of the signature pad to its model methods. Each function receives an
// untyped pointer, which SC casts back by way of Object, and converts between a Var and the plain
// value. The flag members share two templates that take the bit as their parameter. No function
// here asks for a repaint, because the model methods that change something already invalidate the
// pad.
SignatureCapture* SC(void* self) { return static_cast<SignatureCapture*>(static_cast<Object*>(self)); }

Object* SignatureCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SignatureCapture(); }
bool SignatureInit(void* self, AttributeSet* a, NodeId* node) { return SC(self)->InitSignatureCapture(a, node); }

template <uint32_t Bit>
void GetFlag(void* self, Var& out) {
  out.SetBool((SC(self)->GetSigFlags() & Bit) != 0);
}
// Changes only the bit in m_flags, which suits flags that Reset does not restore from a configured
// copy.
template <uint32_t Bit>
void PutFlag(void* self, const Var& in) {
  SC(self)->SetSigFlag(Bit, in.GetBool());
}
// Uses SetBaselineShown instead of PutFlag<SigBaseline> because Reset restores the baseline from
// m_configuredBaseline. If only the bit changed, the script's choice would be lost at the next
// reset.
void PutBaseline(void* self, const Var& in) { SC(self)->SetBaselineShown(in.GetBool()); }
// Returns the pen in use. After SetValue has loaded a stored signature this is that signature's
// pen, not necessarily the thickness last put by script.
void GetPen(void* self, Var& out) { out.SetInt32(SC(self)->GetPenThickness()); }
void PutPen(void* self, const Var& in) { SC(self)->SetPenThickness(in.GetInt32()); }
// Returns the percentage even while the baseline is hidden; whether it shows is a separate flag.
void GetBaselinePosition(void* self, Var& out) { out.SetInt32(SC(self)->GetBaselinePosition()); }
void PutBaselinePosition(void* self, const Var& in) { SC(self)->SetBaselinePosition(in.GetInt32()); }
void ResetM(void* self, Var&, Var&, Var&) { SC(self)->Reset(); }

}  // namespace

DT_NATIVE_BEGIN(UiSignatureCapture)
  DT_NATIVE(u"ui-SignatureCapture", u"~ctor", SignatureCtor);
  DT_NATIVE(u"ui-SignatureCapture", u"~init", SignatureInit);
  DT_NATIVE(u"ui-SignatureCapture", u"border-~get", GetFlag<SigBorder>);
  DT_NATIVE(u"ui-SignatureCapture", u"border-~put", PutFlag<SigBorder>);
  DT_NATIVE(u"ui-SignatureCapture", u"showReset-~get", GetFlag<SigShowReset>);
  DT_NATIVE(u"ui-SignatureCapture", u"showReset-~put", PutFlag<SigShowReset>);
  DT_NATIVE(u"ui-SignatureCapture", u"readOnly-~get", GetFlag<SigReadOnly>);
  DT_NATIVE(u"ui-SignatureCapture", u"readOnly-~put", PutFlag<SigReadOnly>);
  DT_NATIVE(u"ui-SignatureCapture", u"baseline-~get", GetFlag<SigBaseline>);
  DT_NATIVE(u"ui-SignatureCapture", u"baseline-~put", PutBaseline);
  DT_NATIVE(u"ui-SignatureCapture", u"penThickness-~get", GetPen);
  DT_NATIVE(u"ui-SignatureCapture", u"penThickness-~put", PutPen);
  DT_NATIVE(u"ui-SignatureCapture", u"baselinePosition-~get", GetBaselinePosition);
  DT_NATIVE(u"ui-SignatureCapture", u"baselinePosition-~put", PutBaselinePosition);
  DT_NATIVE(u"ui-SignatureCapture", u"reset", ResetM);
DT_NATIVE_END(UiSignatureCapture)
