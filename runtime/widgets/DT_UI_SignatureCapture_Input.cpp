// The signature pad under the mouse: a press on the reset button resets when
// released over it; any other press draws a stroke until the button is
// released, the capture is lost or the application ends. Every move is
// recorded: a move of 128 pixels or more on either axis as an absolute
// point, a shorter one as an offset from the last point.
#include "widgets/DT_UI_SignatureCapture_Win32.h"

#include <cstdlib>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"

namespace {

bool InsideInclusive(const plat::Rect& r, int32_t x, int32_t y) {
  return !r.IsEmpty() && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

bool SignatureCapture::LButtonDown(const MouseInput& mouse) {
  if (m_flags & SigReadOnly)
    return false;
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<SignatureCapture> keep(this);
  plat::Rect area = SigningArea();
  const plat::Rect reset = ResetRect(area);
  bool stroke = false;
  if (InsideInclusive(reset, mouse.x, mouse.y)) {
    m_flags |= SigResetPressed;
  } else if (Append(SigStrokeStart, int16_t(mouse.x - area.left), int16_t(mouse.y - area.top), 1)) {
    // The start keeps room for its end.
    m_lastX = int16_t(mouse.x - area.left);
    m_lastY = int16_t(mouse.y - area.top);
    if (!(m_area.left < m_area.right && m_area.top < m_area.bottom))
      m_area = area;
    m_flags |= SigCapturing;
    stroke = true;
  }
  PressTracker press(this, WaitLButtonUp);
  Invalidate();
  while (!press.Ends(press.Step())) {
  }
  press.Release();
  if (m_flags & SigResetPressed) {
    m_flags &= ~SigResetPressed;
    const plat::Point p = GetMousePosition(true);
    if (InsideInclusive(ResetRect(SigningArea()), p.x, p.y))
      Reset();
  } else if (stroke) {
    m_flags &= ~SigCapturing;
    (void)Append(SigStrokeEnd, 0, 0, 0);  // the stroke kept room for it
  }
  Invalidate();
  return true;
}

bool SignatureCapture::MouseMove(const MouseInput& mouse) {
  const plat::Rect area = SigningArea();
  const plat::Rect reset = ResetRect(area);
  if (!reset.IsEmpty()) {
    const bool inside = InsideInclusive(reset, mouse.x, mouse.y);
    if (inside != ((m_flags & SigResetHot) != 0))
      SetSigFlag(SigResetHot, inside);
    return true;
  }
  if (!(m_flags & SigCapturing))
    return false;
  const int16_t x = int16_t(mouse.x - area.left);
  const int16_t y = int16_t(mouse.y - area.top);
  const int16_t dx = int16_t(x - m_lastX);
  const int16_t dy = int16_t(y - m_lastY);
  // One entry stays free for the end of the stroke.
  const bool far = std::abs(dx) >= kSignatureOffsetLimit || std::abs(dy) >= kSignatureOffsetLimit;
  if (!Append(far ? SigPoint : SigOffset, far ? x : dx, far ? y : dy, 1))
    return true;
  m_lastX = x;
  m_lastY = y;
  Invalidate();
  return true;
}

void SignatureCapture::MouseLeave(const MouseInput&) {
  if (!(m_flags & SigShowReset))
    return;
  m_flags &= ~SigResetHot;
  Invalidate();
}
