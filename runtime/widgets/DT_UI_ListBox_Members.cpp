// The script members of ui-ListBox.
#include "widgets/DT_UI_ListBox_Win32.h"

#include "repository/DT_NativeMember.h"
#include "values/DT_VarDisplay.h"

namespace {

// Bridges script calls on a list box to its C++ operations. Each wrapper receives the element as
// an untyped pointer, gets the list box back by going through Object first, reads its arguments by
// name and writes any answer into the last Var. The table at the end ties these functions to the
// script names; property accessors carry the suffix -~get or -~put.
ListBox* LB(void* self) { return static_cast<ListBox*>(static_cast<Object*>(self)); }

Object* ListBoxCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ListBox(); }
bool ListBoxInit(void* self, AttributeSet* a, NodeId* node) { return LB(self)->InitListBox(a, node); }

// A call without an index reads as -1, the number GetSelectedEntry also gives for no selection.
int32_t IndexArg(Var& named) { return named.GetElementInt32(u"index", -1); }

void GetSelectedItemP(void* self, Var& out) { out.SetInt32(LB(self)->GetSelectedEntry()); }
void PutSelectedItemP(void* self, const Var& in) { LB(self)->SelectEntry(in.GetInt32()); }
void GetItemCountP(void* self, Var& out) { out.SetInt32(LB(self)->GetEntryCount()); }
void AddItemM(void* self, Var& named, Var&, Var&) {
  // The text goes through VarDisplayText, so it need not be a string; absent data is stored as an
  // empty Var.
  LB(self)->AddEntry((named.HasElement(u"text") ? VarDisplayText(named[u"text"]) : String()), named.HasElement(u"data") ? named[u"data"] : Var());
}
void RemoveItemM(void* self, Var& named, Var&, Var&) { LB(self)->RemoveEntry(IndexArg(named)); }
void RemoveAllItemsM(void* self, Var&, Var&, Var&) { LB(self)->RemoveAllEntries(); }
void GetItemTextM(void* self, Var& named, Var&, Var& result) {
  result.SetStringW(LB(self)->GetEntryText(IndexArg(named)));
}
void GetItemDataM(void* self, Var& named, Var&, Var& result) { LB(self)->GetEntryData(result, IndexArg(named)); }

}  // namespace

DT_NATIVE_BEGIN(UiListBox)
  DT_NATIVE(u"ui-ListBox", u"~ctor", ListBoxCtor);
  DT_NATIVE(u"ui-ListBox", u"~init", ListBoxInit);
  DT_NATIVE(u"ui-ListBox", u"selectedItem-~get", GetSelectedItemP);
  DT_NATIVE(u"ui-ListBox", u"selectedItem-~put", PutSelectedItemP);
  // There is no put entry for itemCount, as the count follows from the rows.
  DT_NATIVE(u"ui-ListBox", u"itemCount-~get", GetItemCountP);
  DT_NATIVE(u"ui-ListBox", u"addItem", AddItemM);
  DT_NATIVE(u"ui-ListBox", u"removeItem", RemoveItemM);
  DT_NATIVE(u"ui-ListBox", u"removeAllItems", RemoveAllItemsM);
  DT_NATIVE(u"ui-ListBox", u"getItemText", GetItemTextM);
  DT_NATIVE(u"ui-ListBox", u"getItemData", GetItemDataM);
DT_NATIVE_END(UiListBox)
