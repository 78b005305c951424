/*
 * Looks up dialog fields by element name afresh on each call, through Find, so no element is kept
 * between calls. The readers turn a null form, a missing element or a failed property read into an
 * empty string or false, and the setters then do nothing. Setting captions, visibility and
 * enabling goes through SetProperty, while field contents go through the element's own value
 * calls.
 */
#include "studio/AP_FormFields.h"

#include "ui/DT_UI.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

namespace fields {

namespace {

// Accepts a null form, so callers test only the element they get back.
Ref<Element> Find(Element* form, const char16_t* name) {
  return form ? form->FindElement(String(name)) : Ref<Element>();
}

Var Text(const String& text) {
  Var v;
  v.SetStringW(text);
  return v;
}

// False means the property is off or could not be read; callers cannot tell which.
bool PropertyBool(Element* form, const char16_t* name, const char16_t* property) {
  Ref<Element> e = Find(form, name);
  Var v;
  return e && e->GetProperty(String(property), v) && v.GetBool();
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

void Show(Element* form, const char16_t* name, bool visible) {
  SetProperty(form, name, u"visible", Var::VarFromBool(visible));
}

bool IsShown(Element* form, const char16_t* name) { return PropertyBool(form, name, u"visible"); }

void Enable(Element* form, const char16_t* name, bool enabled) {
  SetProperty(form, name, u"enabled", Var::VarFromBool(enabled));
}

bool IsEnabled(Element* form, const char16_t* name) { return PropertyBool(form, name, u"enabled"); }

void Focus(Element* form, const char16_t* name) {
  Ref<Element> e = Find(form, name);
  // The kind test must precede the cast, as the name may match an element that is not a Window.
  if (e && e->IsWindow()) static_cast<Window*>(e.Get())->SetFocus();
}

void SetProperty(Element* form, const char16_t* name, const char16_t* property, const Var& value) {
  if (Ref<Element> e = Find(form, name)) e->SetProperty(String(property), value);
}

}  // namespace fields
