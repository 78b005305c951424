// Separator (ui-Separator): a dividing line across the middle of the
// element, vertical when its container lays its children out in a row,
// horizontal otherwise; shortened at both ends by a margin in percent of its
// length, flat (one line) or etched (with a white line beside it). No input,
// no events. Windowless; main thread only.
#pragma once

#include "ui/DT_UI_Window.h"

enum SeparatorStyle : int32_t { SeparatorFlat = 0, SeparatorEtched = 1 };

class Separator : public Window {
  DT_OBJECT(Separator, Window)
  DT_SCRIPT_TYPE("ui-Separator", Window)

public:
  Separator() = default;

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void Paint(DC* dc, const plat::Rect& update) override;

  // Vertical when the parent's children flow in a row.
  bool IsVertical() const;
  int32_t GetLengthPercent() const { return m_lengthPercent; }
  void SetMarginPercent(int32_t margin) { m_lengthPercent = (50 - margin) * 2; }
  int32_t GetSeparatorStyle() const { return m_style; }
  void SetSeparatorStyle(int32_t style) { m_style = style; }
  bool InitSeparator(AttributeSet* attributes);

private:
  int32_t m_lengthPercent = 100;
  int32_t m_style = SeparatorFlat;
};
