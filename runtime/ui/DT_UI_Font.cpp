// Fonts: font texts ("face;size;weight;style;colour"), the logical font they build, and ui-Font.
#include "ui/DT_UI_Font.h"

#include <algorithm>
#include <cmath>

#include "core/DT_OptionWords.h"
#include "platform/ui/Dialogs.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"

namespace {

// Splits a font text at ";" into five trimmed parts; missing ones empty.
void SplitSpec(const String& spec, FontValue& v) {
  // The array order is the order of the parts in the text, and GetSpec joins them in the same
  // order, so the two must change together.
  String* parts[5] = {&v.face, &v.size, &v.weight, &v.style, &v.color};
  int start = 0, index = 0;
  // The loop runs one step past the last character so that the end of the text closes the final
  // part. "Arial;10pt" fills face and size, an empty text gives one empty part, and whatever
  // follows a fifth part is ignored.
  for (int i = 0; i <= spec.Length() && index < 5; ++i) {
    if (i == spec.Length() || spec.GetAt(i) == u';') {
      String p = spec.Mid(start, i - start);
      p.Trim();
      *parts[index++] = p;
      start = i + 1;
    }
  }
  // The value may be reused, as SetSpec does, so parts the text leaves out must be cleared or they
  // would keep their former contents.
  for (; index < 5; ++index)
    parts[index]->Empty();
}

}  // namespace

// --- FontValue ----------------------------------------------------------------------

FontValue FontValue::FromSpec(const String& spec) {
  FontValue v;
  SplitSpec(spec, v);
  return v;
}

// "Font" wins by its mere presence: even when it is empty, the five single attributes are not
// read. A null set gives an empty value, and no defaults are filled in here.
FontValue FontValue::FromAttributes(AttributeSet* a) {
  FontValue v;
  if (!a)
    return v;
  if (a->Has(String(u"Font")))
    return FromSpec(a->GetString(String(u"Font"), String()));
  v.face = a->GetString(String(u"FontFace"), String());
  v.size = a->GetString(String(u"FontSize"), String());
  v.weight = a->GetString(String(u"FontWeight"), String());
  v.style = a->GetString(String(u"FontStyle"), String());
  v.color = a->GetString(String(u"FontColor"), String());
  return v;
}

void FontValue::ApplyDefaults() {
  if (face.IsEmpty())
    face = u"Verdana";
  if (size.IsEmpty())
    size = u"8pt";
}

String FontValue::GetSpec() const {
  String spec = face + u";" + size + u";" + weight + u";" + style + u";" + color;
  // Only separators at the end go: "Arial;10pt;;;" becomes "Arial;10pt", while "Arial;;bold" keeps
  // its inner gap so that the weight stays in third place. A wholly empty value gives an empty
  // text.
  while (!spec.IsEmpty() && spec.GetAt(spec.Length() - 1) == u';')
    spec.Truncate(spec.Length() - 1);
  return spec;
}

// --- Font ------------------------------------------------------------------------------

Font::~Font() { ReleaseFontHandle(m_handle); }

Ref<Font> Font::FromSpec(const String& spec) {
  Ref<Font> f(DT_NEW Font());
  f->SetSpec(spec);
  return f;
}

bool Font::InitFromAttributes(AttributeSet* a) {
  // The font text is looked for under "Attributes" here, not under "Font" as in
  // FontValue::FromAttributes. A null set leaves the value as it was and still counts as success.
  if (a && a->Has(String(u"Attributes"))) {
    SetSpec(a->GetString(String(u"Attributes"), String()));
  } else if (a) {
    m_value.face = a->GetString(String(u"FontFace"), String());
    m_value.size = a->GetString(String(u"FontSize"), String());
    m_value.weight = a->GetString(String(u"FontWeight"), String());
    m_value.style = a->GetString(String(u"FontStyle"), String());
    m_value.color = a->GetString(String(u"FontColor"), String());
    m_value.extra = 0;
  }
  m_dirty = true;
  return true;
}

void Font::GetValue(FontValue& out) const { out = m_value; }

// The old handle stays held until the next Rebuild swaps it.
void Font::Assign(const FontValue& value) {
  m_value = value;
  m_dirty = true;
}

void Font::SetSpec(const String& spec) {
  ReleaseFontHandle(m_handle);
  // Zeroed because Rebuild and the destructor release whatever m_handle holds; a stale value would
  // be released twice.
  m_handle = 0;
  SplitSpec(spec, m_value);
  m_color = m_value.color.IsEmpty() ? NoColor : ParseColor(m_value.color);
  m_value.extra = 0;
  m_dirty = true;
}

String Font::GetSpec() const { return m_value.GetSpec(); }

// Rebuild comes first because m_color may still belong to the previous value; asking for the
// colour can therefore also acquire a font handle.
ColorRef Font::GetColor(ColorRef defaultColor) {
  Rebuild();
  return m_color == NoColor ? defaultColor : m_color;
}

bool Font::BuildLogFont(LogFontW& lf) const {
  // Clearing the record first matters later on: a weight text not matched below leaves the weight
  // at 0, the system's default, and the face name ends in a zero.
  lf = LogFontW{};
  // A size from a document or script can be any number: held within the
  // largest font before it becomes an integer (a conversion out of range is
  // undefined), rounded as before.
  const double pixels = GetSizeUnit().ToPixels(0, 0, nullptr) + 0.5;
  const double limit = plat::MaxFontPixels;
  // A negative height asks for the character height rather than the cell height. A size of 10.67
  // pixels becomes 11.17 with the added half, is cut to 11 and stored as -11. NaN is tested apart
  // because clamp would let it through.
  lf.lfHeight = std::isnan(pixels) ? 0 : -int32_t(std::clamp(pixels, -limit, limit));
  if (m_value.weight.EqualsNoCase(u"regular") || m_value.weight.EqualsNoCase(u"normal"))
    lf.lfWeight = 400;
  else if (m_value.weight.EqualsNoCase(u"bold"))
    lf.lfWeight = 700;
  lf.lfItalic = HasOptionWord(m_value.style, u"italic");
  lf.lfUnderline = HasOptionWord(m_value.style, u"underline");
  lf.lfStrikeOut = HasOptionWord(m_value.style, u"strikeout");
  // The face is cut to the record's 31 characters.
  int n = m_value.face.Length() < 31 ? m_value.face.Length() : 31;
  for (int i = 0; i < n; ++i)
    lf.lfFaceName[i] = m_value.face.GetAt(i);
  return true;
}

// Every getter that needs the handle, colour or metrics comes through here, so several changes in
// a row cost one rebuild at the next read.
void Font::Rebuild() {
  if (!m_dirty)
    return;
  m_color = ParseColor(m_value.color);
  LogFontW lf;
  BuildLogFont(lf);
  FontHandle old = m_handle;
  // The new handle is acquired before the old one is released, so a cached font that serves both
  // is not let go in between.
  m_handle = AcquireFontHandle(lf);
  ReleaseFontHandle(old);
  m_metrics = FontFromHandle(m_handle).Metrics();
  m_dirty = false;
}

// The font keeps ownership of the handle: SetSpec, a rebuild after a change, or destruction
// releases it, so callers should ask again rather than store it.
FontHandle Font::GetHandle() {
  Rebuild();
  return m_handle;
}

plat::Font Font::GetPlatformFont() { return FontFromHandle(GetHandle()); }

// The reference points into this font, and a later rebuild overwrites what it shows.
const plat::TextMetrics& Font::GetTextMetrics() {
  Rebuild();
  return m_metrics;
}

// Compares texts, not their meaning: "10PT" equals "10pt", but "normal" differs from "regular"
// although both build weight 400. The extra field is left out.
bool Font::Equals(const FontValue& o) const {
  return m_value.face.EqualsNoCase(o.face) && m_value.size.EqualsNoCase(o.size) &&
         m_value.style.EqualsNoCase(o.style) && m_value.weight.EqualsNoCase(o.weight) &&
         m_value.color.EqualsNoCase(o.color);
}

void Font::Changed() {
  // Marked before the event fires, so a handler that reads the handle or metrics already gets the
  // new font.
  m_dirty = true;
  Var empty;
  FireEvent(String(u"FontChanged"), empty, 0, true);
}

void Font::PutFace(const String& text) {
  m_value.face = text;
  Changed();
}

// A text is kept as written and only parsed when the logical font is built; any other type is
// taken as a whole number of pixels and stored as a unit text.
void Font::PutSize(const Var& value) {
  int32_t t = value.GetType();
  if (t == VarTypeStringW || t == VarTypeStringA)
    m_value.size = value.GetStringW();
  else
    m_value.size = Unit::FromPixels(value.GetInt32()).Format(true);
  Changed();
}

void Font::PutStyle(const String& text) {
  m_value.style = text;
  Changed();
}

void Font::PutWeight(const String& text) {
  m_value.weight = text;
  Changed();
}

void Font::PutColor(const Var& value) {
  int32_t t = value.GetType();
  ColorRef c = (t == VarTypeStringW || t == VarTypeStringA) ? ParseColor(value.GetStringW()) : value.GetUInt32();
  m_color = c;
  // The stored text must carry the colour, since Rebuild parses m_color from it again. It takes
  // FormatColor's spelling, not the caller's.
  m_value.color = FormatColor(c);
  Changed();
}

// Formats the parsed colour instead of returning the stored text, so a script may read back
// another spelling than the font text holds.
String Font::GetColorProperty() { return FormatColor(GetColor(NoColor)); }

// The text is written only after the dialog reports success, so cancelling keeps its original
// spelling.
bool ChooseColorDialog(uintptr_t owner, String& colorText) {
  plat::Color chosen = 0;
  if (!plat::RunColorDialog(reinterpret_cast<plat::HWND>(owner), ParseColor(colorText), &chosen))
    return false;
  colorText = FormatColor(chosen);
  return true;
}

// --- ui-Font ---------------------------------------------------------------------------

namespace {

// The pointer is turned back into Object* before the downcast, so the compiler can adjust the
// address if Font's Object base does not lie at its start.
Font* Self(void* self) { return static_cast<Font*>(static_cast<Object*>(self)); }

// The constructor arguments are ignored; attributes reach the new font through FontInit.
Object* FontCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Font(); }
bool FontInit(void* self, AttributeSet* attributes, NodeId*) { return Self(self)->InitFromAttributes(attributes); }
void GetFace(void* self, Var& out) { out.SetStringW(Self(self)->GetFace()); }
void PutFaceP(void* self, const Var& in) { Self(self)->PutFace(in.GetStringW()); }
void GetSizeP(void* self, Var& out) { out.SetStringW(Self(self)->GetSize()); }
void PutSizeP(void* self, const Var& in) { Self(self)->PutSize(in); }
void GetStyleP(void* self, Var& out) { out.SetStringW(Self(self)->GetStyle()); }
void PutStyleP(void* self, const Var& in) { Self(self)->PutStyle(in.GetStringW()); }
void GetWeightP(void* self, Var& out) { out.SetStringW(Self(self)->GetWeight()); }
void PutWeightP(void* self, const Var& in) { Self(self)->PutWeight(in.GetStringW()); }
void GetColorP(void* self, Var& out) { out.SetStringW(Self(self)->GetColorProperty()); }
void PutColorP(void* self, const Var& in) { Self(self)->PutColor(in); }

}  // namespace

DT_NATIVE_BEGIN(UiFont)
  DT_NATIVE(u"ui-Font", u"~ctor", FontCtor);
  DT_NATIVE(u"ui-Font", u"~init", FontInit);
  DT_NATIVE(u"ui-Font", u"face-~get", GetFace);
  DT_NATIVE(u"ui-Font", u"face-~put", PutFaceP);
  DT_NATIVE(u"ui-Font", u"size-~get", GetSizeP);
  DT_NATIVE(u"ui-Font", u"size-~put", PutSizeP);
  DT_NATIVE(u"ui-Font", u"style-~get", GetStyleP);
  DT_NATIVE(u"ui-Font", u"style-~put", PutStyleP);
  DT_NATIVE(u"ui-Font", u"weight-~get", GetWeightP);
  DT_NATIVE(u"ui-Font", u"weight-~put", PutWeightP);
  DT_NATIVE(u"ui-Font", u"color-~get", GetColorP);
  DT_NATIVE(u"ui-Font", u"color-~put", PutColorP);
DT_NATIVE_END(UiFont)
