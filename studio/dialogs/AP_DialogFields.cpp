/*
 * Gives dialogs access to their elements by name and runs a studio form modally. Each field
 * function looks its element up afresh through Find, which answers null for a null form, so
 * callers need no checks of their own. Values pass through the element's value, while caption,
 * visibility and enabling go through SetProperty. RunStudioDialog frames a whole dialog: it makes
 * the form, hides elements, listens while the form is open and tears it down in that order.
 */
#include "studio/dialogs/AP_DialogFields.h"

#include "studio/AP_Studio.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_ComboBox_Win32.h"

namespace fields {

namespace {

Ref<Element> Find(Element* form, const char16_t* name) {
  return form ? form->FindElement(String(name)) : Ref<Element>();
}

Var Text(const String& text) {
  Var v;
  v.SetStringW(text);
  return v;
}

}  // namespace

String Caption(Element* form, const char16_t* name) {
  Ref<Element> e = Find(form, name);
  return e ? e->GetCaption() : String();
}

void SetCaption(Element* form, const char16_t* name, const String& text) {
  SetProperty(form, name, u"caption", Text(text));
}

String ValueText(Element* form, const char16_t* name) {
  Ref<Element> e = Find(form, name);
  return e ? e->GetValueString() : String();
}

void SetValueText(Element* form, const char16_t* name, const String& text) {
  if (Ref<Element> e = Find(form, name)) e->SetValue(Text(text));
}

bool IsOn(Element* form, const char16_t* name) {
  Ref<Element> e = Find(form, name);
  return e && e->GetValueBool();
}

void SetOn(Element* form, const char16_t* name, bool on) {
  if (Ref<Element> e = Find(form, name)) e->SetValue(Var::VarFromBool(on));
}

void FillChoices(Element* form, const char16_t* name, const std::vector<String>& items, const String& current) {
  Ref<Element> e = Find(form, name);
  // The kind test guards the cast below; an element of another kind is left untouched.
  if (!e || !e->IsKindOf(u"ComboBox")) return;
  ComboBox* box = static_cast<ComboBox*>(e.Get());
  box->ClearItems();
  String chosen = current;
  bool listed = false;
  for (const String& item : items) {
    box->AppendItem(item, Text(item));
    // The first item that matches wins and its spelling replaces the caller's: current "large"
    // with an item "Large" sets the value "Large". Without a match chosen stays as given and is
    // appended after the items.
    if (!listed && item.EqualsNoCase(current)) {
      listed = true;
      chosen = item;
    }
  }
  if (!listed && !current.IsEmpty()) box->AppendItem(current, Text(current));
  // No value chooses no item (the box takes its first item by itself).
  if (current.IsEmpty()) box->ChangeSelection(-1, false);
  else box->SetValue(Text(chosen));
}

void Show(Element* form, const char16_t* name, bool visible) {
  SetProperty(form, name, u"visible", Var::VarFromBool(visible));
}

void Enable(Element* form, const char16_t* name, bool enabled) {
  SetProperty(form, name, u"enabled", Var::VarFromBool(enabled));
}

void Focus(Element* form, const char16_t* name) {
  Ref<Element> e = Find(form, name);
  // Only a window can take the focus, and the cast is valid only after this test.
  if (e && e->IsWindow()) static_cast<Window*>(e.Get())->SetFocus();
}

void SetProperty(Element* form, const char16_t* name, const char16_t* property, const Var& value) {
  if (Ref<Element> e = Find(form, name)) e->SetProperty(String(property), value);
}

bool RunStudioDialog(const char16_t* formName, EventListener* listener, Ref<Form>& form,
                     std::initializer_list<const char16_t*> hidden) {
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(String(formName), nullptr) : nullptr;
  if (!made || !made->IsKindOf(u"Form")) return false;
  // On the early return above, the caller's form is left unchanged.
  form = static_cast<Form*>(made.Get());
  for (const char16_t* name : hidden) Show(form.Get(), name, false);
  EventSource* events = form.Get();
  events->AddListener(listener, u"", false);
  Var result;
  form->Open(result, true, nullptr, String());
  // The outcome is read while the form is still whole. The listener is removed before Destroy, so
  // it hears nothing of the teardown.
  bool accepted = !form->WasCancelled();
  events->RemoveListener(listener, u"");
  form->Destroy();
  return accepted;
}

}  // namespace fields
