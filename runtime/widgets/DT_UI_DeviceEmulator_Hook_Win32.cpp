// The designer hook's selection model and overlays: outlines, sizing handles
// and the blinking insertion point (see DT_UI_DeviceEmulator_Hook_Win32.h).
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"

#include "host/DT_Timer.h"
#include "ui/DT_UI_MulDiv.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace {

// The size is odd so that a handle has a middle pixel, 3 in from its edge. The offsets of 3 and 4
// in RebuildOverlays depend on this value.
constexpr int32_t kHandleSize = 7;
// Added on every side of a selection of several elements, which keeps the common frame clear of
// their own outlines.
constexpr int32_t kGroupMargin = 7;
constexpr int32_t kBlinkMs = 500;
constexpr ColorRef kMagenta = 0xFF00FF;
constexpr ColorRef kGreen = 0x00FF00;
constexpr ColorRef kGrey = 0x808080;

// An empty rectangle adds nothing. Without these tests, an empty start value at 0,0 would stretch
// the union to the origin.
plat::Rect Union(const plat::Rect& a, const plat::Rect& b) {
  if (a.IsEmpty())
    return b;
  if (b.IsEmpty())
    return a;
  return plat::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// Whether the top-level window is a mark of a design surface.
bool IsDesignMark(plat::HWND h) {
  Window* w = Window::FromHandle(h);
  return w && (w->IsKindOf(u"DesignIP") || w->IsKindOf(u"DesignOutline") || w->IsKindOf(u"DesignHandle"));
}

// An overlay window shown over the form without taking the activation: on
// top of the other marks, but below the popups, tooltips and other windows
// kept on top that are no marks (a menu opened over the surface stays over
// the blinking insertion bar).
void ShowOverlay(Window* w) {
  w->SetVisible(true);
  plat::HWND h = w->GetNativeWindow();
  if (!h)
    return;
  plat::HWND after = plat::HWND_TOP;
  // Topmost windows come first in the stacking order, so the walk can stop at the first that is
  // not. `after` ends as the lowest visible one that is no mark, and the overlay is put directly
  // beneath it.
  for (plat::HWND t = plat::GetWindow(h, plat::GW_HWNDFIRST); t; t = plat::GetWindow(t, plat::GW_HWNDNEXT)) {
    if (!(plat::GetWindowLongPtr(t, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST))
      break;
    if (t != h && plat::IsWindowVisible(t) && !IsDesignMark(t))
      after = t;
  }
  plat::SetWindowPos(h, after, 0, 0, 0, 0,
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | plat::SWP_SHOWWINDOW);
}

// Null is accepted because overlays are made only when first needed. The native window is hidden
// as well as the element's own visible state.
void HideOverlay(Window* w) {
  if (!w)
    return;
  w->SetVisible(false);
  if (plat::HWND h = w->GetNativeWindow())
    plat::ShowWindow(h, plat::SW_HIDE);
}

// Places an overlay's window at a screen rectangle. Its size is also its
// width and height, which the layout of the form around the emulator
// applies to top-level windows.
void PlaceOverlay(Window* w, const plat::Rect& screen) {
  w->Width().SetPixels(screen.Width());
  w->Height().SetPixels(screen.Height());
  w->SetRect(screen);
}

// Cuts an overlay placed at a screen rectangle to the visible area (screen
// coordinates), keeping its own shape (empty: the whole window). An overlay
// with nothing left is hidden; one wholly inside keeps its shape as it was.
// Answers whether anything of it shows.
bool ClipOverlay(Window* w, const plat::Rect& screen, const plat::Region& visible, const plat::Region* shape) {
  // After a false answer the overlay is already hidden, and the caller must not show it again.
  plat::HWND h = w->GetNativeWindow();
  plat::Region shown(screen);
  shown.Intersect(visible);
  if (shown.IsEmpty()) {
    HideOverlay(w);
    return false;
  }
  if (!h)
    return true;
  // A window region counts from the window's own corner, so the screen position is taken off. The
  // shape is already in those coordinates and can only be applied after this step.
  shown.Offset(-screen.left, -screen.top);
  if (shape)
    shown.Intersect(*shape);
  // When the whole window remains, the region is removed instead of set, which also lifts a cut
  // made at an earlier place.
  if (shown == plat::Region(plat::Rect{0, 0, screen.Width(), screen.Height()}))
    plat::SetWindowRgn(h, nullptr, true);
  else
    plat::SetWindowRgn(h, &shown, true);
  return true;
}

// The whole client area of an overlay.
plat::Rect ClientOf(Window* w) {
  plat::Rect r;
  w->GetClientRect(r);
  return r;
}

}  // namespace

// The diagonal from top left to bottom right is tested first and left or right is what remains, so
// a value with several bits takes the first group that matches.
uint32_t HandleCursorKind(uint32_t bits) {
  if (bits & (DesignHandleTopLeft | DesignHandleBottomRight))
    return plat::CursorSizeNWSE;
  if (bits & (DesignHandleTop | DesignHandleBottom))
    return plat::CursorSizeNS;
  if (bits & (DesignHandleTopRight | DesignHandleBottomLeft))
    return plat::CursorSizeNESW;
  return plat::CursorSizeWE;
}

// The mark takes 40 % of the length, at most 75, and the whole length where that would be under
// 20. So 300 gives 75, 100 gives 40, and 40 gives 40 because its share is just 16.
int32_t InsertionMarkLength(int32_t n) {
  const int32_t m = MulDiv(n, 40, 100);
  if (m >= 75)
    return 75;
  return m < 20 ? n : m;
}

// --- overlay windows --------------------------------------------------------------------------

void DesignIP::Paint(DC* dc, const plat::Rect&) { dc->GetPlatformDC()->FillRect(ClientOf(this), plat::Color(0)); }

// Kind 1 is two pixels thick, the others one. The window is cut to the frame alone, so mouse input
// in the middle reaches the form beneath: at 100 by 40 and thickness 2, the hole runs from 2,2 to
// 98,38.
bool DesignOutline::SetOutline(const plat::Rect& rect, int32_t kind, const plat::Region& visible) {
  m_kind = kind;
  PlaceOverlay(this, rect);
  const int32_t t = kind == 1 ? 2 : 1;
  plat::Region frame(plat::Rect{0, 0, rect.Width(), rect.Height()});
  frame.Subtract(plat::Rect{t, t, rect.Width() - t, rect.Height() - t});
  const bool shows = ClipOverlay(this, rect, visible, &frame);
  Invalidate();
  return shows;
}

void DesignOutline::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  const plat::Rect r = ClientOf(this);
  // Filling the whole client is enough for a plain outline, because the window's region leaves
  // only the frame to be seen. In kind 2 the opaque background puts grey into the gaps of the
  // dotted green line.
  if (m_kind != 2) {
    p->FillRect(r, plat::Color(kMagenta));
    return;
  }
  p->SelectPen(plat::Pen(plat::PenStyle::Dot, 1, plat::Color(kGreen)));
  p->SelectBrush(plat::Brush::Solid(plat::Color(kGreen)));
  p->SetBkColor(plat::Color(kGrey));
  p->SetBkMode(plat::BkMode::Opaque);
  p->Rectangle(r);
}

// The bits choose the fill colour, so a change needs a repaint. The arrow on a handle without bits
// shows that it cannot be pulled.
void DesignHandle::SetActiveBits(uint32_t bits) {
  if (bits != m_bits)
    Invalidate();
  m_bits = bits;
  SetCursorKind(bits ? HandleCursorKind(bits) : uint32_t(plat::CursorArrow), true);
}

void DesignHandle::Paint(DC* dc, const plat::Rect&) {
  ColorRef fill = m_bits ? SchemeColor(ColorIdHighlight) : 0xFFFFFF;
  if (IsMouseOver()) {
    // Red and green 60 % towards 0, blue 60 % towards 255.
    const uint32_t r = fill & 0xFF, g = (fill >> 8) & 0xFF, b = (fill >> 16) & 0xFF;
    // A white handle under the mouse turns into 0xFF6666: red and green drop from 255 to 102, and
    // blue is already at 255.
    fill = (r - r * 60 / 100) | ((g - g * 60 / 100) << 8) | ((b + (255 - b) * 60 / 100) << 16);
  }
  const ColorRef border = BlendColors(fill, 0, 80);
  plat::DC* p = dc->GetPlatformDC();
  p->SelectPen(plat::Pen::Solid(plat::Color(border)));
  p->SelectBrush(plat::Brush::Solid(plat::Color(fill)));
  p->Rectangle(ClientOf(this));
}

// The point is in the handle's own coordinates; the hook turns it into a screen point. An inactive
// handle passes 0, which the hook ignores.
bool DesignHandle::LButtonDown(const MouseInput& mouse) {
  if (m_hook)
    m_hook->OnHandlePressed(m_bits, this, plat::Point{mouse.x, mouse.y});
  return true;
}

// --- the hook ---------------------------------------------------------------------------------

DesignHook::DesignHook(DeviceEmulator* emulator) : m_emulator(emulator) {}

// Blinking is stopped before the bar is removed, because a further timer event could make a new
// one. Ending the drag feedback also gives the emulator's window its style back.
DesignHook::~DesignHook() {
  ClearSelection();
  StopBlinking();
  RemoveOverlay(m_ip.Get());
  m_ip.Release();
  RemoveOverlay(m_groupOutline.Get());
  m_groupOutline.Release();
  UpdateDragFeedback(nullptr);
  DetachAll();
}

// Makes a hidden tool window that belongs to the emulator. The callers place and clip it first and
// show it only afterwards.
template <class T>
Ref<T> DesignHook::MakeOverlay(T* made, const char16_t* name) {
  Ref<T> w(made);
  if (name)
    w->SetName(String(name));
  w->SetStyle(WindowStyleToolWindow, WindowStyleMask);
  w->SetVisibleBit(false);
  if (!w->IsKindOf(u"DesignIP")) {
    w->SetWindowFlags(WindowFlagHoverRepaint, 0);
    w->SetElementFlags(ElementUnbound, 0);
  }
  // WS_EX_NOACTIVATE keeps a click on the overlay from taking the activation away from the window
  // being worked in.
  w->CreateWindow(nullptr, m_emulator, 0, plat::WS_EX_NOACTIVATE, nullptr);
  m_emulator->ChildInsert(w.Get(), nullptr, false);
  // The overlay is a child of the emulator but is placed in screen coordinates, so the emulator's
  // layout has to leave it alone.
  w->SetInLayout(false);
  return w;
}

// Undoes MakeOverlay: the window is hidden, taken from its parent and destroyed. The caller still
// has to let go of its own reference.
void DesignHook::RemoveOverlay(Window* overlay) {
  if (!overlay)
    return;
  HideOverlay(overlay);
  if (overlay->GetParent())
    overlay->GetParent()->ChildRemove(overlay, false);
  overlay->Destroy();
}

// Only the corner is converted; width and height are taken over from the argument.
plat::Rect DesignHook::ToScreen(const plat::Rect& rect) {
  plat::HWND host = nullptr;
  plat::Rect r = m_emulator->MapRectToHost(rect, &host, false);
  plat::POINT origin{r.left, r.top};
  if (host)
    plat::ClientToScreen(host, &origin);
  return plat::Rect{origin.x, origin.y, origin.x + rect.Width(), origin.y + rect.Height()};
}

plat::Region DesignHook::VisibleArea() {
  plat::Rect client;
  m_emulator->GetClientRect(client);
  plat::Region area = m_emulator->GetVisibleRegion(client, true);
  plat::HWND host = nullptr;
  m_emulator->MapRectToHost(client, &host, false);
  if (!host)
    return area;
  // From the host's client into the screen, cut by the client of every
  // native window it sits in.
  plat::POINT origin{0, 0};
  plat::ClientToScreen(host, &origin);
  area.Offset(origin.x, origin.y);
  // The walk ends at the root window explicitly, because GetParent on a top-level window can
  // answer its owner, whose client area must not cut the overlays.
  for (plat::HWND h = host; h; h = h == plat::GetAncestorRoot(h) ? nullptr : plat::GetParent(h)) {
    plat::RECT r{};
    plat::GetClientRect(h, &r);
    plat::POINT at{0, 0};
    plat::ClientToScreen(h, &at);
    area.Intersect(plat::Rect{at.x, at.y, at.x + r.Width(), at.y + r.Height()});
  }
  return area;
}

Window* DesignHook::EmulatedForm() { return m_emulator ? m_emulator->GetEmulatedForm() : nullptr; }

// Selected elements are kept by reference and may have been taken out of the form since, so
// callers ask here before using one. The form counts as being in itself.
bool DesignHook::InForm(Element* element) {
  Window* form = EmulatedForm();
  return form && element && (element == form || form->FindDescendant(element));
}

bool DesignHook::IsAbsoluteLayout() { return (m_emulator->GetEmulatorState() & EmulatorAbsoluteLayout) != 0; }

// The result is in the emulator's coordinates. It is empty for an element that is gone from the
// form, hidden or not a window, and callers then draw no mark for it.
plat::Rect DesignHook::SelectionRect(Element* element) {
  if (!InForm(element) || !element->IsWindow() || !static_cast<Window*>(element)->IsVisible(true))
    return plat::Rect{};
  plat::Rect r;
  element->GetRect(r);
  // A form's rectangle is its window's: in its parent (the device's screen).
  return Window::MapRectBetween(r, element->GetParent(), m_emulator);
}

// Null items are dropped. New entries start without an outline, which RebuildOverlays makes when
// several elements are selected.
void DesignHook::SetSelection(const std::vector<Item>& items) {
  ClearSelection();
  for (const Item& item : items)
    if (item.element)
      m_selection.push_back(Entry{item.element, item.flags, nullptr});
  m_overlaysDirty = true;
  UpdateOverlays();
}

// The common outline is not removed here, so a caller has to rebuild the overlays or hide it, as
// SetSelection and Reset do.
void DesignHook::ClearSelection() {
  for (Entry& e : m_selection)
    RemoveOverlay(e.outline.Get());
  m_selection.clear();
  for (Ref<DesignHandle>& h : m_handles) {
    RemoveOverlay(h.Get());
    h.Release();
  }
}

// The saved insertion point is released too, so the hook no longer holds elements of a form that
// is going away. With no parent left, the update below stops the blinking.
void DesignHook::Reset() {
  ClearSelection();
  m_ipParent.Release();
  m_ipRef.Release();
  m_savedIpParent.Release();
  m_savedIpRef.Release();
  m_ipDirty = true;
  UpdateInsertionPoint();
  HideOverlay(m_groupOutline.Get());
}

// The insertion mark is computed anew even if its elements are the same, since a layout may have
// moved them.
void DesignHook::UpdateOverlays() {
  m_ipDirty = true;
  UpdateInsertionPoint();
  RebuildOverlays();
  m_overlaysDirty = false;
}

// `ref` is the element the mark stands behind, and null puts it at the start. A null parent takes
// the mark away.
void DesignHook::SetInsertionPoint(Element* parent, Element* ref) {
  m_ipParent = parent;
  m_ipRef = ref;
  m_ipDirty = true;
  UpdateInsertionPoint();
}

void DesignHook::ClearInsertionPoint() { SetInsertionPoint(nullptr, nullptr); }

void DesignHook::RebuildOverlays() {
  const plat::Region visible = VisibleArea();
  plat::Rect selection{};
  uint32_t flags = 0;
  if (m_selection.size() == 1) {
    Entry& only = m_selection.front();
    flags = only.flags;
    // A single element is framed by the common outline with its handles, so an outline of its own
    // from an earlier state is hidden.
    HideOverlay(only.outline.Get());
    selection = SelectionRect(only.element.Get());
  } else if (m_selection.size() > 1) {
    for (Entry& e : m_selection) {
      const plat::Rect r = SelectionRect(e.element.Get());
      // An element that cannot be shown adds neither to the common frame nor to the handles'
      // flags.
      if (r.IsEmpty()) {
        HideOverlay(e.outline.Get());
        continue;
      }
      if (!e.outline)
        e.outline = MakeOverlay(DT_NEW DesignOutline(), nullptr);
      if (e.outline->SetOutline(ToScreen(r), (e.flags & DesignPrimary) ? 1 : 0, visible))
        ShowOverlay(e.outline.Get());
      selection = Union(selection, r);
      flags = flags ? (flags & e.flags) : e.flags;
    }
    if (!selection.IsEmpty())
      selection = plat::Rect{selection.left - kGroupMargin, selection.top - kGroupMargin,
                             selection.right + kGroupMargin, selection.bottom + kGroupMargin};
  }
  // While a size is being dragged only the handles and the common outline disappear. The outlines
  // of several selected elements were updated above and stay.
  if (selection.IsEmpty() || !m_showHandles) {
    for (Ref<DesignHandle>& h : m_handles)
      HideOverlay(h.Get());
    HideOverlay(m_groupOutline.Get());
    return;
  }
  if (!m_groupOutline)
    m_groupOutline = MakeOverlay(DT_NEW DesignOutline(), u"DesignOutline");
  if (m_groupOutline->SetOutline(ToScreen(selection), 2, visible))
    ShowOverlay(m_groupOutline.Get());
  const int32_t l = selection.left, t = selection.top, r = selection.right, b = selection.bottom;
  // The 3 taken off centres a handle of 7 pixels. From 10 to 110 the handle starts at 57 and its
  // middle is at 60.
  const int32_t midX = l + (r - l) / 2 - 3, midY = t + (b - t) / 2 - 3;
  // The order is fixed, because handle i stands for bit 1 << i in the flags. At the right and
  // bottom, - 4 puts the middle on the last pixel inside the selection; at the left and top, - 3
  // puts it on the first.
  const plat::Point corners[8] = {{l - 3, t - 3},    {midX, t - 3},  {r - 4, t - 3},    {l - 3, b - 4},
                                  {midX, b - 4},     {r - 4, b - 4}, {l - 3, midY},     {r - 4, midY}};
  for (int32_t i = 0; i < 8; ++i) {
    if (!m_handles[i])
      m_handles[i] = MakeOverlay(DT_NEW DesignHandle(this), nullptr);
    m_handles[i]->SetActiveBits((1u << i) & flags);
    // A handle whose middle (on the selection's edge) shows stays whole,
    // even where it reaches a few pixels past the page: an element filling
    // the page keeps its handles. Any other is cut to the page; the cut
    // window keeps its size, so what shows is drawn as on a whole handle.
    const plat::Rect at =
        ToScreen(plat::Rect{corners[i].x, corners[i].y, corners[i].x + kHandleSize, corners[i].y + kHandleSize});
    PlaceOverlay(m_handles[i].Get(), at);
    const bool middleShows = visible.Contains(plat::Point{at.left + kHandleSize / 2, at.top + kHandleSize / 2});
    if (ClipOverlay(m_handles[i].Get(), at, middleShows ? plat::Region(at) : visible, nullptr))
      ShowOverlay(m_handles[i].Get());
  }
}

void DesignHook::UpdateInsertionPoint() {
  auto shown = [](Element* e) { return !e->IsWindow() || static_cast<Window*>(e)->IsVisible(true); };
  // If either element is hidden, both are let go, so the mark does not come back when the element
  // is shown again.
  if ((m_ipRef && !shown(m_ipRef.Get())) || (m_ipParent && !shown(m_ipParent.Get()))) {
    m_ipRef.Release();
    m_ipParent.Release();
    m_ipDirty = true;
  }
  if (m_ipDirty) {
    ComputeInsertionMark();
    m_ipDirty = false;
  }
  // Absolute layout has no insertion point, and an empty mark means there is no place for one. The
  // timer is stopped too, so an idle surface is not woken.
  if (m_markRect.IsEmpty() || IsAbsoluteLayout()) {
    StopBlinking();
    HideOverlay(m_ip.Get());
    return;
  }
  if (!m_ip)
    m_ip = MakeOverlay(DT_NEW DesignIP(), u"DesignIP");
  // The bar shows only in the lit half of the blink and not during a size drag.
  if (m_blinkOn && m_showHandles) {
    const plat::Rect at = ToScreen(m_markRect);
    PlaceOverlay(m_ip.Get(), at);
    if (ClipOverlay(m_ip.Get(), at, VisibleArea(), nullptr))
      ShowOverlay(m_ip.Get());
  } else {
    HideOverlay(m_ip.Get());
  }
  // A negative number means that no timer runs. This check keeps repeated updates from starting a
  // second one.
  if (m_blinkTimer < 0)
    m_blinkTimer = AddTimer(0, kBlinkMs, this, 0);
}

// The blink starts again from its dark half, so a new insertion bar appears with the first timer
// event, half a second later.
void DesignHook::StopBlinking() {
  if (m_blinkTimer >= 0)
    RemoveTimer(m_blinkTimer);
  m_blinkTimer = -1;
  m_blinkOn = false;
}

void DesignHook::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"Timer"))
    return;
  m_blinkOn = !m_blinkOn;
  UpdateInsertionPoint();
}

// Leaves m_markRect empty when there is no parent, no container for children or no room in it; the
// callers take that as nothing to show.
void DesignHook::ComputeInsertionMark() {
  m_markRect = plat::Rect{};
  if (!m_ipParent || !m_ipParent->IsWindow())
    return;
  Window* c = static_cast<Window*>(m_ipParent.Get())->GetChildContainerWindow();
  if (!c)
    return;
  plat::Rect r;
  c->GetClientRect(r);
  if (r.IsEmpty())
    return;
  const uint32_t layout = c->GetLayoutFlags();
  m_forward = (layout & ElementLayoutForward) != 0;
  const bool centred = (layout & 0x12) != 0, endAligned = (layout & 0x24) != 0;
  // A hidden reference is treated like none, which puts the mark at the container's start.
  plat::Rect ref{};
  if (m_ipRef && (!m_ipRef->IsWindow() || static_cast<Window*>(m_ipRef.Get())->IsVisible(true)))
    m_ipRef->GetRect(ref);
  plat::Rect mark;
  // In a row the mark is an upright bar 3 wide at the reference's right edge, otherwise a flat one
  // below it. In a row 100 high with a reference ending at 80 and centred, the length is 40 and y
  // is 50 - 20, so the mark is 80,30,83,70.
  if (c->FlowsInRow()) {
    const int32_t length = InsertionMarkLength(r.Height());
    const int32_t x = ref.IsEmpty() ? 0 : ref.right;
    const int32_t y = endAligned ? r.bottom - length : centred ? r.top + r.Height() / 2 - length / 2 : 0;
    mark = plat::Rect{x, y, x + 3, y + length};
  } else {
    const int32_t length = InsertionMarkLength(r.Width());
    const int32_t y = ref.IsEmpty() ? 0 : ref.bottom;
    const int32_t x = endAligned ? r.right - length : centred ? r.left + r.Width() / 2 - length / 2 : 0;
    mark = plat::Rect{x, y, x + length, y + 3};
  }
  // Kept in the emulator's coordinates, which both ToScreen and the drag feedback expect.
  m_markRect = Window::MapRectBetween(mark, c, m_emulator);
}
