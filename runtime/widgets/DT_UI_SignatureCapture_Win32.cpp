// The signature pad's model: flags, pen and baseline, the value, the reset
// (see DT_UI_SignatureCapture_Win32.h).
#include "widgets/DT_UI_SignatureCapture_Win32.h"

#include <algorithm>

#include "core/DT_Status.h"
#include "repository/DT_Attribute.h"
#include "ui/DT_UI_MulDiv.h"

// Holds the pad's entries and settings and moves them to and from the stored text. Pen and
// baseline exist twice: the values in use, which a loaded signature may replace, and the
// configured ones, which script and markup set and Reset restores. A configured baseline of -1
// means none. Once m_area has a size, SigningArea centres that size in the client rectangle
// instead of following it. Mouse input adds its entries through Append, which enforces the limit
// on their number.
SignatureCapture::SignatureCapture() = default;
SignatureCapture::~SignatureCapture() = default;

void SignatureCapture::SetSigFlag(uint32_t bit, bool on) {
  m_flags = on ? (m_flags | bit) : (m_flags & ~bit);
  Invalidate();
}

// Sets both copies, so the new thickness shows at once, also on ink already drawn, and survives a
// reset.
void SignatureCapture::SetPenThickness(int32_t pen) {
  m_pen = m_configuredPen = pen;
  Invalidate();
}

// Hiding the baseline leaves m_baselinePosition alone, so showing it again brings back the same
// percentage.
void SignatureCapture::SetBaselineShown(bool on) {
  m_flags = on ? (m_flags | SigBaseline) : (m_flags & ~SigBaseline);
  m_configuredBaseline = on ? m_baselinePosition : -1;
  Invalidate();
}

// While the baseline is hidden the configured value stays -1, so setting a position does not make
// Reset show the line.
void SignatureCapture::SetBaselinePosition(int32_t percent) {
  m_baselinePosition = percent;
  m_configuredBaseline = (m_flags & SigBaseline) ? percent : -1;
  Invalidate();
}

void SignatureCapture::Reset() {
  m_entries.clear();
  m_pen = m_configuredPen;
  if (m_configuredBaseline == -1) {
    m_flags &= ~SigBaseline;
  } else {
    m_flags |= SigBaseline;
    m_baselinePosition = m_configuredBaseline;
  }
  // With m_area empty, the signing area follows the client rectangle again until a new stroke or a
  // loaded value fixes it.
  m_area = plat::Rect{};
  Invalidate();
}

bool SignatureCapture::Append(uint32_t type, int16_t x, int16_t y, size_t reserve) {
  // Points and starts pass a reserve of 1 and are refused once 65,534 entries are held. The
  // stroke's end passes 0, so it still fits as entry 65,535.
  if (m_entries.size() + reserve >= kSignatureMaxEntries)
    return false;
  SetDirty(true);
  m_entries.push_back(SignatureEntry{type, x, y});
  return true;
}

plat::Rect SignatureCapture::SigningArea() {
  plat::Rect r;
  GetClientRect(r);
  if (m_flags & SigBorder)
    r = plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // A fixed area of 200 by 80 in a borderless client of 300 by 100 is placed at left 50, top 10.
  // If the client shrinks to a width of 100, left becomes (100 - 200) / 2 = -50, so both sides are
  // cut off equally.
  if (m_area.left < m_area.right && m_area.top < m_area.bottom) {
    const int32_t w = m_area.right - m_area.left;
    const int32_t h = m_area.bottom - m_area.top;
    const int32_t left = r.left + (r.right - r.left - w) / 2;
    const int32_t top = r.top + (r.bottom - r.top - h) / 2;
    return plat::Rect{left, top, left + w, top + h};
  }
  return r;
}

plat::Rect SignatureCapture::ResetRect(const plat::Rect& area) {
  // MouseMove depends on the empty rectangle during a stroke: while the button has an area, it
  // handles the move as hovering and returns before it records a point.
  if ((m_flags & (SigCapturing | SigReadOnly)) || !(m_flags & SigShowReset))
    return plat::Rect{};
  const int32_t s = std::min(area.right - area.left, area.bottom - area.top);
  // The side is a fifth of the shorter edge, at most 30: an edge of 100 gives 20, an edge of 400
  // gives 30 instead of 80.
  const int32_t a = std::min(MulDiv(s, 20, 100), int32_t(30));
  return plat::Rect{area.right - a - 3, area.bottom - a - 3, area.right - 3, area.bottom - 3};
}

void SignatureCapture::Create() {
  SetWindowFlags(WindowFlagRepaintOnEnable | WindowFlagRepaintOnFocus | WindowFlagTabStop, 0);
  SetBkColorMode(BkModeDefault);
  FormDataElement::Create();
}

ColorRef SignatureCapture::GetDefaultBkColor() {
  return SchemeColor(IsEnabled() ? FindColorName(String(u"SignatureBackgroundNon"))
                                 : int32_t(ColorIdControlBackgroundDisabled));
}

void SignatureCapture::GetValue(Var& out) {
  Signature sig;
  sig.entries = m_entries;
  sig.width = uint16_t(m_area.right - m_area.left);
  sig.height = uint16_t(m_area.bottom - m_area.top);
  sig.penThickness = m_pen;
  sig.baseline = (m_flags & SigBaseline) ? m_baselinePosition : -1;
  StringA text;
  // A pad without entries gives the empty text, so its pen and baseline are not stored. If writing
  // fails, out is not set here.
  if (WriteSignatureText(sig, text))
    out.SetStringA(text);
}

void SignatureCapture::SetValue(const Var& in) {
  // ReadSignatureText judges the text form by the current status, so an error left from earlier
  // work could make a good value look damaged.
  Status::ClearError();
  // No value (a record whose column is NULL, a new record) is an empty pad:
  // kept, the signature of the record shown before would pass for this one's.
  if (VarIsUninit(in) || in.GetType() == VarTypeNull || (VarIsText(in) && in.GetStringA().IsEmpty())) {
    Reset();
    return;
  }
  Signature sig;
  if (!ReadSignatureText(in.GetStringA(), sig))
    return;  // the reader's error stays; the pad keeps its signature
  // The configured pen and baseline are left alone here, which is what lets Reset bring them back
  // later.
  m_pen = sig.penThickness;
  if (sig.baseline < 0) {
    m_flags &= ~SigBaseline;
  } else {
    m_flags |= SigBaseline;
    m_baselinePosition = sig.baseline;
  }
  // Entry coordinates count from the corner of the area they were drawn in, so the stored size has
  // to come in together with the entries.
  m_area = plat::Rect{0, 0, sig.width, sig.height};
  m_entries = std::move(sig.entries);
  Invalidate();
}

bool SignatureCapture::InitSignatureCapture(AttributeSet* a, NodeId*) {
  if (!a)
    return true;
  const struct {
    const char16_t* name;
    uint32_t bit;
  } flags[] = {{u"border", SigBorder}, {u"baseline", SigBaseline}, {u"showReset", SigShowReset},
               {u"readOnly", SigReadOnly}};
  for (const auto& f : flags)
    if (a->GetBool(String(f.name), false))
      m_flags |= f.bit;
  m_pen = a->GetInt32(String(u"penThickness"), m_pen);
  m_baselinePosition = a->GetInt32(String(u"baselinePosition"), m_baselinePosition);
  // Copied only after the attributes are read, so that Reset returns to the values from markup and
  // not to the built-in defaults.
  m_configuredPen = m_pen;
  m_configuredBaseline = (m_flags & SigBaseline) ? m_baselinePosition : -1;
  return true;
}
