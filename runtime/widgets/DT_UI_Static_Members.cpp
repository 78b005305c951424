// The script members of ui-StaticText and the attributes its ~init reads.
#include "widgets/DT_UI_Static_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"

#include "platform/ui/Input.h"

namespace {

// Reads the markup attributes of a static text and gives script access to the same settings.
// InitStaticText writes the fields directly and then applies the cursor and the height rule once
// for all of them. A script change passes through the setters, updates what depends on the changed
// flag and asks for a repaint, and in most flag cases for a layout too. Script may give an
// alignment as a name or a number, while markup is read as a name.
StaticText* ST(void* self) { return static_cast<StaticText*>(static_cast<Object*>(self)); }

// Ignores case. Every text other than "top" and "middle", the empty one included, gives
// VAlignBottom.
int32_t VAlignOf(const String& text) {
  return text.EqualsNoCase(u"top") ? VAlignTop : text.EqualsNoCase(u"middle") ? VAlignMiddle : VAlignBottom;
}

Object* StaticCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW StaticText(); }
bool StaticInit(void* self, AttributeSet* a, NodeId*) { return ST(self)->InitStaticText(a); }

template <uint32_t Bit>
void GetFlag(void* self, Var& out) {
  out.SetBool((ST(self)->GetTextFlags() & Bit) != 0);
}
// One body serves all four flags. Bit is a compile-time constant, so the tests on it select the
// extra steps that a particular flag needs.
template <uint32_t Bit>
void PutFlag(void* self, const Var& in) {
  const bool on = in.GetBool();
  StaticText* t = ST(self);
  t->SetTextFlags(on ? Bit : 0, on ? 0 : Bit);
  // The text flag alone is not enough for multiline: the height flag is kept in step with it,
  // before the layout is requested below.
  if (Bit == TextMultiLine)
    t->SetMultiLineHeightFlag(on);
  if (Bit == TextLink)
    t->SetCursorKind(on ? plat::CursorHand : plat::CursorArrow, true);
  t->Invalidate();
  // The link flag changes the cursor and the painting but is not treated as a change of size, so
  // it gets no layout.
  if (Bit != TextLink)
    t->RequestLayout();
}

void GetVAlign(void* self, Var& out) { out.SetInt32(ST(self)->GetVAlign()); }
// Only a repaint follows, since the text moves within the element while the element keeps its
// size.
void PutVAlign(void* self, const Var& in) {
  ST(self)->SetVAlign(VarIsText(in) ? VAlignOf(in.GetStringW()) : int32_t(uint32_t(in.GetInt32())));
  ST(self)->Invalidate();
}
void GetAlign(void* self, Var& out) { out.SetInt32(ST(self)->GetAlign()); }
// An unknown name leaves the alignment as it is. That differs from VAlign, where it means bottom,
// and from the Align attribute, where it means left.
void PutAlign(void* self, const Var& in) {
  StaticText* t = ST(self);
  if (VarIsText(in)) {
    const String text = in.GetStringW();
    if (text.EqualsNoCase(u"left"))
      t->SetAlign(AlignLeft);
    else if (text.EqualsNoCase(u"right"))
      t->SetAlign(AlignRight);
    else if (text.EqualsNoCase(u"center"))
      t->SetAlign(AlignCenter);
  } else {
    t->SetAlign(int32_t(uint32_t(in.GetInt32())));
  }
  t->Invalidate();
}

}  // namespace

bool StaticText::InitStaticText(AttributeSet* a) {
  // Without attributes the flags and alignments keep their values, but the steps after this block
  // still run.
  if (a) {
    const struct {
      const char16_t* name;
      uint32_t bit;
    } flags[] = {{u"Border", TextBorder}, {u"MultiLine", TextMultiLine}, {u"Shadow", TextShadow}, {u"Link", TextLink}};
    // An attribute that is absent or false leaves its bit alone; this loop can set flags but not
    // clear them.
    for (const auto& f : flags)
      if (a->GetBool(String(f.name), false))
        m_textFlags |= f.bit;
    // Testing for the attribute first keeps the member's default when it is absent. If it is
    // present, an unrecognised name gives AlignLeft.
    if (a->Has(String(u"Align"))) {
      const String text = a->GetString(String(u"Align"), String());
      m_align = text.EqualsNoCase(u"right") ? AlignRight : text.EqualsNoCase(u"center") ? AlignCenter : AlignLeft;
    }
    if (a->Has(String(u"VAlign")))
      m_valign = VAlignOf(a->GetString(String(u"VAlign"), String()));
  }
  // Has to come after the flags are read, because the Link attribute decides between the hand and
  // the arrow.
  SetCursorKind((m_textFlags & TextLink) ? plat::CursorHand : plat::CursorArrow, false);
  ApplyHeightRule();
  SetDataFlags(DataFlagBlankIsNull, 0);
  return true;
}

DT_NATIVE_BEGIN(UiStaticText)
  DT_NATIVE(u"ui-StaticText", u"~ctor", StaticCtor);
  DT_NATIVE(u"ui-StaticText", u"~init", StaticInit);
  DT_NATIVE(u"ui-StaticText", u"Border-~get", GetFlag<TextBorder>);
  DT_NATIVE(u"ui-StaticText", u"Border-~put", PutFlag<TextBorder>);
  DT_NATIVE(u"ui-StaticText", u"Multiline-~get", GetFlag<TextMultiLine>);
  DT_NATIVE(u"ui-StaticText", u"Multiline-~put", PutFlag<TextMultiLine>);
  DT_NATIVE(u"ui-StaticText", u"Shadow-~get", GetFlag<TextShadow>);
  DT_NATIVE(u"ui-StaticText", u"Shadow-~put", PutFlag<TextShadow>);
  DT_NATIVE(u"ui-StaticText", u"Link-~get", GetFlag<TextLink>);
  DT_NATIVE(u"ui-StaticText", u"Link-~put", PutFlag<TextLink>);
  DT_NATIVE(u"ui-StaticText", u"VAlign-~get", GetVAlign);
  DT_NATIVE(u"ui-StaticText", u"VAlign-~put", PutVAlign);
  DT_NATIVE(u"ui-StaticText", u"Align-~get", GetAlign);
  DT_NATIVE(u"ui-StaticText", u"Align-~put", PutAlign);
DT_NATIVE_END(UiStaticText)
