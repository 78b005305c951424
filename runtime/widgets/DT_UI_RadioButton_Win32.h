// RadioButton (ui-RadioButton): the owner-drawn radio button of forms, a
// diamond marker filled with a gradient beside a word-wrapped caption. The
// buttons of one radio group on a form are exclusive: checking one sets the
// value of every other member to false (without events on them). Without a
// group it toggles. Its value is a Bool. Windowless; main thread only.
//
// Model and input here; painting and geometry in _Paint, script members in
// _Members.
#pragma once

#include "widgets/DT_UI_Widget.h"

enum RadioOptions : uint32_t { RadioAtLeft = 0x1, RadioChecked = 0x2, RadioPressed = 0x4, RadioInGroup = 0x8 };

class RadioButton : public Widget<FormDataElement> {
  DT_OBJECT(RadioButton, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-RadioButton", FormDataElement)

public:
  RadioButton() = default;

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override { out.SetBool((m_options & RadioChecked) != 0); }
  void SetValue(const Var& in) override;
  void OnAddedToForm() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  bool LButtonDown(const MouseInput& mouse) override;

  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t set, uint32_t clear) { m_options = (m_options & ~clear) | set; }
  const String& GetRadioGroup() const { return m_radioGroup; }
  void SetRadioGroup(const String& group);
  // The marker box; narrows the caption rectangle when given.
  plat::Rect GetBoxRect(plat::Rect* caption);
  bool InitRadioButton(AttributeSet* attributes);

private:
  uint32_t m_options = RadioAtLeft;
  String m_radioGroup;
};
