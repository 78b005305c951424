// The script members of ui-Window.
#include "ui/DT_UI_Window.h"

#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_VarDisplay.h"

// Connects window objects to script: the table at the end binds member names to small adapters
// that turn script values into Window calls and back. Each adapter that works on an existing
// window gets it as an untyped pointer and recovers it through Self. Getters write to an output
// value and setters read an input value. Starting state takes another path: WindowInit hands the
// markup attributes to this function, which writes the visible and enabled bits directly, while
// later script writes go through SetVisible and SetEnabled.
bool WindowInitFromAttributes(Window* w, AttributeSet* a) {
  if (!a)
    return true;
  // Visible and enabled count as true when the attribute is absent; the flags below count as
  // false.
  w->SetVisibleBit(a->GetBool(String(u"visible"), true));
  w->SetEnabledBit(a->GetBool(String(u"enabled"), true));
  // Exactly one of the two masks carries the bit, so an absent attribute actively clears the flag
  // instead of leaving it as it was.
  auto flag = [&](const char16_t* name, uint32_t bit) {
    bool on = a->GetBool(String(name), false);
    w->SetWindowFlags(on ? bit : 0, on ? 0 : bit);
  };
  flag(u"refuseFocus", WindowFlagRefuseFocus);
  flag(u"takesEnter", WindowFlagTakesEnter);
  flag(u"takesTab", WindowFlagTakesTab);
  flag(u"takesHArrows", WindowFlagTakesHArrows);
  flag(u"takesVArrows", WindowFlagTakesVArrows);
  String caption = a->GetString(String(u"caption"), String());
  // A missing or empty caption leaves the present caption alone.
  if (!caption.IsEmpty())
    w->SetCaption(caption);
  // Passed on even when the attribute is missing, then as empty text. The second argument is true
  // here and false when script sets bkColor.
  w->PutBkColorText(a->GetString(String(u"BkColor"), String()), true);
  // Has tells a missing attribute from an empty one: an empty dropFormats still reaches
  // SetDropFormats.
  if (a->Has(String(u"dropFormats")))
    w->SetDropFormats(a->GetString(String(u"dropFormats"), String()));
  return true;
}

// Hiding touches two words: the state bit goes off and ElementOutOfLayout goes on in the element
// flags. Showing changes the state bit only.
void Window::SetVisibleBit(bool on) {
  if (on) {
    m_state |= WindowStateVisible;
  } else {
    m_state &= ~WindowStateVisible;
    m_flags |= ElementOutOfLayout;
  }
}

void Window::SetEnabledBit(bool on) { m_state = on ? (m_state | WindowStateEnabled) : (m_state & ~WindowStateEnabled); }

namespace {

// The cast goes by way of Object because a void pointer may only be cast back to the type it came
// from. The caller must therefore have passed an Object pointer.
Window* Self(void* self) { return static_cast<Window*>(static_cast<Object*>(self)); }

// Uninitialised and null values are sorted out before the text is asked for.
bool IsBlank(const Var& v) { return VarIsUninit(v) || VarIsNull(v) || v.GetStringW().IsEmpty(); }

Object* WindowCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Window(); }
bool WindowInit(void* self, AttributeSet* attributes, NodeId* node) {
  (void)node;
  return WindowInitFromAttributes(Self(self), attributes);
}

void GetVisible(void* self, Var& out) { out.SetBool(Self(self)->IsVisible(false)); }
void PutVisible(void* self, const Var& in) { Self(self)->SetVisible(IsBlank(in) ? true : in.GetBool()); }
void GetEnabled(void* self, Var& out) { out.SetBool(Self(self)->IsEnabled()); }
// The || binds tighter than the ?:, so an uninitialised or empty value enables the window. Null
// has no test of its own here, unlike in IsBlank.
void PutEnabled(void* self, const Var& in) {
  Self(self)->SetEnabled(VarIsUninit(in) || in.GetStringW().IsEmpty() ? true : in.GetBool());
}
void GetCaptionP(void* self, Var& out) { out.SetStringW(Self(self)->GetCaptionText()); }
void PutCaptionP(void* self, const Var& in) { Self(self)->SetCaption(VarDisplayText(in)); }

// Without a font the output value stays as the caller passed it.
void GetFontP(void* self, Var& out) {
  Ref<Font> f = Self(self)->GetFont();
  if (f)
    out.SetObject(f.Get());
}
void PutFontP(void* self, const Var& in) {
  Ref<Object> obj = in.GetObject();
  // The kind check guards the static_cast. An object of another kind falls through and is read as
  // specification text.
  if (obj && obj->IsKindOf(u"Font")) {
    FontValue v;
    static_cast<Font*>(obj.Get())->GetValue(v);
    Self(self)->SetFontSpec(v);
    return;
  }
  Self(self)->SetFontSpec(FontValue::FromSpec(in.GetStringW()));
}

// Part picks the field: 0 face, 1 size, 2 style, 3 weight, anything else colour. PutFontPart uses
// the same numbers, and the table must pair them with the right names.
template <int Part>
void GetFontPart(void* self, Var& out) {
  Ref<Font> f = Self(self)->GetFont();
  if (!f)
    return;
  switch (Part) {
  case 0: out.SetStringW(f->GetFace()); break;
  case 1: out.SetStringW(f->GetSize()); break;
  case 2: out.SetStringW(f->GetStyle()); break;
  case 3: out.SetStringW(f->GetWeight()); break;
  default: out.SetStringW(f->GetColorProperty()); break;
  }
}
template <int Part>
void PutFontPart(void* self, const Var& in) {
  // A window with a fixed font silently ignores the write.
  if (Self(self)->GetWindowFlags() & WindowFlagFixedFont)
    return;
  FontValue v;
  String text = in.GetStringW();
  // A numeric size means pixels: 12 becomes "12px", while text passes through unchanged.
  if (VarIsNumber(in) && Part == 1)
    text.Format(u"%dpx", in.GetInt32());
  switch (Part) {
  case 0: v.face = text; break;
  case 1: v.size = text; break;
  case 2: v.style = text; break;
  case 3: v.weight = text; break;
  default:
    if (VarIsNumber(in))
      v.color = FormatColor(ColorRef(in.GetUInt32()));
    else
      v.color = text;
    break;
  }
  Self(self)->SetFontSpec(v);
}

void GetBkColorP(void* self, Var& out) { out.SetStringW(Self(self)->GetBkColorText()); }
void PutBkColorP(void* self, const Var& in) { Self(self)->PutBkColorText(in.GetStringW(), false); }

template <uint32_t Bit>
void GetFlagP(void* self, Var& out) { out.SetBool(Self(self)->GetWindowFlags() & Bit); }
template <uint32_t Bit>
void PutFlagP(void* self, const Var& in) {
  bool on = in.GetBool();
  Self(self)->SetWindowFlags(on ? Bit : 0, on ? 0 : Bit);
}

void SetFocusM(void* self, Var&, Var&, Var&) { Self(self)->SetFocus(); }
void EnsureVisibleM(void* self, Var&, Var&, Var&) { Self(self)->ScrollIntoView(); }
void CreateImageM(void* self, Var&, Var&, Var& result) {
  Ref<Object> image = Self(self)->CreatePicture();
  if (image)
    result.SetObject(image.Get());
}
void UpdateDisplayM(void* self, Var&, Var&, Var&) { Self(self)->Invalidate(); }

}  // namespace

// refuseFocus and dropFormats have no entry here, so in this table they can be set through
// attributes only.
DT_NATIVE_BEGIN(UiWindow)
  DT_NATIVE(u"ui-Window", u"~ctor", WindowCtor);
  DT_NATIVE(u"ui-Window", u"~init", WindowInit);
  DT_NATIVE(u"ui-Window", u"visible-~get", GetVisible);
  DT_NATIVE(u"ui-Window", u"visible-~put", PutVisible);
  DT_NATIVE(u"ui-Window", u"enabled-~get", GetEnabled);
  DT_NATIVE(u"ui-Window", u"enabled-~put", PutEnabled);
  DT_NATIVE(u"ui-Window", u"caption-~get", GetCaptionP);
  DT_NATIVE(u"ui-Window", u"caption-~put", PutCaptionP);
  DT_NATIVE(u"ui-Window", u"font-~get", GetFontP);
  DT_NATIVE(u"ui-Window", u"font-~put", PutFontP);
  DT_NATIVE(u"ui-Window", u"fontFace-~get", GetFontPart<0>);
  DT_NATIVE(u"ui-Window", u"fontFace-~put", PutFontPart<0>);
  DT_NATIVE(u"ui-Window", u"fontSize-~get", GetFontPart<1>);
  DT_NATIVE(u"ui-Window", u"fontSize-~put", PutFontPart<1>);
  DT_NATIVE(u"ui-Window", u"fontStyle-~get", GetFontPart<2>);
  DT_NATIVE(u"ui-Window", u"fontStyle-~put", PutFontPart<2>);
  DT_NATIVE(u"ui-Window", u"fontWeight-~get", GetFontPart<3>);
  DT_NATIVE(u"ui-Window", u"fontWeight-~put", PutFontPart<3>);
  DT_NATIVE(u"ui-Window", u"fontColor-~get", GetFontPart<4>);
  DT_NATIVE(u"ui-Window", u"fontColor-~put", PutFontPart<4>);
  DT_NATIVE(u"ui-Window", u"bkColor-~get", GetBkColorP);
  DT_NATIVE(u"ui-Window", u"bkColor-~put", PutBkColorP);
  DT_NATIVE(u"ui-Window", u"takesEnter-~get", GetFlagP<WindowFlagTakesEnter>);
  DT_NATIVE(u"ui-Window", u"takesEnter-~put", PutFlagP<WindowFlagTakesEnter>);
  DT_NATIVE(u"ui-Window", u"takesTab-~get", GetFlagP<WindowFlagTakesTab>);
  DT_NATIVE(u"ui-Window", u"takesTab-~put", PutFlagP<WindowFlagTakesTab>);
  DT_NATIVE(u"ui-Window", u"takesHArrows-~get", GetFlagP<WindowFlagTakesHArrows>);
  DT_NATIVE(u"ui-Window", u"takesHArrows-~put", PutFlagP<WindowFlagTakesHArrows>);
  DT_NATIVE(u"ui-Window", u"takesVArrows-~get", GetFlagP<WindowFlagTakesVArrows>);
  DT_NATIVE(u"ui-Window", u"takesVArrows-~put", PutFlagP<WindowFlagTakesVArrows>);
  DT_NATIVE(u"ui-Window", u"setFocus", SetFocusM);
  DT_NATIVE(u"ui-Window", u"ensureVisible", EnsureVisibleM);
  DT_NATIVE(u"ui-Window", u"createImage", CreateImageM);
  DT_NATIVE(u"ui-Window", u"updateDisplay", UpdateDisplayM);
DT_NATIVE_END(UiWindow)
