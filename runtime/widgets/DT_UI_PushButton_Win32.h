// PushButton (ui-PushButton): the owner-drawn push button of forms. A caption,
// a smaller sub-caption, an image and an arrow on a button face; a press
// turns into "Clicked". It pops back up after each click (auto), or toggles,
// or belongs to a radio group; it may be the form's default (Enter) or cancel
// (Escape) button, give the form its result and close it.
//
// The down state is bit ButtonDown of the style word. A click by the user
// (mouse, space, accelerator, hover, the form's accept and cancel) goes
// through ButtonControl::Click, which sets the value with ButtonClicking set:
// "Clicked" is fired synchronously with "ByUser" from that bit, so script
// handlers run before the tap ends and see the button down; the button's own
// part (OnOwnEvent) then pops it up and sets the form's result, cancel and
// close, for a click by the user only. While ButtonClicking is set a new
// press is refused. Windowless; main thread only.
//
// Model and ButtonControl here; input in _Input, layout and painting in
// _Paint, script members in _Members.
#pragma once

#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "widgets/DT_UI_Widget.h"

enum PushButtonStyle : uint32_t {
  ButtonAuto = 0x1,
  ButtonCancel = 0x2,
  ButtonDefault = 0x4,
  ButtonDown = 0x8,
  ButtonPressed = 0x10,
  ButtonImageLeft = 0x40,
  ButtonFlat = 0x80,
  ButtonRollover = 0x100,
  ButtonToggle = 0x200,
  ButtonRadio = 0x400,
  ButtonClose = 0x800,
  ButtonClicking = 0x1000,
  ButtonTextLeft = 0x2000,
  ButtonClickOnDown = 0x4000,
  ButtonHoverClick = 0x8000,
  ButtonTakesRButton = 0x10000,
  ButtonTextRight = 0x20000,
  ButtonImageRight = 0x40000,
  ButtonImageTop = 0x80000,
  ButtonImageBottom = 0x100000,
  ButtonTextCenter = 0x200000,
  ButtonArrowUp = 0x400000,
  ButtonArrowDown = 0x800000,
  ButtonArrowLeft = 0x1000000,
  ButtonArrowRight = 0x2000000,
  ButtonArrowAtTop = 0x4000000,
  ButtonArrowAtBottom = 0x8000000,
  ButtonArrowAtLeft = 0x10000000,
  ButtonArrowAtRight = 0x20000000,
  ButtonImageBorder = 0x40000000,
};
constexpr uint32_t ButtonArrowMask = 0x3C00000;
constexpr uint32_t ButtonArrowAtMask = 0x3C000000;
constexpr uint32_t ButtonImageMask = 0x1C0040;
constexpr uint32_t ButtonTextMask = ButtonTextLeft | ButtonTextRight | ButtonTextCenter;

// What the layout routine fills; an empty rectangle is not painted.
struct ButtonLayout {
  plat::Rect arrow, image, caption, subCaption, content;
};

class PushButton : public Widget<FormDataElement>, public ButtonControl {
  DT_OBJECT(PushButton, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-PushButton", FormDataElement)

public:
  PushButton();
  ~PushButton() override;

  // --- ButtonControl -------------------------------------------------------
  void ResetPush() override;
  void Click() override;
  bool IsDefault() override { return (m_style & ButtonDefault) != 0; }
  bool IsCancel() override { return (m_style & ButtonCancel) != 0; }
  void SetImage(Image* image) override;
  void LoadImage(const String& name) override;

  // --- Element and Window --------------------------------------------------
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void Paint(DC* dc, const plat::Rect& update) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;
  void MouseEnter(const MouseInput& mouse) override;
  void MouseLeave(const MouseInput& mouse) override;
  void MouseHover() override;
  bool LButtonDown(const MouseInput& mouse) override;
  bool RButtonDown(const MouseInput& mouse) override;
  bool DoubleClick(const MouseInput& mouse) override { return false; }
  void OnAccelerator() override { Click(); }

  // --- model ---------------------------------------------------------------
  uint32_t GetButtonStyle() const { return m_style; }
  void SetButtonStyle(uint32_t set, uint32_t clear) { m_style = (m_style & ~clear) | set; }
  // Replaces the bits of a mask by one bit (or none).
  void SetStyleInMask(uint32_t mask, uint32_t bit) { m_style = (m_style & ~mask) | bit; }
  Image* GetImage() const { return m_image.Get(); }
  const String& GetRadioGroup() const { return m_radioGroup; }
  void SetRadioGroup(const String& group);
  const String& GetSubCaption() const { return m_subCaption; }
  void SetSubCaption(const String& text);
  const Var& GetFormResult() const { return m_formResult; }
  void SetFormResult(const Var& value) { m_formResult = value; }
  int32_t GetImageWidthPad() const { return m_imageWidthPad; }
  void SetImageWidthPad(int32_t pad);
  bool InitPushButton(AttributeSet* attributes, NodeId* node);

  // One routine for the natural size (measure) and painting.
  void Layout(ButtonLayout& out, bool measure);

protected:
  void OnOwnEvent(EventRecord& record) override;

private:
  // Follows the held button; the click after a release inside.
  bool Track(const MouseInput& mouse);
  Font* SubCaptionFont();

  uint32_t m_style = ButtonAuto;
  Ref<Image> m_image;
  String m_radioGroup;
  String m_subCaption;
  Var m_formResult;
  Ref<Font> m_subCaptionFont;
  int32_t m_imageWidthPad = 0;
};

// Whether a form result counts as set: not unset, NULL, false, or a whole
// number 0 of at most 32 bits.
bool IsFormResultSet(const Var& value);
