// Fonts (ui-Font): face, size, weight, style and colour as the texts they were
// written in, one font text "face;size;weight;style;colour". The font's
// handle (shared through the font-handle cache), colour and metrics are
// rebuilt lazily after any change.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "platform/gfx/Font.h"
#include "script/DT_ScriptObject.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Unit.h"

class AttributeSet;

// A font's value as it travels between fonts and dialogs.
struct FontValue {
  String face, size, weight, style, color;
  int32_t extra = 0;

  // "Font" as a font text, else FontFace, FontSize, FontWeight,
  // FontStyle and FontColor.
  static FontValue FromAttributes(AttributeSet* attributes);
  static FontValue FromSpec(const String& spec);
  // Verdana and 8pt for an empty face and size.
  void ApplyDefaults();
  String GetSpec() const;
};

class Font : public ScriptObject {
  DT_OBJECT(Font, ScriptObject)
  DT_SCRIPT_TYPE("ui-Font", ScriptObject)

public:
  Font() = default;
  ~Font() override;
  static Ref<Font> FromSpec(const String& spec);

  // ~init: "Attributes" as a font text, else the five attributes.
  bool InitFromAttributes(AttributeSet* attributes);

  void GetValue(FontValue& out) const;
  void Assign(const FontValue& value);
  // Does not fire "FontChanged".
  void SetSpec(const String& spec);
  String GetSpec() const;
  const String& GetFace() const { return m_value.face; }
  const String& GetSize() const { return m_value.size; }
  const String& GetStyle() const { return m_value.style; }
  const String& GetWeight() const { return m_value.weight; }
  const String& GetColorText() const { return m_value.color; }
  ColorRef GetColor(ColorRef defaultColor);
  Unit GetSizeUnit() const { return Unit::FromText(m_value.size); }
  bool BuildLogFont(LogFontW& out) const;
  FontHandle GetHandle();
  plat::Font GetPlatformFont();
  const plat::TextMetrics& GetTextMetrics();
  bool Equals(const FontValue& other) const;

  // The script properties: each put fires "FontChanged" synchronously.
  void PutFace(const String& text);
  void PutSize(const Var& value);
  void PutStyle(const String& text);
  void PutWeight(const String& text);
  void PutColor(const Var& value);
  String GetColorProperty();

private:
  void Rebuild();
  void Changed();

  FontValue m_value;
  FontHandle m_handle = 0;
  ColorRef m_color = NoColor;
  plat::TextMetrics m_metrics{};
  bool m_dirty = true;
};

// The colour chooser: starts at the text's colour; on OK the text becomes the
// chosen colour. False when cancelled.
bool ChooseColorDialog(uintptr_t owner, String& colorText);
