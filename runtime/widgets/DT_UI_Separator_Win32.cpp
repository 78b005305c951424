// The separator: its direction, thickness, painting and script members.
// Lines leave out their end points: a horizontal separator 100 pixels wide
// with a margin of 10 percent draws x = 10 to 89.
#include "widgets/DT_UI_Separator_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

// Draws one line centred across the element and gives script access to its margin and style. The
// margin itself is not stored: SetMarginPercent turns it into a length percentage, Paint cuts the
// line to that length, and GetMargin converts it back. Style names from markup and from script
// both go through StyleOf. The setters only store their value, so the script functions ask for the
// repaint, and for a style change also the layout, themselves.
void Separator::Create() {
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagRepaintOnMove, 0);
  Window::Create();
}

// The parent is tested before its flags are read, so a separator without a parent counts as
// horizontal. One set bit among the three lowest layout flags is enough to make it vertical.
bool Separator::IsVertical() const { return GetParent() && (GetParentLayoutFlags() & 0x7) != 0; }

// Reports the thickness whatever the direction: 2 pixels when etched, because the white line needs
// a pixel beside the coloured one, otherwise 1.
bool Separator::GetNaturalWidth(double& out, double) {
  out = m_style == SeparatorEtched ? 2 : 1;
  return true;
}

bool Separator::GetNaturalHeight(double& out, double) {
  out = m_style == SeparatorEtched ? 2 : 1;
  return true;
}

void Separator::Paint(DC* dc, const plat::Rect&) {
  plat::Rect r;
  GetClientRect(r);
  const ColorRef color = SchemeColor(FindColorName(String(u"Separator")));
  const bool etched = m_style == SeparatorEtched;
  if (IsVertical()) {
    // With a height of 50 and a length percentage of 80, a is 40 and c is 5, so the line starts at
    // top + 5 and stops before bottom - 5.
    const int32_t a = MulDiv(r.bottom - r.top, m_lengthPercent, 100);
    const int32_t c = (r.bottom - r.top - a) / 2;
    // Subtracting 1 before halving picks the left of the two middle pixels. In a width of 2 this
    // gives x = left, which leaves x + 1 inside the element for the etched line.
    const int32_t x = r.left + (r.right - r.left - 1) / 2;
    DrawSolidLine(*dc, x, r.top + c, x, r.bottom - c, color);
    if (etched)
      DrawSolidLine(*dc, x + 1, r.top + c, x + 1, r.bottom - c, 0xFFFFFF);
    return;
  }
  const int32_t a = MulDiv(r.right - r.left, m_lengthPercent, 100);
  const int32_t c = (r.right - r.left - a) / 2;
  const int32_t y = r.top + (r.bottom - r.top - 1) / 2;
  DrawSolidLine(*dc, r.left + c, y, r.right - c, y, color);
  if (etched)
    DrawSolidLine(*dc, r.left + c, y + 1, r.right - c, y + 1, 0xFFFFFF);
}

namespace {

Separator* SP(void* self) { return static_cast<Separator*>(static_cast<Object*>(self)); }

int32_t StyleOf(const String& text) { return text.EqualsNoCase(u"etched") ? SeparatorEtched : SeparatorFlat; }

Object* SeparatorCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Separator(); }
bool SeparatorInit(void* self, AttributeSet* a, NodeId*) { return SP(self)->InitSeparator(a); }
// Reverses SetMarginPercent: a margin of 10 is kept as (50 - 10) * 2 = 80 and comes back as (100 -
// 80) / 2 = 10.
void GetMargin(void* self, Var& out) { out.SetInt32((100 - SP(self)->GetLengthPercent()) / 2); }
void PutMargin(void* self, const Var& in) {
  SP(self)->SetMarginPercent(in.GetInt32());
  SP(self)->Invalidate();
}
void GetStyle(void* self, Var& out) { out.SetInt32(SP(self)->GetSeparatorStyle()); }
// A name other than "etched" means flat. A number is stored as given, and painting and sizing
// treat every value but SeparatorEtched as flat. The layout is needed because the style decides
// the natural thickness.
void PutStyle(void* self, const Var& in) {
  SP(self)->SetSeparatorStyle(VarIsText(in) ? StyleOf(in.GetStringW()) : in.GetInt32());
  SP(self)->Invalidate();
  SP(self)->RequestLayout();
}

}  // namespace

// Without attributes the member defaults stay, a flat line of full length. The fallback margin of
// 0 gives the same length, (50 - 0) * 2 = 100.
bool Separator::InitSeparator(AttributeSet* a) {
  if (!a)
    return true;
  SetMarginPercent(a->GetInt32(String(u"MarginPercent"), 0));
  m_style = StyleOf(a->GetString(String(u"Style"), String()));
  return true;
}

DT_NATIVE_BEGIN(UiSeparator)
  DT_NATIVE(u"ui-Separator", u"~ctor", SeparatorCtor);
  DT_NATIVE(u"ui-Separator", u"~init", SeparatorInit);
  DT_NATIVE(u"ui-Separator", u"marginPercent-~get", GetMargin);
  DT_NATIVE(u"ui-Separator", u"marginPercent-~put", PutMargin);
  DT_NATIVE(u"ui-Separator", u"style-~get", GetStyle);
  DT_NATIVE(u"ui-Separator", u"style-~put", PutStyle);
DT_NATIVE_END(UiSeparator)
