// CheckBox (ui-CheckBox): the owner-drawn check box of forms, a square with
// a check mark at the left or right of its caption. Its value is a Bool the
// form's data binding reads and writes. The user toggles it with the mouse,
// the space bar or its accelerator (all refused while read-only, each one
// marking the element changed); code sets it through the value. Every change
// fires "Clicked". Windowless; main thread only.
//
// Model and input here; painting and geometry in _Paint, script members in
// _Members.
#pragma once

#include "widgets/DT_UI_Widget.h"

enum CheckBoxOptions : uint32_t { CheckAtLeft = 0x1, CheckChecked = 0x2, CheckPressed = 0x4, CheckReadOnly = 0x8 };

class CheckBox : public Widget<FormDataElement> {
  DT_OBJECT(CheckBox, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-CheckBox", FormDataElement)

public:
  CheckBox() = default;

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override { out.SetBool((m_options & CheckChecked) != 0); }
  void SetValue(const Var& in) override { SetChecked(in.GetBool(), false); }
  void Paint(DC* dc, const plat::Rect& update) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;
  bool LButtonDown(const MouseInput& mouse) override;
  void OnAccelerator() override;

  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t set, uint32_t clear) { m_options = (m_options & ~clear) | set; }
  // Code's change of the value: "Clicked" with "byUser"; the element is not
  // marked changed.
  void SetChecked(bool checked, bool byUser);
  // The box in client coordinates; narrows the caption rectangle when given.
  plat::Rect GetBoxRect(plat::Rect* caption);
  bool InitCheckBox(AttributeSet* attributes);

private:
  // The user's toggle: "Clicked" with "ByUser" true, the element changed.
  void ToggleByUser();

  uint32_t m_options = CheckAtLeft;
};
