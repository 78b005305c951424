// The tooltip: one small topmost pop-up for the whole process, showing the
// hovered form element's title (with its accelerator in parentheses) and a
// word-wrapped text, placed below and right of the pointer and kept on the
// desktop.
#pragma once

#include "ui/DT_UI_Window.h"

class Tooltip : public Window {
public:
  Tooltip() = default;
  ~Tooltip() override;

  void CreateTooltip();
  void Show(Element* element, const String& title, const String& text, const String& accelerator);
  void Update(Element* element, const String& title, const String& text, const String& accelerator);
  void Hide();
  bool IsShown() const { return m_shown; }
  void Paint(DC* dc, const plat::Rect& r) override;
  // The rectangle the last layout gave the window (screen coordinates).
  const plat::Rect& GetPlacedRect() const { return m_placed; }
  const String& GetTitle() const { return m_title; }
  const String& GetText() const { return m_text; }

private:
  void Layout();

  String m_title, m_accelerator, m_text;
  plat::Rect m_titleRect{}, m_textRect{}, m_accelRect{};
  plat::Rect m_placed{};
  bool m_shown = false;
  Ref<Font> m_titleFont, m_textFont;
};
