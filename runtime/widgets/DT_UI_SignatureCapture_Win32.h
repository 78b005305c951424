// SignatureCapture (ui-SignatureCapture): the pad a user signs on with the
// stylus or mouse. Each stroke is kept as entries (a start, points or
// offsets, an end); the value is the signature stroke stream in the buffer
// text form, so a form stores it in a text column like any bound value.
//
// The signing area is the client rectangle (inside the border); the first
// stroke fixes its size, so a later resize keeps the signature's geometry
// and centres it. Ink is drawn at one pixel per unit, never scaled. A stored
// signature brings its own pen and baseline until a reset brings back the
// configured ones. Reading a value is all or nothing (see
// DT_UI_SignatureStream.h): a damaged value leaves the pad as it was.
//
// The stream's entry count is 16 bits wide: capture stops taking points at
// 65,535 entries, keeping room for the end of the stroke in progress.
//
// Windowless; model here, painting in _Paint, mouse in _Input, script
// members in _Members. Main thread only.
#pragma once

#include "ui/DT_UI_FormElement.h"
#include "widgets/DT_UI_SignatureStream.h"
#include "widgets/DT_UI_Widget.h"

enum SignatureFlags : uint32_t {
  SigBorder = 0x1,
  SigBaseline = 0x2,
  SigCapturing = 0x4,
  SigShowReset = 0x8,
  SigResetPressed = 0x10,
  SigReadOnly = 0x20,
  SigResetHot = 0x40,
};

class SignatureCapture : public Widget<FormDataElement> {
  DT_OBJECT(SignatureCapture, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-SignatureCapture", FormDataElement)

public:
  SignatureCapture();
  ~SignatureCapture() override;

  // --- model ------------------------------------------------------------------
  uint32_t GetSigFlags() const { return m_flags; }
  void SetSigFlag(uint32_t bit, bool on);
  int32_t GetPenThickness() const { return m_pen; }
  void SetPenThickness(int32_t pen);
  int32_t GetBaselinePosition() const { return m_baselinePosition; }
  void SetBaselinePosition(int32_t percent);
  void SetBaselineShown(bool on);
  const std::vector<SignatureEntry>& GetEntries() const { return m_entries; }
  // Clears the signature and brings back the configured pen and baseline.
  void Reset();
  bool InitSignatureCapture(AttributeSet* attributes, NodeId* node);

  // The signing area in client coordinates, and the reset button's square
  // (empty while capturing, without showReset, or read-only).
  plat::Rect SigningArea();
  plat::Rect ResetRect(const plat::Rect& area);

  // --- Element and Window -------------------------------------------------------
  void Create() override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  ColorRef GetDefaultBkColor() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  bool MouseMove(const MouseInput& mouse) override;
  void MouseLeave(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;

private:
  // Appends an entry and marks the element changed; false (nothing added)
  // when only `reserve` entries of room are left.
  bool Append(uint32_t type, int16_t x, int16_t y, size_t reserve);

  std::vector<SignatureEntry> m_entries;
  uint32_t m_flags = 0;
  int32_t m_pen = 1;
  int32_t m_baselinePosition = 30;
  int32_t m_configuredPen = 1;
  int32_t m_configuredBaseline = 30;
  plat::Rect m_area{};  // the fixed area; empty while not fixed
  int16_t m_lastX = 0;
  int16_t m_lastY = 0;
};
