// The designer hook's gestures: clicks, rubber bands, drag requests, size
// drags, Delete, double and right clicks, and drops on the emulator's screen
// (see DT_UI_DeviceEmulator_Hook_Win32.h). Every gesture ends in an event of
// the emulator; the document is left to the designer.
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"

#include <cstdlib>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"
#include "widgets/DT_UI_Widget.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

// A press becomes a drag only beyond this distance on either axis: 10 pixels off is still a click,
// 11 is a drag.
constexpr int32_t kDragDistance = 10;
// A finished band narrower and lower than this is taken as a click. A band of 3 by 40 still
// selects, because its height reaches the limit.
constexpr int32_t kBandClick = 6;

// The casts to int16_t keep the sign, since a captured pointer or a second monitor can give
// coordinates left of or above the origin. A low word of 0xFFFB is -5 here, where the plain word
// would be 65531.
plat::Point PointOf(intptr_t lParam) {
  return plat::Point{int16_t(plat::LoWord(uintptr_t(lParam))), int16_t(plat::HiWord(uintptr_t(lParam)))};
}

// The right and bottom edges are outside, so two children that share an edge never both claim a
// point. In a rectangle from 0 to 10, 9 is inside and 10 is not.
bool Contains(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// An array value of elements (what the selection events carry).
Ref<VarArray> NewElementList(Var& holder) {
  // Callers fill the list through the returned reference and then send the holder, so both have to
  // stand for one array.
  holder.SetArrayCopy(nullptr);
  return holder.AsArray();
}

bool ListHas(VarArray* list, Element* e) {
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i)
    if (list->GetValue(i).GetObject().Get() == e)
      return true;
  return false;
}

// Null lists, null elements and duplicates are ignored. Callers can therefore add the element hit
// and then the old selection without checking whether they overlap.
void ListAdd(VarArray* list, Element* e) {
  if (list && e && !ListHas(list, e))
    list->Append(String()).SetObject(e);
}

// A point in a window's content coordinates, on the screen.
plat::POINT OnScreen(Window* window, plat::Point p) {
  // The point travels as a rectangle without size, because the mapping takes rectangles. It comes
  // back relative to the native host window, and ClientToScreen adds that window's place on the
  // screen.
  plat::HWND host = nullptr;
  const plat::Rect at = window->MapRectToHost(plat::Rect{p.x, p.y, p.x, p.y}, &host, false);
  plat::POINT screen{at.left, at.top};
  if (host)
    plat::ClientToScreen(host, &screen);
  return screen;
}

// A form's internal client window stands for the form.
Element* Owner(Element* e) {
  // Only one level is climbed. Null and an internal client without a parent come back unchanged.
  return e && (e->GetElementFlags() & ElementInternalClient) && e->GetParent() ? e->GetParent() : e;
}

// A child the designer's hit tests and bands see: a visible window that is
// not drawn as part of its parent.
Window* ShownChild(Element* child) {
  if (!child->IsWindow())
    return nullptr;
  Window* w = static_cast<Window*>(child);
  return w->IsVisible(false) && !(w->GetWindowFlags() & WindowFlagPartOfParent) ? w : nullptr;
}

// Whether a wait step ended the press: the release, a lost capture or the
// end, or a release that was queued before the capture was taken (a press on
// a frame is released as a frame message) and has now been retrieved.
bool PressEnded(int code) {
  // GetKeyState is negative while the button is down. It follows the messages retrieved so far,
  // not the physical button, so moves queued ahead of the release are still seen as part of the
  // press.
  return code == WaitEnd || code == WaitCaptureCancelled || code == WaitLButtonUp ||
         plat::GetKeyState(plat::VK_LBUTTON) >= 0;
}

// The window's style word, and a change of WS_CLIPCHILDREN in it.
uint32_t StyleOf(plat::HWND h) { return uint32_t(plat::GetWindowLongPtr(h, plat::GWL_STYLE)); }
void SetStyleOf(plat::HWND h, uint32_t style) { plat::SetWindowLongPtr(h, plat::GWL_STYLE, intptr_t(style)); }

// A value that is not exactly one of the three effects, a combination included, is named "none".
const char16_t* EffectName(int32_t effect) {
  switch (effect) {
  case DropEffectCopy: return u"copy";
  case DropEffectMove: return u"move";
  case DropEffectLink: return u"link";
  default: return u"none";
  }
}

}  // namespace

// The emulator is held for the length of the call because a handler may drop the last other
// reference to it. Synchronous sending is for callers whose next step builds on what the handlers
// did, such as a selection that must come before its drag.
void DesignHook::FireEvent(const char16_t* name, const Var& args, bool sync) {
  Ref<Element> keep(m_emulator);
  static_cast<EventSource*>(m_emulator)->FireEvent(String(name), args, sync ? EVENT_SYNC : 0u, sync);
}

// With an emulated form present, input for whichever element was hit goes to the form; without one
// it stays with the element.
Ref<Element> DesignHook::GetInputTarget(Element* element) {
  Window* form = EmulatedForm();
  return form ? Ref<Element>(form) : Ref<Element>(element);
}

// Mouse messages carry client coordinates. Taking off the content offset gives content
// coordinates, which the mapping expects: client x 50 with an offset of -30 is content x 80.
plat::Point DesignHook::ToEmulator(Element* element, intptr_t lParam) {
  plat::Point p = PointOf(lParam);
  if (element->IsWindow()) {
    const plat::Point& offset = static_cast<Window*>(element)->GetContentOffset();
    p = plat::Point{p.x - offset.x, p.y - offset.y};
  }
  return Window::MapPointBetween(p, element, m_emulator);
}

// This is where the pointer was for the message last retrieved, not where it is now, so a band
// follows queued moves one by one.
plat::Point DesignHook::PointerInEmulator() {
  const plat::POINT at = plat::GetMessagePos();
  return m_emulator->ScreenToContent(plat::Point{at.x, at.y});
}

// Returns the deepest shown window under the point, the form itself when no child is there, and
// null outside the form or without one. The point is in the emulator's coordinates.
Window* DesignHook::HitTestForm(plat::Point point) {
  Window* form = EmulatedForm();
  if (!form)
    return nullptr;
  // Anywhere on the form's window, its caption and frame included.
  plat::Rect bounds;
  form->GetRect(bounds);
  if (!Contains(bounds, Window::MapPointBetween(point, m_emulator, form->GetParent())))
    return nullptr;
  Window* deepest = form;
  // Each pass goes down one level and maps the point again, since a child's rectangle is in its
  // parent's coordinates. A pass that finds no child ends the search.
  for (bool descended = true; descended;) {
    descended = false;
    const plat::Point p = Window::MapPointBetween(point, m_emulator, deepest);
    // Children are tried from last to first, so of two overlapping siblings the later one is hit.
    for (int32_t i = deepest->GetChildCount() - 1; i >= 0; --i) {
      Window* w = ShownChild(deepest->GetChild(i));
      if (!w)
        continue;
      plat::Rect r;
      w->GetRect(r);
      if (Contains(r, p)) {
        deepest = w;
        descended = true;
        break;
      }
    }
  }
  // A hit on the form's internal client is turned into the form, which lets callers compare the
  // result with EmulatedForm().
  return static_cast<Window*>(Owner(deepest));
}

// Answers true for the messages the design surface takes and false for the rest. Elements that are
// not windows are turned away first, because the cast below relies on it.
bool DesignHook::HandleMessage(Element* element, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!element || !element->IsWindow())
    return false;
  Window* window = static_cast<Window*>(element);
  switch (message) {
  case plat::WM_MOUSEMOVE: {
    const plat::Point at = PointOf(lParam);
    const plat::Point content{at.x - window->GetContentOffset().x, at.y - window->GetContentOffset().y};
    // The move cursor is shown over a selected element that is movable and still in the form. The
    // pointer is mapped into each candidate's own coordinates, as its client rectangle is.
    // Anywhere else the arrow is set, so a cursor left by the last element does not linger.
    for (const Entry& e : m_selection) {
      if (!(e.flags & DesignMovable) || !InForm(e.element.Get()))
        continue;
      const plat::Point p = Window::MapPointBetween(content, window, e.element.Get());
      plat::Rect r;
      e.element->GetClientRect(r);
      if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
        window->SetCursorKind(plat::CursorSizeAll, true);
        return true;
      }
    }
    window->SetCursorKind(plat::CursorArrow, true);
    return true;
  }
  // These need no action. The cursor is set with each move, and a gesture takes its release in its
  // own wait loop.
  case plat::WM_SETCURSOR:
  case plat::WM_MOUSEACTIVATE:
  case plat::WM_LBUTTONUP:
    return true;
  case plat::WM_LBUTTONDOWN:
    return OnLButtonDown(ToEmulator(element, lParam));
  // Frame messages carry screen coordinates, unlike the client messages above, so they skip
  // ToEmulator. A double click on the frame also goes through OnLButtonDown, which makes its own
  // double-click test.
  case plat::WM_NCLBUTTONDOWN:
  case plat::WM_NCLBUTTONDBLCLK:
    return OnLButtonDown(m_emulator->ScreenToContent(PointOf(lParam)));
  case plat::WM_LBUTTONDBLCLK:
    return OnDoubleClick(ToEmulator(element, lParam));
  case plat::WM_RBUTTONDOWN: {
    Ref<Element> keep(m_emulator);
    m_emulator->Element::FireEvent(String(u"ContextMenu"), Var(), true, false);
    return true;
  }
  case plat::WM_KEYDOWN:
    return OnKeyDown(uint32_t(wParam));
  default:
    return false;
  }
}

bool DesignHook::OnKeyDown(uint32_t key) {
  if (key != plat::VK_DELETE)
    return false;
  FireEvent(u"DeleteRequested", Var(), false);
  return true;
}

// A double click on the form itself or outside it sends no event but is still answered as handled.
bool DesignHook::OnDoubleClick(plat::Point point) {
  Ref<Window> hit(HitTestForm(point));
  if (hit && hit.Get() != EmulatedForm()) {
    Var args;
    args[u"Window"].SetObject(hit.Get());
    FireEvent(u"WindowDblClicked", args, false);
  }
  return true;
}

// Decides what a press becomes. A drag from a movable selected element moves the selection, a drag
// from an unselected one selects and moves it, and other drags draw a band. A click, or a band too
// small to count, selects the element hit.
bool DesignHook::OnLButtonDown(plat::Point point) {
  // The press and the designer's selection events run the studio's handlers, which may remove the hook.
  KeepAlive<DesignHook> keep(this);
  m_emulator->SetFocus();
  if (Window::IsDoubleClick(m_emulator, point))
    return OnDoubleClick(point);
  // The hit is taken before the wait, while the form is still as it was when pressed. The
  // reference keeps the element alive while messages are dispatched, and InForm below checks that
  // it has not left the form meanwhile.
  Ref<Window> hit(HitTestForm(point));
  Var selection;
  Ref<VarArray> list = NewElementList(selection);
  plat::Point started = point;
  if (WaitForDragStart(point, &started) == Start::Drag) {
    if (hit && hit.Get() != EmulatedForm() && InForm(hit.Get())) {
      bool selected = false;
      for (const Entry& e : m_selection) {
        if (e.element.Get() != hit.Get())
          continue;
        selected = true;
        // One movable element under the press is enough to start moving the whole selection. A
        // selected element without the flag leaves the loop and falls through to the rubber band.
        if (e.flags & DesignMovable) {
          DragSelection(point);
          return true;
        }
        break;
      }
      // Pressed on an element that is not selected and dragged away: it is
      // selected and moved, as one gesture. A container with elements in it
      // keeps the rubber band, which selects among them.
      if (!selected && plat::GetKeyState(plat::VK_CONTROL) >= 0 && !HoldsShownElements(hit.Get())) {
        DragSelection(point, hit.Get());
        return true;
      }
    }
    // False means that no band of useful size was drawn. The gesture then counts as a click on the
    // element under the press.
    if (!RubberBandSelect(selection, started))
      ListAdd(list.Get(), hit.Get());
  } else {
    ListAdd(list.Get(), hit.Get());
  }
  // With Ctrl down the present selection is added behind the new elements, so the request holds
  // both. Elements that have left the form are passed over.
  if (plat::GetKeyState(plat::VK_CONTROL) < 0)
    for (const Entry& e : m_selection)
      if (InForm(e.element.Get()))
        ListAdd(list.Get(), e.element.Get());
  // An empty list sends nothing, so a click outside the form or a band that catches no element
  // leaves the selection as it is. A click on the form's bare area does send a request, with the
  // form in it.
  if (list->GetValueCount() > 0) {
    Var args;
    args[u"Selection"] = selection;
    FireEvent(u"SelectionRequest", args, false);
  }
  return true;
}

// The distance counts from the press to the point each move carries, not
// to where the pointer has gone by the time the move is handled: moves and
// a release queued behind the press are read as they were made.
DesignHook::Start DesignHook::WaitForDragStart(plat::Point pressed, plat::Point* started) {
  PressTracker press(m_emulator, WaitLButtonUp);
  // The press is turned into screen coordinates once, to be compared with GetMessagePos, which
  // also gives screen coordinates.
  const plat::POINT start = OnScreen(m_emulator, pressed);
  for (;;) {
    // The end of the press is tested before the distance, so a release leaves the gesture a click.
    // In that case `started` keeps the value the caller gave it.
    const int code = press.Step(-1);
    if (PressEnded(code))
      return Start::None;
    if (code != WaitMouseMove)
      continue;
    const plat::POINT now = plat::GetMessagePos();
    if (std::abs(now.x - start.x) > kDragDistance || std::abs(now.y - start.y) > kDragDistance) {
      *started = m_emulator->ScreenToContent(plat::Point{now.x, now.y});
      return Start::Drag;
    }
  }
}

// Draws a band from the anchor to the pointer until the release, then adds the elements inside it
// to the selection. False means no band was usable: there is no native window or form, or the band
// stayed under kBandClick both ways.
bool DesignHook::RubberBandSelect(Var& selection, plat::Point anchor) {
  // The rubber band waits for the release while events are dispatched; their handlers may remove the hook.
  KeepAlive<DesignHook> keep(this);
  plat::HWND hwnd = m_emulator->GetNativeWindow();
  Window* form = EmulatedForm();
  if (!hwnd || !form)
    return false;
  Ref<Element> holder = m_emulator->GetForm(false);
  Window* holderWindow = holder && holder->IsWindow() ? static_cast<Window*>(holder.Get()) : nullptr;
  // The style and the holder's flag are changed for the time of the drawing and put back after the
  // loop. A return added in between would leave both changed.
  const uint32_t savedStyle = StyleOf(hwnd);
  if (holderWindow)
    holderWindow->SetWindowFlags(WindowFlagSelfPainted, 0);
  // With WS_CLIPCHILDREN set, drawing on the emulator's window would be cut out wherever a child
  // window lies, and the band would vanish behind the form.
  SetStyleOf(hwnd, savedStyle & ~plat::WS_CLIPCHILDREN);
  plat::Rect limit;
  m_emulator->GetClientRect(limit);
  const plat::Point offset = m_emulator->GetContentOffset();
  plat::Rect band{};
  bool drawn = false;
  // Each band is drawn with a dotted XOR pen: drawing it again erases it.
  auto draw = [&](const plat::Rect& r) {
    std::unique_ptr<plat::DC> dc = plat::GetDC(hwnd);
    if (!dc)
      return;
    dc->SelectPen(plat::Pen(plat::PenStyle::Dot, 1, plat::Color(0)));
    dc->SelectBrush(plat::NullBrush);
    dc->SetRop2(plat::Rop2::NotXorPen);
    dc->SetBkMode(plat::BkMode::Transparent);
    dc->Rectangle(r.Offset(offset.x, offset.y));
    plat::ReleaseDC(hwnd, nullptr);
  };
  {
    PressTracker press(m_emulator, WaitLButtonUp);
    for (;;) {
      const int code = press.Step(-1);
      if (PressEnded(code))
        break;
      if (code != WaitMouseMove)
        continue;
      const plat::Point p = PointerInEmulator();
      // The corners are sorted so that a band can be pulled in any direction: from (100,80) to
      // (60,120) it becomes left 60, top 80, right 100, bottom 120. It is then cut to the
      // emulator's client area.
      plat::Rect next{std::min(anchor.x, p.x), std::min(anchor.y, p.y), std::max(anchor.x, p.x),
                      std::max(anchor.y, p.y)};
      next = plat::Rect{std::max(next.left, limit.left), std::max(next.top, limit.top),
                        std::min(next.right, limit.right), std::min(next.bottom, limit.bottom)};
      // Drawing an unchanged band again would erase it, so the step is skipped.
      if (drawn && next == band)
        continue;
      if (drawn)
        draw(band);
      band = next;
      draw(band);
      drawn = true;
    }
    // The last band is erased while child windows can still be drawn over. After the style is
    // restored, the parts lying on them could not be reached.
    if (drawn)
      draw(band);
  }
  SetStyleOf(hwnd, savedStyle);
  if (holderWindow)
    holderWindow->SetWindowFlags(0, WindowFlagSelfPainted);
  if (band.Width() < kBandClick && band.Height() < kBandClick)
    return false;
  // CollectInRect expects the band in the form's coordinates, hence the mapping.
  CollectInRect(form, Window::MapRectBetween(band, m_emulator, form), selection);
  return true;
}

// An internal client does not count as an element itself but is searched for elements, so a
// container holding nothing but its empty client can be dragged like a plain element.
bool DesignHook::HoldsShownElements(Element* container) {
  for (int32_t i = 0; i < container->GetChildCount(); ++i) {
    Window* w = ShownChild(container->GetChild(i));
    if (!w)
      continue;
    if (!(w->GetElementFlags() & ElementInternalClient) || HoldsShownElements(w))
      return true;
  }
  return false;
}

// The band stays in the form's coordinates through the recursion. An element wholly inside is
// listed and its children are not searched; one partly covered or outside is searched for children
// that fit. Internal clients are searched, never listed.
void DesignHook::CollectInRect(Element* container, const plat::Rect& band, Var& selection) {
  Window* form = EmulatedForm();
  for (int32_t i = 0; i < container->GetChildCount(); ++i) {
    Window* w = ShownChild(container->GetChild(i));
    if (!w)
      continue;
    plat::Rect r;
    w->GetRect(r);
    const plat::Rect inParent = Window::MapRectBetween(band, form, container);
    // Touching edges count as inside. With a band from 10 to 50, an element from 10 to 50 is
    // listed, while one from 10 to 51 is only searched.
    const bool inside = r.left >= inParent.left && r.top >= inParent.top && r.right <= inParent.right &&
                        r.bottom <= inParent.bottom;
    if (inside && !(w->GetElementFlags() & ElementInternalClient))
      ListAdd(selection.AsArray().Get(), w);
    else
      CollectInRect(w, band, selection);
  }
}

// Asks the designer to drag the selection, or just `unselected` when one is given. In that case
// the list is built from the element itself and does not depend on what the designer made of the
// selection request.
void DesignHook::DragSelection(plat::Point pressed, Window* unselected) {
  // The selection request and the drag loop run handlers that may close the designer.
  KeepAlive<DesignHook> keep(this);
  Var selection;
  Ref<VarArray> list = NewElementList(selection);
  if (unselected) {
    ListAdd(list.Get(), unselected);
    Var request;
    request[u"Selection"] = selection;
    // Sent synchronously so that the handlers have dealt with the selection before the drag
    // request goes out.
    FireEvent(u"SelectionRequest", request, true);
  } else {
    for (const Entry& e : m_selection)
      if (InForm(e.element.Get()))
        ListAdd(list.Get(), e.element.Get());
  }
  Var args;
  args[u"Selection"] = selection;
  // Where the button went down, in the form's coordinates as a drop's point.
  Window* form = EmulatedForm();
  // This is the point of the press, not the one where the drag was recognised at least 11 pixels
  // further on. Otherwise the elements would lag behind the pointer by that distance.
  const plat::Point start = form ? Window::MapPointBetween(pressed, m_emulator, form) : pressed;
  args[u"StartX"].SetInt32(start.x);
  args[u"StartY"].SetInt32(start.y);
  FireEvent(u"DragRequest", args, true);
}

// Both values are in the form's coordinates. UpdateDragFeedback shifts the rectangle by the
// pointer's distance from the origin: with origin (20,20) and rectangle 10,10,60,40, a pointer at
// (50,25) gives 40,15,90,45.
void DesignHook::SetDragRect(plat::Point origin, const plat::Rect& rect) {
  m_dragOrigin = origin;
  m_dragRect = rect;
}

// A handle without active bits does nothing. Otherwise the press point is kept, in screen
// coordinates, for a SizeDrag that a handler calls while this event is being sent; after the event
// it no longer counts.
void DesignHook::OnHandlePressed(uint32_t bits, Window* handle, plat::Point pressed) {
  if (!bits)
    return;
  // The sizing events run the studio's handlers, which may remove the hook.
  KeepAlive<DesignHook> keep(this);
  m_sizePress = OnScreen(handle, pressed);
  m_sizePressed = true;
  Var args;
  args[u"Options"].SetUInt32(bits);
  FireEvent(u"SizeRequested", args, true);
  m_sizePressed = false;
}

// Runs the sizing until the release and reports each step as an event. If the button is already up
// when it is called, nothing is sent.
void DesignHook::SizeDrag(uint32_t options) {
  if (plat::GetKeyState(plat::VK_LBUTTON) >= 0)
    return;
  // The press waits for the release while events are dispatched; their handlers may remove the hook.
  KeepAlive<DesignHook> keep(this);
  {
    PressTracker press(m_emulator, WaitLButtonUp);
    // Handles and the insertion bar are hidden while the size changes, and shown again at the new
    // place once the loop is over.
    m_showHandles = false;
    UpdateOverlays();
    m_emulator->SetCursorKind(HandleCursorKind(options), true);
    // The size counts from where the handle was pressed to the point each
    // move and the release carry, wherever the pointer is by the time they
    // are handled.
    const plat::POINT start = m_sizePressed ? m_sizePress : plat::GetMessagePos();
    plat::POINT last = start;
    for (bool finished = false; !finished;) {
      const int code = press.Step(-1);
      finished = PressEnded(code);
      // Only a move or a release brings a new point. Any other end, such as a lost capture,
      // finishes at the last point known.
      const plat::POINT now = code == WaitMouseMove || code == WaitLButtonUp ? plat::GetMessagePos() : last;
      // Steps without movement are skipped, but the finishing one is always sent, so handlers can
      // rely on an event with Finished set.
      if (!finished && now.x == last.x && now.y == last.y)
        continue;
      Var args;
      args[u"Finished"].SetBool(finished);
      args[u"Options"].SetUInt32(options);
      // Inc counts from the previous event and Delta from the press. With x going 100, 104, 110,
      // IncX is 4 and then 6, while DeltaX is 4 and then 10.
      args[u"IncX"].SetInt32(now.x - last.x);
      args[u"IncY"].SetInt32(now.y - last.y);
      args[u"DeltaX"].SetInt32(now.x - start.x);
      args[u"DeltaY"].SetInt32(now.y - start.y);
      last = now;
      FireEvent(u"SizeDrag", args, true);
    }
  }
  m_showHandles = true;
  m_ipDirty = true;
  m_overlaysDirty = true;
  UpdateOverlays();
  m_emulator->SetCursorKind(plat::CursorArrow, true);
}

// --- drops ------------------------------------------------------------------------------------

void DesignHook::DragEnter(plat::Point point) {
  // The insertion point is saved before it is cleared, so that DragLeave can bring it back.
  m_savedIpParent = m_ipParent;
  m_savedIpRef = m_ipRef;
  ClearInsertionPoint();
  m_dragging = true;
  UpdateDragFeedback(&point);
}

void DesignHook::DragOver(plat::Point point) { UpdateDragFeedback(&point); }

void DesignHook::DragLeave() {
  // The mark is erased first, while its rectangle is still known. That also empties m_markRect, so
  // the restored insertion point has to be marked dirty to be computed again.
  UpdateDragFeedback(nullptr);
  m_dragging = false;
  m_ipParent = m_savedIpParent;
  m_ipRef = m_savedIpRef;
  m_savedIpParent.Release();
  m_savedIpRef.Release();
  m_ipDirty = true;
  UpdateInsertionPoint();
}

// Turns a drop into a DropRequest. In absolute layout only the position counts and both elements
// stay null; in flow layout a drop without a valid target sends nothing.
void DesignHook::Drop(plat::Point point, int32_t effect, DataTransfer* data) {
  // The drop's events run the studio's handlers, which may remove the hook.
  KeepAlive<DesignHook> keep(this);
  Ref<Element> parent, before;
  if (!IsAbsoluteLayout()) {
    // The target is looked up again with the final point and effect, since a move is barred from
    // places where a copy is allowed.
    FindDropTarget(point, effect);
    if (!m_ipParent)
      return;
    parent = m_ipParent;
    // m_ipRef is the element the drop goes behind, but the event names the one it goes before.
    // With A, B, C in a row and A as the reference, beforeElement is B. Without a reference the
    // drop goes before the first child.
    if (m_ipRef) {
      before = m_ipRef->GetNextFlowSibling(true);
    } else if (parent->IsWindow()) {
      Window* c = static_cast<Window*>(parent.Get())->GetChildContainerWindow();
      before = c ? c->GetFirstChild() : nullptr;
    }
  }
  Window* form = EmulatedForm();
  const plat::Point at = form ? Window::MapPointBetween(point, m_emulator, form) : point;
  Var args;
  args[u"effect"].SetStringW(String(EffectName(effect)));
  args[u"data"].SetObject(data);
  args[u"x"].SetInt32(at.x);
  args[u"y"].SetInt32(at.y);
  args[u"parentElement"].SetObject(parent.Get());
  args[u"beforeElement"].SetObject(before.Get());
  FireEvent(u"DropRequest", args, true);
}

// Sets m_ipParent and m_ipRef for a point in flow layout, or clears both where nothing can be
// dropped: outside the form, on the form itself, or where no container is found.
void DesignHook::FindDropTarget(plat::Point point, int32_t effect) {
  if (IsAbsoluteLayout())
    return;
  auto clear = [&] {
    m_ipParent.Release();
    m_ipRef.Release();
    m_ipDirty = true;
  };
  Window* form = EmulatedForm();
  Window* hit = HitTestForm(point);
  if (!hit || hit == form) {
    clear();
    return;
  }
  Element* target = hit;
  // A plain element cannot take children, so the search climbs to the nearest one that can.
  while (target && !target->IsKindOf(u"ParentWindow"))
    target = target->GetParent();
  if (!target || !target->IsWindow()) {
    clear();
    return;
  }
  m_ipParent = target;
  m_ipDirty = true;
  Window* c = static_cast<Window*>(target)->GetChildContainerWindow();
  if (!c) {
    clear();
    return;
  }
  // A moved element must not land in itself or in something it contains, so the target's ancestors
  // are compared with the selection. A copy has no such limit.
  if (effect == DropEffectMove) {
    for (const Entry& e : m_selection)
      for (Element* up = Owner(target); up && !(up->GetElementFlags() & ElementBoundary); up = up->GetParent())
        if (up == e.element.Get()) {
          clear();
          return;
        }
  }
  const plat::Point p = Window::MapPointBetween(point, m_emulator, c);
  Element* ref = nullptr;
  for (int32_t i = 0; i < c->GetChildCount(); ++i) {
    Element* child = c->GetChild(i);
    if (!child->IsWindow() || !static_cast<Window*>(child)->IsVisible(false) || !child->IsFlowChild())
      continue;
    plat::Rect r;
    child->GetRect(r);
    // The first child whose middle lies beyond the pointer ends the search, and the one before it
    // becomes the reference. With children at 0 to 100 and 100 to 200, x 120 is past 50 but not
    // past 150, so the drop goes between them. No reference means the start.
    if (c->FlowsInRow() ? p.x < r.left + r.Width() / 2 : p.y < r.top + r.Height() / 2)
      break;
    ref = child;
  }
  m_ipRef = ref;
}

// m_feedback is the rectangle now on the screen, and every change erases it before drawing the
// next. A null point erases it and restores the window style.
void DesignHook::UpdateDragFeedback(const plat::Point* point) {
  plat::HWND hwnd = m_emulator ? m_emulator->GetNativeWindow() : nullptr;
  if (!hwnd)
    return;
  if (!point) {
    if (!m_feedback.IsEmpty())
      DrawDragFeedback(m_feedback);
    m_feedback = plat::Rect{};
    m_markRect = plat::Rect{};
    if (m_feedbackOn)
      SetStyleOf(hwnd, m_savedStyle);
    m_feedbackOn = false;
    return;
  }
  // The style is saved only when feedback begins. Saving it on a later call would record the
  // altered style as the one to restore.
  if (!m_feedbackOn) {
    m_savedStyle = StyleOf(hwnd);
    SetStyleOf(hwnd, m_savedStyle & ~plat::WS_CLIPCHILDREN);
    m_feedbackOn = true;
  }
  plat::Rect next{};
  if (!IsAbsoluteLayout()) {
    FindDropTarget(*point, GetCurrentDropEffect());
    ComputeInsertionMark();
    next = m_markRect;
  } else if (Window* form = EmulatedForm(); form && !m_dragRect.IsEmpty()) {
    const plat::Point at = Window::MapPointBetween(*point, m_emulator, form);
    const plat::Rect moved = m_dragRect.Offset(at.x - m_dragOrigin.x, at.y - m_dragOrigin.y);
    next = Window::MapRectBetween(moved, form, m_emulator);
  }
  if (next == m_feedback)
    return;
  if (!m_feedback.IsEmpty())
    DrawDragFeedback(m_feedback);
  m_feedback = next;
  if (!next.IsEmpty())
    DrawDragFeedback(next);
}

// Inverts the pixels, so a second call with the same rectangle erases the first. Absolute layout
// gets an outline, flow layout a line along the longer side of the mark.
void DesignHook::DrawDragFeedback(const plat::Rect& rect) {
  plat::HWND hwnd = m_emulator->GetNativeWindow();
  if (rect.IsEmpty() || !hwnd)
    return;
  std::unique_ptr<plat::DC> dc = plat::GetDC(hwnd);
  if (!dc)
    return;
  const plat::Point o = m_emulator->GetContentOffset();
  const plat::Rect r = rect.Offset(o.x, o.y);
  dc->SelectPen(plat::Pen::Solid(plat::Color(0), 3));
  dc->SetRop2(plat::Rop2::NotXorPen);
  dc->SetBkMode(plat::BkMode::Transparent);
  if (IsAbsoluteLayout()) {
    // Right and bottom lie one past the last pixel, hence the - 1. The fifth point repeats the
    // first to close the outline.
    const plat::Point corners[5] = {
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}};
    dc->Polyline(corners, 5);
  } else if (r.Width() > r.Height()) {
    // The line runs through the middle of the mark and the pen is as thick as the mark: for one
    // from 10 to 13, y is 11 and the pen covers 10 to 12.
    const int32_t y = r.top + r.Height() / 2;
    dc->MoveTo(plat::Point{r.left, y});
    dc->LineTo(plat::Point{r.right, y});
  } else {
    const int32_t x = r.left + r.Width() / 2;
    dc->MoveTo(plat::Point{x, r.top});
    dc->LineTo(plat::Point{x, r.bottom});
  }
  plat::ReleaseDC(hwnd, nullptr);
}
