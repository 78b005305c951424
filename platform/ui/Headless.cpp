// The headless display: windows live in memory only, input is injected by
// the program (tests), and pictures come from the composed surfaces.
#include <cctype>

#include "platform/ui/Display.h"
#include "platform/ui/Keys.h"
#include "platform/ui/internal/State.h"

namespace plat::ui {

// Simulates a screen by feeding made-up mouse, wheel and key events into the shared input
// functions, stamped with Now(). The display object holds just the screen size, the work area and
// the bell count; the pointer position and key states come from G(). The functions that inject
// input call EnsureDisplay first, and key events get their character from the US layout table
// here. Text goes the opposite way: that table is searched for a key that makes the character, and
// the key is then pressed.
class HeadlessDisplay final : public DisplayBackend {
public:
  DisplayKind Kind() const override { return DisplayKind::Headless; }
  SIZE ScreenSize() const override { return m_size; }
  RECT WorkArea() const override {
    RECT screen{0, 0, m_size.cx, m_size.cy};
    if (!m_hasWorkArea) return screen;
    // Clipped on reading, not when set, so a later screen resize is respected. On 1024x768, an
    // area reaching down to 800 ends at 768; one wholly off the screen gives the full screen.
    RECT a = IntersectRects(m_workArea, screen);
    return a.Empty() ? screen : a;
  }
  bool Bell() override {
    ++m_bells;
    return false;
  }
  SIZE m_size{1024, 768};
  RECT m_workArea{};
  bool m_hasWorkArea = false;
  int m_bells = 0;
};

// The open headless display, or null.
static HeadlessDisplay* Headless() {
  // The kind check is what makes the downcast below valid.
  if (!G().display || G().display->Kind() != DisplayKind::Headless) return nullptr;
  return static_cast<HeadlessDisplay*>(G().display.get());
}

std::unique_ptr<DisplayBackend> MakeHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

// The character a key makes on a US layout, or 0.
uint32_t UsLayoutCharacter(uint32_t vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl is tested before Shift and Caps Lock, which therefore don't matter here: 'C' (67) gives
    // 3.
    if (ctrl) return vk - 'A' + 1;  // control characters
    // Caps Lock and Shift cancel each other out, so both together give lower case.
    bool upper = shift != caps;
    return upper ? vk : vk + 32;
  }
  if (ctrl) {
    if (vk == VK_BACK) return 0x7F;
    if (vk == VK_RETURN) return 0x0A;
    return 0;
  }
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? static_cast<uint32_t>(shifted[vk - '0']) : vk;
  }
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return 0x08;
    case VK_ESCAPE: return 0x1B;
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: break;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
  return 0;
}

// The key (and Shift) that types a character on a US layout; false when none.
static bool KeyForCharacter(char16_t c, uint32_t* vk, bool* shift) {
  // Inverts the layout by trial, unshifted before shifted, and the first match wins. Ctrl is never
  // tried, so '\r' finds Return but '\n' finds no key.
  for (uint32_t k = 1; k < 256; ++k) {
    for (int s = 0; s < 2; ++s) {
      if (UsLayoutCharacter(k, s != 0, false, false) == c && (k < VK_NUMPAD0 || k > VK_NUMPAD0 + 9)) {
        *vk = k;
        *shift = s != 0;
        return true;
      }
    }
  }
  return false;
}

// The high bit means held; the low bit, read for Caps Lock in Key, is the toggle.
static bool Down(uint32_t vk) { return (G().asyncKeys[vk] & 0x80) != 0; }

}  // namespace plat::ui

namespace plat::headless {
using namespace plat::ui;

void MouseMove(int32_t x, int32_t y) {
  EnsureDisplay();
  InputMouseMove(POINT{x, y}, Now());
}

void MouseButtonEvent(MouseButton button, bool down) {
  EnsureDisplay();
  InputMouseButton(static_cast<int>(button), down, G().cursorPos, Now());
}

void Click(int32_t x, int32_t y, MouseButton button) {
  // The move comes first because button events are sent at G().cursorPos.
  MouseMove(x, y);
  MouseButtonEvent(button, true);
  MouseButtonEvent(button, false);
}

void Wheel(int32_t notches) {
  EnsureDisplay();
  InputWheel(notches * WHEEL_DELTA, G().cursorPos, Now());
}

void Key(uint32_t vk, bool down) {
  EnsureDisplay();
  // Stays 0 for releases and for keys that make no character.
  uint32_t ch = 0;
  if (down) {
    bool ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
    bool caps = (G().asyncKeys[VK_CAPITAL] & 1) != 0;
    // Ctrl with Alt makes no character on this layout.
    if (!(ctrl && alt)) ch = UsLayoutCharacter(vk, Down(VK_SHIFT), ctrl, caps);
  }
  InputKey(vk, down, ch, Now());
}

void KeyPress(uint32_t vk) {
  Key(vk, true);
  Key(vk, false);
}

void TypeText(const char16_t* text) {
  EnsureDisplay();
  for (; text && *text; ++text) {
    uint32_t vk = 0;
    bool shift = false;
    if (KeyForCharacter(*text, &vk, &shift)) {
      // Shift is read once, before any change, so its state can be put back afterwards. With Shift
      // up, '!' sends Shift down, 1 down, 1 up, Shift up; with Shift held, 'a' releases it around
      // the key press.
      bool wasShift = Down(VK_SHIFT);
      if (shift && !wasShift) Key(VK_SHIFT, true);
      if (!shift && wasShift) Key(VK_SHIFT, false);
      KeyPress(vk);
      if (shift && !wasShift) Key(VK_SHIFT, false);
      if (!shift && wasShift) Key(VK_SHIFT, true);
    } else {
      // No key makes it: it arrives as the character of a key the layout
      // does not name (an input method's commit).
      InputKey(0xE5, true, *text, Now());
      InputKey(0xE5, false, 0, Now());
    }
  }
}

void SetForeignFocus(bool foreign) {
  EnsureDisplay();
  if (foreign) {
    InputFocusLost();
  } else {
    // Focus goes to the first visible, unminimized window in the list; if there is none, no focus
    // event is sent.
    for (Window* t : G().topLevels) {
      if ((t->style & WS_VISIBLE) && !(t->style & WS_MINIMIZE)) {
        InputFocusGained(t);
        break;
      }
    }
  }
}

// Calls add up, and nothing sleeps.
void AdvanceClock(uint32_t ms) { G().clockOffset += ms; }

void SetScreenSize(int32_t width, int32_t height) {
  EnsureDisplay();
  HeadlessDisplay* d = Headless();
  if (!d || width <= 0 || height <= 0) return;
  if (d->m_size.cx == width && d->m_size.cy == height) return;
  // Stored before the notification, so ScreenSize() already answers the new size while it runs.
  d->m_size = SIZE{width, height};
  ScreenSizeChanged(d->m_size);
}

void SetWorkArea(const RECT* area) {
  EnsureDisplay();
  HeadlessDisplay* d = Headless();
  if (!d) return;
  // Null only clears the flag; the old rectangle stays but is ignored.
  d->m_hasWorkArea = area != nullptr;
  if (area) d->m_workArea = *area;
}

int BellCount() {
  // Opens no display itself, and answers 0 when no headless one is open.
  HeadlessDisplay* d = Headless();
  return d ? d->m_bells : 0;
}

}  // namespace plat::headless
