// The editable combo box's edit control (see ComboEntryFieldHandler in
// DT_UI_ComboBox_Win32.h) and the combo box's side of it.
#include "widgets/DT_UI_ComboBox_Win32.h"

#include "platform/ui/Edit.h"
#include "platform/ui/MessageQueue.h"

// Puts a native edit control over the text area of an editable combo box and keeps both texts in
// step. SyncEditField creates the control when first needed, gives it m_editText and places it;
// typing returns through OnCommand to OnEditChanged, which stores the text and fires the event.
// Keys and focus changes go on to the combo box, so it acts as if it held the focus itself.
bool ComboEntryFieldHandler::CreateEdit() {
  SetElementFlags(ElementUnbound | ElementCustomAdjust, 0);
  SetWindowFlags(0x2880, 0);
  CreateWindow(plat::EditClassName, m_owner, plat::ES_AUTOHSCROLL, 0, nullptr);
  return GetNativeWindow() != nullptr;
}

// The flag is up while the text is set, so OnCommand ignores the change notice this causes and no
// "SelectionChange" by the user is fired for it.
void ComboEntryFieldHandler::SetText(const String& text) {
  m_settingText = true;
  SetCaption(text);
  m_settingText = false;
}

// Reads the window first, since the user's typing changes the control and not the stored caption.
String ComboEntryFieldHandler::GetText() {
  ReadWindowText();
  return GetCaptionText();
}

// Adds back the 2 pixels that ComboRects takes off at the edges.
void ComboEntryFieldHandler::GetOuterRect(plat::Rect& out) {
  GetClientRect(out);
  out = plat::Rect{out.left - 2, out.top - 2, out.right + 2, out.bottom + 2};
}

void ComboEntryFieldHandler::OnLayoutMoved() {
  if (m_owner)
    m_owner->SyncEditField();
}

void ComboEntryFieldHandler::OnCommand(uint32_t code) {
  if (code != plat::EN_CHANGE || m_settingText || !m_owner)
    return;
  m_owner->OnEditChanged(GetText());
}

void ComboEntryFieldHandler::OnFocusChanged(bool gained, Element* other) {
  Window::OnFocusChanged(gained, other);
  // The range 0 to -1 selects the whole text, so typing replaces it.
  if (gained && GetNativeWindow())
    plat::SendMessage(GetNativeWindow(), plat::EM_SETSEL, 0, plat::LPARAM(-1));
  if (m_owner) {
    if (!gained && m_owner->GetDropDown() && m_owner->GetDropDown()->IsOpen())
      m_owner->GetDropDown()->Close();
    m_owner->OnFocusChanged(gained, other);
    m_owner->Invalidate();
  }
  Invalidate();
}

bool ComboEntryFieldHandler::OnKeyDown(uint32_t key, uint32_t keyData) {
  return m_owner ? m_owner->OnKeyDown(key, keyData) : false;
}

bool ComboEntryFieldHandler::OnChar(uint32_t ch, uint32_t keyData) {
  return m_owner ? m_owner->OnChar(ch, keyData) : false;
}

void ComboBox::SyncEditField() {
  if (!IsEditable()) {
    if (m_editField)
      m_editField->SetVisible(false);
    return;
  }
  if (!(GetElementFlags() & (ElementCreated | ElementBeingCreated)))
    return;  // the text waits in m_editText until the control exists
  if (!m_editField) {
    Ref<ComboEntryFieldHandler> field(DT_NEW ComboEntryFieldHandler(this));
    if (!field->CreateEdit())
      return;  // the window system's error stays recorded
    ChildInsert(field.Get(), nullptr, false);
    plat::SendMessage(field->GetNativeWindow(), plat::EM_SETMARGINS, plat::EC_LEFTMARGIN, plat::MakeLParam(3, 0));
    // The member must be set before OnFontChanged runs, which does nothing without it.
    m_editField = field;
    m_editField->SetText(m_editText);
    OnFontChanged();
  }
  m_editField->SetEnabled(IsEnabled());
  // A one-time request to take the text from the selection. It uses the item's data, not its
  // caption, and empties the text when nothing is selected.
  if (m_comboFlags & ComboRefreshEdit) {
    m_editText = m_selected == -1 ? String() : m_items[size_t(m_selected)].data.GetStringW();
    m_comboFlags &= ~ComboRefreshEdit;
  }
  // Equal text is not written again, because setting it would reset the caret while the user
  // types.
  if (m_editField->GetText() != m_editText)
    m_editField->SetText(m_editText);
  plat::Rect button, edit;
  ComboRects(button, edit);
  m_editField->SetRect(edit);
  m_editField->SetVisible(true);
}

// Typing stores the text and reports it, but leaves m_selected as it is.
void ComboBox::OnEditChanged(const String& text) {
  m_editText = text;
  Var args;
  args[u"byUser"].SetBool(true);
  FireEvent(String(u"SelectionChange"), args, false, false);
}

void ComboBox::OnEnabledChanged() {
  if (IsEditable() && m_editField)
    m_editField->SetEnabled(IsEnabled());
}

void ComboBox::OnFontChanged() {
  if (m_editField) {
    Ref<Font> font = GetFont();
    if (font)
      m_editField->SetFontSpec([&] {
        FontValue v;
        font->GetValue(v);
        return v;
      }());
    m_editField->SendSetFont();
  }
}

bool ComboBox::OnChar(uint32_t ch, uint32_t keyData) { return FormDataElementSIP::OnChar(ch, keyData); }
