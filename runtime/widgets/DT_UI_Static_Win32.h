// StaticText (ui-StaticText): the text label of forms. Its caption, painted
// by the label itself on one line or word-wrapped, in nine positions,
// optionally framed, shadowed, or shown as a link that fires "Clicked" when
// a press ends inside it. Its value is its caption, so a label bound to a
// data source shows a field of the current record. Windowless; main thread.
//
// Model and input here; painting in _Paint, script members in _Members.
#pragma once

#include "widgets/DT_UI_Widget.h"

enum StaticTextFlags : uint32_t { TextBorder = 0x1, TextMultiLine = 0x2, TextShadow = 0x4, TextLink = 0x8 };
enum StaticAlign : int32_t { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
enum StaticVAlign : int32_t { VAlignTop = 0, VAlignMiddle = 1, VAlignBottom = 2 };

class StaticText : public Widget<FormDataElement> {
  DT_OBJECT(StaticText, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-StaticText", FormDataElement)

public:
  StaticText() = default;

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double width) override;
  void GetValue(Var& out) override { out.SetStringW(GetCaptionText()); }
  void SetValue(const Var& in) override;
  void OnSizeAttributeChanged() override { ApplyHeightRule(); }
  void Paint(DC* dc, const plat::Rect& update) override;
  bool LButtonDown(const MouseInput& mouse) override;
  void OnCaptionChanged(const String& oldCaption, const String& newCaption) override {}

  uint32_t GetTextFlags() const { return m_textFlags; }
  void SetTextFlags(uint32_t set, uint32_t clear) { m_textFlags = (m_textFlags & ~clear) | set; }
  int32_t GetAlign() const { return m_align; }
  void SetAlign(int32_t align) { m_align = align; }
  int32_t GetVAlign() const { return m_valign; }
  void SetVAlign(int32_t valign) { m_valign = valign; }
  // A multi-line label without a Height takes its height from its text at
  // its laid-out width.
  void ApplyHeightRule();
  void SetMultiLineHeightFlag(bool on) { SetElementFlags(on ? ElementNaturalHeightByWidth : 0, on ? 0 : ElementNaturalHeightByWidth); }
  bool InitStaticText(AttributeSet* attributes);

private:
  int32_t m_align = AlignLeft;
  int32_t m_valign = VAlignTop;
  uint32_t m_textFlags = 0;
};
