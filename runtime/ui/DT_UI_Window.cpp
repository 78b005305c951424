// The window model: flags and state, visibility and enabling, caption,
// background, cursor, font inheritance, text measurement and the script
// members of ui-Window.
#include "ui/DT_UI_Window.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

Window::Window() {}

Window::~Window() {
  m_state |= WindowStateDestroyed;
  ForgetWindowElement(this);
  DestroyNative();
  if (m_gradient)
    FreeGradient(m_gradient);
  if (m_font)
    m_font->RemoveListener(this, u"");
}

Window* NearestFormWindow(Element* e) {
  if (!e)
    return nullptr;
  Ref<Element> form = e->GetForm(false);
  return form && form->IsWindow() ? static_cast<Window*>(form.Get()) : nullptr;
}

bool IsWindowFixed(Element* e) {
  return e && e->IsWindow() && (static_cast<Window*>(e)->GetStyle() & WindowStyleFixed);
}

Ref<HAL> Window::GetHAL() {
  if (m_hal)
    return m_hal;
  return Element::GetHAL();
}

void Window::SetHALRef(HAL* hal) { m_hal = hal; }

void Window::GetClientRect(plat::Rect& out) {
  if (m_hwnd) {
    plat::RECT r;
    plat::GetClientRect(m_hwnd, &r);
    out = plat::Rect{r.left, r.top, r.right, r.bottom};
    return;
  }
  out = plat::Rect{0, 0, m_bounds.Width(), m_bounds.Height()};
}

bool Window::ResizeFromRect(const plat::Rect& r) {
  return SetRect(plat::Rect{m_bounds.left, m_bounds.top, m_bounds.left + r.Width(), m_bounds.top + r.Height()});
}

// --- flags and style ----------------------------------------------------------------------

void Window::SetWindowFlags(uint32_t set, uint32_t clear) {
  if ((set & WindowFlagSelfPainted) && m_hwnd)
    HandlePaint();
  m_windowFlags = set | (m_windowFlags & ~clear);
  if ((set | clear) & WindowFlagTabStop)
    if (Form* form = Form::Of(this))
      form->MarkFocusOrderStale();
  OnFlagsChanged();
}

void Window::SetStyle(uint32_t set, uint32_t clear) {
  uint32_t old = m_state & WindowStyleMask;
  uint32_t style = (set | (old & ~clear)) & WindowStyleMask;
  if (style == old)
    return;
  m_state = (m_state & ~WindowStyleMask) | style;
  if (style & (WindowStyleTopLevel | WindowStyleToolWindow))
    m_flags |= ElementTopLevel;
  if (m_hwnd) {
    uint32_t ws = 0, ex = 0;
    ComputeWindowStyles(m_state, m_windowFlags, GetHAL().Get(), ws, ex);
    m_state |= WindowStatePositioning;
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_STYLE, intptr_t(ws | (uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_STYLE)) & plat::WS_VISIBLE)));
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE, intptr_t(ex));
    plat::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    m_state &= ~WindowStatePositioning;
    UpdateVisibleRegion();
  }
  Invalidate();
  RequestLayout();
}

// --- enabling and visibility ---------------------------------------------------------------

void Window::SetEnabled(bool enabled) {
  if (enabled == ((m_state & WindowStateEnabled) != 0))
    return;
  if (enabled)
    m_state |= WindowStateEnabled;
  else
    m_state &= ~WindowStateEnabled;
  if (Form* form = Form::Of(this))
    form->MarkFocusOrderStale();
  ApplyEnabled();
}

void Window::ApplyEnabled() {
  bool enabled = IsEnabled();
  if (!enabled && HasFocus())
    if (Form* form = Form::Of(this))
      if (form != this)
        form->MoveFocus(1);
  if (m_hwnd) {
    plat::EnableWindow(m_hwnd, enabled);
    if ((m_state & WindowStateChild) && (m_windowFlags & WindowFlagTabStop)) {
      uint32_t style = uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_STYLE));
      style = enabled ? (style | plat::WS_TABSTOP) : (style & ~plat::WS_TABSTOP);
      plat::SetWindowLongPtr(m_hwnd, plat::GWL_STYLE, intptr_t(style));
    }
  }
  OnEnabledChanged();
  if (m_windowFlags & WindowFlagRepaintOnEnable)
    Invalidate();
}

bool Window::IsVisible(bool all) {
  if (!(m_state & WindowStateVisible))
    return false;
  if (!all)
    return true;
  for (Element* e = this; e; e = e->GetParent()) {
    if (e->IsWindow() && !(static_cast<Window*>(e)->m_state & WindowStateVisible))
      return false;
    if (e->GetFlags() & ElementBoundary)
      break;
  }
  return true;
}

// Tells the subtree that the visibility changes: every element whose own
// visible bit is set (a hidden element keeps its subtree out of it). The
// notice reaches the subtree when showing as well as when hiding: the
// elements that start and stop work with their visibility need both.
void Window::NotifyShow(bool visible, bool& hadFocus) {
  OnShowChanged(visible);
  if (GetFocusedElement() == this)
    hadFocus = true;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* c = GetChild(i);
    if (c->IsWindow() && (static_cast<Window*>(c)->m_state & WindowStateVisible))
      static_cast<Window*>(c)->NotifyShow(visible, hadFocus);
  }
}

void Window::SetVisible(bool visible) {
  if (IsVisible(false) == visible)
    return;
  // The notice goes out while the state is still the old one. A hidden
  // element is told that it is being shown too (its subtree's own bits are
  // set), so elements that start work when shown hear of it.
  bool hadFocus = false;
  NotifyShow(visible, hadFocus);
  bool created = (m_flags & ElementCreated) != 0;
  if (!visible) {
    if (created && !m_hwnd)
      Invalidate();
    m_state &= ~WindowStateVisible;
    m_flags |= ElementOutOfLayout;
  } else {
    m_state |= WindowStateVisible;
    m_flags &= ~ElementOutOfLayout;
    if (created && !m_hwnd)
      Invalidate();
  }
  if (created)
    ShowNative();
  if (!(m_flags & ElementTopLevel) && !(m_flags & ElementCustomAdjust))
    RequestLayout();
  if (Form* form = Form::Of(this)) {
    form->MarkFocusOrderStale();
    if (hadFocus && !visible)
      form->RequestFocusAdjust();
  }
}

void Window::OnPageChanged() {
  Form* form = Form::Of(GetParent());
  if (!form || !(form->GetFlags() & ElementCreated))
    return;
  if (!form->IsPageVisible(GetPage())) {
    SetVisible(false);
    return;
  }
  form->ApplyPages(this);
  SetVisible(true);
}

void Window::ShowNative() {
  if (m_hwnd) {
    bool show = true;
    for (Element* e = this; e; e = e->GetParent()) {
      if (e->IsWindow() && !(static_cast<Window*>(e)->m_state & WindowStateVisible)) {
        show = false;
        break;
      }
      if (e != this && e->IsWindow() && static_cast<Window*>(e)->IsTopLevelStyle())
        break;
    }
    plat::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                           (show ? plat::SWP_SHOWWINDOW : plat::SWP_HIDEWINDOW));
    return;
  }
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->ShowNative();
}

// --- caption, background, cursor ----------------------------------------------------------

void Window::SetCaption(const String& caption) {
  if (caption == m_caption)
    return;
  String old = m_caption;
  m_caption = caption;
  if (m_hwnd)
    plat::SetWindowText(m_hwnd, m_caption.GetWChars());
  Invalidate();
  OnCaptionChanged(old, m_caption);
  if ((m_windowFlags & WindowFlagSizeFromCaption) ||
      ((m_windowFlags & WindowFlagAutoSizeFromCaption) && (!Width().IsSet() || !Height().IsSet())))
    RequestLayout();
}

void Window::ReadWindowText() {
  if (m_hwnd)
    m_caption = String(plat::GetWindowText(m_hwnd).c_str());
}

void Window::SetBkColorMode(uint32_t mode) {
  if (mode == GetBkColorMode())
    return;
  m_state = (m_state & ~WindowStateBkModeMask) | ((mode << WindowStateBkModeShift) & WindowStateBkModeMask);
  Invalidate();
}

ColorRef Window::GetBkColor() {
  switch (GetBkColorMode()) {
  case BkModeNone:
  case BkModeGradient:
    return NoColor;
  case BkModeDefault:
    return GetDefaultBkColor();
  default:
    return m_bkValue;
  }
}

void Window::SetBkColor(ColorRef color) {
  if (m_gradient) {
    FreeGradient(m_gradient);
    m_gradient = nullptr;
  }
  m_bkValue = color;
  SetBkColorMode(BkModeColor);
}

void Window::SetBkGradient(const String& spec) {
  Gradient* g = ParseGradient(spec);
  if (!g)
    return;
  if (m_gradient)
    FreeGradient(m_gradient);
  m_gradient = g;
  SetBkColorMode(BkModeGradient);
}

String Window::GetBkColorText() {
  switch (GetBkColorMode()) {
  case BkModeNone:
    return String(u"none");
  case BkModeDefault:
    return String(u"default");
  case BkModeGradient:
    return FormatGradient(m_gradient);
  default:
    return FormatColor(m_bkValue);
  }
}

// The bkColor member and the BkColor attribute: an empty attribute keeps the
// mode; an empty member text picks none or the class's default.
void Window::PutBkColorText(const String& text, bool fromAttribute) {
  if (text.IsEmpty()) {
    if (fromAttribute)
      return;
    if (m_gradient) {
      FreeGradient(m_gradient);
      m_gradient = nullptr;
    }
    SetBkColorMode(GetDefaultBkColor() == NoColor ? BkModeNone : BkModeDefault);
    return;
  }
  if (text.EqualsNoCase(u"default") || text.EqualsNoCase(u"none")) {
    if (m_gradient) {
      FreeGradient(m_gradient);
      m_gradient = nullptr;
    }
    SetBkColorMode(text.EqualsNoCase(u"default") ? BkModeDefault : BkModeNone);
    return;
  }
  if (IsGradientSpec(text))
    SetBkGradient(text);
  else
    SetBkColor(ParseColor(text));
  Invalidate();
}

void Window::SetCursorKind(uint32_t kind, bool apply) {
  m_state = (m_state & ~WindowStateCursorMask) | ((kind << WindowStateCursorShift) & WindowStateCursorMask);
  if (apply)
    ApplyCursor();
}

void Window::ApplyCursor() {
  uint32_t kind = GetCursorKind();
  plat::SetCursor(kind > 8 ? plat::CursorArrow : int32_t(kind));
}

// --- window placement ---------------------------------------------------------------------

void Window::BringToFront(bool topmost, int32_t mode) {
  if (!m_hwnd)
    return;
  if (!plat::IsWindowVisible(m_hwnd) && mode == 2)
    plat::ShowWindow(m_hwnd, plat::SW_SHOWNA);
  if (mode == 0 || mode == 1) {
    plat::WINDOWPLACEMENT wp;
    plat::GetWindowPlacement(m_hwnd, &wp);
    wp.showCmd = mode == 0 ? plat::SW_SHOWMINIMIZED : plat::SW_SHOWMAXIMIZED;
    wp.rcNormalPosition = plat::RECT{m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom};
    plat::SetWindowPlacement(m_hwnd, wp);
  } else {
    plat::SetWindowPos(m_hwnd, topmost ? plat::HWND_TOPMOST : plat::HWND_TOP, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_SHOWWINDOW);
  }
  plat::SetForegroundWindow(m_hwnd);
}

void Window::SetWindowState(int32_t state) {
  if (!m_hwnd)
    return;
  plat::ShowWindow(m_hwnd, state == 0 ? plat::SW_MINIMIZE : state == 1 ? plat::SW_MAXIMIZE : plat::SW_RESTORE);
}

int32_t Window::GetWindowState() {
  if (!m_hwnd)
    return 2;
  if (plat::IsZoomed(m_hwnd))
    return 1;
  if (plat::IsIconic(m_hwnd))
    return 0;
  return 2;
}

bool Window::AdjustWindowRect(plat::Rect& r) {
  uint32_t style = 0, ex = 0;
  ComputeWindowStyles(m_state, m_windowFlags, GetHAL().Get(), style, ex);
  plat::RECT rr{r.left, r.top, r.right, r.bottom};
  bool ok = plat::AdjustWindowRectEx(&rr, style, ex);
  r = plat::Rect{rr.left, rr.top, rr.right, rr.bottom};
  return ok;
}

void Window::GetScreenRect(plat::Rect& out) {
  Window* parent = GetParentWindowDirect();
  if (!parent) {
    out = m_bounds;
    return;
  }
  plat::HWND host = nullptr;
  plat::Rect r = parent->MapRectToHost(m_bounds, &host, false);
  if (!host) {
    out = m_bounds;
    return;
  }
  plat::POINT p{r.left, r.top};
  plat::ClientToScreen(host, &p);
  out = plat::Rect{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
  Ref<HAL> hal = GetHAL();
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  if (root && root->IsWindow()) {
    Window* rw = static_cast<Window*>(root.Get());
    if (rw->m_hwnd) {
      plat::POINT o{0, 0};
      plat::ClientToScreen(rw->m_hwnd, &o);
      out = out.Offset(-o.x, -o.y);
    }
  }
}

void Window::RunAnimation(uint32_t interval, intptr_t parameter, int32_t duration) {
  if (!AnimationBegin(parameter))
    return;
  Ref<PlatformApp> app = GetPlatformApp();
  int32_t timer = AddTimer(int32_t(interval), int32_t(interval), nullptr, 0);
  uint64_t start = uint64_t(plat::TickCount());
  while (app) {
    int r = app->Wait(plat::Infinite, timer, nullptr);
    if (r == WaitEnd)
      break;
    if (r == WaitTimerFired && !AnimationStep(parameter))
      break;
    if (duration != -1 && uint64_t(plat::TickCount()) - start >= uint64_t(duration))
      break;
  }
  RemoveTimer(timer);
  AnimationEnd(parameter);
}

plat::Rect Window::MeasureText(const String* text, Font* font, int32_t width, bool wrap, bool clamp) {
  Ref<Font> f(font);
  if (!f)
    f = GetFont();
  DT_ASSERT_MSG(f, u"Unable to create default font");
  std::unique_ptr<plat::DC> own = plat::DC::CreateMemory();
  plat::DC* dc = own.get();
  // Text is measured on a device: a one-pixel bitmap stands for the screen.
  dc->SelectBitmap(dc->CreateCompatibleBitmap(1, 1));
  plat::Font pf = f->GetPlatformFont();
  dc->SelectFont(pf);
  uint32_t format = plat::DtCalcRect | plat::DtNoPrefix | plat::DtEditControl;
  if (wrap && width != -1)
    format |= plat::DtWordBreak;
  plat::Rect r{0, 0, width == -1 ? 0 : width, 0};
  const String& t = text ? *text : m_caption;
  dc->DrawText(std::u16string_view(t.GetWChars(), size_t(t.Length())), r, format);
  if (clamp && width != -1 && r.Width() > width)
    r.right = r.left + width;
  const plat::TextMetrics& tm = f->GetTextMetrics();
  if (tm.italic)
    r.right += tm.height / 7;
  return r;
}

plat::Point Window::GetMousePosition(bool elementRelative) {
  plat::POINT p;
  plat::GetCursorPos(&p);
  if (elementRelative) {
    plat::HWND host = nullptr;
    plat::Rect r = MapRectToHost(plat::Rect{0, 0, 0, 0}, &host, false);
    if (host)
      plat::ScreenToClient(host, &p);
    return plat::Point{p.x - r.left, p.y - r.top};
  }
  Ref<HAL> hal = GetHAL();
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  if (root && root->IsWindow() && static_cast<Window*>(root.Get())->m_hwnd)
    plat::ScreenToClient(static_cast<Window*>(root.Get())->m_hwnd, &p);
  return plat::Point{p.x, p.y};
}

Window* Window::FindDescendant(Element* element) {
  for (Element* e = element; e; e = e->GetParent())
    if (e == this)
      return element && element->IsWindow() ? static_cast<Window*>(element) : nullptr;
  return nullptr;
}

Window* Window::GetParentWindowDirect() {
  Element* p = GetParent();
  return p && p->IsWindow() ? static_cast<Window*>(p) : nullptr;
}

Window* Window::GetChildContainerWindow() {
  Element* c = GetChildContainer();
  return c && c->IsWindow() ? static_cast<Window*>(c) : this;
}

Window* Window::EventTarget() {
  if ((m_flags & ElementInternalClient) && GetParent() && GetParent()->IsWindow())
    return static_cast<Window*>(GetParent());
  return this;
}

// --- default operations -------------------------------------------------------------------

bool Window::OnClose() {
  Form* form = Form::Of(this);
  if (!form)
    return false;
  form->Cancel();
  return true;
}

void Window::OnFocusChanged(bool gained, Element* other) {
  if (other == this)
    return;
  FireEvent(String(gained ? u"FocusGained" : u"FocusLost"), Var(), false, false);
}

bool Window::OnKeyDown(uint32_t key, uint32_t keyData) {
  Form* form = Form::Of(this);
  (void)keyData;
  return form && form->HandleKey(this, key & 0xFFFF);
}

bool Window::OnKeyUp(uint32_t key, uint32_t) { return key == 9 || key == 13 || key == 27; }

bool Window::OnChar(uint32_t ch, uint32_t) {
  if (ch == 13 && !(m_windowFlags & WindowFlagTakesEnter))
    return true;
  if (ch == 9 && !(m_windowFlags & WindowFlagTakesTab))
    return true;
  return false;
}

bool Window::RButtonDown(int32_t, int32_t, uint32_t) {
  EventTarget()->FireEvent(String(u"ContextMenu"), Var(), false, false);
  return false;
}

int32_t Window::s_timerLimit = 0;

bool Window::OnTimer(int32_t id) {
  if (id > s_timerLimit)
    return false;
  String name;
  name.Format(u"Timer_%d", id);
  FireEvent(name, Var(), false, false);
  return true;
}

// --- fonts --------------------------------------------------------------------------------

namespace {

uint32_t ExplicitMask(const FontValue& v) {
  return (v.face.IsEmpty() ? 0 : 1) | (v.size.IsEmpty() ? 0 : 2) | (v.weight.IsEmpty() ? 0 : 4) |
         (v.style.IsEmpty() ? 0 : 8) | (v.color.IsEmpty() ? 0 : 16);
}

void FillFrom(FontValue& v, const FontValue& from) {
  if (v.face.IsEmpty()) v.face = from.face;
  if (v.size.IsEmpty()) v.size = from.size;
  if (v.weight.IsEmpty()) v.weight = from.weight;
  if (v.style.IsEmpty()) v.style = from.style;
  if (v.color.IsEmpty()) v.color = from.color;
}

}  // namespace

void Window::SetFontSpec(const FontValue& parts) {
  if (m_windowFlags & WindowFlagFixedFont)
    return;
  m_explicitFont |= ExplicitMask(parts);
  FontValue own;
  if (m_font)
    m_font->GetValue(own);
  if (!parts.face.IsEmpty()) own.face = parts.face;
  if (!parts.size.IsEmpty()) own.size = parts.size;
  if (!parts.weight.IsEmpty()) own.weight = parts.weight;
  if (!parts.style.IsEmpty()) own.style = parts.style;
  if (!parts.color.IsEmpty()) own.color = parts.color;
  m_explicitOwn = own;
  if (IsForm())
    RefreshFonts();
  else
    ResolveFont();
  Invalidate();
  if (m_windowFlags & WindowFlagLayoutOnFont)
    RequestLayout();
}

void Window::ResolveFont() {
  if (m_windowFlags & WindowFlagFixedFont)
    return;
  FontValue v;
  if (m_explicitFont & 1) v.face = m_explicitOwn.face;
  if (m_explicitFont & 2) v.size = m_explicitOwn.size;
  if (m_explicitFont & 4) v.weight = m_explicitOwn.weight;
  if (m_explicitFont & 8) v.style = m_explicitOwn.style;
  if (m_explicitFont & 16) v.color = m_explicitOwn.color;
  Ref<NodeId> node = GetNode();
  if (node && !node->GetGuid().IsNull()) {
    Ref<AttributeSet> attributes = node->GetAttributes();
    if (attributes)
      FillFrom(v, FontValue::FromAttributes(attributes.Get()));
  }
  if (!IsForm()) {
    Ref<Element> form = GetForm(false);
    if (form && form.Get() != this) {
      Ref<Font> ff = form->GetFont();
      if (ff) {
        FontValue fv;
        ff->GetValue(fv);
        FillFrom(v, fv);
      }
    }
  }
  v.ApplyDefaults();
  m_fontStale = false;
  if (m_font && m_font->Equals(v))
    return;
  if (m_font)
    m_font->RemoveListener(this, u"");
  m_font = Ref<Font>(DT_NEW Font());
  m_font->Assign(v);
  m_font->AddListener(this, u"", true);
  OnFontChanged();
  if (m_windowFlags & WindowFlagLayoutOnFont)
    RequestLayout();
}

Ref<Font> Window::GetFont() {
  if (!m_font || m_fontStale)
    ResolveFont();
  if (!m_font && (m_windowFlags & WindowFlagFixedFont)) {
    FontValue v;
    v.ApplyDefaults();
    m_font = Ref<Font>(DT_NEW Font());
    m_font->Assign(v);
  }
  return m_font;
}

void Window::MarkFontStale() {
  m_fontStale = true;
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->MarkFontStale();
}

void Window::RefreshFonts() {
  if (!m_fontStale)
    ResolveFont();
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsWindow())
      static_cast<Window*>(GetChild(i))->RefreshFonts();
}

void Window::OnEvent(EventRecord& record) {
  if (m_font && record.GetSource() == static_cast<EventSource*>(m_font.Get())) {
    if (record.GetName().EqualsNoCase(u"FontChanged") && (m_windowFlags & WindowFlagLayoutOnFont)) {
      Invalidate();
      RequestLayout();
    }
    return;
  }
  Element::OnEvent(record);
}

// --- ui-Window ------------------------------------------------------------------------------

bool WindowInitFromAttributes(Window* w, AttributeSet* a) {
  if (!a)
    return true;
  w->SetVisibleBit(a->GetBool(String(u"visible"), true));
  w->SetEnabledBit(a->GetBool(String(u"enabled"), true));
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
  if (!caption.IsEmpty())
    w->SetCaption(caption);
  w->PutBkColorText(a->GetString(String(u"BkColor"), String()), true);
  if (a->Has(String(u"dropFormats")))
    w->SetDropFormats(a->GetString(String(u"dropFormats"), String()));
  return true;
}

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

Window* Self(void* self) { return static_cast<Window*>(static_cast<Object*>(self)); }

bool IsBlank(const Var& v) { return VarIsUninit(v) || VarIsNull(v) || v.GetStringW().IsEmpty(); }

Object* WindowCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Window(); }
bool WindowInit(void* self, AttributeSet* attributes, NodeId* node) {
  (void)node;
  return WindowInitFromAttributes(Self(self), attributes);
}

void GetVisible(void* self, Var& out) { out.SetBool(Self(self)->IsVisible(false)); }
void PutVisible(void* self, const Var& in) { Self(self)->SetVisible(IsBlank(in) ? true : in.GetBool()); }
void GetEnabled(void* self, Var& out) { out.SetBool(Self(self)->IsEnabled()); }
void PutEnabled(void* self, const Var& in) {
  Self(self)->SetEnabled(VarIsUninit(in) || in.GetStringW().IsEmpty() ? true : in.GetBool());
}
void GetCaptionP(void* self, Var& out) { out.SetStringW(Self(self)->GetCaptionText()); }
void PutCaptionP(void* self, const Var& in) { Self(self)->SetCaption(in.GetStringW()); }

void GetFontP(void* self, Var& out) {
  Ref<Font> f = Self(self)->GetFont();
  if (f)
    out.SetObject(f.Get());
}
void PutFontP(void* self, const Var& in) {
  Ref<Object> obj = in.GetObject();
  if (obj && obj->IsKindOf(u"Font")) {
    FontValue v;
    static_cast<Font*>(obj.Get())->GetValue(v);
    Self(self)->SetFontSpec(v);
    return;
  }
  Self(self)->SetFontSpec(FontValue::FromSpec(in.GetStringW()));
}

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
  if (Self(self)->GetWindowFlags() & WindowFlagFixedFont)
    return;
  FontValue v;
  String text = in.GetStringW();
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
