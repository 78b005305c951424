// The script members of ui-PushButton and the attributes its ~init reads.
#include "widgets/DT_UI_PushButton_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"

#include "platform/ui/Input.h"

namespace {

PushButton* PB(void* self) { return static_cast<PushButton*>(static_cast<Object*>(self)); }

// One option word and its style bit. The same word may stand in several tables with different
// bits, "left" in all four, so a lookup must use the table of its own property.
struct Word {
  const char16_t* text;
  uint32_t bit;
};
// Option words and their bits, in the order a get reports the first set bit.
constexpr Word kArrows[] = {{u"up", ButtonArrowUp}, {u"down", ButtonArrowDown}, {u"left", ButtonArrowLeft},
                            {u"right", ButtonArrowRight}};
constexpr Word kArrowAligns[] = {{u"top", ButtonArrowAtTop}, {u"bottom", ButtonArrowAtBottom},
                                 {u"left", ButtonArrowAtLeft}, {u"right", ButtonArrowAtRight}};
constexpr Word kImageAligns[] = {{u"top", ButtonImageTop}, {u"left", ButtonImageLeft}, {u"right", ButtonImageRight},
                                 {u"bottom", ButtonImageBottom}};
// "center" has a bit of its own, so a button centred explicitly differs from one with no alignment
// set, which reads back as an empty string.
constexpr Word kTextAligns[] = {{u"left", ButtonTextLeft}, {u"right", ButtonTextRight}, {u"center", ButtonTextCenter}};

// Finds the bit for a word, ignoring case and surrounding blanks: " Left " matches "left". An
// unknown or empty word gives 0, which the word properties use to clear the whole group.
template <size_t N>
uint32_t BitOf(const Word (&words)[N], const String& text) {
  // A copy, because Trim changes the string in place and the argument is const.
  String t = text;
  t.Trim();
  for (const Word& w : words)
    if (t.EqualsNoCase(w.text))
      return w.bit;
  return 0;
}

// The reverse of BitOf. When several bits of a group are set, the earlier table entry is reported;
// when none is, the text is empty.
template <size_t N>
const char16_t* TextOf(const Word (&words)[N], uint32_t style) {
  for (const Word& w : words)
    if (style & w.bit)
      return w.text;
  return u"";
}

// Joins the bits of a table, so that a put can replace the group as a whole. A word added to a
// table is covered without further changes.
template <size_t N>
uint32_t MaskOf(const Word (&words)[N]) {
  uint32_t m = 0;
  for (const Word& w : words)
    m |= w.bit;
  return m;
}

Object* PushButtonCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW PushButton(); }

bool PushButtonInit(void* self, AttributeSet* a, NodeId* node) { return PB(self)->InitPushButton(a, node); }

// One getter per style flag, instantiated in the registration table below. The comparison turns
// the masked bit into a plain bool, whatever its position.
template <uint32_t Bit>
void GetBit(void* self, Var& out) {
  out.SetBool((PB(self)->GetButtonStyle() & Bit) != 0);
}
// Sets the bit; invalidates (and lays out) as the property asks.
template <uint32_t Bit, bool Repaint, bool Relayout>
void PutBit(void* self, const Var& in) {
  const bool on = in.GetBool();
  // The first argument holds the bits to set, the second the bits to clear, so exactly one of them
  // carries the flag and the other style bits stay as they are.
  PB(self)->SetButtonStyle(on ? Bit : 0, on ? 0 : Bit);
  if (Repaint)
    PB(self)->Invalidate();
  if (Relayout)
    PB(self)->RequestLayout();
}

// The property is the negation of the stored bit: noAuto is true while ButtonAuto is clear. The
// put therefore swaps the set and clear arguments compared with PutBit.
void GetNoAuto(void* self, Var& out) { out.SetBool(!(PB(self)->GetButtonStyle() & ButtonAuto)); }
void PutNoAuto(void* self, const Var& in) {
  const bool noAuto = in.GetBool();
  PB(self)->SetButtonStyle(noAuto ? 0 : ButtonAuto, noAuto ? ButtonAuto : 0);
}

// Not a PutBit, because the cursor changes along with the flag: a hand with rollover, an arrow
// without.
void PutRollover(void* self, const Var& in) {
  const bool on = in.GetBool();
  PB(self)->SetButtonStyle(on ? ButtonRollover : 0, on ? 0 : ButtonRollover);
  PB(self)->SetCursorKind(on ? plat::CursorHand : plat::CursorArrow, true);
  PB(self)->Invalidate();
}

// Makes the getter and setter of a property that holds one word out of a table. The put clears all
// bits of the table before setting the new one: going from "up" to "down" leaves only the down
// bit, and an unknown word leaves none. It always repaints and lays out again.
#define WORD_PROPERTY(Name, Table)                                                       \
  void Get##Name(void* self, Var& out) {                                                 \
    out.SetStringW(String(TextOf(Table, PB(self)->GetButtonStyle())));                   \
  }                                                                                      \
  void Put##Name(void* self, const Var& in) {                                            \
    PB(self)->SetStyleInMask(MaskOf(Table), BitOf(Table, in.GetStringW()));              \
    PB(self)->Invalidate();                                                              \
    PB(self)->RequestLayout();                                                           \
  }
// Defines GetArrow and PutArrow; the following lines do the same for their names. The registration
// table refers to these functions, so a renamed property has to change there too.
WORD_PROPERTY(Arrow, kArrows)
WORD_PROPERTY(ArrowAlign, kArrowAligns)
WORD_PROPERTY(ImageAlign, kImageAligns)
WORD_PROPERTY(TextAlign, kTextAligns)
#undef WORD_PROPERTY

void GetImageP(void* self, Var& out) {
  if (Image* image = PB(self)->GetImage())
    out.SetObject(image);
  else
    out.SetNull();
}

// A name finds the image in the application; an Image object is taken as it
// is; anything else clears the image.
void PutImageP(void* self, const Var& in) {
  PushButton* b = PB(self);
  // Owns a newly created instance until SetImage has been called; a bare pointer would not keep it
  // alive that long.
  Ref<Object> found;
  if (VarIsText(in)) {
    Ref<NodeId> root;
    // The search starts at the button's own node. When that leads to no application node, the
    // form's node is tried.
    if (Ref<NodeId> node = b->GetNode())
      root = node->FindRoot(String(u"app-Application"));
    if (!root)
      if (Ref<Element> form = b->GetForm(false))
        if (Ref<NodeId> node = form->GetNode())
          root = node->FindRoot(String(u"app-Application"));
    // A name that is not found leaves found empty, so the put below clears the old image and does
    // not keep it.
    if (root)
      if (Ref<NodeId> named = root->FindNamed(in.GetStringW()))
        found = CreateInstanceFromNode(named.Get(), Var(), true);
  } else if (in.GetType() == VarTypeObject) {
    found = in.GetObject();
  }
  // Both ways meet here: a named node may also create something other than an image, so the kind
  // is tested before the cast.
  b->SetImage(found && found->IsKindOf(u"Image") ? static_cast<Image*>(found.Get()) : nullptr);
}

// The result is handed over as a whole Var, so a script is not limited to text, whereas the
// FormResult attribute is read as a string.
void GetFormResultP(void* self, Var& out) { out = PB(self)->GetFormResult(); }
void PutFormResultP(void* self, const Var& in) { PB(self)->SetFormResult(in); }
void GetRadioGroupP(void* self, Var& out) { out.SetStringW(PB(self)->GetRadioGroup()); }
void PutRadioGroupP(void* self, const Var& in) { PB(self)->SetRadioGroup(in.GetStringW()); }
void GetSubCaptionP(void* self, Var& out) { out.SetStringW(PB(self)->GetSubCaption()); }
void PutSubCaptionP(void* self, const Var& in) { PB(self)->SetSubCaption(in.GetStringW()); }
void GetImageWidthPadP(void* self, Var& out) { out.SetInt32(PB(self)->GetImageWidthPad()); }
void PutImageWidthPadP(void* self, const Var& in) { PB(self)->SetImageWidthPad(in.GetInt32()); }

}  // namespace

// Reads the attributes into the style word and the fields. Without attributes it returns at once,
// so the automatic bit and the cursor at the end are not set either.
bool PushButton::InitPushButton(AttributeSet* a, NodeId*) {
  if (!a)
    return true;
  SetSubCaption(a->GetString(String(u"subCaption"), String()));
  SetRadioGroup(a->GetString(String(u"RadioGroup"), String()));
  m_imageWidthPad = a->GetInt32(String(u"imageWidthPad"), 0);
  String result = a->GetString(String(u"FormResult"), String());
  // An empty or missing attribute leaves m_formResult untouched instead of storing an empty string
  // in it.
  if (!result.IsEmpty())
    m_formResult.SetStringW(result);
  const bool noAuto = a->GetBool(String(u"NoAuto"), false);
  // The automatic behaviour is on unless NoAuto asks otherwise, so a missing attribute sets the
  // bit.
  m_style = noAuto ? (m_style & ~ButtonAuto) : (m_style | ButtonAuto);
  // Attribute names with the bits they control. A new on/off attribute needs only an entry here,
  // and a pair in the registration table if scripts should reach it.
  const struct {
    const char16_t* name;
    uint32_t bit;
  } flags[] = {{u"IsDefault", ButtonDefault},     {u"IsFlat", ButtonFlat},       {u"HasRollover", ButtonRollover},
               {u"IsToggle", ButtonToggle},       {u"IsClose", ButtonClose},     {u"IsCancel", ButtonCancel},
               {u"ClickOnDown", ButtonClickOnDown}, {u"hoverClick", ButtonHoverClick},
               {u"takesRButton", ButtonTakesRButton}, {u"imageBorder", ButtonImageBorder}};
  for (const auto& f : flags) {
    // A missing attribute counts as false and clears its bit, so earlier values of these flags do
    // not survive.
    const bool on = a->GetBool(String(f.name), false);
    m_style = on ? (m_style | f.bit) : (m_style & ~f.bit);
  }
  // Only a present attribute touches the image; without one the current image stays.
  if (a->Has(String(u"Image")))
    LoadImage(a->GetString(String(u"Image"), String()));
  // The four words are only added to the style: a missing or unknown word adds 0, and bits already
  // set in the group stay. The script setters replace the group instead.
  m_style |= BitOf(kImageAligns, a->GetString(String(u"ImageAlign"), String()));
  m_style |= BitOf(kTextAligns, a->GetString(String(u"TextAlign"), String()));
  m_style |= BitOf(kArrows, a->GetString(String(u"Arrow"), String()));
  m_style |= BitOf(kArrowAligns, a->GetString(String(u"arrowAlign"), String()));
  // Set whatever HasRollover says; a later put of hasRollover chooses the cursor again.
  SetCursorKind(plat::CursorHand, false);
  return true;
}

DT_NATIVE_BEGIN(UiPushButton)
  DT_NATIVE(u"ui-PushButton", u"~ctor", PushButtonCtor);
  DT_NATIVE(u"ui-PushButton", u"~init", PushButtonInit);
  DT_NATIVE(u"ui-PushButton", u"noAuto-~get", GetNoAuto);
  DT_NATIVE(u"ui-PushButton", u"noAuto-~put", PutNoAuto);
  DT_NATIVE(u"ui-PushButton", u"isDefault-~get", GetBit<ButtonDefault>);
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments; GetBit has a single argument and needs none. The two flags ask for a repaint but no
  // layout.
  DT_NATIVE(u"ui-PushButton", u"isDefault-~put", (PutBit<ButtonDefault, true, false>));
  DT_NATIVE(u"ui-PushButton", u"isCancel-~get", GetBit<ButtonCancel>);
  // Neither repaint nor layout: the put only changes the stored bit.
  DT_NATIVE(u"ui-PushButton", u"isCancel-~put", (PutBit<ButtonCancel, false, false>));
  DT_NATIVE(u"ui-PushButton", u"isFlat-~get", GetBit<ButtonFlat>);
  // The only flag put through PutBit that asks for a new layout as well as a repaint.
  DT_NATIVE(u"ui-PushButton", u"isFlat-~put", (PutBit<ButtonFlat, true, true>));
  DT_NATIVE(u"ui-PushButton", u"hoverClick-~get", GetBit<ButtonHoverClick>);
  DT_NATIVE(u"ui-PushButton", u"hoverClick-~put", (PutBit<ButtonHoverClick, false, false>));
  DT_NATIVE(u"ui-PushButton", u"takesRButton-~get", GetBit<ButtonTakesRButton>);
  DT_NATIVE(u"ui-PushButton", u"takesRButton-~put", (PutBit<ButtonTakesRButton, false, false>));
  DT_NATIVE(u"ui-PushButton", u"imageBorder-~get", GetBit<ButtonImageBorder>);
  DT_NATIVE(u"ui-PushButton", u"imageBorder-~put", (PutBit<ButtonImageBorder, false, false>));
  DT_NATIVE(u"ui-PushButton", u"hasRollover-~get", GetBit<ButtonRollover>);
  DT_NATIVE(u"ui-PushButton", u"hasRollover-~put", PutRollover);
  DT_NATIVE(u"ui-PushButton", u"isToggle-~get", GetBit<ButtonToggle>);
  DT_NATIVE(u"ui-PushButton", u"isToggle-~put", (PutBit<ButtonToggle, true, false>));
  DT_NATIVE(u"ui-PushButton", u"arrow-~get", GetArrow);
  DT_NATIVE(u"ui-PushButton", u"arrow-~put", PutArrow);
  DT_NATIVE(u"ui-PushButton", u"arrowAlign-~get", GetArrowAlign);
  DT_NATIVE(u"ui-PushButton", u"arrowAlign-~put", PutArrowAlign);
  DT_NATIVE(u"ui-PushButton", u"imageAlign-~get", GetImageAlign);
  DT_NATIVE(u"ui-PushButton", u"imageAlign-~put", PutImageAlign);
  DT_NATIVE(u"ui-PushButton", u"textAlign-~get", GetTextAlign);
  DT_NATIVE(u"ui-PushButton", u"textAlign-~put", PutTextAlign);
  DT_NATIVE(u"ui-PushButton", u"image-~get", GetImageP);
  DT_NATIVE(u"ui-PushButton", u"image-~put", PutImageP);
  DT_NATIVE(u"ui-PushButton", u"isClose-~get", GetBit<ButtonClose>);
  DT_NATIVE(u"ui-PushButton", u"isClose-~put", (PutBit<ButtonClose, false, false>));
  DT_NATIVE(u"ui-PushButton", u"clickOnDown-~get", GetBit<ButtonClickOnDown>);
  DT_NATIVE(u"ui-PushButton", u"clickOnDown-~put", (PutBit<ButtonClickOnDown, false, false>));
  DT_NATIVE(u"ui-PushButton", u"formResult-~get", GetFormResultP);
  DT_NATIVE(u"ui-PushButton", u"formResult-~put", PutFormResultP);
  DT_NATIVE(u"ui-PushButton", u"radioGroup-~get", GetRadioGroupP);
  DT_NATIVE(u"ui-PushButton", u"radioGroup-~put", PutRadioGroupP);
  DT_NATIVE(u"ui-PushButton", u"subCaption-~get", GetSubCaptionP);
  DT_NATIVE(u"ui-PushButton", u"subCaption-~put", PutSubCaptionP);
  DT_NATIVE(u"ui-PushButton", u"imageWidthPad-~get", GetImageWidthPadP);
  DT_NATIVE(u"ui-PushButton", u"imageWidthPad-~put", PutImageWidthPadP);
DT_NATIVE_END(UiPushButton)
