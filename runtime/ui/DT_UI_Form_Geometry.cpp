// The form's geometry: its natural size in each size mode, its size and
// placement in the work area, and a display change.
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Form_Internal.h"

#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_SIP_Win32.h"
#include "ui/DT_UI_Utility.h"

// Computes how large a form wants to be and where its window goes. The natural sizes serve the
// layout with client dimensions; SetSize adds the frame, picks the position and applies the
// rectangle. FormFirstPlacement links them: while set, sizes come from the work area and the
// window is centred or pushed inside it, and SetSize clears it.
plat::Rect FormWorkArea(Form* f, bool minusSIP) {
  Ref<HAL> hal = f->GetHAL();
  return hal ? hal->GetWorkArea(minusSIP) : plat::Rect{0, 0, 800, 600};
}

bool Form::GetNaturalWidth(double& out, double) {
  plat::Rect work = FormWorkArea(this, true);
  switch (m_sizeMode) {
  case SizeFullWorkspace:
  case SizeFullscreen:
    out = work.Width();
    return true;
  case SizeDesktop:
    if (m_formFlags & FormFirstPlacement) {
      out = MulDiv(work.Width(), 80, 100);
    } else {
      plat::Rect c;
      GetClientRect(c);
      out = c.Width();
    }
    return true;
  // The other modes have no natural size of their own; out stays untouched.
  default:
    return false;
  }
}

bool Form::GetNaturalHeight(double& out, double) {
  plat::Rect work = FormWorkArea(this, true);
  int32_t h = 0;
  switch (m_sizeMode) {
  case SizeFullWorkspace:
  case SizeFullscreen:
    h = work.Height();
    break;
  case SizeDesktop:
    if (m_formFlags & FormFirstPlacement) {
      h = MulDiv(work.Height(), 80, 100);
    } else {
      plat::Rect c;
      GetClientRect(c);
      h = c.Height();
    }
    break;
  default:
    return false;
  }
  if ((m_sizeMode == SizeFullWorkspace || m_sizeMode == SizeDesktop) && m_style != 1 &&
      (m_formFlags & FormFirstPlacement)) {
    plat::Rect r{0, 0, 10, h};
    AdjustWindowRect(r);
    // Takes the frame off, as the result is a client height: if 600 grows to 639 with the frame,
    // 39 is subtracted and 561 remains.
    h -= r.Height() - h;
  }
  out = h;
  return true;
}

void Form::PushInsideWorkArea(plat::Rect& n, const plat::Rect& work) { n = KeepInside(n, work); }

void Form::SetSize(int32_t w, int32_t h) {
  // Only a window in the normal state (2) is sized; a minimized or maximized one keeps its
  // rectangle.
  if (GetWindowState() != 2)
    return;
  Ref<HAL> hal = GetHAL();
  Ref<SIP> sip = hal ? hal->GetSIP() : nullptr;
  SetFormFlag(FormSIPVisible, sip && sip->IsVisible());
  plat::Rect work = FormWorkArea(this, true);
  if (w == 0)
    w = MulDiv(work.Width(), 80, 100);
  if (h == 0)
    h = MulDiv(work.Height(), 80, 100);
  plat::Rect r{0, 0, w, h};
  AdjustWindowRect(r);
  // The frame extends to negative coordinates around a client area at 0,0, so a left of -8 and a
  // top of -31 give the offset 8,31.
  m_clientOffset = plat::Point{-r.left, -r.top};
  plat::Rect n{0, 0, r.Width(), r.Height()};
  bool first = (m_formFlags & FormFirstPlacement) != 0;
  // Each axis is placed by itself: an explicit position first, then centring on the first
  // placement, else the current position.
  if (X().IsSet())
    n = n.Offset(int32_t(X().ToPixels(0, 0, nullptr) + 0.5), 0);
  else if (m_align == 1 && first)
    n = n.Offset(work.left + (work.Width() - n.Width()) / 2, 0);
  else
    n = n.Offset(m_bounds.left, 0);
  if (Y().IsSet())
    n = n.Offset(0, int32_t(Y().ToPixels(0, 0, nullptr) + 0.5));
  else if (m_align == 1 && first)
    n = n.Offset(0, work.top + (work.Height() - n.Height()) / 2);
  else
    n = n.Offset(0, m_bounds.top);
  if (first)
    PushInsideWorkArea(n, work);
  m_formFlags &= ~FormFirstPlacement;
  SetRect(n);
}

bool Form::ResizeFromRect(const plat::Rect& client) {
  plat::Rect r = client;
  AdjustWindowRect(r);
  m_clientOffset = plat::Point{client.left - r.left, client.top - r.top};
  return SetRect(r);
}

void Form::OnDisplayChange() {
  // Makes the next layout treat these modes as newly placed, so the frame is deducted from the new
  // work area.
  if (m_sizeMode == SizeFullWorkspace || m_sizeMode == SizeFullscreen)
    m_formFlags |= FormFirstPlacement;
  RequestLayout();
}
