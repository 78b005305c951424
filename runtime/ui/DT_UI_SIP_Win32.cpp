// The on-screen keyboard (see the header): its key tables, glyphs and shift
// map, the panel that types and the zoom window that shows a held key.
#include "ui/DT_UI_SIP_Win32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

namespace {

// --- the key tables, in a space of 240 x 80 units -------------------------------------------

constexpr int32_t kLayoutWidth = 240;
constexpr int32_t kLayoutHeight = 80;

// The QWERTY and the alphabetical page share their keys; only the letters
// of the three letter rows differ.
constexpr std::array<KeyRow, 8> LetterPage(const char* first, const char* second, const char* third) {
  return {{
      {first, 1, 3, 238, 18, 0},
      {second, 3, 22, 234, 18, 0},
      {nullptr, 1, 41, 31, 18, SIPSpecialShift},
      {third, 33, 41, 178, 18, 0},
      {nullptr, 212, 41, 27, 38, SIPSpecialBackspace},
      {nullptr, 1, 60, 35, 18, SIPSpecialNumPad},
      {nullptr, 37, 60, 39, 18, SIPSpecialEnter},
      {" ", 77, 60, 134, 18, 0},
  }};
}

constexpr std::array<KeyRow, 8> kQwerty = LetterPage("qwertyuiop", "asdfghjkl", "zxcvbnm");
constexpr std::array<KeyRow, 8> kInOrder = LetterPage("abcdefghij", "klmnopqrs", "tuvwxyz");

const KeyRow kQwertyFull[] = {
    {"`", 1, 3, 18, 15, 0},
    {"1234567890-=", 19, 3, 201, 15, 0},
    {nullptr, 220, 3, 19, 15, SIPSpecialBackspace},
    {nullptr, 1, 18, 23, 15, SIPSpecialTab},
    {"qwertyuiop[]", 24, 18, 215, 15, 0},
    {nullptr, 1, 33, 30, 15, SIPSpecialCaps},
    {"asdfghjkl;'", 31, 33, 180, 15, 0},
    {nullptr, 211, 33, 28, 30, SIPSpecialEnter},
    {nullptr, 1, 48, 35, 15, SIPSpecialShift},
    {"zxcvbnm,./", 36, 48, 175, 15, 0},
    {nullptr, 1, 63, 35, 15, SIPSpecialNumPad},
    {"\\", 36, 63, 30, 15, 0},
    {" ", 66, 63, 113, 15, 0},
    {nullptr, 179, 63, 15, 15, SIPSpecialUp},
    {nullptr, 194, 63, 15, 15, SIPSpecialDown},
    {nullptr, 209, 63, 15, 15, SIPSpecialLeft},
    {nullptr, 224, 63, 15, 15, SIPSpecialRight},
};

const KeyRow kNumPad[] = {
    {"789", 40, 3, 120, 24, 0},
    {",", 212, 3, 27, 18, 0},
    {"456", 40, 28, 120, 24, 0},
    {".", 161, 28, 40, 24, 0},
    {"-", 212, 22, 27, 18, 0},
    {"123", 40, 53, 120, 24, 0},
    {"0", 161, 53, 40, 24, 0},
    {nullptr, 212, 41, 27, 38, SIPSpecialBackspace},
    {nullptr, 1, 60, 35, 18, SIPSpecialKeyboard},
};

// --- glyphs ----------------------------------------------------------------------------------

const plat::Point kBackspacePoints[] = {{0, 6}, {6, 0}, {6, 4}, {15, 4}, {15, 8}, {6, 8}, {6, 12}, {0, 6}};
const plat::Point kEnterPoints[] = {{15, 0}, {17, 0}, {17, 8}, {6, 8}, {6, 12},
                                    {0, 6},  {6, 0},  {6, 4},  {15, 4}, {15, 0}};
const plat::Point kUpPoints[] = {{5, 12}, {7, 12}, {7, 6}, {12, 6}, {6, 0}, {0, 6}, {5, 6}, {5, 12}};
const plat::Point kDownPoints[] = {{5, 0}, {7, 0}, {7, 6}, {12, 6}, {6, 12}, {0, 6}, {5, 6}, {5, 0}};
const plat::Point kLeftPoints[] = {{0, 6}, {6, 0}, {6, 5}, {12, 5}, {12, 7}, {6, 7}, {6, 12}, {0, 6}};
const plat::Point kRightPoints[] = {{12, 6}, {6, 0}, {6, 5}, {0, 5}, {0, 7}, {6, 7}, {6, 12}, {12, 6}};

#define SIP_GLYPH(right, bottom, points) \
  KeyGlyph { right, bottom, points, int32_t(sizeof(points) / sizeof(points[0])) }
const KeyGlyph kBackspace = SIP_GLYPH(15, 12, kBackspacePoints);
const KeyGlyph kEnter = SIP_GLYPH(17, 12, kEnterPoints);
const KeyGlyph kUp = SIP_GLYPH(12, 12, kUpPoints);
const KeyGlyph kDown = SIP_GLYPH(12, 12, kDownPoints);
const KeyGlyph kLeft = SIP_GLYPH(12, 12, kLeftPoints);
const KeyGlyph kRight = SIP_GLYPH(12, 12, kRightPoints);
#undef SIP_GLYPH

// One row per special key: its code, the key code it sends, and its glyph
// or label.
const struct SpecialKey {
  int32_t special;
  uint8_t key;
  const KeyGlyph* glyph;
  const char16_t* label;
} kSpecialKeys[] = {
    {SIPSpecialNumPad, SIPKeyNumPad, nullptr, u"123"},
    {SIPSpecialBackspace, SIPKeyBackspace, &kBackspace, nullptr},
    {SIPSpecialEnter, SIPKeyEnter, &kEnter, nullptr},
    {SIPSpecialShift, SIPKeyShift, nullptr, u"Shift"},
    {SIPSpecialKeyboard, SIPKeyKeyboard, nullptr, u"abc"},
    {SIPSpecialTab, SIPKeyTab, nullptr, u"Tab"},
    {SIPSpecialUp, SIPKeyUp, &kUp, nullptr},
    {SIPSpecialDown, SIPKeyDown, &kDown, nullptr},
    {SIPSpecialLeft, SIPKeyLeft, &kLeft, nullptr},
    {SIPSpecialRight, SIPKeyRight, &kRight, nullptr},
    {SIPSpecialCaps, SIPKeyCaps, nullptr, u"Caps"},
};

const SpecialKey* SpecialOf(int32_t special) {
  for (const SpecialKey& k : kSpecialKeys)
    if (k.special == special)
      return &k;
  return nullptr;
}

const SpecialKey* SpecialOfKey(uint8_t key) {
  for (const SpecialKey& k : kSpecialKeys)
    if (k.key == key)
      return &k;
  return nullptr;
}

// Characters whose glyphs reach below the line are drawn raised.
bool IsDescender(char16_t c) {
  static const char16_t kDescenders[] = u",/;Q[\\]_gjpqy{|}";
  return std::char_traits<char16_t>::find(kDescenders, 16, c) != nullptr;
}

ColorRef Scheme(Window* w, const char16_t* name) {
  Ref<HAL> hal = w->GetHAL();
  if (!hal)
    hal = GetUIHAL();
  int32_t index = FindColorName(String(name));
  return hal && index >= 0 ? hal->GetSchemeColor(index) : ColorRef(0);
}

constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr uint32_t kCentredLine = plat::DtNoPrefix | plat::DtSingleLine | plat::DtVCenter | plat::DtCenter;

Ref<Font> MakeFont(const char16_t* format, int32_t pixels) {
  String spec;
  spec.Format(format, u"Tahoma", pixels);
  return Font::FromSpec(spec);
}

// The font's LOGFONT height: what the descender adjustment divides.
int32_t LogFontHeight(Font* font) {
  LogFontW lf{};
  if (!font || !font->BuildLogFont(lf))
    return 0;
  return std::abs(lf.lfHeight);
}

void DrawChar(DC* dc, char16_t c, plat::Rect r, Font* font, uint32_t format) {
  if (IsDescender(c))
    r.top -= MulDiv(LogFontHeight(font), 1, 7);
  String text;
  text.Append(c);
  dc->DrawText(text, r, format);
}

bool Meets(const plat::Rect& a, const plat::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

plat::Rect RowRect(const KeyRow& row) { return plat::Rect{row.x, row.y, row.x + row.width, row.y + row.height}; }

int32_t LabelLength(const KeyRow& row) { return row.label ? int32_t(std::strlen(row.label)) : 0; }

// The span of key i of a character row.
plat::Rect CharKeyRect(const KeyRow& row, int32_t i) {
  double keyWidth = double(row.width) / LabelLength(row);
  return plat::Rect{int32_t(row.x + i * keyWidth), row.y, int32_t(row.x + (i + 1) * keyWidth), row.y + row.height};
}

}  // namespace

// --- tables ----------------------------------------------------------------------------------

const KeyRow* SIPKeyTable(int32_t table, int32_t* count) {
  switch (table) {
  case SIPTableQwerty:
    *count = int32_t(kQwerty.size());
    return kQwerty.data();
  case SIPTableInOrder:
    *count = int32_t(kInOrder.size());
    return kInOrder.data();
  case SIPTableQwertyFull:
    *count = int32_t(std::size(kQwertyFull));
    return kQwertyFull;
  default:
    *count = int32_t(std::size(kNumPad));
    return kNumPad;
  }
}

uint8_t SIPSpecialKeyCode(int32_t special) {
  const SpecialKey* k = SpecialOf(special);
  return k ? k->key : SIPKeyNone;
}

const KeyGlyph* SIPGlyphOf(int32_t special) {
  const SpecialKey* k = SpecialOf(special);
  return k ? k->glyph : nullptr;
}

const char16_t* SIPSpecialLabel(int32_t special) {
  const SpecialKey* k = SpecialOf(special);
  return k ? k->label : nullptr;
}

char16_t SIPShiftChar(char16_t c) {
  if (c < 33 || c >= 127)
    return c;
  if (c >= u'a' && c <= u'z')
    return char16_t(c - u'a' + u'A');
  static const char16_t kFrom[] = u"1234567890`-=[]\\;',./";
  static const char16_t kTo[] = u"!@#$%^&*()~_+{}|:\"<>?";
  for (size_t i = 0; kFrom[i]; ++i)
    if (kFrom[i] == c)
      return kTo[i];
  return c;
}

KeyRow SIPScaleRow(const KeyRow& row, double xScale, double yScale) {
  auto scale = [](int32_t v, double s) { return int32_t(std::trunc(v * s + 0.5)); };
  return KeyRow{row.label, scale(row.x, xScale), scale(row.y, yScale), scale(row.width, xScale),
                scale(row.height, yScale), row.special};
}

std::vector<plat::Point> SIPScalePoints(const KeyGlyph& glyph, plat::Point origin, double xScale, double yScale) {
  std::vector<plat::Point> out;
  out.reserve(size_t(glyph.count));
  for (int32_t i = 0; i < glyph.count; ++i)
    out.push_back(plat::Point{origin.x + int32_t(glyph.points[i].x * xScale),
                              origin.y + int32_t(glyph.points[i].y * yScale)});
  return out;
}

void SIPDrawGlyph(DC* dc, const plat::Rect& key, const KeyGlyph& glyph, double xScale, double yScale, bool pressed) {
  plat::DC* pdc = dc->GetPlatformDC();
  int32_t w = int32_t(glyph.right * xScale), h = int32_t(glyph.bottom * yScale);
  plat::Point origin{key.left + (key.Width() - w) / 2, key.top + (key.Height() - h) / 2};
  if (pressed)
    pdc->FillRect(key, kBlack);
  ColorRef ink = pressed ? kWhite : kBlack;
  SelectGuard pen, brush;
  pen.Select(pdc, plat::Pen(plat::PenStyle::Solid, 1, ink));
  brush.Select(pdc, plat::Brush::Solid(ink));
  pdc->Polygon(SIPScalePoints(glyph, origin, xScale, yScale));
}

// --- SIP -------------------------------------------------------------------------------------

SIP::SIP(HAL* owner) : m_owner(owner) {}

// The windows count the HAL they are shown on, which counts the keyboard:
// HAL::Shutdown, which releases the keyboard, breaks the circle.

SIP::~SIP() {
  if (m_panel) {
    m_panel->Forget();
    m_panel->Destroy();
  }
  if (m_zoom) {
    m_zoom->Forget();
    m_zoom->Destroy();
  }
}

void SIP::Create() {
  m_panel = DT_NEW SIPPanelWindow(this);
  m_zoom = DT_NEW SIPZoomWindow(this);
  // Topmost tool windows that never take activation: the focus stays with
  // the window the keys are sent to.
  Window* windows[] = {m_panel.Get(), m_zoom.Get()};
  const uint32_t flags[] = {WindowFlagMouseDuringCapture | WindowFlagRepaintOnSize, WindowFlagRepaintOnSize};
  const char16_t* captions[] = {u"SIP panel!", u"SIP Zoom"};
  for (int i = 0; i < 2; ++i) {
    Window* w = windows[i];
    w->SetStyle(WindowStyleToolWindow, WindowStyleMask);
    w->SetWindowFlags(flags[i], 0);
    w->SetCaption(String(captions[i]));
    w->SetVisibleBit(false);
    w->CreateWindow(nullptr, nullptr, 0, plat::WS_EX_NOACTIVATE, m_owner);
    if (!Status::IsOK()) {
      // Without its windows the keyboard does nothing; they would hold the
      // HAL that holds the keyboard.
      m_panel->Destroy();
      m_zoom->Destroy();
      m_panel.Release();
      m_zoom.Release();
      return;
    }
  }
}

plat::Rect SIP::GetRect() {
  if (!m_owner)
    return plat::Rect{};
  plat::Rect work = m_owner->GetWorkArea(false);
  plat::Rect screen = m_owner->GetScreenRect();
  int32_t height = MulDiv(screen.Height(), 25, 100);
  return plat::Rect{0, work.bottom - height, work.right, work.bottom};
}

void SIP::SetLayoutType(int32_t type) {
  m_layoutType = type;
  m_shift = m_caps = 0;
  if (m_panel)
    m_panel->Invalidate();
}

void SIP::SetPage(int32_t page) {
  m_page = page;
  m_shift = m_caps = 0;
  if (m_panel)
    m_panel->Invalidate();
}

void SIP::Show(bool show, bool force) {
  if (!m_panel || !m_panel->GetNativeWindow())
    return;
  if (!force && IsVisible() == show)
    return;
  plat::HWND hwnd = m_panel->GetNativeWindow();
  if (!show) {
    m_panel->SetVisibleBit(false);
    plat::ShowWindow(hwnd, plat::SW_HIDE);
    return;
  }
  plat::Rect r = GetRect();
  m_xScale = r.Width() * (1.0 / kLayoutWidth);
  m_yScale = r.Height() * (1.0 / kLayoutHeight);
  m_panel->SetVisibleBit(true);
  m_panel->SetRect(r);
  plat::SetWindowPos(hwnd, plat::HWND_TOPMOST, 0, 0, 0, 0,
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
  m_panel->Invalidate();
}

bool SIP::IsVisible() {
  return m_panel && m_panel->GetNativeWindow() && plat::IsWindowVisible(m_panel->GetNativeWindow());
}

bool SIP::IsZoomVisible() {
  return m_zoom && m_zoom->GetNativeWindow() && plat::IsWindowVisible(m_zoom->GetNativeWindow());
}

void SIP::ShowZoom(bool show) {
  if (!m_zoom || !m_zoom->GetNativeWindow() || !m_owner)
    return;
  plat::HWND hwnd = m_zoom->GetNativeWindow();
  if (IsZoomVisible() != show) {
    if (!show) {
      m_zoom->SetVisibleBit(false);
      plat::ShowWindow(hwnd, plat::SW_HIDE);
      return;
    }
    plat::Rect work = m_owner->GetWorkArea(false);
    plat::Rect panel = GetRect();
    constexpr int32_t size = 80;
    int32_t left = work.left + (panel.right - work.left - size) / 2;
    int32_t top = work.top + (panel.top - work.top - size) / 2;
    m_zoom->SetVisibleBit(true);
    m_zoom->SetRect(plat::Rect{left, top, left + size, top + size});
    plat::SetWindowPos(hwnd, plat::HWND_TOPMOST, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
  }
  if (show)
    m_zoom->Invalidate();
}

void SIP::InvalidateZoom() {
  if (IsZoomVisible())
    m_zoom->Invalidate();
}

int32_t SIP::TableInUse() const { return m_layoutType == 1 ? SIPTableNumPad : std::clamp(m_page, 0, 2); }

const KeyRow* SIP::GetKeyRows() {
  std::vector<KeyRow>& scaled = m_scaled[TableInUse()];
  if (scaled.empty()) {
    int32_t count = 0;
    const KeyRow* table = SIPKeyTable(TableInUse(), &count);
    for (int32_t i = 0; i < count; ++i)
      scaled.push_back(SIPScaleRow(table[i], m_xScale, m_yScale));
  }
  return scaled.data();
}

int32_t SIP::GetKeyRowCount() {
  int32_t count = 0;
  SIPKeyTable(TableInUse(), &count);
  return count;
}

// --- the panel -------------------------------------------------------------------------------

uint8_t SIPPanelWindow::KeyAtPoint(plat::Point p, plat::Rect* keyRect) {
  if (!m_sip)
    return SIPKeyNone;
  const KeyRow* rows = m_sip->GetKeyRows();
  int32_t count = m_sip->GetKeyRowCount();
  int32_t found = -1;
  for (int32_t i = 0; i < count && found < 0; ++i) {
    const KeyRow& r = rows[i];
    if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height)
      found = i;
  }
  if (found < 0) {
    // Near misses: the row whose nearer edges are closest, within 10 pixels.
    int32_t best = 10;
    for (int32_t i = 0; i < count; ++i) {
      const KeyRow& r = rows[i];
      int32_t dy = std::min(std::abs(p.y - r.y), std::abs(p.y - (r.y + r.height)));
      int32_t dx = std::min(std::abs(p.x - r.x), std::abs(p.x - (r.x + r.width)));
      int32_t d = std::max(dx, dy);
      if (d < best) {
        best = d;
        found = i;
      }
    }
  }
  if (found < 0)
    return SIPKeyNone;
  const KeyRow& row = rows[found];
  if (row.special) {
    if (keyRect)
      *keyRect = RowRect(row);
    return SIPSpecialKeyCode(row.special);
  }
  int32_t n = LabelLength(row);
  if (n == 0)
    return SIPKeyNone;
  double keyWidth = double(row.width) / n;
  int32_t index = std::clamp(int32_t((p.x - row.x) / keyWidth), 0, n - 1);
  if (keyRect)
    *keyRect = CharKeyRect(row, index);
  char16_t c = char16_t(uint8_t(row.label[index]));
  return uint8_t(m_sip->IsShifted() ? SIPShiftChar(c) : c);
}

void SIPPanelWindow::Paint(DC* dc, const plat::Rect& area) {
  if (!m_sip)
    return;
  plat::DC* pdc = dc->GetPlatformDC();
  plat::Rect client;
  GetClientRect(client);
  ColorRef border = Scheme(this, u"PushbuttonBorder");
  pdc->FillRect(area, Scheme(this, u"SIPBackground"));
  {
    SelectGuard pen;
    pen.Select(pdc, plat::Pen(plat::PenStyle::Solid, 1, border));
    pdc->MoveTo(plat::Point{client.left, client.top});
    pdc->LineTo(plat::Point{client.right, client.top});
  }
  ColorRef corner = BlendColors(border, Scheme(this, u"GridLabel"), 90);
  pdc->SetBkMode(plat::BkMode::Transparent);
  const KeyRow* rows = m_sip->GetKeyRows();
  int32_t count = m_sip->GetKeyRowCount();
  for (int32_t i = 0; i < count; ++i)
    if (Meets(RowRect(rows[i]), area))
      PaintRow(dc, rows[i], corner);
}

void SIPPanelWindow::PaintRow(DC* dc, const KeyRow& row, ColorRef corner) {
  plat::DC* pdc = dc->GetPlatformDC();
  ColorRef border = Scheme(this, u"PushbuttonBorder");
  plat::Rect r = RowRect(row);
  Ref<Font> font = MakeFont(u"%s;%dpx", row.height - 4);
  SelectGuard fontGuard;
  fontGuard.Select(pdc, font->GetPlatformFont());
  pdc->FrameRect(r, plat::Brush::Solid(border));
  pdc->FillRect(plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Scheme(this, u"PushbuttonBackground"));
  for (plat::Point p : {plat::Point{r.left, r.top}, plat::Point{r.right - 1, r.top}, plat::Point{r.left, r.bottom - 1},
                        plat::Point{r.right - 1, r.bottom - 1}})
    pdc->SetPixel(p, corner);
  if (const KeyGlyph* glyph = SIPGlyphOf(row.special)) {
    SIPDrawGlyph(dc, r, *glyph, m_sip->GetXScale(), m_sip->GetYScale(), m_pressed == SIPSpecialKeyCode(row.special));
    return;
  }
  if (row.special) {
    uint8_t key = SIPSpecialKeyCode(row.special);
    bool pressed = m_pressed == key || (key == SIPKeyShift && m_sip->IsShiftOn()) ||
                   (key == SIPKeyCaps && m_sip->IsCapsOn());
    if (pressed)
      pdc->FillRect(r, kBlack);
    pdc->SetTextColor(pressed ? kWhite : kBlack);
    plat::Rect t = r;
    dc->DrawText(String(SIPSpecialLabel(row.special)), t, kCentredLine);
    return;
  }
  int32_t n = LabelLength(row);
  for (int32_t i = 0; i < n; ++i) {
    plat::Rect k = CharKeyRect(row, i);
    k.top += 1;
    k.bottom -= 1;
    char16_t c = char16_t(uint8_t(row.label[i]));
    if (m_sip->IsShifted())
      c = SIPShiftChar(c);
    bool pressed = m_pressed != SIPKeyNone && c == m_pressed;
    if (pressed)
      pdc->FillRect(k, kBlack);
    if (i > 0) {
      SelectGuard pen;
      pen.Select(pdc, plat::Pen(plat::PenStyle::Solid, 1, border));
      pdc->MoveTo(plat::Point{k.left, k.top});
      pdc->LineTo(plat::Point{k.left, k.bottom});
      pdc->SetPixel(plat::Point{k.left, k.top - 1}, corner);
      pdc->SetPixel(plat::Point{k.left, k.bottom}, corner);
    }
    pdc->SetTextColor(pressed ? kWhite : kBlack);
    DrawChar(dc, c, k, font.Get(), kCentredLine);
  }
}

bool SIPPanelWindow::MouseMove(const MouseInput& mouse) {
  OnMouseMove(mouse.x, mouse.y);
  return true;
}

bool SIPPanelWindow::LButtonDown(const MouseInput& mouse) {
  OnButtonDown(mouse.x, mouse.y);
  return true;
}

bool SIPPanelWindow::DoubleClick(const MouseInput& mouse) {
  OnButtonDown(mouse.x, mouse.y);
  return true;
}

void SIPPanelWindow::OnMouseMove(int32_t x, int32_t y) {
  if (!m_tracking || !m_sip)
    return;
  plat::Rect keyRect{};
  uint8_t key = KeyAtPoint(plat::Point{x, y}, &keyRect);
  if (key != SIPKeyNone && key != m_pressed) {
    m_pressed = key;
    InvalidateRect(m_highlight);
    InvalidateRect(keyRect);
    m_highlight = keyRect;
  }
  m_sip->InvalidateZoom();
}

// A press holds the capture and waits for the release; a key held for half
// a second shows the zoom window. Only a release sends the key.
void SIPPanelWindow::OnButtonDown(int32_t x, int32_t y) {
  if (!m_sip || m_tracking)
    return;
  Ref<SIPPanelWindow> keepPanel(this);
  Ref<SIP> sip(m_sip);
  PushCapture(false, false, false);
  m_tracking = 1;
  OnMouseMove(x, y);
  int32_t timer = AddTimer(500, 0, nullptr, 0);
  int result = WaitEnd;
  Ref<PlatformApp> app = GetPlatformApp();
  while (app) {
    result = app->Wait(plat::Infinite, timer, nullptr);
    if (result == WaitEnd || result == WaitCaptureCancelled || result == WaitLButtonUp)
      break;
    if (result == WaitTimerFired)
      sip->ShowZoom(true);
  }
  RemoveTimer(timer);
  PopCapture();
  m_tracking = 0;
  sip->ShowZoom(false);
  InvalidateRect(m_highlight);
  if (result == WaitLButtonUp && m_pressed != SIPKeyNone && m_sip)
    SendKey(m_pressed);
  m_pressed = SIPKeyNone;
}

void SIPPanelWindow::SendKey(uint8_t key) {
  if (!m_sip || key == SIPKeyNone)
    return;
  switch (key) {
  case SIPKeyShift:
    m_sip->ToggleShift();
    Invalidate();
    return;
  case SIPKeyNumPad:
    m_sip->SwitchLayout(1);
    Invalidate();
    return;
  case SIPKeyKeyboard:
    m_sip->SwitchLayout(0);
    Invalidate();
    return;
  case SIPKeyCaps:
    m_sip->ToggleCaps();
    Invalidate();
    return;
  default:
    break;
  }
  char16_t c = m_sip->IsShifted() ? SIPShiftChar(char16_t(key)) : char16_t(key);
  if (m_sip->IsShiftOn()) {
    m_sip->ReleaseShift();
    Invalidate();
  }
  // Keys go only to a window of this process that holds the focus, never to
  // the keyboard's own windows.
  plat::HWND focus = plat::GetFocus();
  if (!focus || focus == GetNativeWindow() || (m_sip->GetZoom() && focus == m_sip->GetZoom()->GetNativeWindow()))
    return;
  uint32_t vk = 0;
  switch (c) {
  case SIPKeyEnter: vk = plat::VK_RETURN; break;
  case SIPKeyTab: vk = plat::VK_TAB; break;
  case SIPKeyUp: vk = plat::VK_UP; break;
  case SIPKeyDown: vk = plat::VK_DOWN; break;
  case SIPKeyLeft: vk = plat::VK_LEFT; break;
  case SIPKeyRight: vk = plat::VK_RIGHT; break;
  default: break;
  }
  if (vk)
    plat::PostMessage(focus, plat::WM_KEYDOWN, vk, 0);
  else
    plat::PostMessage(focus, plat::WM_CHAR, c, 0);
}

// --- the zoom window -------------------------------------------------------------------------

void SIPZoomWindow::Paint(DC* dc, const plat::Rect&) {
  if (!m_sip || !m_sip->GetPanel())
    return;
  plat::DC* pdc = dc->GetPlatformDC();
  plat::Rect client;
  GetClientRect(client);
  plat::Rect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  int32_t h = inner.Height();
  pdc->FillRect(inner, Scheme(this, u"PushbuttonBackground"));
  pdc->SetTextColor(Scheme(this, u"PushbuttonText"));
  pdc->SetBkMode(plat::BkMode::Transparent);
  if (!m_bigFont) {
    m_bigFont = MakeFont(u"%s;%dpx;Bold", h);
    m_smallFont = MakeFont(u"%s;%dpx", h / 5);
  }
  uint8_t key = m_sip->GetPanel()->GetPressedKey();
  const SpecialKey* special = SpecialOfKey(key);
  if (special && special->label) {
    String label(special->label);
    plat::Rect size = MeasureText(&label, m_smallFont.Get(), -1, false, false);
    int32_t x = inner.left + (inner.Width() - size.Width()) / 2;
    int32_t y = inner.top + (inner.Height() - size.Height()) / 2;
    plat::Rect t{x, y, x + size.Width(), y + size.Height()};
    SelectGuard font;
    font.Select(pdc, m_smallFont->GetPlatformFont());
    dc->DrawText(label, t, plat::DtNoPrefix | plat::DtVCenter | plat::DtCenter);
  } else if (special && special->glyph) {
    SIPDrawGlyph(dc, inner, *special->glyph, 2.0, 2.0, false);
  } else if (key != SIPKeyNone && key != u' ') {
    char16_t c = m_sip->IsShifted() ? SIPShiftChar(char16_t(key)) : char16_t(key);
    int32_t band = LogFontHeight(m_bigFont.Get());
    plat::Rect t{inner.left, inner.top + (h - band) / 2, inner.right, inner.top + (h - band) / 2 + band};
    SelectGuard font;
    font.Select(pdc, m_bigFont->GetPlatformFont());
    DrawChar(dc, c, t, m_bigFont.Get(), plat::DtNoPrefix | plat::DtVCenter | plat::DtCenter);
  }
  DrawDoubleFrame(*dc, client, Scheme(this, u"PushbuttonBorder"), Scheme(this, u"PushbuttonBackground"),
                  Scheme(this, u"FormBackground"));
}
