// Reading and setting the fields of a studio dialog by element name. A name
// the form lacks reads as empty or off and is not set: the dialogs' rules
// stay the same whatever the form holds.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Element;
class EventListener;
class Form;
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
// Fills a combo box with the items (caption and value alike) and chooses
// the current value: the item it names in any letter case, else an item
// added for it, so that reading the box back never loses the value.
void FillChoices(Element* form, const char16_t* name, const std::vector<String>& items, const String& current);
void Show(Element* form, const char16_t* name, bool visible);
void Enable(Element* form, const char16_t* name, bool enabled);
void Focus(Element* form, const char16_t* name);
// Sets any property by name.
void SetProperty(Element* form, const char16_t* name, const char16_t* property, const Var& value);

// Makes the studio's form of that name into form (before it opens, so the
// listener sees it), hides the named elements, runs it modally with the
// listener subscribed to all its events and destroys its window. True
// unless it was cancelled; false as well when the form cannot be made.
bool RunStudioDialog(const char16_t* formName, EventListener* listener, Ref<Form>& form,
                     std::initializer_list<const char16_t*> hidden = {});

}  // namespace fields
