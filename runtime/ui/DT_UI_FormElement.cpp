// Form elements, data elements and on-screen-keyboard elements: their state,
// attributes and script members. The form runs the transfers.
#include "ui/DT_UI_FormElement.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_Form.h"

namespace {

// Walks up from w itself, passing over elements that are not windows and windows that are only a
// part of their parent. When the walk finds none, w comes back, so a non-null argument gives a
// non-null result.
Window* NearestNonPart(Window* w) {
  for (Element* e = w; e; e = e->GetParent())
    if (e->IsWindow() && !(static_cast<Window*>(e)->GetWindowFlags() & WindowFlagPartOfParent))
      return static_cast<Window*>(e);
  return w;
}

}  // namespace

// --- FormElement ----------------------------------------------------------------------------

void FormElement::SetAccelerator(const String& text) {
  m_accelerator = text;
  // The form's accelerators are only marked stale here, not rebuilt. An element outside any form
  // just keeps the text.
  if (Form* form = Form::Of(this))
    form->SetFormFlag(FormAccelStale, true);
}

// A part of a composite window has no say of its own: the flag is read from the nearest enclosing
// window that is not itself a part.
bool FormElement::IsFirstField() {
  Window* w = (m_windowFlags & WindowFlagPartOfParent) ? NearestNonPart(this) : this;
  return (w->GetWindowFlags() & WindowFlagFirstField) != 0;
}

void FormElement::SetFirstField(bool on) {
  if (on == IsFirstField())
    return;
  SetWindowFlags(on ? WindowFlagFirstField : 0, on ? 0 : WindowFlagFirstField);
}

bool FormElement::InitFormElement(AttributeSet* a) {
  // A null attribute set counts as success and leaves the element as it was. With a set, a missing
  // attribute resets its member to the default.
  if (!a)
    return true;
  m_tooltipTitle = a->GetString(String(u"TooltipTitle"), String());
  m_tooltipText = a->GetString(String(u"TooltipText"), String());
  m_accelerator = a->GetString(String(u"Accelerator"), String());
  bool first = a->GetBool(String(u"IsFirstField"), false);
  // The first argument holds the bits to set, the second the bits to clear. Both are given so that
  // a missing or false attribute also removes a flag set earlier.
  SetWindowFlags(first ? WindowFlagFirstField : 0, first ? 0 : WindowFlagFirstField);
  return true;
}

// --- FormDataElement ------------------------------------------------------------------------

bool FormDataElement::IsEnabled() {
  // The element's own disabled state wins, whatever the data flags say.
  if (!(m_state & WindowStateEnabled))
    return false;
  // An element that is bound or marked DataEnabled also needs available data. For example, with
  // WindowStateEnabled and DataFlagBound set but DataFlagAvailable clear, the answer is false;
  // with neither data flag set, availability is not looked at and the answer is true.
  if (m_dataFlags & (DataFlagEnabled | DataFlagBound))
    return (m_dataFlags & DataFlagAvailable) != 0;
  return true;
}

void FormDataElement::SetDataSource(const String& text) {
  // The comparison ignores case, so a text differing only in case keeps the old spelling and does
  // no further work.
  if (text.EqualsNoCase(m_dataSource))
    return;
  m_dataSource = text;
  // DataFlagBound mirrors whether the source text is non-empty. It takes part in IsEnabled, so
  // ApplyEnabled has to follow the flag change.
  SetDataFlags(text.IsEmpty() ? 0 : DataFlagBound, text.IsEmpty() ? DataFlagBound : 0);
  ApplyEnabled();
}

// Remembers a pair: the value read from the data, and what the element itself answers now that it
// shows that value. Call it after the value has been put into the element, because GetValue
// samples the shown state. The two may differ, for example 3.14159 read and "3.14" shown; the
// later tests compare against the shown one.
void FormDataElement::NoteLoaded(const Var& read) {
  m_loaded = true;
  m_readKept = !VarIsUninit(read);
  m_readValue = m_readKept ? read : Var();
  m_shownValue.Clear();
  GetValue(m_shownValue);
}

bool FormDataElement::GetValueToSave(Var& out) {
  out.Clear();
  GetValue(out);
  if (!m_readKept || (m_flags & ElementChanged) || !out.IsEqual(m_shownValue, true))
    return false;
  out = m_readValue;
  return true;
}

bool FormDataElement::IsTouched() {
  // An element that was never loaded counts as touched, as there is no shown value to compare
  // with.
  if (!m_loaded || (m_flags & ElementChanged))
    return true;
  Var shown;
  GetValue(shown);
  // Catches a value that changed without ElementChanged being set.
  return !shown.IsEqual(m_shownValue, true);
}

bool FormDataElement::HoldsRead(const Var& v) const {
  // After an uninitialised read no value was kept, so only another uninitialised value counts as
  // unchanged.
  return m_readKept ? v.IsEqual(m_readValue, true) : VarIsUninit(v);
}

void FormDataElement::SetDataAvailable(bool on) {
  SetDataFlags(on ? DataFlagAvailable : 0, on ? 0 : DataFlagAvailable);
  ApplyEnabled();
}

bool FormDataElement::InitFormDataElement(AttributeSet* a) {
  if (!a)
    return true;
  m_dataSource = a->GetString(String(u"DataSource"), String());
  m_setting = a->GetString(String(u"Setting"), String());
  // Only the bits decided by attributes are cleared; others, such as DataFlagAvailable, survive a
  // repeated initialisation.
  uint32_t flags = m_dataFlags & ~(DataFlagEnabled | DataFlagRead | DataFlagWrite | DataFlagBound | DataFlagBlankIsNull);
  if (!m_dataSource.IsEmpty())
    flags |= DataFlagBound;
  if (a->GetBool(String(u"DataEnabled"), false))
    flags |= DataFlagEnabled;
  // A missing mode means both directions, as does "RW". A text that matches none of the three
  // modes leaves both the read and write bits clear.
  String mode = a->GetString(String(u"TransferMode"), String());
  if (mode.IsEmpty() || mode.EqualsNoCase(u"RW"))
    flags |= DataFlagRead | DataFlagWrite;
  else if (mode.EqualsNoCase(u"RO"))
    flags |= DataFlagRead;
  else if (mode.EqualsNoCase(u"WO"))
    flags |= DataFlagWrite;
  if (a->GetBool(String(u"BlankIsNULL"), false))
    flags |= DataFlagBlankIsNull;
  m_dataFlags = flags;
  return true;
}

// --- FormDataElementSIP ---------------------------------------------------------------------

bool FormDataElementSIP::InitFormDataElementSIP(AttributeSet* a) {
  if (!a)
    return true;
  // Without SIPType, UsesSIP alone decides, and the numeric and layout members stay untouched.
  if (!a->Has(String(u"SIPType"))) {
    bool uses = a->GetBool(String(u"UsesSIP"), false);
    SetStyle(uses ? WindowStyleUsesSIP : 0, uses ? 0 : WindowStyleUsesSIP);
    return true;
  }
  // Once SIPType is present, UsesSIP is not consulted and the style is switched on. Any type other
  // than "Numeric" gives 0.
  m_numeric = a->GetString(String(u"SIPType"), String()).EqualsNoCase(u"Numeric") ? 1 : 0;
  SetStyle(WindowStyleUsesSIP, 0);
  String layout = a->GetString(String(u"SIPLayout"), String());
  // A missing or unknown layout falls back to 0.
  m_layout = layout.EqualsNoCase(u"InOrder") ? 1 : layout.EqualsNoCase(u"QWERTYFull") ? 2 : 0;
  return true;
}

// --- script members -------------------------------------------------------------------------

namespace {

// These casts go through Object and check nothing, so a handler must be registered only for a type
// its cast fits.
FormElement* FE(void* self) { return static_cast<FormElement*>(static_cast<Object*>(self)); }
FormDataElement* FDE(void* self) { return static_cast<FormDataElement*>(static_cast<Object*>(self)); }
FormDataElementSIP* SIPE(void* self) { return static_cast<FormDataElementSIP*>(static_cast<Object*>(self)); }

bool FormElementInit(void* self, AttributeSet* a, NodeId*) { return FE(self)->InitFormElement(a); }
void GetTooltipTitleP(void* self, Var& out) {
  String t;
  FE(self)->GetTooltipTitle(t);
  out.SetStringW(t);
}
void PutTooltipTitleP(void* self, const Var& in) { FE(self)->SetTooltipTitle(in.GetStringW()); }
void GetTooltipTextP(void* self, Var& out) {
  String t;
  FE(self)->GetTooltipText(t);
  out.SetStringW(t);
}
void PutTooltipTextP(void* self, const Var& in) { FE(self)->SetTooltipText(in.GetStringW()); }
void GetFirstFieldP(void* self, Var& out) { out.SetBool(FE(self)->IsFirstField()); }
void PutFirstFieldP(void* self, const Var& in) { FE(self)->SetFirstField(in.GetBool()); }
void GetRefuseFocusP(void* self, Var& out) { out.SetBool(FE(self)->GetWindowFlags() & WindowFlagRefuseFocus); }
void PutRefuseFocusP(void* self, const Var& in) {
  if (in.GetBool()) {
    // The flag goes on first, so the element already refuses focus while MoveFocusAway runs.
    // Clearing the flag below moves no focus.
    FE(self)->SetWindowFlags(WindowFlagRefuseFocus, 0);
    FE(self)->MoveFocusAway();
  } else {
    FE(self)->SetWindowFlags(0, WindowFlagRefuseFocus);
  }
}
void GetAcceleratorP(void* self, Var& out) { out.SetStringW(FE(self)->GetAccelerator()); }
void PutAcceleratorP(void* self, const Var& in) { FE(self)->SetAccelerator(in.GetStringW()); }

bool FormDataElementInit(void* self, AttributeSet* a, NodeId*) { return FDE(self)->InitFormDataElement(a); }
void GetDataSourceP(void* self, Var& out) { out.SetStringW(FDE(self)->GetDataSource()); }
void PutDataSourceP(void* self, const Var& in) { FDE(self)->SetDataSource(in.GetStringW()); }
void GetSettingP(void* self, Var& out) { out.SetStringW(FDE(self)->GetSetting()); }
void PutSettingP(void* self, const Var& in) { FDE(self)->SetSetting(in.GetStringW()); }
// Scripts see the two mode bits unshifted, so the number is 0, 4, 8 or 12, not the text used by
// the attribute.
void GetTransferModeP(void* self, Var& out) { out.SetInt32(int32_t(FDE(self)->GetDataFlags() & 0xC)); }
void PutTransferModeP(void* self, const Var& in) {
  // The mask keeps a script from reaching other data flags: 15 becomes 12. Passing the full mask
  // as the bits to clear drops the previous mode.
  uint32_t bits = uint32_t(in.GetInt32()) & 0xC;
  FDE(self)->SetDataFlags(bits, 0xC);
}
void GetDataEnabledP(void* self, Var& out) { out.SetBool(FDE(self)->GetDataFlags() & DataFlagEnabled); }
void PutDataEnabledP(void* self, const Var& in) {
  bool on = in.GetBool();
  FDE(self)->SetDataFlags(on ? DataFlagEnabled : 0, on ? 0 : DataFlagEnabled);
  // DataFlagEnabled feeds IsEnabled, so the effective state is applied again after the change.
  FDE(self)->ApplyEnabled();
}
void GetBlankIsNullP(void* self, Var& out) { out.SetBool(FDE(self)->GetDataFlags() & DataFlagBlankIsNull); }
void PutBlankIsNullP(void* self, const Var& in) {
  bool on = in.GetBool();
  FDE(self)->SetDataFlags(on ? DataFlagBlankIsNull : 0, on ? 0 : DataFlagBlankIsNull);
}

bool FormDataElementSIPInit(void* self, AttributeSet* a, NodeId*) { return SIPE(self)->InitFormDataElementSIP(a); }
void GetUsesSIPP(void* self, Var& out) { out.SetBool(SIPE(self)->GetStyle() & WindowStyleUsesSIP); }
void PutUsesSIPP(void* self, const Var& in) {
  bool on = in.GetBool();
  SIPE(self)->SetStyle(on ? WindowStyleUsesSIP : 0, on ? 0 : WindowStyleUsesSIP);
}
void GetSIPTypeP(void* self, Var& out) { out.SetStringW(String(SIPE(self)->IsNumeric() ? u"numeric" : u"alpha")); }
// Case is ignored, so the lowercase text from the getter can be put back unchanged. Any text other
// than "numeric" selects alpha.
void PutSIPTypeP(void* self, const Var& in) { SIPE(self)->SetNumeric(in.GetStringW().EqualsNoCase(u"Numeric")); }

}  // namespace

// A property is registered as a pair, its name with "-~get" and with "-~put", while "~init"
// receives the attribute set.
DT_NATIVE_BEGIN(UiFormElement)
  DT_NATIVE(u"ui-FormElement", u"~init", FormElementInit);
  DT_NATIVE(u"ui-FormElement", u"tooltipTitle-~get", GetTooltipTitleP);
  DT_NATIVE(u"ui-FormElement", u"tooltipTitle-~put", PutTooltipTitleP);
  DT_NATIVE(u"ui-FormElement", u"tooltipText-~get", GetTooltipTextP);
  DT_NATIVE(u"ui-FormElement", u"tooltipText-~put", PutTooltipTextP);
  DT_NATIVE(u"ui-FormElement", u"isFirstField-~get", GetFirstFieldP);
  DT_NATIVE(u"ui-FormElement", u"isFirstField-~put", PutFirstFieldP);
  DT_NATIVE(u"ui-FormElement", u"refuseFocus-~get", GetRefuseFocusP);
  DT_NATIVE(u"ui-FormElement", u"refuseFocus-~put", PutRefuseFocusP);
  DT_NATIVE(u"ui-FormElement", u"accelerator-~get", GetAcceleratorP);
  DT_NATIVE(u"ui-FormElement", u"accelerator-~put", PutAcceleratorP);
  DT_NATIVE(u"ui-FormDataElement", u"~init", FormDataElementInit);
  DT_NATIVE(u"ui-FormDataElement", u"dataSource-~get", GetDataSourceP);
  DT_NATIVE(u"ui-FormDataElement", u"dataSource-~put", PutDataSourceP);
  DT_NATIVE(u"ui-FormDataElement", u"setting-~get", GetSettingP);
  DT_NATIVE(u"ui-FormDataElement", u"setting-~put", PutSettingP);
  DT_NATIVE(u"ui-FormDataElement", u"transferMode-~get", GetTransferModeP);
  DT_NATIVE(u"ui-FormDataElement", u"transferMode-~put", PutTransferModeP);
  DT_NATIVE(u"ui-FormDataElement", u"dataEnabled-~get", GetDataEnabledP);
  DT_NATIVE(u"ui-FormDataElement", u"dataEnabled-~put", PutDataEnabledP);
  DT_NATIVE(u"ui-FormDataElement", u"blankIsNULL-~get", GetBlankIsNullP);
  DT_NATIVE(u"ui-FormDataElement", u"blankIsNULL-~put", PutBlankIsNullP);
  DT_NATIVE(u"ui-FormDataElementSIP", u"~init", FormDataElementSIPInit);
  DT_NATIVE(u"ui-FormDataElementSIP", u"UsesSIP-~get", GetUsesSIPP);
  DT_NATIVE(u"ui-FormDataElementSIP", u"UsesSIP-~put", PutUsesSIPP);
  DT_NATIVE(u"ui-FormDataElementSIP", u"SIPType-~get", GetSIPTypeP);
  DT_NATIVE(u"ui-FormDataElementSIP", u"SIPType-~put", PutSIPTypeP);
DT_NATIVE_END(UiFormElement)
