// Reading and setting the fields of a studio dialog by element name. A name
// the form lacks reads as empty or off and is not set: the dialogs' rules
// stay the same whatever the form holds.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Element;
class Var;

namespace fields {

String Caption(Element* form, const char16_t* name);
void SetCaption(Element* form, const char16_t* name, const String& text);
// The value as text (a combo box's chosen value, a list box's chosen text).
String ValueText(Element* form, const char16_t* name);
void SetValueText(Element* form, const char16_t* name, const String& text);
// Check boxes and radio buttons.
bool IsOn(Element* form, const char16_t* name);
void SetOn(Element* form, const char16_t* name, bool on);
void Show(Element* form, const char16_t* name, bool visible);
bool IsShown(Element* form, const char16_t* name);
void Enable(Element* form, const char16_t* name, bool enabled);
bool IsEnabled(Element* form, const char16_t* name);
void Focus(Element* form, const char16_t* name);
// Sets any property by name.
void SetProperty(Element* form, const char16_t* name, const char16_t* property, const Var& value);

}  // namespace fields
