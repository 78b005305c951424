// The font dialog (frmFontDialog): edits a font text "face;height;weight;
// style;colour" (FontValue reads and writes it) with the installed families,
// a size box, weight and style choices, a colour field and a live sample.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "ui/DT_UI_Font.h"

class Element;
class EventRecord;
class Object;

// Shows the dialog over the owner (may be null). True when closed with OK.
// The value comes back rewritten either way: the edited value after OK,
// the given one in its normal form (fields trimmed, trailing ";" gone)
// after Cancel. defaultValue fills the sample where the value is empty.
bool ShowFontDialog(Object* owner, String& value, const String& defaultValue);

// The dialog's parts, over a frmFontDialog instance: the controls set from
// a value, the value the controls show, and the sample.
void FillFontControls(Element* form, const FontValue& value);
FontValue ReadFontControls(Element* form);
void UpdateFontSample(Element* form, const FontValue& defaults);

// The handlers of frmFontDialog's elements.
void OnFontDialogChanged(EventRecord& event);
void OnFontDialogOK(EventRecord& event);
void OnFontDialogColor(EventRecord& event);
