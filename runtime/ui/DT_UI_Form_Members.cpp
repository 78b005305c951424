// The script members of ui-Form.
#include "ui/DT_UI_Form.h"

#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Window.h"

namespace {

// Connects script calls on ui-Form to the Form class. Each function takes the untyped object
// pointer, casts it through F, converts between script values and native ones, and leaves the work
// to the form. The table at the end binds the functions to their script names, with separate
// entries for reading and writing a property. Setters that alter the window's look also call
// ApplyStyle or RequestLayout, so a change shows on a form that is already open.
Form* F(void* self) { return static_cast<Form*>(static_cast<Object*>(self)); }

// Arguments are looked up by name without case, in any order, and others are ignored. A HAL
// argument of the wrong kind counts as absent, and the form gets the default one from GetUIHAL; an
// Owner that is not a form is ignored.
Object* FormCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  CommonForm* form = DT_NEW CommonForm();
  Ref<HAL> hal;
  Ref<Object> owner;
  Var copy(args);
  Ref<VarArray> list = copy.IsArray() ? copy.GetArray() : Ref<VarArray>();
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
    const String& name = list->GetName(i);
    if (name.EqualsNoCase(u"HAL")) {
      Ref<Object> o = list->GetValue(i).GetObject();
      // The kind is checked first because the static_cast that follows does no check of its own.
      if (o && o->IsKindOf(u"HAL"))
        hal = Ref<HAL>(static_cast<HAL*>(o.Get()));
    } else if (name.EqualsNoCase(u"Owner")) {
      owner = list->GetValue(i).GetObject();
    }
  }
  form->SetHAL(hal ? hal.Get() : GetUIHAL().Get());
  if (owner && owner->IsKindOf(u"Form"))
    form->SetOwner(static_cast<Form*>(owner.Get()));
  return form;
}
bool FormInit(void* self, AttributeSet* a, NodeId* node) { return F(self)->InitForm(a, node); }
bool FormValidate(NodeId* node, int32_t fix, OutputStream* out) { return Form::ValidateNode(node, fix != 0, out); }

// Indexed by the size mode number, so the order must follow the values of the Size constants.
const char16_t* const kSizeNames[5] = {u"Desktop", u"FullWorkspace", u"Fullscreen", u"SizeToFit", u"Custom"};

void GetSizeP(void* self, Var& out) {
  int32_t m = F(self)->GetSizeMode();
  // PutSizeP passes numbers on unchecked, so a mode outside 0 to 4 reads as empty text instead of
  // indexing past the table.
  out.SetStringW(String(m >= 0 && m < 5 ? kSizeNames[m] : u""));
}
void PutSizeP(void* self, const Var& in) {
  if (VarIsText(in)) {
    String t = in.GetStringW();
    // "PocketPC" is accepted as another name for FullWorkspace, and any unknown text selects
    // Desktop.
    int32_t m = t.EqualsNoCase(u"SizeToFit") ? SizeToFit
                : (t.EqualsNoCase(u"FullWorkspace") || t.EqualsNoCase(u"PocketPC")) ? SizeFullWorkspace
                : t.EqualsNoCase(u"Fullscreen") ? SizeFullscreen
                : t.EqualsNoCase(u"Custom") ? SizeCustom
                                             : SizeDesktop;
    F(self)->SetSizeMode(m);
  } else {
    F(self)->SetSizeMode(in.GetInt32());
  }
  F(self)->ApplyStyle();
  F(self)->RequestLayout();
}
void GetAlignP(void* self, Var& out) { out.SetUInt32(uint32_t(F(self)->GetAlign())); }
void PutAlignP(void* self, const Var& in) {
  F(self)->SetAlign(in.GetInt32());
  F(self)->RequestLayout();
}
// Inverted serves properties whose flag has the opposite sense. For escapeEnabled, a set
// FormEscapeDisabled gives true != true, so the property reads false.
template <uint32_t Bit, bool Inverted>
void GetFormFlagP(void* self, Var& out) { out.SetBool(((F(self)->GetFormFlags() & Bit) != 0) != Inverted); }
// The same inversion when writing: escapeEnabled = true gives true != true, which clears
// FormEscapeDisabled.
template <uint32_t Bit, bool Inverted>
void PutFormFlagP(void* self, const Var& in) { F(self)->SetFormFlag(Bit, in.GetBool() != Inverted); }

void PutIsMainP(void* self, const Var& in) { F(self)->SetMain(in.GetBool()); }
void PutIsSizeableP(void* self, const Var& in) {
  Form* f = F(self);
  bool on = in.GetBool();
  // The native style can be changed only once a window exists; the form flag below records the
  // choice in either case.
  if (plat::HWND h = f->GetNativeWindow()) {
    uint32_t st = uint32_t(plat::GetWindowLongPtr(h, plat::GWL_STYLE));
    st = on ? (st | plat::WS_THICKFRAME) : (st & ~plat::WS_THICKFRAME);
    plat::SetWindowLongPtr(h, plat::GWL_STYLE, intptr_t(st));
  }
  f->SetFormFlag(FormSizeable, on);
  f->ApplyStyle();
}
// Bit is the form's own flag and Style the matching native window style; the two are changed
// together.
template <uint32_t Bit, uint32_t Style>
void PutBoxP(void* self, const Var& in) {
  Form* f = F(self);
  Ref<HAL> hal = f->GetHAL();
  // On a Pocket PC HAL the write is ignored before the flag is touched, so the property keeps
  // reading its old value.
  if (hal && hal->IsPocketPC())
    return;
  bool on = in.GetBool();
  if (plat::HWND h = f->GetNativeWindow()) {
    uint32_t st = uint32_t(plat::GetWindowLongPtr(h, plat::GWL_STYLE));
    st = on ? (st | Style) : (st & ~Style);
    plat::SetWindowLongPtr(h, plat::GWL_STYLE, intptr_t(st));
  }
  f->SetFormFlag(Bit, on);
  f->ApplyStyle();
}
void GetPageFilterP(void* self, Var& out) { out.SetStringW(F(self)->GetPageFilter()); }
void PutPageFilterP(void* self, const Var& in) { F(self)->ChangePage(in.GetStringW()); }
void GetDataSourceP(void* self, Var& out) { out.SetStringW(F(self)->GetDataSourceText()); }
void PutDataSourceP(void* self, const Var& in) {
  Form* f = F(self);
  if (VarIsText(in)) {
    String t = in.GetStringW();
    // Assigning the same text again, even in another case, does nothing, so OnDataSourceChanged
    // does not run for it.
    if (!t.EqualsNoCase(f->GetDataSourceText())) {
      f->SetDataSourceText(t);
      f->OnDataSourceChanged();
    }
  } else if (in.GetObject()) {
    // An object becomes the form's value and leaves the data source text alone; a value that is
    // neither text nor object is ignored.
    f->SetValue(in);
  }
}
void GetStyleP(void* self, Var& out) { out.SetInt32(F(self)->GetFormStyle()); }
void PutStyleP(void* self, const Var& in) {
  // Any text other than "Popup" selects style 0; numbers are passed on as they are.
  if (VarIsText(in))
    F(self)->SetFormStyle(in.GetStringW().EqualsNoCase(u"Popup") ? 1 : 0);
  else
    F(self)->SetFormStyle(in.GetInt32());
  F(self)->ApplyStyle();
}
void GetStateP(void* self, Var& out) {
  int32_t s = F(self)->GetWindowState();
  // State 0 is minimized and 1 maximized; any other number reads as normal, which PutStateP writes
  // as 2.
  out.SetStringW(String(s == 0 ? u"minimized" : s == 1 ? u"maximized" : u"normal"));
}
void PutStateP(void* self, const Var& in) {
  // Unknown texts match no branch and leave the window state alone.
  String t = in.GetStringW();
  if (t.EqualsNoCase(u"normal"))
    F(self)->SetWindowState(2);
  else if (t.EqualsNoCase(u"minimized"))
    F(self)->SetWindowState(0);
  else if (t.EqualsNoCase(u"maximized"))
    F(self)->SetWindowState(1);
}
// The focus is shared by all windows, so self is not used and the element returned may belong to
// another form. Without a focused window, out is left as it was.
void GetFocusElementP(void*, Var& out) {
  Window* f = Window::GetFocusedElement();
  if (f)
    out.SetObject(Window::GetFocusOwner(f));
}
void PutFocusElementP(void*, const Var& in) {
  Ref<Object> o = in.GetObject();
  if (o && o->IsKindOf(u"Window"))
    static_cast<Window*>(o.Get())->SetFocus();
}
void GetResultP(void* self, Var& out) { F(self)->GetResult(out); }
void PutResultP(void* self, const Var& in) { F(self)->SetResult(in); }

void OpenM(void* self, Var& named, Var&, Var&) {
  // Every argument is optional: without them the form opens non-modal, with an empty page filter
  // and no owner passed.
  bool modal = named.HasElement(u"RunModal") && named[u"RunModal"].GetBool();
  String filter = named.HasElement(u"pageFilter") ? named[u"pageFilter"].GetStringW() : String();
  Ref<Object> owner = named.HasElement(u"Owner") ? named[u"Owner"].GetObject() : Ref<Object>();
  // Open's result is not returned to the script from here; the result property is the way to read
  // it.
  Var result;
  F(self)->Open(result, modal, owner && owner->IsKindOf(u"Form") ? static_cast<Form*>(owner.Get()) : nullptr, filter);
}
void CloseM(void* self, Var&, Var&, Var&) {
  // Set before Close, so that the closing code can tell a script's request from the other ways to
  // close.
  F(self)->SetFormFlag(FormCloseFromScript, true);
  F(self)->Close();
}
void FindFormElementM(void* self, Var& named, Var&, Var& result) {
  Ref<Element> e = F(self)->FindElement(named.GetElementStringW(u"ElementName", u""));
  // When no element has the name, result stays as the caller passed it.
  if (e)
    result.SetObject(e.Get());
}
void RefreshM(void* self, Var& named, Var&, Var&) {
  F(self)->RefreshHook(named.HasElement(u"RefetchData") && named[u"RefetchData"].GetBool());
}
void TriggerScannerM(void* self, Var& named, Var&, Var&) {
  F(self)->TriggerScanner(named.HasElement(u"scannerOn") && named[u"scannerOn"].GetBool());
}
void AbortCloseM(void* self, Var&, Var&, Var&) { F(self)->AbortClose(); }
void TransferDataM(void* self, Var& named, Var&, Var&) {
  String option = named.HasElement(u"option") ? named[u"option"].GetStringW() : String();
  // Only "toform", in any case, passes false; a missing or unknown option passes true.
  F(self)->TransferData(!option.EqualsNoCase(u"toform"));
}
void PopupM(void* self, Var& named, Var&, Var& result) {
  String pos = named.HasElement(u"position") ? named[u"position"].GetStringW() : String();
  // The position becomes a number from 0 to 6; a missing or unknown text gives 5.
  int32_t p = pos.EqualsNoCase(u"bottomleft") ? 0 : pos.EqualsNoCase(u"bottomright") ? 1 : pos.EqualsNoCase(u"right") ? 2
              : pos.EqualsNoCase(u"left") ? 3 : pos.EqualsNoCase(u"top") ? 4 : pos.EqualsNoCase(u"centerscreen") ? 6 : 5;
  Ref<Object> rel = named.HasElement(u"relativeTo") ? named[u"relativeTo"].GetObject() : Ref<Object>();
  F(self)->Popup(result, p, rel && rel->IsKindOf(u"Element") ? static_cast<Element*>(rel.Get()) : nullptr);
}
void SetCustomAcceleratorM(void* self, Var& named, Var&, Var&) {
  F(self)->SetCustomAccelerator(named.GetElementStringW(u"command", u""), named.GetElementStringW(u"key", u""));
}
// Meant to be called from a CustomAccelerator handler: it clears the flag that HandleKey tests
// once the event returns.
void AbortCustomAcceleratorM(void* self, Var&, Var&, Var&) { F(self)->AbortCustomAccelerator(); }
void MoveFocusFirstM(void* self, Var&, Var&, Var&) { F(self)->MoveFocusFirst(); }

}  // namespace

// A property's name carries "-~get" or "-~put", while a method stands under its plain name. The
// names under which scripts reach the members are fixed here, so renaming one breaks the scripts
// that use it.
DT_NATIVE_BEGIN(UiForm)
  DT_NATIVE(u"ui-Form", u"~ctor", FormCtor);
  DT_NATIVE(u"ui-Form", u"~init", FormInit);
  DT_NATIVE(u"ui-Form", u"~val", FormValidate);
  DT_NATIVE(u"ui-Form", u"size-~get", GetSizeP);
  DT_NATIVE(u"ui-Form", u"size-~put", PutSizeP);
  DT_NATIVE(u"ui-Form", u"align-~get", GetAlignP);
  DT_NATIVE(u"ui-Form", u"align-~put", PutAlignP);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  DT_NATIVE(u"ui-Form", u"escapeEnabled-~get", (GetFormFlagP<FormEscapeDisabled, true>));
  DT_NATIVE(u"ui-Form", u"escapeEnabled-~put", (PutFormFlagP<FormEscapeDisabled, true>));
  DT_NATIVE(u"ui-Form", u"isMain-~get", (GetFormFlagP<FormIsMain, false>));
  // Reading tests the flag directly, but writing goes through SetMain rather than the general flag
  // setter.
  DT_NATIVE(u"ui-Form", u"isMain-~put", PutIsMainP);
  DT_NATIVE(u"ui-Form", u"isSizeable-~get", (GetFormFlagP<FormSizeable, false>));
  DT_NATIVE(u"ui-Form", u"isSizeable-~put", PutIsSizeableP);
  // This table has no write entry for the property; Cancel sets the flag behind it.
  DT_NATIVE(u"ui-Form", u"wasCancelled-~get", (GetFormFlagP<FormCancelled, false>));
  DT_NATIVE(u"ui-Form", u"pageFilter-~get", GetPageFilterP);
  DT_NATIVE(u"ui-Form", u"pageFilter-~put", PutPageFilterP);
  DT_NATIVE(u"ui-Form", u"canMinimize-~get", (GetFormFlagP<FormCanMinimize, false>));
  DT_NATIVE(u"ui-Form", u"canMinimize-~put", (PutBoxP<FormCanMinimize, plat::WS_MINIMIZEBOX>));
  DT_NATIVE(u"ui-Form", u"canMaximize-~get", (GetFormFlagP<FormCanMaximize, false>));
  DT_NATIVE(u"ui-Form", u"canMaximize-~put", (PutBoxP<FormCanMaximize, plat::WS_MAXIMIZEBOX>));
  DT_NATIVE(u"ui-Form", u"scanEnabled-~get", (GetFormFlagP<FormScanEnabled, false>));
  // OnActivate tests this flag to decide whether the form claims or releases the scanner.
  DT_NATIVE(u"ui-Form", u"scanEnabled-~put", (PutFormFlagP<FormScanEnabled, false>));
  DT_NATIVE(u"ui-Form", u"commitOnClose-~get", (GetFormFlagP<FormCommitOnClose, false>));
  DT_NATIVE(u"ui-Form", u"commitOnClose-~put", (PutFormFlagP<FormCommitOnClose, false>));
  DT_NATIVE(u"ui-Form", u"dataSource-~get", GetDataSourceP);
  DT_NATIVE(u"ui-Form", u"dataSource-~put", PutDataSourceP);
  DT_NATIVE(u"ui-Form", u"style-~get", GetStyleP);
  DT_NATIVE(u"ui-Form", u"style-~put", PutStyleP);
  DT_NATIVE(u"ui-Form", u"paintEnabled-~get", (GetFormFlagP<FormPaintEnabled, false>));
  DT_NATIVE(u"ui-Form", u"paintEnabled-~put", (PutFormFlagP<FormPaintEnabled, false>));
  DT_NATIVE(u"ui-Form", u"state-~get", GetStateP);
  DT_NATIVE(u"ui-Form", u"state-~put", PutStateP);
  DT_NATIVE(u"ui-Form", u"focusElement-~get", GetFocusElementP);
  DT_NATIVE(u"ui-Form", u"focusElement-~put", PutFocusElementP);
  DT_NATIVE(u"ui-Form", u"result-~get", GetResultP);
  DT_NATIVE(u"ui-Form", u"result-~put", PutResultP);
  DT_NATIVE(u"ui-Form", u"open", OpenM);
  DT_NATIVE(u"ui-Form", u"close", CloseM);
  DT_NATIVE(u"ui-Form", u"findFormElement", FindFormElementM);
  DT_NATIVE(u"ui-Form", u"refresh", RefreshM);
  DT_NATIVE(u"ui-Form", u"triggerScanner", TriggerScannerM);
  DT_NATIVE(u"ui-Form", u"abortClose", AbortCloseM);
  DT_NATIVE(u"ui-Form", u"transferData", TransferDataM);
  DT_NATIVE(u"ui-Form", u"popup", PopupM);
  DT_NATIVE(u"ui-Form", u"setCustomAccelerator", SetCustomAcceleratorM);
  DT_NATIVE(u"ui-Form", u"abortCustomAccelerator", AbortCustomAcceleratorM);
  DT_NATIVE(u"ui-Form", u"moveFocusFirst", MoveFocusFirstM);
DT_NATIVE_END(UiForm)
