// The combo box's mouse and keys: a press opens the list (an editable combo
// box only from its arrow button); Up and Down step the selection as the
// user's own choice.
#include "widgets/DT_UI_ComboBox_Win32.h"

#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"

bool ComboBox::MouseMove(const MouseInput& mouse) {
  uint32_t kind = plat::CursorHand;
  if (IsEditable()) {
    plat::Rect button, edit;
    ComboRects(button, edit);
    if (!button.Contains(plat::Point{mouse.x, mouse.y}))
      kind = plat::CursorIBeam;
  }
  SetCursorKind(kind, true);
  return true;
}

bool ComboBox::LButtonDown(const MouseInput& mouse) {
  if (CanTakeFocus())
    SetFocus();
  if (IsEditable()) {
    plat::Rect button, edit;
    ComboRects(button, edit);
    if (!button.Contains(plat::Point{mouse.x, mouse.y}))
      return false;
  }
  OpenDropDown();
  return true;
}

bool ComboBox::OnKeyDown(uint32_t key, uint32_t keyData) {
  switch (key & 0xFFFF) {
  case plat::VK_UP:
  case plat::VK_DOWN: {
    const int32_t next = m_selected + ((key & 0xFFFF) == plat::VK_UP ? -1 : 1);
    if (next >= 0 && next < GetItemCount())
      ChangeSelection(next, true);
    return true;
  }
  case plat::VK_RETURN:
    if (m_dropDown && m_dropDown->IsOpen() && m_dropDown->IsVisible(false)) {
      const int32_t hot = m_dropDown->GetHotIndex();
      m_dropDown->Close();
      if (hot >= 0 && hot < GetItemCount())
        ChangeSelection(hot, true);
      return true;
    }
    break;
  default:
    break;
  }
  return FormDataElementSIP::OnKeyDown(key, keyData);
}
