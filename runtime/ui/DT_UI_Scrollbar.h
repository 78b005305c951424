// Scrollbar: the owner-drawn scroll bar of the system's containers. It keeps
// a position within an integer range, paints two arrows, a thumb and the two
// page areas, and reports every change of position and page request as an
// event; its owner listens and does the scrolling.
#pragma once

#include "ui/DT_UI_Window.h"

enum ScrollbarFlags : uint32_t {
  ScrollbarHorizontal = 0x01,
  ScrollbarSecondPressed = 0x02,
  ScrollbarFirstPressed = 0x04,
  ScrollbarThumbDrag = 0x08,
  ScrollbarAfterPressed = 0x10,
  ScrollbarBeforePressed = 0x20,
};

struct ScrollbarGeometry {
  plat::Rect first{}, second{}, thumb{}, after{}, before{};
  double unitsPerPixel = 0;
};

class Scrollbar : public Window {
  DT_OBJECT(Scrollbar, Window)

public:
  Scrollbar() = default;
  void Create(Window* parent, bool horizontal);
  void SetRange(int32_t min, int32_t max);
  void SetPosition(int32_t p) { SetPositionEx(p, false); }
  void SetPositionEx(int32_t p, bool byUser);
  int32_t GetPosition() const { return int32_t(m_position + 0.5); }
  int32_t GetRangeMin() const { return m_min; }
  int32_t GetRangeMax() const { return m_max; }
  bool IsHorizontal() const { return (m_barFlags & ScrollbarHorizontal) != 0; }
  uint32_t GetBarFlags() const { return m_barFlags; }
  // The parts' rectangles for the client rectangle and the current range.
  ScrollbarGeometry ComputeGeometry();
  const ScrollbarGeometry& GetGeometry() const { return m_geometry; }

  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool visible) override;
  bool LButtonDown(const MouseInput& mouse) override;

private:
  void FirePosition(bool byUser);
  void PressArrow(int32_t step, uint32_t bit, const plat::Rect& arrow);
  void DragThumb(int32_t x, int32_t y);
  void PressPage(uint32_t bit);

  uint32_t m_barFlags = 0;
  ScrollbarGeometry m_geometry;
  double m_position = 0;
  int32_t m_min = 0;
  int32_t m_max = 100;
};
