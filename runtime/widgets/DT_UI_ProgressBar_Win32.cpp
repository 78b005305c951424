// The progress bar: its range, position and animation timer, its painting
// and its script members.
#include "widgets/DT_UI_ProgressBar_Win32.h"

#include <algorithm>
#include <cstdlib>

#include "host/DT_Timer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"

// The timer was given this object as its listener, so it must be removed before the object goes.
ProgressBar::~ProgressBar() { StopTimer(); }

void ProgressBar::StartTimer(int32_t interval) {
  // -1 means no timer. One that is already running keeps its interval: after SetPosition(-1)
  // started it with 50, a start with 80 changes nothing.
  if (m_timer == -1)
    m_timer = AddTimer(0, interval, this, 0);
}

void ProgressBar::StopTimer() {
  if (m_timer == -1)
    return;
  RemoveTimer(m_timer);
  m_timer = -1;
}

// The ends may come in either order, since Paint works with distances. The position is not
// adjusted here; Paint limits it.
void ProgressBar::SetRange(int32_t min, int32_t max) {
  m_min = min;
  m_max = max;
  Invalidate();
}

void ProgressBar::SetPosition(int32_t value) {
  m_value = value;
  // -1 is reserved for the animation, even in a range that contains it.
  if (value == -1)
    StartTimer(50);
  else
    StopTimer();
  Invalidate();
}

void ProgressBar::OnShowChanged(bool visible) {
  // With an ordinary value there is no timer to start or stop. Hiding keeps m_phase, so the train
  // goes on from the same slot when shown again.
  if (m_value != -1)
    return;
  if (visible)
    StartTimer(80);
  else
    StopTimer();
}

void ProgressBar::OnListenerEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"Timer"))
    return;
  // The phase just counts up; Paint wraps it to the number of slots, which depends on the current
  // width.
  ++m_phase;
  Invalidate();
}

void ProgressBar::PaintSegment(DC* dc, const plat::Rect& cell, int32_t percent) {
  const ColorRef seg = SchemeColorNamed(this, u"ProgressbarSegment");
  const ColorRef back = SchemeColorNamed(this, u"ProgressbarBackground");
  // At full intensity hi is an even mix of both colours and lo the pure segment colour; at 40
  // percent they hold 20 and 40 percent of it.
  const ColorRef hi = BlendColors(back, seg, uint32_t(MulDiv(50, percent, 100)));
  const ColorRef lo = percent >= 100 ? seg : percent <= 0 ? back : BlendColors(seg, back, uint32_t(100 - percent));
  // The upper quarter runs from lo to hi, the rest back to lo. In a cell 16 high the first four
  // rows take 0, 25, 50 and 75 percent of hi. An empty part skips its loop, so neither division
  // meets a zero height.
  const int32_t last = cell.top + MulDiv(cell.Height(), 1, 4);
  for (int32_t y = cell.top; y < last; ++y) {
    const int32_t p = MulDiv(y - cell.top, 100, last - cell.top);
    const ColorRef c = p == 0 ? lo : p >= 100 ? hi : BlendColors(lo, hi, uint32_t(p));
    DrawSolidLine(*dc, cell.left, y, cell.right, y, c);
  }
  for (int32_t y = last; y < cell.bottom; ++y)
    DrawSolidLine(*dc, cell.left, y, cell.right, y,
                  BlendColors(hi, lo, uint32_t(MulDiv(y - last, 100, cell.bottom - last))));
}

void ProgressBar::Paint(DC* dc, const plat::Rect& update) {
  plat::DC* p = dc->GetPlatformDC();
  if (!p)
    return;
  plat::Rect r;
  GetClientRect(r);
  // The absolute values let a reversed range work: from 100 to 0, the value 75 lies 25 along.
  // Values past the maximum are held at a full bar.
  const int32_t range = std::abs(m_max - m_min);
  const int32_t pos = std::min(std::abs(m_value - m_min), range);
  const ColorRef back = SchemeColorNamed(this, u"ProgressbarBackground");
  DrawDoubleFrame(*dc, r, SchemeColorNamed(this, u"ProgressbarBorder"), back, SchemeColorNamed(this, u"FormBackground"));
  r = plat::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  if (r.IsEmpty())
    return;
  auto cell = [&](int32_t j) {
    // Cell 3 covers pixels 30 to 38 and leaves a gap of two; the last cell is cut at the right
    // edge.
    return plat::Rect{r.left + 10 * j, r.top, std::min(r.left + 10 * j + 8, r.right), r.bottom};
  };
  if (m_value == -1) {
    p->FillRect(r, back);
    const int32_t n = MulDiv(r.Width(), 1, 10);
    if (n == 0)
      return;
    int32_t m = m_phase;
    // With 20 slots nine cells are drawn, at 10 to 90 percent, the brightest in front. From phase
    // 15 they take slots 15 to 19 and then 0 to 3.
    for (int32_t k = 1; k < n / 2; ++k, ++m) {
      m %= n;
      PaintSegment(dc, cell(m), MulDiv(100, k, n / 2));
    }
    return;
  }
  plat::Rect clip = r.Intersect(update);
  if (range > 0 && pos > 0) {
    // The loop includes slot u, so a small position still shows one cell. At 200 pixels, half the
    // range gives u = 10 and eleven cells; the full range gives 20, where the break stops it.
    const int32_t u = MulDiv(r.Width(), pos, range) / 10;
    // Cells wholly left of the update area are skipped: an update starting 57 pixels in begins
    // with cell 5.
    const int32_t a = std::max(0, (update.left - r.left) / 10);
    for (int32_t j = a; j <= u; ++j) {
      const plat::Rect c = cell(j);
      if (c.left >= r.right)
        break;
      PaintSegment(dc, c, 100);
      p->FillRect(plat::Rect{c.right, r.top, std::min(r.right, c.right + 2), r.bottom}, back);
      // Moves the remaining background past this cell and its gap, so the final fill does not
      // cover what was just painted.
      clip.left = std::max(clip.left, std::min(r.right, c.right + 2));
    }
  }
  if (!clip.IsEmpty())
    p->FillRect(clip, back);
}

namespace {

// ProgressBar has two base classes, so the pointer must go through Object for the compiler to
// apply the right offset.
ProgressBar* PB(void* self) { return static_cast<ProgressBar*>(static_cast<Object*>(self)); }

Object* ProgressCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ProgressBar(); }
bool ProgressInit(void* self, AttributeSet* a, NodeId*) { return PB(self)->InitProgressBar(a); }
void GetMin(void* self, Var& out) { out.SetInt32(PB(self)->GetMin()); }
// SetRange takes both ends, so the other one is passed on unchanged.
void PutMin(void* self, const Var& in) { PB(self)->SetRange(in.GetInt32(), PB(self)->GetMax()); }
void GetMax(void* self, Var& out) { out.SetInt32(PB(self)->GetMax()); }
void PutMax(void* self, const Var& in) { PB(self)->SetRange(PB(self)->GetMin(), in.GetInt32()); }

}  // namespace

bool ProgressBar::InitProgressBar(AttributeSet* a) {
  if (!a)
    return true;
  // Written directly, without a repaint. The position is not an attribute here and stays at its
  // initial 0.
  m_min = a->GetInt32(String(u"min"), 0);
  m_max = a->GetInt32(String(u"max"), 100);
  return true;
}

DT_NATIVE_BEGIN(UiProgressBar)
  DT_NATIVE(u"ui-ProgressBar", u"~ctor", ProgressCtor);
  DT_NATIVE(u"ui-ProgressBar", u"~init", ProgressInit);
  DT_NATIVE(u"ui-ProgressBar", u"min-~get", GetMin);
  DT_NATIVE(u"ui-ProgressBar", u"min-~put", PutMin);
  DT_NATIVE(u"ui-ProgressBar", u"max-~get", GetMax);
  DT_NATIVE(u"ui-ProgressBar", u"max-~put", PutMax);
DT_NATIVE_END(UiProgressBar)
