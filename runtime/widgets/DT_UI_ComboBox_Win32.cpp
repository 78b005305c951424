// The combo box's model: items, selection, value, loading (see
// DT_UI_ComboBox_Win32.h).
#include "widgets/DT_UI_ComboBox_Win32.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "db/DT_DB_AppMembers.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordMacro.h"
#include "db/DT_DB_Recordset.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_HAL.h"

#include "platform/ui/Input.h"
#include "values/DT_VarDisplay.h"
#include "values/DT_VarFit.h"

namespace {

// Whether a value stands for "no data": Uninit, Null or an empty text.
bool IsEmptyData(const Var& v) { return VarIsUninit(v) || VarIsNull(v) || (VarIsText(v) && v.GetStringW().IsEmpty()); }

}  // namespace

ComboBox::ComboBox() = default;

// Both helpers keep a bare pointer back to the combo box. Another reference, such as the
// drop-down's own loop, can keep a helper alive longer, so the pointer is cleared before the combo
// box goes.
ComboBox::~ComboBox() {
  if (m_dropDown)
    m_dropDown->Detach();
  if (m_editField)
    m_editField->Detach();
}

int32_t ComboBox::AppendItem(const String& caption, const Var& data) {
  m_items.push_back(Item{caption, data});
  const int32_t index = int32_t(m_items.size()) - 1;
  // With nothing selected, item 0 is taken, not the one just appended. The two differ when the
  // list already had items: with three items and no selection, appending a fourth selects the
  // first.
  if (m_selected == -1)
    ChangeSelection(0, false);
  RequestLayout();
  return index;
}

void ComboBox::ClearItems() {
  m_items.clear();
  // The items are already gone when SelectionChange fires, so handlers see an empty list. If
  // nothing was selected, ChangeSelection() returns early and no event is fired.
  ChangeSelection(-1, false);
}

String ComboBox::GetItemCaption(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].caption : String();
}

Var ComboBox::GetItemValue(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].data : Var();
}

void ComboBox::ChangeSelection(int32_t index, bool byUser) {
  if (index < -1 || index >= GetItemCount() || index == m_selected)
    return;
  // The selection's change events run handlers that may remove the combo box.
  KeepAlive<ComboBox> keep(this);
  // The index, the edit text and the open list are all brought up to date before the event at the
  // end, so a handler that reads the combo box sees the new selection.
  m_selected = index;
  // The flag is settled at once only in an editable combo box. Otherwise it stays raised, and a
  // later SetEditable(true) knows it must fetch the selected item's text.
  m_comboFlags |= ComboRefreshEdit;
  if (IsEditable()) {
    m_editText = index == -1 ? String() : m_items[size_t(index)].data.GetStringW();
    m_comboFlags &= ~ComboRefreshEdit;
    if (m_editField)
      m_editField->SetText(m_editText);
  }
  Invalidate();
  if (byUser)
    SetDirty(true);
  if (m_dropDown && m_dropDown->IsOpen())
    m_dropDown->SetHotItem(index);
  Var args;
  args[u"byUser"].SetBool(byUser);
  FireEvent(String(u"SelectionChange"), args, false, false);
}

void ComboBox::LoadItems(bool clear) {
  // The query further down is judged by Status::IsOK(), so an error left by earlier work must not
  // be mistaken for its failure.
  Status::ClearError();
  Ref<Element> form = GetForm(false);
  if (!form || form->IsInDesignMode())
    return;
  if (clear)
    ClearItems();
  // Child elements are loaded before the query's rows, so when the list starts empty the first
  // child, if there is one, becomes the initial selection through AppendItem().
  if (Ref<NodeId> node = GetNode()) {
    for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (!child->GetType().EqualsNoCase(u"ui-ComboBoxValue"))
        continue;
      Ref<AttributeSet> a = child->GetAttributes();
      Var data;
      // Without a Data attribute the value stays Uninit, while an empty attribute gives an empty
      // text. SetValue() accepts either as an empty item when it looks for a fallback.
      if (a && a->Has(String(u"Data")))
        data.SetStringW(a->GetString(String(u"Data"), String()));
      AppendItem(a ? a->GetString(String(u"Caption"), String()) : String(), data);
    }
  }
  // All three texts are needed. A script that sets them one after another reloads the items each
  // time but reaches the query only once the last one is filled in.
  if (m_dataQuery.IsEmpty() || m_dataColumn.IsEmpty() || m_dataCaption.IsEmpty())
    return;
  Ref<Connection> connection = GetDefaultConnection();
  if (!connection) {
    DT_SET_ERROR(DT_ERR_NO_DEFAULT_DB, {u"name", GetName()});
    return;
  }
  Ref<Recordset> rs = connection->OpenRecordset(m_dataQuery);
  if (!Status::IsOK() || !rs)
    return;
  Ref<RecordsetIterator> it = rs->OpenIterator(-1, RecordsetShowNew);
  RecordMacroExpander captions(it.Get());
  while (it->RecordExists()) {
    Var data;
    data.SetStringW(it->GetFieldText(m_dataColumn, String()));
    // The expander works on the iterator's current record, so the caption must be expanded before
    // MoveNext() for it to belong to the same row as the data.
    AppendItem(captions.Expand(m_dataCaption), data);
    it->MoveNext(false);
  }
  Status::ClearError();
}

void ComboBox::SetDataQuery(const String& text) {
  m_dataQuery = text;
  LoadItems(true);
}

void ComboBox::SetDataColumn(const String& text) {
  m_dataColumn = text;
  LoadItems(true);
}

void ComboBox::SetDataCaption(const String& text) {
  m_dataCaption = text;
  LoadItems(true);
}

void ComboBox::SetEditable(bool on) {
  m_comboFlags = on ? (m_comboFlags | ComboEditable) : (m_comboFlags & ~ComboEditable);
  SetWindowFlags(on ? 0 : WindowFlagTabStop, on ? WindowFlagTabStop : 0);
  // An edit text is replaced only when the selection has changed since it was last taken over.
  // Switching editing off and on again without such a change keeps what the user typed.
  if (on && (m_comboFlags & ComboRefreshEdit)) {
    m_editText = m_selected == -1 ? String() : m_items[size_t(m_selected)].data.GetStringW();
    m_comboFlags &= ~ComboRefreshEdit;
  }
  SetCursorKind(on ? plat::CursorIBeam : plat::CursorHand, false);
  SyncEditField();
  Invalidate();
}

void ComboBox::GetValue(Var& out) {
  if (IsEditable()) {
    if (m_editField)
      m_editText = m_editField->GetText();
    out.SetStringW(m_editText);
    return;
  }
  // With no selection, out is left as the caller passed it.
  if (m_selected != -1)
    out = m_items[size_t(m_selected)].data;
}

void ComboBox::SetValue(const Var& in) {
  const int32_t count = GetItemCount();
  if (IsEditable()) {
    m_editText = VarDisplayText(in);
    int32_t found = -1;
    if (!VarIsUninit(in) && !VarIsNull(in))
      for (int32_t i = 0; i < count && found == -1; ++i)
        if (VarDataMatches(m_items[size_t(i)].data, in))
          found = i;
    // The index is set directly, not through ChangeSelection(), which would replace the text with
    // the item's data and fire SelectionChange. A text that matches no item is kept, with
    // selection -1.
    m_selected = found;
    m_comboFlags &= ~ComboRefreshEdit;
    if (m_editField)
      m_editField->SetText(m_editText);
    Invalidate();
    return;
  }
  // The choice falls back in steps: the first matching item, then the first item with empty data,
  // then item 0, and -1 only for an empty list. With data "a", "", "b", the value "b" gives 2 and
  // "x" gives 1; without the empty item "x" gives 0.
  int32_t index = -1;
  if (!VarIsUninit(in) && !VarIsNull(in))
    for (int32_t i = 0; i < count && index == -1; ++i)
      if (VarDataMatches(m_items[size_t(i)].data, in))
        index = i;
  for (int32_t i = 0; i < count && index == -1; ++i)
    if (IsEmptyData(m_items[size_t(i)].data))
      index = i;
  if (index == -1 && count > 0)
    index = 0;
  ChangeSelection(index, false);
}

void ComboBox::Create() {
  if (IsEditable())
    SetWindowFlags(0x4462, WindowFlagTabStop);
  else
    SetWindowFlags(0x4C62, 0);
  FormDataElementSIP::Create();
  SyncEditField();
  if (!m_dropDown)
    m_dropDown = DT_NEW ComboDropDown(this);
  // A list that already has a selection keeps it here. An editable one takes the initial value
  // even so, because its text need not match an item.
  if (m_selected == -1 || IsEditable()) {
    Var v;
    v.SetStringW(m_initialValue);
    SetValue(v);
  }
}

void ComboBox::OnAddedToForm() {
  // Items must be loaded first, since SetValue() searches them. With an empty initial value, the
  // selection made while loading stands.
  LoadItems(true);
  if (!m_initialValue.IsEmpty()) {
    Var v;
    v.SetStringW(m_initialValue);
    SetValue(v);
  }
}

void ComboBox::OpenDropDown() {
  if (m_items.empty() || !m_dropDown)
    return;
  // The drop-down's loop dispatches events; their handlers may remove the combo box.
  KeepAlive<ComboBox> keep(this);
  m_comboFlags |= ComboPressed;
  Invalidate();
  // Run() returns only when the list has closed, so the pressed flag covers exactly the time it is
  // open. Whether focus can be taken is asked afterwards, as handlers may have changed that
  // meanwhile.
  m_dropDown->Run();
  m_comboFlags &= ~ComboPressed;
  if (CanTakeFocus())
    SetFocus();
  Invalidate();
}

void ComboBox::OnShowChanged(bool visible) {
  // Close() only lowers the list's open flag; OpenDropDown() does its clean-up once Run() has
  // returned.
  if (!visible && m_dropDown && m_dropDown->IsOpen())
    m_dropDown->Close();
}

bool ComboBox::InitComboBox(AttributeSet* a, NodeId*) {
  if (!a)
    return true;
  // The members are assigned directly because the setters would reload the items for each
  // attribute. Loading waits for OnAddedToForm().
  m_initialValue = a->GetString(String(u"InitialValue"), String());
  m_dataQuery = a->GetString(String(u"DataQuery"), String());
  m_dataColumn = a->GetString(String(u"DataColumn"), String());
  m_dataCaption = a->GetString(String(u"DataCaption"), String());
  SetEditable(a->GetBool(String(u"Editable"), false));
  return true;
}
