// The on-screen keyboard: a panel of keys along the bottom of the screen
// that types into the window holding the keyboard focus, and a zoom window
// that shows a held key enlarged above the panel. The runtime draws both.
//
// Key tables are laid out in a space of 240 x 80 units; a row with a label
// is a run of equally wide character keys, one per character, and a row
// without one is a single special key. When the panel is shown its size
// gives the scales, and each table is scaled once, on first use, and kept:
// a later change of the panel's size never rescales a table already used.
//
// A press captures the mouse and runs nested wait steps until the button is
// released; the key under the pointer at the release is sent (WM_CHAR, or
// WM_KEYDOWN for enter, tab and the arrows) to the focus window. Both windows
// are topmost tool windows that never take activation, so the focus stays
// with the window the keys are meant for. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Geometry.h"
#include "repository/DT_Dispatch.h"
#include "ui/DT_UI_Window.h"

class HAL;
class DC;
class Font;
class SIPPanelWindow;
class SIPZoomWindow;

// Special codes of the key tables.
enum SIPSpecial : int32_t {
  SIPSpecialNumPad = 1,
  SIPSpecialBackspace = 2,
  SIPSpecialEnter = 4,
  SIPSpecialShift = 8,
  SIPSpecialKeyboard = 16,
  SIPSpecialTab = 32,
  SIPSpecialUp = 64,
  SIPSpecialDown = 128,
  SIPSpecialLeft = 256,
  SIPSpecialRight = 512,
  SIPSpecialCaps = 1024,
};

// Key codes a press produces; a character key's code is its character.
enum SIPKeyCode : uint8_t {
  SIPKeyNone = 0,
  SIPKeyShift = 1,
  SIPKeyNumPad = 2,
  SIPKeyKeyboard = 3,
  SIPKeyUp = 4,
  SIPKeyDown = 5,
  SIPKeyLeft = 6,
  SIPKeyRight = 7,
  SIPKeyBackspace = 8,
  SIPKeyTab = 9,
  SIPKeyCaps = 10,
  SIPKeyEnter = 13,
};

struct KeyRow {
  const char* label;  // null for a special key
  int32_t x, y, width, height;
  int32_t special;  // 0 for a row of character keys
};

// A glyph key's drawing: a closed polygon in a grid of its own.
struct KeyGlyph {
  int32_t right, bottom;  // the grid's box, from (0, 0)
  const plat::Point* points;
  int32_t count;
};

// The tables: 0 QWERTY, 1 alphabetical, 2 full QWERTY, 3 the numeric pad.
enum SIPTable : int32_t { SIPTableQwerty = 0, SIPTableInOrder = 1, SIPTableQwertyFull = 2, SIPTableNumPad = 3 };
const KeyRow* SIPKeyTable(int32_t table, int32_t* count);
// The key code of a special row (0 for a character row).
uint8_t SIPSpecialKeyCode(int32_t special);
// The glyph of a special row, null when its key shows a label.
const KeyGlyph* SIPGlyphOf(int32_t special);
// The label of a special key shown as text ("123", "Shift", ...), else null.
const char16_t* SIPSpecialLabel(int32_t special);
// The US keyboard's shift of a character; mapping twice changes nothing more.
char16_t SIPShiftChar(char16_t c);
// A row scaled from the 240 x 80 layout: each value rounded half up.
KeyRow SIPScaleRow(const KeyRow& row, double xScale, double yScale);
// The glyph's points placed at origin, scaled and truncated.
std::vector<plat::Point> SIPScalePoints(const KeyGlyph& glyph, plat::Point origin, double xScale, double yScale);
// Draws a glyph centred in the key, black on the key or white on black.
void SIPDrawGlyph(DC* dc, const plat::Rect& key, const KeyGlyph& glyph, double xScale, double yScale, bool pressed);

class SIP : public DispatchObject {
  DT_OBJECT(SIP, DispatchObject)

public:
  explicit SIP(HAL* owner);
  ~SIP() override;

  // Makes both windows, hidden; a failure stays in the status.
  virtual void Create();
  // The panel's screen rectangle: the bottom quarter of the screen's height,
  // ending at the work area's bottom.
  virtual plat::Rect GetRect();
  // 0 keyboard, 1 numeric pad; clears both latches.
  virtual void SetLayoutType(int32_t type);
  // 0 QWERTY, 1 alphabetical, 2 full QWERTY; clears both latches.
  virtual void SetPage(int32_t page);
  virtual void Show(bool show, bool force);
  virtual bool IsVisible();
  void ShowZoom(bool show);
  void InvalidateZoom();
  bool IsZoomVisible();

  // The rows of the table in use, scaled on first use.
  const KeyRow* GetKeyRows();
  int32_t GetKeyRowCount();

  HAL* GetOwner() const { return m_owner; }
  int32_t GetLayoutType() const { return m_layoutType; }
  int32_t GetPage() const { return m_page; }
  bool IsShiftOn() const { return m_shift != 0; }
  bool IsCapsOn() const { return m_caps != 0; }
  bool IsShifted() const { return m_shift || m_caps; }
  double GetXScale() const { return m_xScale; }
  double GetYScale() const { return m_yScale; }
  SIPPanelWindow* GetPanel() const { return m_panel.Get(); }
  SIPZoomWindow* GetZoom() const { return m_zoom.Get(); }

  // The panel's key handling (after a release on a key).
  void ToggleShift() { m_shift = !m_shift; }
  void ToggleCaps() { m_caps = !m_caps; }
  void ReleaseShift() { m_shift = 0; }
  void SwitchLayout(int32_t type) { m_layoutType = type; }

private:
  int32_t TableInUse() const;

  HAL* m_owner;  // not counted: the HAL owns the keyboard
  Ref<SIPPanelWindow> m_panel;
  Ref<SIPZoomWindow> m_zoom;
  int32_t m_layoutType = 0;
  int32_t m_page = 0;
  uint8_t m_shift = 0;
  uint8_t m_caps = 0;
  double m_xScale = 1.0;
  double m_yScale = 1.0;
  std::vector<KeyRow> m_scaled[4];  // empty until the table is first used
};

class SIPPanelWindow : public Window {
public:
  explicit SIPPanelWindow(SIP* sip) : m_sip(sip) {}

  void Paint(DC* dc, const plat::Rect& r) override;
  bool MouseMove(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;
  bool DoubleClick(const MouseInput& mouse) override;

  // The key at a point of the panel and its rectangle; 0 when none is near.
  uint8_t KeyAtPoint(plat::Point p, plat::Rect* keyRect);
  uint8_t GetPressedKey() const { return m_pressed; }
  // Acts on a key as a release on it does: a latch or page key changes the
  // keyboard, any other key goes to the focus window.
  void SendKey(uint8_t key);
  void Forget() { m_sip = nullptr; }

private:
  void OnButtonDown(int32_t x, int32_t y);
  void OnMouseMove(int32_t x, int32_t y);
  void PaintRow(DC* dc, const KeyRow& row, ColorRef corner);

  SIP* m_sip;  // not counted: the keyboard owns its windows
  uint8_t m_pressed = 0;
  plat::Rect m_highlight{};
  uint8_t m_tracking = 0;
};

class SIPZoomWindow : public Window {
public:
  explicit SIPZoomWindow(SIP* sip) : m_sip(sip) {}

  void Paint(DC* dc, const plat::Rect& r) override;
  void Forget() { m_sip = nullptr; }

private:
  SIP* m_sip;  // not counted: the keyboard owns its windows
  Ref<Font> m_bigFont;
  Ref<Font> m_smallFont;
};
