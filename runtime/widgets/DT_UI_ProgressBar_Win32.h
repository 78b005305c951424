// ProgressBar (ui-ProgressBar): a value between a minimum and a maximum as
// a row of glossy cells 8 pixels wide on a 10-pixel pitch, or, for the value
// -1, a fading train of cells that moves one slot per timer tick. The timer
// (host timers, AddTimer) runs only while the value is -1 and the bar is
// shown; the bar's destructor removes it. No input, no events. Windowless;
// main thread only.
#pragma once

#include "widgets/DT_UI_Widget.h"

// What native code (the studio) drives a bar through.
class ProgressRange {
public:
  virtual ~ProgressRange() = default;
  virtual void SetRange(int32_t min, int32_t max) = 0;
  virtual void SetPosition(int32_t value) = 0;
};

class ProgressBar : public Widget<FormElement>, public ProgressRange {
  DT_OBJECT(ProgressBar, Widget<FormElement>)
  DT_SCRIPT_TYPE("ui-ProgressBar", FormElement)

public:
  ProgressBar() = default;
  ~ProgressBar() override;

  void SetRange(int32_t min, int32_t max) override;
  void SetPosition(int32_t value) override;

  bool GetNaturalHeight(double& out, double other) override {
    out = 18;
    return true;
  }
  void GetValue(Var& out) override { out.SetInt32(m_value); }
  void SetValue(const Var& in) override { SetPosition(in.GetInt32()); }
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool live) override { Invalidate(); }
  void OnEnabledChanged() override { Invalidate(); }
  void OnShowChanged(bool visible) override;

  int32_t GetMin() const { return m_min; }
  int32_t GetMax() const { return m_max; }
  int32_t GetPhase() const { return m_phase; }
  bool IsAnimating() const { return m_timer != -1; }
  bool InitProgressBar(AttributeSet* attributes);

protected:
  void OnListenerEvent(EventRecord& record) override;

private:
  void StartTimer(int32_t interval);
  void StopTimer();
  // One cell as a horizontal cylinder at an intensity in percent.
  void PaintSegment(DC* dc, const plat::Rect& cell, int32_t percent);

  int32_t m_min = 0;
  int32_t m_max = 100;
  int32_t m_value = 0;
  int32_t m_phase = 0;
  int32_t m_timer = -1;
};
