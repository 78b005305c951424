// The script members of ui-ComboBox and the attributes its ~init reads.
#include "widgets/DT_UI_ComboBox_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_VarDisplay.h"

namespace {

// Exposes the combo box to scripts. The table at the end binds property and method names to
// handlers, which find their element through CB and pass the work to ComboBox with values
// converted to and from Var. Properties use a get and put pair, while methods take their arguments
// by name and write to a result. The handlers keep no state of their own.
ComboBox* CB(void* self) { return static_cast<ComboBox*>(static_cast<Object*>(self)); }

Object* ComboBoxCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ComboBox(); }
bool ComboBoxInit(void* self, AttributeSet* a, NodeId* node) { return CB(self)->InitComboBox(a, node); }

void GetInitialValueP(void* self, Var& out) { out.SetStringW(CB(self)->GetInitialValue()); }
void PutInitialValueP(void* self, const Var& in) { CB(self)->SetInitialValue(in.GetStringW()); }
void GetDataQueryP(void* self, Var& out) { out.SetStringW(CB(self)->GetDataQuery()); }
void PutDataQueryP(void* self, const Var& in) { CB(self)->SetDataQuery(in.GetStringW()); }
void GetDataColumnP(void* self, Var& out) { out.SetStringW(CB(self)->GetDataColumn()); }
void PutDataColumnP(void* self, const Var& in) { CB(self)->SetDataColumn(in.GetStringW()); }
void GetDataCaptionP(void* self, Var& out) { out.SetStringW(CB(self)->GetDataCaption()); }
void PutDataCaptionP(void* self, const Var& in) { CB(self)->SetDataCaption(in.GetStringW()); }
void GetSelectedIndexP(void* self, Var& out) { out.SetInt32(CB(self)->GetSelectedIndex()); }
// Passes false where the mouse and keys pass true, so a script's choice is not reported as the
// user's.
void PutSelectedIndexP(void* self, const Var& in) { CB(self)->ChangeSelection(in.GetInt32(), false); }
void GetItemCountP(void* self, Var& out) { out.SetInt32(CB(self)->GetItemCount()); }
void GetEditableP(void* self, Var& out) { out.SetBool(CB(self)->IsEditable()); }
void PutEditableP(void* self, const Var& in) { CB(self)->SetEditable(in.GetBool()); }

// Adds the item through AppendItem, with no position to choose, and returns that call's number.
// Both arguments are optional: a missing caption becomes empty text and missing data a default
// Var.
void InsertItemM(void* self, Var& named, Var&, Var& result) {
  // The caption may be a value of another type; it is turned into its display text.
  const String caption = named.HasElement(u"caption") ? VarDisplayText(named[u"caption"]) : String();
  const Var data = named.HasElement(u"data") ? named[u"data"] : Var();
  result.SetInt32(CB(self)->AppendItem(caption, data));
}
void RemoveAllItemsM(void* self, Var&, Var&, Var&) { CB(self)->ClearItems(); }
// Opens the list by the same call as a mouse press, but without taking the focus first or checking
// for the arrow button.
void ExpandM(void* self, Var&, Var&, Var&) { CB(self)->OpenDropDown(); }
// A missing itemIndex becomes -1, the index that stands for no selection elsewhere in the combo
// box, so it is not mistaken for item 0.
int32_t IndexArg(Var& named) { return named.HasElement(u"itemIndex") ? named[u"itemIndex"].GetInt32() : -1; }
void GetItemCaptionM(void* self, Var& named, Var&, Var& result) {
  result.SetStringW(CB(self)->GetItemCaption(IndexArg(named)));
}
void GetItemDataM(void* self, Var& named, Var&, Var& result) { result = CB(self)->GetItemValue(IndexArg(named)); }

}  // namespace

// A name here must match the script's spelling of the member, with the suffix that tells a read
// from a write.
DT_NATIVE_BEGIN(UiComboBox)
  DT_NATIVE(u"ui-ComboBox", u"~ctor", ComboBoxCtor);
  DT_NATIVE(u"ui-ComboBox", u"~init", ComboBoxInit);
  DT_NATIVE(u"ui-ComboBox", u"initialValue-~get", GetInitialValueP);
  DT_NATIVE(u"ui-ComboBox", u"initialValue-~put", PutInitialValueP);
  DT_NATIVE(u"ui-ComboBox", u"dataQuery-~get", GetDataQueryP);
  DT_NATIVE(u"ui-ComboBox", u"dataQuery-~put", PutDataQueryP);
  DT_NATIVE(u"ui-ComboBox", u"dataColumn-~get", GetDataColumnP);
  DT_NATIVE(u"ui-ComboBox", u"dataColumn-~put", PutDataColumnP);
  DT_NATIVE(u"ui-ComboBox", u"dataCaption-~get", GetDataCaptionP);
  DT_NATIVE(u"ui-ComboBox", u"dataCaption-~put", PutDataCaptionP);
  DT_NATIVE(u"ui-ComboBox", u"selectedIndex-~get", GetSelectedIndexP);
  DT_NATIVE(u"ui-ComboBox", u"selectedIndex-~put", PutSelectedIndexP);
  // Only a get is bound: the count changes through insertItem and removeAllItems.
  DT_NATIVE(u"ui-ComboBox", u"itemCount-~get", GetItemCountP);
  DT_NATIVE(u"ui-ComboBox", u"editable-~get", GetEditableP);
  DT_NATIVE(u"ui-ComboBox", u"editable-~put", PutEditableP);
  DT_NATIVE(u"ui-ComboBox", u"insertItem", InsertItemM);
  DT_NATIVE(u"ui-ComboBox", u"removeAllItems", RemoveAllItemsM);
  DT_NATIVE(u"ui-ComboBox", u"expand", ExpandM);
  DT_NATIVE(u"ui-ComboBox", u"getItemCaption", GetItemCaptionM);
  DT_NATIVE(u"ui-ComboBox", u"getItemData", GetItemDataM);
DT_NATIVE_END(UiComboBox)
