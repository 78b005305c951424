// The form designer's hook on a device emulator in design mode. The emulated
// HAL offers it every window message of the designed form; it turns the
// user's input into requests (events of the emulator) and shows what the
// designer hands back: the selection (an outline per element, a group
// outline and eight sizing handles) and the blinking insertion point. The
// overlays are children of the emulator, out of its layout, whose windows are
// top-level tool windows with regions so that the form shows through them,
// cut to the part of the emulator that shows.
//
// The hook never changes the document: the designer answers its events.
// Points and rectangles are in the emulator's coordinates unless named
// otherwise. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "system/DT_Event.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"

class DataTransfer;
class DesignHook;
class DeviceEmulator;

// Selection flags the designer gives each selected element: the sizing
// handles it may use (bit 1 << position), whether it may be dragged, and
// whether it is the primary element.
enum DesignSelectionFlags : uint32_t {
  DesignHandleTopLeft = 0x01,
  DesignHandleTop = 0x02,
  DesignHandleTopRight = 0x04,
  DesignHandleBottomLeft = 0x08,
  DesignHandleBottom = 0x10,
  DesignHandleBottomRight = 0x20,
  DesignHandleLeft = 0x40,
  DesignHandleRight = 0x80,
  DesignMovable = 0x100,
  DesignPrimary = 0x200,
};

// The sizing cursor of a handle position bit.
uint32_t HandleCursorKind(uint32_t bits);
// The insertion bar's length in a container n pixels across the flow.
int32_t InsertionMarkLength(int32_t n);

// The insertion point: a black bar.
class DesignIP : public Window {
  DT_OBJECT(DesignIP, Window)

public:
  void Paint(DC* dc, const plat::Rect& update) override;
};

// A hollow magenta rectangle around one selected element (kind 0, or 1 for
// the primary one, 2 px thick), or the dotted green and grey frame around
// the whole selection (kind 2).
class DesignOutline : public Window {
  DT_OBJECT(DesignOutline, Window)

public:
  // Places the outline at a screen rectangle, cut to the visible area (in
  // screen coordinates); answers whether any of it shows.
  bool SetOutline(const plat::Rect& rect, int32_t kind, const plat::Region& visible);
  int32_t GetKind() const { return m_kind; }
  void Paint(DC* dc, const plat::Rect& update) override;

private:
  int32_t m_kind = 2;
};

// One 7 x 7 sizing handle; a press on an active one asks for a size drag.
class DesignHandle : public Window {
  DT_OBJECT(DesignHandle, Window)

public:
  explicit DesignHandle(DesignHook* hook) : m_hook(hook) {}
  void SetActiveBits(uint32_t bits);
  uint32_t GetActiveBits() const { return m_bits; }
  void Paint(DC* dc, const plat::Rect& update) override;
  bool LButtonDown(const MouseInput& mouse) override;

private:
  DesignHook* m_hook;  // owner; outlives its handles
  uint32_t m_bits = 0;
};

class DesignHook : public WindowHook, public EventListener {
  DT_OBJECT(DesignHook, WindowHook)

public:
  struct Item {
    Ref<Element> element;
    uint32_t flags = 0;
  };

  explicit DesignHook(DeviceEmulator* emulator);
  ~DesignHook() override;

  // --- selection and overlays -----------------------------------------------
  void SetSelection(const std::vector<Item>& items);
  void ClearSelection();
  void UpdateOverlays();
  void SetInsertionPoint(Element* parent, Element* ref);
  void ClearInsertionPoint();
  // The emulator dropped its device: the overlays and the insertion point
  // forget the old device's form.
  void Reset();

  // --- input ----------------------------------------------------------------
  bool HandleMessage(Element* element, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // The designed form, whatever element input was meant for.
  Ref<Element> GetInputTarget(Element* element) override;
  bool OnKeyDown(uint32_t key);
  bool OnLButtonDown(plat::Point point);
  bool OnDoubleClick(plat::Point point);
  void SetDragRect(plat::Point origin, const plat::Rect& rect);
  void SizeDrag(uint32_t options);
  // A press on a sizing handle, at a point in the handle's coordinates.
  void OnHandlePressed(uint32_t bits, Window* handle, plat::Point pressed);

  // --- drops on the emulator's screen ----------------------------------------
  void DragEnter(plat::Point point);
  void DragOver(plat::Point point);
  void DragLeave();
  // effect: 0 copy, 1 move, 2 link, 3 none.
  void Drop(plat::Point point, int32_t effect, DataTransfer* data);

  // --- state the designer and the tests read ---------------------------------
  const plat::Rect& GetMarkRect() const { return m_markRect; }
  DesignHandle* GetHandle(int32_t i) const { return m_handles[i].Get(); }
  DesignOutline* GetGroupOutline() const { return m_groupOutline.Get(); }
  DesignIP* GetInsertionWindow() const { return m_ip.Get(); }
  bool IsBlinking() const { return m_blinkTimer >= 0; }
  Element* GetInsertionParent() const { return m_ipParent.Get(); }
  Element* GetInsertionRef() const { return m_ipRef.Get(); }

  void OnEvent(EventRecord& record) override;

private:
  struct Entry {
    Ref<Element> element;
    uint32_t flags = 0;
    Ref<DesignOutline> outline;
  };

  // The form shown on the emulated device (the topmost), or null.
  Window* EmulatedForm();
  // Whether the element is the designed form or inside it.
  bool InForm(Element* element);
  bool IsAbsoluteLayout();
  // The element's rectangle in emulator coordinates; empty when it is not
  // in the form or not visible.
  plat::Rect SelectionRect(Element* element);
  // The deepest visible window of the form under an emulator point.
  Window* HitTestForm(plat::Point point);
  plat::Point ToEmulator(Element* element, intptr_t lParam);
  // The point the mouse message last retrieved carries, in emulator
  // coordinates.
  plat::Point PointerInEmulator();
  void RebuildOverlays();
  void UpdateInsertionPoint();
  void ComputeInsertionMark();
  void StopBlinking();
  // The part of the emulator the user sees, on the screen: the marks are
  // cut to it, so none shows over what lies around the design page.
  plat::Region VisibleArea();
  // An emulator rectangle on the screen, where the overlays' top-level
  // windows are placed.
  plat::Rect ToScreen(const plat::Rect& rect);
  template <class T>
  Ref<T> MakeOverlay(T* made, const char16_t* name);
  void RemoveOverlay(Window* overlay);

  // Gestures.
  enum class Start { None, Drag };
  // With Start::Drag, `started` is the point (emulator coordinates) of the
  // move that left the press by more than the drag distance.
  Start WaitForDragStart(plat::Point pressed, plat::Point* started);
  // A band from where the drag started (emulator coordinates) to the
  // release; false when it stayed too small to be more than a click.
  bool RubberBandSelect(Var& list, plat::Point anchor);
  void CollectInRect(Element* container, const plat::Rect& band, Var& list);
  // Whether an element of the form shows inside the container.
  bool HoldsShownElements(Element* container);
  // Starts moving the selection; with an element that is not selected, that
  // element is selected first and moved alone.
  void DragSelection(plat::Point pressed, Window* unselected = nullptr);
  void FindDropTarget(plat::Point point, int32_t effect);
  void UpdateDragFeedback(const plat::Point* point);
  void DrawDragFeedback(const plat::Rect& rect);
  void FireEvent(const char16_t* name, const Var& args, bool sync);

  DeviceEmulator* m_emulator;  // owner
  std::vector<Entry> m_selection;
  bool m_showHandles = true;
  bool m_dragging = false;
  Ref<DesignIP> m_ip;
  Ref<Element> m_ipParent, m_ipRef, m_savedIpParent, m_savedIpRef;
  plat::Rect m_markRect{};
  plat::Rect m_dragRect{};
  plat::Point m_dragOrigin{};
  // Where the handle being pressed went down, on the screen.
  plat::POINT m_sizePress{};
  bool m_sizePressed = false;
  bool m_forward = false;
  bool m_blinkOn = false;
  bool m_ipDirty = false;
  bool m_overlaysDirty = false;
  int32_t m_blinkTimer = -1;
  // The drag feedback drawn on the emulator's window (its overlay layer).
  bool m_feedbackOn = false;
  uint32_t m_savedStyle = 0;
  plat::Rect m_feedback{};
  Ref<DesignHandle> m_handles[8];
  Ref<DesignOutline> m_groupOutline;
};
